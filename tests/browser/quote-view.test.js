'use strict';
// The daily quote in Chromium with the service stood in: a late sentence of the day never
// replaces one picked with "换一句", the quota notice once per visit with a sentence every
// time, built-in like counts, and text and pictures from the service kept harmless.
const test = require('node:test');
const assert = require('node:assert/strict');
const { useMainPage } = require('./main-page');
const { BASE, serviceRoute } = require('./service-standin');

const { openMain } = useMainPage({ viewport: { width: 1280, height: 900 } });

async function open(replies, opts = {}) {
  const seen = [];
  const r = await openMain({
    storage: { kestrin_api_base: BASE, ...opts.storage }, payload: opts.payload, toasts: true, init: opts.init,
    fixedTime: '2026-03-10T10:00:00', route: serviceRoute(replies, seen),
    ready: () => window.KS_SHELL && KS_SHELL.started && window.KS_MODULES.quote,
  });
  await r.page.evaluate(() => KS_SHELL.started);
  await r.page.evaluate(() => KS_SHELL.go('quote'));
  return { ...r, seen };
}
const sentence = (page) => page.evaluate(() => { const t = document.querySelector('.qt-text'); return t ? t.textContent : null; });
const quote = (text, author = '', image = '') => ({ ok: true, quote: { text, author, origin: '', image } });

test('a late sentence of the day does not replace the one picked with 换一句', async () => {
  let answered = false;
  const { page, close } = await open({
    // The sentence of the day answers only after the picked one is on screen.
    'GET /catalog/quote': async (seen) => {
      while (!seen.some((s) => s.key === 'POST /catalog/quote/random')) await new Promise((r) => setTimeout(r, 50));
      await new Promise((r) => setTimeout(r, 600));
      answered = true;
      return quote('今日之句', '甲');
    },
    'POST /catalog/quote/random': quote('换来的句子', '乙'),
  });
  await page.waitForSelector('[data-act="another"]');
  await page.click('[data-act="another"]');
  await page.waitForFunction(() => document.querySelector('.qt-text')?.textContent === '换来的句子');
  while (!answered) await page.waitForTimeout(100);
  await page.waitForTimeout(500);
  assert.equal(await sentence(page), '换来的句子');
  assert.equal(await page.evaluate(() => JSON.parse(localStorage.kestrin_last_quote).text), '换来的句子');
  await close();
});

test('the quota notice shows once per visit and every press still changes the sentence', async () => {
  const { page, close, said, seen } = await open({
    'GET /catalog/quote': quote('今日之句'),
    'POST /catalog/quote/random': { ok: true, limited: true, limit: 10, used: 10, remaining: 0, message: '今日在线换句已用完' },
  });
  await page.waitForFunction(() => document.querySelector('.qt-text')?.textContent === '今日之句');
  const texts = [];
  for (let i = 0; i < 3; i++) {
    const before = await sentence(page);
    await page.click('[data-act="another"]');
    await page.waitForFunction((b) => document.querySelector('.qt-text')?.textContent !== b && !document.querySelector('[data-act="another"]').disabled, before);
    texts.push(await sentence(page));
    await page.waitForTimeout(650);
  }
  assert.equal(new Set(texts).size, 3);
  assert.deepEqual((await said()).filter((t) => t.startsWith('今日在线')), ['今日在线换句已用完（每天 10 次），先送你一句精选']);
  const random = seen.filter((s) => s.key === 'POST /catalog/quote/random');
  assert.equal(random.length, 3);
  assert.ok(random.every((s) => s.headers['x-device-id']), 'sent with the device id');
  await close();
});

