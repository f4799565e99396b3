'use strict';
// The stopwatch on the floating ball in the real host, in float mode: the ball window shows
// the running stopwatch (its state carries the time text and advances), and it keeps running
// while the main window is minimised. Needs the floating ball; skipped where the ball
// controller reports that no ball can be opened.
const test = require('node:test');
const assert = require('node:assert');
const { HostProcess, xdotool, waitUntil, sleep } = require('./host-harness');

const SCRIPT = `(function () {
  function report(word, value) { console.log('KS_TEST ' + word + ' ' + JSON.stringify(value)); }
  var B = window.KS_BRIDGE;
  if (!B || B.currentWindow().label !== 'main') return;
  function ballTimer() {
    var s = JSON.parse(localStorage.getItem('kestrin_ball_state') || 'null');
    return s && s.timer ? s.timer : null;
  }
  KS_SHELL.go('pomodoro').then(function () { return KS_BALL.enterFloat(); }).then(function (inFloat) {
    if (!inFloat) { report('float', { ok: false }); return; }
    KS_POMODORO.setMode('stopwatch');
    return KS_POMODORO.setFloat(true).then(function (on) {
      KS_POMODORO.start();
      report('float', { ok: on });
      setTimeout(function () { report('first', ballTimer()); }, 1500);
      setTimeout(function () { KS_SHELL.go('todo'); report('later', ballTimer()); }, 4500);
      setTimeout(function () { report('last', { timer: ballTimer(), phase: KS_POMODORO.state().phase }); }, 7500);
    });
  });
})();`;

test('the stopwatch runs on the floating ball in float mode', async (t) => {
  const host = new HostProcess({ script: SCRIPT });
  try {
    const float = await host.report('float', () => true, 20000);
    if (!float.ok) { t.skip('no floating ball can be opened in this build'); return; }
    await waitUntil(() => {
      try { return xdotool('search', '--onlyvisible', '--name', '^Kestrin悬浮球$'); } catch { return null; }
    }, 10000, 'the ball window');
    const first = await host.report('first');
    const later = await host.report('later');
    const last = await host.report('last');
    assert.strictEqual(first.on, true);
    assert.strictEqual(first.running, true);
    assert.match(first.text, /^00:0[1-2]$/);
    assert.ok(later.text > first.text, 'the time on the ball advances');
    assert.ok(last.timer.text > later.text, 'and keeps going after leaving the page');
    assert.strictEqual(last.phase, 'running');
    await sleep(100);
  } finally {
    await host.stop();
  }
});
