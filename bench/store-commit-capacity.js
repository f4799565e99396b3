#!/usr/bin/env node
'use strict';
// How many tasks fit in a 5 MB Web Storage quota when text is counted at two bytes per
// character (WebKit stores a string holding Chinese text as UTF-16 and counts it so).
// Uses the benchmark's own records (Chinese titles, full trace and trash) and the page test
// harness's storage, then reports what the store says once a commit no longer fits.
//
//   node bench/store-commit-capacity.js [--quota-mb 5]
const path = require('node:path');
const { STORE_SCRIPTS, ACTIONS_SCRIPTS, loadPage, plain } = require('../tests/page/harness.js');

const quotaMb = Number(process.argv[process.argv.indexOf('--quota-mb') + 1]) || 5;
const QUOTA = quotaMb * 1024 * 1024;
// Relative to src/; the bench script takes its helpers from the page kit.
const BENCH = [path.join('..', 'bench', 'lib', 'page-kit.bench.js'), path.join('..', 'bench', 'store-commit.bench.js')];

function commitTasks(tasks) {
  const page = loadPage([...STORE_SCRIPTS, ...ACTIONS_SCRIPTS], { storage: { quotaBytes: QUOTA }, globals: { KS_BENCH_EXPORT: true } });
  page.load(BENCH);
  const fields = page.window.KS_BENCH_PAYLOAD(tasks, page.clock.now());
  page.window.KS_ACTIONS.commit(fields, { sync: false });
  return { page, error: plain(page.window.KS_STORE.persistError()) };
}

// Largest task count whose commit still persists.
function largestFitting() {
  let lo = 0;
  let hi = 1000;
  while (!commitTasks(hi).error) { lo = hi; hi *= 2; }
  while (hi - lo > 1) {
    const mid = Math.floor((lo + hi) / 2);
    if (commitTasks(mid).error) hi = mid; else lo = mid;
  }
  return lo;
}

const fits = largestFitting();
const atLimit = commitTasks(fits).page.storage.bytesUsed();
const fixed = commitTasks(0).page.storage.bytesUsed();
// The user keeps adding tasks to a store that is all but full.
const over = commitTasks(fits).page;
let added = 0;
while (!over.window.KS_STORE.persistError()) {
  over.window.KS_ACTIONS.addTodo({ title: '再加一项任务' + added });
  added++;
}
over.window.KS_ACTIONS.addTodo({ title: '又一项' });
const stored = JSON.parse(over.storage.dump().kestrin_payload_v1);
const result = {
  quotaBytes: QUOTA,
  tasksThatFit: fits,
  bytesUsedAtLimit: atLimit,
  bytesPerTask: Math.round((atLimit - fixed) / fits),
  fixedBytes: fixed,
  addingAfterwards: {
    tasksAddedUntilTheFirstFailure: added,
    persistError: plain(over.window.KS_STORE.persistError()),
    syncStateReport: plain(over.window.KS_STORE.syncState().persistError),
    consoleErrors: over.console.error.map((args) => String(args[0])),
    tasksInMemory: over.window.KS_STORE.read().todos.length,
    tasksInStorage: stored.todos.length,
  },
};
console.log(JSON.stringify(result, null, 2));
