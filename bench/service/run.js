// Account service benchmark: the service against floors measured in the same run.
//   node bench/service/run.js [--seconds S]                                   (SQLite)
//   bash scripts/with-postgres.sh node bench/service/run.js [--seconds S]     (PostgreSQL)
// Build first (bash scripts/build.sh). Everything talks to 127.0.0.1 only; every load run is
// bounded in time. Results go to bench/service/results-<backend>.json and a table to stdout.
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { startService, backend } = require('../../tests/service/harness');
const { load, startFloorServer } = require('./load-tool');

const seconds = Number(process.argv[process.argv.indexOf('--seconds') + 1]) || 5;
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'kestrin-service-bench-'));

// A sync document of about 1 MB shaped like a busy user's: tasks, notes and check-ins.
function documentOfOneMegabyte() {
  const todos = [];
  for (let i = 0; todos.length < 2600; i++) {
    todos.push({ id: `m${i.toString(36)}abcd`, title: `第 ${i} 项任务：整理季度报告并发给团队`, note: '记得附上图表和上周的会议纪要', date: '2026-12-15', time: '15:00', tag: '工作', q: i % 4, done: i % 3 === 0, created: 1797350368880 + i, subtasks: [{ id: 's1', title: '收集数据', done: true }, { id: 's2', title: '写结论', done: false }] });
  }
  const memos = Array.from({ length: 200 }, (_, i) => ({ id: `n${i}`, title: `笔记 ${i}`, content: '今天读了一章书，摘录几句。'.repeat(4), updated: 1797350368880 + i }));
  const text = JSON.stringify({ todos, themeLines: [], trace: [], memos, invite: {}, goals: [], mine: { nickname: '基准' } });
  return text;
}

function memoryKb(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  const field = (name) => Number(new RegExp(`${name}:\\s+(\\d+)`).exec(status)[1]);
  return { rss: field('VmRSS'), peak: field('VmHWM') };
}

