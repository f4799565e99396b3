'use strict';
// Daily quote rules (the sentence of the day by date, like counts, the local pick, picture
// addresses) and update-check rules (versions, prompts, the silent check's spacing).
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage, plain } = require('./harness.js');

const page = loadPage(['js/ui.js', 'js/modules/quote-model.js', 'js/update-model.js'], {
  now: '2026-03-10T10:00:00', storage: { kestrin_api_base: 'http://127.0.0.1:8787/api' },
});
const W = page.window;
const Q = W.KS_QUOTE_MODEL;
const U = W.KS_UPDATE_MODEL;
W.KS_CLOUD = { getEnv: () => 'http://127.0.0.1:8787/api' };

test('the sentence of the day depends on the date only', () => {
  const hash = (s) => { let h = 0; for (const c of s) h = (h * 31 + c.charCodeAt(0)) % 2 ** 32; return h % 12; };
  for (const d of ['2026-03-10', '2026-12-31', '2027-01-01']) assert.equal(Q.dailyIndex(d), hash(d), d);
  assert.equal(Q.dailyBuiltin(new W.Date('2026-03-10T01:00:00')).text, Q.dailyBuiltin(new W.Date('2026-03-10T23:00:00')).text);
  assert.equal(Q.BUILTIN.length, 12);
  assert.ok(Q.BUILTIN.every((q) => q.likes >= 24 && q.likes <= 52));
});

test('like counts: a built-in sentence adds the account\'s own likes to its initial count', () => {
  const b = Q.BUILTIN[0];
  const table = [
    [{}, b, b.likes],
    [{ quoteLikes: { [b.text]: 1 } }, b, b.likes + 1],
    [{ quoteLikes: { [b.text]: 1 } }, { text: b.text, author: '', image: '' }, b.likes + 1],
    [{ quoteLikes: { 别的: 3 } }, { text: '别的', author: '' }, 3],
    [{ quoteLikes: { constructor: 2 } }, { text: 'toString', author: '' }, 0],
    [{ quoteLikes: {} }, { text: 'constructor', author: '' }, 0],
    [{}, null, 0],
  ];
  for (const [p, q, n] of table) assert.equal(Q.likeCount(p, q), n, q && q.text);
  assert.equal(Q.liked({ quoteLiked: {} }, { text: 'constructor' }), false);
  assert.deepEqual(plain(Q.comments({ quoteComments: {} }, { text: '__proto__' })), []);
});

test('the local pick prefers unseen sentences, then anything but the current one', () => {
  const mine = { userQuotes: [{ id: 'u', text: '我的句子', author: ' ', at: 1 }, { id: 'v', text: '  ', author: 'x', at: 2 }] };
  const all = new Set(Q.BUILTIN.map((q) => q.text));
  const picked = Q.localPick(mine, all, Q.BUILTIN[0], () => 0);
  assert.deepEqual(plain(picked), { text: '我的句子', author: '匿名', image: '' }, 'the only unseen entry');
  all.add('我的句子');
  const seen = new Set();
  for (let i = 0; i < 50; i++) seen.add(Q.localPick(mine, all, Q.BUILTIN[3], Math.random).text);
  assert.ok(!seen.has(Q.BUILTIN[3].text) && seen.size > 5, 'everything seen: anything but the current one');
});

