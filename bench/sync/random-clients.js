'use strict';
// Runs the randomized multi-client sync check over many seeds against one real service and
// prints the figures, with the push precondition on and off.
//   node bench/sync/random-clients.js [--seeds N] [--from S] [--seed S] [--mode on|off|both]
const path = require('node:path');
const { startService } = require(path.join(__dirname, '../../tests/service/harness'));
const { runSeed, startProxy } = require(path.join(__dirname, '../../tests/page/sync-sim'));

const arg = (name, fallback) => {
  const i = process.argv.indexOf('--' + name);
  return i === -1 ? fallback : process.argv[i + 1];
};

async function main() {
  const one = arg('seed', null);
  const from = Number(arg('from', 1));
  const seeds = one !== null ? [Number(one)] : Array.from({ length: Number(arg('seeds', 1000)) }, (_, i) => from + i);
  const mode = arg('mode', 'both');
  const svc = await startService(SERVICE_ARGS);
  const proxy = await startProxy(svc.origin);
  try {
    for (const precondition of mode === 'both' ? [true, false] : [mode === 'on']) {
      const t0 = Date.now();
      const sum = { seeds: 0, failed: 0, edits: 0, lost: 0, overridden: 0, overriddenUnbased: 0 };
      for (const seed of seeds) {
        let r;
        try {
          r = await runSeed(seed, { svc, proxy, precondition });
        } catch (e) {
          r = { seed, edits: 0, lost: 0, overridden: 0, problems: [String(e.message || e)] };
        }
        sum.seeds++; sum.edits += r.edits; sum.lost += r.lost; sum.overridden += r.overridden;
        sum.overriddenUnbased += r.overriddenUnbased || 0;
        if (r.problems.length) {
          sum.failed++;
          if (sum.failed <= 10) console.log(`seed ${seed} (precondition ${precondition ? 'on' : 'off'}): ${r.problems.join('; ')}`);
        }
      }
      console.log(JSON.stringify({ precondition: precondition ? 'on' : 'off', ...sum,
        proxyDrops: { ...proxy.stats }, seconds: (Date.now() - t0) / 1000 }));
    }
  } finally {
    await proxy.close();
    await svc.close();
  }
}

const SERVICE_ARGS = ['--limit', 'anon-per-hour=100000000', '--limit', 'otp-ip-per-day=100000000',
  '--limit', 'login-failures=100000000'];
main().catch((e) => { console.error(e); process.exit(1); });
