'use strict';
// The export view in the real host: "导出数据" opens the host's save dialog, the test answers
// it through xdotool, and write_export_file leaves the expected CSV bytes in the chosen file.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { HostProcess, xdotool, waitUntil, tempDir } = require('./host-harness');

const PAYLOAD = {
  todos: [{ id: 't1', title: '写 "周报"', date: '2026-03-04', time: '18:00', tag: '工作', created: 2 },
    { id: 't2', title: '=1+1', done: true, created: 1 }],
  countdowns: [{ id: 'c1', title: '周年', date: '2026-05-01', note: '蛋糕' }],
};

test('export through the save dialog writes the CSV bytes', async () => {
  const outDir = tempDir('kestrin-export-');
  const target = path.join(outDir, 'chosen.csv');
  const host = new HostProcess({
    script: `(function () {
      if (!window.KS_BRIDGE || KS_BRIDGE.currentWindow().label !== 'main') return;
      function report(word, value) { console.log('KS_TEST ' + word + ' ' + JSON.stringify(value)); }
      KS_STORE.commit(${JSON.stringify(PAYLOAD)}, { sync: false });
      KS_SHELL.loadModule('exportdata').then(function (exportView) {
        exportView.open();
        report('ready', KS_UTIL.fmtDate(new Date()));
        return exportView.exportPicked();
      }).then(function (outcome) {
        report('exported', { outcome: outcome, toast: document.getElementById('toast').textContent });
      });
    })();`,
  });
  try {
    const today = await host.report('ready');
    const dialog = await waitUntil(() => {
      try { return xdotool('search', '--onlyvisible', '--name', '^保存$').split('\n')[0] || null; } catch { return null; }
    }, 15000, 'the save dialog');
    xdotool('windowactivate', '--sync', dialog);
    xdotool('key', '--clearmodifiers', 'ctrl+a');
    xdotool('type', '--delay', '20', target);
    xdotool('key', '--clearmodifiers', 'Return');
    const done = await host.report('exported');
    assert.deepStrictEqual(done, { outcome: 'saved', toast: '已导出 3 条' });
    const bytes = fs.readFileSync(target);
    assert.strictEqual(bytes.toString('utf8'), '\uFEFF' + [
      '"类型","标题","日期","时刻","状态","标签","备注"',
      '"任务","写 ""周报""","2026-03-04","18:00","未完成","工作",""',
      '"任务","\'=1+1","","","已完成","",""',
      '"纪念日","周年","2026-05-01","","纪念日","","蛋糕"',
    ].join('\r\n'));
    assert.ok(today.length === 10);
  } finally {
    await host.stop();
    fs.rmSync(outDir, { recursive: true, force: true });
  }
});
