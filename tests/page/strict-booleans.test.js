'use strict';
// Boolean fields of the record layouts count only when they are exactly true: a "false" text
// (or 1, "yes") written by another client must not show a task done, and is left as stored
// until the user changes that record.
const test = require('node:test');
const assert = require('node:assert/strict');
const { STORE_SCRIPTS, ACTIONS_SCRIPTS, loadPage, plain } = require('./harness.js');

const NOW = '2026-03-04T10:00:00';
const NOT_TRUE = ['false', 'true', 1, 'yes', 0, null];

function open(payload) {
  const page = loadPage([...STORE_SCRIPTS, 'js/projects.js', ...ACTIONS_SCRIPTS, 'js/nlp.js', 'js/lunar-data.js', 'js/lunar.js',
    'js/ui.js', 'js/modules/todo-model.js', 'js/modules/matrix-model.js', 'js/modules/calendar-model.js',
    'js/modules/countdown-model.js', 'js/modules/todo-editor-model.js'],
  { now: NOW, storage: { initial: { kestrin_payload_v1: JSON.stringify(payload) } } });
  return page.window;
}

test('a task whose done is anything but true is open in every reader and toggles to done', () => {
  for (const done of NOT_TRUE) {
    const task = { id: 't1', title: '写周报', done, date: '2026-03-03', time: '09:00', q: 1, subtasks: [{ id: 's1', title: '初稿', done }] };
    const w = open({ todos: [task] });
    const label = JSON.stringify(done);
    const todos = w.KS_STORE.read().todos;
    assert.equal(w.KS_TODO_MODEL.counts(w.KS_STORE.read(), new Date()).all, 1, label);
    assert.equal(w.KS_TODO_MODEL.completedList(w.KS_STORE.read(), w.KS_TODO_MODEL.createState(), new Date()).length, 0, label);
    assert.equal(w.KS_UTIL.isOverdue(todos[0], new Date()), true, label);
    const prefs = w.KS_MATRIX_MODEL.normalizePrefs({ showDone: false, range: 'all' });
    assert.deepEqual(plain(w.KS_MATRIX_MODEL.tasksOf(todos, 1, prefs, new Date()).map((t) => t.id)), ['t1'], label);
    assert.equal(w.KS_TODO_EDITOR_MODEL.initialState(todos[0]).subtasks[0].done, false, label);
    assert.equal(JSON.parse(w.localStorage.getItem('kestrin_payload_v1')).todos[0].done, done, 'loading rewrites nothing');

    w.KS_ACTIONS.toggleTodo('t1');
    assert.equal(w.KS_STORE.read().todos[0].done, true, label);
  }
});

test('pinned, lunar and remind read strictly too', () => {
  for (const v of NOT_TRUE) {
    const w = open({
      memos: [{ id: 'm1', title: '读书', pinned: v }],
      countdowns: [{ id: 'c1', title: '纪念日', date: '2020-05-20', pinned: v }],
      birthdays: [{ id: 'b1', person: '妈妈', date: '1970-03-08', lunar: v, remind: v }],
    });
    const label = JSON.stringify(v);
    const recs = w.KS_COUNTDOWN_MODEL.unified(w.KS_STORE.read());
    assert.deepEqual(recs.map((r) => [r.pinned, r.lunar, r.remindDays]), [[false, false, -1], [false, false, -1]], label);
    w.KS_ACTIONS.toggleMemoPin('m1');
    assert.equal(w.KS_STORE.read().memos[0].pinned, true, label);
  }
});
