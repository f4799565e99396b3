'use strict';
// Two data folders side by side against the real service, each with its own account: host A
// (folder 1) signed in to X, host C (folder 2) to Y. Restarts of either host in any order bring
// each back as its own account with its own tasks, and both documents stay intact on the service;
// a sign-out and then a service-address change in folder 1 leave folder 2's token alone.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { HostProcess, tempDir, servicePagePrelude, windowsOf, geometry, screenshot, sleep, waitUntil } = require('./host-harness');
const { startService } = require(path.join(__dirname, '../service/harness'));

const X = { user: 'folder-one-x', password: 'folder-one-password' };
const Y = { user: 'folder-two-y', password: 'folder-two-password' };

// Runs `steps` in order once the page has an identity and has synced, reporting each step's
// outcome as 'step-<i>' with the identity and the task titles it left.
const script = (base, steps) => `(function () {${servicePagePrelude(base)}
  var synced = function () { return KS_STORE.isHydrated() && !KS_STORE.dirtyFields().length && !KS_STORE.syncState().pending; };
  var settled = function () { return until(function () { return KS_CLOUD.isEnabled() && synced(); }, 30000); };
  var state = function () {
    return { uid: KS_CLOUD.status().uid, account: KS_CLOUD.getAccountUser(), titles: titles().slice().sort() };
  };
  var run = {
    signIn: function (s) {
      return KS_CLOUD.signIn(s.user, s.password).then(function (r) {
        if (!r.ok) throw new Error('sign-in: ' + r.error);
        return KS_SHELL.afterAuthChange('login');
      });
    },
    add: function (s) { KS_ACTIONS.addTodo({ title: s.title }); },
    signOut: function () {
      return KS_CLOUD.signOutAccount().then(function () { return KS_SHELL.afterAuthChange('logout'); });
    },
    changeAddress: function (s) {
      var changed = KS_CLOUD.setEnv(s.base);
      return KS_CLOUD.init().then(function () { return KS_SHELL.afterAuthChange('env', { changed: changed !== false }); });
    },
    look: function () {},
  };
  var steps = ${JSON.stringify(steps)};
  steps.reduce(function (chain, s, i) {
    return chain.then(function () { return run[s.do](s); }).then(settled).then(function (ok) {
      report('step-' + i, Object.assign({ do: s.do, settled: ok }, state()));
    });
  }, settled()).catch(function (e) { report('failed', String(e && e.stack || e)); });
})();`;

// Starts a host on `dir` and resolves with the report of each step, in order.
async function session(hosts, dir, base, steps, ms = 60000) {
  const host = new HostProcess({ dataDir: dir, script: script(base, steps) });
  hosts.push(host);
  const failed = host.report('failed', () => true, ms).then((e) => { throw new Error(e); }, () => new Promise(() => {}));
  const results = [];
  for (let i = 0; i < steps.length; i++) results.push(await Promise.race([host.report(`step-${i}`, () => true, ms), failed]));
  for (const r of results) assert.strictEqual(r.settled, true, `${r.do} did not settle: ${JSON.stringify(r)}`);
  return { host, results, last: results.at(-1) };
}

async function stop(hosts, host) {
  await host.stop();
  hosts.splice(hosts.indexOf(host), 1);
}

// The task titles of an account's document on the service.
async function serviceTitles(svc, who) {
  const login = await svc.request('POST', '/auth/login', { body: { username: who.user, password: who.password } });
  assert.ok(login.body?.ok, login.text);
  const doc = await svc.request('GET', '/sync/doc', { token: login.body.token });
  return (doc.body.data?.todos || []).map((t) => t.title).sort();
}

// Saves a picture of the host's main window.
async function windowShot(host, file) {
  const wid = await waitUntil(() => windowsOf(host.proc.pid).find((w) => { try { return geometry(w).width >= 900; } catch { return false; } }),
    15000, 'the main window');
  await sleep(800);
  return screenshot(file, wid);
}

