#!/usr/bin/env node
'use strict';
// Runs bench/usercenter.bench.js and records its result in bench/usercenter-results.json.
//
//   node bench/run-usercenter.js                 Chromium (headless, playwright-core)
//   node bench/run-usercenter.js --webkit        the desktop host's WebKitGTK as well
//   node bench/run-usercenter.js --webkit-only   only the desktop host
//   options: --runs N (samples per figure, default 40), --no-record
const path = require('node:path');
const { parseEngineArgs, runEngines } = require('./lib/engine-runs');
const { benchSource, runChromium, runWebKit } = require('./lib/page-bench');

const BENCH = path.join(__dirname, 'usercenter.bench.js');
const RESULTS = path.join(__dirname, 'usercenter-results.json');

function summary(name, result) {
  const load = result.loadAverage || {};
  const f = (m) => (m ? `${m.median.toFixed(1)} / ${m.p95.toFixed(1)} ms` : '—');
  return [`${name}: ${result.engine}`,
    `  ${result.runs} samples per figure, window ${result.viewport}, load ${Number(load.before).toFixed(2)} -> ${Number(load.after).toFixed(2)} on ${load.cpus} CPUs`,
    result.error ? '  error: ' + result.error : null,
    `  empty frame ${f(result.idleFrameMs)}; open to next frame ${f(result.openMs)}; slider movement to next frame: ball size ${f(result.ballSizeDragMs)}, text size ${f(result.fontSizeDragMs)} (median / p95)`,
    `  of which the input handler itself: ball size ${f(result.ballSizeHandlerMs)}, text size ${f(result.fontSizeHandlerMs)}`,
  ].filter(Boolean).join('\n');
}

async function main() {
  const opts = parseEngineArgs(process.argv.slice(2), { runs: 40, minRuns: 10 });
  const ok = await runEngines(opts, {
    file: RESULTS, summary,
    run: (engine) => (engine === 'chromium'
      ? runChromium(benchSource(BENCH, opts.runs), { ready: () => window.KS_SHELL && KS_SHELL.getCurrent() })
      : runWebKit(benchSource(BENCH, opts.runs), 'usercenter')),
  });
  process.exitCode = ok ? 0 : 1;
}

main();
