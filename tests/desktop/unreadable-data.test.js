'use strict';
// Unreadable stored data in the real host, across restarts with the same data folder: the
// truncated payload is kept under a side key, the notice appears once, its copy is saved as a
// file through the host's save dialog, and the first added task does not destroy the kept text.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { HostProcess, tempDir } = require('./host-harness');

const TRUNCATED = '{"todos":[{"id":"t1","title":"写周报","done":false},{"id":"t2","title":"买';
const NOTICE = '本机数据有一部分无法读取';

const PRELUDE = `
  function report(word, value) { console.log('KS_TEST ' + word + ' ' + JSON.stringify(value)); }
  if (!window.KS_BRIDGE || KS_BRIDGE.currentWindow().label !== 'main') return;
  var sleep = function (ms) { return new Promise(function (r) { setTimeout(r, ms); }); };
  function state() {
    var side = Object.keys(localStorage).filter(function (k) { return k.indexOf('kestrin_unreadable_') === 0; });
    var titles = Array.prototype.map.call(document.querySelectorAll('.modal-title'), function (t) { return t.textContent; });
    return {
      side: side, kept: side.map(function (k) { return localStorage.getItem(k); }),
      keptThisLoad: KS_STORE.keptThisLoad(), notices: titles.filter(function (t) { return t === ${JSON.stringify(NOTICE)}; }).length,
      titles: KS_STORE.field('todos').map(function (t) { return t.title; }),
    };
  }
`;

// The service stays out of it: no pull may replace what this test looks at.
const seed = `(function () {${PRELUDE}
  localStorage.setItem('kestrin_cloud_off', '1');
  localStorage.setItem('kestrin_payload_v1', ${JSON.stringify(TRUNCATED)});
  sleep(1500).then(function () { report('seeded', localStorage.getItem('kestrin_payload_v1')); });
})();`;

// Saves the kept copy from the notice (the save dialog answered by --accept-save-dialogs),
// then adds a task.
const exportThenAdd = `(function () {${PRELUDE}
  sleep(500).then(function () {
    var before = state();
    new MutationObserver(function () {
      report('toast', document.getElementById('toast').textContent);
    }).observe(document.getElementById('toast'), { childList: true, characterData: true, subtree: true });
    document.querySelector('.modal .btn.primary').click();
    KS_ACTIONS.addTodo({ title: '新任务' });
    return sleep(1500).then(function () { report('added', before); });
  });
})();`;

// A private download folder for the run, through the user-dirs file of a private config folder.
function downloadFolder() {
  const config = tempDir('kestrin-config-');
  const downloads = tempDir('kestrin-downloads-');
  fs.writeFileSync(path.join(config, 'user-dirs.dirs'), `XDG_DOWNLOAD_DIR="${downloads}"\n`);
  return { downloads, env: { XDG_CONFIG_HOME: config } };
}

const look = `(function () {${PRELUDE}
  sleep(500).then(function () { report('looked', state()); });
})();`;

test('a truncated payload is kept aside through restarts of the real host', async () => {
  const dataDir = tempDir();
  const { downloads, env } = downloadFolder();
  let toast = null;
  const run = async (script, word, extra = {}) => {
    const host = new HostProcess({ dataDir, script, ...extra });
    try {
      const value = await host.report(word, () => true, 30000);
      if (word === 'added') toast = await host.report('toast', (t) => t.startsWith('已导出') || t.startsWith('导出失败'), 15000);
      return value;
    } finally { await host.stop(); }
  };
  assert.strictEqual(await run(seed, 'seeded'), TRUNCATED);

  const first = await run(exportThenAdd, 'added', { args: ['--accept-save-dialogs'], env });
  assert.strictEqual(first.side.length, 1);
  assert.match(first.side[0], /^kestrin_unreadable_payload_\d+$/);
  assert.deepStrictEqual(first.kept, [TRUNCATED]);
  assert.deepStrictEqual(first.keptThisLoad, first.side);
  assert.strictEqual(first.notices, 1);
  assert.deepStrictEqual(first.titles, []);
  assert.strictEqual(toast, '已导出无法读取的数据副本');
  const [file] = fs.readdirSync(downloads);
  assert.match(file, /^kestrin-unreadable-\d{4}-\d{2}-\d{2}\.json$/);
  assert.deepStrictEqual(JSON.parse(fs.readFileSync(path.join(downloads, file), 'utf8')), { [first.side[0]]: TRUNCATED });

  const second = await run(look, 'looked');
  assert.deepStrictEqual(second.side, first.side);
  assert.deepStrictEqual(second.kept, [TRUNCATED], 'the kept text survives the first edit');
  assert.deepStrictEqual(second.titles, ['新任务']);
  assert.deepStrictEqual(second.keptThisLoad, []);
  assert.strictEqual(second.notices, 0, 'told once');
});
