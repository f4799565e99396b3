// uses: KS_UTIL, KS_ACTIONS_BASE
// Write operations on tasks (adding, editing, completing with the next occurrence of a
// recurring task, deleting, the quadrant) and on the pomodoro record. Publishes KS_ACTIONS_TASKS.
(function () {
  'use strict';

  var REPEAT_HORIZON_DAYS = 400;

  var isPlainObject = KS_UTIL.isPlainObject, text = KS_UTIL.text;
  var B = KS_ACTIONS_BASE;
  var now = B.now, hasOwn = B.hasOwn, trimmed = B.trimmed, asPatch = B.asPatch, setKey = B.setKey,
    overlay = B.overlay, copy = B.copy, dropEmptyKeys = B.dropEmptyKeys, merged = B.merged,
    list = B.list, objectField = B.objectField, findById = B.findById, uid = B.uid,
    commit = B.commit, recordTrace = B.recordTrace, updateInList = B.updateInList,
    deleteFromList = B.deleteFromList, DATE_RE = B.DATE_RE;

  // ---- tasks ----

  function addTodo(patch) {
    var p = asPatch(patch);
    var title = trimmed(p.title);
    if (!title) return null;
    var id = p.id == null || p.id === '' ? uid() : p.id;
    var todo = { id: id, title: title, done: false, time: '', date: '', tag: '', note: '', created: now() };
    overlay(todo, p);
    todo.title = title;
    todo.id = id;
    dropEmptyKeys(todo);
    commit({ todos: [todo].concat(list('todos')) });
    return todo;
  }

  function updateTodo(id, patch) { updateInList('todos', id, patch); }

  function toggleTodo(id) {
    var todos = list('todos');
    var task = findById(todos, id);
    if (!task) return;
    var done = task.done !== true;
    var changed = merged(task, { done: done, doneAt: done ? now() : null });
    var changes = { todos: todos.map(function (r) { return r === task ? changed : r; }) };
    if (done) changes.trace = recordTrace('todo_done', '完成了待办「' + text(task.title) + '」', task.id);
    commit(changes);
    if (done && task.repeat) createNextOccurrence(task);
  }

  function numbers(v) { return Array.isArray(v) ? v.map(Number) : []; }

  // Next day after `date` matched by the rule, within 400 days; '' when none.
  function nextRepeatDate(date, rule) {
    if (typeof date !== 'string' || !DATE_RE.test(date) || !isPlainObject(rule)) return '';
    var unit = rule.unit || 'week';
    var mode = rule.mode || 'weekday';
    var weekdays = numbers(rule.weekdays);
    var monthDays = numbers(rule.monthDays);
    var parts = date.split('-').map(Number);
    for (var i = 1; i <= REPEAT_HORIZON_DAYS; i++) {
      var day = new Date(parts[0], parts[1] - 1, parts[2] + i);
      var wd = KS_UTIL.isoWeekday(day);
      var match;
      if (mode === 'workdays') match = wd <= 5;
      else if (mode === 'monthDay') match = monthDays.indexOf(day.getDate()) !== -1;
      else if (unit === 'day') match = true;
      else match = weekdays.indexOf(wd) !== -1;
      if (match) return KS_UTIL.fmtDate(day);
    }
    return '';
  }

  // The copy of a completed recurring task: personal, open, with fresh sub-tasks.
  function createNextOccurrence(task) {
    var next = nextRepeatDate(task.date, task.repeat);
    if (!next) return;
    var exists = list('todos').some(function (t) {
      return isPlainObject(t) && t.done !== true && t.title === task.title && t.date === next && !!t.repeat;
    });
    if (exists) return;
    var patch = {
      title: task.title, date: next, time: text(task.time),
      repeat: JSON.parse(JSON.stringify(task.repeat)),
    };
    ['tag', 'note', 'q'].forEach(function (key) { if (task[key] != null) patch[key] = task[key]; });
    var subtasks = Array.isArray(task.subtasks) ? task.subtasks.filter(function (s) {
      return isPlainObject(s) && trimmed(s.title);
    }) : [];
    if (subtasks.length) {
      patch.subtasks = subtasks.map(function (s) { return { id: uid(), title: trimmed(s.title), done: false }; });
    }
    addTodo(patch);
  }

  function deleteTodo(id) {
    deleteFromList('todos', 'todo', id, function (t) { return t.title; });
  }

  function setTodoQuadrant(id, q) {
    var n = Number(q);
    if (!(n >= 0 && n <= 4 && Math.floor(n) === n)) return;
    updateTodo(id, { q: n === 0 ? null : n });
  }

  // ---- pomodoro ----
  // The record is shared with other clients: a write keeps every member they wrote and
  // changes only what this computer means to change.
  var POMODORO_SESSIONS_MAX = 500;

  // Appends a session (keeping the newest 500) and fills in only the settings members the
  // record lacks, from `settings`.
  function addPomodoroSession(session, settings) {
    var record = copy(objectField('pomodoro'));
    var sessions = Array.isArray(record.sessions) ? record.sessions : [];
    record.sessions = sessions.concat([copy(session)]).slice(-POMODORO_SESSIONS_MAX);
    Object.keys(asPatch(settings)).forEach(function (k) { if (!hasOwn(record, k)) setKey(record, k, settings[k]); });
    commit({ pomodoro: record });
  }

  // Overlays the given settings members on the record.
  function setPomodoroSettings(patch) {
    commit({ pomodoro: overlay(copy(objectField('pomodoro')), asPatch(patch)) });
  }

  window.KS_ACTIONS_TASKS = {
    addTodo: addTodo,
    updateTodo: updateTodo,
    toggleTodo: toggleTodo,
    deleteTodo: deleteTodo,
    setTodoQuadrant: setTodoQuadrant,
    nextRepeatDate: nextRepeatDate,
    addPomodoroSession: addPomodoroSession,
    setPomodoroSettings: setPomodoroSettings,
  };
})();
