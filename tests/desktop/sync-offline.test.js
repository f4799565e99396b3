'use strict';
// Offline edits on the real host: the service stops, tasks are added and completed, the
// application restarts, the service comes back: every edit reaches it.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const net = require('node:net');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { HostProcess, tempDir, servicePagePrelude } = require('./host-harness');
const { startService } = require(path.join(__dirname, '../service/harness'));

const freePort = () => new Promise((resolve) => {
  const s = net.createServer().listen(0, '127.0.0.1', () => { const p = s.address().port; s.close(() => resolve(p)); });
});

const PRELUDE = (base) => `${servicePagePrelude(base)}
  var serviceUp = function () { return fetch(${JSON.stringify(base)} + '/catalog/grade-levels').then(function () { return true; }, function () { return false; }); };
`;

// First run: synced, then waits for the service to go away and edits offline.
const firstRun = (base) => `(function () {${PRELUDE(base)}
  until(function () { return KS_CLOUD.isEnabled() && KS_STORE.isHydrated(); }, 15000).then(function () {
    report('ready', null);
    return until(function () { return serviceUp().then(function (up) { return !up; }); }, 30000);
  }).then(function () {
    var a = KS_ACTIONS.addTodo({ title: '离线任务一' });
    KS_ACTIONS.addTodo({ title: '离线任务二' });
    KS_ACTIONS.toggleTodo(a.id || a);
    return sleep(1500);
  }).then(function () {
    report('edited', { dirty: KS_STORE.dirtyFields(), label: document.getElementById('tb-sync').textContent });
  });
})();`;

// Second run: presses refresh until the edits are through, then reports the label.
const secondRun = (base) => `(function () {${PRELUDE(base)}
  report('restarted', { dirty: KS_STORE.dirtyFields() });
  until(function () {
    if (KS_STORE.isHydrated() && !KS_STORE.dirtyFields().length && !KS_STORE.syncState().pending) return true;
    document.getElementById('tb-refresh').click();
    return false;
  }, 150000).then(function (done) {
    var label = document.getElementById('tb-sync');
    report('arrived', { done: done, label: label.textContent, hidden: label.hidden, dbg: done ? undefined : [KS_STORE.dirtyFields(), KS_STORE.syncState(), KS_CLOUD.status()] });
  });
})();`;

test('offline edits survive a restart and arrive once the service is back', async () => {
  const port = await freePort();
  const svc = await startService(['--listen', `127.0.0.1:${port}`]);
  const base = `http://127.0.0.1:${port}/api`;
  const dataDir = tempDir();
  let again = null;
  try {
    const first = new HostProcess({ dataDir, script: firstRun(base) });
    await first.report('ready', () => true, 30000);
    await svc.stop();
    const edited = await first.report('edited', () => true, 40000);
    assert.ok(edited.dirty.includes('todos'), JSON.stringify(edited));
    await first.stop();

    const second = new HostProcess({ dataDir, script: secondRun(base) });
    const restarted = await second.report('restarted', () => true, 30000);
    assert.ok(restarted.dirty.includes('todos'), 'the unsynced edits survived the restart');
    again = await svc.sibling();
    const arrived = await second.report('arrived', () => true, 160000);
    await second.stop();
    assert.deepStrictEqual(arrived, { done: true, label: '', hidden: true }, 'the label shows the synced state');

    const token = execFileSync('secret-tool', ['lookup', 'service', 'com.kestrintodo.app', 'account', 'cloud-token'], { encoding: 'utf8' }).trim();
    const doc = await again.request('GET', '/sync/doc', { token });
    const todos = doc.body.data.todos.map((t) => [t.title, !!t.done]).sort();
    assert.deepStrictEqual(todos, [['离线任务一', true], ['离线任务二', false]]);
  } finally {
    if (again) await again.stop();
    await svc.close();
    fs.rmSync(dataDir, { recursive: true, force: true });
  }
});
