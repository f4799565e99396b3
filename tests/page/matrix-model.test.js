'use strict';
// Four-quadrant rules: inference at the thresholds' edges, time ranges, order inside a
// quadrant, quick-add tasks and the picker's repeat and reminder rules.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage, plain } = require('./harness.js');

function open(initial = {}) {
  const page = loadPage(['js/modules/matrix-model.js', 'js/nlp.js'], { storage: { initial }, now: '2026-03-04T10:00:00' });
  return { page, R: page.window.KS_MATRIX_MODEL, parse: page.window.KS_NLP.parse };
}
const { R, parse, page } = open();
const UTIL = page.window.KS_UTIL;
const NOW = new Date(2026, 2, 4, 10, 0, 0); // Wednesday
const PREFS = R.normalizePrefs({});
const prefs = (over) => R.normalizePrefs({ ...plain(PREFS), ...over });

test('inference around the today threshold, and an explicit quadrant always wins', () => {
  const cases = [
    // [task, prefs override, quadrant]
    [{ date: '2026-03-04', time: '12:59' }, {}, 1],
    [{ date: '2026-03-04', time: '13:00' }, {}, 1],
    [{ date: '2026-03-04', time: '13:01' }, {}, 3],
    [{ date: '2026-03-04', time: '10:00' }, {}, 1],
    [{ date: '2026-03-04', time: '09:00' }, {}, 3],
    [{ date: '2026-03-04', time: '11:30' }, { smartToday: 1 }, 3],
    [{ date: '2026-03-04', time: '21:00' }, { smartToday: 12 }, 1],
    [{ date: '2026-03-04', time: '10:10', q: 4 }, {}, 4],
    [{ date: '2026-03-04', time: '10:10', q: '2' }, {}, 2],
    [{ date: '2026-03-04', time: '10:10', q: 0 }, {}, 1],
    [{ date: '2026-03-04', time: '10:10', q: 7 }, {}, 1],
    [{ date: '', time: '' }, {}, 4],
    [{ date: '2026-02-31', time: '10:30' }, {}, 4],
    [{ date: '2026/03/04', time: '10:30' }, {}, 1], // the shared date rule does not examine the separators
    [{ q: 3 }, {}, 3],
  ];
  for (const [task, over, q] of cases) {
    assert.equal(R.quadrantOf(task, NOW, prefs(over)), q, `${JSON.stringify(task)} ${JSON.stringify(over)}`);
  }
});

test('inference for other days follows the non-today window; date-only tasks are judged by their date', () => {
  const cases = [
    // [date, time, smartOther, quadrant]
    ['2026-03-05', '09:00', '今天', 2],
    ['2026-03-06', '09:00', '今天', 4],
    ['2026-03-05', '09:00', '本周', 2],
    ['2026-03-06', '09:00', '本周', 2],
    ['2026-03-11', '09:00', '本周', 2],
    ['2026-03-12', '09:00', '本周', 4],
    ['2026-03-06', '09:00', '明天', 2],
    ['2026-03-07', '09:00', '明天', 4],
    ['2026-03-06', '09:00', '下周', 4],
    ['2026-03-03', '23:00', '本周', 4],
    ['2026-03-04', '', '今天', 2],
    ['2026-03-05', '', '今天', 2],
    ['2026-03-06', 'soon', '今天', 4],
    ['2026-03-01', '', '本周', 4],
  ];
  for (const [date, time, smartOther, q] of cases) {
    assert.equal(R.quadrantOf({ date, time }, NOW, prefs({ smartOther })), q, `${date} ${time} ${smartOther}`);
  }
});

