'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startService, newPhone } = require('./harness');

test('identity endpoints', async (t) => {
  const svc = await startService(['--limit', 'anon-per-hour=1000']);
  t.after(() => svc.close());

  await t.test('an anonymous identity has a profile with a uid and no account name', async () => {
    const anon = await svc.anonymous();
    assert.match(anon.token, /^kst_[A-Za-z0-9_-]{43}$/);
    const me = await svc.request('GET', '/auth/me', { token: anon.token });
    assert.equal(me.status, 200);
    assert.deepEqual(
      { ok: me.body.ok, uid: me.body.uid, type: me.body.type, username: me.body.username, phone: me.body.phone, hasPassword: me.body.hasPassword },
      { ok: true, uid: anon.uid, type: 'anon', username: null, phone: null, hasPassword: false },
    );
    assert.ok(Math.abs(me.body.createdAt - Date.now()) < 60000);
  });

  await t.test('401 only for a missing, unknown or revoked token, on every route that needs one', async () => {
    const live = await svc.anonymous();
    const revoked = await svc.anonymous();
    assert.equal((await svc.request('POST', '/auth/logout', { token: revoked.token, body: {} })).body.ok, true);
    const tokens = { missing: undefined, garbage: 'kst_not-a-token', revoked: revoked.token };
    const routes = [
      ['GET', '/auth/me'],
      ['GET', '/sync/doc'],
      ['PUT', '/sync/doc', { updatedAt: 1, data: {} }],
      ['POST', '/auth/password', { oldPassword: '', newPassword: 'secret123' }],
      ['POST', '/auth/bind-phone', { phone: newPhone(), code: '123456' }],
      ['POST', '/catalog/quote/random', {}],
    ];
    for (const [kind, token] of Object.entries(tokens)) {
      for (const [method, path, body] of routes) {
        const r = await svc.request(method, path, { token, body });
        assert.equal(r.status, 401, `${kind} token on ${method} ${path}`);
        assert.deepEqual([r.body.ok, r.body.error, r.body.message], [false, 'UNAUTHORIZED', '登录已过期，请重新登录']);
      }
    }
    assert.equal((await svc.request('GET', '/auth/me', { token: live.token })).status, 200);
    // Public catalogues ignore a dead token instead of refusing.
    assert.equal((await svc.request('GET', '/catalog/branding', { token: 'kst_dead' })).status, 200);
  });

  await t.test('a code signs in to the number\'s account, registering it the first time', async () => {
    const phone = newPhone();
    const first = await svc.signInByCode(phone);
    assert.equal(first.phone, phone);
    const me = await svc.request('GET', '/auth/me', { token: first.token });
    assert.deepEqual([me.body.uid, me.body.type, me.body.phone], [first.uid, 'account', phone]);
    // A number that already has an account signs in to it.
    const known = newPhone();
    const uid = /created account (u[0-9a-z]{20})/.exec(svc.admin(['create-account', '--phone', known], 'known-secret'))[1];
    const signedIn = await svc.signInByCode(known);
    assert.deepEqual([signedIn.uid, signedIn.phone], [uid, known]);
  });

  await t.test('a code allows five wrong tries, then even the right code is refused', async () => {
    const phone = newPhone();
    const right = (await svc.sendCode(phone)).code;
    const wrong = right === '000000' ? '111111' : '000000';
    for (let i = 0; i < 5; i++) {
      const r = await svc.request('POST', '/auth/otp/verify', { body: { phone, code: wrong } });
      assert.deepEqual([r.status, r.body.ok, r.body.error, r.body.message], [400, false, 'CODE_INVALID', '验证码错误']);
    }
    const locked = await svc.request('POST', '/auth/otp/verify', { body: { phone, code: right } });
    assert.deepEqual([locked.status, locked.body.error], [429, 'TOO_MANY_ATTEMPTS']);
  });

  await t.test('a code is used once, and a second send within 60 s is refused', async () => {
    const phone = newPhone();
    await svc.signInByCode(phone);
    const reuse = await svc.request('POST', '/auth/otp/verify', { body: { phone, code: svc.codesFor(phone).at(-1) } });
    assert.deepEqual([reuse.status, reuse.body.error], [400, 'CODE_INVALID']);
    const resend = await svc.request('POST', '/auth/otp/send', { body: { phone } });
    assert.equal(resend.status, 429);
    assert.equal(resend.body.error, 'OTP_TOO_FREQUENT');
    assert.match(resend.body.message, /^请 \d+ 秒后再试$/);
  });

  await t.test('send and verify refuse malformed input with a clear message', async () => {
    const cases = [
      ['/auth/otp/send', { phone: '12800138000' }, 400, 'INVALID_PHONE'],
      ['/auth/otp/send', { phone: 13800138000 }, 400, 'BAD_FIELD'],
      ['/auth/otp/send', {}, 400, 'MISSING_FIELD'],
      ['/auth/otp/verify', { phone: newPhone(), code: '12a456' }, 400, 'CODE_INVALID'],
      ['/auth/otp/verify', { phone: newPhone(), code: '123456' }, 400, 'CODE_INVALID'],
    ];
    for (const [path, body, status, error] of cases) {
      const r = await svc.request('POST', path, { body });
      assert.deepEqual([r.status, r.body.ok, r.body.error], [status, false, error], JSON.stringify(body));
      assert.match(r.body.message, /[\u4e00-\u9fff]/);
    }
  });

  await t.test('binding a phone keeps the uid and the document and makes the identity an account', async () => {
    const anon = await svc.anonymous();
    const doc = { todos: [{ id: 'a' }], mine: { nickname: '小明' } };
    const put = await svc.request('PUT', '/sync/doc', { token: anon.token, body: { updatedAt: 1, data: doc } });
    assert.equal(put.body.ok, true);
    const phone = newPhone();
    const { code } = await svc.sendCode(phone);
    const bound = await svc.request('POST', '/auth/bind-phone', { token: anon.token, body: { phone, code } });
    assert.deepEqual(bound.body, { ok: true, phone });
    const me = await svc.request('GET', '/auth/me', { token: anon.token });
    assert.deepEqual([me.body.uid, me.body.type, me.body.phone], [anon.uid, 'account', phone]);
    const pulled = await svc.request('GET', '/sync/doc', { token: anon.token });
    assert.deepEqual(pulled.body.data, doc);
  });

  await t.test('a number that belongs to another identity cannot be bound', async () => {
    const phone = newPhone();
    const owner = svc.admin(['create-account', '--phone', phone], 'owner-secret');
    assert.match(owner, /^created account u[0-9a-z]{20}$/m);
    const other = await svc.anonymous();
    const { code } = await svc.sendCode(phone);
    const r = await svc.request('POST', '/auth/bind-phone', { token: other.token, body: { phone, code } });
    assert.deepEqual([r.status, r.body.ok, r.body.error, r.body.message], [409, false, 'PHONE_TAKEN', '该手机号已绑定其他账号']);
    assert.equal((await svc.request('GET', '/auth/me', { token: other.token })).body.type, 'anon');
    // The account made by the admin command signs in with its password.
    const login = await svc.request('POST', '/auth/login', { body: { username: phone, password: 'owner-secret' } });
    assert.equal(login.body.ok, true);
  });

  await t.test('passwords: first set without the old one, then checked; login by phone; one message for every failure', async () => {
    const phone = newPhone();
    const acct = await svc.signInByCode(phone);
    const setFirst = await svc.request('POST', '/auth/password', { token: acct.token, body: { oldPassword: '', newPassword: 'first-secret' } });
    assert.deepEqual(setFirst.body, { ok: true, hasPassword: true });
    const refusals = [
      [{ oldPassword: 'nope-nope', newPassword: 'second-secret' }, 'WRONG_PASSWORD'],
      [{ oldPassword: '', newPassword: 'second-secret' }, 'WRONG_PASSWORD'],
      [{ oldPassword: 'first-secret', newPassword: 'first-secret' }, 'SAME_PASSWORD'],
      [{ oldPassword: 'first-secret', newPassword: '12345' }, 'PASSWORD_TOO_SHORT'],
      [{ oldPassword: 'first-secret', newPassword: 'x'.repeat(65) }, 'PASSWORD_TOO_LONG'],
      [{ oldPassword: 'first-secret', newPassword: 42 }, 'BAD_FIELD'],
    ];
    for (const [body, error] of refusals) {
      const r = await svc.request('POST', '/auth/password', { token: acct.token, body });
      assert.deepEqual([r.status, r.body.ok, r.body.error], [400, false, error], JSON.stringify(body));
    }
    const changed = await svc.request('POST', '/auth/password', { token: acct.token, body: { oldPassword: 'first-secret', newPassword: '新的密码abc' } });
    assert.equal(changed.body.ok, true);
    assert.equal((await svc.request('GET', '/auth/me', { token: acct.token })).body.hasPassword, true);

    const login = await svc.request('POST', '/auth/login', { body: { username: ` ${phone} `, password: '新的密码abc' } });
    assert.equal(login.body.ok, true);
    assert.equal(login.body.uid, acct.uid);
    const wrong = await svc.request('POST', '/auth/login', { body: { username: phone, password: 'first-secret' } });
    const unknown = await svc.request('POST', '/auth/login', { body: { username: newPhone(), password: 'first-secret' } });
    for (const r of [wrong, unknown]) {
      assert.deepEqual([r.status, r.body.ok, r.body.error, r.body.message], [400, false, 'INVALID_CREDENTIALS', '账号或密码错误']);
    }
  });

  await t.test('an anonymous identity cannot set a password it could never use', async () => {
    const anon = await svc.anonymous();
    const r = await svc.request('POST', '/auth/password', { token: anon.token, body: { oldPassword: '', newPassword: 'secret123' } });
    assert.deepEqual([r.status, r.body.error, r.body.message], [400, 'NO_LOGIN_NAME', '请先绑定手机号']);
  });

  await t.test('logout revokes only the token presented and always answers ok', async () => {
    const phone = newPhone();
    const a = await svc.signInByCode(phone);
    const b = await svc.request('POST', '/auth/login', { body: { username: phone, password: 'x' } });
    assert.equal(b.body.ok, false);
    const other = await svc.anonymous();
    assert.deepEqual((await svc.request('POST', '/auth/logout', { token: a.token, body: {} })).body, { ok: true });
    assert.equal((await svc.request('GET', '/auth/me', { token: a.token })).status, 401);
    assert.equal((await svc.request('GET', '/auth/me', { token: other.token })).status, 200);
    assert.deepEqual((await svc.request('POST', '/auth/logout', { token: a.token, body: {} })).body, { ok: true });
  });
});

