'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { STORE_SCRIPTS, loadPage, plain } = require('./harness.js');

const PAYLOAD_KEY = 'kestrin_payload_v1';
const META_KEY = 'kestrin_sync_meta_v1';

function open(initial = {}, globals) {
  const page = loadPage(STORE_SCRIPTS, { storage: { initial }, globals });
  const store = page.window.KS_STORE;
  const stored = (key) => {
    const text = page.storage.dump()[key];
    return text === undefined ? undefined : JSON.parse(text);
  };
  return { page, store, stored };
}

const FRESH = open().store.defaults();

test('the default payload has the 24 sync fields in contract order', () => {
  const { store } = open();
  assert.deepEqual(Object.keys(plain(store.defaults())), [...store.SYNC_FIELDS]);
  assert.deepEqual(plain(store.defaults().mine), {
    nickname: '', signature: '', avatar: '', phoneMasked: '', birthday: '', gender: 0,
    occupation: '', shortId: '', todoTags: [], projectStyles: {},
  });
  const a = store.defaults();
  a.todos.push(1); a.mine.todoTags.push('x');
  assert.deepEqual(plain(store.defaults().todos), []);
  assert.deepEqual(plain(store.defaults().mine.todoTags), []);
});

test('a stored payload that is not an object loads as defaults and is overwritten at the next commit', () => {
  for (const text of ['[1,2]', '42', '{"todos":[', 'null', '"text"']) {
    const { store, stored } = open({ [PAYLOAD_KEY]: text });
    assert.deepEqual(plain(store.read()), plain(FRESH), text);
    store.commit({ filter: 'today' });
    assert.equal(stored(PAYLOAD_KEY).filter, 'today', text);
    assert.deepEqual(Object.keys(stored(PAYLOAD_KEY)), [...store.SYNC_FIELDS], text);
  }
});

test('a partial payload gets the missing defaults; unknown keys stay, are written back, never dirty', () => {
  const todo = { id: 't1', title: '写周报', done: false, pics: ['a.png'] };
  const { store, stored } = open({
    [PAYLOAD_KEY]: JSON.stringify({ todos: [todo], mine: null, legacyNotes: { a: 1 } }),
  });
  const p = plain(store.read());
  assert.deepEqual(p.todos, [todo]);
  assert.equal(p.mine, null, 'stored values win, even null');
  assert.deepEqual(p.invite, { code: '', count: 0, days: 0 });
  assert.deepEqual(p.legacyNotes, { a: 1 });
  assert.deepEqual(Object.keys(p).slice(0, 24), [...store.SYNC_FIELDS]);

  store.commit({ memos: [] });
  assert.deepEqual(stored(PAYLOAD_KEY).legacyNotes, { a: 1 });
  assert.deepEqual(plain(store.dirtyFields()), ['memos']);
});

test('a stored "__proto__" key stays plain data', () => {
  const { store, stored } = open({ [PAYLOAD_KEY]: '{"__proto__":{"polluted":true},"filter":"x"}' });
  assert.equal(store.read().polluted, undefined);
  store.commit({});
  assert.deepEqual(stored(PAYLOAD_KEY)['__proto__'], { polluted: true });
});

test('corrupted goal names are blanked in memory, reset the watermark and leave the dirty set', () => {
  const goals = [
    { id: 'g1', name: '   ', target: 30 },
    { id: 'g2', name: '_id_5f1a', target: 30 },
    { id: 'g3', name: '5F1A2B3C4D5E6F7081920A1B', extra: 'kept' },
    { id: 'g4', title: 'old client name' },
    { id: 'g5', name: ' 跑步 ' },
    { id: 'g6', name: '5f1a2b3c4d5e6f7081920a1' }, // 23 digits: a real name
    { id: 'g7', name: 'x_id_' },
  ];
  const payloadText = JSON.stringify({ goals });
  const { page, store, stored } = open({
    [PAYLOAD_KEY]: payloadText,
    [META_KEY]: JSON.stringify({ baseTs: 1700, dirty: ['goals', 'todos'], seeded: true }),
  });
  const names = plain(store.read().goals).map((g) => g.name);
  assert.deepEqual(names, ['', '', '', '', ' 跑步 ', '5f1a2b3c4d5e6f7081920a1', 'x_id_']);
  assert.equal(store.read().goals[2].extra, 'kept');
  assert.equal(store.baseTs(), 0);
  assert.deepEqual(plain(store.dirtyFields()), ['todos']);
  assert.deepEqual(stored(META_KEY), { baseTs: 0, dirty: ['todos'], seeded: true });
  assert.equal(page.storage.dump()[PAYLOAD_KEY], payloadText, 'the clean-up is not persisted');
});