async function main() {
  const loadBefore = fs.readFileSync('/proc/loadavg', 'utf8').trim();
  const svc = await startService(['--limit', 'anon-per-hour=100000']);
  const doc = documentOfOneMegabyte();
  const docFile = path.join(tmp, 'doc.json');
  fs.writeFileSync(docFile, doc);

  // Identities: one idle reader, one holder of the 1 MB document, eight writers.
  const idle = await svc.anonymous();
  const idleStamp = (await svc.request('PUT', '/sync/doc', { token: idle.token, body: { data: { todos: [] } } })).body.updatedAt;
  const holder = await svc.anonymous();
  await svc.request('PUT', '/sync/doc', { token: holder.token, raw: `{"updatedAt":0,"data":${doc}}`, headers: { 'Content-Type': 'application/json' } });
  const writers = [];
  for (let i = 0; i < 64; i++) writers.push((await svc.anonymous()).token);
  const smallDocFile = path.join(tmp, 'small.json');
  fs.writeFileSync(smallDocFile, JSON.stringify({ todos: [{ id: 'a', title: '买牛奶', done: false }], memos: [], mine: { nickname: '小' } }).padEnd(1000, ' '));
  const tokenFile = (name, tokens) => { const f = path.join(tmp, name); fs.writeFileSync(f, tokens.join('\n')); return f; };
  const idleTokens = tokenFile('idle', [idle.token]);
  const holderTokens = tokenFile('holder', [holder.token]);
  const writerTokens = tokenFile('writers', writers);

  const idleReply = (await svc.request('GET', `/sync/doc?since=${idleStamp}`, { token: idle.token })).text;
  const fullReply = (await svc.request('GET', '/sync/doc', { token: holder.token, headers: { 'Accept-Encoding': 'identity' } })).text;
  fs.writeFileSync(path.join(tmp, 'idle-reply'), idleReply);
  fs.writeFileSync(path.join(tmp, 'full-reply'), fullReply);
  const idleFloor = await startFloorServer(path.join(tmp, 'idle-reply'));
  const fullFloor = await startFloorServer(path.join(tmp, 'full-reply'));
  const atRest = memoryKb(svc.child.pid);

  const run = (url, p, extra) => load(['load', url, p, '--seconds', String(seconds), ...extra]);
  const results = { backend, seconds, documentBytes: doc.length, loadBefore };
  results.idle = {
    service: run(svc.base.replace(/\/api$/, ''), `/api/sync/doc?since=${idleStamp}`, ['--connections', '64', '--token-file', idleTokens]),
    floor: run(idleFloor.url, '/', ['--connections', '64']),
  };
  results.fullPull = {
    service: run(svc.origin, '/api/sync/doc', ['--connections', '8', '--token-file', holderTokens]),
    floor: run(fullFloor.url, '/', ['--connections', '8']),
  };
  for (const conns of [1, 8]) {
    results[`put${conns}`] = {
      service: run(svc.origin, '/api/sync/doc', ['--method', 'PUT', '--body', docFile, '--chain-base', '--connections', String(conns), '--token-file', writerTokens]),
      floor: run(fullFloor.url, '/', ['--method', 'PUT', '--body', docFile, '--chain-base', '--connections', String(conns)]),
    };
  }
  results.sqliteUpsertFloor = load(['sqlite-floor', path.join(tmp, 'floor.db'), docFile, String(seconds)]);
  // Many small writes at once: where committing them together pays.
  results.putSmall64 = {
    service: run(svc.origin, '/api/sync/doc', ['--method', 'PUT', '--body', smallDocFile, '--chain-base', '--connections', '64', '--token-file', writerTokens]),
    floor: load(['sqlite-floor', path.join(tmp, 'floor-small.db'), smallDocFile, String(seconds)]),
  };
  results.memoryKb = { atRest: atRest.rss, peakUnderLoad: memoryKb(svc.child.pid).peak, afterLoad: memoryKb(svc.child.pid).rss };
  results.loadAfter = fs.readFileSync('/proc/loadavg', 'utf8').trim();

  idleFloor.child.stdin.end();
  fullFloor.child.stdin.end();
  await svc.close();
  fs.rmSync(tmp, { recursive: true, force: true });
  fs.writeFileSync(path.join(__dirname, `results-${backend}.json`), JSON.stringify(results, null, 2) + '\n');
  report(results);
}

function report(r) {
  const row = (name, s, f, floorName) =>
    `| ${name} | ${s.rps.toFixed(0)}/s, p50 ${s.p50Ms.toFixed(2)} ms, p99 ${s.p99Ms.toFixed(2)} ms, ${s.errors} errors | ${floorName}: ${f.rps.toFixed(0)}/s, p99 ${f.p99Ms.toFixed(2)} ms | ${(s.rps / f.rps).toFixed(2)} |`;
  console.log(`backend ${r.backend}; load before ${r.loadBefore}; after ${r.loadAfter}`);
  console.log('| measure | service | floor | ratio |\n|---|---|---|---|');
  console.log(row('idle pull, since current, 64 connections', r.idle.service, r.idle.floor, 'bare server'));
  console.log(row('full pull of 1 MB, 8 connections', r.fullPull.service, r.fullPull.floor, 'bare server'));
  for (const c of [1, 8]) {
    const p = r[`put${c}`];
    console.log(row(`PUT 1 MB with baseUpdatedAt, ${c} connection(s)`, p.service, p.floor, 'bare server'));
    console.log(row(`PUT 1 MB with baseUpdatedAt, ${c} connection(s)`, p.service, r.sqliteUpsertFloor, 'bare SQLite upsert'));
  }
  console.log(row('PUT 1 KB with baseUpdatedAt, 64 connections', r.putSmall64.service, r.putSmall64.floor, 'bare SQLite upsert, one at a time'));
  console.log(`memory: at rest ${(r.memoryKb.atRest / 1024).toFixed(1)} MB RSS, peak under load ${(r.memoryKb.peakUnderLoad / 1024).toFixed(1)} MB, after ${(r.memoryKb.afterLoad / 1024).toFixed(1)} MB`);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