test('time ranges by the task\'s date', () => {
  const dates = ['', '2026-03-01', '2026-03-03', '2026-03-04', '2026-03-06', '2026-03-07', '2026-03-08', '2026-03-10',
    '2026-03-31', '2026-04-02', '2026-04-03', '2026-12-31', '2027-01-01'];
  const table = {
    全部: dates,
    今天: ['2026-03-04'],
    未来3天: ['2026-03-04', '2026-03-06'],
    未来7天: ['2026-03-04', '2026-03-06', '2026-03-07', '2026-03-08', '2026-03-10'],
    本周: ['2026-03-04', '2026-03-06', '2026-03-07'],
    本月: ['2026-03-01', '2026-03-03', '2026-03-04', '2026-03-06', '2026-03-07', '2026-03-08', '2026-03-10', '2026-03-31'],
    未来30天: ['2026-03-04', '2026-03-06', '2026-03-07', '2026-03-08', '2026-03-10', '2026-03-31', '2026-04-02'],
    今年: dates.slice(1, 12),
  };
  assert.deepEqual(Object.keys(table), plain(R.RANGES));
  for (const [label, expected] of Object.entries(table)) {
    assert.deepEqual(dates.filter((date) => R.inRange({ date }, label, NOW)), expected, label);
  }
  const saturday = new Date(2026, 2, 7, 23, 0);
  assert.deepEqual(dates.filter((date) => R.inRange({ date }, '本周', saturday)), ['2026-03-07'], 'the week ends on Saturday');
});

test('tasks of a quadrant: filters, then open before done, timed by due time, the rest newest first', () => {
  const todos = [
    { id: 'old', title: 'old', q: 2, created: 1 },
    { id: 'late', title: 'late', q: 2, date: '2026-03-09', time: '18:00' },
    { id: 'new', title: 'new', q: 2, created: 9 },
    { id: 'done', title: 'done', q: 2, done: true, date: '2026-03-05', time: '08:00' },
    { id: 'soon', title: 'soon', q: 2, date: '2026-03-05', time: '08:00', tag: ' 工作 ' },
    { id: 'dated', title: 'dated', q: 2, date: '2026-03-05', created: 5 },
    { title: 'no id', q: 2 }, null, 'x',
    { id: 'other', title: 'other', q: 1 },
  ];
  const ids = (over) => plain(R.tasksOf(todos, 2, prefs(over), NOW).map((t) => t.id));
  assert.deepEqual(ids({}), ['soon', 'late', 'new', 'dated', 'old']);
  assert.deepEqual(ids({ showDone: true }), ['soon', 'late', 'new', 'dated', 'old', 'done']);
  assert.deepEqual(ids({ dir: '工作' }), ['soon']);
  assert.deepEqual(ids({ range: '未来3天' }), ['soon', 'dated']);
  assert.deepEqual(plain(R.tasksOf(todos, 1, PREFS, NOW).map((t) => t.id)), ['other']);
});

test('due labels and overdue marks', () => {
  const cases = [
    [{ date: '2026-03-04', time: '9:05' }, '今天 09:05', true],
    [{ date: '2026-03-05' }, '明天', false],
    [{ date: '2026-03-06', time: '25:00' }, '后天', false],
    [{ date: '2026-03-03' }, '昨天', true],
    [{ date: '2026-03-03', done: true }, '昨天', false],
    [{ date: '2026-11-20', time: '08:00' }, '11月20日 08:00', false],
    [{ date: '2027-01-02' }, '2027-01-02', false],
    [{ date: '' }, '', false],
  ];
  for (const [task, label, overdue] of cases) {
    assert.equal(UTIL.dueLabel(task, NOW), label, JSON.stringify(task));
    assert.equal(UTIL.isOverdue(task, NOW), overdue, JSON.stringify(task));
  }
});

