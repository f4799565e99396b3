#!/usr/bin/env node
'use strict';
// Runs bench/todo-render.bench.js and records its result in bench/todo-results.json.
//
//   node bench/run-todo.js                 Chromium (headless, playwright-core)
//   node bench/run-todo.js --webkit        the desktop host's WebKitGTK as well
//   node bench/run-todo.js --webkit-only   only the desktop host
//   options: --runs N (operations timed per size and kind, default 40), --no-record
//   environment: KESTRIN_BENCH_LANGUAGE=en-US runs with the English interface,
//   KESTRIN_BENCH_SIZES=1000 times only these list sizes (comma-separated)
//
// Chromium gets src/ over the loopback server of the browser tests (with the host's CSP) in a
// 1200 x 800 window. The host is started as `build/host/kestrin --data-dir <tmp>
// --console-stdout --automation-script <bench>` inside scripts/with-desktop.sh; the script
// runs in the main page once it has loaded.
const path = require('node:path');
const { parseEngineArgs, runEngines } = require('./lib/engine-runs');
const { benchSource, runChromium, runWebKit } = require('./lib/page-bench');

const BENCH = path.join(__dirname, 'todo-render.bench.js');
const RESULTS = path.join(__dirname, 'todo-results.json');

function parseArgs(argv) {
  return parseEngineArgs(argv, { runs: 40, minRuns: 20 });
}

function summary(name, result) {
  const load = result.loadAverage || {};
  const lines = [`${name}: ${result.engine}`, `  ${result.runs} operations per kind and size, window ${result.viewport},` +
    ` load ${Number(load.before).toFixed(2)} -> ${Number(load.after).toFixed(2)} on ${load.cpus} CPUs`];
  if (result.error) lines.push('  error: ' + result.error);
  const f = (m) => `${m.median.toFixed(1)} / ${m.p95.toFixed(1)}`;
  for (const s of result.sizes || []) {
    lines.push(`  ${String(s.openTasks).padStart(5)} open tasks (${s.cardsShown} cards):` +
      ` quick add ${f(s.quickAdd.toPaintMs)}  completion ${f(s.complete.toPaintMs)} ms to paint (median / p95)`);
    lines.push(`        script part: quick add ${f(s.quickAdd.scriptMs)}  completion ${f(s.complete.scriptMs)}`);
    lines.push(`        parts: persist ${f(s.parts.persistMs)} (to paint ${f(s.parts.persistToPaintMs)})` +
      `  list rebuild ${f(s.parts.rebuildScriptMs)} (to paint ${f(s.parts.rebuildToPaintMs)})  empty frame ${f(s.parts.emptyFrameMs)}`);
  }
  return lines.join('\n');
}

function source(runs) {
  const lang = process.env.KESTRIN_BENCH_LANGUAGE;
  const sizes = process.env.KESTRIN_BENCH_SIZES;
  return (lang ? `window.KS_BENCH_LANGUAGE = ${JSON.stringify(lang)};\n` : '') +
    (sizes ? `window.KS_BENCH_SIZES = ${JSON.stringify(sizes.split(',').map(Number))};\n` : '') + benchSource(BENCH, runs);
}

async function main() {
  const opts = parseArgs(process.argv.slice(2));
  const ok = await runEngines(opts, {
    file: RESULTS, summary,
    run: (engine) => (engine === 'chromium' ? runChromium(source(opts.runs)) : runWebKit(source(opts.runs), 'todo')),
  });
  process.exitCode = ok ? 0 : 1;
}

main();
