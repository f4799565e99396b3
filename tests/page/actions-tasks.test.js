'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { STORE_SCRIPTS, ACTIONS_SCRIPTS, loadPage, plain } = require('./harness.js');

// 2026-01-15 is a Thursday.
function open(payload, now = '2026-01-15T10:00:00') {
  const initial = payload ? { kestrin_payload_v1: JSON.stringify(payload) } : {};
  const page = loadPage([...STORE_SCRIPTS, ...ACTIONS_SCRIPTS], { now, storage: { initial } });
  const A = page.window.KS_ACTIONS;
  const S = page.window.KS_STORE;
  let commits = 0;
  S.subscribe(() => { commits++; });
  return { page, A, S, get: (f) => plain(S.read()[f]), commits: () => commits, now: page.clock.now() };
}

test('addTodo builds the record, overlays the patch, drops nulls and puts it at the head', () => {
  const { A, get, now, commits } = open({ todos: [{ id: 'old', title: '旧任务' }] });
  const added = A.addTodo({ title: '  买菜  ', date: '2026-01-16', q: 2, remindBefore: null, pics: ['p'] });
  const todos = get('todos');
  assert.deepEqual(todos[0], {
    id: added.id, title: '买菜', done: false, time: '', date: '2026-01-16', tag: '', note: '',
    created: now, q: 2, pics: ['p'],
  });
  assert.deepEqual(Object.keys(todos[0]).slice(0, 8), ['id', 'title', 'done', 'time', 'date', 'tag', 'note', 'created']);
  assert.equal(todos[1].id, 'old');
  assert.equal(A.addTodo({ title: 'x', id: 'given' }).id, 'given');
  assert.equal(commits(), 2);

  for (const patch of [{ title: '   ' }, {}, null, { title: null }]) assert.equal(A.addTodo(patch), null);
  assert.equal(commits(), 2, 'no commit without a title');
});

test('updateTodo merges shallowly: other keys survive, null removes, stray nulls go too', () => {
  const task = {
    id: 't1', title: '旧', done: false, date: '2026-01-15', time: '09:00', endTime: '10:00',
    repeat: { interval: 1, unit: 'day', mode: 'weekday', weekdays: [1, 2, 3, 4, 5, 6, 7] },
    subtasks: [{ id: 's1', title: '一', done: false }], members: ['u9'], themeLineId: 'tl',
    q: 1, remindBefore: 15, calendarLink: { ev: 7 }, leftover: null,
  };
  const { A, get, S } = open({ todos: [task, { id: 't2', title: '别的' }] });
  A.updateTodo('t1', { title: '新', q: null, remindBefore: null, members: null });
  const expected = { ...task, title: '新' };
  for (const k of ['q', 'remindBefore', 'members', 'leftover']) delete expected[k];
  assert.deepEqual(get('todos')[0], expected);
  assert.deepEqual(get('todos')[1], { id: 't2', title: '别的' });

  A.updateTodo('missing', { title: 'x' });
  assert.deepEqual(plain(S.dirtyFields()), ['todos'], 'the unchanged list is still committed');
});

test('toggleTodo: completion stamps doneAt and traces; reopening removes doneAt silently', () => {
  const { A, get, now, page, commits } = open({ todos: [{ id: 't1', title: '交房租', done: false }] });
  A.toggleTodo('t1');
  assert.deepEqual(get('todos')[0], { id: 't1', title: '交房租', done: true, doneAt: now });
  const trace = get('trace');
  assert.equal(trace.length, 1);
  assert.deepEqual({ ...trace[0], id: undefined }, {
    id: undefined, ts: now, type: 'todo_done', text: '完成了待办「交房租」', refId: 't1',
  });
  assert.equal(commits(), 1, 'change and trace in one commit');

  page.clock.advance(60000);
  A.toggleTodo('t1');
  assert.deepEqual(get('todos')[0], { id: 't1', title: '交房租', done: false });
  assert.equal(get('trace').length, 1);

  A.toggleTodo('nope');
  assert.equal(commits(), 2);
});

test('setTodoQuadrant stores 1 to 4, removes q for 0 and ignores anything else', () => {
  const cases = [[3, 3], [0, undefined], ['2', 2], [7, 1], [-1, 1], ['x', 1], [2.5, 1]];
  for (const [q, expected] of cases) {
    const { A, get } = open({ todos: [{ id: 't', title: 'a', q: 1 }] });
    A.setTodoQuadrant('t', q);
    assert.equal(get('todos')[0].q, expected, `q ${q}`);
    assert.ok(!(q === 0 && 'q' in get('todos')[0]), 'never stores 0');
  }
});

test('deleteTodo moves the exact record into the trash in one commit', () => {
  const task = { id: 't', title: '删我', done: false, pics: ['a'] };
  const { A, get, now, commits } = open({ todos: [task, { id: 'u', title: 'stay' }] });
  A.deleteTodo('t');
  assert.deepEqual(get('todos').map((t) => t.id), ['u']);
  const [entry] = get('trash');
  assert.deepEqual({ ...entry, id: typeof entry.id }, {
    id: 'string', kind: 'todo', title: '删我', deletedAt: now, payload: task,
  });
  assert.equal(commits(), 1);
  A.deleteTodo('t');
  assert.equal(commits(), 1, 'an unknown id does nothing');
});

