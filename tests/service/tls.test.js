'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const https = require('node:https');
const os = require('node:os');
const path = require('node:path');
const { startService } = require('./harness');

test('the service serves HTTPS itself with a given certificate and key', async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kestrin-tls-'));
  const cert = path.join(dir, 'cert.pem');
  const key = path.join(dir, 'key.pem');
  execFileSync('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
    '-keyout', key, '-out', cert, '-days', '1', '-subj', '/CN=kestrin-test', '-addext', 'subjectAltName=IP:127.0.0.1'], { stdio: 'ignore' });
  const svc = await startService(['--tls-cert', cert, '--tls-key', key]);
  t.after(async () => {
    await svc.close();
    fs.rmSync(dir, { recursive: true, force: true });
  });
  const port = new URL(svc.origin).port;
  assert.match(svc.log, /listening on https:\/\//);
  const reply = await new Promise((resolve, reject) => {
    const req = https.request({ host: '127.0.0.1', port, method: 'POST', path: '/api/auth/anonymous', ca: fs.readFileSync(cert),
      headers: { 'Content-Type': 'application/json', 'Content-Length': 2 } }, (res) => {
      let body = '';
      res.on('data', (c) => (body += c));
      res.on('end', () => resolve({ status: res.statusCode, body: JSON.parse(body) }));
    });
    req.on('error', reject);
    req.end('{}');
  });
  assert.equal(reply.status, 200);
  assert.equal(reply.body.ok, true);
  // Plain HTTP on the same port gets no answer.
  await assert.rejects(fetch(`http://127.0.0.1:${port}/api/catalog/branding`));
});
