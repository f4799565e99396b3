'use strict';
// Calendar rules: preferences, ranges and paging, items of a day, event-block geometry,
// ruler marks, project colours and the CSV of a screen.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage, plain } = require('./harness.js');

function open(initial = {}) {
  const page = loadPage(['js/modules/calendar-model.js'], { storage: { initial }, now: '2026-03-10T10:20:00' });
  return { page, L: page.window.KS_CALENDAR_MODEL };
}
const { L, page } = open();
const { fmtDate } = page.window.KS_UTIL;
const D = (s) => { const [y, m, d] = s.split('-').map(Number); return new Date(y, m - 1, d); };
const strs = (days) => plain(days.map((d) => fmtDate(d)));
const PREFS = L.normalizePrefs({});

test('preferences: defaults, key-by-key overrides and clamping of stored values', () => {
  assert.deepEqual(plain(PREFS), {
    colorMode: 'list', taskFilter: 'all', showDone: true, doneColor: false,
    hourStart: 2, hourEnd: 24, highlightToday: true, showLunar: true, defaultMinutes: 30,
  });
  const cases = [
    [{ hourStart: 'x' }, { hourStart: 0, hourEnd: 24 }],
    [{ hourStart: -3, hourEnd: 99 }, { hourStart: 0, hourEnd: 24 }],
    [{ hourStart: 30 }, { hourStart: 23, hourEnd: 24 }],
    [{ hourStart: 6, hourEnd: 4 }, { hourStart: 6, hourEnd: 7 }],
    [{ hourEnd: 'late' }, { hourStart: 2, hourEnd: 24 }],
    [{ defaultMinutes: 1 }, { defaultMinutes: 5 }],
    [{ defaultMinutes: 1000 }, { defaultMinutes: 480 }],
    [{ defaultMinutes: null }, { defaultMinutes: 30 }],
    [{ colorMode: 'rainbow', showDone: 'no', taskFilter: 'mine' }, { colorMode: 'list', showDone: true, taskFilter: 'all' }],
    [{ colorMode: 'tag', showLunar: false }, { colorMode: 'tag', showLunar: false }],
  ];
  for (const [stored, expected] of cases) {
    const got = plain(L.normalizePrefs(stored));
    for (const [k, v] of Object.entries(expected)) assert.equal(got[k], v, `${JSON.stringify(stored)} → ${k}`);
  }
  assert.equal(open({ kestrin_calendar_prefs: '{broken' }).L.loadPrefs().hourStart, 2);
  assert.equal(open({ kestrin_calendar_prefs: '{"hourStart":6}' }).L.loadPrefs().hourStart, 6);
});

test('time-axis range: a start at or after the end pushes the end, an end at or before the start pulls the start', () => {
  const p = { hourStart: 2, hourEnd: 22 };
  assert.deepEqual(plain(L.withStartHour(p, 6)), { hourStart: 6, hourEnd: 22 });
  assert.deepEqual(plain(L.withStartHour({ hourStart: 2, hourEnd: 6 }, 6)), { hourStart: 6, hourEnd: 7 });
  assert.deepEqual(plain(L.withStartHour({ hourStart: 2, hourEnd: 22 }, 23)), { hourStart: 23, hourEnd: 24 });
  assert.deepEqual(plain(L.withEndHour({ hourStart: 6, hourEnd: 24 }, 6)), { hourStart: 5, hourEnd: 6 });
  assert.deepEqual(plain(L.withEndHour({ hourStart: 0, hourEnd: 24 }, 0)), { hourStart: 0, hourEnd: 1 });
  assert.deepEqual(plain(L.withOption([0, 2, 6], 4)), [0, 2, 4, 6]);
  assert.deepEqual(plain(L.withOption([15, 30, 60, 120], 30)), [15, 30, 60, 120]);
});

