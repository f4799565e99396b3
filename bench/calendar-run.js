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
// Chromium gets src/ over loopback HTTP with the host's Content-Security-Policy and opens the
// main page in a 1280 × 860 viewport. The host is started once per bench as
// `build/host/kestrin --data-dir <tmp> --console-stdout --automation-script <bench>` inside
// scripts/with-desktop.sh; the script runs in the main page after it has loaded.
const http = require('node:http');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { parseEngineArgs, runEngines } = require('./lib/engine-runs');
const { benchSource } = require('./lib/page-bench');

const ROOT = path.join(__dirname, '..');
const SRC = path.join(ROOT, 'src');
const HOST = path.join(ROOT, 'build', 'host', 'kestrin');
const BENCHES = {
  calendar: { file: path.join(__dirname, 'calendar-render.bench.js'), results: path.join(__dirname, 'calendar-results.json') },
  reminder: { file: path.join(__dirname, 'reminder-scan.bench.js'), results: path.join(__dirname, 'reminder-results.json') },
};
const CHROMIUM = process.env.KS_CHROMIUM || '/usr/bin/chromium';
const CHROMIUM_ARGS = ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];
const CSP = "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; " +
  "img-src 'self' https: data: blob:; connect-src 'self' https: http://127.0.0.1:* http://localhost:*; " +
  "font-src 'self' https: data:; object-src 'none'; base-uri 'none'; frame-ancestors 'none'";
const TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.css': 'text/css; charset=utf-8' };
const MARKER = 'KS_BENCH_RESULT ';
const TIMEOUT_MS = 10 * 60 * 1000;

function parseArgs(argv) {
  const opts = parseEngineArgs(argv, { runs: 60, minRuns: 20, more: { '--only': 'only' } });
  if (opts.only && !BENCHES[opts.only]) throw new Error('unknown bench ' + opts.only);
  return opts;
}

// Serves src/ only; the main page's missing optional scripts answer 404 as in the tests.
function serve() {
  const server = http.createServer((req, res) => {
    let urlPath = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname);
    if (urlPath === '/') urlPath = '/index.html';
    const headers = { 'Content-Security-Policy': CSP, 'Cache-Control': 'no-store' };
    const file = path.join(SRC, path.normalize(urlPath).replace(/^[/\\]+/, ''));
    if (!file.startsWith(SRC + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404, headers);
      res.end();
      return;
    }
    res.writeHead(200, { ...headers, 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
    res.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

async function runChromium(name, runs) {
  const { chromium } = require('playwright-core');
  const server = await serve();
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'ks-bench-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM, headless: true, args: CHROMIUM_ARGS, viewport: { width: 1280, height: 860 },
  });
  try {
    const page = await context.newPage();
    const result = new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('no result from Chromium')), TIMEOUT_MS);
      page.on('console', (m) => {
        const text = m.text();
        if (text.startsWith(MARKER)) { clearTimeout(timer); resolve(JSON.parse(text.slice(MARKER.length))); }
      });
    });
    await page.goto(`http://127.0.0.1:${server.address().port}/index.html`);
    await page.waitForFunction(() => window.KS_SHELL && window.KS_MODULES && window.KS_MODULES.calendar);
    await page.evaluate(benchSource(BENCHES[name].file, runs));
    return await result;
  } finally {
    await context.close().catch(() => {});
    fs.rmSync(profile, { recursive: true, force: true });
    server.close();
  }
}

// The host and its private desktop run in their own process group, ended as a whole.
function runWebKit(name, runs) {
  if (!fs.existsSync(HOST)) return Promise.reject(new Error('build/host/kestrin is not built'));
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'ks-bench-host-'));
  const script = path.join(dataDir, name + '.bench.js');
  fs.writeFileSync(script, benchSource(BENCHES[name].file, runs));
  const child = spawn('bash', [path.join(ROOT, 'scripts', 'with-desktop.sh'), HOST, '--data-dir', dataDir,
    '--console-stdout', '--automation-script', script], { cwd: ROOT, detached: true, stdio: ['ignore', 'pipe', 'pipe'] });
  const stop = () => { try { process.kill(-child.pid, 'SIGTERM'); } catch (e) { /* already gone */ } };
  return new Promise((resolve, reject) => {
    let out = '';
    let err = '';
    let settled = false;
    const finish = (fn, value) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      stop();
      setTimeout(() => fs.rmSync(dataDir, { recursive: true, force: true }), 500);
      fn(value);
    };
    const timer = setTimeout(() => finish(reject, new Error('no result from the host\n' + err.slice(-2000))), TIMEOUT_MS);
    // Page console lines may arrive on either stream.
    const scan = () => {
      const line = (out + '\n' + err).split('\n').find((l) => l.includes(MARKER));
      if (line) finish(resolve, JSON.parse(line.slice(line.indexOf(MARKER) + MARKER.length)));
    };
    child.stdout.on('data', (chunk) => { out += chunk; scan(); });
    child.stderr.on('data', (chunk) => { err += chunk; scan(); });
    child.on('exit', (code) => {
      if (!(out + err).includes(MARKER)) finish(reject, new Error(`host exited (${code}) without a result\n` + err.slice(-2000)));
    });
  });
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
      run: (engine) => (engine === 'chromium' ? runChromium : runWebKit)(name, opts.runs),
    });
    ok = ok && ran;
  }
  process.exitCode = ok ? 0 : 1;
}

main();
