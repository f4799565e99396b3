// uses: KS_UTIL
// Task list model: the derived views over `todos` (scopes, counts, time views, search, tag
// filter, sorts, completed section), the labels a task card shows, and the project (tag)
// model kept in `mine`. Pure functions over the payload and an interaction-state record,
// plus the project writes, which go through KS_ACTIONS. Publishes KS_TODO_MODEL.
(function () {
  'use strict';

  var SCOPE_LABELS = { all: '智能清单', inbox: '任务箱', today: '今天要做的事' };
  var VIEWS = ['all', 'day', 'week', 'month'];
  var SORTS = [
    { key: 'manual', label: '手动排序' },
    { key: 'time', label: '时间排序' },
    { key: 'title', label: '标题排序' },
    { key: 'list', label: '清单排序' },
    { key: 'priority', label: '优先级排序' },
  ];
  var ISO_DAY_CN = ['', '一', '二', '三', '四', '五', '六', '日'];

  // ---------- small helpers ----------
  function trim(v) { return KS_UTIL.text(v).trim(); }
  function copy(o) { return Object.assign({}, o); }

  var collator = null;
  function collate(a, b) {
    if (!collator) {
      try { collator = new Intl.Collator('zh'); } catch (e) { collator = { compare: function (x, y) { return x < y ? -1 : x > y ? 1 : 0; } }; }
    }
    return collator.compare(a, b);
  }

  // ---------- dates ----------



  // The normalised date string of a task with a valid date, else ''.
  function validDate(t) {
    var d = KS_UTIL.parseDate(t.date);
    return d ? KS_UTIL.fmtDate(d) : '';
  }


  // ---------- card labels ----------
  function validNumbers(list, lo, hi) {
    if (!Array.isArray(list)) return [];
    var seen = new Set();
    return list.map(Number).filter(function (n) {
      if (!(Math.floor(n) === n && n >= lo && n <= hi) || seen.has(n)) return false;
      seen.add(n);
      return true;
    }).sort(function (a, b) { return a - b; });
  }

  function repeatLabel(rule) {
    if (!KS_UTIL.isPlainObject(rule) || !rule.mode) return '';
    if (rule.mode === 'workdays') return '工作日';
    if (rule.mode === 'monthDay') {
      var days = validNumbers(rule.monthDays, 1, 31);
      return days.length ? '每月 ' + days.join('、') + ' 号' : '';
    }
    if (rule.unit === 'day') return '每天';
    var wd = validNumbers(rule.weekdays, 1, 7);
    if (!wd.length) return '';
    if (wd.length === 7) return '每天';
    return '每周' + wd.map(function (n) { return ISO_DAY_CN[n]; }).join('、');
  }

  function reminderLabel(v) {
    if (v == null) return '';
    if (typeof v !== 'number' || !(v > 0)) return '提醒';
    if (v % 1440 === 0) return '提前 ' + v / 1440 + ' 天';
    if (v % 60 === 0) return '提前 ' + v / 60 + ' 小时';
    return '提前 ' + v + ' 分钟';
  }

  // ---------- interaction state ----------
  function createState() {
    return {
      scope: 'all', view: 'all', anchor: '', keyword: '', sortMode: 'manual',
      tagFilter: '', doneOpen: false, tagGroupOpen: true,
    };
  }

  function scopeLabel(scope) {
    if (Object.prototype.hasOwnProperty.call(SCOPE_LABELS, scope)) return SCOPE_LABELS[scope];
    return String(scope).indexOf('tag:') === 0 ? String(scope).slice(4) : '';
  }

  function sortLabel(mode) {
    for (var i = 0; i < SORTS.length; i++) if (SORTS[i].key === mode) return SORTS[i].label;
    return SORTS[0].label;
  }

  // Choosing another view lands on the period that holds today.
  function setView(state, view, now) {
    if (VIEWS.indexOf(view) === -1 || view === state.view) return;
    state.view = view;
    state.anchor = view === 'all' ? '' : KS_UTIL.today(now);
  }

  function anchorDate(state, now) {
    return KS_UTIL.parseDate(state.anchor) || KS_UTIL.dateOnly(KS_UTIL.toDate(now));
  }

  function shiftPeriod(state, dir, now) {
    var step = dir < 0 ? -1 : 1;
    var a = anchorDate(state, now);
    if (state.view === 'day') a = KS_UTIL.addDays(a, step);
    else if (state.view === 'week') a = KS_UTIL.addDays(a, 7 * step);
    else if (state.view === 'month') a = new Date(a.getFullYear(), a.getMonth() + step, 1);
    else return;
    state.anchor = KS_UTIL.fmtDate(a);
  }

  // Inclusive range of date strings, or null for the `all` view. Weeks start on Sunday.
  function range(state, now) {
    if (state.view !== 'day' && state.view !== 'week' && state.view !== 'month') return null;
    var a = anchorDate(state, now);
    var start = a, end = a;
    if (state.view === 'week') { start = KS_UTIL.addDays(a, -a.getDay()); end = KS_UTIL.addDays(start, 6); }
    if (state.view === 'month') { start = new Date(a.getFullYear(), a.getMonth(), 1); end = new Date(a.getFullYear(), a.getMonth() + 1, 0); }
    return { start: KS_UTIL.fmtDate(start), end: KS_UTIL.fmtDate(end), startDate: start, endDate: end };
  }

  function dotted(d, withYear) {
    return (withYear ? d.getFullYear() + '.' : '') + KS_UTIL.pad2(d.getMonth() + 1) + '.' + KS_UTIL.pad2(d.getDate());
  }

  function periodLabel(state, now) {
    var r = range(state, now);
    if (!r) return '';
    if (state.view === 'day') return KS_UTIL.longDate(r.startDate, now);
    if (state.view === 'week') {
      var span = r.startDate.getFullYear() !== r.endDate.getFullYear();
      return dotted(r.startDate, true) + ' — ' + dotted(r.endDate, span);
    }
    return r.startDate.getFullYear() + ' 年 ' + (r.startDate.getMonth() + 1) + ' 月';
  }

  // ---------- membership and filters ----------
  function tasks(payload) {
    var list = payload && Array.isArray(payload.todos) ? payload.todos : [];
    return list.filter(function (t) { return KS_UTIL.isPlainObject(t) && t.id != null && t.id !== ''; });
  }

  function inScope(t, scope, today) {
    if (t.done === true) return false;
    if (scope === 'all') return true;
    if (scope === 'inbox') return trim(t.tag) === '';
    if (scope === 'today') return t.date === today;
    if (String(scope).indexOf('tag:') === 0) return trim(t.tag) === String(scope).slice(4);
    return false;
  }

  function inRange(t, r) {
    if (!r) return true;
    var d = validDate(t);
    return !!d && d >= r.start && d <= r.end;
  }

  function matchesKeyword(t, keyword) {
    if (!keyword) return true;
    var k = String(keyword).toLowerCase();
    return KS_UTIL.text(t.title).toLowerCase().indexOf(k) !== -1 ||
      KS_UTIL.text(t.note).toLowerCase().indexOf(k) !== -1 ||
      KS_UTIL.text(t.tag).toLowerCase().indexOf(k) !== -1;
  }

  function passesTagFilter(t, tagFilter) {
    return !tagFilter || trim(t.tag) === tagFilter;
  }

  // ---------- sorting ----------
  function created(t) { var n = Number(t.created); return Number.isFinite(n) ? n : 0; }
  function byCreatedDesc(a, b) { return created(b) - created(a); }
  function quadrantKey(t) { var q = Number(t.q); return Number.isFinite(q) && q > 0 ? q : 9; }

  // Each mode compares precomputed keys so a sort of many tasks stays cheap.
  var SORT_KEYS = {
    manual: function (t) { return { c: created(t) }; },
    time: function (t) {
      var at = KS_UTIL.dueInstant(t.date, t.time);
      return { at: at, d: t.date ? KS_UTIL.text(t.date) : '9999' };
    },
    title: function (t) { return { s: KS_UTIL.text(t.title) }; },
    list: function (t) { return { s: trim(t.tag), c: created(t) }; },
    priority: function (t) { return { q: quadrantKey(t), c: created(t) }; },
  };
  var SORT_CMP = {
    manual: function (a, b) { return b.c - a.c; },
    time: function (a, b) {
      if (a.at !== null && b.at !== null) return a.at - b.at;
      if (a.at !== null) return -1;
      if (b.at !== null) return 1;
      return a.d < b.d ? -1 : a.d > b.d ? 1 : 0;
    },
    title: function (a, b) { return collate(a.s, b.s); },
    list: function (a, b) { return collate(a.s, b.s) || b.c - a.c; },
    priority: function (a, b) { return a.q - b.q || b.c - a.c; },
  };

  // Stable: equal keys keep payload order.
  function sortTasks(list, mode) {
    var key = SORT_KEYS[mode] || SORT_KEYS.manual;
    var cmp = SORT_CMP[mode] || SORT_CMP.manual;
    var rows = list.map(function (t, i) { return { t: t, k: key(t), i: i }; });
    rows.sort(function (a, b) { return cmp(a.k, b.k) || a.i - b.i; });
    return rows.map(function (r) { return r.t; });
  }

  // ---------- the lists ----------
  function visibleList(payload, state, now) {
    var today = KS_UTIL.today(now);
    var r = range(state, now);
    var out = tasks(payload).filter(function (t) {
      return inScope(t, state.scope, today) && inRange(t, r) &&
        matchesKeyword(t, state.keyword) && passesTagFilter(t, state.tagFilter);
    });
    return sortTasks(out, state.sortMode);
  }

  function doneKey(t) {
    var n = Number(t.doneAt);
    if (Number.isFinite(n) && t.doneAt != null) return n;
    return created(t);
  }

  // Completed tasks of the time range, whatever the scope, newest completion first.
  function completedList(payload, state, now) {
    var r = range(state, now);
    var rows = tasks(payload).filter(function (t) {
      return t.done === true && inRange(t, r) && matchesKeyword(t, state.keyword) && passesTagFilter(t, state.tagFilter);
    }).map(function (t, i) { return { t: t, k: doneKey(t), i: i }; });
    rows.sort(function (a, b) { return b.k - a.k || a.i - b.i; });
    return rows.map(function (x) { return x.t; });
  }

  // Sidebar counts over all open tasks, ignoring time view, search and tag filter.
  function counts(payload, now) {
    var today = KS_UTIL.today(now);
    var out = { all: 0, inbox: 0, today: 0, tags: new Map() };
    tasks(payload).forEach(function (t) {
      if (t.done === true) return;
      out.all++;
      var tag = trim(t.tag);
      if (!tag) out.inbox++;
      else out.tags.set(tag, (out.tags.get(tag) || 0) + 1);
      if (t.date === today) out.today++;
    });
    return out;
  }

  function tagCount(c, name) {
    return c.tags.get(name) || 0;
  }

  // ---------- projects ----------
  function taskCountOfProject(payload, name) {
    var target = trim(name);
    return tasks(payload).filter(function (t) { return trim(t.tag) === target; }).length;
  }

  // What a project write does to the list state: a created project is opened, a renamed one
  // keeps being shown and filtered, a deleted one falls back to the smart list.
  function afterProjectCreated(state, name) { state.scope = 'tag:' + name; }
  function afterProjectRenamed(state, oldName, name) {
    if (name === oldName) return;
    if (state.scope === 'tag:' + oldName) state.scope = 'tag:' + name;
    if (state.tagFilter === oldName) state.tagFilter = name;
  }
  function afterProjectDeleted(state, name) {
    if (state.scope === 'tag:' + name) state.scope = 'all';
    if (state.tagFilter === name) state.tagFilter = '';
  }

  // ---------- quick add ----------
  // What a quick-add text becomes: {patch, hit} or null for an empty text. `opts` carries
  // the settings (nlpTime, nlpStrip), the parser and the current instant.
  function quickAddPatch(raw, state, opts) {
    var o = opts || {};
    var input = trim(raw);
    if (!input) return null;
    var patch = { title: input };
    var hit = null;
    if (o.nlpTime && o.nlp && typeof o.nlp.parse === 'function') {
      hit = o.nlp.parse(input, KS_UTIL.toDate(o.now)) || null;
      if (hit) {
        patch.title = o.nlpStrip ? hit.title : input;
        patch.date = hit.date;
        if (hit.time) patch.time = hit.time;
      }
    }
    if (!patch.date && state.scope === 'today') patch.date = KS_UTIL.today(o.now);
    if (!patch.date && (state.view === 'day' || state.view === 'week')) patch.date = KS_UTIL.fmtDate(anchorDate(state, o.now));
    var scope = String(state.scope);
    if (scope.indexOf('tag:') === 0) patch.tag = scope.slice(4);
    else if (state.tagFilter) patch.tag = state.tagFilter;
    return { patch: patch, hit: hit };
  }

  window.KS_TODO_MODEL = {
    SCOPE_LABELS: SCOPE_LABELS,
    SORTS: SORTS,
    VIEWS: VIEWS,
    createState: createState,
    scopeLabel: scopeLabel,
    sortLabel: sortLabel,
    repeatLabel: repeatLabel,
    reminderLabel: reminderLabel,
    setView: setView,
    shiftPeriod: shiftPeriod,
    range: range,
    periodLabel: periodLabel,
    tasks: tasks,
    inScope: inScope,
    sortTasks: sortTasks,
    visibleList: visibleList,
    completedList: completedList,
    counts: counts,
    tagCount: tagCount,
    taskCountOfProject: taskCountOfProject,
    afterProjectCreated: afterProjectCreated,
    afterProjectRenamed: afterProjectRenamed,
    afterProjectDeleted: afterProjectDeleted,
    quickAddPatch: quickAddPatch,
  };
})();
