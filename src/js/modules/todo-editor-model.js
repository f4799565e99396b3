// uses: KS_UTIL
// The task editor's state without the page: the dialog state made from a task (or a
// prefill), every change the dialog can make to it as a named transition that says which
// parts of the dialog to redraw, the checks before saving and the write that saving makes.
// Publishes KS_TODO_EDITOR_MODEL.
(function () {
  'use strict';

  var QUADRANTS = [
    { q: 0, name: '未分类', color: '' },
    { q: 1, name: '重要且紧急（马上做）', color: '#EF4444' },
    { q: 2, name: '重要不紧急（计划做）', color: '#F59E0B' },
    { q: 3, name: '紧急不重要（委托做）', color: '#10B981' },
    { q: 4, name: '不重要不紧急（少做）', color: '#3B82F6' },
  ];
  var REPEATS = [
    { kind: 'none', label: '不重复' },
    { kind: 'day', label: '每天' },
    { kind: 'week', label: '每周' },
    { kind: 'month', label: '每月' },
    { kind: 'workdays', label: '工作日' },
  ];
  var REMINDERS = [
    { label: '不提醒', value: null }, { label: '准点', value: 0 }, { label: '5 分钟', value: 5 },
    { label: '15 分钟', value: 15 }, { label: '30 分钟', value: 30 }, { label: '1 小时', value: 60 },
    { label: '1 天', value: 1440 },
  ];

  function trim(v) { return KS_UTIL.text(v).trim(); }
  function firstOfMonth(d) { return new Date(d.getFullYear(), d.getMonth(), 1); }

  function repeatKind(rule) {
    if (!KS_UTIL.isPlainObject(rule) || !rule.mode) return 'none';
    if (rule.mode === 'workdays') return 'workdays';
    if (rule.mode === 'monthDay') return 'month';
    if (rule.unit === 'day') return 'day';
    return 'week';
  }

  // The dialog state of a task (editing) or of a prefill {date, time, tag, q} (creating).
  // `newId` makes ids for sub-tasks stored without one.
  function initialState(task, prefill, now, newId) {
    var t = task || {};
    var pre = task ? {} : (prefill || {});
    var date = KS_UTIL.text(task ? t.date : pre.date);
    var parsed = KS_UTIL.parseDate(date);
    var today = now || new Date();
    var rule = KS_UTIL.isPlainObject(t.repeat) ? t.repeat : null;
    var weekdays = rule && Array.isArray(rule.weekdays) && rule.weekdays.length
      ? rule.weekdays.map(Number).filter(function (n) { return n >= 1 && n <= 7; })
      : [parsed ? KS_UTIL.isoWeekday(parsed) : 1];
    var monthDay = 1;
    if (rule && Array.isArray(rule.monthDays) && rule.monthDays.length) {
      monthDay = Number(rule.monthDays[0]);
      if (!Number.isFinite(monthDay)) monthDay = 1;
    } else if (parsed) {
      monthDay = parsed.getDate();
    }
    var reminder = Number(t.remindBefore);
    var q = Number(task ? t.q : pre.q);
    return {
      id: task ? String(t.id) : null,
      // Writes use the stored id as it is (other clients may store numbers).
      rawId: task ? t.id : null,
      title: KS_UTIL.text(t.title),
      date: date,
      time: KS_UTIL.text(task ? t.time : pre.time),
      tag: KS_UTIL.text(task ? t.tag : pre.tag),
      note: KS_UTIL.text(t.note),
      q: Number.isFinite(q) && q >= 0 && q <= 4 ? q : 0,
      month: firstOfMonth(parsed || today),
      members: (Array.isArray(t.members) ? t.members : []).map(trim).filter(Boolean),
      hadMembers: Array.isArray(t.members) && t.members.length > 0,
      subtasks: (Array.isArray(t.subtasks) ? t.subtasks : []).filter(function (s) {
        return KS_UTIL.isPlainObject(s) && trim(s.title);
      }).map(function (s) {
        return { id: s.id == null || s.id === '' ? newId() : s.id, title: trim(s.title), done: s.done === true, assignee: trim(s.assignee) };
      }),
      repeat: repeatKind(rule),
      weekdays: weekdays,
      monthDay: monthDay,
      reminder: t.remindBefore != null && Number.isFinite(reminder) ? reminder : null,
      sharedIn: !!(task && t.shareId),
      bubble: null,
      assignOpen: null,
      bulkOpen: false,
    };
  }

  function repeatRule(ds) {
    if (ds.repeat === 'day') return { interval: 1, unit: 'day', mode: 'weekday', weekdays: [1, 2, 3, 4, 5, 6, 7] };
    if (ds.repeat === 'week') {
      var days = ds.weekdays.filter(function (n, i, a) { return a.indexOf(n) === i; }).sort(function (a, b) { return a - b; });
      return { interval: 1, unit: 'week', mode: 'weekday', weekdays: days };
    }
    if (ds.repeat === 'month') {
      var d = Math.min(31, Math.max(1, Math.round(Number(ds.monthDay)) || 1));
      return { interval: 1, unit: 'month', mode: 'monthDay', monthDays: [d] };
    }
    if (ds.repeat === 'workdays') return { interval: 1, unit: 'week', mode: 'workdays' };
    return null;
  }

  // Appends the uids that are not members yet; returns how many joined.
  function mergeMembers(ds, uids) {
    var added = 0;
    uids.forEach(function (u) {
      if (ds.members.indexOf(u) === -1) { ds.members.push(u); added++; }
    });
    return added;
  }

  function subById(ds, sid) {
    for (var i = 0; i < ds.subtasks.length; i++) if (String(ds.subtasks[i].id) === String(sid)) return ds.subtasks[i];
    return null;
  }

  // ---------- transitions ----------
  // Each takes the state and the action's argument, changes the state and returns the parts
  // of the dialog to redraw: 'schedule' (date, time, quadrant), 'repeat', 'remind',
  // 'subtasks', 'members' (members and sub-tasks).
  var TRANSITIONS = {
    // A second press on the open bubble's trigger closes it.
    bubble: function (ds, name) { ds.bubble = ds.bubble === name ? null : name; return ['schedule']; },
    closeBubble: function (ds) { ds.bubble = null; return ['schedule']; },
    month: function (ds, step) {
      ds.month = new Date(ds.month.getFullYear(), ds.month.getMonth() + step, 1);
      return ['schedule'];
    },
    pickDate: function (ds, date) { ds.date = date; ds.bubble = null; return ['schedule']; },
    clearTime: function (ds) { ds.time = ''; ds.bubble = null; return ['schedule']; },
    // A timed task is never unscheduled: without a date it gets today's (arg: {time, now}).
    pickTime: function (ds, arg) {
      ds.time = arg.time;
      if (!ds.date) {
        ds.date = KS_UTIL.fmtDate(arg.now);
        ds.month = firstOfMonth(arg.now);
      }
      ds.bubble = null;
      return ['schedule'];
    },
    pickQuadrant: function (ds, q) { ds.q = q; ds.bubble = null; return ['schedule']; },
    repeat: function (ds, kind) { ds.repeat = kind; return ['repeat']; },
    weekday: function (ds, day) {
      var i = ds.weekdays.indexOf(day);
      if (i === -1) ds.weekdays.push(day); else ds.weekdays.splice(i, 1);
      return ['repeat'];
    },
    // Only a whole day of the month is taken; anything else keeps the last one.
    monthDay: function (ds, value) {
      var n = Number(value);
      if (Math.floor(n) === n && n >= 1 && n <= 31) ds.monthDay = n;
      return [];
    },
    remind: function (ds, index) { ds.reminder = REMINDERS[index].value; return ['remind']; },
    addSubtask: function (ds, sub) { ds.subtasks.push({ id: sub.id, title: sub.title, done: false, assignee: '' }); return ['subtasks']; },
    removeSubtask: function (ds, sid) {
      ds.subtasks = ds.subtasks.filter(function (s) { return String(s.id) !== String(sid); });
      return ['subtasks'];
    },
    tickSubtask: function (ds, arg) { var s = subById(ds, arg.sid); if (s) s.done = arg.done; return ['subtasks']; },
    toggleAssign: function (ds, sid) { ds.assignOpen = ds.assignOpen === sid ? null : sid; return ['subtasks']; },
    assign: function (ds, arg) {
      var s = subById(ds, arg.sid);
      if (s) s.assignee = arg.uid || '';
      ds.assignOpen = null;
      return ['subtasks'];
    },
    bulkOpen: function (ds, open) { ds.bulkOpen = !!open; return ['subtasks']; },
    // Every unassigned sub-task goes to one member.
    bulkAssign: function (ds, uid) {
      ds.subtasks.forEach(function (s) { if (!s.assignee) s.assignee = uid; });
      ds.bulkOpen = false;
      return ['subtasks'];
    },
    removeMember: function (ds, uid) {
      ds.members = ds.members.filter(function (u) { return u !== uid; });
      return ['members'];
    },
    setMembers: function (ds, uids) { ds.members = uids.slice(); return ['members']; },
  };

  function apply(ds, name, arg) { return TRANSITIONS[name](ds, arg); }

  // ---------- saving ----------
  // The message that stops a save, or '' when the state can be saved.
  function problem(ds) {
    if (!trim(ds.title)) return '先写点什么吧';
    if (ds.repeat === 'week' && !ds.weekdays.length) return '每周重复至少要选一天';
    if (ds.reminder !== null && (!ds.date || !ds.time)) return '提醒需要先设置日期和时刻';
    return '';
  }

  function plainSubtask(s) {
    var out = { id: s.id, title: s.title, done: s.done === true };
    if (s.assignee) out.assignee = s.assignee;
    return out;
  }

  // The write of a save, once the project's members (`projectUids`) have joined:
  // {update: patch} for a stored task (null removes a field), {add: patch} for a new one.
  // Assignees who are no longer members are dropped from the sub-tasks.
  function saveWrite(ds, projectUids) {
    mergeMembers(ds, projectUids);
    var subs = ds.subtasks.map(function (s) {
      var out = plainSubtask(s);
      if (out.assignee && ds.members.indexOf(out.assignee) === -1) delete out.assignee;
      return out;
    });
    var rule = repeatRule(ds);
    var base = { title: trim(ds.title), date: ds.date, time: ds.time, tag: trim(ds.tag), note: trim(ds.note) };
    if (ds.id) {
      return {
        update: Object.assign(base, {
          members: ds.members.length ? ds.members.slice() : null,
          subtasks: subs.length ? subs : null,
          repeat: rule, remindBefore: ds.reminder, q: ds.q || null,
        }),
      };
    }
    if (ds.members.length) base.members = ds.members.slice();
    if (subs.length) base.subtasks = subs;
    if (rule) base.repeat = rule;
    if (ds.reminder !== null) base.remindBefore = ds.reminder;
    if (ds.q) base.q = ds.q;
    return { add: base };
  }

  window.KS_TODO_EDITOR_MODEL = {
    QUADRANTS: QUADRANTS, REPEATS: REPEATS, REMINDERS: REMINDERS,
    initialState: initialState, repeatRule: repeatRule, mergeMembers: mergeMembers,
    apply: apply, problem: problem, plainSubtask: plainSubtask, saveWrite: saveWrite,
  };
})();
