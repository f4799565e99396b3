'use strict';
// Check-in rules: the streak by local calendar day (also across a daylight-saving change and
// a zone that moved), progress, display names, icon categories and the photo size.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage, plain } = require('./harness.js');

const page = loadPage(['js/modules/checkin-model.js']);
const M = page.window.KS_CHECKIN_MODEL;
const W = page.window;
const at = (s) => new W.Date(s);

test('streak', () => {
  const table = [
    [['2026-03-01', '2026-03-02', '2026-03-03'], '2026-03-04T08:00:00', 3, 'yesterday keeps the run'],
    [['2026-03-01', '2026-03-02', '2026-03-03'], '2026-03-05T08:00:00', 0, 'a missed day breaks it'],
    [['2026-03-01', '2026-03-02', '2026-03-03', '2026-03-04'], '2026-03-04T23:59:00', 4, 'today counts'],
    [['2026-03-03', '2026-03-03', '2026-03-01'], '2026-03-03T08:00:00', 1, 'duplicates once, a gap stops'],
    [['2026-02-27', '2026-02-28', '2026-03-01'], '2026-03-01T00:00:00', 3, 'across a month end'],
    [['2026-03-03', '2026-03-05'], '2026-03-04T08:00:00', 1, 'a date after today waits for its day'],
    [['bad', '', null, '2026-03-04'], '2026-03-04T08:00:00', 1, 'unreadable entries ignored'],
    [[], '2026-03-04T08:00:00', 0, 'none'],
  ];
  for (const [dates, now, expected, why] of table) assert.equal(M.streak({ checkins: dates }, at(now)), expected, why);
});

test('streak across daylight-saving changes follows the local calendar day', () => {
  // The zone of a node process is fixed at its start: each zone runs in a child process.
  const { execFileSync } = require('node:child_process');
  const script = `
    const { loadPage } = require(${JSON.stringify(require.resolve('./harness.js'))});
    const p = loadPage(['js/modules/checkin-model.js']);
    const M = p.window.KS_CHECKIN_MODEL;
    const spring = M.streak({ checkins: ['2026-03-28', '2026-03-29', '2026-03-30'] }, new Date('2026-03-30T00:30:00'));
    const autumn = M.streak({ checkins: ['2026-10-24', '2026-10-25', '2026-10-26'] }, new Date('2026-10-26T23:30:00'));
    process.stdout.write(JSON.stringify([spring, autumn]));`;
  for (const tz of ['Europe/Berlin', 'America/Sao_Paulo', 'Australia/Lord_Howe']) {
    const out = execFileSync(process.execPath, ['-e', script], { env: { ...process.env, TZ: tz } }).toString();
    assert.deepEqual(JSON.parse(out), [3, 3], tz);
  }
});

test('progress, names, log of a day', () => {
  assert.deepEqual(plain(M.progress({ checkins: new Array(45).fill('2026-01-01'), target: 30 })), { total: 45, target: 30, percent: 100 });
  assert.deepEqual(plain(M.progress({ checkins: ['a'], target: 3 })), { total: 1, target: 3, percent: 33 });
  assert.equal(M.progress({ checkins: ['a'], target: 0 }).percent, 0);
  const names = [[{ name: ' 早起 ' }, '早起'], [{ title: '跑步' }, '跑步'], [{ name: '' }, '未命名目标'],
    [{ name: '_id_123' }, '未命名目标'], [{ name: '0123456789abcdefABCDEF01' }, '未命名目标'], [{ name: '0123456789abcdef' }, '0123456789abcdef']];
  for (const [goal, expected] of names) assert.equal(M.displayName(goal), expected);
  assert.equal(M.logFor({ checkinLogs: [{ date: '2026-03-04', note: '好' }] }, '2026-03-04').note, '好');
  assert.equal(M.logFor({}, '2026-03-04'), null);
});

test('icon categories and photo size', () => {
  assert.deepEqual(plain(M.categories(M.BUILTIN_ICONS)).map((c) => c.label), ['生活习惯', '运动健康', '学习成长', '心理情绪']);
  assert.deepEqual(plain(M.categories([{ emoji: 'x', category: 'pets' }, { emoji: 'y' }])), [{ key: 'pets', label: 'pets' }]);
  const sizes = [[1000, 4000, 400, 1600], [800, 600, 800, 600], [4000, 3, 1600, 1], [1601, 1601, 1600, 1600]];
  for (const [w, h, ew, eh] of sizes) assert.deepEqual(plain(M.photoSize(w, h)), { width: ew, height: eh }, `${w}x${h}`);
});
