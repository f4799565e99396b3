'use strict';
// Notes rules without a page: local folders and their seed, the visible card list (folder,
// keyword on the plain body, pinned first, orders), card and detail times, the markup made
// from a plain body, and the Markdown export.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage, createStorage, plain } = require('./harness.js');

const NOW = new Date('2026-03-05T10:00:00').getTime();
function model(storage = {}) {
  return loadPage(['js/modules/memo-model.js'], { now: NOW, storageControl: createStorage({ initial: storage }) }).window.KS_MEMO_MODEL;
}
const M = model();

test('local data: seeded folders, corrupt values count as absent', () => {
  const cases = [
    [{}, ['c_my', 'c_today'], {}],
    [{ kestrin_note_cats: '[]', kestrin_note_meta: '{bad' }, ['c_my', 'c_today'], {}],
    [{ kestrin_note_cats: JSON.stringify([{ id: 'x', name: '甲' }, 5, { name: 'no id' }]), kestrin_note_html: '"text"' }, ['x'], {}],
  ];
  for (const [storage, ids, html] of cases) {
    const local = plain(model(storage).readLocal());
    assert.deepEqual(local.cats.map((c) => c.id), ids);
    assert.deepEqual(local.html, html);
    assert.deepEqual(local.meta, {});
  }
});

test('visible list: exact folder, keyword in title or plain body without case, pinned first', () => {
  const local = { cats: [{ id: 'a', name: 'A', parent: '' }, { id: 'b', name: 'B', parent: 'a' }], meta: { n1: { cat: 'a' }, n2: { cat: 'b' }, n3: { cat: 'gone' } }, html: {} };
  const memos = [
    { id: 'n1', title: '香蕉', body: 'Hello World', created: 3 },
    { id: 'n2', title: '苹果', body: 'x', created: 1, updated: 9, pinned: true },
    { id: 'n3', title: '橙子', body: '', created: 2 },
    { id: 'n4', title: 'pinned false', body: '', created: 5, pinned: 'yes' },
    { title: 'no id' },
  ];
  const ids = (opts) => plain(M.visibleList(memos, local, opts)).map((m) => m.id);
  assert.deepEqual(ids({ cat: 'all', order: 'updated' }), ['n2', 'n4', 'n1', 'n3']);
  assert.deepEqual(ids({ cat: 'all', order: 'created' }), ['n2', 'n4', 'n1', 'n3']);
  assert.deepEqual(ids({ cat: 'all', order: 'title' }), ['n2', 'n3', 'n1', 'n4'], 'Chinese collation: cheng, xiang, then Latin');
  assert.deepEqual(ids({ cat: 'a' }), ['n1'], 'a sub-folder\'s note is not under its parent');
  assert.deepEqual(ids({ cat: 'all', keyword: '  WORLD ' }), ['n1']);
  assert.equal(M.catOf(local, 'n3'), '', 'a folder that is gone files the note nowhere');
  assert.equal(M.targetCat(local, 'all'), 'a');
  assert.equal(M.targetCat(local, 'b'), 'b');
});

test('card and detail times', () => {
  const cases = [
    ['2026-03-05T08:05:00', '今天 08:05'],
    ['2026-03-04T23:59:00', '昨天 23:59'],
    ['2026-01-02T09:00:00', '1月2日 09:00'],
    ['2025-12-31T09:00:00', '2025-12-31 09:00'],
  ];
  for (const [when, want] of cases) assert.equal(M.cardTime(new Date(when).getTime(), NOW), want);
  assert.equal(M.detailTime(new Date('2025-05-25T12:45:00').getTime()), '2025年05月25日 12:45');
  assert.equal(M.detailTime(undefined), '—');
  assert.equal(M.lastTouched({ created: 5, updated: 0 }), 5);
});

test('markup from a plain body, character count, export text and file name', () => {
  assert.equal(M.htmlFromBody('a <b>\n\nc'), '<p>a &lt;b&gt;</p><p><br></p><p>c</p>');
  assert.equal(M.charCount('a b\n\t中文😀'), 5);
  // A card shows a bounded, collapsed head of a long body.
  const snippets = [['a\n\n b', 'a b'], ['', ''], ['😀'.repeat(300), '😀'.repeat(240)], ['\n'.repeat(2000) + 'x', 'x'], ['a' + ' '.repeat(5000) + 'b', 'a b']];
  for (const [body, want] of snippets) assert.equal(M.snippet(body), want);
  assert.equal(M.markdown({ title: '', body: 'x', created: new Date('2026-03-05T09:00:00').getTime() }, ''),
    '# (无标题)\n\n- 创建：2026年03月05日 09:00\n- 修改：—\n- 目录：不选择\n\nx');
  const names = [['周报', 'kestrin-note-周报.md'], ['', 'kestrin-note-untitled.md'], ['../a/b:c', 'kestrin-note-_a_b_c.md'],
    ['一二三四五六七八九十一二三四五六七八九十多', 'kestrin-note-一二三四五六七八九十一二三四五六七八九十.md']];
  for (const [title, want] of names) assert.equal(M.exportName(title), want);
});
