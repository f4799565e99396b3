'use strict';
// Runs a page bench script in the main page of Chromium (over the browser tests' loopback
// server, with the host's CSP) or of the desktop host (with --automation-script inside
// scripts/with-desktop.sh) and resolves to the object the script printed after
// "KS_BENCH_RESULT ". `source` is the script's full text, as benchSource assembles it.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { startServer, launch, openPage } = require('../../tests/browser/harness');

const ROOT = path.join(__dirname, '..', '..');
const HOST = path.join(ROOT, 'build', 'host', 'kestrin');
const MARKER = 'KS_BENCH_RESULT ';
const TIMEOUT_MS = 15 * 60 * 1000;
const KIT = path.join(__dirname, 'page-kit.bench.js');

// The text a runner evaluates in the page: the sample count the bench reads, the shared page
// kit (window.KS_BENCH_KIT), then the bench script `file`.
function benchSource(file, runs) {
  return `window.KS_BENCH_RUNS = ${runs};\n` + fs.readFileSync(KIT, 'utf8') + '\n' + fs.readFileSync(file, 'utf8');
}

function resultFrom(text) {
  const i = text.indexOf(MARKER);
  return i === -1 ? null : JSON.parse(text.slice(i + MARKER.length).trim());
}

// `opts`: viewport (default 1200 × 800), args (further Chromium switches), ready (a page
// condition to wait for before the script runs).
async function runChromium(source, { viewport = { width: 1200, height: 800 }, args = [], ready = null } = {}) {
  const server = await startServer();
  const browser = await launch({ viewport, args });
  try {
    const { page } = await openPage(browser, server.url('/index.html'));
    if (ready) await page.waitForFunction(ready);
    const result = new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('no result from Chromium')), TIMEOUT_MS);
      page.on('console', (m) => {
        const r = resultFrom(m.text());
        if (r) { clearTimeout(timer); resolve(r); }
      });
    });
    await page.evaluate(source);
    return await result;
  } finally {
    await browser.close();
    await server.close();
  }
}

// The host and its private desktop run in their own process group, ended as a whole.
function runWebKit(source, name) {
  if (!fs.existsSync(HOST)) return Promise.reject(new Error('build/host/kestrin is not built'));
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'ks-bench-' + name + '-'));
  const script = path.join(dataDir, name + '.bench.js');
  fs.writeFileSync(script, source);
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

module.exports = { benchSource, runChromium, runWebKit };
