'use strict';
// The pomodoro in the real host: a one-minute focus session started while the main window
// is shown finishes on time after the window is hidden, its desktop notification reaches the
// private session bus, and exactly one session is stored.
const test = require('node:test');
const assert = require('node:assert');
const { HostProcess, xdotool, geometry, waitUntil, mainWindow, sleep, startNotificationServer } = require('./host-harness');

const SCRIPT = `(function () {
  function report(word, value) { console.log('KS_TEST ' + word + ' ' + JSON.stringify(value)); }
  var B = window.KS_BRIDGE;
  if (!B || B.currentWindow().label !== 'main') return;
  KS_POMODORO.setPref('focusMin', 1);
  KS_SHELL.go('pomodoro').then(function () {
    KS_POMODORO.start();
    report('started', { at: Date.now(), phase: KS_POMODORO.state().phase });
  });
  var seen = 0;
  setInterval(function () {
    var stored = JSON.parse(localStorage.getItem('kestrin_payload_v1') || '{}').pomodoro;
    var n = stored && stored.sessions ? stored.sessions.length : 0;
    if (n !== seen) { seen = n; report('stored', { sessions: stored.sessions, hidden: document.hidden }); }
  }, 1000);
})();`;

test('a one-minute focus session finishes while the main window is hidden', async () => {
  const { server, received } = await startNotificationServer();
  const host = new HostProcess({ script: SCRIPT });
  try {
    const started = await host.report('started');
    assert.strictEqual(started.phase, 'running');
    const wid = await mainWindow(host);
    await waitUntil(() => geometry(wid).mapped, 5000, 'the main window');
    xdotool('key', 'alt+h');
    await waitUntil(() => !geometry(wid).mapped, 5000, 'Alt+H to hide the main window');

    const note = await waitUntil(() => received.find((r) => r.summary), 90000, 'the end-of-session notification');
    assert.deepStrictEqual({ app: note.app, summary: note.summary, body: note.body },
      { app: 'Kestrin待办', summary: '番茄钟', body: '番茄完成 · 1 分钟' });
    assert.ok(note.at >= started.at + 60000 - 1000, 'not before the minute is up');
    assert.ok(note.at <= started.at + 60000 + 15000, `on time (${note.at - started.at - 60000} ms late)`);
    assert.strictEqual(geometry(wid).mapped, false, 'the window stayed hidden');

    const stored = await host.report('stored', (v) => v.sessions.length > 0, 20000);
    assert.strictEqual(stored.sessions.length, 1);
    assert.strictEqual(stored.sessions[0].min, 1);
    assert.strictEqual(stored.sessions[0].type, 'focus');
    assert.ok(Math.abs(stored.sessions[0].at - (started.at + 60000)) < 100, 'ends when the minute was reached');
    await sleep(3000);
    assert.strictEqual(received.filter((r) => r.summary).length, 1, 'one notification, one session');
    assert.strictEqual(host.reports.filter((r) => r.word === 'stored').length, 1);
  } finally {
    await host.stop();
    server.kill();
  }
});
