// uses: KS_UTIL, KS_BALL_LOOK; optional: KS_BRIDGE
// The floating-ball window: paints the state the main page stores and sends, lets the user
// drag the ball (remembering where it was left) and opens or closes the quick panel beside
// it on a click or Alt+P. It sends no events and writes no data but its own place.
(function () {
  'use strict';

  var STATE_KEY = 'kestrin_ball_state';
  var POS_KEY = 'kestrin_ball_pos';
  var DRAG_THRESHOLD = 4;
  var SAVE_DELAY_MS = 300;
  var POLL_MS = 4000;
  var LOOK = KS_BALL_LOOK;

  var ball = document.getElementById('ball');
  var num = document.getElementById('num');
  var press = null;        // {x, y, moved} while the button is down
  var latest = null;       // last logical position from the host's move reports
  var lastReport = null;   // its physical position
  var saveTimer = null;
  var toggling = false;

  function bridge() { return window.KS_BRIDGE || null; }
  function noop() {}
  function settled(p) { return Promise.resolve(p).then(function (v) { return v; }, function () { return null; }); }

  // ---------- paint ----------
  function fitFont() {
    var side = Math.min(window.innerWidth || 0, window.innerHeight || 0) || 56;
    num.style.fontSize = LOOK.fontSize(side, num.classList.contains('stopwatch')) + 'px';
  }

  function paint(state) {
    if (!state || typeof state !== 'object') return;
    var brand = KS_UTIL.safeColor(state.brand);
    if (brand) document.documentElement.style.setProperty('--ball-brand', brand);
    var d = LOOK.display(state);
    if (num.textContent !== d.text) num.textContent = d.text;
    num.classList.toggle('stopwatch', d.stopwatch);
    if (ball.title !== d.tooltip) ball.title = d.tooltip;
    fitFont();
  }

  function storedState() { return KS_UTIL.readJson(STATE_KEY, null); }

  // ---------- position memory ----------
  function ratio() { return window.devicePixelRatio > 0 ? window.devicePixelRatio : 1; }

  function savePosition() {
    saveTimer = null;
    var B = bridge();
    var me = B && B.currentWindow ? B.currentWindow() : null;
    var where = lastReport ? Promise.resolve(lastReport) : me ? settled(me.outerPosition()) : Promise.resolve(null);
    var scale = me ? settled(me.scaleFactor()) : Promise.resolve(null);
    Promise.all([where, scale]).then(function (r) {
      var p = r[0], k = Number(r[1]) > 0 ? Number(r[1]) : ratio();
      if (!p || !isFinite(p.x) || !isFinite(p.y)) return;
      KS_UTIL.writeJson(POS_KEY, { x: Math.round(p.x / k), y: Math.round(p.y / k) });
    }).catch(noop);
  }

  function onMoved(p) {
    if (!p) return;
    lastReport = p;
    latest = { x: p.x / ratio(), y: p.y / ratio() };
    clearTimeout(saveTimer);
    saveTimer = setTimeout(savePosition, SAVE_DELAY_MS);
  }

  // ---------- the panel ----------
  function availableScreen() {
    var w = window.screen && screen.availWidth, h = window.screen && screen.availHeight;
    return { width: w > 0 ? w : 1280, height: h > 0 ? h : 800 };
  }

  function panelPlace() {
    var B = bridge();
    var me = B.currentWindow();
    var avail = availableScreen();
    var state = storedState();
    var s = state && Number(state.size) > 0 ? Number(state.size) : 56;
    var origin = LOOK.ballOrigin(latest, { x: window.screenX, y: window.screenY }, KS_UTIL.readJson(POS_KEY, null), avail, s);
    var rect = { x: origin.x, y: origin.y, s: s };
    return Promise.all([settled(me.scaleFactor()), settled(me.currentMonitor())]).then(function (r) {
      var scale = Number(r[0]) > 0 ? Number(r[0]) : ratio();
      return LOOK.panelPosition(rect, LOOK.monitorFor(r[1], scale, rect, avail), avail);
    });
  }

  function panelOptions(pos) {
    return {
      url: 'panel.html', title: 'Kestrin便携窗', width: LOOK.PANEL.width, height: LOOK.PANEL.height, x: pos.x, y: pos.y,
      decorations: false, transparent: true, alwaysOnTop: true, skipTaskbar: true,
      resizable: false, maximizable: false, minimizable: false, shadow: false, focus: true,
    };
  }

  function openPanel(B) {
    return panelPlace().then(function (pos) {
      var handle = B.createWindow('panel', panelOptions(pos));
      handle.once('error', noop);
    });
  }

  // One toggle at a time: a second click while the first is still asking the host would
  // otherwise try to create a second panel.
  function togglePanel() {
    var B = bridge();
    if (!B || !B.createWindow || !B.getWindow || toggling) return Promise.resolve();
    toggling = true;
    return B.getWindow('panel').then(function (w) {
      return w ? settled(w.close()) : openPanel(B);
    }).catch(noop).then(function () { toggling = false; });
  }

  function closePanel() {
    var B = bridge();
    if (!B || !B.getWindow) return;
    B.getWindow('panel').then(function (w) { return w && w.close(); }).catch(noop);
  }

  // ---------- press, drag or click ----------
  function onDown(e) {
    if (e.button !== 0) return;
    e.preventDefault();
    press = { x: e.screenX, y: e.screenY, moved: false };
    ball.classList.add('pressed');
  }
  function onMove(e) {
    if (!press || press.moved) return;
    if (Math.abs(e.screenX - press.x) + Math.abs(e.screenY - press.y) <= DRAG_THRESHOLD) return;
    press.moved = true;
    closePanel();  // its place belongs to where the ball was
    var B = bridge();
    if (B && B.currentWindow) settled(B.currentWindow().startDragging());
  }
  function onUp(e) {
    if (e.button !== 0 || !press) return;
    var wasClick = !press.moved;
    press = null;
    ball.classList.remove('pressed');
    if (wasClick) togglePanel();
  }

  function start() {
    paint(LOOK.freshAtLoad(storedState(), Date.now()));
    window.addEventListener('resize', fitFont);
    document.addEventListener('contextmenu', function (e) { e.preventDefault(); });
    ball.addEventListener('mousedown', onDown);
    window.addEventListener('mousemove', onMove);
    window.addEventListener('mouseup', onUp);
    var B = bridge();
    if (B && B.currentWindow) settled(B.currentWindow().onMoved(onMoved));
    if (B && B.listen) {
      settled(B.listen('ks:ball', function (e) { paint(e && e.payload); }));
      settled(B.listen('ks:ball-panel-toggle', togglePanel));
    }
    setInterval(function () { paint(storedState()); }, POLL_MS);
  }

  start();
})();