test('login throttling and code limits', async (t) => {
  const svc = await startService(['--limit', 'login-failures=3', '--limit', 'otp-ip-per-day=2']);
  t.after(() => svc.close());

  await t.test('after the allowed failures a login is refused even with the right password', async () => {
    const phone = newPhone();
    const acct = await svc.signInByCode(phone);
    await svc.request('POST', '/auth/password', { token: acct.token, body: { oldPassword: '', newPassword: 'right-one' } });
    for (let i = 0; i < 3; i++) await svc.request('POST', '/auth/login', { body: { username: phone, password: 'wrong' } });
    const r = await svc.request('POST', '/auth/login', { body: { username: phone, password: 'right-one' } });
    assert.deepEqual([r.status, r.body.error], [429, 'LOGIN_LOCKED']);
  });

  await t.test('a client address gets only its daily number of codes', async () => {
    // One code went out above; the second is allowed, the third refused.
    assert.equal((await svc.request('POST', '/auth/otp/send', { body: { phone: newPhone() } })).body.ok, true);
    const r = await svc.request('POST', '/auth/otp/send', { body: { phone: newPhone() } });
    assert.deepEqual([r.status, r.body.error], [429, 'OTP_DAILY_LIMIT']);
  });
});

test('an account token expires after its lifetime without use; an anonymous one does not', async (t) => {
  const svc = await startService(['--token-ttl', '1']);
  t.after(() => svc.close());
  const acct = await svc.signInByCode(newPhone());
  const anon = await svc.anonymous();
  await new Promise((r) => setTimeout(r, 1300));
  assert.equal((await svc.request('GET', '/auth/me', { token: acct.token })).status, 401);
  assert.equal((await svc.request('GET', '/auth/me', { token: anon.token })).status, 200);
});