test('picker: repeat rules from the picked date, reminder minutes, time only with a date', () => {
  assert.deepEqual(plain(R.repeatRule('每周', '2026-03-08')), { interval: 1, unit: 'week', mode: 'weekday', weekdays: [7] }, 'a Sunday is 7');
  assert.deepEqual(plain(R.repeatRule('每周', '2026-03-09')).weekdays, [1]);
  assert.deepEqual(plain(R.repeatRule('每月', '2026-03-31')), { interval: 1, unit: 'month', mode: 'monthDay', monthDays: [31] });
  assert.deepEqual(plain(R.repeatRule('每天', '2026-03-08')), { interval: 1, unit: 'day', mode: 'weekday' });
  assert.deepEqual(plain(R.repeatRule('工作日', '2026-03-08')).weekdays, [1, 2, 3, 4, 5]);
  assert.equal(R.repeatRule('每天', ''), null, 'no rule without a date');
  assert.equal(R.repeatRule('不重复', '2026-03-08'), null);
  assert.deepEqual(plain(R.REMINDERS.map((l) => R.reminderMinutes(l))), [0, 5, 15, 30, 60]);

  const picked = { date: '2026-03-08', timeOn: true, time: '22:00', repeat: '每周', reminder: '准时' };
  assert.deepEqual(plain(R.pickerResult(picked)),
    { date: '2026-03-08', time: '22:00', repeat: { interval: 1, unit: 'week', mode: 'weekday', weekdays: [7] }, remindBefore: 0 });
  assert.equal(R.pickerResult({ ...picked, timeOn: false }).time, '');
  assert.deepEqual(plain(R.pickerResult({ ...picked, date: '' })), { date: '', time: '', repeat: null, remindBefore: 0 });
});

test('quick add: parsed date and time, pending values winning, the project of the directory', () => {
  const none = { q: 0, date: '', time: '', tag: '', repeat: null, remindBefore: null };
  const on = { nlpTime: true, nlpStrip: true };
  const add = (input, pending = {}, over = {}, nlp = on) =>
    plain(R.quickAddPatch(input, { ...none, ...pending }, prefs(over), nlp, parse, NOW));
  assert.deepEqual(add('明天下午3点开会'), { title: '开会', date: '2026-03-05', time: '15:00', tag: '' });
  assert.deepEqual(add('明天下午3点开会', {}, {}, { nlpTime: true, nlpStrip: false }),
    { title: '明天下午3点开会', date: '2026-03-05', time: '15:00', tag: '' });
  assert.deepEqual(add('明天下午3点开会', {}, {}, { nlpTime: false, nlpStrip: true }),
    { title: '明天下午3点开会', date: '', time: '', tag: '' });
  assert.deepEqual(add('  写周报 ', {}, { dir: '工作' }), { title: '写周报', date: '', time: '', tag: '工作' });
  assert.deepEqual(add('写周报', { tag: '生活', q: 2 }, { dir: '工作' }), { title: '写周报', date: '', time: '', tag: '生活', q: 2 });
  // The picked date wins over the parsed one; the parsed time fills the missing pending time.
  assert.deepEqual(add('下午3点开会', { date: '2026-03-20' }), { title: '开会', date: '2026-03-20', time: '15:00', tag: '' });
  const rule = { interval: 1, unit: 'day', mode: 'weekday' };
  assert.deepEqual(add('开会', { date: '2026-03-20', time: '09:30', remindBefore: 0, repeat: rule }),
    { title: '开会', date: '2026-03-20', time: '09:30', tag: '', remindBefore: 0, repeat: rule });
  assert.equal(add('3点开会', { date: '2026-03-20', remindBefore: 15 }).remindBefore, undefined,
    'a reminder needs a picked date and a picked time');
  assert.equal(add('   '), null);
});

test('preferences: defaults, key-by-key overrides, unreadable storage', () => {
  assert.deepEqual(plain(PREFS), { range: '全部', showDone: false, dir: '', taskFilter: 'all', smartToday: 3, smartOther: '今天' });
  const stored = { range: '本月', showDone: true, dir: ' 工作 ', taskFilter: 'mine', smartToday: 6, smartOther: '本周' };
  assert.deepEqual(plain(open({ kestrin_quadrant_prefs: JSON.stringify(stored) }).R.loadPrefs()),
    { range: '本月', showDone: true, dir: '工作', taskFilter: 'all', smartToday: 6, smartOther: '本周' });
  assert.deepEqual(plain(open({ kestrin_quadrant_prefs: JSON.stringify({ range: '明年', smartToday: -1 }) }).R.loadPrefs()), plain(PREFS));
  assert.deepEqual(plain(open({ kestrin_quadrant_prefs: '{oops' }).R.loadPrefs()), plain(PREFS));
});
