// uses: KS_UTIL, KS_BALL_MODEL, KS_SETTINGS, KS_STORE; optional: KS_ACTIONS, KS_POMODORO,
//   KS_UI, KS_CLOUD, KS_BRIDGE
// Floating-ball controller (KS_BALL): opens, resizes and closes the ball window as the work
// mode requires, pushes the ball state to the ball and the quick panel (Web Storage for the
// first paint, "ks:ball" for live updates), and carries out the panel's commands here, so
// that the main page stays the only writer of data. It follows the settings, the theme, the
// task list's scope and the pomodoro stopwatch through their events; none of them names it.
(function () {
  'use strict';

  var STATE_KEY = 'kestrin_ball_state';
  var POS_KEY = 'kestrin_ball_pos';
  var ICONS_KEY = 'kestrin_checkin_icons_v1';
  var DEFAULT_BRAND = '#5900FE';
  var BEAT_MS = 1000;
  var PANEL_CHECK_EVERY = 10;   // beats between asking whether the panel window still exists
  var PUSH_AFTER_CREATE_MS = 300;
  var PUSH_AFTER_COMMAND_MS = 40;
  var CREATE_WAIT_MS = 5000;    // longest wait for the host to report the new window

  var inited = false;
  var queue = Promise.resolve();  // window openings and closings, one after another
  var pending = null;             // the opening in progress, shared by concurrent callers
  var syncing = null;
  var syncAgain = false;
  var panelOpen = false;
  var beat = null;
  var beats = 0;
  var extra = null;
  var scope = null;               // the task list's current list, as last announced
  var iconMap = {};
  var iconsTried = false;

  function noop() {}
  function bridge() { return window.KS_BRIDGE || null; }
  function ignore(p) { try { return Promise.resolve(p).catch(noop); } catch (e) { return Promise.resolve(); } }
  function settings() { return KS_SETTINGS.get(); }
  function ballSize() {
    var s = Number(settings().ballSize);
    return isFinite(s) ? Math.min(80, Math.max(40, Math.round(s))) : 56;
  }
  function payload() { return KS_STORE.read() || {}; }
  function enqueue(step) {
    var run = queue.then(step);
    queue = run.catch(noop);
    return run;
  }

  // ---------- state ----------
  function brand() {
    var v = '';
    try { v = getComputedStyle(document.documentElement).getPropertyValue('--brand').trim(); } catch (e) { v = ''; }
    return KS_UTIL.safeColor(v) || DEFAULT_BRAND;
  }
  function theme() {
    var stored = KS_UTIL.readText('kestrin_theme_mode');
    if (stored === 'dark' || stored === 'light') return stored;
    return document.documentElement.getAttribute('data-theme') === 'dark' ? 'dark' : 'light';
  }
  function countFor(source) {
    return KS_BALL_MODEL.countFor(source, scope, payload().todos);
  }
  function pomoState() {
    try { return KS_UTIL.callOptional('KS_POMODORO', 'state') || null; } catch (e) { return null; }
  }
  function resolveAsset(path) {
    try { return KS_UTIL.callOptional('KS_UI', 'resolveAssetUrl', path) || null; } catch (e) { return null; }
  }

  function buildState() {
    var s = settings();
    var now = Date.now();
    var state = {
      count: countFor(s.ballNumber), source: s.ballNumber === 'current' ? 'current' : 'smart',
      size: ballSize(), mode: s.workMode === 'float' ? 'float' : 'window', brand: brand(), theme: theme(), at: now,
    };
    if (extra) Object.keys(extra).forEach(function (k) { state[k] = extra[k]; });
    if (panelOpen) {
      state.panel = KS_BALL_MODEL.snapshot(payload(), new Date(now), { iconMap: iconMap, resolve: resolveAsset, pomo: pomoState() });
    }
    return state;
  }

  function pushState() {
    var state;
    try { state = buildState(); } catch (e) { console.error('[ball] 状态生成失败', e); return; }
    KS_UTIL.writeJson(STATE_KEY, state);
    var B = bridge();
    if (!B || !B.emit) return;
    ignore(B.emit('ks:ball', state));
  }

  function setExtra(v) {
    extra = v && typeof v === 'object' ? v : null;
    pushState();
  }

  // ---------- opening and closing ----------
  function monitors() {
    var B = bridge();
    if (!B || !B.allMonitors) return Promise.resolve([]);
    return Promise.resolve().then(function () { return B.allMonitors(); }).then(function (m) { return Array.isArray(m) ? m : []; }, function () { return []; });
  }

  function ballOptions(s, pos) {
    return {
      url: 'ball.html', title: 'Kestrin悬浮球', width: s, height: s, x: Math.round(pos.x), y: Math.round(pos.y),
      decorations: false, transparent: true, alwaysOnTop: true, skipTaskbar: true,
      resizable: false, maximizable: false, minimizable: false, shadow: false, focus: false,
    };
  }

  // Resolves once the host says the window exists (true) or could not be made (false).
  function created(handle) {
    return new Promise(function (resolve) {
      var settle = function (ok) { clearTimeout(timer); resolve(ok); };
      var timer = setTimeout(function () {
        bridge().getWindow('ball').then(function (w) { resolve(!!w); }, function () { resolve(false); });
      }, CREATE_WAIT_MS);
      handle.once('created', function () { settle(true); });
      handle.once('error', function (e) { console.error('[ball] 悬浮球窗口创建失败', e); settle(false); });
    });
  }

  function createBall(B, s) {
    var screenSize = { width: window.screen && screen.availWidth, height: window.screen && screen.availHeight };
    return monitors().then(function (mons) {
      var pos = KS_BALL_MODEL.openingPosition(s, screenSize, KS_UTIL.readJson(POS_KEY, null), mons);
      var handle;
      try { handle = B.createWindow('ball', ballOptions(s, pos)); } catch (e) { return false; }
      return created(handle).then(function (ok) {
        if (ok) setTimeout(pushState, PUSH_AFTER_CREATE_MS);
        return ok;
      });
    });
  }

  function openOnce() {
    var B = bridge();
    if (!B || !B.createWindow || !B.getWindow) return Promise.resolve(false);
    var s = ballSize();
    return B.getWindow('ball').catch(function () { return null; }).then(function (win) {
      if (!win) return createBall(B, s);
      return ignore(win.setSize({ width: s, height: s }))
        .then(function () { return ignore(win.show()); })
        .then(function () { pushState(); return true; });
    });
  }

  function open() {
    if (pending) return pending;
    var mine = enqueue(openOnce).catch(function (e) { console.error('[ball] 打开悬浮球失败', e); return false; })
      .then(function (ok) { pending = null; return ok; });
    pending = mine;
    return mine;
  }

  function closeBallWindow() {
    var B = bridge();
    if (!B || !B.getWindow) return Promise.resolve();
    return B.getWindow('ball').then(function (w) { return w ? w.close() : null; }).catch(noop);
  }

  // Waits for an opening in progress, so that a ball still being created is not left behind.
  function close() {
    return enqueue(function () { return closePanel().then(closeBallWindow); });
  }

  function closePanel() {
    setPanelOpen(false);
    var B = bridge();
    if (!B || !B.getWindow) return Promise.resolve();
    return B.getWindow('panel').then(function (w) { return w ? w.close() : null; }).catch(noop);
  }

  // Follows the work mode. A call while one runs is not dropped: the settings may have
  // changed meanwhile, so the mode is followed once more when the running one ends.
  function sync() {
    if (syncing) { syncAgain = true; return syncing; }
    syncAgain = false;
    var follow = settings().workMode === 'float' ? open() : close();
    syncing = Promise.resolve(follow).catch(noop).then(function () {
      syncing = null;
      if (syncAgain) return sync();
    });
    return syncing;
  }

  function mainWindow() {
    var B = bridge();
    return B && B.getWindow ? B.getWindow('main').catch(function () { return null; }) : Promise.resolve(null);
  }

  function showMain() {
    return mainWindow().then(function (w) {
      if (!w) return;
      return ignore(w.show()).then(function () { return ignore(w.unminimize()); }).then(function () { return ignore(w.setFocus()); });
    });
  }

  function enterFloat() {
    return open().then(function (ok) {
      if (!ok) return false;
      return mainWindow().then(function (w) { return w ? ignore(w.minimize()) : null; }).then(function () { return true; });
    });
  }

  function enterWindow() {
    return close().then(showMain).then(function () { return true; });
  }

  // ---------- the panel's open flag ----------
  function stopBeat() {
    if (beat) clearInterval(beat);
    beat = null;
    beats = 0;
  }
  function onBeat() {
    pushState();
    beats++;
    if (beats % PANEL_CHECK_EVERY !== 0) return;
    var B = bridge();
    if (!B || !B.getWindow) return;
    B.getWindow('panel').then(function (w) { if (!w) setPanelOpen(false); }, noop);
  }
  function setPanelOpen(v) {
    var next = !!v;
    if (next === panelOpen) return;
    panelOpen = next;
    stopBeat();
    if (!next) return;
    loadIcons();
    pushState();
    beat = setInterval(onBeat, BEAT_MS);
  }
  // A panel that starts asks for data; it gets a snapshot at once even when the flag was
  // already set (a panel reopened without its closing message).
  function onPanelMessage(e) {
    var open = !!(e && e.payload && e.payload.open);
    if (open && panelOpen) pushState();
    setPanelOpen(open);
  }

  // ---------- check-in icon map ----------
  function loadIcons() {
    var stored = KS_UTIL.readJson(ICONS_KEY, null);
    if (stored && typeof stored === 'object' && !Array.isArray(stored)) iconMap = stored;
    if (iconsTried) return;
    var cloud = window.KS_CLOUD;
    var configured = false;
    try { configured = !!(cloud && cloud.isConfigured && cloud.isConfigured()); } catch (e) { configured = false; }
    if (!configured) return;
    iconsTried = true;
    Promise.resolve().then(function () { return cloud.api('GET', '/catalog/checkin-icons'); }).then(function (r) {
      if (!r || !r.ok || !Array.isArray(r.icons)) { iconsTried = false; return; }
      var map = {};
      r.icons.forEach(function (i) { if (i && i.emoji && i.image) map[String(i.emoji)] = String(i.image); });
      iconMap = map;
      KS_UTIL.writeJson(ICONS_KEY, map);
      if (panelOpen) pushState();
    }, function () { iconsTried = false; });
  }

  // ---------- the panel's commands ----------
  function openTask(id) {
    return KS_BALL_MODEL.openTasks(payload().todos).filter(function (t) { return String(t.id) === String(id); })[0] || null;
  }
  function present(v) { return v != null && v !== ''; }

  var COMMANDS = {
    'todo:add': function (a) {
      var title = String(a.title == null ? '' : a.title).trim();
      if (title) KS_ACTIONS.addTodo({ title: title });
    },
    // Only an open task is completed: a stale snapshot or a second click must not reopen it.
    'todo:toggle': function (a) {
      var task = present(a.id) ? openTask(a.id) : null;
      if (task) KS_ACTIONS.toggleTodo(task.id);
    },
    'checkin:toggle': function (a) { if (present(a.id)) KS_ACTIONS.toggleCheckin(a.id); },
    'pomo:toggle': function () {
      var phase = (pomoState() || {}).phase;
      var op = phase === 'running' ? 'pause' : phase === 'paused' ? 'resume' : 'start';
      KS_UTIL.callOptional('KS_POMODORO', op);
    },
    'pomo:reset': function () { KS_UTIL.callOptional('KS_POMODORO', 'reset'); },
    'open:main': function () { return showMain(); },
  };

  function onCommand(e) {
    var msg = (e && e.payload) || {};
    var run = Object.prototype.hasOwnProperty.call(COMMANDS, msg.cmd) ? COMMANDS[msg.cmd] : null;
    var args = msg.args && typeof msg.args === 'object' ? msg.args : {};
    try {
      if (run) ignore(run(args));
    } catch (err) {
      console.error('[ball] 便携窗动作失败', err);
    }
    setTimeout(pushState, PUSH_AFTER_COMMAND_MS);
  }

  // ---------- what the page's other scripts announce ----------
  function onScope(next) {
    var before = scope && scope.count;
    scope = next && typeof next === 'object' ? next : null;
    if (settings().ballNumber === 'current' && (scope && scope.count) !== before) pushState();
  }
  // The stopwatch leaving the ball lets the ball go unless the work mode keeps it.
  function onPomodoro(d) {
    var timer = d && d.timer;
    setExtra(timer ? { timer: timer } : null);
    if (!timer && settings().workMode !== 'float') close();
  }
  function follow() {
    KS_SETTINGS.subscribe(function () { ignore(sync()); });
    KS_UTIL.on('theme', function () { pushState(); });
    KS_UTIL.on('todo-scope', onScope);
    KS_UTIL.on('pomodoro-ball', onPomodoro);
    KS_UTIL.on('pomodoro-ball-open', open);
  }

  function init() {
    if (inited) return;
    inited = true;
    follow();
    ignore(sync());
    loadIcons();
    var B = bridge();
    if (!B || !B.listen) return;
    ignore(B.listen('ks:ball-open-main', function () { showMain(); }));
    ignore(B.listen('ks:ball-cmd', onCommand));
    ignore(B.listen('ks:ball-panel', onPanelMessage));
  }

  window.KS_BALL = {
    init: init, sync: sync, open: open, close: close, closePanel: closePanel,
    enterFloat: enterFloat, enterWindow: enterWindow, showMain: showMain,
    pushState: pushState, setExtra: setExtra, countFor: countFor,
  };
})();
