// uses: KS_UTIL, KS_PANEL_MODEL, KS_PANEL_VIEWS; optional: KS_BRIDGE
// The quick panel window: draws the snapshot the main page sends while the panel is open and
// sends every wish back as a command ("ks:ball-cmd"); it never writes data itself.
(function () {
  'use strict';

  var STATE_KEY = 'kestrin_ball_state';
  var TAB_KEY = 'kestrin_panel_tab';
  var CLOCK_MS = 250;
  var FOCUS_DELAY_MS = 200;
  var M = KS_PANEL_MODEL;

  var state = null;
  var tab = 'todo';
  var lastSig = '';
  var focused = true;
  var hovered = false;
  var clockTimer = null;

  function $(id) { return document.getElementById(id); }
  function bridge() { return window.KS_BRIDGE || null; }
  function noop() {}
  function settled(p) { try { return Promise.resolve(p).catch(noop); } catch (e) { return Promise.resolve(); } }
  function emit(event, payload) {
    var B = bridge();
    if (B && B.emit) settled(B.emit(event, payload));
  }
  function command(cmd, args) { emit('ks:ball-cmd', { cmd: cmd, args: args || {} }); }
  function ownBase() { return location.href; }

  // ---------- look ----------
  function applyTheme() {
    var mode = KS_UTIL.readText('kestrin_theme_mode') === 'dark' ? 'dark' : 'light';
    var root = document.documentElement;
    if (root.getAttribute('data-theme') !== mode) root.setAttribute('data-theme', mode);
    var brand = state && KS_UTIL.safeColor(state.brand);
    if (brand) root.style.setProperty('--accent', brand);
  }

  function applyDim() { document.body.classList.toggle('dim', !focused && !hovered); }

  // ---------- drawing ----------
  function drawTabs(count) {
    Array.prototype.forEach.call(document.querySelectorAll('.pn-tab'), function (b) {
      var key = b.getAttribute('data-tab');
      b.classList.toggle('on', key === tab);
      if (key === 'todo') b.textContent = '待办' + (count > 0 ? ' ' + count : '');
    });
  }

  function paintClock() {
    var clock = $('pn-clock');
    var snap = state && state.panel;
    if (!clock || tab !== 'focus' || !snap || !snap.pomo) return;
    var text = M.clockText(snap.pomo, Date.now());
    if (clock.textContent !== text) clock.textContent = text;
  }

  // The clock ticks only while a running timer is on screen: a paused or absent one is drawn
  // with each push, and an idle panel wakes for nothing.
  function followClock() {
    var pomo = state && state.panel && state.panel.pomo;
    var live = tab === 'focus' && !!pomo && pomo.phase === 'running';
    if (live && !clockTimer) clockTimer = setInterval(paintClock, CLOCK_MS);
    if (!live && clockTimer) { clearInterval(clockTimer); clockTimer = null; }
  }

  function render() {
    applyTheme();
    followClock();
    var snap = state && state.panel;
    if (!snap) return;
    $('pn-date').textContent = M.dateLabel(snap.today);
    var count = Number(snap.count) || 0;
    $('ft-count').textContent = '未完成 ' + count + ' 项';
    drawTabs(count);
    var quote = tab === 'plan' ? M.quoteOf(KS_UTIL.readJson('kestrin_last_quote', null)) : null;
    var sig = M.signature(tab, snap, quote);
    if (sig !== lastSig) {
      lastSig = sig;
      var body = $('pn-body');
      var scroll = body.scrollTop;
      body.innerHTML = KS_PANEL_VIEWS.body(tab, snap, quote, ownBase());
      body.scrollTop = scroll;
    }
    paintClock();
  }

  function selectTab(key) {
    if (!M.isTab(key)) return;
    tab = key;
    KS_UTIL.writeText(TAB_KEY, key);
    lastSig = '';
    drawTabs(Number(state && state.panel && state.panel.count) || 0);
    render();
  }

  // ---------- gestures ----------
  function quickAdd() {
    var input = $('quick-input');
    var title = input.value.trim();
    if (!title) return;
    command('todo:add', { title: title });
    input.value = '';
    input.focus();
  }

  function closeSelf() {
    emit('ks:ball-panel', { open: false });
    var B = bridge();
    if (B && B.currentWindow) settled(B.currentWindow().close());
  }

  function onClick(e) {
    var t = e.target.closest ? e.target.closest('[data-act], [data-tab], button') : null;
    if (!t) return;
    if (t.hasAttribute('data-tab')) return selectTab(t.getAttribute('data-tab'));
    if (t.id === 'btn-collapse') return closeSelf();
    if (t.id === 'btn-main' || t.id === 'ft-open') { command('open:main'); return closeSelf(); }
    if (t.id === 'quick-add') return quickAdd();
    var act = t.getAttribute('data-act');
    if (act === 'todo') command('todo:toggle', { id: t.getAttribute('data-id') });
    else if (act === 'checkin') command('checkin:toggle', { id: t.getAttribute('data-id') });
    else if (act === 'pomo-toggle') command('pomo:toggle');
    else if (act === 'pomo-reset') command('pomo:reset');
  }

  function onKeyDown(e) {
    if (e.target.id !== 'quick-input' || e.key !== 'Enter' || e.isComposing) return;
    e.preventDefault();
    quickAdd();
  }

  function watchFocus() {
    focused = document.hasFocus();
    window.addEventListener('focus', function () { focused = true; applyDim(); });
    window.addEventListener('blur', function () { focused = false; applyDim(); });
    var root = document.documentElement;  // enter and leave do not bubble: the root gets its own
    root.addEventListener('mouseenter', function () { hovered = true; applyDim(); });
    root.addEventListener('mouseleave', function () { hovered = false; applyDim(); });
    var B = bridge();
    if (B && B.currentWindow) settled(B.currentWindow().onFocusChanged(function (f) { focused = !!f; applyDim(); }));
    applyDim();
  }

  function start() {
    var stored = KS_UTIL.readText(TAB_KEY);
    if (M.isTab(stored)) tab = stored;
    state = KS_UTIL.readJson(STATE_KEY, null);
    drawTabs(0);
    render();
    watchFocus();
    document.addEventListener('click', onClick);
    document.addEventListener('keydown', onKeyDown);
    document.addEventListener('contextmenu', function (e) { e.preventDefault(); });
    var B = bridge();
    if (B && B.listen) {
      settled(B.listen('ks:ball', function (e) {
        state = e && e.payload && typeof e.payload === 'object' ? e.payload : state;
        render();
      }));
    }
    // Asks the main page for a snapshot now: it pushes only on data changes otherwise.
    emit('ks:ball-panel', { open: true });
    window.addEventListener('pagehide', function () { emit('ks:ball-panel', { open: false }); });
    // Another window changing the theme is seen through Web Storage's event.
    window.addEventListener('storage', function (e) { if (!e.key || e.key === 'kestrin_theme_mode') applyTheme(); });
    setTimeout(function () { $('quick-input').focus(); }, FOCUS_DELAY_MS);
  }

  start();
})();
