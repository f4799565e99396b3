'use strict';
// One running copy per data folder: a second start brings the first copy's main window forward
// and ends with 0, so two copies never write the same Web Storage from their own memory.
const test = require('node:test');
const assert = require('node:assert');
const { spawnSync } = require('node:child_process');
const { HostProcess, HOST, geometry, waitUntil, mainWindow, tempDir, xdotool } = require('./host-harness');

const ADD_TASK = `(function () {
  var B = window.KS_BRIDGE;
  if (!B || B.currentWindow().label !== 'main') return;
  var wait = setInterval(function () {
    if (!window.KS_ACTIONS || !window.KS_STORE) return;
    clearInterval(wait);
    if (!KS_STORE.read().todos.some(function (t) { return t.title === '单实例任务'; }))
      KS_ACTIONS.addTodo({ title: '单实例任务' });
    console.log('KS_TEST titles ' + JSON.stringify(KS_STORE.read().todos.map(function (t) { return t.title; })));
  }, 100);
})();`;

test('a second start with the same data folder shows the running copy and exits 0', async () => {
  const dataDir = tempDir();
  const first = new HostProcess({ dataDir, script: ADD_TASK });
  try {
    assert.deepStrictEqual(await first.report('titles'), ['单实例任务']);
    const wid = await mainWindow(first);
    xdotool('windowminimize', '--sync', wid);
    xdotool('key', 'alt+h');  // hides the (minimised) main window
    await waitUntil(() => !geometry(wid).mapped, 5000, 'the main window to hide');

    const second = spawnSync(HOST, ['--data-dir', dataDir], { encoding: 'utf8', timeout: 15000 });
    assert.strictEqual(second.status, 0, second.stderr);
    await waitUntil(() => geometry(wid).mapped, 5000, 'the first copy to show its main window');
    assert.strictEqual(xdotool('getactivewindow'), wid, 'the main window has the focus');
    assert.strictEqual(first.proc.exitCode, null, 'the first copy keeps running');
  } finally {
    await first.stop();
  }
  const after = new HostProcess({ dataDir, script: ADD_TASK });
  try {
    assert.deepStrictEqual(await after.report('titles'), ['单实例任务']);
  } finally {
    await after.stop();
  }
});