test('next occurrence dates', () => {
  const every = { interval: 1, unit: 'day', mode: 'weekday', weekdays: [1, 2, 3, 4, 5, 6, 7] };
  const workdays = { interval: 1, unit: 'week', mode: 'workdays' };
  const weekly = (...d) => ({ interval: 1, unit: 'week', mode: 'weekday', weekdays: d });
  const monthly = (d) => ({ interval: 1, unit: 'month', mode: 'monthDay', monthDays: [d] });
  const cases = [
    ['daily', '2026-01-15', every, '2026-01-16'],
    ['daily across the year', '2026-12-31', every, '2027-01-01'],
    ['workdays from Friday', '2026-01-16', workdays, '2026-01-19'],
    ['workdays from Tuesday', '2026-01-13', workdays, '2026-01-14'],
    ['weekly Mon+Thu from Thursday', '2026-01-15', weekly(1, 4), '2026-01-19'],
    ['weekly Mon+Thu from Monday', '2026-01-19', weekly(4, 1), '2026-01-22'],
    ['weekly Sunday', '2026-01-18', weekly(7), '2026-01-25'],
    ['weekdays given as text', '2026-01-15', weekly('3'), '2026-01-21'],
    ['monthly 31 skips February', '2026-01-31', monthly(31), '2026-03-31'],
    ['monthly 30 skips February', '2026-01-30', monthly(30), '2026-03-30'],
    ['monthly 29 in a common year', '2027-01-29', monthly(29), '2027-03-29'],
    ['monthly 29 in a leap year', '2028-01-29', monthly(29), '2028-02-29'],
    ['monthly 15 from the 20th', '2026-01-20', monthly(15), '2026-02-15'],
    ['unit and mode missing mean weekly', '2026-01-15', { weekdays: [6] }, '2026-01-17'],
    ['workdays wins over unit day', '2026-01-16', { unit: 'day', mode: 'workdays' }, '2026-01-19'],
    ['weekly without days', '2026-01-15', weekly(), ''],
    ['monthly without days', '2026-01-15', { unit: 'month', mode: 'monthDay' }, ''],
    ['bad date', '2026-1-15', every, ''],
    ['empty date', '', every, ''],
    ['no rule', '2026-01-15', null, ''],
  ];
  const { A } = open();
  for (const [name, date, rule, expected] of cases) assert.equal(A.nextRepeatDate(date, rule), expected, name);
});

test('completing a recurring task creates one personal open copy for the next date', () => {
  const rule = { interval: 1, unit: 'week', mode: 'weekday', weekdays: [1, 4] };
  const task = {
    id: 'r1', title: '健身', done: false, date: '2026-01-15', time: '19:30', tag: '生活', note: '带毛巾',
    q: 2, repeat: rule, remindBefore: 10, members: ['u2'], shareId: 'sh', pics: ['x'],
    subtasks: [{ id: 's1', title: '热身', done: true, assignee: 'u2' }, { id: 's2', title: ' ', done: false },
      { id: 's3', title: '拉伸', done: false }],
  };
  const twin = { ...task, id: 'r2', subtasks: undefined };
  const { A, S, get, now } = open({ todos: [task, twin] });
  A.toggleTodo('r1');
  const todos = get('todos');
  assert.equal(todos.length, 3);
  const copy = todos[0];
  assert.deepEqual({ ...copy, id: undefined, subtasks: undefined }, {
    id: undefined, title: '健身', done: false, time: '19:30', date: '2026-01-19', tag: '生活', note: '带毛巾',
    created: now, repeat: rule, q: 2, subtasks: undefined,
  });
  assert.notEqual(S.read().todos[0].repeat, S.read().todos[1].repeat, 'the rule is copied, not shared');
  assert.deepEqual(copy.subtasks.map((s) => ({ ...s, id: undefined })), [
    { id: undefined, title: '热身', done: false }, { id: undefined, title: '拉伸', done: false },
  ]);
  assert.ok(copy.subtasks.every((s) => /^[0-9a-z]+$/.test(s.id) && !['s1', 's3'].includes(s.id)));
  assert.equal(todos[1].done, true);

  A.toggleTodo('r2');
  assert.equal(get('todos').length, 3, 'an open copy for that date already exists');
  assert.equal(get('todos').find((t) => t.id === 'r2').done, true);
  assert.equal(get('trace').length, 2);
});

test('a copy carries only the fields the old task had; no next date means no copy', () => {
  const bare = { id: 'b', title: '打卡', done: false, date: '2026-01-15', repeat: { unit: 'day' } };
  const stuck = { id: 'c', title: '没有日期', done: false, date: '', repeat: { unit: 'day' } };
  const { A, get } = open({ todos: [bare, stuck] });
  A.toggleTodo('b');
  const copy = get('todos')[0];
  assert.deepEqual({ ...copy, id: undefined, created: undefined }, {
    id: undefined, title: '打卡', done: false, time: '', date: '2026-01-16', tag: '', note: '', created: undefined,
    repeat: { unit: 'day' },
  });
  A.toggleTodo('c');
  assert.equal(get('todos').length, 3);
  assert.equal(get('todos').find((t) => t.id === 'c').done, true, 'completion stands without a next date');
});

test('identifiers: time in base 36 plus up to four random digits; sub-task form counts per page', () => {
  const { A, now } = open();
  const id = A.uid();
  assert.match(id, /^[0-9a-z]+$/);
  assert.ok(id.startsWith(now.toString(36)));
  assert.ok(id.length - now.toString(36).length <= 4);
  assert.equal(A.subtaskId(), 's' + now.toString(36) + '1');
  assert.equal(A.subtaskId(), 's' + now.toString(36) + '2');
});
