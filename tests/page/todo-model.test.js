'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { STORE_SCRIPTS, ACTIONS_SCRIPTS, loadPage, plain } = require('./harness.js');

// Wednesday 2026-03-04 10:00, local time.
const NOW = '2026-03-04T10:00:00';

function open(payload, now = NOW, globals = {}) {
  const initial = payload ? { kestrin_payload_v1: JSON.stringify(payload) } : {};
  const page = loadPage([...STORE_SCRIPTS, 'js/projects.js', ...ACTIONS_SCRIPTS, 'js/nlp.js', 'js/modules/todo-model.js'],
    { now, storage: { initial }, globals });
  const w = page.window;
  return {
    page, M: w.KS_TODO_MODEL, S: w.KS_STORE, A: w.KS_ACTIONS, P: w.KS_PROJECTS,
    read: (f) => plain(w.KS_STORE.read()[f]),
  };
}

const ids = (list) => list.map((t) => t.id);
const state = (M, patch = {}) => Object.assign(M.createState(), patch);

const TASKS = [
  { id: 'inbox', title: '买牛奶', done: false, date: '', tag: '', created: 10 },
  { id: 'work', title: '写周报', done: false, date: '2026-03-05', time: '09:00', tag: ' 工作 ', created: 20 },
  { id: 'ghost', title: '旧清单的事', done: false, date: '', tag: '幽灵', created: 30 },
  { id: 'today', title: '交水费', done: false, date: '2026-03-04', tag: '', created: 40 },
  { id: 'yday', title: '昨天没做完', done: false, date: '2026-03-03', tag: '工作', created: 50 },
  { id: 'done1', title: '已办', done: true, doneAt: 500, date: '2026-03-04', tag: '工作', created: 60 },
  { id: 'done2', title: '早办', done: true, date: '2026-02-01', tag: '', created: 70 },
  'not a task', { title: '没有编号' }, null,
];
const MINE = { todoTags: ['工作', '', '生活'], projectStyles: {} };

test('scopes and sidebar counts: only open tasks; a tag outside the project list counts in the smart list only', () => {
  const { M, S, P } = open({ todos: TASKS, mine: MINE });
  const p = S.read();
  const cases = [
    ['all', ['yday', 'today', 'ghost', 'work', 'inbox']],
    ['inbox', ['today', 'inbox']],
    ['today', ['today']],
    ['tag:工作', ['yday', 'work']],
    ['tag:生活', []],
  ];
  for (const [scope, want] of cases) assert.deepEqual(ids(M.visibleList(p, state(M, { scope }))), want, scope);
  const c = M.counts(p);
  assert.deepEqual([c.all, c.inbox, c.today, M.tagCount(c, '工作'), M.tagCount(c, '生活')], [5, 2, 1, 2, 0]);
  assert.deepEqual(plain(P.names(p)), ['工作', '生活']);
});

test('time views: ranges, undated tasks hidden, completed section limited to the range', () => {
  const { M, S } = open({ todos: TASKS, mine: MINE });
  const p = S.read();
  const cases = [
    // view, anchor, open tasks, completed tasks, label
    ['day', '2026-03-04', ['today'], ['done1'], '今天'],
    ['day', '2026-03-10', [], [], '3 月 10 日 周二'],
    ['week', '2026-03-04', ['yday', 'today', 'work'], ['done1'], '2026.03.01 — 03.07'],
    ['month', '2026-02-14', [], ['done2'], '2026 年 2 月'],
    ['all', '', ['yday', 'today', 'ghost', 'work', 'inbox'], ['done1', 'done2'], ''],
  ];
  for (const [view, anchor, open, done, label] of cases) {
    const s = state(M, { view, anchor });
    assert.deepEqual(ids(M.visibleList(p, s)), open, `${view} ${anchor}`);
    assert.deepEqual(ids(M.completedList(p, s)), done, `${view} ${anchor} completed`);
    assert.equal(M.periodLabel(s), label);
  }
  // A bad date string is no date at all.
  assert.equal(M.range(state(M, { view: 'day', anchor: '2026-03-04' })).start, '2026-03-04');
  const bad = { todos: [{ id: 'x', title: 'x', date: '2026-02-31' }] };
  assert.deepEqual(M.visibleList(bad, state(M, { view: 'month', anchor: '2026-02-01' })), []);
});

