'use strict';
// Timetable rules: week expressions, teaching weeks, Chinese week numbers, the stored period
// table, school levels from the service and the composed table name.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage, plain } = require('./harness.js');

const page = loadPage(['js/modules/timetable-model.js'], { now: '2026-03-10T10:00:00' });
const W = page.window;
const M = W.KS_TIMETABLE_MODEL;
const day = (s) => new W.Date(s + 'T10:00:00');

test('week expressions', () => {
  const table = [
    ['', null], ['2-16双', [2, 4, 6, 8, 10, 12, 14, 16]], ['3单,4', [3, 4]], ['1 - 3', [1, 2, 3]],
    ['1,3,5,', [1, 3, 5]], ['1-5单', [1, 3, 5]],
    ['3双', false], ['0-5', false], ['20-3', false], ['1-16周', false], ['x', false], [',', false], ['1-1000', false],
  ];
  for (const [expr, weeks] of table) {
    const r = M.parseWeeks(expr);
    if (weeks === false) {
      assert.equal(r.ok, false, expr);
      assert.ok(M.weeksError(expr), expr + ' has a message');
      assert.equal(M.meetsInWeek(expr, 7), true, expr + ' stored elsewhere means every week');
    } else {
      assert.deepEqual(plain(r.weeks), weeks, expr);
      assert.equal(M.weeksError(expr), '', expr);
    }
  }
});

test('teaching weeks and the week title numerals', () => {
  const t = { startDate: '2026-03-04', totalWeeks: 20 };
  const table = [['2026-03-02', 1], ['2026-03-10', 2], ['2026-03-01', null], ['2026-07-19', 20], ['2026-07-20', null]];
  for (const [d, w] of table) assert.equal(M.weekOfDate(t, day(d)), w, d);
  assert.equal(M.currentWeek(t, day('2026-02-01')), 1, 'before the term: week 1');
  assert.equal(M.displayedWeek(t, 25, day('2026-03-10')), 2, 'a chosen week beyond the term is ignored');
  assert.deepEqual([0, 1, 10, 11, 20, 21, 23, 40].map(M.cnNumber), ['0', '一', '十', '十一', '二十', '二十一', '二十三', '四十']);
});

test('grid rules: holidays, rows, blocks and period labels', () => {
  assert.equal(M.isHoliday(day('2026-10-01')), true);
  assert.equal(M.isHoliday(day('2026-10-08')), false);
  assert.equal(M.isHoliday(day('2027-01-01')), false, 'years outside the table');
  assert.deepEqual(plain(M.blockBox({ period: 11, span: 3 }, 12)), { top: 501, height: 98 }, 'capped at the last row');
  assert.equal(M.periodLabel({ period: 3, span: 2 }), '3-4 节');
  assert.equal(M.periodLabel({ period: 5, span: 1 }), '5 节');
  assert.deepEqual([0, 14, 30].map((n) => M.rowCount({ periodsPerDay: n })), [1, 14, 20]);
});

test('stored period times are used only when the whole list is valid', () => {
  const table = [
    [['08:00-08:45', '9:00-09:45'], true], [['08:00-08:00'], false], [['24:00-24:30'], false],
    [['08:00-8:5'], false], [[], false], [Array(21).fill('08:00-08:45'), false], ['08:00-08:45', false], [[1], false],
  ];
  for (const [list, ok] of table) assert.equal(M.validPeriods(list), ok, JSON.stringify(list));
  assert.equal(M.readPeriods(null).length, 12);
  assert.deepEqual(plain(M.badRows([{ start: '08:00', end: '08:45' }, { start: '09:00', end: '08:59' }, { start: 'x', end: '10:00' }])), [2, 3]);
  assert.deepEqual(plain(M.nextRow({ start: '23:00', end: '23:30' })), { start: '23:40', end: '00:25' });
  assert.deepEqual(plain(M.nextRow({ start: '', end: 'bad' })), { start: '08:10', end: '08:55' });
});

test('school levels from the service and the composed table name', () => {
  const levels = M.readLevels({ ok: true, levels: [{ key: 'a', label: '甲', years: 0 }, { key: '', label: 'x' }, { key: 'b', label: '乙', years: 5 }, null] });
  assert.deepEqual(plain(levels).map((l) => [l.key, l.years]), [['a', 1], ['b', 5]]);
  assert.deepEqual(plain(M.readLevels({ ok: true, levels: [] })).map((l) => l.key), ['primary', 'junior', 'senior', 'college', 'graduate']);
  assert.deepEqual(plain(M.readLevels(null)).length, 5);
  const builtin = M.BUILTIN_LEVELS;
  const table = [
    [{ tableName: '', grade: 'college', gradeYear: 2, startDate: '2026-03-02' }, '大学2年级下学期'],
    [{ tableName: '', grade: 'junior', gradeYear: 0, startDate: '2026-09-01' }, '初中1年级上学期'],
    [{ tableName: '', grade: 'constructor', gradeYear: 1, startDate: '' }, '我的1年级'],
    [{ tableName: '我的课表', grade: 'college', gradeYear: 1, startDate: '' }, '我的课表'],
  ];
  for (const [t, name] of table) assert.equal(M.tableName(t, builtin), name);
});

test('the course limit counts an edit as replacing its item', () => {
  assert.equal(M.fitsLimit(99, 1, false), true);
  assert.equal(M.fitsLimit(100, 1, false), false);
  assert.equal(M.fitsLimit(100, 1, true), true);
  assert.equal(M.fitsLimit(100, 2, true), false);
});
