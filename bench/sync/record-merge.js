'use strict';
// What the record-level merge adds to a flush at 5,000 tasks, and the room its fingerprints take.
//  - a flush whose pull brings a newer document while `todos` holds a local edit (pull, merge,
//    push), with the record merge and with the whole-field rule, against a local service;
//  - the merge work alone: merging the field, fingerprinting the pulled document, noting the
//    versions sent and fingerprinting what was pushed;
//  - the stored fingerprints against the stored payload.
//   node bench/sync/record-merge.js
const path = require('node:path');
const { performance } = require('node:perf_hooks');
const { startService } = require(path.join(__dirname, '../../tests/service/harness'));
const { Client } = require(path.join(__dirname, '../../tests/page/sync-sim'));

const TASKS = 5000;
const ROUNDS = 15;

function tasks(n) {
  return Array.from({ length: n }, (_, i) => ({
    id: 'task' + i, title: '任务 ' + i + ' 需要在本周内完成的事情', done: i % 3 === 0, tag: '', note: '',
    date: '2026-12-' + String(1 + (i % 28)).padStart(2, '0'), time: '09:30', q: 1 + (i % 4), created: 1765000000000 + i,
  }));
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// Two clients of one identity; each round the writer edits one task and pushes, the reader
// edits another and flushes: its flush pulls the newer document and merges it.
async function flushWithMerge(svc, recordMerge) {
  const writer = new Client('writer', svc.base, Date.now(), { recordMerge });
  await writer.start();
  writer.w.KS_STORE.commit({ todos: tasks(TASKS) });
  if (!(await writer.w.KS_STORE.flush()).ok) throw new Error('first push failed');
  const reader = new Client('reader', svc.base, Date.now(), { recordMerge });
  reader.secrets = writer.secrets;
  await reader.start();
  const times = [];
  for (let i = 0; i < ROUNDS; i++) {
    writer.w.KS_ACTIONS.updateTodo('task' + i, { title: 'writer ' + i });
    if (!(await writer.w.KS_STORE.flush()).ok) throw new Error('writer push failed');
    reader.w.KS_ACTIONS.updateTodo('task' + (TASKS - 1 - i), { title: 'reader ' + i });
    const t0 = performance.now();
    if (!(await reader.w.KS_STORE.flush()).ok) throw new Error('reader flush failed');
    times.push(performance.now() - t0);
  }
  const titles = reader.w.KS_STORE.field('todos').map((t) => t.title);
  return { flushMs: median(times), keptBoth: titles.includes('writer 0') && titles.includes('reader 0'), reader };
}

function mergeWorkMs(w) {
  const M = w.KS_SYNC_MERGE;
  const B = w.KS_SYNC_BASE;
  const agreed = tasks(TASKS);
  const local = agreed.map((t, i) => (i === 7 ? { ...t, title: 'here' } : t));
  const service = agreed.map((t, i) => (i === 9 ? { ...t, title: 'there' } : t));
  const times = [];
  for (let i = 0; i < ROUNDS; i++) {
    const base = M.printsOf(agreed);
    const t0 = performance.now();
    const merged = M.mergeRecords(local, service, base, new Map());
    B.agree({ todos: service }, 2000 + i, 1000 + i);
    B.noteSent({ todos: merged }, ['todos'], 2000 + i);
    B.agree({ todos: merged }, 3000 + i, 2000 + i, ['todos']);
    B.confirmSent();
    times.push(performance.now() - t0);
  }
  return median(times);
}

async function main() {
  const svc = await startService(['--limit', 'anon-per-hour=100000']);
  try {
    const field = await flushWithMerge(svc, false);
    const record = await flushWithMerge(svc, true);
    const storage = record.reader.page.storage.dump();
    const payloadChars = storage.kestrin_payload_v1.length;
    const printsChars = storage.kestrin_sync_prints_v1.length;
    console.log(JSON.stringify({
      tasks: TASKS,
      flushMsWholeField: +field.flushMs.toFixed(1), flushMsRecordMerge: +record.flushMs.toFixed(1),
      keptBothWholeField: field.keptBoth, keptBothRecordMerge: record.keptBoth,
      mergeAndFingerprintMs: +mergeWorkMs(record.reader.w).toFixed(2),
      payloadChars, printsChars, printsShareOfPayload: +(printsChars / payloadChars).toFixed(4),
      loadavg: require('node:fs').readFileSync('/proc/loadavg', 'utf8').trim(),
    }, null, 1));
  } finally {
    await svc.close();
  }
}
main().catch((e) => { console.error(e); process.exit(1); });
