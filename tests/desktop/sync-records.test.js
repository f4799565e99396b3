'use strict';
// Two real hosts signed in to one account, each with its own data folder. While the service
// is down one adds a task and the other completes a different one; once it is back both keep
// both changes. Then a task added on one appears on the other by the background pull alone.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const net = require('node:net');
const path = require('node:path');
const { HostProcess, tempDir, servicePagePrelude } = require('./host-harness');
const { startService } = require(path.join(__dirname, '../service/harness'));

const freePort = () => new Promise((resolve) => {
  const s = net.createServer().listen(0, '127.0.0.1', () => { const p = s.address().port; s.close(() => resolve(p)); });
});

const ACCOUNT = 'records-host';
const PASSWORD = 'records-password-1';
const EXPECTED = ['订机票', '写周报', '买牛奶 ✓'];

// `role` 'a' makes the first two tasks, goes offline, adds one and later one more; 'b' waits
// for the first two, goes offline and completes one, then waits for the last without acting.
const script = (base, role) => `(function () {${servicePagePrelude(base)}
  var serviceUp = function () { return fetch(${JSON.stringify(base)} + '/catalog/grade-levels').then(function () { return true; }, function () { return false; }); };
  var shown = function () { return KS_STORE.field('todos').map(function (t) { return t.title + (t.done ? ' ✓' : ''); }); };
  var synced = function () { return KS_STORE.isHydrated() && !KS_STORE.dirtyFields().length && !KS_STORE.syncState().pending; };
  var same = function (list) { return JSON.stringify(shown()) === JSON.stringify(list); };
  until(function () { return KS_CLOUD.isEnabled() && KS_STORE.isHydrated(); }, 20000).then(function () {
    return KS_CLOUD.signIn(${JSON.stringify(ACCOUNT)}, ${JSON.stringify(PASSWORD)});
  }).then(function (r) {
    if (!r.ok) throw new Error(r.error);
    return KS_SHELL.afterAuthChange('login');
  }).then(function () {
    if (${JSON.stringify(role)} === 'a') { KS_ACTIONS.addTodo({ title: '买牛奶' }); KS_ACTIONS.addTodo({ title: '写周报' }); }
    return until(function () { return synced() && same(['写周报', '买牛奶']); }, 30000);
  }).then(function (ok) {
    report('ready', { ok: ok, tasks: shown() });
    return until(function () { return serviceUp().then(function (up) { return !up; }); }, 30000);
  }).then(function () {
    if (${JSON.stringify(role)} === 'a') KS_ACTIONS.addTodo({ title: '订机票' });
    else KS_ACTIONS.toggleTodo(KS_STORE.field('todos').filter(function (t) { return t.title === '买牛奶'; })[0].id);
    report('offline', { tasks: shown(), dirty: KS_STORE.dirtyFields() });
    // Presses refresh until both changes are here and nothing is left to push.
    return until(function () {
      if (synced() && same(${JSON.stringify(EXPECTED)})) return true;
      document.getElementById('tb-refresh').click();
      return false;
    }, 90000);
  }).then(function (ok) {
    report('merged', { ok: ok, tasks: shown(), label: document.getElementById('tb-sync').textContent });
    if (${JSON.stringify(role)} === 'a') return sleep(3000).then(function () { KS_ACTIONS.addTodo({ title: '第四件事' }); });
    // No button from here on: only the 60 s background pull can bring the other host's task.
    var start = Date.now();
    return until(function () { return shown().indexOf('第四件事') !== -1; }, 80000).then(function (seen) {
      report('background', { seen: seen, afterMs: Date.now() - start });
    });
  }).catch(function (e) { report('merged', { error: String(e) }); });
})();`;

test('two hosts apart: a task added on one and another completed on the other both survive', async () => {
  const port = await freePort();
  const svc = await startService(['--listen', `127.0.0.1:${port}`]);
  svc.admin(['create-account', '--username', ACCOUNT], PASSWORD);
  const base = `http://127.0.0.1:${port}/api`;
  const dirs = [tempDir(), tempDir()];
  const hosts = [];
  let again = null;
  try {
    const a = new HostProcess({ dataDir: dirs[0], script: script(base, 'a') });
    hosts.push(a);
    assert.deepStrictEqual(await a.report('ready', () => true, 60000), { ok: true, tasks: ['写周报', '买牛奶'] });
    const b = new HostProcess({ dataDir: dirs[1], script: script(base, 'b') });
    hosts.push(b);
    assert.deepStrictEqual(await b.report('ready', () => true, 60000), { ok: true, tasks: ['写周报', '买牛奶'] });

    await svc.stop();
    assert.deepStrictEqual((await a.report('offline', () => true, 40000)).tasks, ['订机票', '写周报', '买牛奶']);
    assert.deepStrictEqual((await b.report('offline', () => true, 40000)).tasks, ['写周报', '买牛奶 ✓']);
    again = await svc.sibling();
    for (const host of hosts) {
      assert.deepStrictEqual(await host.report('merged', () => true, 100000), { ok: true, tasks: EXPECTED, label: '' });
    }
    const seen = await b.report('background', () => true, 90000);
    assert.strictEqual(seen.seen, true, 'the other host\'s task arrives by the background pull');
  } finally {
    for (const h of hosts) await h.stop();
    if (again) await again.stop();
    await svc.close();
    for (const d of dirs) fs.rmSync(d, { recursive: true, force: true });
  }
});
