'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage, plain } = require('./harness.js');

const page = () => loadPage(['js/lunar-data.js', 'js/lunar.js']).window.KS_LUNAR;
const ymd = (d) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
const day = (text) => { const [y, m, d] = text.split('-').map(Number); return new Date(y, m - 1, d); };

test('every day from 1900-01-31 to 2100-12-31 walks the lunar calendar and converts back', () => {
  const L = page();
  const regularDay = new Map(); // "y-m-d" of a regular month → Gregorian text
  let prev = null;
  for (let d = new Date(1900, 0, 31); d <= new Date(2100, 11, 31); d.setDate(d.getDate() + 1)) {
    const text = ymd(d);
    const l = L.solarToLunar(d);
    assert.ok(l, text);
    if (prev) {
      const sameMonth = l.year === prev.year && l.month === prev.month && l.isLeap === prev.isLeap;
      if (sameMonth) {
        assert.equal(l.day, prev.day + 1, text);
      } else {
        assert.equal(l.day, 1, `${text} starts a month`);
        assert.ok(prev.day === 29 || prev.day === 30, `${text}: month before had ${prev.day} days`);
        const nextYear = prev.month === 12 && l.month === 1 && !l.isLeap && l.year === prev.year + 1;
        const nextMonth = !l.isLeap && l.year === prev.year && l.month === prev.month + 1;
        const leapAfter = l.isLeap && !prev.isLeap && l.year === prev.year && l.month === prev.month;
        assert.ok(nextYear || nextMonth || leapAfter, `${text}: ${JSON.stringify(prev)} → ${JSON.stringify(l)}`);
      }
    } else {
      assert.deepEqual(plain(l), { year: 1900, month: 1, day: 1, isLeap: false });
    }
    const key = `${l.year}-${l.month}-${l.day}`;
    if (!l.isLeap) regularDay.set(key, text);
    const back = L.lunarToSolar(l.year, l.month, l.day);
    // A leap-month day is not addressable: its regular month's day comes back, or none
    // for the 30th of a leap month whose regular month has 29 days.
    const expected = l.isLeap ? regularDay.get(key) || null : text;
    assert.equal(back && ymd(back), expected, `round trip of ${text}`);
    if (back) assert.equal(back.getHours(), 0);
    prev = l;
  }
});

test('lunar new years and leap months fall on their known days', () => {
  const L = page();
  const newYears = ['1900-01-31', '1950-02-17', '2000-02-05', '2020-01-25', '2024-02-10', '2025-01-29', '2026-02-17', '2061-01-21'];
  for (const text of newYears) {
    const l = L.solarToLunar(day(text));
    assert.deepEqual(plain(l), { year: Number(text.slice(0, 4)), month: 1, day: 1, isLeap: false }, text);
    assert.equal(L.lunarYearOf(day(text)), Number(text.slice(0, 4)));
    const eve = day(text); eve.setDate(eve.getDate() - 1);
    assert.equal(L.lunarYearOf(eve), text === '1900-01-31' ? null : Number(text.slice(0, 4)) - 1);
  }
  // 2025: leap sixth month of 29 days, a year of 384 days; 2033: leap eleventh month.
  assert.deepEqual(plain(L.solarToLunar(day('2025-07-25'))), { year: 2025, month: 6, day: 1, isLeap: true });
  assert.deepEqual(plain(L.solarToLunar(day('2025-08-22'))), { year: 2025, month: 6, day: 29, isLeap: true });
  assert.equal((day('2026-02-17') - day('2025-01-29')) / 86400000, 384);
  assert.deepEqual(plain(L.solarToLunar(day('2033-12-22'))), { year: 2033, month: 11, day: 1, isLeap: true });
});

test('labels and full texts name months and days, with 闰 for a leap month', () => {
  const L = page();
  const cases = [
    ['2025-07-25', '闰六月', '闰六月初一'],
    ['2026-02-17', '正月', '正月初一'],
    ['2026-02-16', '廿九', '腊月廿九'], // the twelfth month of lunar 2025 has 29 days
    ['2025-10-06', '十五', '八月十五'],
    ['2025-12-20', '冬月', '冬月初一'],
    ['2026-03-05', '十七', '正月十七'],
    ['2026-03-07', '十九', '正月十九'],
    ['2026-03-10', '廿二', '正月廿二'],
  ];
  for (const [text, label, full] of cases) {
    const l = L.solarToLunar(day(text));
    assert.equal(L.lunarLabel(l), label, text);
    assert.equal(L.lunarFullText(l), full, text);
  }
  assert.equal(L.lunarLabel(null), '');
  assert.equal(L.lunarFullText({ month: 13, day: 1 }), '');
});

