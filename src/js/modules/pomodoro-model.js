// uses: KS_UTIL
// Rules of the pomodoro module: settings and their layering, used time, the time text, the
// local pause records, the statistics ranges with their calendar buckets, the metric cards,
// the chart scale and the task picker list. Publishes KS_POMODORO_MODEL.
(function () {
  'use strict';

  var PREFS_KEY = 'kestrin_pomodoro_prefs';
  var LOCAL_KEY = 'kestrin_pomodoro_local';
  var DEFAULTS = { focusMin: 25, shortBreakMin: 5, longBreakMin: 15, roundsPerLong: 4, focusPresets: [15, 25, 45, 60] };
  var SETTINGS = ['focusMin', 'shortBreakMin', 'longBreakMin', 'roundsPerLong', 'focusPresets'];
  var MINUTE = 60000;

  function posInt(v) { return typeof v === 'number' && Number.isInteger(v) && v > 0 && v <= 1440; }

  // Valid members of `src` over `base`: whole positive minutes, a list of them for presets.
  function overlaySettings(base, src) {
    var out = Object.assign({}, base);
    if (!KS_UTIL.isPlainObject(src)) return out;
    SETTINGS.forEach(function (k) {
      var v = src[k];
      if (k === 'focusPresets') { if (Array.isArray(v) && v.length && v.every(posInt)) out[k] = v.slice(); } else if (posInt(v)) out[k] = v;
    });
    return out;
  }
  // Defaults, then the synced record, then this computer's copy (a corrupt one is ignored).
  function readPrefs(synced) {
    return overlaySettings(overlaySettings(DEFAULTS, synced), KS_UTIL.readJson(PREFS_KEY, null));
  }
  function writePrefs(prefs) { return KS_UTIL.writeJson(PREFS_KEY, pickSettings(prefs)); }
  function pickSettings(prefs) {
    var out = {};
    SETTINGS.forEach(function (k) { out[k] = Array.isArray(prefs[k]) ? prefs[k].slice() : prefs[k]; });
    return out;
  }

  // ---------- time ----------
  // A clock set back never makes a running stretch negative.
  function usedMs(t, now) {
    var run = t.phase === 'running' ? Math.max(0, now - t.startedAt) : 0;
    return Math.max(0, t.elapsed) + run;
  }
  function timeText(ms) {
    var s = Math.floor(Math.max(0, ms) / 1000);
    return KS_UTIL.pad2(Math.floor(s / 60)) + ':' + KS_UTIL.pad2(s % 60);
  }
  function shownMs(mode, used, total) { return mode === 'focus' ? Math.max(0, total - used) : used; }
  function progress(mode, used, total) {
    if (mode === 'focus') return total > 0 ? Math.min(1, used / total) : 0;
    return (used % 3600000) / 3600000;
  }
  function minutesOf(ms) { return Math.max(0, Math.round(ms / MINUTE)); }

  // ---------- local pause records ----------
  function readLocal() {
    var v = KS_UTIL.readJson(LOCAL_KEY, null);
    return KS_UTIL.isPlainObject(v) ? v : {};
  }
  function writeLocal(local) { return KS_UTIL.writeJson(LOCAL_KEY, local); }
  function rec(local, id) {
    var r = KS_UTIL.isPlainObject(local[id]) ? local[id] : {};
    return { pauseCount: Number(r.pauseCount) || 0, pauseMs: Math.max(0, Number(r.pauseMs) || 0), pauseAt: r.pauseAt };
  }
  function openPause(local, id, now) {
    var r = rec(local, id);
    r.pauseCount += 1;
    r.pauseAt = now;
    local[id] = r;
  }
  function closePause(local, id, now) {
    var r = rec(local, id);
    if (typeof r.pauseAt === 'number') r.pauseMs += Math.max(0, now - r.pauseAt);
    delete r.pauseAt;
    local[id] = r;
  }
  // Only records of recorded sessions (and the timing in progress) are kept.
  function prune(local, sessions, keepId) {
    var live = {};
    (Array.isArray(sessions) ? sessions : []).forEach(function (s) { if (s && s.id) live[s.id] = true; });
    Object.keys(local).forEach(function (id) { if (!live[id] && id !== keepId) delete local[id]; });
  }

  // ---------- statistics ----------
  var RANGES = ['日', '三日', '周', '月'];
  // Buckets of the range around `anchor` (a day), each {start, end, label}, built from local
  // calendar dates and hours, so a 23- or 25-hour day still has its own bucket.
  function buckets(range, anchor) {
    var a = KS_UTIL.dateOnly(anchor);
    var y = a.getFullYear(), m = a.getMonth(), d = a.getDate();
    var out = [];
    function at(day, hour) { return new Date(y, m, day, hour || 0).getTime(); }
    var i;
    if (range === '日') {
      for (i = 0; i < 8; i++) out.push({ start: at(d, i * 3), end: at(d, i * 3 + 3), label: KS_UTIL.pad2(i * 3) + ':00' });
    } else if (range === '三日') {
      for (i = 0; i < 9; i++) {
        var s = new Date(y, m, d - 2, i * 8);
        out.push({ start: s.getTime(), end: at(d - 2, i * 8 + 8), label: (s.getMonth() + 1) + '.' + s.getDate() + ' ' + s.getHours() + 'h' });
      }
    } else if (range === '月') {
      var n = new Date(y, m + 1, 0).getDate();
      for (i = 1; i <= n; i++) out.push({ start: new Date(y, m, i).getTime(), end: new Date(y, m, i + 1).getTime(), label: i + '日' });
    } else {
      for (i = -6; i <= 0; i++) {
        var day = new Date(y, m, d + i);
        out.push({ start: day.getTime(), end: new Date(y, m, d + i + 1).getTime(), label: (day.getMonth() + 1) + '.' + day.getDate() });
      }
    }
    return out;
  }
  function bucketOf(list, at) {
    for (var i = 0; i < list.length; i++) if (at >= list[i].start && at < list[i].end) return i;
    return -1;
  }
  // The anchor one range earlier (dir -1) or later (+1).
  function shiftAnchor(range, anchor, dir) {
    var a = KS_UTIL.dateOnly(anchor);
    if (range === '月') return new Date(a.getFullYear(), a.getMonth() + dir, Math.min(a.getDate(), 28));
    var days = range === '日' ? 1 : range === '三日' ? 3 : 7;
    return KS_UTIL.addDays(a, dir * days);
  }
  function focusSessions(record) {
    var list = KS_UTIL.isPlainObject(record) && Array.isArray(record.sessions) ? record.sessions : [];
    return list.filter(function (s) { return KS_UTIL.isPlainObject(s) && s.type === 'focus' && typeof s.at === 'number' && s.at > 0; });
  }
  // Per bucket the count and minutes, plus the six figures of the metric cards.
  function stats(record, local, prefs, list) {
    var counts = list.map(function () { return 0; });
    var minutes = list.map(function () { return 0; });
    var inRange = [];
    focusSessions(record).forEach(function (s) {
      var i = bucketOf(list, s.at);
      if (i < 0) return;
      counts[i] += 1;
      minutes[i] += Number(s.min) || 0;
      inRange.push(s);
    });
    var n = inRange.length;
    var withRec = inRange.filter(function (s) { return KS_UTIL.isPlainObject(local[s.id]); }).map(function (s) { return rec(local, s.id); });
    var pct = function (k) { return n ? Math.round(k * 100 / n) : 0; };
    var mean = function (f) { return withRec.length ? withRec.reduce(function (a, r) { return a + f(r); }, 0) / withRec.length : 0; };
    return {
      counts: counts, minutes: minutes, n: n, hasPauseRecords: withRec.length > 0,
      totalMin: minutes.reduce(function (a, b) { return a + b; }, 0),
      completion: pct(inRange.filter(function (s) { return Number(s.min) >= prefs.focusMin; }).length),
      focusRate: pct(withRec.filter(function (r) { return r.pauseCount === 0; }).length),
      avgPauses: Math.round(mean(function (r) { return r.pauseCount; })),
      avgPauseMin: Math.round(mean(function (r) { return r.pauseMs; }) / MINUTE),
    };
  }
  function duration(min) {
    if (min < 60) return min + 'm';
    var h = Math.floor(min / 60), rest = min % 60;
    return h + 'h' + (rest ? rest + 'm' : '');
  }
  function tidy(r) {
    var v = Math.max(r, 1);
    var p = Math.pow(10, Math.floor(Math.log10(v)));
    var f = v / p;
    return f <= 1 ? p : f <= 2 ? 2 * p : f <= 5 ? 5 * p : 10 * p;
  }

  // ---------- task picker ----------
  function pickerTasks(todos) {
    return (Array.isArray(todos) ? todos : []).filter(function (t) { return KS_UTIL.isPlainObject(t) && t.id && t.done !== true; })
      .sort(function (a, b) {
        var da = String(a.date || '9999'), db = String(b.date || '9999');
        if (da !== db) return da < db ? -1 : 1;
        return (Number(b.created) || 0) - (Number(a.created) || 0);
      }).slice(0, 40);
  }

  window.KS_POMODORO_MODEL = {
    PREFS_KEY: PREFS_KEY, LOCAL_KEY: LOCAL_KEY, DEFAULTS: DEFAULTS, SETTINGS: SETTINGS, RANGES: RANGES,
    readPrefs: readPrefs, writePrefs: writePrefs, pickSettings: pickSettings, overlaySettings: overlaySettings,
    usedMs: usedMs, timeText: timeText, shownMs: shownMs, progress: progress, minutesOf: minutesOf,
    readLocal: readLocal, writeLocal: writeLocal, pauseRecord: rec, openPause: openPause, closePause: closePause, prune: prune,
    buckets: buckets, bucketOf: bucketOf, shiftAnchor: shiftAnchor, focusSessions: focusSessions, stats: stats,
    duration: duration, tidy: tidy, pickerTasks: pickerTasks,
  };
})();
