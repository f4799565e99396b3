#!/usr/bin/env node
'use strict';
// Runs bench/todo-render.bench.js and records its result in bench/todo-results.json.
//
//   node bench/run-todo.js                 Chromium (headless, playwright-core)
//   node bench/run-todo.js --webkit        the desktop host's WebKitGTK as well
//   node bench/run-todo.js --webkit-only   only the desktop host
//   options: --runs N (operations timed per size and kind, default 40), --no-record
//
// Chromium gets src/ over the loopback server of the browser tests (with the host's CSP) in a
// 1200 x 800 window. The host is started as `build/host/kestrin --data-dir <tmp>
// --console-stdout --automation-script <bench>` inside scripts/with-desktop.sh; the script
// runs in the main page once it has loaded.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { parseEngineArgs, runEngines } = require('./lib/engine-runs');
const { startServer, launch, openPage } = require('../tests/browser/harness');

const ROOT = path.join(__dirname, '..');
const BENCH = path.join(__dirname, 'todo-render.bench.js');
const RESULTS = path.join(__dirname, 'todo-results.json');
const HOST = path.join(ROOT, 'build', 'host', 'kestrin');
const MARKER = 'KS_BENCH_RESULT ';
const TIMEOUT_MS = 15 * 60 * 1000;

function parseArgs(argv) {
  return parseEngineArgs(argv, { runs: 40, minRuns: 20 });
}

function benchSource(runs) {
  return `window.KS_BENCH_RUNS = ${runs};\n` + fs.readFileSync(BENCH, 'utf8');
}

function resultFrom(text) {
  const i = text.indexOf(MARKER);
  return i === -1 ? null : JSON.parse(text.slice(i + MARKER.length).trim());
}

async function runChromium(runs) {
  const server = await startServer();
  const browser = await launch({ viewport: { width: 1200, height: 800 } });
  try {
    const { page } = await openPage(browser, server.url('/index.html'));
    const result = new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('no result from Chromium')), TIMEOUT_MS);
      page.on('console', (m) => {
        const r = resultFrom(m.text());
        if (r) { clearTimeout(timer); resolve(r); }
      });
    });
    await page.evaluate(benchSource(runs));
    return await result;
  } finally {
    await browser.close();
    await server.close();
  }
}

// The host and its private desktop run in their own process group, ended as a whole.
function runWebKit(runs) {
  if (!fs.existsSync(HOST)) return Promise.reject(new Error('build/host/kestrin is not built'));
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'ks-bench-todo-'));
  const script = path.join(dataDir, 'todo-render.bench.js');
  fs.writeFileSync(script, benchSource(runs));
  const child = spawn('bash', [path.join(ROOT, 'scripts', 'with-desktop.sh'), HOST, '--data-dir', dataDir,
    '--console-stdout', '--automation-script', script], { cwd: ROOT, detached: true, stdio: ['ignore', 'pipe', 'pipe'] });
  const stop = () => { try { process.kill(-child.pid, 'SIGTERM'); } catch (e) { /* already gone */ } };
  return new Promise((resolve, reject) => {
    let out = '';
    let done = false;
    const finish = (fn, value) => {
      done = true;
      clearTimeout(timer);
      stop();
      setTimeout(() => fs.rmSync(dataDir, { recursive: true, force: true }), 500);
      fn(value);
    };
    const timer = setTimeout(() => finish(reject, new Error('no result from the host\n' + out.slice(-2000))), TIMEOUT_MS);
    // The web view's console lines carry a source prefix and may arrive on either stream.
    const scan = (chunk) => {
      out += chunk;
      const line = out.split('\n').find((l) => l.includes(MARKER) && l.trim().endsWith('}'));
      if (line && !done) finish(resolve, resultFrom(line));
    };
    child.stdout.on('data', scan);
    child.stderr.on('data', scan);
    child.on('exit', (code) => {
      if (!done) finish(reject, new Error(`host exited (${code}) without a result\n` + out.slice(-2000)));
    });
  });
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

async function main() {
  const opts = parseArgs(process.argv.slice(2));
  const ok = await runEngines(opts, {
    file: RESULTS, summary,
    run: (engine) => (engine === 'chromium' ? runChromium : runWebKit)(opts.runs),
  });
  process.exitCode = ok ? 0 : 1;
}

main();
