#!/usr/bin/env node
'use strict';
// Runs bench/matrix-render.bench.js and records its result in bench/matrix-results.json.
//
//   node bench/run-matrix.js                 Chromium (headless, playwright-core)
//   node bench/run-matrix.js --webkit        the desktop host's WebKitGTK as well
//   node bench/run-matrix.js --webkit-only   only the desktop host
//   options: --runs N (samples per figure and size, default 30), --no-record
const path = require('node:path');
const { parseEngineArgs, runEngines } = require('./lib/engine-runs');
const { benchSource, runChromium, runWebKit } = require('./lib/page-bench');

const BENCH = path.join(__dirname, 'matrix-render.bench.js');
const RESULTS = path.join(__dirname, 'matrix-results.json');

function summary(name, result) {
  const load = result.loadAverage || {};
  const lines = [`${name}: ${result.engine}`, `  ${result.runs} samples per figure and size, window ${result.viewport},` +
    ` load ${Number(load.before).toFixed(2)} -> ${Number(load.after).toFixed(2)} on ${load.cpus} CPUs`];
  if (result.error) lines.push('  error: ' + result.error);
  const f = (m) => `${m.median.toFixed(1)} / ${m.p95.toFixed(1)}`;
  for (const s of result.sizes || []) {
    lines.push(`  ${String(s.openTasks).padStart(5)} open tasks (${s.rowsDrawn} rows drawn): open ${f(s.openMs)}` +
      `  redraw ${f(s.redrawMs)}  completion ${f(s.completeMs)} ms to paint (median / p95)`);
  }
  return lines.join('\n');
}

async function main() {
  const opts = parseEngineArgs(process.argv.slice(2), { runs: 30, minRuns: 10 });
  const ok = await runEngines(opts, {
    file: RESULTS, summary,
    run: (engine) => (engine === 'chromium' ? runChromium(benchSource(BENCH, opts.runs)) : runWebKit(benchSource(BENCH, opts.runs), 'matrix')),
  });
  process.exitCode = ok ? 0 : 1;
}

main();
