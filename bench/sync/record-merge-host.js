'use strict';
// The record merge's own work at 5,000 tasks in the real host's JavaScript engine: merging the
// field, fingerprinting the pulled document, noting the versions sent and fingerprinting what
// was pushed — what it adds to one flush. Runs under the private desktop:
//   bash scripts/with-desktop.sh node bench/sync/record-merge-host.js
const fs = require('node:fs');
const path = require('node:path');
const { HostProcess, tempDir } = require(path.join(__dirname, '../../tests/desktop/host-harness'));

const SCRIPT = `(function () {
  if (!window.KS_BRIDGE || KS_BRIDGE.currentWindow().label !== 'main') return;
  var M = KS_SYNC_MERGE, B = KS_SYNC_BASE;
  var tasks = [];
  for (var i = 0; i < 5000; i++) tasks.push({ id: 'task' + i, title: '任务 ' + i + ' 需要在本周内完成的事情', done: i % 3 === 0,
    tag: '', note: '', date: '2026-12-01', time: '09:30', q: 1 + (i % 4), created: 1765000000000 + i });
  var copy = function (list) { return JSON.parse(JSON.stringify(list)); };
  var times = [];
  for (var round = 0; round < 15; round++) {
    // As after a pull: the local list holds the objects agreed before, the service list is new.
    var agreed = copy(tasks);
    M.printsOf(agreed);
    var local = agreed.map(function (t, i) { return i === 7 ? Object.assign({}, t, { title: 'here' }) : t; });
    var service = copy(tasks); service[9].title = 'there';
    var t0 = performance.now();
    var merged = M.mergeRecords(local, service, M.printsOf(agreed), B.sentFor('todos'));
    B.agree({ todos: service }, 2000 + round, NaN);
    B.noteSent({ todos: merged }, ['todos'], 2000 + round);
    B.agree({ todos: merged }, 3000 + round, 2000 + round, ['todos']);
    B.confirmSent();
    times.push(performance.now() - t0);
  }
  times.sort(function (a, b) { return a - b; });
  console.log('KS_TEST merge ' + JSON.stringify({ medianMs: times[7], maxMs: times[14] }));
})();`;

(async () => {
  const dataDir = tempDir();
  const host = new HostProcess({ dataDir, script: SCRIPT });
  try {
    const r = await host.report('merge', () => true, 60000);
    console.log(JSON.stringify({ tasks: 5000, ...r, loadavg: fs.readFileSync('/proc/loadavg', 'utf8').trim() }));
  } finally {
    await host.stop();
    fs.rmSync(dataDir, { recursive: true, force: true });
  }
})().catch((e) => { console.error(e); process.exit(1); });