test('clean goal names keep the metadata as stored and write nothing', () => {
  const meta = JSON.stringify({ baseTs: 1700, dirty: ['goals'], seeded: true });
  const { page, store } = open({
    [PAYLOAD_KEY]: JSON.stringify({ goals: [{ id: 'g', name: '读书' }] }),
    [META_KEY]: meta,
  });
  assert.equal(store.baseTs(), 1700);
  assert.deepEqual(plain(store.dirtyFields()), ['goals']);
  assert.equal(page.storage.control.writes, 0);
});

test('metadata loading', () => {
  const cases = [
    { name: 'absent', meta: undefined, baseTs: 0, dirty: [], seeded: false },
    { name: 'broken', meta: '{oops', baseTs: 0, dirty: [], seeded: false },
    { name: 'array', meta: '[]', baseTs: 0, dirty: [], seeded: false },
    { name: 'without seeded', meta: '{"baseTs":5,"dirty":["memos"]}', baseTs: 5, dirty: ['memos'], seeded: true },
    { name: 'seeded false', meta: '{"baseTs":5,"seeded":false}', baseTs: 5, dirty: [], seeded: false },
    {
      name: 'unknown field names', meta: '{"baseTs":"12","dirty":["notes","todos","__proto__","todos","trash"]}',
      baseTs: 12, dirty: ['todos', 'trash'], seeded: true,
    },
    { name: 'non-numeric watermark', meta: '{"baseTs":"soon","dirty":"todos"}', baseTs: 0, dirty: [], seeded: true },
  ];
  for (const c of cases) {
    const { store } = open(c.meta === undefined ? {} : { [META_KEY]: c.meta });
    assert.equal(store.baseTs(), c.baseTs, c.name);
    assert.deepEqual(plain(store.dirtyFields()), c.dirty, c.name);
    assert.equal(store.isSeeded(), c.seeded, c.name);
  }
});

test('commit keeps first-change order in the dirty set and persists payload and metadata', () => {
  const { page, store, stored } = open();
  const before = store.read();
  store.commit({ memos: [{ id: 'm' }] });
  store.commit({ todos: [{ id: 't' }], memos: [] });
  store.commit({ localOnly: 1, goals: [] });
  store.commit({});

  assert.equal(before.memos.length, 0, 'the old payload object is never mutated');
  assert.notEqual(store.read(), before);
  assert.deepEqual(plain(store.dirtyFields()), ['memos', 'todos', 'goals']);
  assert.deepEqual(stored(PAYLOAD_KEY), plain(store.read()));
  assert.equal(stored(PAYLOAD_KEY).localOnly, 1);
  assert.deepEqual(stored(META_KEY), { baseTs: 0, dirty: ['memos', 'todos', 'goals'], seeded: true, uid: null, service: null });
  assert.equal(store.isSeeded(), true);
  assert.equal(page.storage.control.writes, 8, 'every commit, even an empty one, writes both keys');
});

test('subscribers run in order on a snapshot; a throwing one is logged and the rest still run', () => {
  const { page, store } = open();
  const seen = [];
  let unsubscribeC;
  store.subscribe(() => { seen.push('a'); throw new Error('boom'); });
  store.subscribe((p) => { seen.push('b:' + p.filter); unsubscribeC(); });
  unsubscribeC = store.subscribe(() => seen.push('c'));
  const unsubscribeD = store.subscribe((p) => {
    seen.push('d');
    assert.equal(p, store.read());
    assert.equal(JSON.parse(page.storage.dump()[PAYLOAD_KEY]).filter, p.filter, 'already persisted');
  });

  store.commit({ filter: 'x' });
  assert.deepEqual(seen, ['a', 'b:x', 'c', 'd'], 'c was removed during the pass but still ran');
  assert.equal(page.console.error.length, 1);
  assert.equal(page.console.error[0][0], '[store] 订阅回调出错');

  seen.length = 0;
  unsubscribeD();
  store.commit({ filter: 'y' });
  assert.deepEqual(seen, ['a', 'b:y']);
});

