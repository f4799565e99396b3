'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startService } = require('./harness');

const PNG = Buffer.concat([Buffer.from('89504e470d0a1a0a0000000d49484452', 'hex'), Buffer.alloc(64, 7)]);
const JPEG = Buffer.concat([Buffer.from('ffd8ffe000104a464946', 'hex'), Buffer.alloc(64, 9)]);

test('picture uploads', async (t) => {
  const svc = await startService();
  t.after(() => svc.close());
  const alice = await svc.anonymous();
  const bob = await svc.anonymous();
  const upload = (who, route, bytes, type, old) =>
    svc.request('POST', route + (old ? `?old=${encodeURIComponent(old)}` : ''), { token: who.token, raw: bytes, headers: { 'Content-Type': type } });
  const fetchAsset = (p) => svc.request('GET', p, { base: svc.origin });

  await t.test('an upload is stored, judged by its bytes and served from the origin', async () => {
    const cases = [
      ['/upload/avatar', PNG, 'image/png', /^\/uploads\/avatar\/[0-9a-f]{32}\.png$/, 'image/png'],
      ['/upload/checkin-photo', JPEG, 'image/jpeg', /^\/uploads\/checkin\/[0-9a-f]{32}\.jpg$/, 'image/jpeg'],
      ['/upload/avatar', JPEG, 'image/png', /\.jpg$/, 'image/jpeg'],
    ];
    for (const [route, bytes, type, pathPattern, servedType] of cases) {
      const r = await upload(alice, route, bytes, type);
      assert.equal(r.status, 200);
      assert.equal(r.body.ok, true);
      assert.match(r.body.path, pathPattern);
      const served = await fetchAsset(r.body.path);
      assert.equal(served.status, 200);
      assert.equal(served.headers.get('content-type'), servedType);
      assert.equal(served.headers.get('x-content-type-options'), 'nosniff');
      assert.ok(served.bytes.equals(bytes));
    }
  });

  await t.test('refusals: not a picture, too large, no token', async () => {
    const big = Buffer.concat([PNG, Buffer.alloc(2 * 1024 * 1024)]);
    const cases = [
      [alice, '/upload/avatar', Buffer.from('<svg onload=alert(1)>'), 'image/png', 415, 'BAD_IMAGE_TYPE'],
      [alice, '/upload/checkin-photo', Buffer.alloc(0), 'image/jpeg', 415, 'BAD_IMAGE_TYPE'],
      [alice, '/upload/avatar', big, 'image/png', 413, 'IMAGE_TOO_LARGE'],
      [{ token: undefined }, '/upload/avatar', PNG, 'image/png', 401, 'UNAUTHORIZED'],
    ];
    for (const [who, route, bytes, type, status, error] of cases) {
      const r = await upload(who, route, bytes, type);
      assert.deepEqual([r.status, r.body.ok, r.body.error], [status, false, error]);
    }
    // A photo may be larger than an avatar.
    assert.equal((await upload(alice, '/upload/checkin-photo', Buffer.concat([JPEG, Buffer.alloc(3 * 1024 * 1024)]), 'image/jpeg')).status, 200);
  });

  await t.test('?old= deletes only the caller\'s own picture of the same kind', async () => {
    const alicePhoto = (await upload(alice, '/upload/checkin-photo', JPEG, 'image/jpeg')).body.path;
    const aliceAvatar = (await upload(alice, '/upload/avatar', PNG, 'image/png')).body.path;
    // Bob names Alice's picture: his upload works, hers stays.
    assert.equal((await upload(bob, '/upload/checkin-photo', JPEG, 'image/jpeg', alicePhoto)).status, 200);
    assert.equal((await fetchAsset(alicePhoto)).status, 200);
    // Alice names her avatar from the photo route: another kind, it stays.
    await upload(alice, '/upload/checkin-photo', JPEG, 'image/jpeg', aliceAvatar);
    assert.equal((await fetchAsset(aliceAvatar)).status, 200);
    // Alice replaces her own photo, given as an absolute address: the old one is gone.
    const replaced = await upload(alice, '/upload/checkin-photo', JPEG, 'image/jpeg', svc.origin + alicePhoto);
    assert.equal(replaced.status, 200);
    const gone = await fetchAsset(alicePhoto);
    assert.deepEqual([gone.status, gone.body.ok], [404, false]);
    assert.equal((await fetchAsset(replaced.body.path)).status, 200);
  });
});
