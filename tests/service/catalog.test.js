'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startService } = require('./harness');

test('catalogues', async (t) => {
  const svc = await startService(['--limit', 'quote-device-per-day=3', '--limit', 'quote-uid-per-day=5']);
  t.after(() => svc.close());

  await t.test('each catalogue answers without a token with the members the pages read', async () => {
    const expectations = [
      ['/catalog/branding', (b) => assert.match(b.pcLogo, /^\/static\//)],
      ['/catalog/support', (b) => assert.deepEqual(Object.keys(b.support), ['siteUrl', 'phone', 'qq', 'workTime', 'qrImage', 'termsUrl', 'privacyUrl'])],
      ['/catalog/legal', (b) => {
        for (const k of ['termsTitle', 'termsBody', 'privacyTitle', 'privacyBody']) assert.equal(typeof b.legal[k], 'string');
        assert.ok(b.legal.faq.every((f) => f.id && f.q && f.a));
      }],
      ['/catalog/fonts', (b) => assert.ok(Array.isArray(b.fonts))],
      ['/catalog/checkin-icons', (b) => {
        assert.deepEqual(b.icons.slice(0, 8).map((i) => i.emoji), ['🔥', '💧', '🏃', '📖', '💪', '🧘', '✍️', '🌅']);
        assert.ok(b.icons.every((i) => i.name && i.category));
      }],
      ['/catalog/grade-levels', (b) => {
        assert.deepEqual(b.levels.map((l) => [l.key, l.years]), [['primary', 6], ['junior', 3], ['senior', 3], ['college', 4], ['graduate', 3]]);
        assert.ok(b.levels.every((l) => l.label && 'icon' in l && 'image' in l));
      }],
      ['/catalog/version?platform=windows', (b) => assert.deepEqual([typeof b.latest.version, typeof b.downloadUrl, b.forceUpdate], ['string', 'string', false])],
      ['/catalog/quote', (b) => {
        assert.ok(b.quote.text && b.quote.author && 'image' in b.quote && 'origin' in b.quote);
        assert.match(b.date, /^\d{4}-\d{2}-\d{2}$/);
      }],
    ];
    for (const [path, check] of expectations) {
      const r = await svc.request('GET', path);
      assert.equal(r.status, 200, path);
      assert.equal(r.body.ok, true, path);
      check(r.body);
    }
  });

  await t.test('the sentence of the day is the same for everyone', async () => {
    const a = await svc.request('GET', '/catalog/quote');
    const b = await svc.request('GET', '/catalog/quote', { token: (await svc.anonymous()).token });
    assert.deepEqual(a.body.quote, b.body.quote);
  });

  await t.test('random sentences: a quota per device, limited answered as success, never today\'s or the previous one', async () => {
    const { token } = await svc.anonymous();
    const today = (await svc.request('GET', '/catalog/quote')).body.quote.text;
    const random = (device) => svc.request('POST', '/catalog/quote/random', { token, body: {}, headers: device ? { 'X-Device-Id': device } : {} });
    let previous = null;
    for (let used = 1; used <= 3; used++) {
      const r = await random('ksd-one');
      assert.equal(r.status, 200);
      assert.deepEqual([r.body.ok, r.body.limited, r.body.limit, r.body.used, r.body.remaining], [true, false, 3, used, 3 - used]);
      assert.ok(r.body.quote.text && r.body.quote.text !== today && r.body.quote.text !== previous);
      assert.equal(typeof r.body.source, 'string');
      previous = r.body.quote.text;
    }
    const limited = await random('ksd-one');
    assert.equal(limited.status, 200);
    assert.deepEqual([limited.body.ok, limited.body.limited, limited.body.limit, limited.body.used, limited.body.remaining], [true, true, 3, 3, 0]);
    assert.equal(limited.body.quote, undefined);
    // Another device of the same identity has its own quota, up to the identity's cap of 5.
    assert.equal((await random('ksd-two')).body.limited, false);
    assert.equal((await random('  ksd-two  ')).body.used, 2, 'the device id is trimmed');
    assert.equal((await random('ksd-three')).body.limited, true, 'identity cap reached');
  });
});
