// uses: KS_UTIL, KS_STORE, KS_PROJECTS; optional: KS_CLOUD, KS_TASK_SHARE
// Write operations: the one place where synced records are created, changed and deleted.
// Each operation reads the current payload, builds whole new field values and hands them to
// one commit. Records are changed by shallow merge so keys written by other clients survive;
// a patch value of null removes a key. Publishes KS_ACTIONS.
// Relies on KS_STORE, which the page loads before this script.
(function () {
  'use strict';

  var TRASH_RETENTION_MS = 2592000000; // 30 days
  var TRASH_MAX = 500;
  var TRACE_MAX = 600;
  var COURSES_MAX = 100;
  var TERM_WEEKS_MAX = 40;
  var PERIODS_PER_DAY_MAX = 20;
  var PERIOD_MAX = 12;
  var REPEAT_HORIZON_DAYS = 400;
  var DATE_RE = /^\d{4}-\d{2}-\d{2}$/;
  var THEME_LINE_STATUSES = ['active', 'done', 'paused', 'archived'];

  var TRASH_TARGETS = {
    todo: 'todos', memo: 'memos', countdown: 'countdowns', birthday: 'birthdays',
    goal: 'goals', themeLine: 'themeLines', quote: 'userQuotes',
  };

  // ---- small helpers ----

  function payload() { return KS_STORE.read(); }
  function now() { return Date.now(); }

  function isPlainObject(v) { return v !== null && typeof v === 'object' && !Array.isArray(v); }
  function hasOwn(o, k) { return Object.prototype.hasOwnProperty.call(o, k); }
  function ownValue(o, k) { return isPlainObject(o) && hasOwn(o, k) ? o[k] : undefined; }
  function text(v) { return v == null ? '' : String(v); }
  function trimmed(v) { return text(v).trim(); }
  function asPatch(v) { return isPlainObject(v) ? v : {}; }

  // Defining (not assigning) keeps keys like "__proto__" as plain data.
  function setKey(target, key, value) {
    Object.defineProperty(target, key, {
      value: value, enumerable: true, writable: true, configurable: true,
    });
    return target;
  }

  function overlay(target, source) {
    Object.keys(source).forEach(function (key) { setKey(target, key, source[key]); });
    return target;
  }

  function copy(record) { return overlay({}, record); }

  // Absent, not null: a key whose value is null (or undefined) is removed.
  function dropEmptyKeys(record) {
    Object.keys(record).forEach(function (key) { if (record[key] == null) delete record[key]; });
    return record;
  }

  function merged(record, patch) { return dropEmptyKeys(overlay(copy(record), asPatch(patch))); }

  function list(field) {
    var value = payload()[field];
    return Array.isArray(value) ? value : [];
  }

  function objectField(field) {
    var value = payload()[field];
    return isPlainObject(value) ? value : {};
  }

  function withId(id) { return function (r) { return isPlainObject(r) && r.id === id; }; }
  function findById(items, id) { return items.filter(withId(id))[0] || null; }
  function withoutRecord(items, record) { return items.filter(function (r) { return r !== record; }); }

  function today() { return KS_UTIL.fmtDate(new Date(now())); }

  function clamp(n, lo, hi) { return Math.min(hi, Math.max(lo, n)); }
  function firstCodePoints(s, n) { return Array.from(s).slice(0, n).join(''); }

  // ---- identifiers ----

  function uid() {
    return now().toString(36) + Math.random().toString(36).slice(2, 6);
  }

  // Sub-tasks made in the task editor: "s" + time in base 36 + a counter of this page load.
  var subtaskCounter = 0;
  function subtaskId() {
    subtaskCounter += 1;
    return 's' + now().toString(36) + subtaskCounter.toString(36);
  }

  // ---- commit, trash and trace ----

  function isLiveTrashEntry(entry) {
    return isPlainObject(entry) && typeof entry.deletedAt === 'number' && entry.deletedAt > 0 &&
      now() - entry.deletedAt < TRASH_RETENTION_MS;
  }

  function liveTrash() { return list('trash').filter(isLiveTrashEntry); }

  // Every commit drops expired trash first, unless the patch brings its own trash list.
  function commit(patch, opts) {
    var changes = copy(asPatch(patch));
    if (!hasOwn(changes, 'trash')) {
      var current = list('trash');
      var kept = current.filter(isLiveTrashEntry);
      if (kept.length !== current.length) changes.trash = kept;
    }
    KS_STORE.commit(changes, opts);
  }

  function trashWith(entries) {
    return entries.concat(liveTrash()).slice(0, TRASH_MAX);
  }

  function trashEntry(kind, title, record) {
    return { id: uid(), kind: kind, title: text(title), deletedAt: now(), payload: record };
  }

  function recordTrace(type, traceText, refId) {
    var entry = { id: uid(), ts: now(), type: text(type), text: text(traceText), refId: text(refId) };
    return [entry].concat(list('trace')).slice(0, TRACE_MAX);
  }

  // Record change shared by tasks, memos and birthdays: commits even when nothing matched.
  function updateInList(field, id, patch) {
    var changes = {};
    changes[field] = list(field).map(function (r) { return withId(id)(r) ? merged(r, patch) : r; });
    commit(changes);
  }

  // Removal plus a trash entry, in one commit. Returns false when no record has the id.
  function deleteFromList(field, kind, id, titleOf) {
    var items = list(field);
    var record = findById(items, id);
    if (!record) return false;
    var changes = { trash: trashWith([trashEntry(kind, titleOf(record), record)]) };
    changes[field] = withoutRecord(items, record);
    commit(changes);
    return true;
  }

  // Pinned is stored only as true; unpinning removes the key.
  function togglePinInList(field, id) {
    var items = list(field);
    if (!items.some(withId(id))) return;
    var changes = {};
    changes[field] = items.map(function (r) {
      return withId(id)(r) ? merged(r, { pinned: r.pinned === true ? null : true }) : r;
    });
    commit(changes);
  }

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

  // ---- memos ----

  function addMemo(title, body) {
    var t = trimmed(title);
    if (!t) return null;
    var memo = { id: uid(), title: t, body: text(body), created: now() };
    commit({
      memos: [memo].concat(list('memos')),
      trace: recordTrace('memo', '记了一条备忘录「' + t + '」', memo.id),
    });
    return memo;
  }

  function updateMemo(id, patch) { updateInList('memos', id, patch); }
  function toggleMemoPin(id) { togglePinInList('memos', id); }

  function deleteMemo(id) {
    deleteFromList('memos', 'memo', id, function (m) { return m.title; });
  }

  // ---- anniversaries and birthdays ----

  var ANNIVERSARY_OPTIONAL_KEYS = ['repeat', 'pinned', 'calendar', 'remindDays', 'remindTime', 'note'];

  function recordField(type) { return type === 'birthday' ? 'birthdays' : 'countdowns'; }

  function newBirthday(p, person) {
    var gender = Number(p.gender);
    return {
      id: uid(), person: person, date: text(p.date), gender: Number.isFinite(gender) ? gender : 0,
      lunar: !!p.lunar, remind: !!p.remind, remindTime: text(p.remindTime) || '09:00',
      phone: text(p.phone), created: now(),
    };
  }

  function newAnniversary(p, title) {
    var record = {
      id: uid(), title: title, date: text(p.date), note: text(p.note),
      repeat: p.yearly ? 'yearly' : 'none', pinned: !!p.pinned, created: now(),
    };
    if (p.lunar) record.calendar = 'lunar';
    if (typeof p.remindDays === 'number' && Number.isFinite(p.remindDays) && p.remindDays >= 0) {
      record.remindDays = p.remindDays;
      record.remindTime = text(p.remindTime) || '09:00';
    }
    return record;
  }

  function addRecord(type, patch) {
    var p = asPatch(patch);
    var title = trimmed(p.title);
    if (!title) return null;
    var field = recordField(type);
    var record = type === 'birthday' ? newBirthday(p, title) : newAnniversary(p, title);
    var changes = {};
    changes[field] = [record].concat(list(field));
    commit(changes);
    return record;
  }

  // An anniversary edit sends every optional key; one left out switches that property off.
  function editedAnniversary(record, patch) {
    var base = copy(record);
    ANNIVERSARY_OPTIONAL_KEYS.forEach(function (key) { delete base[key]; });
    return merged(base, patch);
  }

  function updateRecord(type, id, patch) {
    if (type === 'birthday') { updateInList('birthdays', id, patch); return; }
    commit({
      countdowns: list('countdowns').map(function (r) {
        return withId(id)(r) ? editedAnniversary(r, patch) : r;
      }),
    });
  }

  function deleteRecord(type, id) {
    if (type === 'birthday') deleteFromList('birthdays', 'birthday', id, function (b) { return b.person; });
    else deleteFromList('countdowns', 'countdown', id, function (c) { return c.title; });
  }

  function toggleCountdownPin(id) { togglePinInList('countdowns', id); }

  // ---- goals and check-ins ----

  function goalTarget(v) {
    var n = Number(v);
    if (!Number.isFinite(n) || n === 0) return 30;
    return clamp(Math.round(n), 1, 3650);
  }

  function addGoal(patch) {
    var p = asPatch(patch);
    var name = trimmed(p.name);
    if (!name) return null;
    var goal = {
      id: uid(), name: name, emoji: text(p.emoji) || '🔥', target: goalTarget(p.target),
      checkins: [], checkinLogs: [], created: now(),
    };
    commit({ goals: [goal].concat(list('goals')) });
    return goal;
  }

  function replaceGoal(goals, goal, changed) {
    return goals.map(function (g) { return g === goal ? changed : g; });
  }

  // Only today can be toggled; adding writes a trace entry, removing does not.
  function toggleCheckin(goalId) {
    var goals = list('goals');
    var goal = findById(goals, goalId);
    if (!goal) return { ok: false };
    var day = today();
    var checkins = Array.isArray(goal.checkins) ? goal.checkins : [];
    var undone = checkins.indexOf(day) !== -1;
    var next = undone
      ? checkins.filter(function (d) { return d !== day; })
      : checkins.concat([day]);
    var changes = { goals: replaceGoal(goals, goal, merged(goal, { checkins: next })) };
    if (!undone) changes.trace = recordTrace('checkin', '打卡：' + text(goal.name), goal.id);
    commit(changes);
    return { ok: true, undone: undone, date: day };
  }

  function deleteGoal(id) {
    return deleteFromList('goals', 'goal', id, function (g) { return g.name; });
  }

  // One note and picture per date; null or undefined keeps the stored value, '' clears it.
  function saveCheckinLog(goalId, date, note, image) {
    var day = trimmed(date);
    if (!DATE_RE.test(day)) return false;
    var goals = list('goals');
    var goal = findById(goals, goalId);
    if (!goal) return false;
    var logs = Array.isArray(goal.checkinLogs) ? goal.checkinLogs : [];
    var sameDay = function (l) { return isPlainObject(l) && l.date === day; };
    var old = logs.filter(sameDay)[0] || {};
    var log = overlay(copy(old), {
      date: day,
      note: note != null ? text(note) : text(old.note),
      image: image != null ? text(image) : text(old.image),
    });
    var others = logs.filter(function (l) { return !sameDay(l); });
    var sorted = others.concat([log]).sort(function (a, b) {
      var x = text(isPlainObject(a) ? a.date : ''), y = text(isPlainObject(b) ? b.date : '');
      return x < y ? -1 : x > y ? 1 : 0;
    });
    commit({ goals: replaceGoal(goals, goal, merged(goal, { checkinLogs: sorted })) });
    return true;
  }

  // ---- projects ----
  // The project rules (names, styles, parents, members) are KS_PROJECTS'.

  function setTodoTags(tags) {
    var mine = KS_STORE.field('mine');
    var names = (Array.isArray(tags) ? tags : []).map(trimmed).filter(Boolean);
    var base = isPlainObject(mine) ? mine : KS_STORE.defaults().mine;
    commit({ mine: overlay(copy(base), { todoTags: names }) });
  }

  // ---- profile ----
  // One member of `mine` (avatar, nickname, phoneMasked); the others are kept as they are.
  var PROFILE_KEYS = ['avatar', 'nickname', 'phoneMasked'];
  function setProfileField(key, value) {
    if (PROFILE_KEYS.indexOf(key) === -1) return false;
    var mine = KS_STORE.field('mine');
    var patch = {};
    patch[key] = String(value == null ? '' : value);
    commit({ mine: overlay(copy(isPlainObject(mine) ? mine : KS_STORE.defaults().mine), patch) });
    return true;
  }

  function withProjects(payload, tags, styleMap) {
    var base = copy(KS_PROJECTS.mineOf(payload));
    base.todoTags = tags;
    base.projectStyles = styleMap;
    return base;
  }

  function retag(list, from, to) {
    return list.map(function (t) {
      if (!isPlainObject(t) || trimmed(t.tag) !== from) return t;
      return overlay(copy(t), { tag: to });
    });
  }

  function todoList(payload) { return Array.isArray(payload.todos) ? payload.todos : []; }

  // input {name, icon, color, parent}. Returns {ok, reason: 'empty'|'exists', name}.
  function createProject(input) {
    var p = payload();
    var o = input || {};
    var name = trimmed(o.name);
    if (!name) return { ok: false, reason: 'empty' };
    var names = KS_PROJECTS.names(p);
    if (names.indexOf(name) !== -1) return { ok: false, reason: 'exists' };
    var parent = trimmed(o.parent);
    if (KS_PROJECTS.parentChoices(p, name).indexOf(parent) === -1) parent = '';
    var map = copy(KS_PROJECTS.styles(p));
    setKey(map, name, { icon: KS_PROJECTS.iconIndex(o.icon), color: text(o.color), parent: parent, members: [] });
    commit({ mine: withProjects(p, names.concat([name]), map) });
    return { ok: true, name: name };
  }

  // Rename and restyle in one commit; the project's tasks and children follow a rename.
  // Returns {ok, reason: 'empty'|'missing'|'exists', name}.
  function updateProject(oldName, input) {
    var p = payload();
    var o = input || {};
    var old = trimmed(oldName);
    var name = trimmed(o.name);
    var names = KS_PROJECTS.names(p);
    if (!name) return { ok: false, reason: 'empty' };
    if (names.indexOf(old) === -1) return { ok: false, reason: 'missing' };
    if (name !== old && names.indexOf(name) !== -1) return { ok: false, reason: 'exists' };
    var parent = trimmed(o.parent);
    // A project with children keeps the parent it has.
    if (KS_PROJECTS.childrenOf(p, old, names).length) parent = KS_PROJECTS.parentOf(p, old, names);
    else if (KS_PROJECTS.parentChoices(p, old).indexOf(parent) === -1) parent = '';

    var map = copy(KS_PROJECTS.styles(p));
    var entry = copy(KS_PROJECTS.styleOf(p, old) || { members: [] });
    delete map[old];
    if (name !== old) {
      Object.keys(map).forEach(function (k) {
        if (isPlainObject(map[k]) && trimmed(map[k].parent) === old) setKey(map, k, overlay(copy(map[k]), { parent: name }));
      });
    }
    setKey(map, name, overlay(entry, { icon: KS_PROJECTS.iconIndex(o.icon), color: text(o.color), parent: parent }));
    var tags = names.map(function (n) { return n === old ? name : n; });
    var patch = { mine: withProjects(p, tags, map) };
    if (name !== old) patch.todos = retag(todoList(p), old, name);
    commit(patch);
    return { ok: true, name: name };
  }

  // Its tasks (open or completed) fall back into the inbox; its children become top-level.
  function deleteProject(name) {
    var p = payload();
    var target = trimmed(name);
    var map = copy(KS_PROJECTS.styles(p));
    delete map[target];
    Object.keys(map).forEach(function (k) {
      if (isPlainObject(map[k]) && trimmed(map[k].parent) === target) setKey(map, k, overlay(copy(map[k]), { parent: '' }));
    });
    commit({
      todos: retag(todoList(p), target, ''),
      mine: withProjects(p, KS_PROJECTS.names(p).filter(function (n) { return n !== target; }), map),
    });
  }

  // Appends {uid, name} snapshots not yet present; existing tasks are not touched. Returns
  // how many joined.
  function addProjectMembers(name, list) {
    var p = payload();
    var key = trimmed(name);
    var entry = copy(KS_PROJECTS.styleOf(p, key) || { icon: 0, color: '', parent: '' });
    var have = KS_PROJECTS.members(p, key);
    var known = have.map(function (m) { return trimmed(m.uid); });
    var added = [];
    (Array.isArray(list) ? list : []).forEach(function (m) {
      var uid = trimmed(m && m.uid);
      if (!uid || known.indexOf(uid) !== -1) return;
      known.push(uid);
      added.push({ uid: uid, name: text(m.name) });
    });
    if (!added.length) return 0;
    entry.members = have.concat(added);
    var map = copy(KS_PROJECTS.styles(p));
    setKey(map, key, entry);
    commit({ mine: withProjects(p, KS_PROJECTS.names(p), map) });
    return added.length;
  }

  // Removes the member from the project and from its tasks; sub-tasks assigned to them
  // become unassigned. The shares follow when sharing is there: revoked when no member is
  // left, else pushed. Returns the number of freed sub-tasks.
  function removeProjectMember(name, uid) {
    var p = payload();
    var key = trimmed(name);
    var who = trimmed(uid);
    var entry = copy(KS_PROJECTS.styleOf(p, key) || {});
    entry.members = KS_PROJECTS.members(p, key).filter(function (m) { return trimmed(m.uid) !== who; });
    var map = copy(KS_PROJECTS.styles(p));
    setKey(map, key, entry);
    var freed = 0;
    var touched = [];
    var todos = todoList(p).map(function (t) {
      if (!isPlainObject(t) || trimmed(t.tag) !== key || !Array.isArray(t.members) || t.members.indexOf(who) === -1) return t;
      var c = copy(t);
      var left = t.members.filter(function (u) { return u !== who; });
      if (left.length) c.members = left; else delete c.members;
      if (Array.isArray(t.subtasks) && t.subtasks.length) {
        c.subtasks = t.subtasks.map(function (s) {
          if (!isPlainObject(s) || s.assignee !== who) return s;
          freed++;
          var sc = copy(s);
          delete sc.assignee;
          return sc;
        });
      }
      touched.push(c);
      return c;
    });
    commit({ todos: todos, mine: withProjects(p, KS_PROJECTS.names(p), map) });
    touched.forEach(function (t) {
      try {
        var r = t.members ? KS_UTIL.callOptional('KS_TASK_SHARE', 'push', t, t.members.slice())
          : KS_UTIL.callOptional('KS_TASK_SHARE', 'revoke', t.id);
        Promise.resolve(r).catch(function () {});
      } catch (e) { console.error('[actions] 共享更新失败', e); }
    });
    return freed;
  }

  // ---- theme lines ----

  function addThemeLine(patch) {
    var p = asPatch(patch);
    var name = trimmed(p.name);
    if (!name) return null;
    var line = {
      id: uid(), name: name, description: text(p.description), icon: text(p.icon) || '🚀',
      color: text(p.color) || '#5B4BDB', category: text(p.category) || '生活',
      status: 'active', start: '', end: '', created: now(),
    };
    commit({
      themeLines: [line].concat(list('themeLines')),
      trace: recordTrace('tl_new', '开启了新旅程「' + name + '」', line.id),
    });
    return line;
  }

  function setThemeLineStatus(id, status) {
    if (THEME_LINE_STATUSES.indexOf(status) === -1) return;
    var lines = list('themeLines');
    var line = findById(lines, id);
    if (!line) return;
    var changes = {
      themeLines: lines.map(function (l) { return withId(id)(l) ? merged(l, { status: status }) : l; }),
    };
    if (status === 'done' && line.status !== 'done') {
      changes.trace = recordTrace('tl_done', '完成了旅程「' + text(line.name) + '」', line.id);
    }
    commit(changes);
  }

  // Tasks keep existing but lose their link; a later restore does not relink them.
  function deleteThemeLine(id) {
    var lines = list('themeLines');
    var line = findById(lines, id);
    if (!line) return;
    var linked = false;
    var todos = list('todos').map(function (t) {
      if (!isPlainObject(t) || t.themeLineId !== id) return t;
      linked = true;
      return merged(t, { themeLineId: null });
    });
    var changes = {
      themeLines: withoutRecord(lines, line),
      trash: trashWith([trashEntry('themeLine', line.name, line)]),
    };
    if (linked) changes.todos = todos;
    commit(changes);
  }

  function setTlFilter(f) {
    if (THEME_LINE_STATUSES.indexOf(f) === -1) return;
    commit({ tlFilter: f });
  }

  // ---- quotes (a sentence is identified by its full text) ----

  function toggleQuoteLike(sentence) {
    var s = text(sentence);
    if (!s.trim()) return;
    var likes = copy(objectField('quoteLikes'));
    var liked = copy(objectField('quoteLiked'));
    var count = Number(ownValue(likes, s));
    if (ownValue(liked, s) === true) {
      delete liked[s];
      setKey(likes, s, (count || 1) - 1);
    } else {
      setKey(liked, s, true);
      setKey(likes, s, (count || 0) + 1);
    }
    commit({ quoteLikes: likes, quoteLiked: liked });
  }

  function addQuoteComment(sentence, commentText) {
    var s = text(sentence);
    var t = trimmed(commentText);
    if (!s.trim() || !t) return;
    var comments = copy(objectField('quoteComments'));
    var thread = ownValue(comments, s);
    var entry = { id: uid(), text: t, at: now() };
    setKey(comments, s, (Array.isArray(thread) ? thread : []).concat([entry]));
    commit({ quoteComments: comments });
  }

  function addUserQuote(quoteText, author) {
    var t = trimmed(quoteText);
    if (!t) return null;
    var quote = { id: uid(), text: t, author: text(author), at: now() };
    commit({
      userQuotes: [quote].concat(list('userQuotes')),
      trace: recordTrace('quote', '投稿了每日一句', quote.id),
    });
    return quote;
  }

  // Rewritten whole; `at` stays so the submission keeps its place in the random pool.
  function updateUserQuote(id, quoteText, author) {
    var t = trimmed(quoteText);
    var quotes = list('userQuotes');
    if (!t || !quotes.some(withId(id))) return false;
    commit({
      userQuotes: quotes.map(function (q) {
        return withId(id)(q) ? { id: q.id, text: t, author: text(author), at: q.at } : q;
      }),
    });
    return true;
  }

  function quoteTrashTitle(q) {
    var t = (text(q.text) || '(无标题)').trim();
    return Array.from(t).length > 20 ? firstCodePoints(t, 20) + '…' : t;
  }

  function deleteUserQuote(id) {
    var quotes = list('userQuotes');
    var quote = findById(quotes, id);
    if (!quote) return;
    commit({
      userQuotes: withoutRecord(quotes, quote),
      trash: trashWith([trashEntry('quote', quoteTrashTitle(quote), quote)]),
      trace: recordTrace('quote', '删掉了一条投稿', ''),
    });
  }

  // ---- courses ----

  function defaultCourseTable() {
    return {
      startDate: '', totalWeeks: 20, items: [], tableName: '', grade: '', gradeYear: 0,
      periodsPerDay: 12, skipHolidays: false,
    };
  }

  function atLeastOne(v) {
    var n = Number(v);
    return n >= 1 ? Math.floor(n) : 1;
  }

  function weekdayOf(v) {
    var n = Number(v);
    return Number.isFinite(n) ? clamp(Math.round(n), 1, 7) : 1;
  }

  var COURSE_TEXT_KEYS = ['id', 'name', 'teacher', 'room', 'weeks', 'color'];

  function readCourseItem(item) {
    var out = overlay({ id: '', name: '', teacher: '', room: '', weekday: 1, period: 1, span: 1, weeks: '', color: '' }, item);
    COURSE_TEXT_KEYS.forEach(function (key) { out[key] = text(item[key]); });
    out.weekday = weekdayOf(item.weekday);
    out.period = Math.min(atLeastOne(item.period), PERIOD_MAX);
    out.span = Math.min(atLeastOne(item.span), PERIOD_MAX);
    return out;
  }

  function readPeriodsPerDay(v) {
    var n = Number(v);
    if (!(n >= 1)) return 12;
    return Math.min(Math.floor(n), PERIODS_PER_DAY_MAX);
  }

  // The stored table read by the layout's rules; keys other clients added are kept.
  function courseTable() {
    var stored = payload().courses;
    if (!isPlainObject(stored)) return defaultCourseTable();
    var weeks = Number(stored.totalWeeks);
    var gradeYear = Number(stored.gradeYear);
    return overlay(overlay(defaultCourseTable(), stored), {
      startDate: text(stored.startDate),
      totalWeeks: weeks >= 1 && weeks <= TERM_WEEKS_MAX ? Math.floor(weeks) : 20,
      items: (Array.isArray(stored.items) ? stored.items : []).filter(isPlainObject).map(readCourseItem),
      tableName: text(stored.tableName),
      grade: text(stored.grade),
      gradeYear: Number.isFinite(gradeYear) ? clamp(Math.round(gradeYear), 0, 12) : 0,
      periodsPerDay: readPeriodsPerDay(stored.periodsPerDay),
      skipHolidays: stored.skipHolidays === true,
    });
  }

  // A course as written: it must start and end within the day's last usable period.
  function normalizeCourseItem(input) {
    var src = asPatch(input);
    var last = Math.min(courseTable().periodsPerDay, PERIOD_MAX);
    var period = Math.min(atLeastOne(src.period), last);
    var span = Math.min(atLeastOne(src.span), last - period + 1);
    var out = readCourseItem(src);
    COURSE_TEXT_KEYS.forEach(function (key) { out[key] = trimmed(src[key]); });
    out.id = out.id || uid();
    out.period = period;
    out.span = span;
    return out;
  }

  function commitCourses(table, extra) {
    commit(overlay({ courses: table }, extra || {}));
  }

  function addCourse(item) {
    var course = normalizeCourseItem(item);
    var table = courseTable();
    if (!course.name || table.items.length >= COURSES_MAX) return null;
    table.items = table.items.concat([course]);
    commitCourses(table);
    return course;
  }

  function updateCourse(item) {
    var src = asPatch(item);
    if (!trimmed(src.id) || !trimmed(src.name)) return;
    var course = normalizeCourseItem(src);
    var table = courseTable();
    if (!table.items.some(withId(course.id))) return;
    table.items = table.items.map(function (c) { return withId(course.id)(c) ? overlay(c, course) : c; });
    commitCourses(table);
  }

  function deleteCourse(id) {
    var table = courseTable();
    var course = findById(table.items, id);
    if (!course) return;
    table.items = withoutRecord(table.items, course);
    commitCourses(table, { trash: trashWith([trashEntry('course', course.name, course)]) });
  }

  // Each course gets its own trash entry; the last course ends up first.
  function clearCourses() {
    var table = courseTable();
    if (!table.items.length) return;
    var entries = table.items.map(function (c) { return trashEntry('course', c.name, c); }).reverse();
    table.items = [];
    commitCourses(table, { trash: trashWith(entries) });
  }

  function setCourseTerm(patch) {
    var p = asPatch(patch);
    var table = courseTable();
    if (typeof p.startDate === 'string') table.startDate = p.startDate.trim();
    if (typeof p.totalWeeks === 'number' && p.totalWeeks >= 1 && p.totalWeeks <= TERM_WEEKS_MAX) {
      table.totalWeeks = Math.floor(p.totalWeeks);
    }
    commitCourses(table);
  }

  function setCourseConfig(patch) {
    var p = asPatch(patch);
    var table = courseTable();
    if (typeof p.tableName === 'string') table.tableName = p.tableName;
    if (typeof p.grade === 'string') table.grade = p.grade;
    if (typeof p.gradeYear === 'number' && Number.isFinite(p.gradeYear)) {
      table.gradeYear = clamp(Math.round(p.gradeYear), 0, 12);
    }
    if (typeof p.periodsPerDay === 'number' && p.periodsPerDay >= 1 && p.periodsPerDay <= PERIODS_PER_DAY_MAX) {
      table.periodsPerDay = Math.floor(p.periodsPerDay);
    }
    if (typeof p.skipHolidays === 'boolean') table.skipHolidays = p.skipHolidays;
    commitCourses(table);
  }

  // ---- trash ----

  function trashTarget(kind) {
    return hasOwn(TRASH_TARGETS, kind) ? TRASH_TARGETS[kind] : '';
  }

  // Result as restoreTrash's. A course is fitted to the current timetable; its other
  // members come back unchanged.
  function restoreCourse(entry, trash) {
    if (entry.payload.id == null || entry.payload.id === '') return { ok: false };
    var course = normalizeCourseItem(entry.payload);
    var table = courseTable();
    var holder = findById(table.items, course.id);
    var renamed = !!holder && JSON.stringify(holder) !== JSON.stringify(course);
    if (renamed) course.id = uid();
    if (!holder || renamed) {
      // A full timetable keeps the entry in the trash rather than exceed the cap.
      if (table.items.length >= COURSES_MAX) return { ok: false };
      table.items = table.items.concat([course]);
    }
    commitCourses(table, { trash: trash });
    return { ok: true, id: course.id, renamed: renamed };
  }

  function sameRecord(a, b) { return JSON.stringify(a) === JSON.stringify(b); }

  // Puts the deleted record back exactly as it was, at the top of its own list. Result:
  // {ok, id, renamed}. The same record already present (restored elsewhere) only loses its
  // entry. A different record that took the id meanwhile is never overwritten: the restored
  // one gets a fresh id (renamed true) so that both survive.
  function restoreTrash(entryId) {
    var live = liveTrash();
    var entry = findById(live, entryId);
    if (!entry || !isPlainObject(entry.payload)) return { ok: false };
    var rest = withoutRecord(live, entry);
    if (entry.kind === 'course') return restoreCourse(entry, rest);
    var field = trashTarget(entry.kind);
    if (!field) return { ok: false };
    var record = entry.payload;
    var items = list(field);
    var holder = record.id != null ? findById(items, record.id) : null;
    var changes = { trash: rest };
    var renamed = !!holder && !sameRecord(holder, record);
    if (renamed) record = overlay(copy(record), { id: uid() });
    changes[field] = holder && !renamed ? items : [record].concat(items);
    commit(changes);
    return { ok: true, id: text(record.id), renamed: renamed };
  }

  function purgeTrash(entryId) {
    if (!list('trash').some(withId(entryId))) return false;
    commit({ trash: liveTrash().filter(function (e) { return e.id !== entryId; }) });
    return true;
  }

  function emptyTrash(kinds) {
    if (!Array.isArray(kinds) || !kinds.length) { commit({ trash: [] }); return; }
    commit({ trash: liveTrash().filter(function (e) { return kinds.indexOf(e.kind) === -1; }) });
  }

  // ---- friend code ----

  // Auxiliary and idempotent: a failed claim does not matter.
  function claimInviteCode(code) {
    try {
      Promise.resolve(KS_UTIL.callOptional('KS_CLOUD', 'api', 'POST', '/invite/claim', { code: code })).catch(function () {});
    } catch (e) { /* a request that could not even start is dropped the same way */ }
  }

  function ensureInviteCode() {
    var inviteCodeFor = KS_UTIL.optional('KS_CLOUD', 'inviteCodeFor');
    var status = inviteCodeFor && KS_UTIL.callOptional('KS_CLOUD', 'status');
    if (!status || !status.uid) return '';
    var code = text(inviteCodeFor(status.uid));
    var stored = objectField('invite');
    if (text(stored.code) !== code) {
      var count = Number(stored.count), days = Number(stored.days);
      commit({
        invite: overlay(copy(stored), {
          code: code, count: Number.isFinite(count) ? count : 0, days: Number.isFinite(days) ? days : 0,
        }),
      });
    }
    claimInviteCode(code);
    return code;
  }

  window.KS_ACTIONS = {
    commit: commit,
    uid: uid,
    subtaskId: subtaskId,
    today: today,
    recordTrace: recordTrace,
    ensureInviteCode: ensureInviteCode,
    addTodo: addTodo,
    updateTodo: updateTodo,
    toggleTodo: toggleTodo,
    deleteTodo: deleteTodo,
    setTodoQuadrant: setTodoQuadrant,
    nextRepeatDate: nextRepeatDate,
    addPomodoroSession: addPomodoroSession,
    setPomodoroSettings: setPomodoroSettings,
    addMemo: addMemo,
    updateMemo: updateMemo,
    toggleMemoPin: toggleMemoPin,
    deleteMemo: deleteMemo,
    addGoal: addGoal,
    toggleCheckin: toggleCheckin,
    deleteGoal: deleteGoal,
    saveCheckinLog: saveCheckinLog,
    addRecord: addRecord,
    updateRecord: updateRecord,
    deleteRecord: deleteRecord,
    toggleCountdownPin: toggleCountdownPin,
    setTodoTags: setTodoTags,
    setProfileField: setProfileField,
    createProject: createProject,
    updateProject: updateProject,
    deleteProject: deleteProject,
    addProjectMembers: addProjectMembers,
    removeProjectMember: removeProjectMember,
    addThemeLine: addThemeLine,
    setThemeLineStatus: setThemeLineStatus,
    deleteThemeLine: deleteThemeLine,
    setTlFilter: setTlFilter,
    toggleQuoteLike: toggleQuoteLike,
    addQuoteComment: addQuoteComment,
    addUserQuote: addUserQuote,
    updateUserQuote: updateUserQuote,
    deleteUserQuote: deleteUserQuote,
    courseTable: courseTable,
    defaultCourseTable: defaultCourseTable,
    normalizeCourseItem: normalizeCourseItem,
    addCourse: addCourse,
    updateCourse: updateCourse,
    deleteCourse: deleteCourse,
    clearCourses: clearCourses,
    setCourseTerm: setCourseTerm,
    setCourseConfig: setCourseConfig,
    trashTarget: trashTarget,
    restoreTrash: restoreTrash,
    purgeTrash: purgeTrash,
    emptyTrash: emptyTrash,
  };
})();
