#!/usr/bin/env node
'use strict';
// Runs bench/store-commit.bench.js and records its result in bench/store-commit-results.json.
//
//   node bench/run-store-commit.js                 Chromium (headless, playwright-core)
//   node bench/run-store-commit.js --webkit        the desktop host's WebKitGTK as well
//   node bench/run-store-commit.js --webkit-only   only the desktop host
//   options: --runs N (commits timed per size, default 60), --no-record
//
// Chromium gets src/ over loopback HTTP and an empty page of that origin. The host is started
// as `build/host/kestrin --data-dir <tmp> --console-stdout --automation-script <bench>` inside
// scripts/with-desktop.sh; its main page loads first and the script runs in it.
const http = require('node:http');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { parseEngineArgs, runEngines } = require('./lib/engine-runs');
const { benchSource } = require('./lib/page-bench');

const ROOT = path.join(__dirname, '..');
const SRC = path.join(ROOT, 'src');
const BENCH = path.join(__dirname, 'store-commit.bench.js');
const RESULTS = path.join(__dirname, 'store-commit-results.json');
const HOST = path.join(ROOT, 'build', 'host', 'kestrin');
const CHROMIUM = process.env.KS_CHROMIUM || '/usr/bin/chromium';
const CHROMIUM_ARGS = ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];
const CSP = "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'";
const MARKER = 'KS_BENCH_RESULT ';
const TIMEOUT_MS = 10 * 60 * 1000;

function parseArgs(argv) {
  return parseEngineArgs(argv, { runs: 60, minRuns: 50 });
}

// Serves src/ plus an empty page; nothing outside src/ is reachable.
function serve() {
  const server = http.createServer((req, res) => {
    const urlPath = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname);
    const headers = { 'Content-Security-Policy': CSP, 'Cache-Control': 'no-store' };
    if (urlPath === '/bench.html') {
      res.writeHead(200, { ...headers, 'Content-Type': 'text/html; charset=utf-8' });
      res.end('<!doctype html><html><head><meta charset="utf-8"><title>bench</title></head><body></body></html>');
      return;
    }
    const file = path.join(SRC, path.normalize(urlPath).replace(/^[/\\]+/, ''));
    if (!file.startsWith(SRC + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404, headers);
      res.end();
      return;
    }
    const type = file.endsWith('.js') ? 'text/javascript; charset=utf-8' : 'application/octet-stream';
    res.writeHead(200, { ...headers, 'Content-Type': type });
    res.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

async function runChromium(runs) {
  const { chromium } = require('playwright-core');
  const server = await serve();
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'ks-bench-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM, headless: true, args: CHROMIUM_ARGS,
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
    await page.goto(`http://127.0.0.1:${server.address().port}/bench.html`);
    await page.evaluate(benchSource(BENCH, runs));
    return await result;
  } finally {
    await context.close().catch(() => {});
    fs.rmSync(profile, { recursive: true, force: true });
    server.close();
  }
}

// The host and its private desktop run in their own process group, ended as a whole.
function runWebKit(runs) {
  if (!fs.existsSync(HOST)) return Promise.reject(new Error('build/host/kestrin is not built'));
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'ks-bench-host-'));
  const script = path.join(dataDir, 'store-commit.bench.js');
  fs.writeFileSync(script, benchSource(BENCH, runs));
  const child = spawn('bash', [path.join(ROOT, 'scripts', 'with-desktop.sh'), HOST, '--data-dir', dataDir,
    '--console-stdout', '--automation-script', script], { cwd: ROOT, detached: true, stdio: ['ignore', 'pipe', 'pipe'] });
  const stop = () => { try { process.kill(-child.pid, 'SIGTERM'); } catch (e) { /* already gone */ } };
  return new Promise((resolve, reject) => {
    let out = '';
    const finish = (fn, value) => {
      clearTimeout(timer);
      stop();
      setTimeout(() => fs.rmSync(dataDir, { recursive: true, force: true }), 500);
      fn(value);
    };
    let done = false;
    const timer = setTimeout(() => finish(reject, new Error('no result from the host\n' + out.slice(-2000))), TIMEOUT_MS);
    // The web view's console lines carry a source prefix and may arrive on either stream.
    const scan = (chunk) => {
      out += chunk;
      const line = out.split('\n').find((l) => l.includes(MARKER) && l.trim().endsWith('}'));
      if (line && !done) {
        done = true;
        finish(resolve, JSON.parse(line.slice(line.indexOf(MARKER) + MARKER.length).trim()));
      }
    };
    child.stdout.on('data', scan);
    child.stderr.on('data', scan);
    child.on('exit', (code) => {
      if (!done) { done = true; finish(reject, new Error(`host exited (${code}) without a result\n` + out.slice(-2000))); }
    });
  });
}

function summary(name, result) {
  const load = result.loadAverage || {};
  const lines = [`${name}: ${result.engine}`, `  ${result.runs} commits per size, ${result.pauseMs} ms apart, in the ${result.context};` +
    ` timer step ${result.timerResolutionMs} ms; load ${Number(load.before).toFixed(2)} -> ${Number(load.after).toFixed(2)}` +
    ` on ${load.cpus} CPUs`];
  if (result.error) lines.push('  error: ' + result.error);
  for (const s of result.sizes || []) {
    const f = (m) => `${m.median.toFixed(2)} / ${m.p95.toFixed(2)}`;
    lines.push(`  ${String(s.tasks).padStart(5)} tasks, ${(s.webkitBytes / 1048576).toFixed(2)} MB (2 B/char):` +
      ` serialise ${f(s.serialiseMs)}  write ${f(s.writeMs)}  both ${f(s.serialiseAndWriteMs)}` +
      `  commit ${f(s.commitMs)} ms (median / p95)` +
      (s.persisted ? '' : '  NOT PERSISTED'));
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
