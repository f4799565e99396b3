'use strict';
// Randomized multi-client sync against the real account service (see sync-sim.js). A failing
// seed names itself; replay it with: node bench/sync/random-clients.js --seed N --mode on
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { startService } = require(path.join(__dirname, '../service/harness'));
const { runSeed, startProxy } = require('./sync-sim');

const SEEDS = Number(process.env.KESTRIN_SYNC_SEEDS || 200);
const SERVICE_ARGS = ['--limit', 'anon-per-hour=100000000', '--limit', 'otp-ip-per-day=100000000'];

test(`${SEEDS} seeds of 2–4 clients with faults, restarts and sign-outs lose no acknowledged edit outside one record changed on two clients`, async () => {
  const svc = await startService(SERVICE_ARGS);
  const proxy = await startProxy(svc.origin);
  try {
    let overridden = 0;
    let heldPushes = 0;
    for (let seed = 1; seed <= SEEDS; seed++) {
      const r = await runSeed(seed, { svc, proxy, precondition: true });
      assert.deepEqual(r.problems, [], `seed ${seed}: ${r.problems.join('; ')}`);
      overridden += r.overridden;
      heldPushes += r.heldPushes;
    }
    assert.ok(overridden > 0, 'the runs include concurrent edits of one record');
    assert.ok(heldPushes > 0, 'the runs include pushes still in flight after the page gave up on them');
  } finally {
    await proxy.close();
    await svc.close();
  }
});
