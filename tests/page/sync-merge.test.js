'use strict';
// Record-level merge of one field: tables of what each side did since the version last agreed.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage, plain } = require('./harness');

const M = loadPage(['js/sync-merge.js']).window.KS_SYNC_MERGE;

// 'a' is record a in its agreed version; 'a2', 'a3' are other versions of it.
const rec = (name) => ({ id: name[0], v: name.slice(1) || '1' });
const list = (names) => names.map(rec);
const shown = (records) => (records === undefined ? 'whole field' : plain(records).map((r) => r.id + (r.v === '1' ? '' : r.v)));

test('one field merged per record against the agreed version', () => {
  const cases = [
    { what: 'add / add', base: ['a'], here: ['x', 'a'], there: ['y', 'a'], out: ['x', 'y', 'a'] },
    { what: 'edit / edit of one record: the local version', base: ['a', 'b'], here: ['a2', 'b'], there: ['a3', 'b'], out: ['a2', 'b'] },
    { what: 'edits of different records', base: ['a', 'b'], here: ['a2', 'b'], there: ['a', 'b3'], out: ['a2', 'b3'] },
    { what: 'delete here / unchanged there', base: ['a', 'b'], here: ['b'], there: ['a', 'b'], out: ['b'] },
    { what: 'delete here / edit there: it comes back', base: ['a', 'b'], here: ['b'], there: ['a3', 'b'], out: ['a3', 'b'] },
    { what: 'unchanged here / delete there', base: ['a', 'b'], here: ['a', 'b'], there: ['b'], out: ['b'] },
    { what: 'edit here / delete there: it stays', base: ['a', 'b'], here: ['b', 'a2'], there: ['b'], out: ['b', 'a2'] },
    { what: 'delete / delete', base: ['a', 'b'], here: ['b'], there: ['b'], out: ['b'] },
    { what: 'service reorders; an add here keeps its place', base: ['a', 'b', 'c'], here: ['a', 'b', 'x', 'c'], there: ['c', 'b', 'a'], out: ['c', 'b', 'x', 'a'] },
    { what: 'a reorder here alone gives way to the service order', base: ['a', 'b'], here: ['b', 'a'], there: ['a', 'b'], out: ['a', 'b'] },
    { what: 'adds at the top on both sides', base: ['a'], here: ['x', 'w', 'a'], there: ['y', 'a'], out: ['x', 'w', 'y', 'a'] },
    { what: 'add here after a record deleted there', base: ['a', 'b'], here: ['a', 'x', 'b'], there: ['b'], out: ['x', 'b'] },
    { what: 'nothing agreed: both sides kept, the local version on one id', base: [], here: ['x', 'a2'], there: ['a3', 'y'], out: ['x', 'a2', 'y'] },
    { what: 'duplicate ids in a broken document', base: ['a'], here: ['a', 'x'], there: ['a', 'a2'], out: 'whole field' },
    { what: 'duplicate ids here', base: ['a'], here: ['x', 'x2'], there: ['a'], out: 'whole field' },
  ];
  for (const c of cases) {
    const merged = M.mergeRecords(list(c.here), list(c.there), M.printsOf(list(c.base)));
    assert.deepEqual(shown(merged), c.out, c.what);
  }
});

test('a version this computer pushed without a reply is not taken for a change elsewhere', () => {
  const sent = (names, agreed) => M.addSent(new Map(), M.printsOf(list(names)), M.printsOf(list(agreed)));
  const cases = [
    { what: 'edited, pushed, then deleted here', base: ['a', 'b'], sent: sent(['a2', 'b'], ['a', 'b']), here: ['b'], there: ['a2', 'b'], out: ['b'] },
    { what: 'added, pushed, then deleted here', base: ['b'], sent: sent(['x', 'b'], ['b']), here: ['b'], there: ['x', 'b'], out: ['b'] },
    { what: 'changed again elsewhere after that push: it comes back', base: ['a', 'b'], sent: sent(['a2', 'b'], ['a', 'b']), here: ['b'], there: ['a3', 'b'], out: ['a3', 'b'] },
  ];
  // Pushes one after another, none answered: every version each carried may be the one stored.
  const pushes = (versions, agreed) => versions.reduce((s, v) => M.addSent(s, M.printsOf(list([v, 'b'])), M.printsOf(list(agreed))), new Map());
  const inFlight = ['a2', 'a3', 'a4', 'a5', 'a6', 'a7'];
  cases.push(
    { what: 'two unanswered pushes, deleted here, the service holds the first', base: ['a', 'b'], sent: pushes(['a2', 'a3'], ['a', 'b']), here: ['b'], there: ['a2', 'b'], out: ['b'] },
    { what: 'two unanswered pushes, deleted here, the service holds the second', base: ['a', 'b'], sent: pushes(['a2', 'a3'], ['a', 'b']), here: ['b'], there: ['a3', 'b'], out: ['b'] },
    { what: 'six unanswered pushes, deleted here, the service holds the first', base: ['a', 'b'], sent: pushes(inFlight, ['a', 'b']), here: ['b'], there: ['a2', 'b'], out: ['b'] },
    { what: 'six unanswered pushes, then changed elsewhere: it comes back', base: ['a', 'b'], sent: pushes(inFlight, ['a', 'b']), here: ['b'], there: ['a9', 'b'], out: ['a9', 'b'] },
  );
  for (const c of cases) {
    assert.deepEqual(shown(M.mergeRecords(list(c.here), list(c.there), M.printsOf(list(c.base)), c.sent)), c.out, c.what);
  }
  const versions = M.addSent(sent(['a2'], ['a']), M.printsOf(list(['a3'])), M.printsOf(list(['a'])));
  assert.deepEqual([...M.decodePrints(M.encodePrints(versions), true).values()], [...versions.values()], 'several versions per id are stored');
});

