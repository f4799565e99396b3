'use strict';
// The frame's sync label in the title bar: its text and look for each state of the cloud
// client and the store, and the one-time toast while local saving fails.
const test = require('node:test');
const assert = require('node:assert/strict');
const { STORE_SCRIPTS, loadPage } = require('./harness');

// A document with only the label node: the frame does not start, refreshSync still draws.
function framePage({ store, cloud, scripts = ['js/app.js'], storage } = {}) {
  const label = { textContent: 'x', className: '', hidden: false };
  const said = [];
  const globals = {
    document: { getElementById: (id) => (id === 'tb-sync' ? label : null) },
    KS_UI: { toast: (m) => said.push(m) },
  };
  if (store) globals.KS_STORE = store;
  if (cloud) globals.KS_CLOUD = cloud;
  const page = loadPage(scripts, { globals, storage });
  const shown = () => { page.window.KS_SHELL.refreshSync(); return [label.textContent, label.className, label.hidden]; };
  return { page, shown, said };
}

test('the label for each state of the cloud client and the store', () => {
  let cloudState = {};
  let syncState = {};
  const cloud = { isConfigured: () => cloudState.configured !== false };
  const store = {
    syncState: () => ({ hydrated: true, pushing: false, pending: false, at: 0, ok: false, reason: '', ...syncState }),
  };
  const { shown } = framePage({ store, cloud });
  const cases = [
    [{ configured: false }, {}, ['未连接服务端', 'tb-sync bad', false]],
    [{}, { pending: true, hydrated: false }, ['', 'tb-sync', true]],
    [{}, { pushing: true }, ['', 'tb-sync', true]],
    [{}, { hydrated: false }, ['尚未拉到云端数据', 'tb-sync bad', false]],
    [{}, { reason: 'no-base', at: 5 }, ['云端读取失败，已跳过同步', 'tb-sync bad', false]],
    [{}, { reason: 'rebase-failed' }, ['推送前对齐云端失败，已暂缓上传', 'tb-sync bad', false]],
    [{}, { at: 5, ok: false, reason: 'HTTP 500' }, ['同步失败：HTTP 500', 'tb-sync bad', false]],
    [{}, { at: 5, ok: true }, ['', 'tb-sync', true]],
    [{}, { at: 0, ok: false }, ['', 'tb-sync', true]],
  ];
  for (const [c, s, want] of cases) {
    cloudState = c;
    syncState = s;
    assert.deepEqual(shown(), want, JSON.stringify([c, s]));
  }
});

test('without a cloud client the label says cloud sync is unavailable', () => {
  const { shown } = framePage({ store: { syncState: () => ({ hydrated: true }) } });
  assert.deepEqual(shown(), ['云同步不可用', 'tb-sync bad', false]);
});

for (const [kind, text] of [['quota', '本机存储已满，更改未能保存到本机'], ['unavailable', '本机保存失败，更改只在内存中']]) {
  test(`a failing local save (${kind}) is shown instead of the sync state and announced once per episode`, () => {
    const { page, shown, said } = framePage({ scripts: [...STORE_SCRIPTS, 'js/app.js'] });
    const store = page.window.KS_STORE;
    const control = page.storage.control;
    control.failWrites = kind;
    store.commit({ filter: 'one' });
    assert.deepEqual(shown(), [text, 'tb-sync bad', false]);
    page.clock.advance(1);
    store.commit({ filter: 'two' });
    shown();
    page.clock.advance(1);
    assert.deepEqual(said, [text + '，请清理笔记图片或导出数据'], 'one toast for the episode, after the action');

    control.failWrites = null;
    store.commit({ filter: 'three' });
    assert.deepEqual(shown(), ['云同步不可用', 'tb-sync bad', false], 'back to the state without a service');
    control.failWrites = kind;
    store.commit({ filter: 'four' });
    shown();
    page.clock.advance(1);
    assert.equal(said.length, 2, 'a new episode is announced again');
  });
}
