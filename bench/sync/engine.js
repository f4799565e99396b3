'use strict';
// Sync engine costs at 5,000 tasks against a local account service:
//  - what a commit costs the page with sync on (debounced push scheduling) against sync off;
//  - bytes on the wire per idle minute (one background pull) with and without `since`;
//  - one flush (pull, merge, push) of the whole payload.
//   node bench/sync/engine.js
const http = require('node:http');
const path = require('node:path');
const { performance } = require('node:perf_hooks');
const { startService } = require(path.join(__dirname, '../../tests/service/harness'));
const { Client } = require(path.join(__dirname, '../../tests/page/sync-sim'));

const TASKS = 5000;
const COMMITS = 2000;

function tasks(n) {
  return Array.from({ length: n }, (_, i) => ({
    id: 'task' + i, title: '任务 ' + i + ' 需要在本周内完成的事情', done: i % 3 === 0,
    date: '2026-12-' + String(1 + (i % 28)).padStart(2, '0'), time: '09:30', q: 1 + (i % 4), created: 1765000000000 + i,
  }));
}

// Bytes of one GET as it crosses the wire with compression, as the page's fetch asks for it.
function wireBytes(url, token) {
  return new Promise((resolve, reject) => {
    const req = http.get(url, { headers: { Authorization: 'Bearer ' + token, 'Accept-Encoding': 'br, gzip' } }, (res) => {
      let n = 0;
      res.on('data', (c) => { n += c.length; });
      res.on('end', () => resolve(n + Object.entries(res.headers).reduce((s, [k, v]) => s + k.length + String(v).length + 4, 0)));
    });
    req.on('error', reject);
  });
}

function timeCommits(store, opts) {
  const t0 = performance.now();
  for (let i = 0; i < COMMITS; i++) store.commit({ filter: i % 2 ? 'all' : 'today' }, opts);
  return (performance.now() - t0) / COMMITS;
}

async function main() {
  const svc = await startService();
  try {
    const c = new Client('bench', svc.base, Date.now());
    await c.start();
    const S = c.w.KS_STORE;
    S.commit({ todos: tasks(TASKS) });
    const f0 = performance.now();
    const flushed = await S.flush();
    const flushMs = performance.now() - f0;
    if (!flushed.ok) throw new Error('flush failed: ' + flushed.reason);
    c.w.KS_ACTIONS.addTodo({ title: 'one more' });
    const f1 = performance.now();
    await S.flush();
    const flushAgainMs = performance.now() - f1;

    timeCommits(S, { sync: false }); // warm-up
    const off = timeCommits(S, { sync: false });
    const on = timeCommits(S);

    const token = c.secrets.get('cloud-token');
    const full = await wireBytes(svc.base + '/sync/doc', token);
    const since = await wireBytes(svc.base + '/sync/doc?since=' + S.baseTs(), token);
    console.log(JSON.stringify({
      tasks: TASKS,
      commitMsSyncOff: +off.toFixed(4), commitMsSyncOn: +on.toFixed(4), pushSchedulingMs: +(on - off).toFixed(4),
      idleMinuteBytesWithoutSince: full, idleMinuteBytesWithSince: since,
      firstFlushMs: Math.round(flushMs), flushMs: Math.round(flushAgainMs),
      loadavg: require('node:fs').readFileSync('/proc/loadavg', 'utf8').trim(),
    }, null, 1));
  } finally {
    await svc.close();
  }
}
main().catch((e) => { console.error(e); process.exit(1); });