test('lists the merge cannot key by id keep the whole-field rule', () => {
  const base = M.printsOf(list(['a']));
  const cases = [
    { what: 'a record without an id', here: [{ v: 1 }, rec('a')], there: list(['a']) },
    { what: 'an empty id', here: list(['a']), there: [{ id: '', v: 2 }] },
    { what: 'not a record', here: list(['a']), there: ['text'] },
    { what: 'not a list', here: list(['a']), there: null },
    { what: 'not a list here', here: { a: 1 }, there: list(['a']) },
  ];
  for (const c of cases) assert.equal(M.mergeRecords(c.here, c.there, base), undefined, c.what);
  assert.deepEqual(shown(M.mergeRecords([{ id: 7, v: '1' }], [{ id: 7, v: '2' }], M.printsOf([{ id: 7, v: '1' }]))),
    ['72'], 'numeric ids from other clients are ids');
});

test('records travel whole: unknown members and unknown records survive', () => {
  const agreed = [{ id: 'a', title: 'A', extra: { kept: true } }, { id: 'b', title: 'B' }];
  const here = [{ id: 'a', title: 'A', extra: { kept: true } }, { id: 'b', title: 'B local', done: true }];
  const there = [{ id: 'a', title: 'A', extra: { kept: true }, pics: ['p.jpg'] }, { id: 'b', title: 'B' }, { id: 'z', kind: 'theirs', x: [1] }];
  const merged = M.mergeRecords(here, there, M.printsOf(agreed));
  assert.equal(merged[0], there[0]);
  assert.equal(merged[1], here[1]);
  assert.equal(merged[2], there[2]);
  assert.equal(merged.length, 3);
});

test('an untrusted fingerprint counts as nothing agreed', () => {
  // The same id twice in the agreed version leaves its entry untrusted: the record is kept.
  const base = M.printsOf(list(['a2', 'a']));
  assert.deepEqual(shown(M.mergeRecords(list([]), list(['a']), base)), ['a'], 'not taken for a deletion here');
  assert.deepEqual(shown(M.mergeRecords(list(['a']), list([]), base)), ['a'], 'not taken for a deletion there');
});

test('fingerprints survive their stored text and stay a few per cent of the payload', () => {
  const todos = Array.from({ length: 5000 }, (_, i) => ({
    id: (1765000000000 + i * 7919).toString(36) + 'k3f9', title: '整理第 ' + i + ' 份周报', done: i % 3 === 0,
    date: '2026-12-' + String(1 + (i % 28)).padStart(2, '0'), time: '', tag: '', note: '', created: 1765000000000 + i,
  }));
  const prints = M.printsOf(todos);
  const text = M.encodePrints(prints);
  assert.deepEqual([...M.decodePrints(JSON.parse(JSON.stringify(text))).entries()], [...prints.entries()]);
  const share = text.length / JSON.stringify(todos).length;
  assert.ok(share < 0.05, `fingerprints are ${(share * 100).toFixed(1)} % of the tasks`);
  assert.equal(M.decodePrints(undefined).size, 0);
});

test('unanswered versions are forgotten only once a newer document shows none of those pushes can land', () => {
  const page = loadPage(['js/sync-merge.js', 'js/sync-base.js']);
  const B = page.window.KS_SYNC_BASE;
  B.bindTo('http://svc/api u1');
  B.agree({ todos: list(['a']) }, 100, NaN);
  B.noteSent({ todos: list(['a2']) }, ['todos'], 100);
  B.noteSent({ todos: list(['a3']) }, ['todos'], 100);
  const held = () => [...B.sentFor('todos').values()].flat().length;
  B.settleSent(100);
  assert.equal(held(), 2, 'the service still at the pushes\' base: either may yet be stored');
  // A restart in between keeps both versions and the base they wait on.
  const again = loadPage(['js/sync-merge.js', 'js/sync-base.js'], { storage: { initial: page.storage.dump() } }).window.KS_SYNC_BASE;
  again.bindTo('http://svc/api u1');
  assert.equal([...again.sentFor('todos').values()].flat().length, 2);
  again.settleSent(150);
  assert.equal([...again.sentFor('todos').values()].flat().length, 0);
});