test('period navigation, labels across the new year, and a new view lands on today', () => {
  const { M } = open(null, '2026-12-30T08:00:00');
  const s = state(M, { view: 'week', anchor: '2026-12-30' });
  assert.equal(M.periodLabel(s), '2026.12.27 — 2027.01.02');
  M.shiftPeriod(s, 1);
  assert.equal(s.anchor, '2027-01-06');
  assert.equal(M.periodLabel(s), '2027.01.03 — 01.09');

  const m = state(M, { view: 'month', anchor: '2026-12-30' });
  M.shiftPeriod(m, 1);
  assert.deepEqual([m.anchor, M.periodLabel(m)], ['2027-01-01', '2027 年 1 月']);
  M.shiftPeriod(m, -1);
  M.shiftPeriod(m, -1);
  assert.equal(m.anchor, '2026-11-01');

  const d = state(M, { view: 'day', anchor: '2026-12-30' });
  for (let i = 0; i < 3; i++) M.shiftPeriod(d, 1);
  assert.deepEqual([d.anchor, M.periodLabel(d)], ['2027-01-02', '2027 年 1 月 2 日 周六']);
  M.setView(d, 'week');
  assert.equal(d.anchor, '2026-12-30', 'the week of today, not of the paged day');
  M.setView(d, 'all');
  assert.equal(d.anchor, '');
  const all = state(M, { view: 'all', anchor: '' });
  M.shiftPeriod(all, 1);
  assert.equal(all.anchor, '');
});

test('search matches title, note and tag ignoring case; the tag filter combines with the scope', () => {
  const todos = [
    { id: 'a', title: 'Call BOB', tag: '', created: 3 },
    { id: 'b', title: '周报', note: '附上 bob 的数据', tag: '', created: 2 },
    { id: 'c', title: '预算', tag: 'Bobby组', created: 1 },
    { id: 'd', title: '复盘', tag: '工作', done: true, created: 0 },
    { id: 'e', title: '发版', tag: '工作', created: 5 },
  ];
  const { M } = open();
  const p = { todos };
  assert.deepEqual(ids(M.visibleList(p, state(M, { keyword: 'bob' }))), ['a', 'b', 'c']);
  assert.deepEqual(ids(M.visibleList(p, state(M, { keyword: 'BOB', scope: 'inbox' }))), ['a', 'b']);
  assert.deepEqual(ids(M.visibleList(p, state(M, { tagFilter: '工作' }))), ['e']);
  const inboxFiltered = state(M, { scope: 'inbox', tagFilter: '工作' });
  assert.deepEqual(ids(M.visibleList(p, inboxFiltered)), []);
  assert.deepEqual(ids(M.completedList(p, inboxFiltered)), ['d'], 'completed tasks of the project still show');
});

test('the five sort modes, stable on equal keys', () => {
  const todos = [
    { id: 'late-event', title: '乙', date: '2026-03-10', time: '09:00', tag: '工作', q: 2, created: 1 },
    { id: 'early-dateonly', title: '甲', date: '2026-03-01', time: '', tag: '', created: 5 },
    { id: 'undated', title: '丙', date: '', tag: '阅读', q: 1, created: 3 },
    { id: 'early-event', title: '北京出差', date: '2026-03-02', time: '8:30', tag: '工作', q: 2, created: 4 },
    { id: 'bad-time', title: '上海', date: '2026-03-01', time: '25:00', tag: '', q: 0, created: 3 },
  ];
  const { M } = open();
  const cases = [
    ['manual', ['early-dateonly', 'early-event', 'undated', 'bad-time', 'late-event']],
    ['time', ['early-event', 'late-event', 'early-dateonly', 'bad-time', 'undated']],
    ['title', ['北京出差', '丙', '甲', '上海', '乙'].map((t) => todos.find((x) => x.title === t).id)],
    ['list', ['early-dateonly', 'bad-time', 'early-event', 'late-event', 'undated']],
    ['priority', ['undated', 'early-event', 'late-event', 'early-dateonly', 'bad-time']],
  ];
  for (const [sortMode, want] of cases) assert.deepEqual(ids(M.visibleList({ todos }, state(M, { sortMode }))), want, sortMode);
  assert.deepEqual(plain(M.SORTS.map((s) => s.label)), ['手动排序', '时间排序', '标题排序', '清单排序', '优先级排序']);
});

