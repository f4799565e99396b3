'use strict';
// Friends on the real service: finding people by code, phone number or account id, the two-way
// binding with its reasons, remarks, unfriending, and what anonymous callers get.
const test = require('node:test');
const assert = require('node:assert/strict');
const { startService } = require('./harness');
const { account, befriend, caller } = require('./social');

test('friends', async (t) => {
  const svc = await startService(['--limit', 'otp-ip-per-day=1000', '--limit', 'resolve-per-hour=4', '--limit', 'friends-max=2']);
  t.after(() => svc.close());
  const as = caller(svc);

  await t.test('lookups find accounts by phone, account id or code and show display fields only', async () => {
    const a = await account(svc);
    const b = await account(svc, '小明');
    const expected = { uid: b.uid, name: '小明', nickname: '小明', username: '', phoneMasked: b.phone.slice(0, 3) + '****' + b.phone.slice(7) };
    const bare = b.code.slice('KESTRIN-'.length).toLowerCase();
    for (const path of [`/invite/resolve?phone=${b.phone}`, `/invite/resolve?shortId=${b.shortId}`, `/invite/preview?code=${bare}`]) {
      assert.deepEqual(await as(a, 'GET', path), [200, { ok: true, owner: expected }], path);
    }
    const anon = await svc.anonymous();
    const anonCode = (await svc.request('GET', '/auth/me', { token: anon.token })).body.friendCode;
    assert.deepEqual(await as(a, 'GET', `/invite/preview?code=${anonCode}`), [200, { ok: true }], 'anonymous identities are never found');
    assert.deepEqual((await as(a, 'POST', '/invite/bind', { code: anonCode }))[1], { ok: true, bound: false, reason: 'CODE_NOT_OWNED' });
    for (const bad of ['phone=12345', 'shortId=01234567', 'shortId=1234567', '']) {
      assert.equal((await as(a, 'GET', `/invite/resolve?${bad}`))[1].error, 'BAD_QUERY', bad);
    }
  });

  await t.test('an anonymous caller is refused, and sees no friends', async () => {
    const anon = await svc.anonymous();
    const refused = [
      ['GET', '/invite/preview?code=KESTRIN-AAAAAAAA'],
      ['GET', '/invite/resolve?phone=13900000000'],
      ['POST', '/invite/bind', { code: 'KESTRIN-AAAAAAAA' }],
      ['POST', '/invite/remark', { uid: 'u1', remark: 'x' }],
      ['POST', '/invite/unfriend', { uid: 'u1' }],
    ];
    for (const [method, path, body] of refused) {
      const [status, reply] = await as(anon, method, path, body);
      assert.deepEqual([status, reply.error], [403, 'ACCOUNT_REQUIRED'], path);
    }
    assert.deepEqual(await as(anon, 'GET', '/invite/friends'), [200, { ok: true, friends: [], total: 0 }]);
    const me = (await svc.request('GET', '/auth/me', { token: anon.token })).body;
    assert.deepEqual(await as(anon, 'POST', '/invite/claim', { code: me.friendCode }), [200, { ok: true, code: me.friendCode }]);
    assert.equal((await as(anon, 'POST', '/invite/claim', { code: 'KESTRIN-AAAAAAAA' }))[1].error, 'CODE_MISMATCH');
  });

  await t.test('binding is two-way; the reasons travel inside ok:true', async () => {
    const a = await account(svc, '阿甲');
    const b = await account(svc, '阿乙');
    const [, bound] = await as(a, 'POST', '/invite/bind', { code: b.code });
    assert.equal(bound.bound, true);
    const reasons = [
      [a, a.code, 'SELF'],
      [a, b.code, 'EXISTS'],
      [b, a.code, 'EXISTS'],
      [a, 'KESTRIN-22222222', 'CODE_NOT_OWNED'],
    ];
    for (const [who, code, reason] of reasons) {
      assert.deepEqual(await as(who, 'POST', '/invite/bind', { code }), [200, { ok: true, bound: false, reason }], reason);
    }
    const [, mine] = await as(a, 'GET', '/invite/friends');
    const [, theirs] = await as(b, 'GET', '/invite/friends');
    assert.deepEqual(mine.friends.map((f) => [f.uid, f.name, f.shortId, f.avatar]), [[b.uid, '阿乙', b.shortId, '/uploads/avatar/x.png']]);
    assert.deepEqual(Object.keys(mine.friends[0]).sort(), ['at', 'avatar', 'name', 'nickname', 'phoneMasked', 'remark', 'shortId', 'uid', 'username']);
    assert.deepEqual([theirs.total, theirs.friends[0].uid], [1, a.uid]);
    const [, messages] = await as(b, 'GET', '/notify/messages');
    assert.deepEqual(messages.items.map((m) => [m.type, m.body]), [['friend_added', '阿甲 通过你的好友码添加了你']]);
  });

  await t.test('remarks are cut to 20 code points and belong to one side; unfriend ends both sides', async () => {
    const a = await account(svc);
    const b = await account(svc);
    await befriend(svc, a, b);
    const cases = [
      ['  同事😀' + '一二三四五六七八九十一二三四五六七八九十  ', '同事😀' + '一二三四五六七八九十一二三四五六七'],
      ['', ''],
    ];
    for (const [remark, stored] of cases) {
      assert.deepEqual(await as(a, 'POST', '/invite/remark', { uid: b.uid, remark }), [200, { ok: true, remark: stored }]);
      assert.equal((await as(a, 'GET', '/invite/friends'))[1].friends[0].remark, stored);
    }
    await as(a, 'POST', '/invite/remark', { uid: b.uid, remark: '老同学' });
    assert.equal((await as(b, 'GET', '/invite/friends'))[1].friends[0].remark, '', 'a remark belongs to its writer');
    assert.deepEqual(await as(a, 'POST', '/invite/unfriend', { uid: b.uid }), [200, { ok: true }]);
    for (const who of [a, b]) assert.deepEqual((await as(who, 'GET', '/invite/friends'))[1].friends, []);
    assert.deepEqual(await as(a, 'POST', '/invite/unfriend', { uid: b.uid }), [200, { ok: true }], 'repeating is ok');
    const [status, refused] = await as(a, 'POST', '/invite/remark', { uid: b.uid, remark: 'x' });
    assert.deepEqual([status, refused.error], [404, 'NOT_FRIEND']);
    assert.match(refused.message, /[\u4e00-\u9fff]/, 'a human message the page can show');
  });

  await t.test('resolve is limited per uid; the friend cap holds on both sides', async () => {
    const a = await account(svc);
    for (let i = 0; i < 4; i++) assert.equal((await as(a, 'GET', `/invite/resolve?phone=1390000000${i}`))[0], 200);
    const [status, over] = await as(a, 'GET', '/invite/resolve?phone=13900000009');
    assert.deepEqual([status, over.error], [429, 'RESOLVE_LIMIT']);
    const other = await account(svc);
    assert.equal((await as(other, 'GET', '/invite/resolve?phone=13900000009'))[0], 200, 'another uid is not limited');

    const [x, y1, y2, y3] = [await account(svc), await account(svc), await account(svc), await account(svc)];
    await befriend(svc, x, y1);
    await befriend(svc, x, y2);
    for (const [who, code] of [[x, y3.code], [y3, x.code]]) {
      assert.deepEqual((await as(who, 'POST', '/invite/bind', { code }))[1], { ok: true, bound: false, reason: 'FRIEND_LIMIT' });
    }
  });
});
