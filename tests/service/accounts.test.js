// Account security: attempts counted before the costly check, sessions ended by a password
// change, a reset or a sign-out everywhere, and a phone number that a token alone cannot move.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startService, newPhone } = require('./harness');

const login = (svc, username, password) => svc.request('POST', '/auth/login', { body: { username, password } });
const me = (svc, token) => svc.request('GET', '/auth/me', { token });

// An account with a password made by the admin command, and a token for it from each "device".
async function accountWithDevices(svc, password, devices = 2) {
  const phone = newPhone();
  svc.admin(['create-account', '--phone', phone], password);
  const tokens = [];
  for (let i = 0; i < devices; i++) tokens.push((await login(svc, phone, password)).body.token);
  return { phone, tokens };
}

test('200 concurrent wrong passwords for one account: exactly the limit of them are checked', async (t) => {
  const svc = await startService();
  t.after(() => svc.close());
  const { phone } = await accountWithDevices(svc, 'right-secret', 0);
  const replies = await Promise.all(Array.from({ length: 200 }, (_, i) => login(svc, phone, `wrong-${i}`)));
  const count = (error) => replies.filter((r) => r.body?.error === error).length;
  assert.deepEqual({ checked: count('INVALID_CREDENTIALS'), locked: count('LOGIN_LOCKED') }, { checked: 10, locked: 190 });
  assert.equal((await login(svc, phone, 'right-secret')).body.error, 'LOGIN_LOCKED');
});

test('sessions end where the account says so', async (t) => {
  const svc = await startService(['--limit', 'login-failures=100']);
  t.after(() => svc.close());

  await t.test('a password change ends every other device\'s token and keeps the caller\'s', async () => {
    const { phone, tokens: [caller, other] } = await accountWithDevices(svc, 'old-secret');
    const r = await svc.request('POST', '/auth/password', { token: caller, body: { oldPassword: 'old-secret', newPassword: 'new-secret' } });
    assert.equal(r.body.ok, true);
    assert.equal((await me(svc, caller)).status, 200);
    assert.equal((await me(svc, other)).status, 401);
    assert.equal((await login(svc, phone, 'new-secret')).body.ok, true);
  });

  await t.test('an admin password reset ends every token of the account', async () => {
    const { phone, tokens } = await accountWithDevices(svc, 'old-secret');
    svc.admin(['reset-password', '--phone', phone], 'reset-secret');
    for (const token of tokens) assert.equal((await me(svc, token)).status, 401);
    assert.equal((await login(svc, phone, 'reset-secret')).body.ok, true);
  });

  await t.test('logout with all: true ends every token; without it only the one presented', async () => {
    const { tokens: [a, b, c] } = await accountWithDevices(svc, 'some-secret', 3);
    assert.deepEqual((await svc.request('POST', '/auth/logout', { token: a, body: {} })).body, { ok: true });
    assert.deepEqual([(await me(svc, a)).status, (await me(svc, b)).status], [401, 200]);
    assert.deepEqual((await svc.request('POST', '/auth/logout', { token: b, body: { all: true } })).body, { ok: true });
    assert.deepEqual([(await me(svc, b)).status, (await me(svc, c)).status], [401, 401]);
  });

  await t.test('an unknown name costs one password check, as a wrong password does', async () => {
    const { phone } = await accountWithDevices(svc, 'timing-secret', 0);
    const timed = async (name) => {
      const start = process.hrtime.bigint();
      const r = await login(svc, name, 'wrong-password');
      assert.equal(r.body.error, 'INVALID_CREDENTIALS');
      return Number(process.hrtime.bigint() - start) / 1e6;
    };
    const known = [], unknown = [];
    for (let i = 0; i < 5; i++) {
      known.push(await timed(phone));
      unknown.push(await timed(newPhone()));
    }
    const median = (xs) => xs.sort((a, b) => a - b)[2];
    assert.ok(median(unknown) < 1.5 * median(known), `unknown ${median(unknown)} ms, known ${median(known)} ms`);
  });
});

test('an anonymous token that became an account expires like an account token', async (t) => {
  const svc = await startService(['--token-ttl', '1']);
  t.after(() => svc.close());
  const bound = await svc.anonymous();
  const kept = await svc.anonymous();
  const phone = newPhone();
  const { code } = await svc.sendCode(phone);
  assert.equal((await svc.request('POST', '/auth/bind-phone', { token: bound.token, body: { phone, code } })).body.ok, true);
  await new Promise((r) => setTimeout(r, 1300));
  assert.equal((await me(svc, bound.token)).status, 401);
  assert.equal((await me(svc, kept.token)).status, 200);
});
