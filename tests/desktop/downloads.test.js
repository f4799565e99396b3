'use strict';
// Web-view downloads of the application's own pages: the calendar's CSV export through the save
// dialog (answered here by the test-only --accept-save-dialogs with the proposed name in the
// download folder), written whole, and a toast that says what really happened.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { HostProcess, tempDir, waitUntil, xdotool, sleep } = require('./host-harness');

// A private download folder for the run, through the user-dirs file of a private config folder.
function downloadFolder() {
  const config = tempDir('kestrin-config-');
  const downloads = tempDir('kestrin-downloads-');
  fs.writeFileSync(path.join(config, 'user-dirs.dirs'), `XDG_DOWNLOAD_DIR="${downloads}"\n`);
  return { downloads, env: { XDG_CONFIG_HOME: config } };
}

const pad = (n) => String(n).padStart(2, '0');
const today = () => { const d = new Date(); return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`; };

// Adds a task for today, opens the calendar and clicks its export; reports every toast and
// exports once more after a cancelled one.
const EXPORT = (date) => `(function () {
  var B = window.KS_BRIDGE;
  if (!B || B.currentWindow().label !== 'main') return;
  var wait = setInterval(function () {
    if (!window.KS_ACTIONS || !window.KS_SHELL || !document.getElementById('toast')) return;
    clearInterval(wait);
    KS_ACTIONS.addTodo({ title: '导出 "检查"', date: '${date}', time: '09:30' });
    var opened = KS_SHELL.go('calendar');
    var exportNow = function () { document.querySelector('[data-act="export"]').click(); };
    new MutationObserver(function () {
      var text = document.getElementById('toast').textContent;
      console.log('KS_TEST toast ' + JSON.stringify(text));
      if (text === '已取消导出') setTimeout(exportNow, 500);
    }).observe(document.getElementById('toast'), { childList: true, characterData: true, subtree: true });
    opened.then(function () { setTimeout(exportNow, 300); });
  }, 100);
})();`;

// The save dialog's window, once it is up.
function saveDialog() {
  return waitUntil(() => {
    try { return xdotool('search', '--onlyvisible', '--name', '^保存$').split('\n')[0]; } catch { return null; }
  }, 10000, 'the save dialog');
}

test('the calendar export saves the CSV file and then says so', async () => {
  const { downloads, env } = downloadFolder();
  const date = today();
  const host = new HostProcess({ script: EXPORT(date), args: ['--accept-save-dialogs'], env });
  try {
    assert.strictEqual(await host.report('toast'), '已导出 1 条');
    const file = path.join(downloads, `kestrin-calendar-${date}.csv`);
    assert.deepStrictEqual(fs.readdirSync(downloads), [path.basename(file)], 'one file, no temporary left');
    const bytes = fs.readFileSync(file);
    assert.deepStrictEqual([...bytes.subarray(0, 3)], [0xEF, 0xBB, 0xBF]);
    assert.strictEqual(bytes.subarray(3).toString('utf8'),
      ['"日期","时刻","标题","标签","状态"', `"${date}","09:30","导出 ""检查""","","未完成"`].join('\r\n'));
  } finally {
    await host.stop();
  }
});

test('a failed write is reported as a failure, not as an export', async () => {
  const { downloads, env } = downloadFolder();
  fs.chmodSync(downloads, 0o500);
  const asRoot = process.getuid && process.getuid() === 0;
  // Root writes into read-only folders; a missing folder fails for everyone.
  if (asRoot) fs.rmSync(downloads, { recursive: true });
  const host = new HostProcess({ script: EXPORT(today()), args: ['--accept-save-dialogs'], env });
  try {
    const toast = await host.report('toast');
    assert.match(toast, /^导出失败：/);
  } finally {
    await host.stop();
  }
});

test('the real save dialog: Escape cancels and says so, Enter saves under the proposed name', async () => {
  const { downloads, env } = downloadFolder();
  const date = today();
  const host = new HostProcess({ script: EXPORT(date), env });
  try {
    const first = await saveDialog();
    await sleep(500);
    xdotool('windowactivate', '--sync', first);
    xdotool('key', 'Escape');
    assert.strictEqual(await host.report('toast'), '已取消导出');
    assert.deepStrictEqual(fs.readdirSync(downloads), []);

    await waitUntil(() => { try { xdotool('getwindowname', first); return false; } catch { return true; } }, 5000,
      'the first dialog to go');
    const second = await saveDialog();
    await sleep(500);
    xdotool('windowactivate', '--sync', second);
    xdotool('key', 'Return');  // the proposed name in the download folder
    assert.strictEqual(await host.report('toast', (t) => t !== '已取消导出'), '已导出 1 条');
    assert.deepStrictEqual(fs.readdirSync(downloads), [`kestrin-calendar-${date}.csv`]);
  } finally {
    await host.stop();
  }
});
