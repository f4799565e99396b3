// uses: KS_STORE, KS_UI, KS_VIEW, KS_DD, KS_MODULES, KS_POMODORO, KS_POMODORO_MODEL, KS_POMODORO_STATS
// The pomodoro page: the two timers with their dial, the task picker and the ball switch,
// and the statistics page. The timing itself belongs to KS_POMODORO and goes on while
// this page is not shown. Publishes KS_MODULES.pomodoro.
(function () {
  'use strict';

  var P = KS_POMODORO_MODEL;
  var html = KS_VIEW.html;
  var iconHtml = KS_VIEW.iconHtml;
  var R = 145;
  var CIRC = 2 * Math.PI * R;

  var view = null;
  var root = null;
  var unsubscribeTimer = null;
  var page = { stats: false };

  function dialOffset(s) {
    return (CIRC * (1 - P.progress(s.mode, s.used, s.total))).toFixed(1);
  }
  function primaryLabel(phase) { return phase === 'running' ? '暂停' : phase === 'paused' ? '继续' : '开始'; }

  function timerHtml() {
    var s = KS_POMODORO.state();
    var focus = s.mode === 'focus';
    return html`<div class="pomo-page">
<div class="pomo-head"><div class="pomo-modes"><button type="button" class="pomo-mode${focus ? ' active' : ''}" data-mode="focus">番茄钟</button><button type="button" class="pomo-mode${focus ? '' : ' active'}" data-mode="stopwatch">正时钟</button></div>
<div class="pomo-tools">${focus ? '' : html`<label class="pomo-float" title="把正时钟计时放到桌面悬浮球上，离开页面也继续"><span>悬浮球</span><input type="checkbox" class="pomo-float-switch"${KS_POMODORO.floatOn() ? html` checked` : ''}></label>`}<button type="button" class="icon-btn pomo-open-stats" title="统计">${iconHtml('chart', 18)}</button></div></div>
<div class="pomo-bind-wrap dd-wrap"><button type="button" class="pomo-bind">专注${s.bound ? '：' + s.bound : ''}${iconHtml('chevronRight', 14)}</button></div>
<svg class="pomo-dial" viewBox="0 0 316 316" width="316" height="316"><circle class="pomo-track" cx="158" cy="158" r="${R}" fill="none" stroke-width="26"></circle><circle class="pomo-arc" cx="158" cy="158" r="${R}" fill="none" stroke-width="26" stroke-linecap="round" transform="rotate(-90 158 158)" stroke-dasharray="${CIRC.toFixed(1)}" stroke-dashoffset="${dialOffset(s)}"></circle><text class="pomo-time" x="158" y="158" text-anchor="middle" dominant-baseline="central">${s.text}</text></svg>
<div class="pomo-actions"><button type="button" class="btn primary pomo-primary">${primaryLabel(s.phase)}</button><button type="button" class="btn pomo-finish">完成</button></div></div>`;
  }

  function render() {
    if (!root) return;
    if (page.stats) { KS_POMODORO_STATS.render(root, statsCtx()); return; }
    KS_VIEW.setHtml(root, timerHtml());
    // A click flips the box before the ball answers; the timer's word is the one shown.
    var sw = root.querySelector('.pomo-float-switch');
    if (sw) sw.checked = KS_POMODORO.floatOn();
  }
  // A tick repaints the dial only.
  function repaintDial() {
    if (!root || page.stats) return;
    var s = KS_POMODORO.state();
    var arc = root.querySelector('.pomo-arc');
    var txt = root.querySelector('.pomo-time');
    if (arc) arc.setAttribute('stroke-dashoffset', dialOffset(s));
    if (txt && txt.textContent !== s.text) txt.textContent = s.text;
  }
  function statsCtx() {
    return { back: function () { page.stats = false; render(); }, redraw: render };
  }

  function openPicker(btn) {
    var tasks = P.pickerTasks(KS_STORE.field('todos'));
    if (!tasks.length) { KS_UI.toast('没有未完成的任务可以绑定'); return; }
    var bound = KS_POMODORO.boundId();
    var items = [{ key: '', label: '不绑定任务', active: !bound }].concat(tasks.map(function (t) {
      return { key: t.id, label: String(t.title || '') || '(无标题)', active: t.id === bound };
    }));
    KS_DD.open(btn, items, { align: 'anchor', cls: 'pomo-picker', onPick: function (k) { KS_POMODORO.bind(k); } });
  }

  function onClick(e) {
    if (page.stats) { KS_POMODORO_STATS.onClick(e, statsCtx()); return; }
    var t = e.target;
    var el;
    if ((el = t.closest('[data-mode]'))) { KS_POMODORO.setMode(el.getAttribute('data-mode')); return; }
    if (t.closest('.pomo-open-stats')) { page.stats = true; render(); return; }
    if ((el = t.closest('.pomo-bind'))) { openPicker(el); return; }
    if (t.closest('.pomo-primary')) {
      var phase = KS_POMODORO.state().phase;
      if (phase === 'running') KS_POMODORO.pause();
      else if (phase === 'paused') KS_POMODORO.resume();
      else KS_POMODORO.start({ byPage: true });
      return;
    }
    if (t.closest('.pomo-finish')) KS_POMODORO.finish();
  }
  function onChange(e) {
    if (e.target.classList.contains('pomo-float-switch')) KS_POMODORO.setFloat(e.target.checked);
  }

  function mount(body, api) {
    unmount();
    page.stats = false;
    api.setTop({});
    root = body;
    view = KS_VIEW.mount(body, {
      // The store matters only to the statistics; the timer page follows KS_POMODORO.
      render: function () { if (page.stats) render(); },
      events: { click: onClick, change: onChange },
      passive: { pointermove: function (e) { if (page.stats) KS_POMODORO_STATS.onHover(e); } },
      capture: { pointerleave: function (e) { if (page.stats) KS_POMODORO_STATS.onLeave(e); } },
    });
    render();
    unsubscribeTimer = KS_POMODORO.subscribe(function (kind) {
      if (kind === 'tick') repaintDial(); else render();
    });
    KS_POMODORO.refreshBall();
  }
  function unmount() {
    if (unsubscribeTimer) unsubscribeTimer();
    unsubscribeTimer = null;
    if (root) KS_POMODORO.pageLeft();
    KS_POMODORO_STATS.stop();
    if (view) view.unmount();
    view = null;
    root = null;
  }

  window.KS_MODULES = window.KS_MODULES || {};
  window.KS_MODULES.pomodoro = { id: 'pomodoro', name: '番茄', icon: 'clock', mount: mount, unmount: unmount };
})();
