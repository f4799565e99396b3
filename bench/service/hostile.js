// Hostile-load checks of the account service's HTTP layer, loopback only and bounded in time:
//   node bench/service/hostile.js slow [--connections 1000] [--interval 10] [--seconds 30]
//     slow clients trickle a partial header (one byte per interval, reconnecting when cut off)
//     while one ordinary client (kestrin-service-load, built first) pulls back to back on a
//     kept-alive connection; prints the pull latencies and failures.
//   node bench/service/hostile.js idle [--connections 10000]
//     opens that many keep-alive connections, one request each, holds them; prints the RSS.
//   node bench/service/hostile.js memory [--budget 256] [--flood-mb 100]
//     a header flood, 100 concurrent 8 MB PUTs and 200 8 MB bodies to /auth/login; prints the
//     RSS at rest, the peak, and 30 s after.
// Attackers use 127.0.0.2 and up so the ordinary client on 127.0.0.1 keeps its own address.
'use strict';
const net = require('node:net');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { promisify } = require('node:util');
const execFileAsync = promisify(require('node:child_process').execFile);
const { startService } = require('../../tests/service/harness');

const LOAD = path.resolve(__dirname, '../../build/bench/service/kestrin-service-load');
const mode = process.argv[2];
const arg = (name, fallback) => {
  const at = process.argv.indexOf('--' + name);
  return at > 0 ? Number(process.argv[at + 1]) : fallback;
};
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function memoryMb(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  const field = (name) => Math.round(Number(new RegExp(`${name}:\\s+(\\d+)`).exec(status)[1]) / 1024);
  return { rss: field('VmRSS'), peak: field('VmHWM') };
}

function connect(port, localAddress) {
  return new Promise((resolve, reject) => {
    const s = net.connect({ host: '127.0.0.1', port, localAddress });
    s.on('error', () => {});
    s.once('connect', () => resolve(s));
    s.once('error', reject);
  });
}

async function slow(svc, port) {
  const count = arg('connections', 1000), interval = arg('interval', 10) * 1000, seconds = arg('seconds', 30);
  const { token } = await svc.anonymous();
  let stopping = false, reconnects = 0;
  const sockets = new Set();
  const attack = async (i) => {
    while (!stopping) {
      let s;
      try {
        s = await connect(port, `127.0.0.${2 + (i % 200)}`);
      } catch {
        await sleep(100);
        continue;
      }
      sockets.add(s);
      s.write('GET /api/sync/doc HTTP/1.1\r\nHost: x\r\n');
      const timer = setInterval(() => s.write('X'), interval);
      await new Promise((r) => s.on('close', r));
      clearInterval(timer);
      sockets.delete(s);
      if (!stopping) reconnects++;
    }
  };
  for (let i = 0; i < count; i++) attack(i);
  await sleep(1000);
  // The ordinary client runs in a process of its own: in this one its requests would wait behind
  // the attackers' own reconnect work and measure this script instead of the service.
  const tokenFile = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'kestrin-hostile-')), 'token');
  fs.writeFileSync(tokenFile, token);
  const { stdout } = await execFileAsync(LOAD, ['load', svc.origin, '/api/sync/doc?since=0', '--connections', '1', '--pause-ms', '20',
    '--seconds', String(seconds), '--token-file', tokenFile]);
  const pulls = JSON.parse(stdout);
  const open = sockets.size;
  stopping = true;
  for (const s of sockets) s.destroy();
  fs.rmSync(path.dirname(tokenFile), { recursive: true, force: true });
  return { slowConnections: count, openAtEnd: open, reconnects, pulls: pulls.requests, failures: pulls.errors,
    p50Ms: pulls.p50Ms, p99Ms: pulls.p99Ms, maxMs: pulls.maxMs, memory: memoryMb(svc.child.pid) };
}

async function idle(svc, port) {
  const count = arg('connections', 10000);
  const rest = memoryMb(svc.child.pid);
  const sockets = [];
  for (let i = 0; i < count; i += 200) {
    const batch = await Promise.all(Array.from({ length: Math.min(200, count - i) }, (_, j) => connect(port, `127.0.0.${2 + ((i + j) % 200)}`)));
    await Promise.all(batch.map((s) => new Promise((resolve) => {
      s.once('data', resolve);
      s.write('GET /api/catalog/version HTTP/1.1\r\nHost: x\r\n\r\n');
    })));
    sockets.push(...batch);
  }
  await sleep(2000);
  const alive = sockets.filter((s) => !s.destroyed).length;
  const held = memoryMb(svc.child.pid);
  const started = performance.now();
  const r = await fetch(`${svc.base}/catalog/version`);
  const ordinaryMs = performance.now() - started;
  sockets.forEach((s) => s.destroy());
  return { connections: count, alive, ordinaryStatus: r.status, ordinaryMs: +ordinaryMs.toFixed(1), rest, held };
}

