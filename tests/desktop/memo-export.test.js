'use strict';
// A note exported as Markdown in the real host: "导出为 Markdown" in the details panel opens
// the host's save dialog, the test answers it through xdotool, the file holds the note, and
// the toast comes only after the file was written.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { HostProcess, xdotool, waitUntil, tempDir } = require('./host-harness');

const CREATED = new Date('2026-03-04T09:05:00').getTime();
const MEMO = { id: 'n1', title: '周会 纪要', body: '第一点\n第二点', created: CREATED, updated: CREATED + 60000 };

test('a note is saved as Markdown through the save dialog', async () => {
  const outDir = tempDir('kestrin-note-export-');
  const target = path.join(outDir, 'note.md');
  const host = new HostProcess({
    script: `(function () {
      if (!window.KS_BRIDGE || KS_BRIDGE.currentWindow().label !== 'main') return;
      function report(word, value) { console.log('KS_TEST ' + word + ' ' + JSON.stringify(value)); }
      KS_STORE.commit({ memos: [${JSON.stringify(MEMO)}] }, { sync: false });
      KS_SHELL.go('memo').then(function () {
      document.querySelector('.me-details').click();
      var toast = document.getElementById('toast');
      var before = toast.textContent;
      new MutationObserver(function () { report('toast', toast.textContent); }).observe(toast, { childList: true, characterData: true, subtree: true });
      document.querySelector('.mdet-export').click();
      report('clicked', before);
      });
    })();`,
  });
  try {
    await host.report('clicked');
    const dialog = await waitUntil(() => {
      try { return xdotool('search', '--onlyvisible', '--name', '^保存$').split('\n')[0] || null; } catch { return null; }
    }, 15000, 'the save dialog');
    assert.deepStrictEqual(host.reports.filter((r) => r.word === 'toast'), [], 'nothing announced before saving');
    xdotool('windowactivate', '--sync', dialog);
    xdotool('key', '--clearmodifiers', 'ctrl+a');
    xdotool('type', '--delay', '20', target);
    xdotool('key', '--clearmodifiers', 'Return');
    assert.strictEqual(await host.report('toast'), '已导出');
    assert.strictEqual(fs.readFileSync(target, 'utf8'),
      '# 周会 纪要\n\n- 创建：2026年03月04日 09:05\n- 修改：2026年03月04日 09:06\n- 目录：不选择\n\n第一点\n第二点');
  } finally {
    await host.stop();
    fs.rmSync(outDir, { recursive: true, force: true });
  }
});
