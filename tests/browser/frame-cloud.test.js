'use strict';
// The frame with its service-side collaborators stood in: avatar rendering, sync status
// label, refresh button, auth-change follow-up and the shared-task watch.
const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, launch, openPage } = require('./harness');

let server;
let browser;

test.before(async () => {
  server = await startServer({
    fallbacks: { '/js/modules/todo.js': 'fixtures/todo.js' },
    files: {
      '/cloud.js': 'fixtures/fake-cloud.js',
      '/js/store.js': 'fixtures/fake-store.js',
      '/js/task-share.js': 'fixtures/fake-task-share.js',
      '/js/avatar-menu.js': 'fixtures/fake-avatar-menu.js',
    },
  });
  browser = await launch();
});
test.after(async () => {
  await browser?.close();
  await server?.close();
});

// `state` becomes window.__cloud/__mine/__sync/__shares/... before any page script runs.
// Announcements are collected from the toast and from desktop notifications alike, since
// which of the two is used depends on the window having the focus.
async function open(state, { clock = false } = {}) {
  const { page } = await openPage(browser, null, {
    init: (st) => {
      Object.assign(window, st);
      window.__said = [];
      window.__notified = [];
      let ui;
      Object.defineProperty(window, 'KS_UI', {
        configurable: true,
        get: () => ui,
        set: (v) => { ui = v; const toast = v.toast; v.toast = (m) => { window.__said.push(m); toast(m); }; },
      });
      window.KS_BRIDGE = Object.freeze({
        invoke: async (cmd, args) => { if (cmd === 'notify_desktop') window.__notified.push(args.title + '|' + args.body); return null; },
      });
    },
    initArg: state,
  });
  if (clock) await page.clock.install();
  await page.goto(server.url('/index.html'));
  await page.waitForFunction(() => window.KS_SHELL && KS_SHELL.getCurrent() === 'todo' && window.__calls && __calls.includes('hydrate'));
  return page;
}

const avatar = (page) => page.$eval('#user-avatar', (a) => ({
  title: a.title,
  text: a.textContent,
  icon: !!a.querySelector('svg.ic'),
  img: a.querySelector('img') ? a.querySelector('img').getAttribute('src') : null,
}));

test('avatar: account nickname, picture, and back to the user icon after signing out', async () => {
  const page = await open({ __cloud: { account: true, user: 'alice' }, __mine: { nickname: '  小明同学' } });
  assert.deepEqual(await avatar(page), { title: 'alice', text: '小', icon: false, img: null });

  // Read at once: the address does not resolve here, so the picture is removed on its error.
  const src = await page.evaluate(() => {
    __mine = { avatar: '/uploads/a.png', nickname: '小明' };
    KS_STORE.notify();
    return document.querySelector('#user-avatar img').getAttribute('src');
  });
  assert.equal(src, 'https://svc.example/uploads/a.png');

  await page.evaluate(() => { __calls.length = 0; __cloud = { account: false }; __mine = { nickname: '小明' }; });
  await page.evaluate(() => KS_SHELL.afterAuthChange('logout'));
  assert.deepEqual(await avatar(page), { title: '未登录 · 点击登录', text: '', icon: true, img: null });
  assert.deepEqual(await page.evaluate(() => __calls), ['reset', 'hydrate', 'avatar.labels', 'badge:0']);

  await page.click('#user-avatar');
  assert.ok((await page.evaluate(() => __calls)).includes('avatar.toggle:user-avatar'));
  await page.close();
});

test('avatar: an account without a user name shows 账号, a broken picture is removed', async () => {
  const page = await open({ __cloud: { account: true }, __mine: { avatar: 'data:image/png;base64,AAAA' } });
  await page.waitForFunction(() => !document.querySelector('#user-avatar img'));
  assert.equal((await avatar(page)).title, '账号');
  await page.close();
});

test('sync status label follows the cloud client and the store', async () => {
  const page = await open({ __cloud: { account: false } });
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
  for (const [cloud, sync, want] of cases) {
    const got = await page.evaluate(([c, s]) => {
      __cloud = c; __sync = s;
      KS_STORE.notifySync();
      const n = document.getElementById('tb-sync');
      return [n.textContent, n.className, n.hidden];
    }, [cloud, sync]);
    assert.deepEqual(got, want, JSON.stringify([cloud, sync]));
  }
  const none = await page.evaluate(() => {
    const c = window.KS_CLOUD;
    delete window.KS_CLOUD;
    KS_SHELL.refreshSync();
    window.KS_CLOUD = c;
    return document.getElementById('tb-sync').textContent;
  });
  assert.equal(none, '云同步不可用');
  await page.close();
});

test('refresh button: forced pull, spin for 620 ms, success and failure toasts', async () => {
  const page = await open({ __cloud: { account: false } }, { clock: true });
  await page.evaluate(() => { __calls.length = 0; __said.length = 0; });
  await page.click('#tb-refresh');
  assert.equal(await page.$eval('#tb-refresh', (b) => b.classList.contains('spin')), true);
  await page.clock.runFor(700);
  assert.equal(await page.$eval('#tb-refresh', (b) => b.classList.contains('spin')), false);
  await page.evaluate(() => { __hydrate = 'reject'; });
  await page.click('#tb-refresh');
  await page.waitForFunction(() => __said.length === 4);
  assert.deepEqual(await page.evaluate(() => __said), ['正在拉取云端数据…', '已与云端对齐', '正在拉取云端数据…', '云端读取失败，稍后再试']);
  assert.deepEqual(await page.evaluate(() => __calls.filter((c) => c.startsWith('hydrate'))), ['hydrate:force', 'hydrate:force']);
  await page.close();
});

