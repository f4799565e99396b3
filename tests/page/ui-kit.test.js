'use strict';
// A zone with daylight saving time, so that 23- and 25-hour days are exercised.
process.env.TZ = 'Europe/Berlin';

const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage, plain } = require('./harness');

const NOW = new Date(2026, 2, 5, 10, 0, 0).getTime(); // Thursday 5 March 2026, 10:00 local

function ui(opts = {}) {
  return loadPage(['js/ui.js'], { now: opts.now ?? NOW, globals: opts.globals }).window.KS_UI;
}
const util = () => loadPage([], { now: NOW }).window.KS_UTIL;

test('parseDate accepts only real 10-character dates', () => {
  const U = util();
  const cases = [
    ['2024-02-29', [2024, 1, 29]],
    ['2026-02-29', null],
    ['2026-02-31', null],
    ['2026-13-01', null],
    ['2026-00-10', null],
    ['2026-2-5', null],
    ['2026-03-5 ', null],
    ['2026/03/05', [2026, 2, 5]],
    ['2026-0a-05', null],
    ['0099-01-01', [99, 0, 1]],
    ['', null],
    [null, null],
    [undefined, null],
  ];
  for (const [input, want] of cases) {
    const d = U.parseDate(input);
    if (want === null) { assert.equal(d, null, String(input)); continue; }
    assert.deepEqual([d.getFullYear(), d.getMonth(), d.getDate(), d.getHours()], [...want, 0], String(input));
  }
});

test('parseClock takes H:mm or HH:mm within a day', () => {
  const U = util();
  const cases = [
    ['7:30', { hour: 7, minute: 30 }],
    [' 09:05 ', { hour: 9, minute: 5 }],
    ['23:59', { hour: 23, minute: 59 }],
    ['00:00', { hour: 0, minute: 0 }],
    ['24:00', null],
    ['07:60', null],
    ['7:5', null],
    ['123:00', null],
    ['下午3点', null],
    [null, null],
  ];
  for (const [input, want] of cases) assert.deepEqual(plain(U.parseClock(input)), want, String(input));
});

test('storage formats are zero-padded and local', () => {
  const UI = ui();
  const U = util();
  const d = new Date(2026, 0, 7, 8, 3);
  assert.equal(U.fmtDate(d), '2026-01-07');
  assert.equal(U.fmtClock(d), '08:03');
  assert.equal(UI.dotDate(d), '2026.01.07');
  assert.equal(U.today(), '2026-03-05');
  assert.equal(UI.cnDate(d.getTime()), '2026年01月07日');
  for (const missing of [0, -5, null, undefined, NaN]) assert.equal(UI.cnDate(missing), '');
  assert.equal(U.pad2(5), '05');
  assert.equal(U.pad2(12), '12');
  assert.equal(U.weekdayCn(new Date(2026, 2, 2)), '一');
  assert.equal(U.weekdayCn(new Date(2026, 2, 8)), '日');
});

test('daysBetween counts calendar days across daylight-saving changes', () => {
  const U = util();
  const cases = [
    // 29 March 2026 has 23 hours in this zone, 25 October 2026 has 25.
    [new Date(2026, 2, 28, 23, 30), new Date(2026, 2, 30, 0, 10), 2],
    [new Date(2026, 9, 24, 0, 0), new Date(2026, 9, 26, 23, 0), 2],
    [new Date(2026, 2, 5, 23, 59), new Date(2026, 2, 5, 0, 0), 0],
    [new Date(2026, 2, 6), new Date(2026, 2, 5), -1],
    [new Date(2025, 11, 31), new Date(2026, 0, 1), 1],
  ];
  for (const [a, b, want] of cases) assert.equal(U.daysBetween(a, b), want, `${a} → ${b}`);
});

test('forward-looking labels', () => {
  const U = util();
  const cases = [
    [new Date(2026, 2, 5, 22), '今天', '今天'],
    [new Date(2026, 2, 6), '明天', '明天'],
    [new Date(2026, 2, 7), '后天', '后天'],
    [new Date(2026, 2, 4), '昨天', '昨天'],
    [new Date(2026, 8, 19), '9 月 19 日 周六', '9月19日'],
    [new Date(2026, 2, 1), '3 月 1 日 周日', '3月1日'],
    [new Date(2027, 0, 4), '2027 年 1 月 4 日 周一', '2027-01-04'],
  ];
  for (const [d, label, short] of cases) {
    assert.equal(U.longDate(d, NOW), label);
    assert.equal(U.shortDate(d, NOW), short);
  }
});

