'use strict';
// Stored data the store cannot read is kept under a side key before anything overwrites it,
// across restarts (a new page on the same Web Storage).
const test = require('node:test');
const assert = require('node:assert/strict');
const { STORE_SCRIPTS, loadPage, createStorage, plain } = require('./harness.js');

const PAYLOAD_KEY = 'kestrin_payload_v1';
const META_KEY = 'kestrin_sync_meta_v1';

function start(storageControl) {
  const page = loadPage(STORE_SCRIPTS, { storageControl, now: '2026-12-15T09:00:00' });
  return { page, store: page.window.KS_STORE };
}
const sideKeys = (storage) => Object.keys(storage.dump()).filter((k) => k.startsWith('kestrin_unreadable_')).sort();

test('an unreadable payload text is kept verbatim, survives the first commit and is kept once', () => {
  for (const text of ['{"todos":[{"id":"t1","title":"写周报"},{"id":"t2","ti', '[{"id":"t1"}]', '42', '"全部数据"']) {
    const storage = createStorage({ initial: {
      [PAYLOAD_KEY]: text,
      [META_KEY]: JSON.stringify({ baseTs: 99, dirty: ['todos', 'memos'], seeded: true }),
    } });
    const first = start(storage);
    assert.deepEqual(plain(first.store.read().todos), [], text);
    const key = 'kestrin_unreadable_payload_' + first.page.clock.now();
    assert.deepEqual(plain(first.store.keptThisLoad()), [key], text);
    assert.equal(storage.dump()[key], text, 'the copy is the stored text itself');
    assert.equal(first.store.baseTs(), 0, 'the next pull adopts the service document');
    assert.deepEqual(plain(first.store.dirtyFields()), [], 'nothing unreadable is pushed as a local edit');

    first.store.commit({ todos: [{ id: 'n1', title: '新任务' }] });
    assert.equal(JSON.parse(storage.dump()[PAYLOAD_KEY]).todos[0].title, '新任务');
    assert.equal(storage.dump()[key], text);

    const again = start(storage);
    assert.deepEqual(plain(again.store.keptThisLoad()), [], 'told once');
    assert.deepEqual(sideKeys(storage), [key]);
    assert.deepEqual(plain(again.store.keptAside()), [{ key, text }]);
  }
});

test('the same unreadable text at a second start is not kept twice; empty and null texts keep nothing', () => {
  const storage = createStorage({ initial: { [PAYLOAD_KEY]: '{"todos":' } });
  start(storage);
  const second = start(storage);
  assert.deepEqual(plain(second.store.keptThisLoad()), []);
  assert.equal(sideKeys(storage).length, 1);

  for (const text of ['null', '   ']) {
    const s = createStorage({ initial: { [PAYLOAD_KEY]: text } });
    assert.deepEqual(plain(start(s).store.keptThisLoad()), [], JSON.stringify(text));
    assert.deepEqual(sideKeys(s), []);
  }
});

test('wrong-typed fields are kept beside the payload; the rest loads and is written as before', () => {
  const todos = { t1: { id: 't1', title: '写周报' } };
  const stored = {
    todos, memos: 'not a list', mine: [1, 2], courses: 7, goals: [{ id: 'g1', name: '跑步' }],
    pomodoro: null, theme: 5, legacy: { a: 1 },
  };
  const storage = createStorage({ initial: {
    [PAYLOAD_KEY]: JSON.stringify(stored),
    [META_KEY]: JSON.stringify({ baseTs: 99, dirty: ['todos', 'goals'], seeded: true }),
  } });
  const { page, store } = start(storage);
  const at = page.clock.now();
  assert.deepEqual(sideKeys(storage), ['todos', 'memos', 'mine', 'courses'].map((f) => `kestrin_unreadable_${f}_${at}`).sort());
  assert.deepEqual(JSON.parse(storage.dump()[`kestrin_unreadable_todos_${at}`]), todos);
  assert.equal(storage.dump()[`kestrin_unreadable_memos_${at}`], '"not a list"');
  assert.deepEqual(plain(store.read().goals), stored.goals, 'readable fields load');
  assert.equal(store.baseTs(), 0);
  assert.deepEqual(plain(store.dirtyFields()), ['goals'], 'only readable local edits stay dirty');

  store.commit({ todos: [{ id: 'n1', title: '新任务' }] });
  const written = JSON.parse(storage.dump()[PAYLOAD_KEY]);
  assert.equal(written.todos[0].title, '新任务');
  assert.deepEqual(written.legacy, { a: 1 });
  assert.deepEqual(JSON.parse(storage.dump()[`kestrin_unreadable_todos_${at}`]), todos, 'still kept after the overwrite');
});

test('while a copy cannot be written, the stored payload is left as it is and the failure is reported', () => {
  const text = '{"todos":[{"id":"t1","title":"' + '长'.repeat(3000);
  const storage = createStorage({ quotaBytes: 2 * (PAYLOAD_KEY.length + text.length) + 3000, initial: { [PAYLOAD_KEY]: text } });
  const { store } = start(storage);
  assert.deepEqual(sideKeys(storage), [], 'no room for the copy');

  store.commit({ todos: [{ id: 'n1', title: '新任务' }] });
  assert.equal(storage.dump()[PAYLOAD_KEY], text, 'not overwritten');
  assert.equal(store.persistError().kind, 'quota');
  assert.equal(store.read().todos[0].title, '新任务', 'the edit lives in memory');

  storage.storage.setItem(PAYLOAD_KEY, text.slice(0, 10)); // room again: another window shortened it
  store.commit({});
  const [key] = sideKeys(storage);
  assert.equal(storage.dump()[key], text, 'the copy is written first');
  assert.equal(JSON.parse(storage.dump()[PAYLOAD_KEY]).todos[0].title, '新任务');
  assert.equal(store.persistError(), null);
});