// Resolves when the socket can take more, or is gone.
function writable(s) {
  return new Promise((resolve) => {
    const done = () => {
      s.off('drain', done);
      s.off('close', done);
      resolve();
    };
    s.on('drain', done);
    s.on('close', done);
  });
}

// Sends a request of `bytes` bytes in 64 KB writes and resolves with the status line.
function bigRequest(port, head, bytes, localAddress, tail = '') {
  return new Promise((resolve) => {
    const s = net.connect({ host: '127.0.0.1', port, localAddress });
    let reply = '';
    s.setEncoding('latin1');
    s.on('data', (d) => (reply += d));
    s.on('error', () => {});
    s.on('close', () => resolve(reply.slice(0, 12)));
    const chunk = Buffer.alloc(64 * 1024, 'a');
    s.once('connect', async () => {
      s.write(head);
      for (let sent = 0; sent < bytes && !s.destroyed; sent += chunk.length) {
        if (!s.write(chunk.subarray(0, Math.min(chunk.length, bytes - sent)))) await writable(s);
      }
      if (!s.destroyed) s.write(tail);
    });
  });
}

async function memory(svc, port) {
  const pid = svc.child.pid;
  const { token } = await svc.anonymous();
  await sleep(1000);
  const rest = memoryMb(pid);
  // Header flood: four connections sending 100 MB of short header lines each.
  const floodHead = (i) => new Promise((resolve) => {
    const s = net.connect({ host: '127.0.0.1', port, localAddress: `127.0.0.${10 + i}` });
    s.resume();  // read the refusal, so the service's close is seen
    s.on('error', () => {});
    s.on('close', resolve);
    const line = Buffer.from('X-A: b\r\n'.repeat(8192));
    s.once('connect', async () => {
      s.write('GET / HTTP/1.1\r\n');
      for (let sent = 0; sent < arg('flood-mb', 100) * 1024 * 1024 && !s.destroyed; sent += line.length)
        if (!s.write(line)) await writable(s);
      s.end();
    });
  });
  const floodStarted = Date.now();
  await Promise.all(Array.from({ length: 4 }, (_, i) => floodHead(i)));
  const afterFlood = memoryMb(pid);
  console.error('flood done', afterFlood);
  const eightMb = 8 * 1024 * 1024 - 64;
  const doc = (n) => `PUT /api/sync/doc HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer ${token}\r\nContent-Type: application/json\r\nContent-Length: ${n}\r\nConnection: close\r\n\r\n{"data":{"x":"`;
  const puts = await Promise.all(Array.from({ length: 100 }, (_, i) => bigRequest(port, doc(eightMb), eightMb - 14 - 3, `127.0.0.${20 + (i % 100)}`, '"}}')));
  const login = `POST /api/auth/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: ${eightMb}\r\nConnection: close\r\n\r\n`;
  const logins = await Promise.all(Array.from({ length: 200 }, (_, i) => bigRequest(port, login, eightMb, `127.0.0.${20 + (i % 100)}`)));
  const underLoad = memoryMb(pid);
  console.error('bodies done', underLoad);
  await sleep(30000);
  const after = memoryMb(pid);
  const count = (list) => list.reduce((m, s) => ((m[s.trim() || 'closed'] = (m[s.trim() || 'closed'] ?? 0) + 1), m), {});
  return { budgetMb: arg('budget', 256), seconds: Math.round((Date.now() - floodStarted) / 1000), rest, afterFlood, underLoad, after30s: after,
    puts: count(puts), logins: count(logins) };
}

async function main() {
  const args = ['--max-connections-per-address', '20000', '--max-connections', '19000', '--keep-alive-timeout', '600',
    '--body-budget', String(arg('budget', 256)), '--limit', 'anon-per-hour=100000'];
  const svc = await startService(args);
  const port = Number(new URL(svc.origin).port);
  const load = fs.readFileSync('/proc/loadavg', 'utf8').trim();
  try {
    const result = await { slow, idle, memory }[mode](svc, port);
    console.log(JSON.stringify({ mode, backend: svc.log.match(/database: (\w+)/)?.[1], load, ...result }, null, 1));
  } finally {
    await svc.close();
  }
}

main().then(() => process.exit(0), (e) => {
  console.error(e);
  process.exit(1);
});
