#!/usr/bin/env node
'use strict';
// Runs bench/trash-export.bench.js in Chromium (the browser tests' loopback server and
// launcher) and, with --webkit, in the desktop host (the desktop tests' host process; run
// inside scripts/with-desktop.sh with the host built); prints and records the figures in
// bench/trash-export-results.json.
//   node bench/run-trash-export.js [--runs N] [--no-record]
//   bash scripts/with-desktop.sh node bench/run-trash-export.js --webkit
const fs = require('node:fs');
const path = require('node:path');
const { startServer, launch, openPage } = require('../tests/browser/harness');
const { benchSource } = require('./lib/page-bench');

const MARKER = 'KS_BENCH_RESULT ';
const BENCH = path.join(__dirname, 'trash-export.bench.js');
const RESULTS = path.join(__dirname, 'trash-export-results.json');

async function runWebKit(runs) {
  const { HostProcess, waitUntil } = require('../tests/desktop/host-harness');
  const script = `if (window.KS_BRIDGE && KS_BRIDGE.currentWindow().label === 'main') {\n${benchSource(BENCH, runs)}\n}`;
  const host = new HostProcess({ script });
  try {
    const line = await waitUntil(() => host.lines.find((l) => l.includes(MARKER)), 10 * 60 * 1000, 'the bench result');
    return JSON.parse(line.slice(line.indexOf(MARKER) + MARKER.length));
  } finally {
    await host.stop();
  }
}

async function runChromium(runs) {
  const server = await startServer();
  const browser = await launch({ viewport: { width: 1280, height: 860 } });
  try {
    const { page } = await openPage(browser, server.url('/index.html'));
    await page.waitForFunction(() => window.KS_SHELL && window.KS_MODULES.trash && window.KS_MODULES.exportdata);
    const result = new Promise((resolve) => page.on('console', (m) => {
      if (m.text().startsWith(MARKER)) resolve(JSON.parse(m.text().slice(MARKER.length)));
    }));
    await page.evaluate(benchSource(BENCH, runs));
    return await result;
  } finally {
    await browser.close();
    await server.close();
  }
}

async function main() {
  const argv = process.argv.slice(2);
  const runs = Number(argv[argv.indexOf('--runs') + 1]) || 40;
  const recorded = fs.existsSync(RESULTS) ? JSON.parse(fs.readFileSync(RESULTS, 'utf8')) : {};
  const engines = argv.includes('--webkit') ? { chromium: runChromium, webkit: runWebKit } : { chromium: runChromium };
  let ok = true;
  for (const [name, run] of Object.entries(engines)) {
    const r = await run(runs);
    r.loadavg = fs.readFileSync('/proc/loadavg', 'utf8').trim();
    console.log(name, JSON.stringify(r, null, 2));
    recorded[name] = r;
    ok = ok && !r.error;
  }
  if (!argv.includes('--no-record')) fs.writeFileSync(RESULTS, JSON.stringify(recorded, null, 2) + '\n');
  process.exitCode = ok ? 0 : 1;
}

main();