test('card labels: due label, overdue, repeat and reminder', () => {
  const { M, page } = open();
  const due = [
    [{ date: '2026-03-04', time: '9:05' }, '今天 09:05', true],
    [{ date: '2026-03-04', time: '10:01' }, '今天 10:01', false],
    [{ date: '2026-03-03', time: '' }, '昨天', true],
    [{ date: '2026-03-04', time: '' }, '今天', false],
    [{ date: '2026-03-06', time: 'soon' }, '后天', false],
    [{ date: '2026-04-09' }, '4月9日', false],
    [{ date: '2027-01-02', time: '18:00' }, '2027-01-02 18:00', false],
    [{ date: '2026-02-30', time: '10:00' }, '', false],
    [{ date: '2026-03-01', done: true }, '3月1日', false],
  ];
  for (const [t, label, overdue] of due) {
    assert.equal(page.window.KS_UTIL.dueLabel(t), label, JSON.stringify(t));
    assert.equal(page.window.KS_UTIL.isOverdue(t), overdue, JSON.stringify(t));
  }
  const repeats = [
    [undefined, ''], [{ unit: 'day' }, ''], [{ mode: 'workdays' }, '工作日'],
    [{ mode: 'monthDay', monthDays: [15, 1, 40, 1] }, '每月 1、15 号'], [{ mode: 'monthDay', monthDays: [] }, ''],
    [{ mode: 'weekday', unit: 'day' }, '每天'], [{ mode: 'weekday', weekdays: [7, 1, 3] }, '每周一、三、日'],
    [{ mode: 'weekday', weekdays: [1, 2, 3, 4, 5, 6, 7] }, '每天'], [{ mode: 'weekday', weekdays: [9] }, ''],
  ];
  for (const [rule, label] of repeats) assert.equal(M.repeatLabel(rule), label, JSON.stringify(rule));
  const reminders = [[undefined, ''], [null, ''], [0, '提醒'], ['15', '提醒'], [2880, '提前 2 天'], [120, '提前 2 小时'], [15, '提前 15 分钟']];
  for (const [v, label] of reminders) assert.equal(M.reminderLabel(v), label, String(v));
});

test('projects: create refuses empty and duplicate names; two levels; parent choices', () => {
  const { M, A, P, read } = open({ todos: [], mine: { nickname: '小林', todoTags: ['工作'], projectStyles: { 工作: { icon: 4, color: '#FF6464', parent: '', members: [] } } } });
  const s = state(M);
  assert.deepEqual(plain(A.createProject({ name: '  ' })), { ok: false, error: 'empty' });
  assert.deepEqual(plain(A.createProject({ name: ' 工作 ' })), { ok: false, error: 'exists' });
  const made = A.createProject({ name: ' 周会 ', icon: 3, color: '#41CCAE', parent: '工作' });
  assert.deepEqual(plain(made), { ok: true, name: '周会' });
  M.afterProjectCreated(s, made.name);
  assert.equal(s.scope, 'tag:周会');
  // A child cannot become a parent: its choices leave it out.
  assert.equal(A.createProject({ name: '纪要', parent: '周会' }).ok, true);
  const mine = read('mine');
  assert.equal(mine.nickname, '小林', 'the rest of mine survives');
  assert.deepEqual(mine.todoTags, ['工作', '周会', '纪要']);
  assert.deepEqual(mine.projectStyles['周会'], { icon: 3, color: '#41CCAE', parent: '工作', members: [] });
  assert.equal(mine.projectStyles['纪要'].parent, '');
  const p = { mine };
  assert.deepEqual(plain(P.rows(p)), [
    { name: '工作', child: false }, { name: '周会', child: true }, { name: '纪要', child: false },
  ]);
  assert.deepEqual(plain(P.parentChoices(p, '纪要')), ['工作']);
  assert.deepEqual(plain(P.parentChoices(p, '')), ['工作', '纪要']);
  assert.deepEqual([P.icon(0), P.icon(undefined), P.icon(4), P.icon(9)], ['list', 'list', 'briefcase', 'tag']);
});

