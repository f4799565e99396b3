// uses: KS_UTIL
// Four-quadrant rules without the page: the quadrants, the matrix preferences, the quadrant
// a task falls into (its own `q`, else inferred from its due time), the time ranges, the
// order inside a quadrant, the quick-add task and the picker's repeat and reminder rules.
(function () {
  'use strict';

  var PREF_KEY = 'kestrin_quadrant_prefs';
  var QUADRANTS = [
    { q: 1, name: '重要且紧急', color: '#EF4444', numeral: 'Ⅰ' },
    { q: 2, name: '重要不紧急', color: '#F59E0B', numeral: 'Ⅱ' },
    { q: 3, name: '紧急不重要', color: '#10B981', numeral: 'Ⅲ' },
    { q: 4, name: '不重要不紧急', color: '#3B82F6', numeral: 'Ⅳ' },
  ];
  var RANGES = ['全部', '今天', '未来3天', '未来7天', '本周', '本月', '未来30天', '今年'];
  var SMART_TODAY = [1, 2, 3, 6, 12];
  var SMART_OTHER = { '今天': 1, '明天': 2, '本周': 7 };
  var DEFAULT_PREFS = { range: '全部', showDone: false, dir: '', taskFilter: 'all', smartToday: 3, smartOther: '今天' };
  var REPEATS = ['不重复', '每天', '工作日', '每周', '每月'];
  var REMINDERS = [['准时', 0], ['提前5分钟', 5], ['提前15分钟', 15], ['提前30分钟', 30], ['提前1小时', 60]];

  function tagOf(t) { return KS_UTIL.text(t.tag).trim(); }

  // ---------- preferences ----------
  // Stored values override the defaults key by key; values of the wrong kind are dropped.
  function normalizePrefs(raw) {
    var p = {};
    Object.keys(DEFAULT_PREFS).forEach(function (k) { p[k] = DEFAULT_PREFS[k]; });
    if (!KS_UTIL.isPlainObject(raw)) return p;
    if (RANGES.indexOf(raw.range) !== -1) p.range = raw.range;
    if (typeof raw.showDone === 'boolean') p.showDone = raw.showDone;
    if (typeof raw.dir === 'string') p.dir = raw.dir.trim();
    if (typeof raw.smartToday === 'number' && raw.smartToday > 0 && isFinite(raw.smartToday)) p.smartToday = raw.smartToday;
    if (typeof raw.smartOther === 'string') p.smartOther = raw.smartOther;
    return p;
  }

  function loadPrefs() { return normalizePrefs(KS_UTIL.readJson(PREF_KEY, null)); }
  function savePrefs(p) { KS_UTIL.writeJson(PREF_KEY, p); }

  // ---------- dates ----------
  // A task's day (parsed date and days from today) and due instant. With a `cache` (a Map
  // kept over one pass) each distinct text is worked out once: thousands of tasks share a few
  // dozen dates.
  function memo(cache, key, make) {
    if (!cache) return make();
    if (!cache.has(key)) cache.set(key, make());
    return cache.get(key);
  }
  function dayOf(text, now, cache) {
    return memo(cache, 'd' + text, function () {
      var date = KS_UTIL.parseDate(text);
      return date ? { date: date, d: KS_UTIL.daysBetween(now, date) } : null;
    });
  }
  function dueOf(t, cache) {
    return memo(cache, 't' + t.date + '|' + t.time, function () { return KS_UTIL.dueInstant(t.date, t.time); });
  }

  // ---------- quadrant of a task ----------
  function explicitQ(t) {
    var q = Number(t.q);
    return q >= 1 && q <= 4 && Math.floor(q) === q ? q : 0;
  }

  // Tasks without `q`: due within `smartToday` hours today → 1, later or passed today → 3;
  // another day inside the `smartOther` window → 2, otherwise → 4. A task with a date but no
  // valid time is judged by its date alone, as a day inside the window (today included) → 2.
  function quadrantOf(t, now, prefs, cache) {
    var q = explicitQ(t);
    if (q) return q;
    var day = dayOf(t.date, now, cache);
    if (!day) return 4;
    var d = day.d;
    var due = dueOf(t, cache);
    if (due !== null && d === 0) {
      var left = (due - now.getTime()) / 60000;
      return left >= 0 && left <= prefs.smartToday * 60 ? 1 : 3;
    }
    var win = SMART_OTHER[prefs.smartOther] || 1;
    return d >= 0 && d <= win ? 2 : 4;
  }

  // ---------- time ranges ----------
  function inRange(t, label, now, cache) {
    if (label === '全部' || RANGES.indexOf(label) === -1) return true;
    var day = dayOf(t.date, now, cache);
    if (!day) return false;
    var date = day.date, d = day.d;
    switch (label) {
      case '今天': return d === 0;
      case '未来3天': return d >= 0 && d <= 2;
      case '未来7天': return d >= 0 && d <= 6;
      case '本周': return d >= 0 && d <= 6 - now.getDay();
      case '本月': return date.getFullYear() === now.getFullYear() && date.getMonth() === now.getMonth();
      case '未来30天': return d >= 0 && d <= 29;
      default: return date.getFullYear() === now.getFullYear();
    }
  }

  // Open before completed; then by due instant, timed before untimed; untimed newest first.
  function compare(a, b) {
    if ((a.t.done === true) !== (b.t.done === true)) return a.t.done === true ? 1 : -1;
    if (a.due !== null && b.due !== null) return a.due - b.due || a.i - b.i;
    if (a.due !== null) return -1;
    if (b.due !== null) return 1;
    return (Number(b.t.created) || 0) - (Number(a.t.created) || 0) || a.i - b.i;
  }

  // The listed tasks of all four quadrants in one pass: {1: [...], ..., 4: [...]}, each in
  // display order.
  function byQuadrant(todos, prefs, now) {
    var groups = { 1: [], 2: [], 3: [], 4: [] };
    var cache = new Map();
    (Array.isArray(todos) ? todos : []).forEach(function (t) {
      if (!KS_UTIL.isPlainObject(t) || t.id == null || t.id === '') return;
      if (t.done === true && !prefs.showDone) return;
      if (!inRange(t, prefs.range, now, cache)) return;
      if (prefs.dir && tagOf(t) !== prefs.dir) return;
      var list = groups[quadrantOf(t, now, prefs, cache)];
      list.push({ t: t, i: list.length, due: dueOf(t, cache) });
    });
    [1, 2, 3, 4].forEach(function (q) {
      groups[q] = groups[q].sort(compare).map(function (x) { return x.t; });
    });
    return groups;
  }

  function tasksOf(todos, q, prefs, now) { return byQuadrant(todos, prefs, now)[q] || []; }

  function quadrant(q) { return QUADRANTS[q - 1] || null; }

  // ---------- picker ----------

  function repeatRule(label, pickedDate) {
    var d = KS_UTIL.parseDate(pickedDate);
    if (!d || label === '不重复') return null;
    if (label === '每天') return { interval: 1, unit: 'day', mode: 'weekday' };
    if (label === '工作日') return { interval: 1, unit: 'week', mode: 'weekday', weekdays: [1, 2, 3, 4, 5] };
    if (label === '每周') return { interval: 1, unit: 'week', mode: 'weekday', weekdays: [KS_UTIL.isoWeekday(d)] };
    if (label === '每月') return { interval: 1, unit: 'month', mode: 'monthDay', monthDays: [d.getDate()] };
    return null;
  }

  function reminderMinutes(label) {
    for (var i = 0; i < REMINDERS.length; i++) if (REMINDERS[i][0] === label) return REMINDERS[i][1];
    return null;
  }

  // Pending attributes written by the picker's "确定".
  function pickerResult(picker) {
    var date = KS_UTIL.parseDate(picker.date) ? picker.date : '';
    return {
      date: date,
      time: picker.timeOn && date ? picker.time : '',
      repeat: repeatRule(picker.repeat, date),
      remindBefore: reminderMinutes(picker.reminder),
    };
  }

  // ---------- quick add ----------
  // The task a quick add creates from the typed text and the pending attributes; null when
  // the text is blank. `parse` is the phrase parser, `nlp` the two parsing switches.
  function quickAddPatch(input, pending, prefs, nlp, parse, now) {
    var raw = KS_UTIL.text(input).trim();
    if (!raw) return null;
    var title = raw, date = '', time = '';
    var hit = nlp && nlp.nlpTime && typeof parse === 'function' ? parse(raw, now) : null;
    if (hit && (hit.date || hit.time)) {
      if (nlp.nlpStrip && KS_UTIL.text(hit.title).trim()) title = KS_UTIL.text(hit.title).trim();
      date = KS_UTIL.text(hit.date);
      time = KS_UTIL.text(hit.time);
    }
    if (pending.date) date = pending.date;
    if (pending.time) time = pending.time;
    var patch = { title: title, date: date, time: time, tag: pending.tag || prefs.dir || '' };
    if (pending.q) patch.q = pending.q;
    if (pending.date && pending.time && pending.remindBefore != null) patch.remindBefore = pending.remindBefore;
    if (pending.repeat) patch.repeat = pending.repeat;
    return patch;
  }

  window.KS_MATRIX_MODEL = {
    PREF_KEY: PREF_KEY, QUADRANTS: QUADRANTS, RANGES: RANGES, SMART_TODAY: SMART_TODAY,
    SMART_OTHER: Object.keys(SMART_OTHER), DEFAULT_PREFS: DEFAULT_PREFS, REPEATS: REPEATS,
    REMINDERS: REMINDERS.map(function (r) { return r[0]; }),
    normalizePrefs: normalizePrefs, loadPrefs: loadPrefs, savePrefs: savePrefs,
    quadrantOf: quadrantOf, inRange: inRange, tasksOf: tasksOf, byQuadrant: byQuadrant, quadrant: quadrant,
    repeatRule: repeatRule, reminderMinutes: reminderMinutes, pickerResult: pickerResult,
    quickAddPatch: quickAddPatch,
  };
})();
