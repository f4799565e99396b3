'use strict';
// Pomodoro rules: settings layering, the time text, statistics ranges bucketed by local
// calendar day (also across a daylight-saving change), the pager, the metric figures and
// the chart scale.
process.env.TZ = 'Europe/Berlin';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage, createStorage, plain } = require('./harness.js');

function model(storage = {}) {
  return loadPage(['js/modules/pomodoro-model.js'], { storageControl: createStorage({ initial: storage }) }).window.KS_POMODORO_MODEL;
}
const P = model();
const at = (s) => new Date(s).getTime();

test('settings: defaults, then the synced record, then this computer; bad values ignored', () => {
  const cases = [
    [undefined, null, { focusMin: 25, shortBreakMin: 5 }],
    [JSON.stringify({ focusMin: 45 }), { focusMin: 25, shortBreakMin: 7 }, { focusMin: 45, shortBreakMin: 7 }],
    ['{not json', { focusMin: 30 }, { focusMin: 30, shortBreakMin: 5 }],
    [JSON.stringify({ focusMin: -3, shortBreakMin: '9' }), { focusMin: 2.5 }, { focusMin: 25, shortBreakMin: 5 }],
  ];
  for (const [stored, synced, want] of cases) {
    const M = model(stored === undefined ? {} : { kestrin_pomodoro_prefs: stored });
    const got = plain(M.readPrefs(synced));
    assert.deepEqual({ focusMin: got.focusMin, shortBreakMin: got.shortBreakMin }, want, String(stored));
  }
});

test('time text and duration text', () => {
  assert.deepEqual([0, 999, 61000, 25 * 60000, 100 * 60000 + 5000, -5].map(P.timeText), ['00:00', '00:00', '01:01', '25:00', '100:05', '00:00']);
  assert.deepEqual([0, 59, 60, 65, 120].map(P.duration), ['0m', '59m', '1h', '1h5m', '2h']);
  assert.deepEqual([0, 1, 1.5, 3, 4, 7, 12, 34].map(P.tidy), [1, 1, 2, 5, 5, 10, 20, 50]);
});

test('ranges: bucket labels, and sessions placed by local calendar day and hour', () => {
  const anchor = new Date('2026-03-05T15:00:00');
  const labels = (r) => plain(P.buckets(r, anchor)).map((b) => b.label);
  assert.deepEqual(labels('日'), ['00:00', '03:00', '06:00', '09:00', '12:00', '15:00', '18:00', '21:00']);
  assert.deepEqual(labels('三日').slice(0, 4), ['3.3 0h', '3.3 8h', '3.3 16h', '3.4 0h']);
  assert.deepEqual(labels('周'), ['2.27', '2.28', '3.1', '3.2', '3.3', '3.4', '3.5']);
  assert.equal(labels('月').length, 31);

  // Summer time starts on 29 March: that day has 23 hours.
  const week = P.buckets('周', new Date('2026-03-30T12:00:00'));
  const cases = [['2026-03-30T00:30:00', 6], ['2026-03-29T23:30:00', 5], ['2026-03-29T01:30:00', 5], ['2026-03-24T00:00:00', 0], ['2026-03-23T23:59:00', -1], ['2026-03-31T00:00:00', -1]];
  for (const [when, idx] of cases) assert.equal(P.bucketOf(week, at(when)), idx, when);
  const day = P.buckets('日', new Date('2026-03-29T12:00:00'));
  assert.equal(P.bucketOf(day, at('2026-03-29T03:30:00')), 1);
  assert.equal(P.bucketOf(day, at('2026-03-29T23:59:00')), 7);
});

test('pager: back twice and forward twice is the same week; a month back from March is February', () => {
  const start = new Date('2026-03-31T00:00:00');
  let a = start;
  for (const d of [-1, -1, 1, 1]) a = P.shiftAnchor('周', a, d);
  assert.deepEqual(plain(P.buckets('周', a)), plain(P.buckets('周', start)));
  const feb = P.buckets('月', P.shiftAnchor('月', start, -1));
  assert.equal(feb.length, 28);
  assert.equal(new Date(feb[0].start).getMonth(), 1);
  assert.equal(P.buckets('日', P.shiftAnchor('日', start, 1))[0].start, at('2026-04-01T00:00:00'));
  assert.equal(P.buckets('三日', P.shiftAnchor('三日', start, -1))[0].start, at('2026-03-26T00:00:00'));
});

test('metrics over the focus sessions of the range; breaks and other ranges do not count', () => {
  const list = P.buckets('周', new Date('2026-03-05T12:00:00'));
  const record = { sessions: [
    { id: 'a', at: at('2026-03-05T10:00:00'), min: 25, type: 'focus' },
    { id: 'b', at: at('2026-03-04T10:00:00'), min: 20, type: 'focus' },
    { id: 'c', at: at('2026-03-04T11:00:00'), min: 40, type: 'focus' },
    { id: 'd', at: at('2026-03-04T12:00:00'), min: 3, type: 'break' },
    { id: 'e', at: at('2026-02-01T12:00:00'), min: 25, type: 'focus' },
  ] };
  const local = { a: { pauseCount: 0, pauseMs: 0 }, b: { pauseCount: 3, pauseMs: 5 * 60000 }, d: { pauseCount: 9, pauseMs: 0 } };
  const s = plain(P.stats(record, local, { focusMin: 25 }, list));
  assert.deepEqual(s.counts, [0, 0, 0, 0, 0, 2, 1]);
  assert.deepEqual(s.minutes, [0, 0, 0, 0, 0, 60, 25]);
  assert.deepEqual([s.n, s.totalMin, s.completion, s.focusRate, s.avgPauses, s.avgPauseMin, s.hasPauseRecords],
    [3, 85, 67, 33, 2, 3, true]);
  const none = plain(P.stats(null, {}, { focusMin: 25 }, list));
  assert.deepEqual([none.n, none.completion, none.focusRate, none.avgPauses, none.hasPauseRecords], [0, 0, 0, 0, false]);
});

test('task picker: open tasks by date (undated last), then newest first, at most 40', () => {
  const todos = [
    { id: '1', title: 'a', date: '', created: 5 }, { id: '2', title: 'b', date: '2026-03-02', created: 1 },
    { id: '3', title: 'c', date: '2026-03-01', created: 1 }, { id: '4', title: 'd', date: '2026-03-02', created: 9 },
    { id: '5', title: 'e', done: true }, { title: 'no id' },
  ];
  assert.deepEqual(plain(P.pickerTasks(todos)).map((t) => t.id), ['3', '4', '2', '1']);
  const many = Array.from({ length: 50 }, (_, i) => ({ id: 'x' + i, created: i }));
  assert.equal(P.pickerTasks(many).length, 40);
});
