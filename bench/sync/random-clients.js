'use strict';
// Runs the randomized multi-client sync check over many seeds against one real service and
// prints the figures per merge rule (per record, or the whole-field rule) and per push
// precondition (on, or a service that ignores it).
//   node bench/sync/random-clients.js [--seeds N] [--from S] [--seed S] [--mode on|off|both]
//     [--merge record|field|both]
const path = require('node:path');
const { startService } = require(path.join(__dirname, '../../tests/service/harness'));
const { runSeed, startProxy } = require(path.join(__dirname, '../../tests/page/sync-sim'));

const arg = (name, fallback) => {
  const i = process.argv.indexOf('--' + name);
  return i === -1 ? fallback : process.argv[i + 1];
};
const both = (value, a) => (value === 'both' ? [true, false] : [value === a]);

const COUNTS = ['edits', 'lost', 'overridden', 'overriddenByField', 'overriddenUnbased', 'superseded', 'restored', 'heldPushes'];

async function runMode(seeds, opts, proxy) {
  const t0 = Date.now();
  const sum = { seeds: 0, failed: 0 };
  for (const k of COUNTS) sum[k] = 0;
  for (const seed of seeds) {
    let r;
    try {
      r = await runSeed(seed, { ...opts, proxy });
    } catch (e) {
      r = { seed, problems: [String(e.message || e)] };
    }
    sum.seeds++;
    for (const k of COUNTS) sum[k] += r[k] || 0;
    if (r.problems.length) {
      sum.failed++;
      if (sum.failed <= 10) console.log(`seed ${seed} (${label(opts)}): ${r.problems.join('; ')}`);
    }
  }
  return { ...sum, proxyDrops: { ...proxy.stats }, seconds: (Date.now() - t0) / 1000 };
}

const label = (o) => `${o.recordMerge ? 'record' : 'field'} merge, precondition ${o.precondition ? 'on' : 'off'}`;

async function main() {
  const one = arg('seed', null);
  const from = Number(arg('from', 1));
  const seeds = one !== null ? [Number(one)] : Array.from({ length: Number(arg('seeds', 1000)) }, (_, i) => from + i);
  for (const recordMerge of both(arg('merge', 'record'), 'record')) {
    for (const precondition of both(arg('mode', 'on'), 'on')) {
      // A service of its own per mode: the seeds' phone numbers sign in afresh.
      const svc = await startService(SERVICE_ARGS);
      const proxy = await startProxy(svc.origin);
      try {
        const figures = await runMode(seeds, { svc, precondition, recordMerge }, proxy);
        console.log(JSON.stringify({ merge: recordMerge ? 'record' : 'field', precondition: precondition ? 'on' : 'off',
          from: seeds[0], ...figures, loadavg: require('node:fs').readFileSync('/proc/loadavg', 'utf8').trim() }));
      } finally {
        await proxy.close();
        await svc.close();
      }
    }
  }
}

const SERVICE_ARGS = ['--limit', 'anon-per-hour=100000000', '--limit', 'otp-ip-per-day=100000000',
  '--limit', 'login-failures=100000000'];
main().catch((e) => { console.error(e); process.exit(1); });
