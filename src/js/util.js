// uses: no other page object
// The small rules every page script shares: the date and time strings exchanged with other
// clients ("YYYY-MM-DD", "HH:mm"), HTML escaping, colour checking, local preferences kept as
// JSON in Web Storage, CSV writing, and the lookup of optional page objects.
(function () {
  'use strict';

  var DAY_MS = 86400000;
  // Two clicks closer than this are one double click (the desktop default).
  var DOUBLE_CLICK_MS = 500;
  var WEEK_CN = ['日', '一', '二', '三', '四', '五', '六'];

  // ---------- dates and times ----------
  function pad2(n) {
    var s = String(Math.trunc(Number(n)) || 0);
    return s.length < 2 ? '0' + s : s;
  }
  function toDate(d) { return d instanceof Date ? d : new Date(d == null ? Date.now() : d); }
  function fmtDate(d) {
    var x = toDate(d);
    return x.getFullYear() + '-' + pad2(x.getMonth() + 1) + '-' + pad2(x.getDate());
  }
  function fmtClock(d) {
    var x = toDate(d);
    return pad2(x.getHours()) + ':' + pad2(x.getMinutes());
  }
  function dateOnly(d) {
    var x = toDate(d);
    return new Date(x.getFullYear(), x.getMonth(), x.getDate());
  }
  function addDays(d, n) {
    var x = toDate(d);
    return new Date(x.getFullYear(), x.getMonth(), x.getDate() + n);
  }
  function sameDay(a, b) {
    return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
  }
  // Calendar days from `a` to `b`, counted between local midnights so that a 23- or 25-hour
  // day does not shift the count.
  function daysBetween(a, b) {
    return Math.round((dateOnly(b).getTime() - dateOnly(a).getTime()) / DAY_MS);
  }
  // 1 for Monday through 7 for Sunday.
  function isoWeekday(d) { return toDate(d).getDay() || 7; }
  function weekdayCn(d) { return WEEK_CN[toDate(d).getDay()]; }

  // Exactly 10 characters and a real calendar date at local midnight, else null. Characters
  // 5 and 8 are not examined; nothing is guessed from other lengths.
  function parseDate(s) {
    var t = s == null ? '' : String(s);
    if (t.length !== 10) return null;
    var ys = t.slice(0, 4), ms = t.slice(5, 7), ds = t.slice(8, 10);
    if (!/^\d{4}$/.test(ys) || !/^\d{2}$/.test(ms) || !/^\d{2}$/.test(ds)) return null;
    var y = Number(ys), m = Number(ms), day = Number(ds);
    var out = new Date(2000, 0, 1);
    out.setFullYear(y, m - 1, day);
    out.setHours(0, 0, 0, 0);
    if (out.getFullYear() !== y || out.getMonth() !== m - 1 || out.getDate() !== day) return null;
    return out;
  }
  // "H:mm" or "HH:mm" within a day (blanks around ignored) as {hour, minute}, else null.
  function parseClock(s) {
    var m = /^(\d{1,2}):(\d{2})$/.exec(s == null ? '' : String(s).trim());
    if (!m) return null;
    var hour = Number(m[1]), minute = Number(m[2]);
    if (hour > 23 || minute > 59) return null;
    return { hour: hour, minute: minute };
  }
  // The moment (epoch ms) of a valid date string at a valid time string, else null.
  function dueInstant(date, time) {
    var d = parseDate(date);
    var c = d && parseClock(time);
    if (!c) return null;
    d.setHours(c.hour, c.minute, 0, 0);
    return d.getTime();
  }

  // Labels looking forward from `now`: "今天", "明天", "后天", "昨天"; otherwise the date, with
  // the year only when it is not this year's. The short form is "9月19日" (another year: the
  // date string); the long one "3 月 5 日 周四".
  var NEAR = { 0: '今天', 1: '明天', 2: '后天', '-1': '昨天' };
  function shortDate(d, now) {
    var x = toDate(d), n = toDate(now), diff = daysBetween(n, x);
    if (NEAR[diff]) return NEAR[diff];
    return x.getFullYear() === n.getFullYear() ? (x.getMonth() + 1) + '月' + x.getDate() + '日' : fmtDate(x);
  }
  function longDate(d, now) {
    var x = toDate(d), n = toDate(now), diff = daysBetween(n, x);
    if (NEAR[diff]) return NEAR[diff];
    var md = (x.getMonth() + 1) + ' 月 ' + x.getDate() + ' 日 周' + weekdayCn(x);
    return x.getFullYear() === n.getFullYear() ? md : x.getFullYear() + ' 年 ' + md;
  }

  // A task's due label: the short date and, with a valid time, "HH:mm"; empty without a
  // valid date.
  function dueLabel(t, now) {
    var d = parseDate(t.date);
    if (!d) return '';
    var c = parseClock(t.time);
    return shortDate(d, now) + (c ? ' ' + pad2(c.hour) + ':' + pad2(c.minute) : '');
  }
  // An open task is overdue once its due instant has passed; with a date but no valid time,
  // from the day after its date.
  function isOverdue(t, now) {
    if (!t || typeof t !== 'object' || t.done === true) return false;
    var at = dueInstant(t.date, t.time);
    if (at !== null) return at < toDate(now).getTime();
    var d = parseDate(t.date);
    return !!d && daysBetween(now, d) < 0;
  }

  // ---------- text into markup ----------
  var ESC = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };
  var NEEDS_ESC = /[&<>"']/;
  function esc(s) {
    if (s == null) return '';
    var text = String(s);
    // Most texts have nothing to escape; testing first spares building a new string.
    return NEEDS_ESC.test(text) ? text.replace(/[&<>"']/g, function (c) { return ESC[c]; }) : text;
  }
  // Colours come from synced data and end up in style attributes: anything but a hex
  // colour, a colour name or an rgb()/rgba() value is dropped.
  function safeColor(c) {
    var s = String(c == null ? '' : c).trim();
    return /^(#[0-9a-fA-F]{3,8}|[a-zA-Z]+|rgba?\([\d\s.,%]+\))$/.test(s) ? s : '';
  }

  // ---------- preferences of this computer ----------
  // Web Storage may be missing, refuse access or be full; preferences then live for this
  // page only, which is all a preference needs.
  function readText(key) {
    try { return window.localStorage.getItem(key); } catch (e) { return null; }
  }
  function writeText(key, value) {
    try {
      window.localStorage.setItem(key, String(value));
      return true;
    } catch (e) {
      return false;
    }
  }
  // The parsed JSON under `key`; `fallback` when missing or unparsable.
  function readJson(key, fallback) {
    var raw = readText(key);
    if (raw == null) return fallback;
    try { return JSON.parse(raw); } catch (e) { return fallback; }
  }
  function writeJson(key, value) { return writeText(key, JSON.stringify(value)); }

  // ---------- CSV ----------
  // A cell that begins like a formula is opened by spreadsheets as one; a title from a shared
  // task could then run something on the user's computer, so such cells start with "'".
  // Spreadsheets skip leading blanks, line breaks and zero-width characters and read the
  // full-width signs as formula signs, so those count as a beginning too.
  var FORMULA_START = /^(?:[\s\u200B-\u200D\u2060]*[=+\-@\uFF1D\uFF0B\uFF0D\uFF20]|[\t\r])/;
  function csvCell(c) {
    var text = c == null ? '' : String(c);
    if (FORMULA_START.test(text)) text = "'" + text;
    return '"' + text.replace(/"/g, '""') + '"';
  }
  // A byte-order mark (spreadsheets then read UTF-8), quoted cells, CR LF between rows.
  function csv(rows) {
    return '\uFEFF' + rows.map(function (r) { return r.map(csvCell).join(','); }).join('\r\n');
  }

  // ---------- optional page objects ----------
  // A member function of a page object that may be absent (not built yet, or a page without
  // it), looked up at the moment of use; null when either is missing. Callers skip the
  // feature then.
  function optional(globalName, member) {
    var obj = window[globalName];
    var fn = obj && obj[member];
    return typeof fn === 'function' ? fn.bind(obj) : null;
  }
  // Calls it when present; undefined otherwise.
  function callOptional(globalName, member) {
    var fn = optional(globalName, member);
    return fn ? fn.apply(null, Array.prototype.slice.call(arguments, 2)) : undefined;
  }

  // Asks the host for a desktop notification. In a plain browser (no bridge) there is none;
  // a refused one is ignored like a rejected one, so callers still show their toast.
  function notifyDesktop(title, body) {
    var invoke = optional('KS_BRIDGE', 'invoke');
    if (!invoke) return;
    try {
      Promise.resolve(invoke('notify_desktop', { title: title, body: body })).catch(function () {});
    } catch (e) { /* refused at once */ }
  }

  // Saves a file the page made as a download. Resolves with {outcome: 'saved' | 'cancelled' |
  // 'failed', message}: the desktop host reports what became of the file (it reads the blob only
  // once the user has chosen where to save it); a plain browser takes the download itself.
  function downloadBlob(name, blob) {
    var url = URL.createObjectURL(blob);
    var awaitDownload = optional('KS_BRIDGE', 'awaitDownload');
    var outcome = awaitDownload ? awaitDownload(url) : null;
    var a = document.createElement('a');
    a.href = url;
    a.download = name;
    a.hidden = true;
    document.body.appendChild(a);
    a.click();
    document.body.removeChild(a);
    if (!outcome) {
      setTimeout(function () { URL.revokeObjectURL(url); }, 10000);
      return Promise.resolve({ outcome: 'saved', message: '' });
    }
    return outcome.then(function (r) { URL.revokeObjectURL(url); return r; });
  }
  function downloadText(name, text, type) {
    return downloadBlob(name, new Blob([text], { type: type || 'text/plain;charset=utf-8' }));
  }

  // ---------- values ----------
  // An object that is not an array (nor null): what a record or a patch must be.
  function isPlainObject(v) { return v !== null && typeof v === 'object' && !Array.isArray(v); }
  // Text of any value; null and undefined give the empty text.
  function text(v) { return v == null ? '' : String(v); }
  // Today's local date string.
  function today() { return fmtDate(new Date()); }

  window.KS_UTIL = {
    DAY_MS: DAY_MS, DOUBLE_CLICK_MS: DOUBLE_CLICK_MS, WEEK_CN: WEEK_CN,
    pad2: pad2, toDate: toDate, fmtDate: fmtDate, fmtClock: fmtClock, dateOnly: dateOnly, addDays: addDays,
    sameDay: sameDay, daysBetween: daysBetween, isoWeekday: isoWeekday, weekdayCn: weekdayCn,
    parseDate: parseDate, parseClock: parseClock, dueInstant: dueInstant,
    shortDate: shortDate, longDate: longDate, dueLabel: dueLabel, isOverdue: isOverdue,
    esc: esc, safeColor: safeColor,
    readText: readText, writeText: writeText, readJson: readJson, writeJson: writeJson,
    csvCell: csvCell, csv: csv,
    optional: optional, callOptional: callOptional, notifyDesktop: notifyDesktop,
    downloadBlob: downloadBlob, downloadText: downloadText,
    isPlainObject: isPlainObject, text: text, today: today,
  };
})();
