'use strict';
// Global hotkeys under Wayland go through the desktop portal's GlobalShortcuts interface. Debian
// 12's portal does not offer it, so a stand-in portal on the private bus answers as the
// interface describes; the statuses the page reads must match what the desktop confirmed.
const test = require('node:test');
const assert = require('node:assert');
const { waitUntil } = require('./host-harness');
const { startWeston, LineHelper, startHost, stateAfter, faultLines, MAIN_PAGE_PROBE } = require('./wayland-harness');

// Reports the hotkey statuses on every change and each "ks:hotkey-status" the host pushes; resets once when the page is ready (as the
// shortcuts page's button does) and once more after the desktop has answered.
const STATUS_PROBE = `(function () {
  var B = window.KS_BRIDGE;
  if (!B || B.currentWindow().label !== 'main') return;
  var last = '', again = false;
  B.listen('ks:hotkey-status', function (e) { console.log('KS_TEST pushed ' + JSON.stringify(e.payload)); });
  setInterval(function () {
    B.invoke('shortcut_status').then(function (s) {
      var key = JSON.stringify(s);
      if (key !== last) { last = key; console.log('KS_TEST status ' + key); }
      if (!again && s.some(function (r) { return r.ok; })) {
        again = true;
        B.invoke('reset_shortcuts').then(function (r) { console.log('KS_TEST reset-again ' + JSON.stringify(r)); });
      }
    });
  }, 100);
  B.invoke('reset_shortcuts').then(function (s) { console.log('KS_TEST reset ' + JSON.stringify(s)); });
})();`;

const okByKey = (records) => Object.fromEntries(records.map((r) => [r.key, r.ok]));
const ALL_KEYS = ['Alt+H', 'Alt+P', 'Alt+N', 'Alt+B', 'Ctrl+M'];

test('with the portal: confirmed hotkeys are registered and fire, a declined one is reported', async () => {
  const weston = await startWeston();
  const portal = new LineHelper('stand_in_portal.py', ['--refuse', 'quick-task'], 'KS_PORTAL');
  let host;
  try {
    await portal.next('ready');
    host = startHost(weston, { script: MAIN_PAGE_PROBE + STATUS_PROBE });
    let s = await stateAfter(host, null, { shown: true, loaded: true }, 20000);

    const first = await portal.next('bound');
    assert.deepStrictEqual(first.bound, ['open-window', 'toggle-panel', 'quick-note', 'toggle-mode']);
    assert.deepStrictEqual(first.asked, [
      ['open-window', 'ALT+h'], ['toggle-panel', 'ALT+p'], ['quick-task', 'ALT+n'], ['quick-note', 'ALT+b'],
      ['toggle-mode', 'CTRL+m']]);
    // Whatever the page's first reset meets (the desktop's answer or none yet), a key counts as
    // registered only with an empty reason, and an unregistered one says why.
    const reset = await host.report('reset');
    for (const r of reset) assert.strictEqual(r.reason === '', r.ok, JSON.stringify(r));
    const settled = await host.report('status', (st) => st.some((r) => r.ok));
    assert.deepStrictEqual(okByKey(settled),
      { 'Alt+H': true, 'Alt+P': true, 'Alt+N': false, 'Alt+B': true, 'Ctrl+M': true });
    assert.ok(settled.every((r) => r.reason === ''), 'shortcut_status carries no reasons');
    // The desktop's answer reaches the page without asking, for a shortcuts page already open.
    assert.deepStrictEqual(okByKey(await host.report('pushed')), okByKey(settled));
    // A reset once the desktop has answered says at once what holds, and asks again for the declined key.
    const again = await host.report('reset-again');
    assert.deepStrictEqual(okByKey(again), okByKey(settled));
    for (const r of again) assert.strictEqual(r.reason === '', r.ok, JSON.stringify(r));
    assert.match(again.find((r) => r.key === 'Alt+N').reason, /桌面没有同意/);
    const binds = () => portal.lines.filter((l) => l.startsWith('KS_PORTAL bound'));
    await waitUntil(() => binds().length >= 2, 5000, 'the declined key to be asked for again');

    // The declined shortcut does nothing even if the desktop sends it; the bound ones run, also
    // while a new registration waits for the desktop.
    await portal.send('activate quick-task');
    await portal.send('activate quick-note');
    assert.strictEqual(await host.report('hotkey'), 'quick-note');
    assert.deepStrictEqual(host.reports.filter((r) => r.word === 'hotkey').map((r) => r.value), ['quick-note']);
    await portal.send('activate open-window');
    s = await stateAfter(host, s, { shown: false });
    assert.deepStrictEqual(faultLines(host), []);
  } finally {
    if (host) await host.stop();
    await portal.stop();
    await weston.stop();
  }
});

test('without the portal interface every hotkey is unavailable and the reason points to the command-line actions', async () => {
  const weston = await startWeston();
  let host;
  try {
    host = startHost(weston, { script: MAIN_PAGE_PROBE + STATUS_PROBE });
    const reset = await host.report('reset', () => true, 20000);
    assert.deepStrictEqual(reset.map((r) => r.key), ALL_KEYS);
    for (const r of reset) {
      assert.strictEqual(r.ok, false);
      assert.match(r.reason, /kestrin --toggle/);
    }
    const status = await host.report('status');
    assert.ok(status.every((r) => r.ok === false));
  } finally {
    if (host) await host.stop();
    await weston.stop();
  }
});
