'use strict';
// What the bench runners share: their command-line options and running a bench in each engine
// with the results recorded beside the machine's load.
const fs = require('node:fs');
const os = require('node:os');

// --webkit (Chromium and the host), --webkit-only, --runs N (at least minRuns), --no-record;
// `more` maps further options that take a value to the name they are stored under.
function parseEngineArgs(argv, { runs, minRuns, more = {} }) {
  const opts = { chromium: true, webkit: false, runs, record: true };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (a === '--webkit') opts.webkit = true;
    else if (a === '--webkit-only') { opts.webkit = true; opts.chromium = false; }
    else if (a === '--runs') opts.runs = Math.max(minRuns, Number(argv[++i]) || runs);
    else if (a === '--no-record') opts.record = false;
    else if (more[a]) opts[more[a]] = argv[++i];
    else throw new Error('unknown option ' + a);
  }
  return opts;
}

// Runs `run(engine)` for each chosen engine, prints `summary(engine, result)` and, when
// recording, merges the results into `file`. Resolves to true when every run succeeded.
async function runEngines(opts, { file, run, summary, label = '' }) {
  const record = opts.record && fs.existsSync(file) ? JSON.parse(fs.readFileSync(file, 'utf8')) : {};
  const engines = [opts.chromium && 'chromium', opts.webkit && 'webkitgtk'].filter(Boolean);
  let ok = true;
  for (const engine of engines) {
    try {
      const loadBefore = os.loadavg()[0];
      const result = await run(engine);
      result.measuredAt = new Date().toISOString();
      // Other work on the machine inflates every figure; keep the load next to them.
      result.loadAverage = { before: loadBefore, after: os.loadavg()[0], cpus: os.cpus().length };
      record[engine] = result;
      console.log(summary(engine, result));
      if (result.error) ok = false;
    } catch (e) {
      console.error(`${engine}${label ? ' ' + label : ''}: ${e.message}`);
      ok = false;
    }
  }
  if (opts.record) fs.writeFileSync(file, JSON.stringify(record, null, 2) + '\n');
  return ok;
}

module.exports = { parseEngineArgs, runEngines };
