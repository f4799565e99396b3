'use strict';
// The host natively under Wayland (headless weston, no X display at all): the main window maps
// and its page loads, the tray is a StatusNotifierItem that a watcher on the session bus sees
// and can activate, and the command-line actions reach the running copy.
const test = require('node:test');
const assert = require('node:assert');
const { startWeston, LineHelper, startHost, stateAfter, runAction, faultLines } = require('./wayland-harness');

test('under Wayland: window, tray item, command-line actions', async (t) => {
  const weston = await startWeston();
  const watcher = new LineHelper('sni_watcher.py', [], 'KS_WATCHER');
  let host;
  try {
    await watcher.next('ready');
    host = startHost(weston);
    let s = await stateAfter(host, null, { shown: true, page: 'visible', loaded: true }, 20000);
    assert.ok(host.lines.some((l) => /display backend: GdkWaylandDisplay/.test(l)), 'GTK runs on Wayland');

    const item = await watcher.next('item');
    assert.deepStrictEqual(
      { id: item.id, title: item.title, status: item.status, itemIsMenu: item.itemIsMenu, labels: item.labels },
      { id: 'kestrin', title: 'Kestrin待办', status: 'Active', itemIsMenu: false, labels: ['显示主窗口', '退出'] });
    assert.ok(item.pixmaps.length > 0 && item.pixmaps.every(([w, h, bytes]) => bytes === w * h * 4), 'ARGB icon pixmaps');

    const steps = [
      ['--toggle hides the shown window', () => runAction(weston, host.dataDir, '--toggle'), false],
      ['--toggle shows it again', () => runAction(weston, host.dataDir, '--toggle'), true],
      ['activating the tray item hides it', () => watcher.send('activate'), false],
      ['activating it again shows it', () => watcher.send('activate'), true],
      ['the menu entry 显示主窗口 toggles: hides the shown window', () => watcher.send('menu 显示主窗口'), false],
      ['--show shows it', () => runAction(weston, host.dataDir, '--show'), true],
      ['--show leaves a shown window shown; --toggle then hides it', async () => {
        assert.strictEqual(runAction(weston, host.dataDir, '--show').status, 0);
        return runAction(weston, host.dataDir, '--toggle');
      }, false],
    ];
    for (const [what, act, shown] of steps) {
      const done = await act();
      if (done && 'status' in done) assert.strictEqual(done.status, 0, `${what}: ${done.stderr}`);
      s = await stateAfter(host, s, { shown, page: shown ? 'visible' : 'hidden' });
    }

    // --quick-task with the main window hidden: shown, and the main page gets the hotkey's event.
    const quick = runAction(weston, host.dataDir, '--quick-task');
    assert.strictEqual(quick.status, 0, quick.stderr);
    s = await stateAfter(host, s, { shown: true, page: 'visible' });
    assert.strictEqual(await host.report('hotkey'), 'quick-task');
    await t.test('the cursor lands in the quick-add input', { skip: !s.shortcutsBuilt && 'the page side of quick-task is not in this build' },
      async () => { await stateAfter(host, null, { focus: 'q-add' }); });

    assert.deepStrictEqual(faultLines(host), [], 'no criticals, warnings or X11 on standard error');
    await watcher.send('menu 退出');
    assert.deepStrictEqual(await host.exited, { code: 0, signal: null });
  } finally {
    if (host) await host.stop();
    await watcher.stop();
    await weston.stop();
  }
});

test('under Wayland without a tray, a first start with an action starts the application', async () => {
  const weston = await startWeston();
  let host;
  try {
    host = startHost(weston, { args: ['--quick-note'] });
    await stateAfter(host, null, { shown: true, page: 'visible', loaded: true }, 20000);
    assert.strictEqual(await host.report('hotkey'), 'quick-note', 'the action runs once the page listens');
    assert.ok(host.lines.some((l) => /tray: no StatusNotifierWatcher/.test(l)));
    assert.deepStrictEqual(faultLines(host), []);
  } finally {
    if (host) await host.stop();
    await weston.stop();
  }
});
