'use strict';
// The cloud client's pacing and ordering against the real account service: the lazy revive
// spacing while offline, and the credential-store queue across a sign-out.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { startService } = require(path.join(__dirname, '../service/harness'));
const { Client } = require('./sync-sim');

let svc;
test.before(async () => { svc = await startService(['--limit', 'anon-per-hour=100000']); });
test.after(async () => { await svc.close(); });

const START = Date.UTC(2026, 11, 15, 9);

test('while offline, sync attempts revive the identity at most once per 30 s', async () => {
  const c = new Client('c', svc.base, START);
  c.offline = true;
  c.boot();
  const tries = [];
  const fetchHere = c.w.fetch;
  c.w.fetch = (url, init) => { if (url.includes('/auth/')) tries.push(c.page.clock.now() - START); return fetchHere(url, init); };
  await c.w.KS_CLOUD.init();
  const steps = [[0, 'no-base'], [10000, 'no-base'], [19000, 'no-base'], [2000, 'no-base']];
  for (const [ms, reason] of steps) {
    c.page.clock.advance(ms);
    assert.equal((await c.w.KS_STORE.flush()).error, reason);
  }
  assert.deepEqual(tries, [0, 0, 31000], 'start-up, the first revive, then one 30 s later');
  c.offline = false;
  assert.equal((await c.w.KS_STORE.flush()).ok, false, 'still inside the spacing');
  c.page.clock.advance(30000);
  assert.equal((await c.w.KS_STORE.flush()).ok, true);
});

test('a slow delete of the old token never removes the token saved after it', async () => {
  const c = new Client('c', svc.base, START);
  await c.start();
  const name = 'queue' + Date.now();
  svc.admin(['create-account', '--username', name], 'queue-password');
  assert.equal((await c.w.KS_CLOUD.signIn(name, 'queue-password')).ok, true);
  const order = [];
  c.secretDelay = async (cmd) => {
    order.push(cmd);
    if (cmd === 'secure_delete') await new Promise((r) => setTimeout(r, 300));
  };
  const out = await c.w.KS_CLOUD.signOutAccount();
  assert.equal(out.ok, true);
  const uid = out.status.uid;
  await new Promise((r) => setTimeout(r, 450));
  assert.deepEqual(order, ['secure_delete', 'secure_set']);
  c.secretDelay = null;
  await c.start();
  assert.equal(c.w.KS_CLOUD.status().uid, uid, 'the next start finds the new anonymous identity');
  assert.equal(c.w.KS_CLOUD.isAccount(), false);
});