const pending = (id, title) => ({ id, state: 'pending', task: { title } });

test('shared-task watch: announces each invitation and completion request once', async () => {
  const page = await open({
    __cloud: { account: true, user: 'bob' },
    __shares: { received: [pending('s1', '周报'), pending('s2', '旅行')], sent: [] },
  }, { clock: true });
  const announced = () => page.evaluate(() => {
    const out = [...__notified.map((n) => n.split('|')[1]), ...__said];
    __notified.length = 0; __said.length = 0;
    return out;
  });
  await page.waitForFunction(() => __calls.includes('badge:2'));
  assert.deepEqual(await announced(), ['有 2 条新的好友共享任务，去消息中心查看']);

  await page.clock.runFor(90000);
  await page.waitForFunction(() => __calls.filter((c) => c === 'pull:true').length === 2);
  assert.deepEqual(await announced(), [], 'already announced invitations stay quiet');

  // s1 was accepted, s3 arrived, and one of my shares waits for my confirmation.
  await page.evaluate(() => {
    __shares = {
      received: [{ id: 's1', state: 'accepted', task: { title: '周报' } }, { id: 's2', state: 'pending', task: { title: '旅行' } },
        { id: 's3', state: 'pending', task: { title: '' } }],
      sent: [{ id: 'm1', task: { title: '装修' }, done: { state: 'pending', at: 77 } }],
    };
  });
  await page.clock.runFor(90000);
  await page.waitForFunction(() => __calls.filter((c) => c === 'pull:true').length === 3);
  assert.deepEqual(await announced(), ['「装修」的协作者申请完成，去消息中心确认', '好友邀请你协作「未命名任务」，去消息中心查看']);
  assert.equal(await page.evaluate(() => __calls[__calls.length - 1]), 'badge:3');

  // Events from the task synchronisation go out as notification and toast.
  await page.evaluate(() => {
    __events = { assignedToMe: ['买票', '订酒店'], allDone: ['搬家'], doneResults: [{ title: '报销', state: 'rejected' }], removedFrom: ['聚餐'] };
    document.dispatchEvent(new CustomEvent('ks:share-changed'));
  });
  await page.waitForFunction(() => __calls.filter((c) => c === 'pull:true').length === 4);
  await page.waitForFunction(() => __said.length >= 4);
  assert.deepEqual(await page.evaluate(() => __notified.slice()), [
    '新的子任务|好友给你分配了 2 个子任务', '协作任务完成|协作任务「搬家」已全部完成',
    '完成申请被驳回|「报销」的完成申请被驳回', '协作已解除|「聚餐」已不再与你协作，任务已保留为普通任务',
  ]);

  // Signing out stops the watch: no more pulls, badge cleared.
  await page.evaluate(() => { __cloud = { account: false }; return KS_SHELL.afterAuthChange('logout'); });
  const pulls = await page.evaluate(() => __calls.filter((c) => c === 'pull:true').length);
  await page.clock.runFor(200000);
  assert.equal(await page.evaluate(() => __calls.filter((c) => c === 'pull:true').length), pulls);
  assert.ok((await page.evaluate(() => __calls)).includes('badge:0'));
  await page.close();
});

test('sign-in adopts the identity and starts the watch; no reset of local data', async () => {
  const page = await open({ __cloud: { account: false }, __shares: { received: [], sent: [] } });
  await page.evaluate(() => { __calls.length = 0; __cloud = { account: true, user: 'carol' }; return KS_SHELL.afterAuthChange('login'); });
  await page.waitForFunction(() => __calls.includes('pull:true'));
  const calls = await page.evaluate(() => __calls);
  assert.equal(calls[0], 'adoptIdentity');
  assert.ok(!calls.includes('reset'));
  assert.equal((await avatar(page)).title, 'carol');
  await page.close();
});

test('a stored server font takes effect once the font list arrives', async () => {
  const page = await open({
    __cloud: { account: false },
    __fonts: [{ id: 'kai', name: '楷体', family: 'Kai Web', url: '/uploads/fonts/kai.woff2' }, { id: 'nourl', name: '坏' }],
  });
  await page.evaluate(() => localStorage.setItem('kestrin_settings_v1', JSON.stringify({ fontFamily: 'kai' })));
  await page.reload();
  await page.waitForFunction(() => document.getElementById('ks-font-faces'));
  const got = await page.evaluate(async () => ({
    faces: document.getElementById('ks-font-faces').textContent,
    family: document.documentElement.style.fontFamily,
    offered: (await KS_SETTINGS.loadFonts()).map((f) => f.id),
    fetches: __calls.filter((c) => c === 'api:GET /catalog/fonts').length,
  }));
  assert.equal(got.faces, '@font-face{font-family:"Kai Web";src:url("https://svc.example/uploads/fonts/kai.woff2");font-display:swap;}');
  assert.match(got.family, /^"Kai Web", "Microsoft YaHei", sans-serif, "SF Pro Text"/);
  assert.deepEqual(got.offered, ['system', 'yahei', 'pingfang', 'source', 'segoe', 'kai']);
  assert.equal(got.fetches, 1);
  await page.close();
});
