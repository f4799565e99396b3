'use strict';
// The task editor's state: made from a task or a prefill, changed by named transitions that
// say what to redraw, checked and turned into the write of a save.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage, plain } = require('./harness.js');

const page = loadPage(['js/modules/todo-editor-model.js'], { now: '2026-03-04T10:00:00' });
const E = page.window.KS_TODO_EDITOR_MODEL;
const NOW = new Date(2026, 2, 4, 10, 0, 0); // Wednesday
let ids = 0;
const newId = () => 'new' + (++ids);
const fresh = (prefill = {}) => E.initialState(null, prefill, NOW, newId);

test('state from a stored task and from a prefill', () => {
  const task = {
    id: 7, title: '周报', date: '2026-03-06', time: '09:00', tag: '工作', note: 'n', q: 2, remindBefore: 15,
    repeat: { interval: 1, unit: 'week', mode: 'weekday', weekdays: [1, 9, 5] },
    members: [' u1 ', ''], subtasks: [{ title: ' 写 ', done: 1, assignee: 'u1' }, { id: 's2', title: '  ' }, 'x'],
    shareId: 'sh',
  };
  const ds = E.initialState(task, { date: 'ignored' }, NOW, newId);
  assert.deepEqual(plain({ ...ds, month: ds.month.getMonth() }), {
    id: '7', rawId: 7, title: '周报', date: '2026-03-06', time: '09:00', tag: '工作', note: 'n', q: 2, month: 2,
    members: ['u1'], hadMembers: true, subtasks: [{ id: 'new1', title: '写', done: false, assignee: 'u1' }],
    repeat: 'week', weekdays: [1, 5], monthDay: 6, reminder: 15, sharedIn: true, bubble: null, assignOpen: null, bulkOpen: false,
  });
  const cases = [
    // [prefill, weekdays, monthDay, month, q]
    [{ date: '2026-05-17', time: '08:00', q: 3 }, [7], 17, 4, 3],
    [{ date: 'soon', q: 9 }, [1], 1, 2, 0],
    [{}, [1], 1, 2, 0],
  ];
  for (const [prefill, weekdays, monthDay, month, q] of cases) {
    const s = fresh(prefill);
    assert.deepEqual(plain([s.weekdays, s.monthDay, s.month.getMonth(), s.q, s.id, s.repeat, s.reminder]),
      [weekdays, monthDay, month, q, null, 'none', null], JSON.stringify(prefill));
  }
});

test('transitions change the state and name the parts to redraw', () => {
  const base = () => Object.assign(fresh({ date: '2026-03-04' }), {
    subtasks: [{ id: 'a', title: 'A', done: false, assignee: '' }, { id: 'b', title: 'B', done: false, assignee: 'u2' }],
    members: ['u1', 'u2'],
  });
  const cases = [
    // [name, argument, before (patch), parts, after (subset)]
    ['bubble', 'date', {}, ['schedule'], { bubble: 'date' }],
    ['bubble', 'date', { bubble: 'date' }, ['schedule'], { bubble: null }],
    ['bubble', 'time', { bubble: 'date' }, ['schedule'], { bubble: 'time' }],
    ['pickDate', '2026-03-09', { bubble: 'date' }, ['schedule'], { date: '2026-03-09', bubble: null }],
    ['clearTime', undefined, { time: '09:00', bubble: 'time' }, ['schedule'], { time: '', bubble: null }],
    ['pickTime', { time: '14:30', now: NOW }, { date: '' }, ['schedule'], { time: '14:30', date: '2026-03-04' }],
    ['pickTime', { time: '14:30', now: NOW }, { date: '2026-12-01' }, ['schedule'], { time: '14:30', date: '2026-12-01' }],
    ['pickQuadrant', 4, { bubble: 'q' }, ['schedule'], { q: 4, bubble: null }],
    ['repeat', 'month', {}, ['repeat'], { repeat: 'month' }],
    ['weekday', 5, { weekdays: [3] }, ['repeat'], { weekdays: [3, 5] }],
    ['weekday', 3, { weekdays: [3] }, ['repeat'], { weekdays: [] }],
    ['monthDay', '12', {}, [], { monthDay: 12 }],
    ['monthDay', '2.5', { monthDay: 4 }, [], { monthDay: 4 }],
    ['monthDay', '32', { monthDay: 4 }, [], { monthDay: 4 }],
    ['remind', 3, {}, ['remind'], { reminder: 15 }],
    ['remind', 0, { reminder: 15 }, ['remind'], { reminder: null }],
    ['toggleAssign', 'a', {}, ['subtasks'], { assignOpen: 'a' }],
    ['toggleAssign', 'a', { assignOpen: 'a' }, ['subtasks'], { assignOpen: null }],
    ['bulkOpen', true, {}, ['subtasks'], { bulkOpen: true }],
    ['removeMember', 'u1', {}, ['members'], { members: ['u2'] }],
    ['setMembers', ['u3'], {}, ['members'], { members: ['u3'] }],
  ];
  for (const [name, arg, before, parts, after] of cases) {
    const ds = Object.assign(base(), before);
    assert.deepEqual(plain(E.apply(ds, name, arg)), parts, name);
    for (const [k, v] of Object.entries(after)) assert.deepEqual(plain(ds[k]), v, `${name} → ${k}`);
  }
});

