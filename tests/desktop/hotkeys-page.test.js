'use strict';
// The page side of the global hotkeys in the real host under Xvfb: keys pressed with
// xdotool reach the host's grabs, the host forwards them, and the main page acts.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { spawn, execFileSync } = require('node:child_process');
const { HostProcess, xdotool, geometry, waitUntil, mainWindow, sleep, ROOT } = require('./host-harness');
const { watchScript, commandChannel, iconic, latest } = require('./float-harness');

const GRABBER = path.join(ROOT, 'build', 'tests', 'host', 'test_key_grabber');
const QUICK_TASK_TOAST = '输入一句就行，时间词会自动认出来（如「明天下午3点开会」）';

async function start(channel) {
  const host = new HostProcess({ script: watchScript(channel.port) });
  await host.report('main', (s) => s.module === 'todo');
  const wid = await mainWindow(host);
  return { host, wid };
}
const mainState = (host, pred, what) => waitUntil(() => { const s = latest(host, 'main'); return s && pred(s) && s; }, 8000, what);

test('Alt+H toggles; Alt+N brings a hidden window back with the quick-add text selected; Ctrl+Tab switches views; Alt+P shows the window', async () => {
  const channel = await commandChannel();
  const { host, wid } = await start(channel);
  const mapped = () => geometry(wid).mapped;
  try {
    xdotool('key', 'alt+h');
    await waitUntil(() => !mapped(), 5000, 'Alt+H to hide the main window');
    xdotool('key', 'alt+h');
    await waitUntil(mapped, 5000, 'Alt+H to show it again');

    xdotool('windowactivate', '--sync', wid);
    xdotool('key', 'ctrl+Tab');
    await mainState(host, (s) => s.module === 'calendar', 'Ctrl+Tab to open the calendar');
    xdotool('key', 'ctrl+Tab');
    await mainState(host, (s) => s.module === 'todo', 'Ctrl+Tab to return to the task list');

    await channel.run(host, 'fillQuickAdd', '明天开会');
    xdotool('key', 'alt+h');
    await waitUntil(() => !mapped(), 5000, 'hidden before Alt+N');
    xdotool('key', 'alt+n');
    await waitUntil(mapped, 5000, 'Alt+N to show the main window');
    const s = await mainState(host, (v) => v.module === 'todo' && v.active === 'q-add' && v.toast === QUICK_TASK_TOAST,
      'the task list with the cursor in q-add and the toast');
    assert.deepStrictEqual(s.selection, [0, 4, 4], 'the typed text is selected');

    // Alt+P without a ball shows, restores and focuses the main window.
    xdotool('windowminimize', '--sync', wid);
    await waitUntil(() => iconic(wid), 5000, 'minimised');
    xdotool('key', 'alt+p');
    await waitUntil(() => !iconic(wid) && mapped(), 5000, 'Alt+P to restore the main window');
  } finally {
    await host.stop();
    await channel.close();
  }
});

test('a window hidden while minimised comes back restored from Alt+H', async () => {
  const channel = await commandChannel();
  const { host, wid } = await start(channel);
  try {
    xdotool('windowminimize', '--sync', wid);
    await waitUntil(() => iconic(wid), 5000, 'minimised');
    xdotool('key', 'alt+h');  // visible but minimised: hidden (withdrawn windows lose their state list)
    await waitUntil(() => /not found/.test(execFileSync('xprop', ['-id', wid, '_NET_WM_STATE'], { encoding: 'utf8' })), 5000, 'hidden');
    xdotool('key', 'alt+h');
    await waitUntil(() => geometry(wid).mapped && !iconic(wid), 5000, 'shown and not minimised');
  } finally {
    await host.stop();
    await channel.close();
  }
});

test('a hotkey held by another program: the reset counts 4/5 and marks its key cap', async () => {
  const grabber = spawn(GRABBER, ['n', 'alt'], { stdio: ['ignore', 'pipe', 'inherit'] });
  const channel = await commandChannel();
  let host;
  try {
    await new Promise((resolve, reject) => {
      grabber.stdout.once('data', resolve);
      grabber.once('exit', (code) => reject(new Error(`the key grabber ended with ${code}`)));
    });
    ({ host } = await start(channel));
    const caps = await channel.run(host, 'reset');
    await mainState(host, (s) => s.toast === '已恢复默认键位：4/5 条注册成功，其余的键位被别的程序占用了', 'the reset toast');
    // shortcut_status gives no reason, so the cap reads the fallback text.
    assert.deepStrictEqual(caps, [['Alt+N', true, '这条没注册上：注册失败'], ['Alt+H', false, ''], ['', false, 'old']]);
    xdotool('key', 'alt+h');  // the other four work
    await waitUntil(async () => !geometry(await mainWindow(host)).mapped, 5000, 'Alt+H still works');
  } finally {
    if (host) await host.stop();
    grabber.kill();
    await channel.close();
  }
});
