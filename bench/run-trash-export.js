#!/usr/bin/env node
'use strict';
// Runs bench/trash-export.bench.js in Chromium (the browser tests' loopback server and
// launcher) and prints and records the figures in bench/trash-export-results.json.
//   node bench/run-trash-export.js [--runs N] [--no-record]
const fs = require('node:fs');
const path = require('node:path');
const { startServer, launch, openPage } = require('../tests/browser/harness');

const MARKER = 'KS_BENCH_RESULT ';
const RESULTS = path.join(__dirname, 'trash-export-results.json');

async function main() {
  const argv = process.argv.slice(2);
  const runs = Number(argv[argv.indexOf('--runs') + 1]) || 40;
  const server = await startServer();
  const browser = await launch({ viewport: { width: 1280, height: 860 } });
  try {
    const { page } = await openPage(browser, server.url('/index.html'));
    await page.waitForFunction(() => window.KS_SHELL && window.KS_MODULES.trash && window.KS_MODULES.exportdata);
    const result = new Promise((resolve) => page.on('console', (m) => {
      if (m.text().startsWith(MARKER)) resolve(JSON.parse(m.text().slice(MARKER.length)));
    }));
    await page.evaluate(`window.KS_BENCH_RUNS = ${runs};\n` + fs.readFileSync(path.join(__dirname, 'trash-export.bench.js'), 'utf8'));
    const r = await result;
    r.loadavg = fs.readFileSync('/proc/loadavg', 'utf8').trim();
    console.log(JSON.stringify(r, null, 2));
    if (!argv.includes('--no-record')) fs.writeFileSync(RESULTS, JSON.stringify({ chromium: r }, null, 2) + '\n');
    process.exitCode = r.error ? 1 : 0;
  } finally {
    await browser.close();
    await server.close();
  }
}

main();
