#!/usr/bin/env node
'use strict';
// Runs the calendar drawing bench (bench/calendar-render.bench.js) and the reminder scan bench
// (bench/reminder-scan.bench.js) and records them in bench/calendar-results.json and
// bench/reminder-results.json.
//
//   node bench/calendar-run.js                 Chromium (headless, playwright-core)
//   node bench/calendar-run.js --webkit        the desktop host's WebKitGTK as well
//   node bench/calendar-run.js --webkit-only   only the desktop host
//   options: --runs N (samples per measurement, default 60), --no-record,
//            --only calendar|reminder (one of the two benches)
//
// Chromium gets src/ over the browser tests' loopback server with the host's
// Content-Security-Policy and opens the main page in a 1280 × 860 viewport; the host runs the
// bench as its automation script inside scripts/with-desktop.sh (bench/lib/page-bench.js).
const path = require('node:path');
const { parseEngineArgs, runEngines } = require('./lib/engine-runs');
const { benchSource, runChromium, runWebKit } = require('./lib/page-bench');

const BENCHES = {
  calendar: { file: path.join(__dirname, 'calendar-render.bench.js'), results: path.join(__dirname, 'calendar-results.json') },
  reminder: { file: path.join(__dirname, 'reminder-scan.bench.js'), results: path.join(__dirname, 'reminder-results.json') },
};
const VIEWPORT = { width: 1280, height: 860 };

function parseArgs(argv) {
  const opts = parseEngineArgs(argv, { runs: 60, minRuns: 20, more: { '--only': 'only' } });
  if (opts.only && !BENCHES[opts.only]) throw new Error('unknown bench ' + opts.only);
  return opts;
}

function run(engine, name, runs) {
  const source = benchSource(BENCHES[name].file, runs);
  if (engine !== 'chromium') return runWebKit(source, name);
  return runChromium(source, { viewport: VIEWPORT, ready: () => window.KS_SHELL && window.KS_MODULES && window.KS_MODULES.calendar });
}

const f = (m) => `${m.median.toFixed(2)} / ${m.p95.toFixed(2)} ms`;

function summary(engine, result) {
  const lines = [`${engine} ${result.bench}: ${result.engine} (${result.runs} samples)`];
  if (result.error) lines.push('  error: ' + result.error);
  for (const v of result.views || []) {
    lines.push(`  ${v.view.padEnd(5)} ${v.tasks} tasks over ${v.days} days, ${v.drawnItems} bars/blocks drawn: ` +
      `sync ${f(v.syncMs)}, to the next frame ${f(v.frameMs)} (median / p95)`);
  }
  if (result.scanMs) {
    lines.push(`  scan of ${result.tasks} tasks (${result.withReminder} with reminders): first ${result.firstScanMs} ms, then ` +
      `${f(result.scanMs)} (median / p95), ${result.delivered} delivered`);
  }
  return lines.join('\n');
}

async function main() {
  const opts = parseArgs(process.argv.slice(2));
  let ok = true;
  for (const name of Object.keys(BENCHES).filter((n) => !opts.only || n === opts.only)) {
    const ran = await runEngines(opts, {
      file: BENCHES[name].results, label: name, summary,
      run: (engine) => run(engine, name, opts.runs),
    });
    ok = ok && ran;
  }
  process.exitCode = ok ? 0 : 1;
}

main();
