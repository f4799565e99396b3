'use strict';
// Web Storage that refuses writes: the store keeps working in memory, says so, and recovers.
const test = require('node:test');
const assert = require('node:assert/strict');
const { STORE_SCRIPTS, loadPage, plain } = require('./harness.js');

const PAYLOAD_KEY = 'kestrin_payload_v1';

function open(storage) {
  const page = loadPage(STORE_SCRIPTS, { storage });
  return { page, store: page.window.KS_STORE, control: page.storage.control };
}

for (const kind of ['quota', 'unavailable']) {
  test(`a failing write (${kind}) is reported once per episode and cleared by the next good write`, () => {
    const { page, store, control } = open();
    const seen = [];
    const syncReports = [];
    store.subscribe((p) => seen.push(p.filter));
    store.onSync((s) => syncReports.push(s.persistError && s.persistError.kind));

    control.failWrites = kind;
    assert.doesNotThrow(() => store.commit({ filter: 'one' }));
    store.commit({ filter: 'two', todos: [{ id: 't' }] });

    assert.equal(store.read().filter, 'two');
    assert.deepEqual(seen, ['one', 'two']);
    assert.deepEqual(plain(store.dirtyFields()), ['filter', 'todos']);
    const report = plain(store.persistError());
    assert.equal(report.kind, kind);
    assert.equal(report.at, page.clock.now());
    assert.ok(report.message);
    assert.deepEqual(plain(store.syncState().persistError), report);
    assert.equal(page.console.error.length, 1, 'one console error for the whole episode');
    assert.match(page.console.error[0][0], /^\[store\] /);
    assert.equal(page.storage.dump()[PAYLOAD_KEY], undefined);

    control.failWrites = null;
    store.commit({});
    assert.equal(store.persistError(), null);
    assert.equal(store.syncState().persistError, null);
    assert.equal(JSON.parse(page.storage.dump()[PAYLOAD_KEY]).filter, 'two', 'the memory copy reaches storage');
    assert.deepEqual(syncReports, [kind, null], 'sync listeners hear when the report appears and goes');

    control.failWrites = kind;
    store.commit({});
    assert.equal(page.console.error.length, 2, 'a new episode logs again');
  });
}

test('a payload beyond the quota is reported as full storage; smaller writes succeed again', () => {
  const { page, store } = open({ quotaBytes: 64 * 1024 });
  const big = Array.from({ length: 2000 }, (_, i) => ({ id: 'id' + i, title: '准备季度汇报材料' + i }));
  store.commit({ todos: big });
  assert.equal(store.read().todos.length, 2000);
  assert.equal(store.persistError().kind, 'quota');
  assert.ok(page.storage.bytesUsed() <= 64 * 1024);

  store.commit({ todos: big.slice(0, 10) });
  assert.equal(store.persistError(), null);
  assert.equal(JSON.parse(page.storage.dump()[PAYLOAD_KEY]).todos.length, 10);
});

test('unreadable storage at load gives the defaults and no exception', () => {
  const page = loadPage([], { storage: { initial: { [PAYLOAD_KEY]: '{"filter":"x"}' } } });
  page.storage.control.failReads = true;
  page.storage.control.failWrites = 'unavailable';
  assert.doesNotThrow(() => page.load(STORE_SCRIPTS));
  const store = page.window.KS_STORE;
  assert.equal(store.read().filter, 'all');
  assert.equal(store.isSeeded(), false);
});

test('a store without any Web Storage works in memory and reports it', () => {
  const page = loadPage(STORE_SCRIPTS, { globals: { localStorage: undefined } });
  const store = page.window.KS_STORE;
  store.commit({ filter: 'x' });
  assert.equal(store.read().filter, 'x');
  assert.equal(store.persistError().kind, 'unavailable');
});

test('reset that cannot remove the stored payload reports it', () => {
  const { store, control } = open({ initial: { [PAYLOAD_KEY]: '{"filter":"x"}' } });
  control.failWrites = 'unavailable';
  store.reset();
  assert.equal(store.read().filter, 'all');
  assert.equal(store.persistError().kind, 'unavailable');
  control.failWrites = null;
  store.reset();
  assert.equal(store.persistError(), null);
});

test('while the payload cannot be stored, the stored metadata keeps describing the stored payload', () => {
  const { page, store } = open({ quotaBytes: 64 * 1024 });
  store.commit({ memos: [{ id: 'm', title: '小' }] });
  const before = { ...page.storage.dump() };

  const big = Array.from({ length: 2000 }, (_, i) => ({ id: 'id' + i, title: '准备季度汇报材料' + i }));
  store.commit({ todos: big });
  store.commit({ goals: [] });
  assert.equal(store.persistError().kind, 'quota');
  assert.deepEqual(page.storage.dump(), before, 'payload and metadata both stay at the last good pair');
  assert.deepEqual(plain(store.dirtyFields()), ['memos', 'todos', 'goals']);

  store.commit({ todos: big.slice(0, 5) });
  assert.deepEqual(JSON.parse(page.storage.dump().kestrin_sync_meta_v1).dirty, ['memos', 'todos', 'goals']);
});
