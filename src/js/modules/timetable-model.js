// uses: KS_UTIL
// Timetable rules: teaching weeks, week expressions, holidays, colours, period times, school
// levels and the texts of the grid. Pure functions over the CourseTable record.
(function () {
  'use strict';

  var COURSES_MAX = 100;
  var PERIODS_MAX = 20;
  var PERIOD_LAST_START = 12;
  var ROW_PX = 50;
  var DEFAULT_COLOR = '#5B4BDB';
  var COLORS = ['#5B4BDB', '#EF4444', '#F59E0B', '#10B981', '#3B82F6', '#EC4899', '#8B5CF6', '#14B8A6'];
  var DEFAULT_PERIODS = ['08:00-08:45', '08:55-09:40', '10:00-10:45', '10:55-11:40', '14:00-14:45', '14:55-15:40',
    '16:00-16:45', '16:55-17:40', '19:00-19:45', '19:55-20:40', '20:50-21:35', '21:45-22:30'];
  var BUILTIN_LEVELS = [
    { key: 'primary', label: '小学', icon: '', image: '', years: 6 },
    { key: 'junior', label: '初中', icon: '', image: '', years: 3 },
    { key: 'senior', label: '高中', icon: '', image: '', years: 3 },
    { key: 'college', label: '大学', icon: '', image: '', years: 4 },
    { key: 'graduate', label: '研究生', icon: '', image: '', years: 3 },
  ];
  var HOLIDAYS = [
    ['2025-01-01', '2025-01-01'], ['2025-01-28', '2025-02-04'], ['2025-04-04', '2025-04-06'],
    ['2025-05-01', '2025-05-05'], ['2025-05-31', '2025-06-02'], ['2025-10-01', '2025-10-08'],
    ['2026-01-01', '2026-01-03'], ['2026-02-15', '2026-02-23'], ['2026-04-04', '2026-04-06'],
    ['2026-05-01', '2026-05-05'], ['2026-06-19', '2026-06-21'], ['2026-09-25', '2026-09-27'],
    ['2026-10-01', '2026-10-07'],
  ];
  var WEEKDAYS = ['周一', '周二', '周三', '周四', '周五', '周六', '周日'];
  var DIGITS = ['', '一', '二', '三', '四', '五', '六', '七', '八', '九'];

  var U = function () { return KS_UTIL; };

  // The term's first Monday. Another client may have stored any weekday: the week it falls
  // in counts, so weekday columns and today's mark stay on their days.
  function termMonday(table) {
    var d = U().parseDate(table && table.startDate);
    return d ? U().addDays(d, 1 - U().isoWeekday(d)) : null;
  }

  function weekOfDate(table, date) {
    var monday = termMonday(table);
    if (!monday) return null;
    var days = U().daysBetween(monday, date);
    if (days < 0) return null;
    var week = Math.floor(days / 7) + 1;
    return week > table.totalWeeks ? null : week;
  }
  function currentWeek(table, now) { return weekOfDate(table, now) || 1; }
  function displayedWeek(table, chosen, now) {
    return chosen >= 1 && chosen <= table.totalWeeks ? chosen : currentWeek(table, now);
  }
  // Monday of the displayed week: from the term without a choice of its own, else this week's.
  function weekMonday(table, week, now) {
    var monday = termMonday(table);
    if (monday) return U().addDays(monday, (week - 1) * 7);
    return U().addDays(U().dateOnly(now), 1 - U().isoWeekday(now));
  }

  // Weeks expression → {ok, weeks: sorted numbers}; ok false for anything unreadable or
  // empty of weeks. The empty expression is every week (weeks null).
  function parseWeeks(expr) {
    var s = String(expr == null ? '' : expr).trim();
    if (!s) return { ok: true, weeks: null };
    var set = new Set();
    var parts = s.split(',');
    for (var i = 0; i < parts.length; i++) {
      var part = parts[i].trim();
      if (!part) continue;
      var parity = 0;
      var last = part.charAt(part.length - 1);
      if (last === '双') parity = 2;
      else if (last === '单') parity = 1;
      if (parity) part = part.slice(0, -1).trim();
      var range = /^(\d{1,3})\s*-\s*(\d{1,3})$/.exec(part);
      var single = /^(\d{1,3})$/.exec(part);
      var from, to;
      if (range) { from = Number(range[1]); to = Number(range[2]); }
      else if (single) { from = to = Number(single[1]); }
      else return { ok: false, weeks: [] };
      if (from < 1 || to < from) return { ok: false, weeks: [] };
      var added = 0;
      for (var w = from; w <= to; w++) {
        if (parity === 2 && w % 2) continue;
        if (parity === 1 && !(w % 2)) continue;
        set.add(w);
        added++;
      }
      if (!added) return { ok: false, weeks: [] };
    }
    if (!set.size) return { ok: false, weeks: [] };
    return { ok: true, weeks: Array.from(set).sort(function (a, b) { return a - b; }) };
  }
  // What a stored expression means: unreadable ones (from other clients) count as every week.
  function meetsInWeek(expr, week) {
    var r = parseWeeks(expr);
    return !r.ok || r.weeks === null || r.weeks.indexOf(week) !== -1;
  }
  // The message for a typed expression, or '' when it is usable.
  function weeksError(expr) {
    return parseWeeks(expr).ok ? '' : '周次写法不对，例如 1-16、1,3,5、2-16双、1-15单';
  }

  function isHoliday(date) {
    var s = U().fmtDate(date);
    return HOLIDAYS.some(function (r) { return s >= r[0] && s <= r[1]; });
  }

  // Only "#RRGGBB": the value goes into a style with an alpha suffix appended.
  function courseColor(c) {
    return typeof c === 'string' && /^#[0-9a-fA-F]{6}$/.test(c) ? c : DEFAULT_COLOR;
  }

  function cnNumber(n) {
    if (n <= 0) return String(n);
    if (n < 10) return DIGITS[n];
    if (n < 20) return '十' + DIGITS[n - 10];
    if (n < 100) return DIGITS[Math.floor(n / 10)] + '十' + DIGITS[n % 10];
    return String(n);
  }

  function rowCount(table) { return Math.min(Math.max(Math.floor(table.periodsPerDay) || 1, 1), PERIODS_MAX); }
  function highestPeriod(table) { return Math.min(rowCount(table), PERIOD_LAST_START); }

  function coursesOfDay(table, weekday, week, date, termless) {
    if (table.skipHolidays && isHoliday(date)) return [];
    return table.items.filter(function (c) {
      return c.weekday === weekday && (termless || meetsInWeek(c.weeks, week));
    }).sort(function (a, b) { return a.period - b.period; });
  }

  function blockBox(course, rows) {
    var lastPeriod = Math.min(course.period + course.span - 1, rows);
    return { top: (course.period - 1) * ROW_PX + 1, height: (lastPeriod - course.period + 1) * ROW_PX - 2 };
  }
  function periodLabel(course) {
    var last = course.period + course.span - 1;
    return (course.span > 1 ? course.period + '-' + last : String(course.period)) + ' 节';
  }

  function md(d, sep) { return (d.getMonth() + 1) + sep + d.getDate(); }
  function rangeSlash(monday) { return md(monday, '/') + '-' + md(U().addDays(monday, 6), '/'); }
  function rangeCn(monday) {
    var sunday = U().addDays(monday, 6);
    return md(monday, '月') + '日-' + md(sunday, '月') + '日';
  }

  // ---- period times (this computer only) ----
  function clockMinutes(s) {
    var m = /^(\d{1,2}):(\d{2})$/.exec(String(s));
    if (!m || Number(m[1]) > 23 || Number(m[2]) > 59) return null;
    return Number(m[1]) * 60 + Number(m[2]);
  }
  function splitPeriod(p) {
    var s = String(p);
    var i = s.indexOf('-', 1);
    if (i < 1) return null;
    var start = clockMinutes(s.slice(0, i)), end = clockMinutes(s.slice(i + 1));
    return start === null || end === null || end <= start ? null : { start: s.slice(0, i), end: s.slice(i + 1) };
  }
  function validPeriods(list) {
    return Array.isArray(list) && list.length >= 1 && list.length <= PERIODS_MAX &&
      list.every(function (p) { return typeof p === 'string' && splitPeriod(p) !== null; });
  }
  function readPeriods(stored) { return validPeriods(stored) ? stored.slice() : DEFAULT_PERIODS.slice(); }
  // Rows of the editor whose times do not make a period (1-based numbers).
  function badRows(rows) {
    var out = [];
    rows.forEach(function (r, i) {
      var s = clockMinutes(r.start), e = clockMinutes(r.end);
      if (s === null || e === null || e <= s) out.push(i + 1);
    });
    return out;
  }
  function nextRow(last) {
    var end = last ? clockMinutes(last.end) : null;
    var start = (end === null ? 8 * 60 : end) + 10;
    var fmt = function (m) { return U().pad2(Math.floor(m / 60) % 24) + ':' + U().pad2(m % 60); };
    return { start: fmt(start), end: fmt(start + 45) };
  }

  // ---- school levels ----
  function readLevels(reply) {
    var list = reply && reply.ok === true && Array.isArray(reply.levels) ? reply.levels : [];
    var out = list.filter(function (l) {
      return l && typeof l === 'object' && typeof l.key === 'string' && l.key && typeof l.label === 'string' && l.label;
    }).map(function (l) {
      var years = Number(l.years);
      return {
        key: l.key, label: l.label,
        icon: typeof l.icon === 'string' ? l.icon : '', image: typeof l.image === 'string' ? l.image : '',
        years: years > 0 && Number.isFinite(years) ? Math.floor(years) || 1 : 1,
      };
    });
    return out.length ? out : BUILTIN_LEVELS.slice();
  }
  function levelOf(levels, key) {
    for (var i = 0; i < levels.length; i++) if (levels[i].key === key) return levels[i];
    return null;
  }
  function tableName(table, levels) {
    if (table.tableName && table.tableName.trim()) return table.tableName;
    var level = levelOf(levels, table.grade);
    var start = U().parseDate(table.startDate);
    var term = '';
    if (start) term = start.getMonth() >= 1 && start.getMonth() <= 6 ? '下学期' : '上学期';
    return (level ? level.label : '我的') + (table.gradeYear || 1) + '年级' + term;
  }

  // Whether a save fits the limit: an edit replaces its item, every further slot adds one.
  function fitsLimit(itemCount, slotCount, editing) {
    return itemCount - (editing ? 1 : 0) + slotCount <= COURSES_MAX;
  }

  window.KS_TIMETABLE_MODEL = {
    COURSES_MAX: COURSES_MAX, PERIODS_MAX: PERIODS_MAX, ROW_PX: ROW_PX, COLORS: COLORS,
    DEFAULT_COLOR: DEFAULT_COLOR, DEFAULT_PERIODS: DEFAULT_PERIODS, BUILTIN_LEVELS: BUILTIN_LEVELS,
    WEEKDAYS: WEEKDAYS,
    termMonday: termMonday, weekOfDate: weekOfDate, currentWeek: currentWeek, displayedWeek: displayedWeek,
    weekMonday: weekMonday, parseWeeks: parseWeeks, meetsInWeek: meetsInWeek, weeksError: weeksError,
    isHoliday: isHoliday, courseColor: courseColor, cnNumber: cnNumber, rowCount: rowCount,
    highestPeriod: highestPeriod, coursesOfDay: coursesOfDay, blockBox: blockBox, periodLabel: periodLabel,
    rangeSlash: rangeSlash, rangeCn: rangeCn, splitPeriod: splitPeriod, validPeriods: validPeriods,
    readPeriods: readPeriods, badRows: badRows, nextRow: nextRow, readLevels: readLevels, levelOf: levelOf,
    tableName: tableName, fitsLimit: fitsLimit,
  };
})();