test('friendlyTime buckets by age, then by calendar day', () => {
  const UI = ui();
  const MIN = 60000, HOUR = 3600000;
  const cases = [
    [NOW - 59 * 1000, '刚刚'],
    [NOW + 5 * MIN, '刚刚'],
    [NOW - 5 * MIN, '5 分钟前'],
    [NOW - 90 * MIN, '1 小时前'],
    [NOW - 23 * HOUR, '23 小时前'],
    [new Date(2026, 2, 4, 9, 0).getTime(), '昨日'],
    [new Date(2026, 2, 3, 9, 0).getTime(), '前日'],
    [new Date(2026, 0, 9, 9, 0).getTime(), '01-09'],
    [new Date(2025, 11, 30, 9, 0).getTime(), '2025-12-30'],
    [0, ''],
    [-1, ''],
    [null, ''],
  ];
  for (const [ts, want] of cases) assert.equal(UI.friendlyTime(ts), want, String(ts));
});

test('esc neutralises markup and stringifies values', () => {
  const U = util();
  assert.equal(U.esc(`<img src=x onerror="a('b')">&`), '&lt;img src=x onerror=&quot;a(&#39;b&#39;)&quot;&gt;&amp;');
  assert.equal(U.esc(null), '');
  assert.equal(U.esc(undefined), '');
  assert.equal(U.esc(0), '0');
  assert.equal(U.esc(false), 'false');
});

test('maskPhone and numericShortId', () => {
  const UI = ui();
  assert.equal(UI.maskPhone(' 13812345678 '), '138****5678');
  assert.equal(UI.maskPhone('1234567'), '1234567');
  assert.equal(UI.maskPhone(null), '');
  assert.equal(UI.numericShortId('abc'), '90920331');
  assert.equal(UI.numericShortId(' abc '), '90920331');
  assert.equal(UI.numericShortId(''), '');
  // Long uids overflow a floating-point multiply; the exact 32-bit result stays 8 digits.
  const id = UI.numericShortId('6650f0c2e4b0a1b2c3d4e5f6-用户');
  assert.match(id, /^[1-9]\d{7}$/);
  assert.equal(UI.numericShortId('6650f0c2e4b0a1b2c3d4e5f6-用户'), id);
});

test('resolveAssetUrl composes service paths onto the service origin', () => {
  const withBase = (env, def) => ui({ globals: { KS_CLOUD: { getEnv: () => env, DEFAULT_ENV: def } } });
  const cases = [
    [withBase('https://svc.example/api', ''), 'uploads/a.png', 'https://svc.example/uploads/a.png'],
    [withBase('https://svc.example/api/', ''), '/uploads/a.png', 'https://svc.example/uploads/a.png'],
    [withBase('', 'https://default.example/api'), '/u/b.jpg', 'https://default.example/u/b.jpg'],
    [withBase('https://svc.example/api', ''), 'HTTPS://cdn.example/x.png', 'HTTPS://cdn.example/x.png'],
    [withBase('https://svc.example/api', ''), 'http://cdn.example/x.png', 'http://cdn.example/x.png'],
    [withBase('https://svc.example/api', ''), '   ', null],
    [withBase('', ''), '/u/b.jpg', null],
    [ui(), '/u/b.jpg', null],
  ];
  for (const [UI, input, want] of cases) assert.equal(UI.resolveAssetUrl(input), want, input);
});

test('icons: stroke, solid, unknown names and emoji lookup', () => {
  const UI = ui();
  const stroke = UI.icon('plus', 20);
  assert.match(stroke, /^<svg class="ic" width="20" height="20" viewBox="0 0 24 24" aria-hidden="true"/);
  assert.match(stroke, /fill="none" stroke="currentColor" stroke-width="1.6"/);
  assert.match(UI.icon('list'), /width="16"/);
  assert.match(UI.icon('heartFill'), /fill="currentColor" stroke="none"/);
  assert.equal(UI.icon('noSuchIcon'), '');
  assert.equal(UI.icon('toString'), '');
  const cases = [['🔥', 'fire'], ['✍️', 'edit'], [' 🌟 ', 'star'], ['🍕', 'tag'], ['', 'tag'], [null, 'tag']];
  for (const [emoji, want] of cases) assert.equal(UI.iconForEmoji(emoji), want, String(emoji));
  // Every catalog and emoji icon the other modules rely on is drawn.
  for (const name of ['list', 'calendar', 'note', 'grid', 'clock', 'fire', 'cake', 'route', 'quote', 'sparkles',
    'books', 'user', 'bell', 'pie', 'download', 'trash', 'users', 'send', 'userPlus', 'winMin', 'winMax',
    'winRestore', 'pin', 'refresh', 'sun', 'moon', 'close']) {
    assert.notEqual(UI.icon(name), '', name);
  }
});