test('two data folders keep their own accounts through restarts, a sign-out and an address change', { timeout: 600000 }, async () => {
  const svc = await startService();
  svc.admin(['create-account', '--username', X.user], X.password);
  svc.admin(['create-account', '--username', Y.user], Y.password);
  const port = new URL(svc.base).port;
  const otherBase = `http://localhost:${port}/api`;  // the same service under another address
  const dirs = [tempDir(), tempDir()];
  const hosts = [];
  const xTasks = ['X task 1', 'X task 2', 'X task 3'];
  const yTasks = ['Y task 1'];
  const asX = (r) => ({ account: r.account, titles: r.titles });
  try {
    // A signs in to X and adds two tasks; C signs in to Y and adds one.
    let a = await session(hosts, dirs[0], svc.base, [{ do: 'signIn', ...X }, { do: 'add', title: 'X task 1' }, { do: 'add', title: 'X task 2' }]);
    const xUid = a.last.uid;
    assert.deepStrictEqual(asX(a.last), { account: X.user, titles: xTasks.slice(0, 2) });
    let c = await session(hosts, dirs[1], svc.base, [{ do: 'signIn', ...Y }, { do: 'add', title: 'Y task 1' }]);
    const yUid = c.last.uid;
    assert.deepStrictEqual(asX(c.last), { account: Y.user, titles: yTasks });
    assert.notStrictEqual(xUid, yUid);

    // A restarted while C runs comes back as X, and its next edit goes to X's document only.
    await stop(hosts, a.host);
    a = await session(hosts, dirs[0], svc.base, [{ do: 'look' }, { do: 'add', title: 'X task 3' }]);
    assert.deepStrictEqual(a.results[0], { do: 'look', settled: true, uid: xUid, account: X.user, titles: xTasks.slice(0, 2) });
    assert.deepStrictEqual(asX(a.last), { account: X.user, titles: xTasks });
    assert.deepStrictEqual(await serviceTitles(svc, X), xTasks);
    assert.deepStrictEqual(await serviceTitles(svc, Y), yTasks);

    // C restarted while A runs, then both stopped and started together.
    await stop(hosts, c.host);
    c = await session(hosts, dirs[1], svc.base, [{ do: 'look' }]);
    assert.deepStrictEqual(c.last, { do: 'look', settled: true, uid: yUid, account: Y.user, titles: yTasks });
    await stop(hosts, a.host);
    await stop(hosts, c.host);
    [c, a] = await Promise.all([
      session(hosts, dirs[1], svc.base, [{ do: 'look' }]),
      session(hosts, dirs[0], svc.base, [{ do: 'look' }]),
    ]);
    assert.deepStrictEqual(c.last, { do: 'look', settled: true, uid: yUid, account: Y.user, titles: yTasks });
    assert.deepStrictEqual(a.last, { do: 'look', settled: true, uid: xUid, account: X.user, titles: xTasks });

    // A signs out: it becomes a new anonymous identity of its own; C keeps Y at its next start.
    await stop(hosts, a.host);
    a = await session(hosts, dirs[0], svc.base, [{ do: 'signOut' }]);
    const anonUid = a.last.uid;
    assert.strictEqual(a.last.account, null);
    assert.ok(anonUid && anonUid !== xUid && anonUid !== yUid);
    await stop(hosts, c.host);
    c = await session(hosts, dirs[1], svc.base, [{ do: 'look' }]);
    assert.deepStrictEqual(c.last, { do: 'look', settled: true, uid: yUid, account: Y.user, titles: yTasks });
    await stop(hosts, a.host);
    a = await session(hosts, dirs[0], svc.base, [{ do: 'look' }]);
    assert.strictEqual(a.last.uid, anonUid, 'the signed-out folder keeps its own new identity');

    // A changes the service address: its token goes, C's stays.
    await stop(hosts, a.host);
    a = await session(hosts, dirs[0], svc.base, [{ do: 'changeAddress', base: otherBase }]);
    assert.ok(a.last.uid && a.last.uid !== anonUid && a.last.uid !== yUid, JSON.stringify(a.last));
    await stop(hosts, c.host);
    c = await session(hosts, dirs[1], svc.base, [{ do: 'look' }]);
    assert.deepStrictEqual(c.last, { do: 'look', settled: true, uid: yUid, account: Y.user, titles: yTasks });

    // A at the new address signs in to X again and shows X's tasks beside C's window with Y's.
    await stop(hosts, a.host);
    a = await session(hosts, dirs[0], otherBase, [{ do: 'look' }, { do: 'signIn', ...X }]);
    assert.deepStrictEqual(a.last, { do: 'signIn', settled: true, uid: xUid, account: X.user, titles: xTasks });
    assert.deepStrictEqual(await serviceTitles(svc, X), xTasks);
    assert.deepStrictEqual(await serviceTitles(svc, Y), yTasks);

    // One window at a time: without a compositor a covered part of a window reads as black.
    const shots = fs.mkdtempSync(path.join(os.tmpdir(), 'kestrin-identity-shots-'));
    const shotOfA = await windowShot(a.host, path.join(shots, 'folder-1-x.png'));
    await stop(hosts, a.host);
    console.log('screenshots:', shotOfA, await windowShot(c.host, path.join(shots, 'folder-2-y.png')));
  } finally {
    for (const h of hosts) await h.stop();
    await svc.close();
    for (const d of dirs) fs.rmSync(d, { recursive: true, force: true });
  }
});