test('sentences from the service with the same like count: every press ends with the button ready again', async () => {
  let n = 0;
  const { page, close, seen } = await open({
    'GET /catalog/quote': quote('今日之句'),
    'POST /catalog/quote/random': () => ({ ok: true, limited: false, limit: 10, used: ++n, remaining: 10 - n, quote: { text: '第' + n + '句', author: '', image: '' } }),
  });
  await page.waitForFunction(() => document.querySelector('.qt-text')?.textContent === '今日之句');
  for (let i = 1; i <= 3; i++) {
    await page.click('[data-act="another"]');
    await page.waitForFunction((want) => document.querySelector('.qt-text')?.textContent === want, '第' + i + '句');
    await page.waitForFunction(() => !document.querySelector('[data-act="another"]').disabled && !document.querySelector('.btn.busy'), null, { timeout: 3000 });
    await page.waitForTimeout(650);
  }
  assert.equal(seen.filter((s) => s.key === 'POST /catalog/quote/random').length, 3);
  await close();
});

test('liking a built-in sentence adds one to its initial count', async () => {
  const { page, close } = await open({ '*': 'abort' });
  await page.waitForSelector('.qt-text');
  const builtin = await page.evaluate(() => KS_QUOTE_MODEL.BUILTIN.find((q) => q.text === document.querySelector('.qt-text').textContent));
  assert.ok(builtin, 'offline: a built-in sentence');
  assert.equal(await page.textContent('.qt-like span'), '点赞 ' + builtin.likes);
  await page.click('[data-act="like"]');
  assert.equal(await page.textContent('.qt-like span'), '已赞 ' + (builtin.likes + 1));
  await page.click('[data-act="like"]');
  assert.equal(await page.textContent('.qt-like span'), '点赞 ' + builtin.likes);
  await close();
});

test('text and pictures from the service stay harmless', async () => {
  const hostile = '<img src=x onerror="window.__owned=1">';
  const { page, close } = await open({ 'GET /catalog/quote': quote(hostile, '<b>constructor</b>', 'http://elsewhere.example/p.jpg') },
    { payload: { quoteComments: { [hostile]: [{ id: 'c1', text: '<i>hi</i>', at: Date.parse('2026-03-10T08:00:00') }] } } });
  await page.waitForFunction((t) => document.querySelector('.qt-text')?.textContent === t, hostile);
  assert.equal(await page.evaluate(() => window.__owned), undefined);
  assert.equal(await page.textContent('.qt-author'), '—— <b>constructor</b>');
  assert.deepEqual(await page.$$eval('.qt-comments li p', (ps) => ps.map((p) => [p.textContent, p.hasAttribute('data-no-i18n')])), [['<i>hi</i>', true]]);
  assert.equal(await page.getAttribute('.qt-pic img', 'data-pic'), 'assets/images/quote_default_1.jpg');
  assert.ok(await page.$eval('.qt-text', (t) => t.hasAttribute('data-no-i18n')));
  assert.equal(await page.textContent('.qt-like span'), '点赞 0');
  await close();
});

test('保存配图 in the host goes through its save dialog and write_export_binary', async () => {
  const { page, close, lastSaid } = await open({ 'GET /catalog/quote': quote('有图的句子', '丙', 'assets/images/quote_default_1.jpg') }, {
    init: () => {
      window.__host = [];
      window.KS_BRIDGE = Object.freeze({
        saveDialog: async (opts) => { window.__host.push(['dialog', opts.defaultPath, opts.filters[0].extensions.join()]); return '/tmp/picked.jpg'; },
        invoke: async (cmd, args) => { if (cmd === 'write_export_binary') window.__host.push([cmd, args.path, args.base64.slice(0, 4)]); return null; },
      });
    },
  });
  await page.waitForFunction(() => document.querySelector('.qt-text')?.textContent === '有图的句子');
  await page.click('[data-act="share"]');
  assert.equal(await page.textContent('.modal-title'), '分享每日一句');
  await page.click('[data-share="save"]');
  await page.waitForFunction(() => window.__said.at(-1) === '配图已保存');
  assert.deepEqual(await page.evaluate(() => window.__host.filter((h) => h[0] !== 'secure_get')), [
    ['dialog', 'kestrin-quote-2026-03-10.jpg', 'jpg,jpeg'],
    ['write_export_binary', '/tmp/picked.jpg', '/9j/'],
  ]);
  await close();
});