test('picture addresses: own pages, the service\'s origin or https', () => {
  const table = [
    ['', 'assets/images/quote_default_1.jpg'],
    ['assets/a.jpg', 'assets/a.jpg'], ['./assets/a.jpg', 'assets/a.jpg'], ['/assets/a.jpg', 'assets/a.jpg'],
    ['/static/quotes/1.jpg', 'http://127.0.0.1:8787/static/quotes/1.jpg'],
    ['https://pics.example/a.jpg', 'https://pics.example/a.jpg'],
    ['http://127.0.0.1:8787/static/q.jpg', 'http://127.0.0.1:8787/static/q.jpg'],
    ['http://elsewhere.example/a.jpg', 'assets/images/quote_default_1.jpg'],
    ['javascript:alert(1)', 'assets/images/quote_default_1.jpg'],
    ['//elsewhere.example/a.jpg', 'assets/images/quote_default_1.jpg'],
    ['data:image/png;base64,AAAA', 'assets/images/quote_default_1.jpg'],
  ];
  for (const [image, url] of table) assert.equal(Q.pictureUrl(image), url, image);
  assert.equal(Q.isServicePicture('http://127.0.0.1:8787/static/quotes/1.jpg'), true);
  assert.equal(Q.isServicePicture('https://pics.example/a.jpg'), false);
});

test('author line, texts and the quota notice', () => {
  assert.equal(Q.showsAuthor({ text: '知之为知之。——孔子', author: '孔子' }), false);
  assert.equal(Q.showsAuthor({ text: '句子', author: '' }), false);
  assert.equal(Q.shareText({ text: '句子', author: '某人' }), '句子\n—— 某人\n（来自Kestrin待办 · 每日一句）');
  assert.equal(Q.quotaText({ limit: 0 }), '今日在线换句已用完（每天 10 次），先送你一句精选');
  const now = new W.Date('2026-03-10T10:00:00');
  assert.equal(Q.commentTime(new W.Date('2026-03-10T08:05:00').getTime(), now), '今天 08:05');
  assert.equal(Q.commentTime(new W.Date('2026-02-03T08:05:00').getTime(), now), '2月3日');
});

test('versions compare as four numbers', () => {
  const table = [
    ['1.2.3', 'v1.2.3', false], ['1.2.3.1', 'v1.2.3', true], ['v1.10.0', 'v1.9.9', true],
    ['2.0.0-beta', 'v1.9.9', true], ['1.10.0', 'v0.2.19', true], ['0.2.18', 'v0.2.19', false],
    ['abc', 'v0.0.0', false], ['1', 'v0.0.0', true],
  ];
  for (const [latest, running, newer] of table) {
    assert.equal(U.hasNewer({ ok: true, latest: { version: latest } }, running), newer, latest + ' vs ' + running);
  }
  assert.equal(U.hasNewer({ ok: true, latest: {} }, 'v0.0.0'), false);
  assert.deepEqual(plain(U.parts('V3.4.5.6.7')), [3, 4, 5, 6]);
});

test('a prompt needs a usable address; postponed versions wait unless forced', () => {
  const reply = (over) => ({ ok: true, latest: { version: '1.10.0' }, downloadUrl: 'https://dl.example/k.deb', forceUpdate: false, ...over });
  const table = [
    [reply(), '', true], [reply(), '1.10.0', false], [reply({ forceUpdate: true }), '1.10.0', true],
    [reply({ downloadUrl: '' }), '', false], [reply({ downloadUrl: 'javascript:alert(1)' }), '', false],
    [reply({ downloadUrl: 'file:///etc/passwd' }), '', false], [reply({ latest: { version: '0.1.0' } }), '', false],
  ];
  for (const [r, ignored, due] of table) assert.equal(U.promptDue(r, 'v0.2.19', ignored), due, JSON.stringify([r.downloadUrl, ignored, r.forceUpdate]));
});

test('the silent check is due after 30 minutes, and at once when the stored moment is in the future', () => {
  const now = 1_800_000_000_000;
  const table = [[null, true], ['', true], ['x', true], [String(now - 600000), false], [String(now - 1800000), true], [String(now + 3600000), true]];
  for (const [stored, due] of table) assert.equal(U.checkDue(stored, now), due, String(stored));
  assert.deepEqual(plain(U.notes('第一段\r\n\n  第二段  \n\n')), ['第一段', '第二段']);
  assert.deepEqual(['Mozilla (X11; Linux)', 'Macintosh', 'Windows NT'].map(U.platform), ['desktop', 'macos', 'windows']);
});
