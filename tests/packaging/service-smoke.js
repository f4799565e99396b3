'use strict';
// Smoke test of a running account service: sign-up with a code from its log, a sync document
// written and pulled back, a password sign-in of an account made with `admin create-account`, and
// the shipped catalogue. Exits non-zero on the first fault.
//
//   node tests/packaging/service-smoke.js BASE LOG USERNAME PASSWORD
const assert = require('node:assert/strict');
const fs = require('node:fs');

const [base, logFile, username, password] = process.argv.slice(2);
if (!password) {
  console.error('usage: service-smoke.js BASE LOG USERNAME PASSWORD');
  process.exit(2);
}

async function call(method, path, { token, body } = {}) {
  const headers = {};
  if (token) headers.Authorization = `Bearer ${token}`;
  if (body !== undefined) headers['Content-Type'] = 'application/json';
  const res = await fetch(base + path, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
  const reply = await res.json();
  assert.equal(reply.ok, true, `${method} ${path}: ${res.status} ${JSON.stringify(reply)}`);
  return reply;
}

// The code the service wrote to its log (`sms log`), which may arrive just after the reply.
async function codeFromLog(phone) {
  const pattern = new RegExp(`\\[sms\\] code for ${phone}: (\\d{6})`);
  for (let i = 0; i < 100; i++) {
    const match = pattern.exec(fs.readFileSync(logFile, 'utf8'));
    if (match) return match[1];
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error(`no code for ${phone} in the service log`);
}

async function main() {
  const phone = '139' + String(Date.now() % 1e8).padStart(8, '0');
  await call('POST', '/auth/otp/send', { body: { phone } });
  const { token } = await call('POST', '/auth/otp/verify', { body: { phone, code: await codeFromLog(phone) } });

  const data = { todos: [{ id: 'smoke-1', title: '冒烟测试', done: false }], memos: [] };
  const written = await call('PUT', '/sync/doc', { token, body: { baseUpdatedAt: 0, data } });
  const pulled = await call('GET', '/sync/doc', { token });
  assert.deepEqual([pulled.data, pulled.updatedAt], [data, written.updatedAt], 'the pull returns what was written');

  const admin = await call('POST', '/auth/login', { body: { username, password } });
  const own = await call('GET', '/sync/doc', { token: admin.token });
  assert.deepEqual([own.data, own.updatedAt], [null, 0], "another account does not see the first one's document");

  const legal = await call('GET', '/catalog/legal');
  assert.ok(legal.legal && Object.keys(legal.legal).length > 0, 'the shipped catalogue is served');
  console.log(`service smoke test: sign-up, PUT, pull, password sign-in and catalogue passed against ${base}`);
}

main().catch((error) => {
  console.error('service smoke test failed:', error.message);
  process.exit(1);
});