test('renaming a project moves its tasks, style, children, scope and tag filter', () => {
  const styles = {
    工作: { icon: 4, color: '#FF6464', parent: '', members: [{ uid: 'u1', name: '阿明' }], extra: 'kept' },
    周会: { icon: 1, color: '', parent: '工作', members: [] },
    生活: { icon: 5, color: '', parent: '', members: [] },
  };
  const todos = [
    { id: 'a', title: '一', tag: ' 工作 ' }, { id: 'b', title: '二', tag: '工作', done: true },
    { id: 'c', title: '三', tag: '生活' }, { id: 'd', title: '四', tag: '工作组' },
  ];
  const { M, A, read } = open({ todos, mine: { todoTags: ['工作', '周会', '生活'], projectStyles: styles } });
  const s = state(M, { scope: 'tag:工作', tagFilter: '工作' });
  assert.equal(A.updateProject('工作', { name: '生活' }).error, 'exists');
  assert.equal(A.updateProject('缺席', { name: '别的' }).error, 'missing');
  const renamed = A.updateProject('工作', { name: '公司', icon: 2, color: '', parent: '生活' });
  assert.equal(renamed.ok, true);
  M.afterProjectRenamed(s, '工作', renamed.name);
  const mine = read('mine');
  assert.deepEqual(mine.todoTags, ['公司', '周会', '生活']);
  assert.equal(mine.projectStyles['工作'], undefined);
  assert.deepEqual(mine.projectStyles['公司'], { icon: 2, color: '', parent: '', members: [{ uid: 'u1', name: '阿明' }], extra: 'kept' },
    'a project with children keeps its parent; members and unknown keys survive');
  assert.equal(mine.projectStyles['周会'].parent, '公司');
  assert.deepEqual(read('todos').map((t) => t.tag), ['公司', '公司', '生活', '工作组']);
  assert.deepEqual([s.scope, s.tagFilter], ['tag:公司', '公司']);
});

test('deleting a project leaves its tasks in the inbox and lifts its children to the top', () => {
  const todos = [
    ...[1, 2, 3].map((i) => ({ id: 'o' + i, title: '开着' + i, tag: '装修' })),
    ...[4, 5].map((i) => ({ id: 'd' + i, title: '做完' + i, tag: ' 装修', done: true })),
    { id: 'x', title: '别的', tag: '旅行' },
  ];
  const mine = { todoTags: ['装修', '厨房', '旅行'], projectStyles: { 装修: { icon: 1 }, 厨房: { icon: 2, parent: '装修' }, 旅行: { icon: 7 } } };
  const { M, A, read } = open({ todos, mine });
  const s = state(M, { scope: 'tag:装修', tagFilter: '装修' });
  A.deleteProject('装修');
  M.afterProjectDeleted(s, '装修');
  const after = read('todos');
  assert.equal(after.length, 6, 'no task is deleted');
  assert.deepEqual(after.map((t) => t.tag), ['', '', '', '', '', '旅行']);
  const m = read('mine');
  assert.deepEqual(m.todoTags, ['厨房', '旅行']);
  assert.deepEqual(m.projectStyles, { 厨房: { icon: 2, parent: '' }, 旅行: { icon: 7 } });
  assert.deepEqual([s.scope, s.tagFilter], ['all', '']);
  assert.deepEqual(read('trash'), []);
});

