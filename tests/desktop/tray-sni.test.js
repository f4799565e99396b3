'use strict';
// On X11 with a StatusNotifierWatcher on the session bus the tray is the StatusNotifierItem
// alone (no second, XEmbed icon); when the watcher goes away the XEmbed icon docks instead.
const test = require('node:test');
const assert = require('node:assert');
const { HostProcess, geometry, waitUntil, mainWindow, dockedTrayIcons } = require('./host-harness');
const { LineHelper } = require('./wayland-harness');

test('X11 with a watcher: the item registers and activates; without it the XEmbed icon docks', async () => {
  const watcher = new LineHelper('sni_watcher.py', [], 'KS_WATCHER');
  let host;
  try {
    await watcher.next('ready');
    host = new HostProcess();
    const item = await watcher.next('item');
    assert.deepStrictEqual(item.labels, ['显示主窗口', '退出']);
    const wid = await mainWindow(host);
    const mapped = () => geometry(wid).mapped;
    await waitUntil(mapped, 5000, 'the main window to map');
    assert.deepStrictEqual(dockedTrayIcons(), [], 'no XEmbed icon beside the item');

    await watcher.send('activate');
    await waitUntil(() => !mapped(), 5000, 'activation to hide the main window');
    await watcher.send('activate');
    await waitUntil(mapped, 5000, 'activation to show the main window');

    await watcher.stop();
    await waitUntil(() => dockedTrayIcons().length === 1, 5000, 'the XEmbed icon to dock');
  } finally {
    if (host) await host.stop();
    await watcher.stop();
  }
});