test('visible ranges start on Sunday; paging moves by a month, a day, three days or a week', () => {
  const sel = D('2026-03-11'); // a Wednesday
  assert.deepEqual(strs(L.visibleDays('day', sel)), ['2026-03-11']);
  assert.deepEqual(strs(L.visibleDays('threeDay', sel)), ['2026-03-11', '2026-03-12', '2026-03-13']);
  assert.deepEqual(strs(L.visibleDays('week', sel)), ['2026-03-08', '2026-03-09', '2026-03-10', '2026-03-11',
    '2026-03-12', '2026-03-13', '2026-03-14']);
  const month = L.visibleDays('month', sel);
  assert.equal(month.length, 42);
  assert.deepEqual([fmtDate(month[0]), fmtDate(month[41])], ['2026-03-01', '2026-04-11']);
  // A month that starts on a Saturday begins six days earlier.
  assert.equal(fmtDate(L.visibleDays('month', D('2026-08-20'))[0]), '2026-07-26');

  let d = D('2026-01-31');
  const seen = [];
  for (let i = 0; i < 2; i++) { d = L.pageDay('month', d, 1); seen.push(fmtDate(d)); }
  assert.deepEqual(seen, ['2026-02-01', '2026-03-01'], 'from 31 January: 1 February, then 1 March');
  assert.equal(fmtDate(L.pageDay('month', D('2026-01-31'), -1)), '2025-12-01');
  assert.equal(fmtDate(L.pageDay('day', D('2026-02-28'), 1)), '2026-03-01');
  assert.equal(fmtDate(L.pageDay('threeDay', D('2026-12-30'), 1)), '2027-01-02');
  assert.equal(fmtDate(L.pageDay('week', D('2026-03-11'), -1)), '2026-03-04');

  assert.equal(L.title('month', sel), '2026-03');
  assert.equal(L.title('week', sel), '2026-03-08 ~ 2026-03-14');
  assert.equal(L.title('threeDay', sel), '2026-03-11');
});

test('week numbers count whole weeks from the Sunday on or before 1 January', () => {
  for (const [day, n] of [['2026-01-01', 1], ['2026-01-03', 1], ['2026-01-04', 2], ['2026-03-07', 10], ['2026-03-08', 11], ['2023-01-01', 1], ['2023-12-31', 53]]) {
    assert.equal(L.weekNumber(D(day)), n, day);
  }
});

test('items of a day: filters, then timed by time, untimed by creation, ties in payload order', () => {
  const todos = [
    { id: 'u2', title: 'u2', date: '2026-03-10', time: '', created: 20 },
    { id: 'a', title: 'a', date: '2026-03-10', time: '14:00' },
    { id: 'b', title: 'b', date: '2026-03-10', time: '9:05' },
    { id: 'c', title: 'c', date: '2026-03-10', time: '14:00', done: true, tag: ' 工作 ' },
    { id: 'u1', title: 'u1', date: '2026-03-10', time: '25:00', created: 10 },
    { title: 'no id', date: '2026-03-10', time: '08:00' },
    null, 'junk',
    { id: 'x', title: 'other day', date: '2026-03-11', time: '08:00' },
  ];
  const index = L.byDate(todos);
  const ids = (prefs, tags) => plain(L.itemsOfDay(index, D('2026-03-10'), prefs, tags).map((t) => t.id));
  assert.deepEqual(ids(PREFS, []), ['b', 'a', 'c', 'u1', 'u2']);
  assert.deepEqual(ids(L.normalizePrefs({ showDone: false }), []), ['b', 'a', 'u1', 'u2']);
  assert.deepEqual(ids(PREFS, ['工作']), ['c']);
  assert.deepEqual(ids(PREFS, ['生活']), []);
});

test('event blocks: position from the axis start, length from endTime or the default, overlapping blocks span the column', () => {
  const items = [
    { id: 'early', time: '01:00' },
    { id: 'nine', time: '09:00' },
    { id: 'quarter', time: '09:15' },
    { id: 'back', time: '10:00', endTime: '09:00' },
    { id: 'long', time: '11:00', endTime: '12:30' },
    { id: 'short', time: '13:00', endTime: '13:05' },
    { id: 'late', time: '23:50' },
  ];
  const blocks = L.dayBlocks(items, PREFS);
  assert.deepEqual(plain(blocks.map((b) => [b.task.id, b.top, b.height])), [
    ['nine', 490, 35],
    ['quarter', 507.5, 35],
    ['back', 560, 35],
    ['long', 630, 105],
    ['short', 770, 20],
    ['late', 1528.3333333333333, 35],
  ]);
  // The 09:15 block starts exactly at the middle of the 09:00 block and is drawn after it.
  const [nine, quarter] = blocks;
  assert.equal(quarter.top, nine.top + nine.height / 2);
  assert.equal(L.dayBlocks(items, L.normalizePrefs({ hourStart: 0, hourEnd: 10 })).map((b) => b.task.id).join(),
    'early,nine,quarter');
  assert.equal(L.dayBlocks(items, L.normalizePrefs({ defaultMinutes: 60 }))[0].height, 70);
});

test('blocks wholly hidden under later ones with the same start are left out of the drawing', () => {
  const ids = (items) => plain(L.visibleBlocks(L.dayBlocks(items, PREFS)).map((b) => b.task.id));
  assert.deepEqual(ids([{ id: 'short', time: '09:00' }, { id: 'long', time: '09:00', endTime: '10:00' }]), ['long']);
  assert.deepEqual(ids([{ id: 'long', time: '09:00', endTime: '10:00' }, { id: 'short', time: '09:00' }]), ['long', 'short'],
    'a longer earlier block still shows below a shorter later one');
  assert.deepEqual(ids([
    { id: 'a', time: '09:00', endTime: '09:40' }, { id: 'b', time: '09:00' }, { id: 'c', time: '09:00', endTime: '09:45' },
    { id: 'd', time: '09:30' },
  ]), ['c', 'd']);
  assert.deepEqual(ids([{ id: 'a', time: '09:00' }, { id: 'b', time: '09:15' }, { id: 'c', time: '09:15', endTime: '09:30' }]),
    ['a', 'b', 'c'], 'a shorter later block at the same start leaves the earlier one in sight');
});