test('lunarToSolar refuses what does not exist and reads numeric texts', () => {
  const L = page();
  // Lunar 2026 (a4e0): month 1 has 30 days, month 2 has 29.
  assert.equal(ymd(L.lunarToSolar(2026, 1, 30)), '2026-03-18');
  assert.equal(ymd(L.lunarToSolar(2026, 2, 29)), '2026-04-16');
  assert.equal(L.lunarToSolar(2026, 2, 30), null);
  assert.equal(ymd(L.lunarToSolar(2026, 3, 1)), '2026-04-17');
  assert.equal(ymd(L.lunarToSolar('2026', '08', '15')), '2026-09-25');
  for (const args of [[1899, 1, 1], [2101, 1, 1], [2026, 0, 1], [2026, 13, 1], [2026, 1, 0], [2026, 1, 32], [2026, 1.5, 1], [NaN, 1, 1]]) {
    assert.equal(L.lunarToSolar(...args), null, String(args));
  }
  // The leap sixth month of 2025 is not addressable: month 6 is the regular one.
  assert.equal(ymd(L.lunarToSolar(2025, 6, 1)), '2025-06-25');
  assert.equal(ymd(L.lunarToSolar(2025, 7, 1)), '2025-08-23');
});

test('solarToLunar: invalid input gives lunar 1900-1-1, days outside the tables give null', () => {
  const L = page();
  for (const bad of [new Date(NaN), 'not a date', '2026-02-30', undefined, {}]) {
    assert.deepEqual(plain(L.solarToLunar(bad)), { year: 1900, month: 1, day: 1, isLeap: false });
  }
  assert.deepEqual(plain(L.solarToLunar('2026-02-17')), { year: 2026, month: 1, day: 1, isLeap: false });
  assert.deepEqual(plain(L.solarToLunar(new Date(2026, 1, 17, 23, 59).getTime())), { year: 2026, month: 1, day: 1, isLeap: false });
  assert.equal(L.solarToLunar(day('1900-01-30')), null);
  assert.equal(L.solarToLunar(day('2101-06-01')), null);
  assert.equal(L.lunarYearOf(day('1899-12-31')), null);
  assert.equal(L.isChuXi(day('2101-06-01')), false);
});

test('festivals of a day: lunar, 除夕 in front, Gregorian, major ones first', () => {
  const L = page();
  const names = (text) => plain(L.getDayFestivals(day(text)).map((f) => f.name));
  const cases = [
    ['2026-02-17', ['春节']],
    ['2026-02-16', ['除夕']],
    ['2025-01-28', ['除夕']],
    ['2025-10-06', ['中秋节']],
    ['2025-10-01', ['国庆节']],
    ['2033-10-01', ['国庆节', '重阳节']], // lunar 9-9 (normal) after the major Gregorian one
    ['2012-01-01', ['元旦', '腊八节']],
    ['2026-02-14', ['情人节']],
    ['2023-02-21', ['龙抬头']],
    ['2023-03-23', []], // day 2 of the leap second month: no festival in a leap month
    ['2026-03-05', []],
    ['2101-10-01', ['国庆节']], // Gregorian festivals need no lunar data
  ];
  for (const [text, expected] of cases) assert.deepEqual(names(text), expected, text);
  assert.deepEqual(plain(L.getDayFestivals(day('2026-02-16'))), [{ name: '除夕', type: 'chuxi', weight: 'major' }]);
  assert.deepEqual(plain(L.getDayFestivals(day('2026-02-14'))), [{ name: '情人节', type: 'solar', weight: 'normal' }]);
  assert.deepEqual(plain(L.getDayFestivals('garbage')), []);
});

test('除夕 is the last day of the twelfth month, whether it has 29 or 30 days', () => {
  const L = page();
  const cases = [['2026-02-16', true], ['2026-02-15', false], ['2026-02-17', false], ['2025-01-28', true], ['2024-02-09', true], ['2023-01-21', true], ['2023-01-20', false]];
  for (const [text, expected] of cases) assert.equal(L.isChuXi(day(text)), expected, text);
  assert.equal(L.lunarFullText(L.solarToLunar(day('2025-01-28'))), '腊月廿九');
});

