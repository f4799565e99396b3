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

test('moving an account to another number takes a code sent to the old number or the password', async (t) => {
  const svc = await startService();
  t.after(() => svc.close());
  const PASSWORD = 'right-secret';
  const bind = (token, body) => svc.request('POST', '/auth/bind-phone', { token, body });
  // An account on its own number (no code sent there yet) and a code sent to a new number.
  async function moving() {
    const { phone: oldPhone, tokens: [token] } = await accountWithDevices(svc, PASSWORD, 1);
    const phone = newPhone();
    const { code } = await svc.sendCode(phone);
    return { token, oldPhone, phone, code };
  }
  const oldCodeOf = async (a) => (await svc.sendCode(a.oldPhone)).code;
  const wrong = (code) => String((Number(code) + 1) % 1e6).padStart(6, '0');
  const cases = [
    { name: 'no proof', proof: async () => ({}), moved: false, message: /原手机号/ },
    { name: 'a wrong old code', proof: async (a) => ({ oldCode: wrong(await oldCodeOf(a)) }), moved: false, message: /原手机号验证码错误/ },
    { name: 'a wrong password', proof: async () => ({ password: 'wrong-secret' }), moved: false, message: /密码不正确/ },
    { name: 'the code sent to the old number', proof: async (a) => ({ oldCode: await oldCodeOf(a) }), moved: true },
    { name: 'the password', proof: async () => ({ password: PASSWORD }), moved: true },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const a = await moving();
      const r = await bind(a.token, { phone: a.phone, code: a.code, ...(await c.proof(a)) });
      const profile = (await me(svc, a.token)).body;
      if (c.moved) {
        assert.deepEqual([r.status, r.body, profile.phone], [200, { ok: true, phone: a.phone }, a.phone]);
        // The account signs in with the new number only.
        assert.equal((await login(svc, a.phone, PASSWORD)).body.ok, true);
        assert.equal((await login(svc, a.oldPhone, PASSWORD)).body.error, 'INVALID_CREDENTIALS');
        return;
      }
      assert.deepEqual([r.status, r.body.error, profile.phone], [403, 'OLD_PHONE_CHECK', a.oldPhone]);
      assert.match(r.body.message, c.message);
      // The refusal did not use up the new number's code.
      const retry = await bind(a.token, { phone: a.phone, code: a.code, password: PASSWORD });
      assert.equal(retry.body.ok, true, retry.text);
    });
  }

  await t.test('a first binding needs no proof', async () => {
    const anon = await svc.anonymous();
    const phone = newPhone();
    const first = await bind(anon.token, { phone, code: (await svc.sendCode(phone)).code });
    assert.deepEqual(first.body, { ok: true, phone });
  });
});
