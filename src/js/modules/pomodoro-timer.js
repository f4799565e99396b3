// uses: KS_UTIL, KS_STORE, KS_UI, KS_ACTIONS, KS_POMODORO_MODEL; optional: KS_SETTINGS
// The one timer of the application: focus count-down and stopwatch, their transitions, the
// tick, recording a finished timing and the stopwatch on the floating ball. It runs whether
// or not its page is shown, so a timing started from the quick panel or left running under
// another module finishes on time and is recorded once. The page and the ball only read
// `state()` and call the transitions. Publishes KS_POMODORO.
(function () {
  'use strict';

  var P = KS_POMODORO_MODEL;
  var TICK_MS = 250;

  // `byPage`: the timing in progress was started on the pomodoro page itself (not from the
  // ball or the quick panel), so it ends when that page is left without the ball.
  var t = { mode: 'focus', phase: 'idle', elapsed: 0, startedAt: 0, sid: '', bound: '', floatOn: false, byPage: false };
  var prefs = P.readPrefs(KS_STORE.field('pomodoro'));
  var tick = null;
  var endTimer = null;
  var lastSecond = -1;
  var listeners = [];

  function now() { return Date.now(); }
  function total() { return t.mode === 'focus' ? prefs.focusMin * 60000 : 0; }
  function used() { return P.usedMs(t, now()); }
  function boundTask() {
    if (!t.bound) return null;
    var list = KS_STORE.field('todos');
    for (var i = 0; i < (list || []).length; i++) if (list[i] && list[i].id === t.bound) return list[i];
    return null;
  }
  function state() {
    var u = used(), tot = total(), task = boundTask();
    return {
      mode: t.mode, phase: t.phase, used: u, total: tot, text: P.timeText(P.shownMs(t.mode, u, tot)),
      bound: task ? String(task.title || '') : '', at: now(),
    };
  }
  // `kind`: 'tick' (the dial only) or 'change' (a transition: the whole page).
  function notify(kind) {
    listeners.slice().forEach(function (fn) {
      try { fn(kind); } catch (e) { console.error('[pomodoro]', e); }
    });
  }
  function subscribe(fn) {
    listeners.push(fn);
    return function () { listeners = listeners.filter(function (f) { return f !== fn; }); };
  }

  // ---------- tick ----------
  // Installed while a timing runs; a one-shot timer aimed at the end of a focus session
  // makes a throttled window finish on time as well.
  function startTick() {
    if (!tick) tick = setInterval(onTick, TICK_MS);
    if (endTimer) clearTimeout(endTimer);
    endTimer = t.mode === 'focus' ? setTimeout(onTick, Math.max(0, total() - used()) + 5) : null;
  }
  function stopTick() {
    if (tick) clearInterval(tick);
    if (endTimer) clearTimeout(endTimer);
    tick = null;
    endTimer = null;
  }
  function onTick() {
    if (t.phase !== 'running') { stopTick(); return; }
    if (t.mode === 'focus' && used() >= total()) { settle(true); return; }
    if (t.floatOn) {
      var s = Math.floor(used() / 1000);
      if (s !== lastSecond) pushBall();
    }
    notify('tick');
  }

  // ---------- the ball ----------
  // The floating ball's controller follows the 'pomodoro-ball' event: the stopwatch to show,
  // or null once it leaves the ball.
  function pushBall(settledMs) {
    var ms = settledMs == null ? used() : settledMs;
    lastSecond = Math.floor(ms / 1000);
    KS_UTIL.emit('pomodoro-ball', { timer: { on: true, text: P.timeText(ms), running: t.phase === 'running' } });
  }
  // Resolves to true when the stopwatch is on the ball.
  function setFloat(on) {
    if (!on) {
      if (!t.floatOn) return Promise.resolve(false);
      t.floatOn = false;
      KS_UTIL.emit('pomodoro-ball', { timer: null });
      notify('change');
      return Promise.resolve(false);
    }
    // The controller answers whether the ball shows; a page without one gives no answer.
    var opened = KS_UTIL.emit('pomodoro-ball-open')[0];
    return Promise.resolve(opened || false).catch(function () { return false; }).then(function (ok) {
      if (!ok) {
        t.floatOn = false;
        KS_UI.toast('当前环境不支持悬浮球');
      } else {
        t.floatOn = true;
        pushBall();
        KS_UI.toast('悬浮球已开启，离开页面计时也会继续');
      }
      notify('change');
      return t.floatOn;
    });
  }

  // ---------- transitions ----------
  function afterTransition() {
    if (t.floatOn) pushBall();
    notify('change');
  }
  function withLocal(fn) {
    var local = P.readLocal();
    fn(local);
    P.writeLocal(local);
  }
  function start(opts) {
    if (t.phase !== 'idle') return;
    t.byPage = !!(opts && opts.byPage);
    t.sid = KS_ACTIONS.uid();
    withLocal(function (local) { local[t.sid] = { pauseCount: 0, pauseMs: 0 }; });
    t.elapsed = 0;
    t.startedAt = now();
    t.phase = 'running';
    startTick();
    afterTransition();
  }
  function pause() {
    if (t.phase !== 'running') return;
    t.elapsed = used();
    t.phase = 'paused';
    stopTick();
    var sid = t.sid;
    withLocal(function (local) { P.openPause(local, sid, now()); });
    afterTransition();
  }
  function resume() {
    if (t.phase !== 'paused') return;
    var sid = t.sid;
    withLocal(function (local) { P.closePause(local, sid, now()); });
    t.startedAt = now();
    t.phase = 'running';
    startTick();
    afterTransition();
  }
  function clearTiming() {
    stopTick();
    var sid = t.sid;
    t.phase = 'idle';
    t.elapsed = 0;
    t.sid = '';
    t.byPage = false;
    if (sid) withLocal(function (local) { delete local[sid]; });
  }
  function reset() {
    clearTiming();
    afterTransition();
  }
  function finish() {
    if (t.phase === 'idle') { KS_UI.toast('还没开始计时'); return; }
    settle(false);
  }
  // Switching between count-down and stopwatch drops the timing in progress.
  function setMode(mode) {
    if (mode === t.mode || (mode !== 'focus' && mode !== 'stopwatch')) return;
    if (mode === 'focus' && t.floatOn) setFloat(false);
    var wasTiming = t.phase !== 'idle';
    clearTiming();
    t.mode = mode;
    if (wasTiming) KS_UI.toast('已切换模式，当前计时被重置');
    afterTransition();
  }
  // The page is left: a timing it started itself, with the stopwatch not on the ball, is
  // dropped unrecorded; one started from the ball or the quick panel goes on.
  function pageLeft() {
    if (t.phase === 'idle' || t.floatOn || !t.byPage) return;
    clearTiming();
    afterTransition();
  }
  function bind(taskId) {
    t.bound = taskId ? String(taskId) : '';
    notify('change');
  }

  // ---------- recording ----------
  // A focus timing that overran (a delayed tick) counts the set length, ending when the
  // length was reached.
  function settle(natural) {
    var at = now();
    var ms = used();
    if (t.mode === 'focus' && ms >= total()) {
      at = t.phase === 'running' ? t.startedAt + Math.max(0, total() - t.elapsed) : at;
      ms = total();
    }
    stopTick();
    var minutes = P.minutesOf(ms);
    var sid = t.sid;
    t.phase = 'idle';
    t.elapsed = 0;
    t.sid = '';
    t.byPage = false;
    if (minutes >= 1) record(minutes, at, sid, natural);
    else {
      if (sid) withLocal(function (local) { delete local[sid]; });
      KS_UI.toast('不足 1 分钟，没有记录');
    }
    if (t.floatOn) pushBall(ms);
    notify('change');
  }
  function record(minutes, at, sid, natural) {
    var session = { id: KS_ACTIONS.uid(), at: at, min: minutes, type: t.mode === 'focus' ? 'focus' : 'break' };
    var task = boundTask();
    if (task) { session.todoId = task.id; session.title = String(task.title || ''); }
    KS_ACTIONS.addPomodoroSession(session, P.pickSettings(prefs));
    withLocal(function (local) {
      if (sid) {
        P.closePause(local, sid, at);
        local[session.id] = P.pauseRecord(local, sid);
        delete local[session.id].pauseAt;
        delete local[sid];
      }
      var rec = KS_STORE.field('pomodoro');
      P.prune(local, rec && rec.sessions, '');
    });
    var said = (natural ? '番茄完成 · ' : '已记录 · ') + minutes + ' 分钟';
    KS_UI.toast(said);
    if (natural) KS_UTIL.notifyDesktop('番茄钟', said);
    endTone();
  }

  function endTone() {
    KS_UTIL.callOptional('KS_SETTINGS', 'playTones', [880], { peak: 0.18, fade: 0.35 });
  }

  // ---------- settings ----------
  function getPrefs() { return P.pickSettings(prefs); }
  // Stores a changed setting here and writes all five into the synced record (its other
  // members stay), so that every client times the length this one shows.
  function setPref(key, value) {
    var patch = {};
    patch[key] = value;
    prefs = P.overlaySettings(prefs, patch);
    P.writePrefs(prefs);
    KS_ACTIONS.setPomodoroSettings(P.pickSettings(prefs));
    if (t.phase === 'running') startTick();
    notify('change');
  }

  window.KS_POMODORO = {
    state: state, start: start, pause: pause, resume: resume, reset: reset, pageLeft: pageLeft,
    finish: finish, setMode: setMode, bind: bind, setFloat: setFloat, subscribe: subscribe,
    prefs: getPrefs, setPref: setPref,
    floatOn: function () { return t.floatOn; }, boundId: function () { return t.bound; },
    refreshBall: function () { if (t.floatOn) pushBall(); },
  };
})();
