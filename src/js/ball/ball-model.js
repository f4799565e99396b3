// uses: KS_UTIL, KS_CHECKIN_MODEL
// Rules of the floating-ball controller, free of windows and storage: the number on the ball,
// the task order and the snapshot the quick panel draws, goal faces, and where the ball opens.
(function () {
  'use strict';

  var MAX_TODOS = 30;
  var MAX_SCHEDULE = 20;
  var MAX_GOALS = 12;
  var FALLBACK_SCREEN = { width: 1280, height: 800 };

  function list(v) { return Array.isArray(v) ? v : []; }
  function isOpen(t) { return !!t && typeof t === 'object' && t.id != null && t.id !== '' && t.done !== true; }
  function openTasks(todos) { return list(todos).filter(isOpen); }

  // By date, then time (text comparison; missing ones last), then newest first.
  function byTaskOrder(a, b) {
    var da = KS_UTIL.text(a.date) || '9999-99-99', db = KS_UTIL.text(b.date) || '9999-99-99';
    if (da !== db) return da < db ? -1 : 1;
    var ta = KS_UTIL.text(a.time) || '99:99', tb = KS_UTIL.text(b.time) || '99:99';
    if (ta !== tb) return ta < tb ? -1 : 1;
    return (Number(b.created) || 0) - (Number(a.created) || 0);
  }
  function sortedOpen(todos) { return openTasks(todos).sort(byTaskOrder); }

  function taskItem(t) {
    return { id: KS_UTIL.text(t.id), title: KS_UTIL.text(t.title), date: KS_UTIL.text(t.date), time: KS_UTIL.text(t.time), tag: KS_UTIL.text(t.tag) };
  }

  // The number for a source: the task list's own count for "current" when it reported one.
  function countFor(source, scope, todos) {
    if (source === 'current' && scope && typeof scope.count === 'number' && isFinite(scope.count)) return scope.count;
    return openTasks(todos).length;
  }

  // A goal's face: a picture from the icon map, else a short emoji key as text, else the
  // first character of its name. `resolve` turns a service path into an address (or null).
  function goalFace(goal, name, iconMap, resolve) {
    var key = KS_UTIL.text(goal.emoji).trim();
    var path = key && iconMap && Object.prototype.hasOwnProperty.call(iconMap, key) ? iconMap[key] : null;
    var url = path && resolve ? resolve(path) : null;
    if (url) return { icon: String(url), glyph: '', initial: '' };
    if (key && !/^auto_id_/i.test(key) && Array.from(key).length <= 3) return { icon: '', glyph: key, initial: '' };
    return { icon: '', glyph: '', initial: Array.from(name)[0] || '·' };
  }

  function goalItem(goal, now, iconMap, resolve) {
    var M = KS_CHECKIN_MODEL;
    var name = M.displayName(goal);
    var face = goalFace(goal, name, iconMap, resolve);
    return {
      id: KS_UTIL.text(goal.id), name: name, checked: M.checkedToday(goal, now), streak: M.streak(goal, now),
      icon: face.icon, glyph: face.glyph, initial: face.initial,
    };
  }

  // What the quick panel shows. `opts`: {iconMap, resolve, pomo}.
  function snapshot(payload, now, opts) {
    var o = opts || {};
    var p = payload || {};
    var today = KS_UTIL.today(now);
    var open = sortedOpen(p.todos);
    var goals = list(p.goals).filter(function (g) { return g && typeof g === 'object' && g.id != null && g.id !== ''; });
    return {
      today: today,
      count: open.length,
      todos: open.slice(0, MAX_TODOS).map(taskItem),
      schedule: open.filter(function (t) { return t.date === today; }).slice(0, MAX_SCHEDULE).map(taskItem),
      goals: goals.slice(0, MAX_GOALS).map(function (g) { return goalItem(g, now, o.iconMap, o.resolve); }),
      pomo: o.pomo || null,
    };
  }

  function screenOf(avail) {
    var w = Number(avail && avail.width), h = Number(avail && avail.height);
    return { width: w > 0 ? w : FALLBACK_SCREEN.width, height: h > 0 ? h : FALLBACK_SCREEN.height };
  }
  function defaultCorner(s, avail) {
    var a = screenOf(avail);
    return { x: Math.max(0, a.width - s - 48), y: Math.max(0, a.height - s - 160) };
  }
  function finite(v) { return typeof v === 'number' && isFinite(v); }

  // Logical rectangle of a monitor record (physical pixels and a scale factor).
  function logicalMonitor(m) {
    var scale = Number(m && m.scaleFactor) > 0 ? Number(m.scaleFactor) : 1;
    var pos = (m && m.position) || {}, size = (m && m.size) || {};
    return { x: Number(pos.x) / scale, y: Number(pos.y) / scale, width: Number(size.width) / scale, height: Number(size.height) / scale };
  }
  function strictlyInside(px, py, r) {
    return px > r.x && px < r.x + r.width && py > r.y && py < r.y + r.height;
  }

  // Where a ball of size `s` opens: the saved place while some monitor still shows it, else
  // near the bottom-right corner of the available screen.
  function openingPosition(s, avail, saved, monitors) {
    var fallback = defaultCorner(s, avail);
    if (!saved || !finite(saved.x) || !finite(saved.y)) return fallback;
    var x = saved.x, y = saved.y;
    var mons = list(monitors);
    if (mons.length) {
      var seen = mons.some(function (m) { return strictlyInside(x + s / 3, y + s / 3, logicalMonitor(m)); });
      return seen ? { x: x, y: y } : fallback;
    }
    var a = screenOf(avail);
    return -s < x && x < a.width && -s < y && y < a.height ? { x: x, y: y } : fallback;
  }

  window.KS_BALL_MODEL = {
    openTasks: openTasks, byTaskOrder: byTaskOrder, sortedOpen: sortedOpen, countFor: countFor,
    goalFace: goalFace, goalItem: goalItem, snapshot: snapshot,
    defaultCorner: defaultCorner, logicalMonitor: logicalMonitor, openingPosition: openingPosition,
  };
})();
