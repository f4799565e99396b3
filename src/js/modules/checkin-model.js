// uses: KS_UTIL
// Rules of the check-in module: checked today, the streak by local calendar day, progress,
// display names, the icon pool with its categories, and the size a photo is scaled to.
(function () {
  'use strict';

  var BUILTIN_ICONS = [
    { emoji: '🔥', name: '坚持', category: 'life' }, { emoji: '💧', name: '喝水', category: 'life' },
    { emoji: '🏃', name: '运动', category: 'sport' }, { emoji: '📖', name: '阅读', category: 'study' },
    { emoji: '💪', name: '健身', category: 'sport' }, { emoji: '🧘', name: '冥想', category: 'mood' },
    { emoji: '✍️', name: '写作', category: 'study' }, { emoji: '🌅', name: '早起', category: 'life' },
  ];
  var CATEGORY_LABELS = { sport: '运动健康', study: '学习成长', life: '生活习惯', mood: '心理情绪' };
  var PHOTO_MAX_SIDE = 1600;

  function list(v) { return Array.isArray(v) ? v : []; }
  function checkins(goal) { return list(goal && goal.checkins); }
  function dayBefore(date) { return KS_UTIL.fmtDate(KS_UTIL.addDays(KS_UTIL.parseDate(date), -1)); }

  function checkedToday(goal, now) { return checkins(goal).indexOf(KS_UTIL.today(now)) !== -1; }

  // Days are compared as local date strings, so a 23- or 25-hour day or a moved time zone
  // neither breaks a run nor counts a day twice. Dates after today (written by a clock
  // ahead of this one) are left out until their day comes, instead of breaking the run.
  function streak(goal, now) {
    var t = KS_UTIL.today(now);
    var set = {};
    checkins(goal).forEach(function (d) { if (KS_UTIL.parseDate(d) && String(d) <= t) set[d] = true; });
    var dates = Object.keys(set).sort();
    if (!dates.length) return 0;
    var latest = dates[dates.length - 1];
    if (latest !== t && latest !== dayBefore(t)) return 0;
    var n = 0;
    for (var d = latest; set[d]; d = dayBefore(d)) n++;
    return n;
  }

  function progress(goal) {
    var total = checkins(goal).length;
    var target = Number(goal && goal.target);
    var ratio = target > 0 ? Math.min(1, total / target) : 0;
    return { total: total, target: target > 0 ? target : 0, percent: Math.round(ratio * 100) };
  }

  function displayName(goal) {
    var s = String((goal && (goal.name || goal.title)) || '').trim();
    if (!s || s.indexOf('_id_') === 0 || /^[0-9a-fA-F]{24}$/.test(s)) return '未命名目标';
    return s;
  }

  function logFor(goal, date) {
    return list(goal && goal.checkinLogs).filter(function (l) { return l && l.date === date; })[0] || null;
  }

  // Groups of the pool in order of first appearance; entries without a category join none.
  function categories(pool) {
    var seen = [];
    pool.forEach(function (p) { if (p.category && seen.indexOf(p.category) === -1) seen.push(p.category); });
    return seen.map(function (key) { return { key: key, label: CATEGORY_LABELS[key] || key }; });
  }
  function poolEntry(pool, emoji) { return pool.filter(function (p) { return p.emoji === emoji; })[0] || null; }

  // Longer side at most 1600 px, never enlarged, each side rounded and at least 1 px.
  function photoSize(width, height) {
    var scale = Math.min(1, PHOTO_MAX_SIDE / Math.max(width, height, 1));
    return { width: Math.max(1, Math.round(width * scale)), height: Math.max(1, Math.round(height * scale)) };
  }

  window.KS_CHECKIN_MODEL = {
    BUILTIN_ICONS: BUILTIN_ICONS, CATEGORY_LABELS: CATEGORY_LABELS,
    checkedToday: checkedToday, streak: streak, progress: progress, displayName: displayName, logFor: logFor,
    categories: categories, poolEntry: poolEntry, photoSize: photoSize,
  };
})();