test('subscribe removes every occurrence of a listener', () => {
  const { store } = open();
  let calls = 0;
  const fn = () => { calls++; };
  store.subscribe(fn);
  const off = store.subscribe(fn);
  store.commit({});
  off();
  store.commit({});
  assert.equal(calls, 2);
});

test('field returns a fresh default only for missing or null values', () => {
  const { store } = open({
    [PAYLOAD_KEY]: JSON.stringify({ mine: null, courses: null, filter: '', todos: null }),
  });
  const mine = store.field('mine');
  assert.deepEqual(plain(mine), plain(FRESH.mine));
  mine.todoTags.push('leak');
  assert.deepEqual(plain(store.field('mine').todoTags), []);
  assert.equal(store.field('courses'), null);
  assert.equal(store.field('pomodoro'), null);
  assert.equal(store.field('filter'), '', 'an empty text is a value');
  assert.deepEqual(plain(store.field('todos')), []);
  assert.equal(store.field('noSuchField'), undefined);
});

test('reset forgets data and bookkeeping, removes both keys and notifies once', () => {
  const { page, store } = open({
    [PAYLOAD_KEY]: JSON.stringify({ todos: [{ id: 't' }] }),
    [META_KEY]: JSON.stringify({ baseTs: 99, dirty: ['todos'], seeded: true }),
  });
  const calls = [];
  store.subscribe((p) => calls.push(['data', plain(p)]));
  store.onSync((s) => calls.push(['sync', plain(s)]));

  store.reset();
  assert.deepEqual(page.storage.dump(), {});
  assert.deepEqual(plain(store.read()), plain(FRESH));
  assert.equal(store.baseTs(), 0);
  assert.deepEqual(plain(store.dirtyFields()), []);
  assert.equal(store.isSeeded(), false);
  assert.equal(store.isHydrated(), false);
  const state = plain(store.syncState());
  assert.deepEqual(state, {
    hydrated: false, pushing: false, pending: false, at: 0, ok: false, reason: '', persistError: null,
  });
  assert.deepEqual(calls, [['data', plain(FRESH)], ['sync', state]]);

  store.commit({ filter: 'x' });
  assert.ok(page.storage.dump()[PAYLOAD_KEY], 'written again by the next commit');
});

test('without a cloud client a commit schedules nothing', () => {
  const { page, store } = open();
  let told = 0;
  store.onSync(() => { told++; });
  store.commit({ todos: [] });
  assert.equal(page.clock.pending(), 0);
  assert.equal(told, 0);
  assert.equal(store.syncState().pending, false);
});

test('with a cloud client commits debounce one push 500 ms after the last; sync:false schedules none', () => {
  const { page, store } = open({}, { KS_CLOUD: {} });
  const flushedAt = [];
  store.flush = () => { flushedAt.push(page.clock.now()); };
  const states = [];
  const offSync = store.onSync((s) => { states.push(s.pending); throw new Error('ignored'); });
  const start = page.clock.now();

  store.commit({ memos: [] }, { sync: false });
  assert.equal(page.clock.pending(), 0);
  assert.deepEqual(plain(store.dirtyFields()), ['memos'], 'an unsent change is still dirty');

  store.commit({ todos: [] });
  page.clock.advance(300);
  store.commit({ todos: [] });
  assert.equal(store.syncState().pending, true);
  assert.deepEqual(states, [true, true]);
  page.clock.advance(2000);
  assert.deepEqual(flushedAt, [start + 800]);
  offSync();
  assert.equal(page.console.error.length, 0, 'sync listener errors are swallowed silently');

  store.commit({ todos: [] });
  store.reset();
  page.clock.advance(2000);
  assert.equal(flushedAt.length, 1, 'reset cancels the pending push');
});
