// uses: KS_UTIL, KS_THEME, KS_UI; optional: KS_BRIDGE
// The page's own title bar: drag regions for the host, platform-specific window buttons,
// pin on top (remembered across restarts) and the light/dark switch.
(function () {
  'use strict';

  var PIN_KEY = 'kestrin_win_pinned';
  var DRAG_ATTR = 'data-ks-drag-region';
  var NO_BRIDGE_MSG = '窗口控制只在桌面端生效（浏览器里预览时用不到）';
  var INTERACTIVE = { BUTTON: 1, INPUT: 1, TEXTAREA: 1, A: 1, SELECT: 1 };
  var bound = false;
  var resizeTimer = null;

  function byId(id) { return document.getElementById(id); }

  // The host's window operations; null in a plain browser.
  function win() { return KS_UTIL.callOptional('KS_BRIDGE', 'currentWindow') || null; }
  function available() { return !!win(); }

  // Runs a window operation; failures are ignored.
  function call(op, arg) {
    var w = win();
    if (!w || !w[op]) return Promise.resolve(undefined);
    return Promise.resolve().then(function () { return w[op](arg); }).catch(function () { return undefined; });
  }

  function isInteractive(node, bar) {
    for (var n = node; n && n !== bar; n = n.parentElement) {
      if (INTERACTIVE[n.tagName] || n.hasAttribute('data-no-drag')) return true;
    }
    return false;
  }

  function markDragRegions(bar) {
    bar.setAttribute(DRAG_ATTR, '');
    Array.prototype.forEach.call(bar.querySelectorAll('*'), function (n) {
      if (isInteractive(n, bar)) n.removeAttribute(DRAG_ATTR);
      else n.setAttribute(DRAG_ATTR, '');
    });
  }

  function setPlatform() {
    var ua = (typeof navigator !== 'undefined' && navigator.userAgent) || '';
    var mac = /mac/i.test(ua);
    document.body.classList.remove('platform-mac', 'platform-win');
    document.body.classList.add(mac ? 'platform-mac' : 'platform-win');
  }

  function syncMaxState() {
    var btn = byId('win-max');
    if (!btn) return Promise.resolve();
    if (!available()) {
      btn.innerHTML = KS_UI.icon('winMax', 14);
      return Promise.resolve();
    }
    var w = win();
    return Promise.resolve()
      .then(function () { return w.isMaximized(); })
      .then(function (max) {
        btn.innerHTML = KS_UI.icon(max ? 'winRestore' : 'winMax', 14);
        btn.title = max ? '还原' : '最大化';
      }, function () { /* unknown state: leave the button as it is */ });
  }

  function toggleMax() {
    return call('toggleMaximize').then(syncMaxState);
  }

  function pinned() {
    return KS_UTIL.readText(PIN_KEY) === '1';
  }
  function drawPin(on) {
    var btn = byId('tb-pin');
    if (!btn) return;
    btn.innerHTML = KS_UI.icon('pin', 18);
    btn.classList.toggle('active', on);
    btn.title = on ? '取消置顶' : '窗口置顶';
  }
  function togglePin() {
    var next = !pinned();
    return call('setAlwaysOnTop', next).then(function () {
      KS_UTIL.writeText(PIN_KEY, next ? '1' : '0'); // a failed write is not remembered
      drawPin(next);
      KS_UI.toast(next ? '已置顶主窗口' : '已取消置顶');
    });
  }

  function drawAppearance() {
    var btn = byId('tb-appearance');
    var theme = window.KS_THEME;
    if (!btn || !theme) return;
    var dark = theme.mode() === 'dark';
    btn.innerHTML = KS_UI.icon(dark ? 'moon' : 'sun', 18);
    btn.title = dark ? '切换到浅色模式' : '切换到深色模式';
  }

  // Window buttons do their job only with the host; in a plain browser they explain why not.
  function onWindow(id, action) {
    var btn = byId(id);
    if (!btn) return;
    btn.addEventListener('click', function (e) {
      e.stopPropagation();
      if (!available()) { KS_UI.toast(NO_BRIDGE_MSG); return; }
      action();
    });
  }

  function bindButtons(bar) {
    onWindow('win-min', function () { call('minimize'); });
    onWindow('mac-min', function () { call('minimize'); });
    onWindow('win-max', toggleMax);
    onWindow('mac-max', function () { call('toggleMaximize'); });
    onWindow('win-close', function () { call('close'); });
    onWindow('mac-close', function () { call('close'); });
    onWindow('tb-pin', togglePin);

    var appearance = byId('tb-appearance');
    if (appearance) {
      appearance.addEventListener('click', function () {
        var theme = window.KS_THEME;
        if (!theme) return;
        theme.toggleMode();
        drawAppearance();
        KS_UI.toast(theme.mode() === 'dark' ? '已切换到深色模式' : '已切换到浅色模式');
      });
    }

    // The host's drag-region handler already toggles maximise on a double click of a marked
    // element; toggling here too would undo it. So only unmarked, non-interactive targets
    // toggle here, and every double click redraws the button once the window settled.
    bar.addEventListener('dblclick', function (e) {
      var t = e.target;
      if (!t || isInteractive(t, bar) || !available()) return;
      if (t.hasAttribute && t.hasAttribute(DRAG_ATTR)) setTimeout(syncMaxState, 120);
      else toggleMax();
    });

    window.addEventListener('resize', function () {
      if (resizeTimer) clearTimeout(resizeTimer);
      resizeTimer = setTimeout(function () { resizeTimer = null; syncMaxState(); }, 60);
    });
  }

  function bind() {
    if (bound) return;
    var bar = byId('titlebar');
    if (!bar) return;
    bound = true;
    setPlatform();
    var refresh = byId('tb-refresh');
    if (refresh) refresh.innerHTML = KS_UI.icon('refresh', 18);
    drawAppearance();
    drawPin(pinned());
    var glyphs = { 'win-min': 'winMin', 'win-max': 'winMax', 'win-close': 'close' };
    Object.keys(glyphs).forEach(function (id) { var b = byId(id); if (b) b.innerHTML = KS_UI.icon(glyphs[id], 14); });
    markDragRegions(bar);
    bindButtons(bar);
    syncMaxState();
    var on = pinned();
    drawPin(on);
    if (on && available()) call('setAlwaysOnTop', true);
  }

  window.KS_TITLEBAR = { bind: bind, available: available, syncMaxState: syncMaxState, drawAppearance: drawAppearance };
})();
