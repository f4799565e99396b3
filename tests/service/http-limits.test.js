'use strict';
// The HTTP layer under hostile and slow clients: deadlines, size limits, connection caps and the
// body budget. Hostile sockets come from other loopback addresses (127.0.0.x) so the per-address
// cap can tell them from the ordinary client on 127.0.0.1.
const test = require('node:test');
const assert = require('node:assert/strict');
const net = require('node:net');
const { startService } = require('./harness');

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// A raw socket from a chosen local address; resolves once connected. `gone` settles with the
// time the service closed it.
function connect(svc, localAddress = '127.0.0.1') {
  const url = new URL(svc.origin);
  return new Promise((resolve, reject) => {
    const socket = net.connect({ host: url.hostname, port: Number(url.port), localAddress });
    socket.received = '';
    socket.setEncoding('latin1');
    socket.on('data', (d) => (socket.received += d));
    socket.gone = new Promise((r) => socket.on('close', () => r(Date.now())));
    socket.on('error', () => {});
    socket.once('connect', () => resolve(socket));
    socket.once('error', reject);
  });
}

// The status, headers and JSON body of the first reply on a socket.
function parseReply(text) {
  const end = text.indexOf('\r\n\r\n');
  const lines = text.slice(0, end).split('\r\n');
  const headers = Object.fromEntries(lines.slice(1).map((l) => [l.slice(0, l.indexOf(':')).toLowerCase(), l.slice(l.indexOf(':') + 1).trim()]));
  const body = text.slice(end + 4, end + 4 + Number(headers['content-length'] ?? 0));
  return { status: Number(lines[0].split(' ')[1]), headers, json: body ? JSON.parse(body) : null };
}

async function replyOn(socket, request) {
  if (request) socket.write(request);
  await socket.gone;
  return parseReply(socket.received);
}

async function timedPull(svc, token) {
  const started = performance.now();
  const r = await svc.request('GET', '/sync/doc?since=0', { token });
  assert.equal(r.status, 200);
  return performance.now() - started;
}

test('slow and idle connections', async (t) => {
  const svc = await startService(['--header-timeout', '3', '--keep-alive-timeout', '1', '--max-connections-per-address', '1000']);
  t.after(() => svc.close());
  const { token } = await svc.anonymous();

  await t.test('300 slowly trickled headers hold no one up and are cut at the header deadline', async () => {
    // The deadline runs from each connection's opening, which the service may see well before
    // this process has seen all 300 connected.
    const opened = Date.now();
    const slow = await Promise.all(Array.from({ length: 300 }, () => connect(svc, '127.0.0.2')));
    const pullsFrom = Date.now();
    for (const s of slow) s.write('GET /api/sync/doc HTTP/1.1\r\nHost: x\r\n');
    const trickle = setInterval(() => slow.forEach((s) => !s.destroyed && s.write('X')), 500);
    const times = [];
    try {
      while (Date.now() - pullsFrom < 2500) times.push(await timedPull(svc, token));
      const closedAt = await Promise.all(slow.map((s) => s.gone));
      // Bytes kept arriving, yet each connection ended at the 3 s deadline for the whole header.
      for (const at of closedAt) assert.ok(at - opened >= 2500 && at - opened < 6000, `closed after ${at - opened} ms`);
    } finally {
      clearInterval(trickle);
    }
    times.sort((a, b) => a - b);
    const p99 = times[Math.floor(times.length * 0.99)];
    assert.ok(times.length >= 20, `only ${times.length} pulls in 2.5 s`);
    // Generous for a shared test machine; the benchmark holds the 50 ms line.
    assert.ok(p99 < 500, `idle pull p99 ${p99.toFixed(1)} ms`);
  });

  await t.test("a new connection's first request may start late; a kept-alive one idles out", async () => {
    const late = await connect(svc);
    await sleep(2000);  // past the 1 s keep-alive time, inside the 3 s header deadline
    late.write('GET /api/catalog/version HTTP/1.1\r\nHost: x\r\n\r\n');
    for (let i = 0; i < 100 && !late.received.includes('\r\n\r\n'); i++) await sleep(20);
    assert.match(late.received, /^HTTP\/1\.1 200 /);
    const answeredAt = Date.now();
    const closedAt = await late.gone;
    assert.ok(closedAt - answeredAt >= 800 && closedAt - answeredAt < 2500, `idle close after ${closedAt - answeredAt} ms`);
  });
});