test('holidays: days off and make-up working days of 2025 and 2026 only', () => {
  const L = page();
  const cases = [
    [2026, 2, 17, { t: '春节', k: '休' }], [2026, 2, 16, { t: '春节', k: '休' }],
    [2026, 2, 14, { t: '班', k: '班' }], [2026, 2, 24, null], [2026, 1, 3, { t: '元旦', k: '休' }],
    [2026, 10, 10, { t: '班', k: '班' }], [2026, 9, 27, { t: '中秋', k: '休' }],
    [2025, 10, 6, { t: '中秋', k: '休' }], [2025, 10, 5, { t: '国庆', k: '休' }], [2025, 10, 8, { t: '国庆', k: '休' }],
    [2025, 10, 9, null], [2025, 2, 4, { t: '春节', k: '休' }], [2025, 1, 26, { t: '班', k: '班' }],
    [2025, 6, 2, { t: '端午', k: '休' }], [2025, 4, 27, { t: '班', k: '班' }],
    ['2025', '05', '05', { t: '劳动', k: '休' }],
  ];
  for (const [y, m, d, expected] of cases) assert.deepEqual(plain(L.getHoliday(y, m, d)), expected, `${y}-${m}-${d}`);
  for (let d = new Date(2027, 0, 1); d.getFullYear() === 2027; d.setDate(d.getDate() + 1)) {
    assert.equal(L.getHoliday(2027, d.getMonth() + 1, d.getDate()), null);
  }
  assert.deepEqual(plain(Object.keys(L.HOLIDAYS)), ['2025', '2026']);
  assert.equal(Object.values(L.HOLIDAYS[2026]).filter((e) => e.k === '休').length, 33);
});

test('solar terms by date and by number', () => {
  const L = page();
  const cases = [
    [2026, 4, 5, '清明'], [2025, 2, 3, '立春'], [2025, 12, 21, '冬至'], [2026, 12, 22, '冬至'],
    [1900, 1, 6, '小寒'], [2100, 12, 22, '冬至'], [2026, 4, 4, null], [2026, 13, 1, null],
  ];
  for (const [y, m, d, expected] of cases) assert.equal(L.getTerm(y, m, d), expected, `${y}-${m}-${d}`);
  assert.equal(L.getTermDay(2026, 3), 4);
  assert.equal(L.getTermDay(2026, 24), 22);
  for (const [y, n] of [[1899, 1], [2101, 1], [2026, 0], [2026, 25], [2026, 'x']]) assert.equal(L.getTermDay(y, n), -1);
  assert.equal(L.SOLAR_TERMS.length, 24);
  // Every year of the table has its 24 terms, two in each month.
  for (let y = 1900; y <= 2100; y++) {
    for (let n = 1; n <= 24; n++) {
      const d = L.getTermDay(y, n);
      assert.ok(n % 2 ? d >= 3 && d <= 9 : d >= 18 && d <= 24, `${y} term ${n}: ${d}`);
    }
  }
});

test('without the generated data, terms and lunar years after 2061 are absent but the rest works', () => {
  const L = loadPage(['js/lunar.js']).window.KS_LUNAR;
  assert.equal(L.getTerm(2026, 4, 5), null);
  assert.equal(L.getTermDay(2026, 7), -1);
  assert.deepEqual(plain(L.solarToLunar(day('2061-01-21'))), { year: 2061, month: 1, day: 1, isLeap: false });
  assert.equal(L.solarToLunar(day('2062-06-01')), null);
  assert.equal(L.lunarToSolar(2062, 1, 1), null);
  assert.deepEqual(plain(L.getDayFestivals(day('2062-10-01')).map((f) => f.name)), ['国庆节']);
});

test('the published tables cannot be changed by a caller', () => {
  const L = page();
  assert.throws(() => { L.HOLIDAYS[2026]['02-24'] = { t: 'x', k: '休' }; });
  assert.throws(() => { L.LUNAR_FESTIVALS['1-1'].name = 'x'; });
  const list = L.getDayFestivals(day('2026-02-17'));
  list[0].name = 'changed';
  assert.equal(L.getDayFestivals(day('2026-02-17'))[0].name, '春节');
});
