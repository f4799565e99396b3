#!/usr/bin/env node
'use strict';
// Times every module's first open in the desktop host (build the host first):
//
//   node bench/run-module-open.js [--runs N]     (default 3 host starts per module)
//
// Each sample is a fresh host (`scripts/with-desktop.sh`, empty data folder) whose main page,
// once loaded and painted, opens one module through the frame (bench/module-open.bench.js);
// the time runs to the frame after the module's mount. `loadedBefore` counts the samples in
// which the idle loading after start-up had already brought the module in.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const vm = require('node:vm');
const { benchSource, runWebKit } = require('./lib/page-bench');

const BENCH = path.join(__dirname, 'module-open.bench.js');
const TABLE = path.join(__dirname, '..', 'src', 'js', 'module-scripts.js');

function moduleIds() {
  const sandbox = { window: {} };
  vm.runInNewContext(fs.readFileSync(TABLE, 'utf8'), sandbox);
  return Object.keys(sandbox.window.KS_MODULE_SCRIPTS);
}

function median(xs) {
  const s = xs.slice().sort((a, b) => a - b);
  return s.length ? s[Math.floor((s.length - 1) / 2)] : NaN;
}

async function main() {
  const i = process.argv.indexOf('--runs');
  const runs = i > 0 ? Math.max(1, Number(process.argv[i + 1]) || 3) : 3;
  const loadBefore = os.loadavg()[0];
  const modules = [];
  for (const id of moduleIds()) {
    const samples = [];
    for (let r = 0; r < runs; r++) {
      const source = `window.KS_BENCH_MODULE = ${JSON.stringify(id)};\n` + benchSource(BENCH, 1);
      const result = await runWebKit(source, 'module-open');
      if (result.error || !result.mounted) throw new Error(`${id}: ${result.error || 'not mounted'}`);
      samples.push(result);
    }
    const times = samples.map((s) => s.toPaintMs);
    modules.push({ id, medianMs: +median(times).toFixed(1), maxMs: +Math.max(...times).toFixed(1),
      loadedBefore: samples.filter((s) => s.loadedBefore).length, samples: runs });
    console.error(`${id}: ${median(times).toFixed(1)} ms (max ${Math.max(...times).toFixed(1)})`);
  }
  const load = { before: +loadBefore.toFixed(2), after: +os.loadavg()[0].toFixed(2), cpus: os.cpus().length };
  console.log(JSON.stringify({ engine: 'host (WebKitGTK)', load, modules }, null, 2));
}

main().catch((e) => { console.error(e); process.exit(1); });
