#!/usr/bin/env node
'use strict';
// Runs bench/timetable-quote.bench.js and records its result in bench/timetable-quote-results.json.
//
//   node bench/run-timetable-quote.js                 Chromium (headless, playwright-core)
//   node bench/run-timetable-quote.js --webkit        the desktop host's WebKitGTK as well
//   node bench/run-timetable-quote.js --webkit-only   only the desktop host
//   options: --runs N (samples per figure, default 40), --no-record
const path = require('node:path');
const { parseEngineArgs, runEngines } = require('./lib/engine-runs');
const { benchSource, runChromium, runWebKit } = require('./lib/page-bench');

const BENCH = path.join(__dirname, 'timetable-quote.bench.js');
const RESULTS = path.join(__dirname, 'timetable-quote-results.json');

function summary(name, r) {
  const load = r.loadAverage || {};
  const f = (m) => (m ? `${m.median.toFixed(1)} / ${m.p95.toFixed(1)} ms` : '-');
  return [`${name}: ${r.engine}`,
    `  ${r.runs} samples, window ${r.viewport}, load ${Number(load.before).toFixed(2)} -> ${Number(load.after).toFixed(2)} on ${load.cpus} CPUs`,
    r.error ? '  error: ' + r.error : '',
    `  timetable, 100 courses (${r.blocksShown} blocks shown): mount ${f(r.timetableMount)}, week switch ${f(r.weekSwitch)} (median / p95)`,
    `  quote, ${r.commentsShown} comments and ${r.submissionsShown} submissions: mount ${f(r.quoteMount)}`,
  ].filter(Boolean).join('\n');
}

async function main() {
  const opts = parseEngineArgs(process.argv.slice(2), { runs: 40, minRuns: 10 });
  const ready = () => window.KS_SHELL && window.KS_MODULES.course && window.KS_MODULES.quote;
  const ok = await runEngines(opts, {
    file: RESULTS, summary,
    run: (engine) => (engine === 'chromium'
      ? runChromium(benchSource(BENCH, opts.runs), { viewport: { width: 1280, height: 860 }, ready })
      : runWebKit(benchSource(BENCH, opts.runs), 'timetable-quote')),
  });
  process.exitCode = ok ? 0 : 1;
}

main();
