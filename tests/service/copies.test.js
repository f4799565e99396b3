'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startService, newPhone } = require('./harness');

test('two copies of the service on one database act as one service', async (t) => {
  const a = await startService();
  const b = await a.sibling();
  t.after(async () => {
    await b.stop('SIGKILL');
    await a.close();
  });

  // A token, a document and its precondition made through one copy hold on the other.
  const anon = await a.anonymous();
  const first = await a.request('PUT', '/sync/doc', { token: anon.token, body: { baseUpdatedAt: 0, data: { from: 'a' } } });
  assert.equal(first.status, 200);
  const seen = await b.request('GET', `/sync/doc?since=${first.body.updatedAt}`, { token: anon.token });
  assert.deepEqual(seen.body, { ok: true, data: null, updatedAt: first.body.updatedAt, unchanged: true });
  const stale = await b.request('PUT', '/sync/doc', { token: anon.token, body: { baseUpdatedAt: 0, data: { from: 'b' } } });
  assert.equal(stale.status, 409);

  // A code sent through one copy is verified through the other, and the resend wait is shared.
  const phone = newPhone();
  const { code } = await a.sendCode(phone);
  assert.equal((await b.request('POST', '/auth/otp/send', { body: { phone } })).status, 429);
  const verified = await b.request('POST', '/auth/otp/verify', { body: { phone, code } });
  assert.equal(verified.body.ok, true);

  // A logout through one copy ends the token on the other at once.
  await b.request('POST', '/auth/logout', { token: verified.body.token, body: {} });
  assert.equal((await a.request('GET', '/auth/me', { token: verified.body.token })).status, 401);

  // An upload through one copy is served by the other.
  const png = Buffer.concat([Buffer.from('89504e470d0a1a0a', 'hex'), Buffer.alloc(32, 1)]);
  const up = await a.request('POST', '/upload/avatar', { token: anon.token, raw: png, headers: { 'Content-Type': 'image/png' } });
  const served = await b.request('GET', up.body.path, { base: b.origin });
  assert.ok(served.bytes.equals(png));
});