test('--sms command: runs the program with the phone and the code as arguments, without a shell', async (t) => {
  const fs = require('node:fs');
  const os = require('node:os');
  const path = require('node:path');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kestrin-sms-'));
  const out = path.join(dir, 'sent.txt');
  const script = path.join(dir, 'gateway.sh');
  fs.writeFileSync(script, `#!/bin/sh\nprintf '%s|%s|%s\\n' "$#" "$1" "$2" >> '${out}'\n`, { mode: 0o755 });
  const failing = path.join(dir, 'failing.sh');
  fs.writeFileSync(failing, '#!/bin/sh\nexit 3\n', { mode: 0o755 });
  const svc = await startService(['--sms', `command:${script}`]);
  const broken = await startService(['--sms', `command:${failing}`]);
  t.after(async () => {
    await svc.close();
    await broken.close();
    fs.rmSync(dir, { recursive: true, force: true });
  });
  const phone = newPhone();
  assert.equal((await svc.request('POST', '/auth/otp/send', { body: { phone } })).body.ok, true);
  const [count, sentTo, code] = fs.readFileSync(out, 'utf8').trim().split('|');
  assert.deepEqual([count, sentTo], ['2', phone]);
  assert.match(code, /^\d{6}$/);
  assert.deepEqual(svc.codesFor(phone), [], 'the code is not logged when a gateway is used');
  const verified = await svc.request('POST', '/auth/otp/verify', { body: { phone, code } });
  assert.equal(verified.body.ok, true);

  const failed = await broken.request('POST', '/auth/otp/send', { body: { phone } });
  assert.deepEqual([failed.status, failed.body.error], [503, 'SMS_FAILED']);
  // A code that never left may be asked for again at once.
  assert.equal((await broken.request('POST', '/auth/otp/send', { body: { phone } })).status, 503);
});