test('lunar wrappers fall back without the lunar script and when it throws', () => {
  const d = new Date(2026, 1, 17);
  const bare = ui();
  const broken = ui({ globals: { KS_LUNAR: new Proxy({}, { get() { throw new Error('boom'); } }) } });
  for (const UI of [bare, broken]) {
    assert.equal(UI.lunarToSolar(2026, 1, 1), null);
    assert.equal(UI.lunarMonthDayCn(8, 15), '');
    assert.equal(UI.lunarDateOf(d), null);
    assert.equal(UI.restMark(d), null);
    assert.deepEqual(plain(UI.getCalendarBadge(d)), { text: '', level: 'day' });
    assert.equal(UI.chineseDayLabel(d), '');
    assert.equal(UI.lunarDayLabel(d), '');
  }
});

test('lunar wrappers pick the label by priority', () => {
  const MONTHS = ['正', '二', '三', '四', '五', '六', '七', '八', '九', '十', '冬', '腊'];
  const DAYS = Array.from({ length: 30 }, (_, i) => `d${i + 1}`);
  const table = {
    '2026-3-1': { lunar: { month: 1, day: 13, isLeap: false }, fest: [], term: null },
    '2026-2-17': { lunar: { month: 1, day: 1, isLeap: false }, fest: [{ name: '春节' }], term: null },
    '2026-4-5': { lunar: { month: 2, day: 18, isLeap: false }, fest: [], term: '清明' },
    '2025-7-25': { lunar: { month: 6, day: 1, isLeap: true }, fest: [], term: null },
  };
  const key = (d) => `${d.getFullYear()}-${d.getMonth() + 1}-${d.getDate()}`;
  const KS_LUNAR = {
    LUNAR_MONTH_CN: MONTHS, LUNAR_MONTH_FULL_CN: MONTHS.map((m) => m + '月'), LUNAR_DAY_CN: DAYS,
    solarToLunar: (d) => ({ year: d.getFullYear(), ...table[key(d)].lunar }),
    getDayFestivals: (d) => table[key(d)].fest,
    getTerm: (y, m, d) => table[`${y}-${m}-${d}`].term,
    getHoliday: (y, m, d) => (`${y}-${m}-${d}` === '2026-2-17' ? { t: '春节', k: '休' } : `${y}-${m}-${d}` === '2026-2-14' ? { t: '班', k: '班' } : null),
  };
  const UI = ui({ globals: { KS_LUNAR } });
  const cases = [
    [new Date(2026, 1, 17), { text: '春节', level: 'festival' }, '春节', '正月'],
    [new Date(2026, 3, 5), { text: '清明', level: 'term' }, '清明', 'd18'],
    [new Date(2025, 6, 25), { text: '闰六月', level: 'month' }, '闰六月', '闰六月'],
    [new Date(2026, 2, 1), { text: 'd13', level: 'day' }, '正月d13', 'd13'],
  ];
  for (const [d, badge, cn, day] of cases) {
    assert.deepEqual(plain(UI.getCalendarBadge(d)), badge);
    assert.equal(UI.chineseDayLabel(d), cn);
    assert.equal(UI.lunarDayLabel(d), day);
  }
  assert.equal(UI.lunarMonthDayCn(8, 15), '八月d15');
  assert.equal(UI.lunarMonthDayCn(13, 1), '');
  assert.equal(UI.restMark(new Date(2026, 1, 17)), '休');
  assert.equal(UI.restMark(new Date(2026, 1, 14)), '班');
  assert.equal(UI.restMark(new Date(2026, 2, 1)), null);
});

test('lunar wrappers over the real lunar calendar', () => {
  const { window } = loadPage(['js/lunar-data.js', 'js/lunar.js', 'js/ui.js'], { now: NOW });
  const UI = window.KS_UI;
  assert.deepEqual(plain(UI.getCalendarBadge(new Date(2026, 1, 17))), { text: '春节', level: 'festival' });
  assert.equal(UI.restMark(new Date(2026, 1, 17)), '休');
  assert.equal(UI.restMark(new Date(2026, 1, 14)), '班');
  assert.deepEqual(plain(UI.getCalendarBadge(new Date(2026, 3, 5))), { text: '清明', level: 'term' });
  assert.match(UI.chineseDayLabel(new Date(2025, 6, 25)), /^闰六月/);
  assert.equal(UI.lunarMonthDayCn(8, 15), '八月十五');
  const solar = UI.lunarToSolar(2026, 1, 1);
  assert.equal(window.KS_UTIL.fmtDate(solar), '2026-02-17');
  assert.equal(UI.lunarDateOf(new Date(2026, 1, 16)).year, 2025);
});
