// uses: KS_UTIL, KS_STORE, KS_UI, KS_SETTINGS
// Due-time reminders: the main page scans the tasks every 20 s and shows a desktop
// notification and a toast for each reminder that has just come due. Reminders missed
// while the application was closed are not delivered late; each one is shown once, and
// the memory of shown reminders lives in Web Storage so that it survives a restart.
(function () {
  'use strict';

  var SCAN_MS = 20000;
  var WINDOW_MS = 90000;   // covers the jitter of two scan periods
  var MEMORY_MAX = 300;
  var MEMORY_KEY = 'ks_reminded_v1';
  var TITLE = '任务提醒';
  var CARRY_MS = 5 * 86400000; // the most a time of day up to 99:99 can carry a date forward

  var DATE_RE = /^(\d{4})-(\d{2})-(\d{2})$/;
  var TIME_RE = /^(\d{1,2}):(\d{2})$/;

  var timer = null;
  // Due instants by task record. Records are replaced, never changed in place, so a record
  // seen before keeps its instant; the check of date and time guards against the odd one
  // that is. Cleared when the local time zone's offset changes.
  var instants = new WeakMap();
  var instantsOffset = null;

  function loadMemory() {
    var list = KS_UTIL.readJson(MEMORY_KEY, null);
    return Array.isArray(list) ? list.filter(function (k) { return typeof k === 'string'; }) : [];
  }

  // A failed write at worst shows a reminder again after a restart.
  function saveMemory(keys) { KS_UTIL.writeJson(MEMORY_KEY, keys.slice(-MEMORY_MAX)); }

  // Local date and time from "YYYY-MM-DD" and "H:mm"; out-of-range values carry over.
  function dueInstant(date, time) {
    var d = DATE_RE.exec(typeof date === 'string' ? date : '');
    var t = TIME_RE.exec(typeof time === 'string' ? time : '');
    if (!d || !t) return null;
    var at = new Date(2000, 0, 1);
    at.setFullYear(Number(d[1]), Number(d[2]) - 1, Number(d[3]));
    at.setHours(Number(t[1]), Number(t[2]), 0, 0);
    var ms = at.getTime();
    return isFinite(ms) ? ms : null;
  }

  function dueOf(task) {
    var hit = instants.get(task);
    if (hit && hit.date === task.date && hit.time === task.time) return hit.at;
    var at = dueInstant(task.date, task.time);
    instants.set(task, { date: task.date, time: task.time, at: at });
    return at;
  }

  function leadMinutes(value) {
    var n = Number(value);
    return isFinite(n) && n > 0 ? n : 0;
  }

  function reminderKey(task) {
    return String(task.id) + '|' + String(task.date) + '|' + String(task.time);
  }

  // A page without the payload store has nothing to remind of.
  function todos() {
    if (!window.KS_STORE) return null;
    var list = KS_STORE.field('todos');
    return Array.isArray(list) ? list : null;
  }


  function deliver(task) {
    var title = task.title == null ? '' : String(task.title);
    var time = task.time == null ? '' : String(task.time);
    KS_UTIL.notifyDesktop(TITLE, title + (time ? '（' + time + '）' : ''));
    KS_UI.toast(TITLE + '：' + title);
  }

  // The reminder sound obeys the notification-sound switch of the local settings.
  function chime() {
    KS_SETTINGS.trigger('notify');
  }

  // Dates before `floor` cannot come due now, even with the carry-over of a time such as
  // "99:99"; comparing the text skips them without building a date.
  function dateFloor(now) {
    var d = new Date(now - WINDOW_MS - CARRY_MS);
    return KS_UTIL.fmtDate(d);
  }

  function isDue(task, now, floor, memory) {
    if (task === null || typeof task !== 'object' || task.done === true) return false;
    if (task.remindBefore === undefined || task.remindBefore === null) return false;
    if (typeof task.date !== 'string' || task.date < floor) return false;
    var due = dueOf(task);
    if (due === null) return false;
    var at = due - leadMinutes(task.remindBefore) * 60000;
    if (now < at || now - at > WINDOW_MS) return false;
    return memory.indexOf(reminderKey(task)) === -1;
  }

  // One scan; returns the number of reminders delivered.
  function scan() {
    var list = todos();
    if (!list) return 0;
    var memory = loadMemory();
    var now = Date.now();
    var offset = new Date(now).getTimezoneOffset();
    if (offset !== instantsOffset) {
      instants = new WeakMap();
      instantsOffset = offset;
    }
    var floor = dateFloor(now);
    var delivered = 0;
    list.forEach(function (task) {
      if (!isDue(task, now, floor, memory)) return;
      memory.push(reminderKey(task));
      delivered++;
      try { deliver(task); } catch (e) { console.error('[reminder] 提醒显示失败', e); }
    });
    if (delivered) {
      saveMemory(memory);
      chime();
    }
    return delivered;
  }

  function safeScan() {
    try { scan(); } catch (e) { console.error('[reminder] 扫描出错', e); }
  }

  function start() {
    if (timer !== null) return;
    timer = setInterval(safeScan, SCAN_MS);
    safeScan();
  }

  function stop() {
    if (timer !== null) clearInterval(timer);
    timer = null;
  }

  window.KS_REMINDER = {
    SCAN_MS: SCAN_MS,
    WINDOW_MS: WINDOW_MS,
    MEMORY_MAX: MEMORY_MAX,
    MEMORY_KEY: MEMORY_KEY,
    start: start,
    stop: stop,
    scan: scan,
    isRunning: function () { return timer !== null; },
  };
})();