test('removing a project member frees their subtasks and updates the shares', () => {
  const calls = [];
  const share = {
    push: (t, uids) => { calls.push(['push', t.id, uids.slice()]); return Promise.resolve({ ok: true }); },
    revoke: (id) => { calls.push(['revoke', id]); return Promise.resolve({ ok: true }); },
  };
  const todos = [
    { id: 'both', title: '一', tag: '家', members: ['u1', 'u2'], subtasks: [{ id: 's1', title: 'a', assignee: 'u1' }, { id: 's2', title: 'b', assignee: 'u2' }] },
    { id: 'only', title: '二', tag: '家', members: ['u1'], subtasks: [{ id: 's3', title: 'c', assignee: 'u1' }] },
    { id: 'other', title: '三', tag: '公司', members: ['u1'] },
    { id: 'none', title: '四', tag: '家', members: ['u2'] },
  ];
  const mine = { todoTags: ['家', '公司'], projectStyles: { 家: { icon: 5, members: [{ uid: 'u1', name: '甲' }, { uid: 'u2', name: '乙' }] } } };
  const { A, P, read } = open({ todos, mine }, NOW, { KS_TASK_SHARE: share });
  assert.equal(A.addProjectMembers('家', [{ uid: 'u2', name: '重复' }, { uid: 'u3', name: '丙' }, { uid: '' }]), 1);
  assert.deepEqual(plain(P.memberUids({ mine: read('mine') }, '家')), ['u1', 'u2', 'u3']);
  assert.equal(A.removeProjectMember('家', 'u1'), 2);
  const t = read('todos');
  assert.deepEqual(t[0], { id: 'both', title: '一', tag: '家', members: ['u2'], subtasks: [{ id: 's1', title: 'a' }, { id: 's2', title: 'b', assignee: 'u2' }] });
  assert.deepEqual(t[1], { id: 'only', title: '二', tag: '家', subtasks: [{ id: 's3', title: 'c' }] });
  assert.deepEqual(t[2].members, ['u1'], 'tasks of other projects are untouched');
  assert.deepEqual(calls, [['push', 'both', ['u2']], ['revoke', 'only']]);
  assert.deepEqual(read('mine').projectStyles['家'].members.map((m) => m.uid), ['u2', 'u3']);
});

test('quick add: parsed phrases, the list date, the anchor date and the project', () => {
  const { M, page } = open();
  const nlp = page.window.KS_NLP;
  const on = { nlpTime: true, nlpStrip: true, nlp };
  const cases = [
    ['明天下午3点开会', {}, on, { title: '开会', date: '2026-03-05', time: '15:00' }, true],
    ['明天下午3点开会', {}, { ...on, nlpStrip: false }, { title: '明天下午3点开会', date: '2026-03-05', time: '15:00' }, true],
    ['明天下午3点开会', {}, { ...on, nlpTime: false }, { title: '明天下午3点开会' }, false],
    ['明天开会', { scope: 'today' }, on, { title: '开会', date: '2026-03-05' }, true],
    ['开会', { scope: 'today' }, on, { title: '开会', date: '2026-03-04' }, false],
    ['读书', { view: 'week', anchor: '2026-03-18' }, on, { title: '读书', date: '2026-03-18' }, false],
    ['读书', { view: 'month', anchor: '2026-03-18' }, on, { title: '读书' }, false],
    ['读书', { scope: 'tag:学习', tagFilter: '工作' }, on, { title: '读书', tag: '学习' }, false],
    ['读书', { tagFilter: '工作' }, on, { title: '读书', tag: '工作' }, false],
  ];
  for (const [text, st, opts, patch, hit] of cases) {
    const r = M.quickAddPatch(text, state(M, st), opts);
    assert.deepEqual(plain(r.patch), patch, `${text} ${JSON.stringify(st)}`);
    assert.equal(!!r.hit, hit);
  }
  assert.equal(M.quickAddPatch('   ', state(M), on), null);
});
