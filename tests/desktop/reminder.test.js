'use strict';
// Due-time reminders in the real host: the main page's scan keeps running while the main
// window is hidden and while it is minimised, and each reminder reaches the desktop
// notification service of the private session bus.
const test = require('node:test');
const assert = require('node:assert');
const {
  HostProcess, xdotool, geometry, waitUntil, mainWindow, sleep, startNotificationServer,
} = require('./host-harness');

// Seeds two tasks through the write operations: the first comes due at the first whole
// minute at least 15 s away, the second (15 minutes' lead, shown one minute later) after it.
const SCRIPT = `(function () {
  function report(word, value) { console.log('KS_TEST ' + word + ' ' + JSON.stringify(value)); }
  var B = window.KS_BRIDGE;
  if (!B || B.currentWindow().label !== 'main') return;
  function pad(n) { return (n < 10 ? '0' : '') + n; }
  function parts(ms) {
    var d = new Date(ms);
    return { date: d.getFullYear() + '-' + pad(d.getMonth() + 1) + '-' + pad(d.getDate()), time: pad(d.getHours()) + ':' + pad(d.getMinutes()) };
  }
  var now = Date.now();
  var first = Math.ceil((now + 15000) / 60000) * 60000;
  var a = parts(first), b = parts(first + 16 * 60000);
  KS_ACTIONS.addTodo({ title: '站会', date: a.date, time: a.time, remindBefore: 0 });
  KS_ACTIONS.addTodo({ title: '交周报', date: b.date, time: b.time, remindBefore: 15 });
  report('seeded', { now: now, first: first, a: a, b: b, running: !!(window.KS_REMINDER && KS_REMINDER.isRunning()) });
})();`;

test('reminders come due while the main window is hidden, then while it is minimised', async () => {
  const { server, received } = await startNotificationServer();
  const host = new HostProcess({ script: SCRIPT });
  try {
    const seeded = await host.report('seeded');
    assert.strictEqual(seeded.running, true, 'the frame started the reminder scan');
    const wid = await mainWindow(host);
    await waitUntil(() => geometry(wid).mapped, 5000, 'the main window');

    xdotool('key', 'alt+h');
    await waitUntil(() => !geometry(wid).mapped, 5000, 'Alt+H to hide the main window');
    assert.deepStrictEqual(received.filter((r) => r.summary), [], 'nothing is due yet');

    // The first reminder: due at `first`, delivered by the next scan (every 20 s) after it.
    const wait = (ms) => Math.max(0, ms - Date.now() + seeded.now) + 40000;
    const first = await waitUntil(() => received.find((r) => r.summary), wait(seeded.first - seeded.now), 'the first reminder');
    assert.deepStrictEqual({ app: first.app, summary: first.summary, body: first.body },
      { app: 'Kestrin待办', summary: '任务提醒', body: `站会（${seeded.a.time}）` });
    assert.strictEqual(geometry(wid).mapped, false, 'the window stayed hidden');
    assert.ok(first.at >= seeded.first - 1000, 'not before its due time');

    // Shown again, then minimised: the second reminder (15 minutes' lead) still arrives.
    xdotool('key', 'alt+h');
    await waitUntil(() => geometry(wid).mapped, 5000, 'Alt+H to show the main window');
    xdotool('windowminimize', wid);
    await waitUntil(() => !geometry(wid).mapped, 5000, 'the window to be minimised');
    const second = await waitUntil(() => received.filter((r) => r.summary)[1], wait(seeded.first + 60000 - seeded.now), 'the second reminder');
    assert.strictEqual(second.body, `交周报（${seeded.b.time}）`);
    assert.strictEqual(geometry(wid).mapped, false, 'the window stayed minimised');
    assert.ok(second.at >= seeded.first + 60000 - 1000, 'not before its reminder instant');
    await sleep(21000);
    assert.strictEqual(received.filter((r) => r.summary).length, 2, 'each reminder once, also after another scan');
  } finally {
    await host.stop();
    server.kill();
  }
});