test('size limits are answered as JSON before the body is read', async (t) => {
  const svc = await startService();
  t.after(() => svc.close());
  const manyHeaders = Array.from({ length: 101 }, (_, i) => `X-H${i}: v\r\n`).join('');
  const cases = [
    ['101 headers', `GET /api/catalog/version HTTP/1.1\r\nHost: x\r\n${manyHeaders}\r\n`, 431, 'HEADERS_TOO_LARGE'],
    ['40 KB of headers', `GET /api/catalog/version HTTP/1.1\r\nHost: x\r\nX-Big: ${'a'.repeat(40 * 1024)}\r\n\r\n`, 431, 'HEADERS_TOO_LARGE'],
    ['a 10 KB address', `GET /api/catalog/version?q=${'a'.repeat(10 * 1024)} HTTP/1.1\r\nHost: x\r\n\r\n`, 414, 'URI_TOO_LONG'],
    ['a 40 KB address', `GET /api/catalog/version?q=${'a'.repeat(40 * 1024)} HTTP/1.1\r\nHost: x\r\n\r\n`, 414, 'URI_TOO_LONG'],
    ['a 9 MB document, header only', 'PUT /api/sync/doc HTTP/1.1\r\nHost: x\r\nContent-Length: 9437184\r\n\r\n', 413, 'DOC_TOO_LARGE'],
    ['garbage', 'HELLO\r\n\r\n', 400, 'BAD_REQUEST'],
  ];
  for (const [name, request, status, error] of cases) {
    const reply = await replyOn(await connect(svc), request);
    assert.equal(reply.status, status, name);
    assert.equal(reply.headers['content-type'], 'application/json; charset=utf-8', name);
    assert.equal(reply.json.error, error, name);
  }
});

test('connection caps refuse with 503 and Retry-After; other addresses are still served', async (t) => {
  const svc = await startService(['--max-connections-per-address', '5']);
  t.after(() => svc.close());
  const held = await Promise.all(Array.from({ length: 5 }, () => connect(svc, '127.0.0.3')));
  const refused = await replyOn(await connect(svc, '127.0.0.3'));
  assert.deepEqual([refused.status, refused.headers['retry-after'], refused.json.error], [503, '1', 'UNAVAILABLE']);
  assert.equal((await svc.request('GET', '/catalog/version')).status, 200);
  held[0].destroy();
  await sleep(200);
  const again = await connect(svc, '127.0.0.3');
  const reply = await replyOn(again, 'GET /api/catalog/version HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n');
  assert.equal(reply.status, 200);
  held.forEach((s) => s.destroy());
});

test('bodies beyond the memory budget wait, then get 503 with Retry-After', async (t) => {
  const svc = await startService(['--body-budget', '8', '--body-wait', '300']);
  t.after(() => svc.close());
  const { token } = await svc.anonymous();
  const doc = JSON.stringify({ data: { note: 'x'.repeat(6 * 1024 * 1024) } });
  const head = `PUT /api/sync/doc HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer ${token}\r\nContent-Type: application/json\r\nContent-Length: ${Buffer.byteLength(doc)}\r\nConnection: close\r\n\r\n`;
  // The first upload holds 6 MB of the 8 MB budget while its body is still arriving.
  const first = await connect(svc);
  first.write(head + doc.slice(0, 1000));
  await sleep(200);
  const second = await connect(svc);
  const started = Date.now();
  const refused = await replyOn(second, head);
  assert.ok(Date.now() - started >= 250, 'waited for room first');
  assert.deepEqual([refused.status, refused.headers['retry-after'], refused.json.error], [503, '1', 'UNAVAILABLE']);
  const stored = await replyOn(first, doc.slice(1000));
  assert.equal(stored.status, 200);
  assert.equal(stored.json.ok, true);
  // With the first body gone the budget is free again.
  const third = await replyOn(await connect(svc), head + doc);
  assert.equal(third.status, 200);
});

test('HEAD answers with the GET headers and no body; pipelined requests are answered in order', async (t) => {
  const svc = await startService();
  t.after(() => svc.close());
  const socket = await connect(svc);
  socket.write(
    'HEAD /api/catalog/version HTTP/1.1\r\nHost: x\r\n\r\n' +
    'GET /api/catalog/version HTTP/1.1\r\nHost: x\r\n\r\n' +
    'GET /api/nope HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n');
  await socket.gone;
  const statuses = [...socket.received.matchAll(/HTTP\/1\.1 (\d{3}) /g)].map((m) => Number(m[1]));
  assert.deepEqual(statuses, [200, 200, 404]);
  assert.ok(Number(/content-length: (\d+)/i.exec(socket.received)[1]) > 0);
  // The HEAD reply's body is absent: the next status line follows its blank line at once.
  assert.match(socket.received, /\r\n\r\nHTTP\/1\.1 200 /);
});
