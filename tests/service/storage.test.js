// Bounded storage: a byte cap per identity, pictures no document names removed after a grace
// period, idle anonymous identities removed with their data, a daily cap on anonymous sign-ups.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { startService, backend, newPhone } = require('./harness');

const KB = 1024;
const jpeg = (bytes) => Buffer.concat([Buffer.from('ffd8ffe000104a464946', 'hex'), Buffer.alloc(bytes - 10, 9)]);
const upload = (svc, token, bytes, old) =>
  svc.request('POST', '/upload/checkin-photo' + (old ? `?old=${encodeURIComponent(old)}` : ''), { token, raw: bytes, headers: { 'Content-Type': 'image/jpeg' } });
const putDoc = (svc, token, data) => svc.request('PUT', '/sync/doc', { token, body: { data } });

test('one identity stores at most its byte cap, document and pictures together', async (t) => {
  const svc = await startService(['--limit', 'storage-mb=1']);
  t.after(() => svc.close());
  const { token, uid } = await svc.anonymous();
  const full = (r) => {
    assert.deepEqual([r.status, r.body.ok, r.body.error], [507, false, 'STORAGE_FULL']);
    assert.equal(r.body.message, '存储空间已满（上限 1 MB），请清理后再试');
  };
  assert.equal((await putDoc(svc, token, { text: 'x'.repeat(600 * KB) })).status, 200);
  const photo = await upload(svc, token, jpeg(300 * KB));
  assert.equal(photo.status, 200);
  full(await upload(svc, token, jpeg(300 * KB)));
  // Replacing a picture counts only the difference.
  const replaced = await upload(svc, token, jpeg(350 * KB), photo.body.path);
  assert.equal(replaced.status, 200);
  full(await putDoc(svc, token, { text: 'y'.repeat(700 * KB) }));
  assert.equal((await svc.request('GET', '/sync/doc', { token })).body.data.text.length, 600 * KB);
  assert.equal((await putDoc(svc, token, { text: 'z'.repeat(100 * KB) })).status, 200);
  assert.equal((await upload(svc, token, jpeg(300 * KB))).status, 200);

  const rows = svc.admin(['usage'], '').trim().split('\n').map((line) => line.split('\t'));
  assert.deepEqual(rows[0], ['uid', 'type', 'document_bytes', 'upload_bytes', 'uploads', 'total_bytes']);
  const mine = rows.find((r) => r[0] === uid);
  const doc = JSON.stringify({ text: 'z'.repeat(100 * KB) }).length;
  assert.deepEqual(mine, [uid, 'anon', String(doc), String(650 * KB), '2', String(doc + 650 * KB)]);
});

test('anonymous sign-ups are capped per address and day as well as per hour', async (t) => {
  const svc = await startService(['--limit', 'anon-per-day=3', '--limit', 'anon-per-hour=100']);
  t.after(() => svc.close());
  for (let i = 0; i < 3; i++) assert.equal((await svc.request('POST', '/auth/anonymous', { body: {} })).status, 200);
  const r = await svc.request('POST', '/auth/anonymous', { body: {} });
  assert.deepEqual([r.status, r.body.error], [429, 'RATE_LIMITED']);
});

test('housekeeping removes unreferenced pictures after the grace period and idle anonymous identities after 180 days', async (t) => {
  const day = 86400000;
  const T = 1797000000000;
  const svc = await startService(['--fixed-clock', String(T)]);
  t.after(() => svc.close());
  // Starts the service "later" on the same database and waits for its first clean-up.
  const restartAt = async (ms) => {
    assert.equal(await (svc.stop('SIGTERM'), svc.exited), 0, 'a stopped service exits cleanly');
    svc.args = ['--fixed-clock', String(ms)];
    await svc.start();
    for (let i = 0; i < 500 && !/\[housekeeping\] removed/.test(svc.log); i++) await new Promise((r) => setTimeout(r, 10));
  };
  const asset = async (p) => (await svc.request('GET', p, { base: svc.origin })).status;
  const alive = async (token) => (await svc.request('GET', '/auth/me', { token })).status;

  const writer = await svc.anonymous();
  const named = (await upload(svc, writer.token, jpeg(2 * KB))).body.path;
  const unnamed = (await upload(svc, writer.token, jpeg(2 * KB))).body.path;
  await putDoc(svc, writer.token, { goals: [{ checkinLogs: [{ image: svc.origin + named }] }] });
  const idle = await svc.anonymous();
  const account = await svc.signInByCode(newPhone());

  await restartAt(T + 6 * day);
  assert.deepEqual([await asset(named), await asset(unnamed)], [200, 200], 'inside the grace period');
  await restartAt(T + 8 * day);
  assert.deepEqual([await asset(named), await asset(unnamed)], [200, 404]);

  await restartAt(T + 100 * day);
  await putDoc(svc, writer.token, { goals: [{ checkinLogs: [{ image: named }] }] });
  await restartAt(T + 181 * day);
  assert.deepEqual(
    { writer: await alive(writer.token), idle: await alive(idle.token), account: await alive(account.token), picture: await asset(named) },
    { writer: 200, idle: 401, account: 200, picture: 200 },
  );
  const rows = svc.admin(['usage'], '');
  assert.doesNotMatch(rows, new RegExp(idle.uid));
  await restartAt(T + 281 * day);
  assert.deepEqual([await alive(writer.token), await asset(named)], [401, 404], 'gone with its data');
});

test('the service creates its database folder readable by its user only', { skip: backend !== 'sqlite' }, async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kestrin-folder-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const { spawn } = require('node:child_process');
  const folder = path.join(dir, 'kestrin-service');
  const child = spawn(process.env.KESTRIN_SERVICE_BINARY || path.resolve(__dirname, '../../build/service/kestrin-service'),
    ['--listen', '127.0.0.1:0', '--db', `sqlite:${folder}/kestrin.db`], { stdio: ['ignore', 'ignore', 'pipe'] });
  await new Promise((resolve) => child.stderr.on('data', (d) => /listening/.test(String(d)) && resolve()));
  child.kill('SIGTERM');
  assert.equal(fs.statSync(folder).mode & 0o777, 0o700);
  assert.equal(fs.statSync(path.join(folder, 'kestrin.db')).mode & 0o777, 0o600);
});

test('the start script keeps the service folder and its log (sign-in codes) private', { skip: backend !== 'sqlite' }, async (t) => {
  const { execFileSync } = require('node:child_process');
  const net = require('node:net');
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'kestrin-start-'));
  const port = await new Promise((resolve) => {
    const s = net.createServer().listen(0, '127.0.0.1', () => {
      const { port: free } = s.address();
      s.close(() => resolve(free));
    });
  });
  const out = execFileSync('bash', [path.resolve(__dirname, '../../scripts/start-service.sh'), String(port)], {
    env: { ...process.env, XDG_DATA_HOME: home }, encoding: 'utf8',
  });
  const pid = Number(/^started (\d+)$/m.exec(out)[1]);
  t.after(() => {
    process.kill(pid, 'SIGTERM');
    fs.rmSync(home, { recursive: true, force: true });
  });
  const folder = path.join(home, 'kestrin-service');
  assert.deepEqual([fs.statSync(folder).mode & 0o777, fs.statSync(path.join(folder, 'service.log')).mode & 0o777], [0o700, 0o600]);
  const answer = await fetch(`http://127.0.0.1:${port}/api/catalog/quote`);
  assert.equal(answer.status, 200);
});
