#!/usr/bin/env node
'use strict';
// Runs bench/memo-editor.bench.js and records its result in bench/memo-results.json.
//
//   node bench/run-memo.js                 Chromium (headless, playwright-core)
//   node bench/run-memo.js --webkit        the desktop host's WebKitGTK as well
//   node bench/run-memo.js --webkit-only   only the desktop host
//   options: --runs N (samples per figure, default 40), --no-record
//
// Chromium runs twice: as it comes, drawing at most one frame per 60 Hz refresh, so a
// keystroke's figure includes waiting for the next refresh (up to 16.7 ms); and with frames
// drawn on demand, which leaves the engine's own work from the key to its frame.
const path = require('node:path');
const { parseEngineArgs, runEngines } = require('./lib/engine-runs');
const { benchSource, runChromium, runWebKit } = require('./lib/page-bench');

const BENCH = path.join(__dirname, 'memo-editor.bench.js');
const RESULTS = path.join(__dirname, 'memo-results.json');

function summary(name, r) {
  const load = r.loadAverage || {};
  if (r.error) return `${name}: error: ${r.error}`;
  const f = (m) => `${m.median.toFixed(1)} / ${m.p95.toFixed(1)}`;
  return [`${name}: ${r.engine}`,
    `  note of ${r.noteChars} characters, ${r.runs} samples, load ${Number(load.before).toFixed(2)} -> ${Number(load.after).toFixed(2)} on ${load.cpus} CPUs`,
    `  first open ${Number(r.firstOpenMs).toFixed(1)}  open ${f(r.openMs)}  whole note in ${f(r.wholeMs)}  keystroke ${f(r.keystrokeMs)}  save ${f(r.saveMs)} ms (median / p95)`,
    r.onDemand ? `  frames on demand: open ${f(r.onDemand.openMs)}  keystroke ${f(r.onDemand.keystrokeMs)} ms` : ''].filter(Boolean).join('\n');
}

const VIEWPORT = { width: 1400, height: 900 };
const ON_DEMAND = ['--disable-frame-rate-limit', '--disable-gpu-vsync'];

async function runBothChromium(source) {
  const result = await runChromium(source, { viewport: VIEWPORT });
  const onDemand = await runChromium(source, { viewport: VIEWPORT, args: ON_DEMAND });
  if (!result.error) result.onDemand = onDemand.error ? { error: onDemand.error } : { openMs: onDemand.openMs, keystrokeMs: onDemand.keystrokeMs };
  return result;
}

async function main() {
  const opts = parseEngineArgs(process.argv.slice(2), { runs: 40, minRuns: 10 });
  const ok = await runEngines(opts, {
    file: RESULTS, summary,
    run: (engine) => (engine === 'chromium' ? runBothChromium(benchSource(BENCH, opts.runs)) : runWebKit(benchSource(BENCH, opts.runs), 'memo')),
  });
  process.exitCode = ok ? 0 : 1;
}

main();
