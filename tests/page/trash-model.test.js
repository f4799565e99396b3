'use strict';
// Trash view rules: tabs and counts, order, row texts and the emptying confirmation.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage, plain } = require('./harness.js');

const M = loadPage(['js/modules/trash-model.js']).window.KS_TRASH_MODEL;
const at = (s) => new Date(s).getTime();
const TRASH = [
  { id: 'a', kind: 'memo', deletedAt: at('2026-03-01T08:00:00'), payload: { text: '只有正文' } },
  { id: 'b', kind: 'todo', deletedAt: at('2026-03-03T08:00:00'), payload: { title: '完成的', done: true } },
  { id: 'c', kind: 'todo', payload: { title: '没有时间' } },
  { id: 'd', kind: 'countdown', title: '纪念', deletedAt: at('2026-03-02T08:00:00'), payload: {} },
  { id: 'e', kind: 'elsewhere', deletedAt: at('2026-03-04T08:00:00'), payload: {} },
  { kind: 'todo', deletedAt: 1, payload: { title: '无 id' } },
];

test('tabs count entries with an id; "全部" also those of kinds not listed', () => {
  assert.deepEqual(plain(M.tabs(TRASH)).map((t) => [t.key, t.count]), [['all', 5], ['todo', 2], ['memo', 1], ['countdown', 1]]);
  assert.equal(M.currentTab(TRASH, 'goal'), 'all');
  assert.equal(M.currentTab(TRASH, 'memo'), 'memo');
});

test('entries newest first, a missing deletion time last and shown as "--"', () => {
  assert.deepEqual(M.entriesOf(TRASH, 'all').map((e) => e.id), ['b', 'd', 'a', 'c']);
  assert.deepEqual(M.entriesOf(TRASH, 'todo').map((e) => e.id), ['b', 'c']);
  const rows = M.entriesOf(TRASH, 'all').map((e) => [M.title(e), M.cardTitle(e), M.deletedLabel(e), M.badge(e).text]);
  assert.deepEqual(rows, [
    ['完成的', '完成的', '删除时间 2026-03-03', '已完成'],
    ['纪念', '纪念', '删除时间 2026-03-02', '纪念日'],
    ['(无标题)', '只有正文', '删除时间 2026-03-01', '笔记'],
    ['没有时间', '没有时间', '删除时间 --', '未完成'],
  ]);
  assert.equal(M.badge(TRASH[2]).warn, true);
});

test('empty-state and confirmation texts per tab', () => {
  const table = [
    ['all', 3, '回收站是空的', '清空回收站', '这批 3 条会被永久删除，无法恢复。'],
    ['memo', 1, '回收站里没有笔记', '清空笔记', '这一栏 1 条会被永久删除，无法恢复。'],
  ];
  for (const [tab, n, empty, title, body] of table) {
    assert.equal(M.emptyTitle(tab), empty);
    assert.deepEqual(plain(M.clearConfirm(tab, n)), { title, body });
  }
  assert.deepEqual(plain(M.kindsOf('all')), ['todo', 'memo', 'goal', 'countdown', 'birthday', 'themeLine', 'course', 'quote']);
});
