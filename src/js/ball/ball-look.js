// uses: no other page object
// Rules of the floating-ball window, free of windows and storage: what the ball shows and
// says, its font size, which stored state is still fresh, and where the quick panel opens.
(function () {
  'use strict';

  var PANEL = { width: 348, height: 520 };
  var GAP = 10;
  var MARGIN = 8;
  var STALE_TIMER_MS = 15000;
  var HINT = '按住可以拖走，点一下展开便携窗';

  // {text, stopwatch, tooltip} for a ball state record.
  function display(state) {
    var timer = state && state.timer;
    if (timer && timer.on === true) {
      var shown = timer.text ? String(timer.text) : '00:00';
      return {
        text: shown, stopwatch: true,
        tooltip: '正时钟计时 ' + shown + (timer.running ? '（进行中）' : '（已暂停 / 已归零）') + '\n' + HINT,
      };
    }
    var n = Number(state && state.count);
    if (!isFinite(n) || n < 0) n = 0;
    n = Math.floor(n);
    return {
      text: n > 99 ? '99+' : String(n), stopwatch: false,
      tooltip: (state && state.source === 'current' ? '当前清单' : '智能清单') + '未完成 ' + n + ' 条\n' + HINT,
    };
  }

  function fontSize(side, stopwatch) {
    var n = Number(side) > 0 ? Number(side) : 56;
    return Math.max(10, Math.round(n * (stopwatch ? 0.24 : 0.36)));
  }

  // A stopwatch stored by an earlier run is not shown at load.
  function freshAtLoad(state, now) {
    if (!state || typeof state !== 'object') return null;
    var t = state.timer;
    if (!t || t.on !== true) return state;
    var at = Number(state.at);
    if (at && now - at <= STALE_TIMER_MS) return state;
    var copy = Object.assign({}, state);
    delete copy.timer;
    return copy;
  }

  function finitePair(p) { return !!p && isFinite(p.x) && isFinite(p.y) && typeof p.x === 'number' && typeof p.y === 'number'; }

  // The ball's top-left corner in logical pixels: the last move report, the page's screen
  // coordinates, the stored place, else the default corner of the available screen.
  function ballOrigin(latest, screenXY, stored, avail, s) {
    if (finitePair(latest)) return { x: latest.x, y: latest.y };
    if (finitePair(screenXY) && !(screenXY.x === 0 && screenXY.y === 0)) return { x: screenXY.x, y: screenXY.y };
    if (finitePair(stored)) return { x: stored.x, y: stored.y };
    return { x: avail.width - s - 48, y: avail.height - s - 160 };
  }

  // The monitor in logical pixels: the host's answer, else the available screen when the
  // ball's centre lies on it, else none.
  function monitorFor(answer, scale, rect, avail) {
    if (answer && answer.position && answer.size) {
      var k = scale > 0 ? scale : 1;
      return { x: answer.position.x / k, y: answer.position.y / k, width: answer.size.width / k, height: answer.size.height / k };
    }
    var cx = rect.x + rect.s / 2, cy = rect.y + rect.s / 2;
    if (cx >= 0 && cx <= avail.width && cy >= 0 && cy <= avail.height) return { x: 0, y: 0, width: avail.width, height: avail.height };
    return null;
  }

  // Beside the ball, towards the middle of the monitor, kept 8 px inside it.
  function panelPosition(rect, monitor, avail) {
    var m = monitor || { x: 0, y: 0, width: avail.width, height: avail.height };
    var right = rect.x + rect.s / 2 > m.x + m.width / 2;
    var bottom = rect.y + rect.s / 2 > m.y + m.height / 2;
    var x = right ? rect.x - PANEL.width - GAP : rect.x + rect.s + GAP;
    var y = bottom ? rect.y + rect.s - PANEL.height : rect.y;
    if (monitor) {
      x = Math.min(Math.max(x, m.x + MARGIN), m.x + m.width - PANEL.width - MARGIN);
      y = Math.min(Math.max(y, m.y + MARGIN), m.y + m.height - PANEL.height - MARGIN);
    }
    return { x: Math.round(x), y: Math.round(y) };
  }

  window.KS_BALL_LOOK = {
    PANEL: PANEL, display: display, fontSize: fontSize, freshAtLoad: freshAtLoad,
    ballOrigin: ballOrigin, monitorFor: monitorFor, panelPosition: panelPosition,
  };
})();