test('a code check repeated by the device whose reply was lost gets the same account, once, within a minute', async (t) => {
  const T = Date.UTC(2026, 11, 18, 9);
  const svc = await startService(['--fixed-clock', String(T), '--limit', 'otp-attempts=2']);
  t.after(() => svc.close());
  const verify = (phone, code, device) => svc.request('POST', '/auth/otp/verify',
    { body: { phone, code }, headers: device ? { 'X-Device-Id': device } : {} });
  const wrongOf = (code) => String((Number(code) + 1) % 1e6).padStart(6, '0');
  const uidOf = async (reply) => (await svc.request('GET', '/auth/me', { token: reply.body.token })).body.uid;
  // A number whose code device "d-1" has used.
  async function used() {
    const phone = newPhone();
    const { code } = await svc.sendCode(phone);
    const first = await verify(phone, code, 'd-1');
    assert.equal(first.body.ok, true, first.text);
    return { phone, code, uid: first.body.uid };
  }
  const rows = [
    { name: 'the same device', device: 'd-1', ok: true },
    { name: 'another device', device: 'd-2', ok: false },
    { name: 'no device named', device: '', ok: false },
  ];
  for (const row of rows) {
    await t.test(`${row.name} within the minute`, async () => {
      const u = await used();
      const again = await verify(u.phone, u.code, row.device);
      if (!row.ok) {
        assert.deepEqual([again.status, again.body.error, again.body.message], [400, 'CODE_INVALID', '验证码错误']);
        return;
      }
      assert.equal(again.body.uid, u.uid);
      assert.equal(await uidOf(again), u.uid, 'a working token for the same account');
      // One more token at most: a third check is refused.
      assert.equal((await verify(u.phone, u.code, row.device)).body.error, 'CODE_INVALID');
    });
  }

  await t.test('a wrong code is counted as before, from the same device too', async () => {
    const phone = newPhone();
    const { code } = await svc.sendCode(phone);
    assert.equal((await verify(phone, wrongOf(code), 'd-1')).body.error, 'CODE_INVALID');
    assert.equal((await verify(phone, wrongOf(code), 'd-1')).body.error, 'CODE_INVALID');
    assert.equal((await verify(phone, code, 'd-1')).body.error, 'TOO_MANY_ATTEMPTS');
    const u = await used();
    assert.equal((await verify(u.phone, wrongOf(u.code), 'd-1')).body.error, 'CODE_INVALID', 'a used code repeated wrongly');
  });

  await t.test('after the minute the same device is refused', async () => {
    const u = await used();
    await svc.stop();
    svc.args = ['--fixed-clock', String(T + 60001)];
    await svc.start();
    assert.equal((await verify(u.phone, u.code, 'd-1')).body.error, 'CODE_INVALID');
  });
});
