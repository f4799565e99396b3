'use strict';
// Anniversary rules: the effective date (yearly, lunar by lunar year, 29 February, the ends
// of the lunar table), order, the nearest record and the display texts.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage, plain } = require('./harness.js');

const page = loadPage(['js/lunar-data.js', 'js/lunar.js', 'js/ui.js', 'js/modules/countdown-model.js'], { now: '2026-03-04T10:00:00' });
const W = page.window;
const M = W.KS_COUNTDOWN_MODEL;
const at = (s) => new W.Date(s + 'T10:00:00');
function effective(date, lunar, yearly, now) {
  const d = M.effectiveDate({ date, lunar, yearly }, at(now));
  return d ? W.KS_UTIL.fmtDate(d) : null;
}

test('effective date', () => {
  const table = [
    // stored, lunar, yearly, today, expected
    ['2020-03-04', false, true, '2026-03-04', '2026-03-04', 'yearly on its day: today'],
    ['2020-03-03', false, true, '2026-03-04', '2027-03-03', 'yearly once passed: next year'],
    ['2020-03-03', false, false, '2026-03-04', '2020-03-03', 'not yearly: the date itself'],
    ['2000-02-29', false, true, '2026-01-10', '2026-02-28', '29 February in a common year'],
    ['2000-02-29', false, true, '2028-01-10', '2028-02-29', '29 February in a leap year'],
    ['2000-02-29', false, true, '2026-03-01', '2027-02-28', 'passed: the next common year'],
    ['2000-13-01', false, true, '2026-03-04', null, 'unreadable date'],
    ['2000-12-20', true, true, '2027-01-05', '2027-01-27', 'twelfth lunar month in early January: the running lunar year'],
    ['2000-12-30', true, true, '2027-01-05', null, 'a 30th missing in this and the next lunar year'],
    ['2000-05-30', true, true, '2026-06-01', null, 'the fifth month has 29 days in 2026 and 2027'],
    ['2020-02-30', true, true, '2026-06-01', '2027-04-06', 'second lunar month 30th: read, resolves where it exists'],
    ['2020-02-30', true, false, '2026-06-01', '2020-03-23', 'not yearly: the lunar day itself'],
    ['2026-01-01', true, false, '2026-06-01', '2026-02-17', 'lunar new year 2026'],
    ['2000-00-10', true, true, '2026-06-01', null, 'lunar month 0'],
    ['2000-12-20', true, true, '2100-12-31', '2101-01-19', 'last lunar year: its twelfth month reaches into 2101'],
    ['2000-11-20', true, true, '2101-01-20', null, 'beyond the last lunar year: none'],
    ['2000-12-20', true, true, '1900-01-10', null, 'before the first lunar day: none'],
    ['2000-01-05', true, true, '1900-02-01', '1900-02-04', 'first lunar year'],
    ['1899-12-20', true, false, '1900-02-01', null, 'lunar year before the table'],
  ];
  for (const [stored, lunar, yearly, now, expected, why] of table) assert.equal(effective(stored, lunar, yearly, now), expected, why);
});

test('unified records, order and the nearest record', () => {
  const payload = {
    countdowns: [
      { id: 'past10', title: '十天前', date: '2026-02-22', created: 1 },
      { id: 'past3', title: '三天前', date: '2026-03-01', created: 2 },
      { id: 'soon', title: '下周', date: '2026-03-11', repeat: 'yearly', created: 3 },
      { id: 'pin', title: '置顶的旧事', date: '2020-01-01', pinned: true, remindDays: 3, remindTime: '08:30' },
      { id: 'bad', title: '坏日期', date: '2026-02-30' },
      { title: '没有 id', date: '2026-03-05' },
    ],
    birthdays: [{ id: 'b1', person: '外婆生日', date: '1950-03-04', remind: true, phone: '123', gender: 2, created: 9 }],
  };
  const list = M.sorted(M.unified(payload), at('2026-03-04'));
  assert.deepEqual(plain(list.map((it) => [it.rec.id, it.days])),
    [['pin', -2254], ['b1', 0], ['soon', 7], ['past3', -3], ['past10', -10], ['bad', null]]);
  assert.equal(M.nearest(list).rec.id, 'b1', 'pinning plays no part in the big card');
  const texts = list.map((it) => [M.displayTitle(it.rec), M.dateLine(it), M.reminderLine(it.rec),
    M.countText(it, false).number + M.countText(it, false).unit, M.countText(it, true).unit]);
  assert.deepEqual(plain(texts), [
    ['置顶的旧事', '2020.01.01', '提前 3 天（08:30）', '2254天前', '天前'],
    ['外婆的生日', '2026.03.04', '当天（09:00）', '今天', ''],
    ['下周', '2026.03.11', '不提醒', '7天', '天后'],
    ['三天前', '2026.03.01', '不提醒', '3天前', '天前'],
    ['十天前', '2026.02.22', '不提醒', '10天前', '天前'],
    ['坏日期', '2026-02-30', '不提醒', '—', ''],
  ]);
  assert.equal(M.avatarChar(list[1].rec), '婆');
  assert.equal(M.avatarChar({ title: '生日' }), '生');
  assert.equal(M.displayTitle({ type: 'birthday', title: '小明的生日' }), '小明的生日');
  const lunar = M.sorted(M.unified({ birthdays: [{ id: 'l', person: '奶奶', date: '1940-12-20', lunar: true }] }), at('2027-01-05'));
  assert.equal(M.dateLine(lunar[0]), '农历腊月二十 · 2027.01.27');
  assert.equal(M.nearest([{ days: -1 }, { days: null }]).days, -1);
  assert.equal(M.nearest([]), null);
});