test('ruler marks: start and end times per hour, two at most, none equal to the hour label', () => {
  const marks = L.rulerMarks([
    [{ time: '09:15' }, { time: '09:00', endTime: '09:40' }, { time: '09:50' }],
    [{ time: '09:15' }, { time: '23:45' }, { time: '00:30' }],
  ], PREFS);
  assert.deepEqual(plain(marks), { 9: ['09:15', '09:40'], 10: ['10:20'], 23: ['23:45'] });
});

test('clicked hour, current-time line and the first scroll position', () => {
  const p = PREFS;
  assert.deepEqual([0, 69, 70, 545, 5000, -10].map((y) => L.hourAt(y, p)), [2, 2, 3, 9, 23, 2]);
  const now = new Date(2026, 2, 10, 10, 20);
  const week = L.visibleDays('week', now);
  assert.equal(L.nowLineTop(now, week, p), (10 + 20 / 60 - 2) * 70);
  assert.equal(L.nowLineTop(now, L.visibleDays('day', D('2026-03-11')), p), null);
  assert.equal(L.nowLineTop(new Date(2026, 2, 10, 1, 59), week, p), null);
  assert.equal(L.nowLineTop(now, week, L.normalizePrefs({ hourStart: 0, hourEnd: 10 })), null);
  assert.equal(L.firstScrollTop(now, p), 7 * 70, 'top row 09:00');
  assert.equal(L.firstScrollTop(new Date(2026, 2, 10, 2, 30), p), 0);
});

test('project colours: a 32-bit rolling hash of the trimmed name into the accent list', () => {
  const accents = Array.from({ length: 10 }, (_, i) => ({ color: '#00000' + i }));
  const reference = (tag) => {
    let h = 0n;
    for (const ch of tag) for (let i = 0; i < ch.length; i++) h = (h * 31n + BigInt(ch.charCodeAt(i))) % 4294967296n;
    return Number(h % 10n);
  };
  for (const tag of ['工作', 'a', '一个很长很长很长的项目名称用来溢出三十二位', 'Project Alpha 2026', '😀表情']) {
    assert.equal(L.tagColor(tag, accents), '#00000' + reference(tag), tag);
    assert.equal(L.tagColor('  ' + tag + ' ', accents), L.tagColor(tag, accents));
    assert.equal(open().L.tagColor(tag, accents), L.tagColor(tag, accents), 'the same on another page');
  }
  assert.equal(L.tagColor('  ', accents), '');
});

test('CSV of a screen: every shown day, filters applied, quoted cells, BOM and CR LF', () => {
  const index = L.byDate([
    { id: '0', title: '格子前一天', date: '2026-03-28', time: '09:00' },
    { id: '1', title: '说 "你好", 再见', date: '2026-03-29', time: '09:00', tag: '工作' },
    { id: '2', title: '交房租', date: '2026-04-15', done: true },
    { id: '3', title: '五月', date: '2026-05-09', time: '8:00' },
    { id: '4', title: '格子后一天', date: '2026-05-10' },
  ]);
  const april = L.visibleDays('month', D('2026-04-15'));
  const rows = L.csvRows(index, april, PREFS, []);
  assert.deepEqual(plain(rows), [
    ['2026-03-29', '09:00', '说 "你好", 再见', '工作', '未完成'],
    ['2026-04-15', '', '交房租', '', '已完成'],
    ['2026-05-09', '8:00', '五月', '', '未完成'],
  ]);
  const text = L.csvText(rows.slice(0, 1));
  assert.equal(text, '\uFEFF"日期","时刻","标题","标签","状态"\r\n"2026-03-29","09:00","说 ""你好"", 再见","工作","未完成"');
  assert.equal(L.csvRows(index, april, L.normalizePrefs({ showDone: false }), []).length, 2);
  const formulas = L.csvText([['2026-04-01', '', '=HYPERLINK("http://x")', '@SUM(1)', '未完成'], ['2026-04-02', '', '-1+2', '+x', '未完成']]);
  assert.equal(formulas.split('\r\n').slice(1).join('\n'),
    '"2026-04-01","","\'=HYPERLINK(""http://x"")","\'@SUM(1)","未完成"\n"2026-04-02","","\'-1+2","\'+x","未完成"');
});