test('sub-task transitions: add, tick, assign, bulk-assign and remove', () => {
  const ds = Object.assign(fresh(), { members: ['u1', 'u2'] });
  E.apply(ds, 'addSubtask', { id: 's1', title: '买' });
  E.apply(ds, 'addSubtask', { id: 's2', title: '做' });
  E.apply(ds, 'addSubtask', { id: 's3', title: '收' });
  E.apply(ds, 'tickSubtask', { sid: 's1', done: true });
  E.apply(ds, 'toggleAssign', 's2');
  E.apply(ds, 'assign', { sid: 's2', uid: 'u2' });
  assert.equal(ds.assignOpen, null, 'assigning closes the line');
  E.apply(ds, 'bulkOpen', true);
  E.apply(ds, 'bulkAssign', 'u1');
  E.apply(ds, 'removeSubtask', 's3');
  assert.equal(ds.bulkOpen, false);
  assert.deepEqual(plain(ds.subtasks), [
    { id: 's1', title: '买', done: true, assignee: 'u1' },
    { id: 's2', title: '做', done: false, assignee: 'u2' },
  ]);
  E.apply(ds, 'assign', { sid: 's2', uid: '' });
  assert.equal(ds.subtasks[1].assignee, '');
});

test('what stops a save', () => {
  const cases = [
    [{ title: '  ' }, '先写点什么吧'],
    [{ title: '写', repeat: 'week', weekdays: [] }, '每周重复至少要选一天'],
    [{ title: '写', reminder: 0, date: '2026-03-04', time: '' }, '提醒需要先设置日期和时刻'],
    [{ title: '写', reminder: 0, date: '', time: '09:00' }, '提醒需要先设置日期和时刻'],
    [{ title: '写', reminder: 0, date: '2026-03-04', time: '09:00', repeat: 'week', weekdays: [2] }, ''],
  ];
  for (const [patch, message] of cases) assert.equal(E.problem(Object.assign(fresh(), patch)), message, JSON.stringify(patch));
});

test('the write of a save: a new task gets only what is set, a stored one clears what is gone', () => {
  const created = Object.assign(fresh({ date: '2026-03-04' }), {
    title: ' 开会 ', note: ' 带电脑 ', tag: ' 工作 ', time: '15:00', repeat: 'month', monthDay: 40, q: 1,
    subtasks: [{ id: 's1', title: '议程', done: false, assignee: 'u9' }, { id: 's2', title: '纪要', done: true, assignee: 'u1' }],
  });
  assert.deepEqual(plain(E.saveWrite(created, ['u1'])), {
    add: {
      title: '开会', date: '2026-03-04', time: '15:00', tag: '工作', note: '带电脑', members: ['u1'],
      subtasks: [{ id: 's1', title: '议程', done: false }, { id: 's2', title: '纪要', done: true, assignee: 'u1' }],
      repeat: { interval: 1, unit: 'month', mode: 'monthDay', monthDays: [31] }, q: 1,
    },
  });
  assert.deepEqual(plain(E.saveWrite(fresh(), [])), { add: { title: '', date: '', time: '', tag: '', note: '' } });

  const stored = E.initialState({ id: 'x', title: '旧', members: ['u1'], subtasks: [{ id: 's', title: 'a' }], q: 3, remindBefore: 5,
    date: '2026-03-04', time: '08:00', repeat: { mode: 'workdays' } }, null, NOW, newId);
  Object.assign(stored, { members: [], subtasks: [], q: 0, reminder: null, repeat: 'none' });
  assert.deepEqual(plain(E.saveWrite(stored, [])), {
    update: {
      title: '旧', date: '2026-03-04', time: '08:00', tag: '', note: '',
      members: null, subtasks: null, repeat: null, remindBefore: null, q: null,
    },
  });
  const weekly = Object.assign(fresh(), { repeat: 'week', weekdays: [5, 1, 5] });
  assert.deepEqual(plain(E.repeatRule(weekly)), { interval: 1, unit: 'week', mode: 'weekday', weekdays: [1, 5] });
});
