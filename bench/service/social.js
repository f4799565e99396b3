// Friends and shared tasks under load, against the same floors as the service benchmark.
//   node bench/service/social.js [--seconds S]                                  (SQLite)
//   bash scripts/with-postgres.sh node bench/service/social.js [--seconds S]    (PostgreSQL)
// Build first. Loopback only, every load run bounded in time. Results go to
// bench/service/social-results-<backend>.json and a table to stdout.
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { startService, newPhone, backend } = require('../../tests/service/harness');
const { load, startFloorServer } = require('./load-tool');

const seconds = Number(process.argv[process.argv.indexOf('--seconds') + 1]) || 5;
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'kestrin-social-bench-'));

const snapshot = (i) => ({
  title: `第 ${i} 项共享任务：整理季度报告`, note: '记得附上图表和上周的会议纪要', date: '2026-12-20', time: '15:00', tag: '工作', q: 2, done: false,
  subtasks: [{ id: 's1', title: '收集数据', done: false }, { id: 's2', title: '画图', done: false }, { id: 's3', title: '写结论', done: false }],
});

async function main() {
  const loadBefore = fs.readFileSync('/proc/loadavg', 'utf8').trim();
  const svc = await startService(['--limit', 'otp-ip-per-day=1000000', '--limit', 'otp-phone-per-day=1000000']);
  const post = (who, p, body) => svc.request('POST', p, { token: who.token, body });
  const account = async (nickname) => {
    const { token, uid } = await svc.signInByCode(newPhone());
    const code = (await svc.request('GET', '/auth/me', { token })).body.friendCode;
    await svc.request('PUT', '/sync/doc', { token, body: { data: { mine: { nickname } } } });
    return { token, uid, code };
  };
  const file = (name, text) => { const f = path.join(tmp, name); fs.writeFileSync(f, text); return f; };

  // A user with 1,000 friends; the first 64 of them publish to that user under load.
  const popular = await account('大家的朋友');
  const friends = [];
  for (let i = 0; i < 1000; i++) {
    const f = await account(`好友${i}`);
    await post(f, '/invite/bind', { code: popular.code });
    friends.push(f);
  }
  // A user with 200 shares: 100 sent to two friends, 100 received from a third.
  const busy = await account('忙碌');
  const [p1, p2, giver] = [friends[900], friends[901], friends[902]];
  for (const f of [p1, p2, giver]) await post(f, '/invite/bind', { code: busy.code });
  for (let i = 0; i < 100; i++) {
    await post(busy, '/tasks/share', { todoId: `mine${i}`, task: snapshot(i), members: [p1.uid, p2.uid] });
    await post(giver, '/tasks/share', { todoId: `theirs${i}`, task: snapshot(i), members: [busy.uid] });
  }
  const sharedReply = await svc.request('GET', '/tasks/shared', { token: busy.token, headers: { 'Accept-Encoding': 'identity' } });
  const friendsReply = await svc.request('GET', '/invite/friends', { token: popular.token, headers: { 'Accept-Encoding': 'identity' } });
  if (sharedReply.body.received.length + sharedReply.body.sent.length !== 200 || friendsReply.body.total !== 1000) throw new Error('setup incomplete');
  const shareBody = file('share.json', JSON.stringify({ todoId: 'bench', task: snapshot(0), members: [popular.uid] }));
  const sharedFloor = await startFloorServer(file('shared-reply', sharedReply.text));
  const friendsFloor = await startFloorServer(file('friends-reply', friendsReply.text));

  const run = (p, extra) => load(['load', svc.origin, p, '--seconds', String(seconds), ...extra]);
  const floor = (url, extra) => load(['load', url, '/', '--seconds', String(seconds), ...extra]);
  const results = { backend, seconds, loadBefore, sharedReplyBytes: sharedReply.text.length, friendsReplyBytes: friendsReply.text.length };
  results.shared = {
    service: run('/api/tasks/shared', ['--connections', '8', '--token-file', file('busy', busy.token)]),
    floor: floor(sharedFloor.url, ['--connections', '8']),
  };
  results.friends = {
    service: run('/api/invite/friends', ['--connections', '8', '--token-file', file('popular', popular.token)]),
    floor: floor(friendsFloor.url, ['--connections', '8']),
  };
  const owners = file('owners', friends.slice(0, 64).map((f) => f.token).join('\n'));
  results.publish64 = {
    service: run('/api/tasks/share', ['--method', 'POST', '--body', shareBody, '--connections', '64', '--token-file', owners]),
    floor: floor(sharedFloor.url, ['--method', 'POST', '--body', shareBody, '--connections', '64']),
    sqliteFloor: load(['sqlite-floor', path.join(tmp, 'floor.db'), shareBody, String(seconds)]),
  };
  results.loadAfter = fs.readFileSync('/proc/loadavg', 'utf8').trim();
  sharedFloor.child.stdin.end();
  friendsFloor.child.stdin.end();
  await svc.close();
  fs.rmSync(tmp, { recursive: true, force: true });
  fs.writeFileSync(path.join(__dirname, `social-results-${backend}.json`), JSON.stringify(results, null, 2) + '\n');
  report(results);
}

function report(r) {
  const line = (s) => `${s.rps.toFixed(0)}/s, p50 ${s.p50Ms.toFixed(2)} ms, p99 ${s.p99Ms.toFixed(2)} ms, ${s.errors} errors`;
  const row = (name, s, f, floorName) => `| ${name} | ${line(s)} | ${floorName}: ${f.rps.toFixed(0)}/s, p99 ${f.p99Ms.toFixed(2)} ms | ${(s.rps / f.rps).toFixed(2)} |`;
  console.log(`backend ${r.backend}; load before ${r.loadBefore}; after ${r.loadAfter}`);
  console.log('| measure | service | floor | ratio |\n|---|---|---|---|');
  console.log(row(`GET /tasks/shared, 200 shares (${r.sharedReplyBytes} bytes), 8 connections`, r.shared.service, r.shared.floor, 'bare server'));
  console.log(row(`GET /invite/friends, 1,000 friends (${r.friendsReplyBytes} bytes), 8 connections`, r.friends.service, r.friends.floor, 'bare server'));
  console.log(row('POST /tasks/share, 64 connections', r.publish64.service, r.publish64.floor, 'bare server'));
  console.log(row('POST /tasks/share, 64 connections', r.publish64.service, r.publish64.sqliteFloor, 'bare SQLite upsert, one at a time'));
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
