'use strict';
// Global hotkeys under Wayland go through the desktop portal's GlobalShortcuts interface. Debian
// 12's portal does not offer it, so a stand-in portal on the private bus answers as the
// interface describes; the statuses the page reads must match what the desktop confirmed.
const test = require('node:test');
const assert = require('node:assert');
const { startWeston, LineHelper, startHost, stateAfter, faultLines, MAIN_PAGE_PROBE } = require('./wayland-harness');

// Reports the hotkey statuses on every change; `reset_shortcuts` once, when the page is ready.
const STATUS_PROBE = `(function () {
  var B = window.KS_BRIDGE;
  if (!B || B.currentWindow().label !== 'main') return;
  var last = '';
  setInterval(function () {
    B.invoke('shortcut_status').then(function (s) {
      var key = JSON.stringify(s);
      if (key !== last) { last = key; console.log('KS_TEST status ' + key); }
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
    assert.deepStrictEqual(first.asked, [
      ['open-window', 'ALT+h'], ['toggle-panel', 'ALT+p'], ['quick-task', 'ALT+n'], ['quick-note', 'ALT+b'],
      ['toggle-mode', 'CTRL+m']]);
    // Until the desktop answers nothing counts as registered; the page's reset binds anew.
    const reset = await host.report('reset');
    assert.ok(reset.every((r) => !r.ok && r.reason), JSON.stringify(reset));
    const settled = await host.report('status', (st) => st.some((r) => r.ok));
    assert.deepStrictEqual(okByKey(settled),
      { 'Alt+H': true, 'Alt+P': true, 'Alt+N': false, 'Alt+B': true, 'Ctrl+M': true });
    assert.ok(settled.every((r) => r.reason === ''), 'shortcut_status carries no reasons');

    // The declined shortcut does nothing even if the desktop sends it; the bound ones run.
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
