// uses: KS_UTIL
// Calendar rules without the page: preferences, visible ranges and paging, the items of a
// day, event-block geometry on the time axis, ruler marks, project colours and the CSV of
// a screen. The calendar module draws from these; dates are local Date objects at midnight.
(function () {
  'use strict';

  var PREF_KEY = 'kestrin_calendar_prefs';
  var HOUR_PX = 70;
  var MIN_BLOCK_PX = 20;
  var VIEWS = ['day', 'threeDay', 'week', 'month'];
  var DEFAULT_PREFS = {
    colorMode: 'list', taskFilter: 'all', showDone: true, doneColor: false,
    hourStart: 2, hourEnd: 24, highlightToday: true, showLunar: true, defaultMinutes: 30,
  };
  var BOOL_PREFS = ['showDone', 'doneColor', 'highlightToday', 'showLunar'];

  function hasOwn(o, k) { return Object.prototype.hasOwnProperty.call(o, k); }
  function clamp(n, lo, hi) { return Math.min(hi, Math.max(lo, n)); }

  // ---------- preferences ----------
  function numberOr(v, fallback) { return typeof v === 'number' && isFinite(v) ? v : fallback; }

  // Stored values override the defaults key by key; numbers are clamped to usable ranges.
  function normalizePrefs(raw) {
    var src = KS_UTIL.isPlainObject(raw) ? raw : {};
    var p = {};
    Object.keys(DEFAULT_PREFS).forEach(function (k) { p[k] = DEFAULT_PREFS[k]; });
    if (src.colorMode === 'list' || src.colorMode === 'tag') p.colorMode = src.colorMode;
    BOOL_PREFS.forEach(function (k) { if (typeof src[k] === 'boolean') p[k] = src[k]; });
    if (hasOwn(src, 'hourStart')) p.hourStart = Math.floor(clamp(numberOr(src.hourStart, 0), 0, 23));
    if (hasOwn(src, 'hourEnd')) p.hourEnd = Math.floor(numberOr(src.hourEnd, 24));
    p.hourEnd = clamp(p.hourEnd, p.hourStart + 1, 24);
    if (hasOwn(src, 'defaultMinutes')) p.defaultMinutes = Math.round(clamp(numberOr(src.defaultMinutes, 30), 5, 480));
    return p;
  }

  function loadPrefs() { return normalizePrefs(KS_UTIL.readJson(PREF_KEY, null)); }
  function savePrefs(p) { KS_UTIL.writeJson(PREF_KEY, p); }

  // Time-axis range picked in the settings: the other end moves so that start < end.
  function withStartHour(p, start) {
    var s = clamp(Math.floor(start), 0, 23);
    return { hourStart: s, hourEnd: p.hourEnd <= s ? Math.min(24, s + 1) : p.hourEnd };
  }
  function withEndHour(p, end) {
    var e = clamp(Math.floor(end), 1, 24);
    return { hourStart: p.hourStart >= e ? Math.max(0, e - 1) : p.hourStart, hourEnd: e };
  }

  // The fixed options plus a stored value outside them, in order.
  function withOption(options, value) {
    var list = options.slice();
    if (list.indexOf(value) === -1) list.push(value);
    return list.sort(function (a, b) { return a - b; });
  }

  // ---------- dates ----------
  function day(y, m, d) { return new Date(y, m, d); }
  function weekStart(d) { return KS_UTIL.addDays(KS_UTIL.dateOnly(d), -d.getDay()); }
  function firstOfMonth(d) { return day(d.getFullYear(), d.getMonth(), 1); }

  // 42 days from the Sunday on or before the first of the month.
  function monthGrid(d) {
    var first = weekStart(firstOfMonth(d));
    var out = [];
    for (var i = 0; i < 42; i++) out.push(KS_UTIL.addDays(first, i));
    return out;
  }

  function visibleDays(view, selected) {
    var base = KS_UTIL.dateOnly(selected);
    if (view === 'month') return monthGrid(base);
    var start = view === 'week' ? weekStart(base) : base;
    var n = view === 'week' ? 7 : view === 'threeDay' ? 3 : 1;
    var out = [];
    for (var i = 0; i < n; i++) out.push(KS_UTIL.addDays(start, i));
    return out;
  }

  // The selected day after "‹" (dir −1) or "›" (dir 1).
  function pageDay(view, selected, dir) {
    var s = KS_UTIL.dateOnly(selected);
    if (view === 'month') return day(s.getFullYear(), s.getMonth() + dir, 1);
    var step = view === 'week' ? 7 : view === 'threeDay' ? 3 : 1;
    return KS_UTIL.addDays(s, step * dir);
  }

  function weekNumber(d) {
    var start = weekStart(day(d.getFullYear(), 0, 1));
    return Math.floor(KS_UTIL.daysBetween(start, d) / 7) + 1;
  }

  function title(view, selected) {
    if (view === 'month') return selected.getFullYear() + '-' + KS_UTIL.pad2(selected.getMonth() + 1);
    if (view === 'week') {
      var days = visibleDays('week', selected);
      return KS_UTIL.fmtDate(days[0]) + ' ~ ' + KS_UTIL.fmtDate(days[6]);
    }
    return KS_UTIL.fmtDate(selected);
  }

  // ---------- items ----------
  // Minutes after midnight of a valid "H:mm" / "HH:mm" time (blanks around it ignored), else null.
  function clockMinutes(v) {
    var c = typeof v === 'string' ? KS_UTIL.parseClock(v) : null;
    return c ? c.hour * 60 + c.minute : null;
  }
  function fmtMinutes(n) { return KS_UTIL.pad2(Math.floor(n / 60)) + ':' + KS_UTIL.pad2(n % 60); }
  function tagOf(t) { return t.tag == null ? '' : String(t.tag).trim(); }

  // Tasks grouped by their date string, in payload order; only records with an id.
  function byDate(todos) {
    var map = Object.create(null);
    (Array.isArray(todos) ? todos : []).forEach(function (t) {
      if (!KS_UTIL.isPlainObject(t) || t.id == null || t.id === '' || typeof t.date !== 'string' || !t.date) return;
      (map[t.date] || (map[t.date] = [])).push(t);
    });
    return map;
  }

  function passes(t, prefs, tagSel) {
    if (t.done === true && !prefs.showDone) return false;
    return !(tagSel && tagSel.length) || tagSel.indexOf(tagOf(t)) !== -1;
  }

  // Timed items by time of day, then untimed ones by creation; ties keep payload order.
  function orderItems(list) {
    return list.map(function (t, i) { return { t: t, i: i, m: clockMinutes(t.time) }; })
      .sort(function (a, b) {
        if (a.m !== null && b.m !== null) return a.m - b.m || a.i - b.i;
        if (a.m !== null) return -1;
        if (b.m !== null) return 1;
        return (Number(a.t.created) || 0) - (Number(b.t.created) || 0) || a.i - b.i;
      })
      .map(function (x) { return x.t; });
  }

  function itemsOfDay(index, d, prefs, tagSel) {
    var list = index[KS_UTIL.fmtDate(d)] || [];
    return orderItems(list.filter(function (t) { return passes(t, prefs, tagSel); }));
  }

  function isTimed(t) { return clockMinutes(t.time) !== null; }

  function itemMinutes(t, prefs) {
    var start = clockMinutes(t.time);
    var end = clockMinutes(t.endTime);
    return start !== null && end !== null && end > start ? end - start : prefs.defaultMinutes;
  }

  // Event blocks of one day's items: only timed items starting inside the axis range.
  // Every block spans the column; later blocks are drawn over earlier ones.
  function dayBlocks(items, prefs) {
    var out = [];
    items.forEach(function (t) {
      var start = clockMinutes(t.time);
      if (start === null || start < prefs.hourStart * 60 || start >= prefs.hourEnd * 60) return;
      out.push({
        task: t,
        start: start,
        minutes: itemMinutes(t, prefs),
        top: (start / 60 - prefs.hourStart) * HOUR_PX,
        height: Math.max(MIN_BLOCK_PX, Math.round(itemMinutes(t, prefs) / 60 * HOUR_PX)),
      });
    });
    return out;
  }

  // The blocks not wholly hidden under later ones. Every block spans the column and later
  // blocks start no earlier, so only a later block with the same top can hide one; hidden
  // blocks are left out of the drawing (they could be neither seen nor clicked).
  function visibleBlocks(blocks) {
    var kept = [];
    var cover = null; // the covered span that starts lowest, from the later blocks
    for (var i = blocks.length - 1; i >= 0; i--) {
      var b = blocks[i];
      var bottom = b.top + b.height;
      if (cover && cover.top <= b.top && cover.bottom >= bottom) continue;
      kept.push(b);
      if (cover && bottom >= cover.top) cover = { top: b.top, bottom: Math.max(bottom, cover.bottom) };
      else cover = { top: b.top, bottom: bottom };
    }
    return kept.reverse();
  }

  // Up to two start or end times per ruler hour, other than the hour itself.
  function rulerMarks(itemLists, prefs) {
    var seen = Object.create(null);
    itemLists.forEach(function (items) {
      items.forEach(function (t) {
        var start = clockMinutes(t.time);
        if (start === null) return;
        var end = start + itemMinutes(t, prefs);
        seen[start] = true;
        if (end < 1440) seen[end] = true;
      });
    });
    var marks = {};
    Object.keys(seen).map(Number).sort(function (a, b) { return a - b; }).forEach(function (m) {
      var h = Math.floor(m / 60);
      if (m % 60 === 0 || h < prefs.hourStart || h >= prefs.hourEnd) return;
      var row = marks[h] || (marks[h] = []);
      if (row.length < 2) row.push(fmtMinutes(m));
    });
    return marks;
  }

  // Whole hour under a click `y` pixels below the top of a column.
  function hourAt(y, prefs) {
    var h = Math.floor((y / HOUR_PX * 60 + prefs.hourStart * 60) / 60);
    return clamp(h, prefs.hourStart, prefs.hourEnd - 1);
  }

  // Offset of the current-time line, or null when it is not on the axis of these days.
  function nowLineTop(now, days, prefs) {
    var today = days.some(function (d) { return KS_UTIL.sameDay(d, now); });
    var hours = now.getHours() + now.getMinutes() / 60;
    if (!today || hours < prefs.hourStart || hours >= prefs.hourEnd) return null;
    return (hours - prefs.hourStart) * HOUR_PX;
  }

  function firstScrollTop(now, prefs) {
    return Math.max(0, (now.getHours() - 1 - prefs.hourStart) * HOUR_PX);
  }

  // ---------- colours ----------
  function tagHash(tag) {
    var h = 0;
    for (var i = 0; i < tag.length; i++) h = (h * 31 + tag.charCodeAt(i)) % 4294967296;
    return h;
  }

  // Colour of a project in colour mode "tag"; empty for untagged items.
  function tagColor(tag, accents) {
    var t = tag == null ? '' : String(tag).trim();
    if (!t || !accents || !accents.length) return '';
    var entry = accents[tagHash(t) % accents.length];
    return entry && entry.color ? entry.color : String(entry || '');
  }

  // ---------- CSV ----------
  function csvRows(index, days, prefs, tagSel) {
    var rows = [];
    days.forEach(function (d) {
      itemsOfDay(index, d, prefs, tagSel).forEach(function (t) {
        rows.push([KS_UTIL.fmtDate(d), t.time == null ? '' : String(t.time), t.title == null ? '' : String(t.title),
          tagOf(t), t.done === true ? '已完成' : '未完成']);
      });
    });
    return rows;
  }

  function csvText(rows) {
    return KS_UTIL.csv([['日期', '时刻', '标题', '标签', '状态']].concat(rows));
  }

  window.KS_CALENDAR_MODEL = {
    PREF_KEY: PREF_KEY, HOUR_PX: HOUR_PX, VIEWS: VIEWS, DEFAULT_PREFS: DEFAULT_PREFS,
    normalizePrefs: normalizePrefs, loadPrefs: loadPrefs, savePrefs: savePrefs,
    withStartHour: withStartHour, withEndHour: withEndHour, withOption: withOption,
    weekStart: weekStart,
    firstOfMonth: firstOfMonth, monthGrid: monthGrid, visibleDays: visibleDays, pageDay: pageDay,
    weekNumber: weekNumber, title: title,
    clockMinutes: clockMinutes, fmtMinutes: fmtMinutes, tagOf: tagOf, byDate: byDate,
    itemsOfDay: itemsOfDay, isTimed: isTimed, itemMinutes: itemMinutes, dayBlocks: dayBlocks, visibleBlocks: visibleBlocks,
    rulerMarks: rulerMarks, hourAt: hourAt, nowLineTop: nowLineTop, firstScrollTop: firstScrollTop,
    tagHash: tagHash, tagColor: tagColor, csvRows: csvRows, csvText: csvText,
  };
})();
