'use strict';
// Data export rules: filtering and order of the candidate rows, the selection, and the CSV
// bytes (byte-order mark, doubled quotes, CR LF, no final line break, formula cells).
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage, plain } = require('./harness.js');

const page = loadPage(['js/modules/exportdata-model.js'], { now: '2026-03-04T10:00:00' });
const M = page.window.KS_EXPORT_MODEL;
const TODAY = '2026-03-04';
const PAYLOAD = {
  todos: [
    { id: 't1', title: '周报', date: '2026-03-04', time: '18:00', tag: '工作', created: 3, q: 2 },
    { id: 't2', title: '买菜', done: true, created: 5, note: '西红柿' },
    { id: 't3', title: '阿姨', date: '2026-03-01', tag: ' 家 ', created: 1 },
    { id: 't4', title: '', date: '2026-03-04', time: '09:00', created: 4, q: 1 },
    { title: '没有 id' },
  ],
  memos: [
    { id: 'm1', title: '想法', body: '一\n\n 二', created: new Date('2026-02-01T12:00:00').getTime() },
    { id: 't1', title: '同 id 的笔记', created: new Date('2026-03-02T12:00:00').getTime() },
    { id: 'm3', title: '没有时间' },
  ],
  countdowns: [{ id: 'c1', title: '生日', date: '2026-05-01', note: '蛋糕' }, { id: 'c2', title: '旧', date: '2020-01-01' }],
};
const keys = (f) => plain(M.candidates(PAYLOAD, { ...M.initialFilter(), ...f }, TODAY).map((r) => r.key));

test('filters and order of the candidate rows', () => {
  const table = [
    [{}, ['todo:t2', 'todo:t4', 'todo:t1', 'todo:t3', 'memo:t1', 'memo:m1', 'memo:m3', 'countdown:c1', 'countdown:c2']],
    [{ done: 'done' }, ['todo:t2', 'memo:t1', 'memo:m1', 'memo:m3', 'countdown:c1', 'countdown:c2']],
    [{ done: 'undone', kind: 'todo' }, ['todo:t4', 'todo:t1', 'todo:t3']],
    [{ list: 'inbox', kind: 'todo' }, ['todo:t2', 'todo:t4']],
    [{ list: 'today', kind: 'todo' }, ['todo:t4', 'todo:t1']],
    [{ tag: '家', kind: 'todo' }, ['todo:t3']],
    [{ from: '2026-03-02', to: '2026-03-04' }, ['todo:t4', 'todo:t1', 'memo:t1']],
    [{ to: '2026-02-28' }, ['memo:m1', 'countdown:c2']],
    [{ kw: '西红柿' }, ['todo:t2']],
    [{ kw: '二', kind: 'memo' }, ['memo:m1']],
    [{ kw: '蛋糕' }, ['countdown:c1']],
    [{ sort: 'time', kind: 'todo' }, ['todo:t2', 'todo:t3', 'todo:t4', 'todo:t1']],
    [{ sort: 'priority', kind: 'todo' }, ['todo:t4', 'todo:t1', 'todo:t2', 'todo:t3']],
    [{ sort: 'title', kind: 'todo' }, ['todo:t4', 'todo:t3', 'todo:t2', 'todo:t1']],
  ];
  for (const [f, expected] of table) assert.deepEqual(keys(f), expected, JSON.stringify(f));
  assert.deepEqual(plain(M.tags(PAYLOAD.todos)), ['家', '工作']);
});

test('row cells of each kind', () => {
  const rows = M.candidates(PAYLOAD, M.initialFilter(), TODAY);
  const cells = (key) => { const r = rows.find((x) => x.key === key); return [r.title, r.date, r.time, r.status, r.tag, r.note]; };
  assert.deepEqual(cells('todo:t4'), ['(无标题)', '2026-03-04', '09:00', '未完成', '', '']);
  assert.deepEqual(cells('todo:t2'), ['买菜', '', '', '已完成', '', '西红柿']);
  assert.deepEqual(cells('memo:m1'), ['想法', '2026-02-01', '', '笔记', '', '一 二']);
  assert.deepEqual(cells('countdown:c1'), ['生日', '2026-05-01', '', '纪念日', '', '蛋糕']);
});

test('selection: untouched picks all; a click picks all then toggles; 全选 toggles the visible set', () => {
  const all = M.candidates(PAYLOAD, M.initialFilter(), TODAY);
  const sel = M.newSelection();
  assert.equal(M.pickedRows(sel, all).length, all.length);
  M.toggle(sel, all, 'todo:t1');
  assert.equal(M.pickedRows(sel, all).length, all.length - 1);
  const visible = M.candidates(PAYLOAD, { ...M.initialFilter(), kind: 'todo' }, TODAY);
  assert.equal(M.pickedRows(sel, visible).length, 3, 'picked among the visible rows');
  M.selectAll(sel, visible);
  assert.equal(M.pickedRows(sel, visible).length, 4);
  M.selectAll(sel, visible);
  assert.equal(M.pickedRows(sel, all).length, 0);
  M.selectAll(sel, []);
  assert.equal(M.pickedRows(sel, all).length, 0);
});

test('CSV bytes', () => {
  const row = (over) => ({ kind: 'todo', title: '', date: '', time: '', status: '未完成', tag: '', note: '', ...over });
  const text = M.csvText([
    row({ title: '说 "你好"', date: '2026-03-04', time: '09:00' }),
    row({ kind: 'memo', title: '=SUM(A1)', status: '笔记', note: '+1' }),
    row({ kind: 'countdown', title: '@x', status: '纪念日', tag: '-a', note: '\tb' }),
  ]);
  const lines = [
    '"类型","标题","日期","时刻","状态","标签","备注"',
    '"任务","说 ""你好""","2026-03-04","09:00","未完成","",""',
    '"笔记","\'=SUM(A1)","","","笔记","","\'+1"',
    '"纪念日","\'@x","","","纪念日","\'-a","\'\tb"',
  ];
  assert.equal(text, '\uFEFF' + lines.join('\r\n'));
  assert.deepEqual([...Buffer.from(text, 'utf8').subarray(0, 3)], [0xef, 0xbb, 0xbf]);
  assert.ok(!text.endsWith('\n'));
  assert.equal(M.fileName(TODAY), 'kestrin-export-2026-03-04.csv');
});
