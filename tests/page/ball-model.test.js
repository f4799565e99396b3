'use strict';
// Rules of the floating ball and the quick panel: task order and snapshot, goal faces and
// streaks, the ball's opening place, what the ball shows, where the panel opens, the
// panel's clock, labels and picture addresses.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage, plain } = require('./harness.js');

const page = loadPage(['js/modules/checkin-model.js', 'js/ball/ball-model.js', 'js/ball/ball-look.js',
  'js/ball/panel-model.js']);
const BM = page.window.KS_BALL_MODEL;
const LOOK = page.window.KS_BALL_LOOK;
const PM = page.window.KS_PANEL_MODEL;
const at = (s) => new page.window.Date(s);

test('snapshot: open tasks in date, time, newest order; schedule of today; limits', () => {
  const todos = [
    { id: 'a', title: 'no date old', created: 1 },
    { id: 'b', title: 'no date new', created: 5 },
    { id: 'c', title: 'today 15:00', date: '2026-03-04', time: '15:00' },
    { id: 'd', title: 'today no time', date: '2026-03-04' },
    { id: 'e', title: 'today 09:30', date: '2026-03-04', time: '09:30' },
    { id: 'f', title: 'tomorrow', date: '2026-03-05' },
    { id: 'g', title: 'done', date: '2026-03-04', done: true },
    { title: 'no id' },
    null,
  ];
  const s = plain(BM.snapshot({ todos, goals: [] }, at('2026-03-04T10:00:00')));
  assert.equal(s.today, '2026-03-04');
  assert.equal(s.count, 6);
  assert.deepEqual(s.todos.map((t) => t.id), ['e', 'c', 'd', 'f', 'b', 'a']);
  assert.deepEqual(s.schedule.map((t) => t.id), ['e', 'c', 'd']);
  assert.deepEqual(s.todos[0], { id: 'e', title: 'today 09:30', date: '2026-03-04', time: '09:30', tag: '' });
  assert.equal(s.pomo, null);

  const many = Array.from({ length: 50 }, (_, i) => ({ id: 't' + i, title: 'x', date: '2026-03-04' }));
  const goals = Array.from({ length: 15 }, (_, i) => ({ id: 'g' + i, name: 'G' + i }));
  const big = BM.snapshot({ todos: many, goals: [{ name: 'no id' }].concat(goals) }, at('2026-03-04T10:00:00'));
  assert.deepEqual([big.count, big.todos.length, big.schedule.length, big.goals.length], [50, 30, 20, 12]);
  assert.equal(big.goals[0].id, 'g0');
});

test('goal items: names, faces, check and streak by calendar day', () => {
  const now = at('2026-03-04T00:30:00');
  const icons = { '🏃': '/uploads/run.png', 'auto_id_7': '/uploads/x.png' };
  const resolve = (p) => (p === '/uploads/run.png' ? 'https://cdn.example/run.png' : null);
  const cases = [
    [{ id: '1', name: '跑步', emoji: '🏃' }, { icon: 'https://cdn.example/run.png', glyph: '', initial: '' }],
    [{ id: '2', name: '读书', emoji: '📖' }, { icon: '', glyph: '📖', initial: '' }],
    [{ id: '3', name: '喝水', emoji: 'auto_id_7' }, { icon: '', glyph: '', initial: '喝' }],
    [{ id: '4', name: '早起', emoji: 'AUTO_ID_9' }, { icon: '', glyph: '', initial: '早' }],
    [{ id: '5', name: '冥想', emoji: 'water' }, { icon: '', glyph: '', initial: '冥' }],
    [{ id: '6', name: '_id_abc', emoji: '' }, { icon: '', glyph: '', initial: '未' }],
  ];
  for (const [goal, face] of cases) {
    const item = plain(BM.goalItem(goal, now, icons, resolve));
    assert.deepEqual({ icon: item.icon, glyph: item.glyph, initial: item.initial }, face, goal.name);
  }
  assert.equal(BM.goalItem({ id: '6', name: '0123456789abcdefABCDEF01' }, now, {}, null).name, '未命名目标');
  // Just after midnight "yesterday" is the previous calendar day, not now minus 24 hours.
  const g = BM.goalItem({ id: 'g', name: 'x', checkins: ['2026-03-02', '2026-03-03'] }, now, {}, null);
  assert.deepEqual([g.checked, g.streak], [false, 2]);
  const both = BM.goalItem({ id: 'g', name: 'x', checkins: ['2026-03-03', '2026-03-04'] }, now, {}, null);
  assert.deepEqual([both.checked, both.streak], [true, 2]);
  assert.equal(BM.goalItem({ id: 'g', name: 'x', checkins: ['2026-03-02'] }, now, {}, null).streak, 0);
});

test('countFor: the task list count for "current" only once it reported one', () => {
  const todos = [{ id: 'a' }, { id: 'b' }, { id: 'c', done: true }];
  assert.equal(BM.countFor('current', { key: 'all', label: '智能清单' }, todos), 2);
  assert.equal(BM.countFor('current', { key: 'today', count: 7 }, todos), 7);
  assert.equal(BM.countFor('smart', { key: 'today', count: 7 }, todos), 2);
  assert.equal(BM.countFor('current', undefined, todos), 2);
});

test('opening position: saved place while a monitor shows it, else the bottom-right default', () => {
  const avail = { width: 1600, height: 1000 };
  const one = [{ position: { x: 0, y: 0 }, size: { width: 1600, height: 1000 }, scaleFactor: 1 }];
  const hidpi = [{ position: { x: 0, y: 0 }, size: { width: 2400, height: 1500 }, scaleFactor: 1.5 }];
  const cases = [
    [null, one, { x: 1496, y: 784 }, 'nothing saved'],
    [{ x: 'a', y: 3 }, one, { x: 1496, y: 784 }, 'not numbers'],
    [{ x: 100, y: 200 }, one, { x: 100, y: 200 }, 'on the monitor'],
    [{ x: 2000, y: 200 }, one, { x: 1496, y: 784 }, 'on a monitor that is gone'],
    [{ x: 1590, y: 200 }, one, { x: 1496, y: 784 }, 'a third of the ball must be on it'],
    [{ x: 1500, y: 900 }, hidpi, { x: 1500, y: 900 }, 'monitor converted to logical pixels'],
    [{ x: -20, y: 10 }, [], { x: -20, y: 10 }, 'no monitor answer: within the screen'],
    [{ x: 1600, y: 10 }, [], { x: 1496, y: 784 }, 'no monitor answer: beyond it'],
  ];
  for (const [saved, mons, expected, why] of cases) assert.deepEqual(plain(BM.openingPosition(56, avail, saved, mons)), expected, why);
  assert.deepEqual(plain(BM.openingPosition(56, {}, null, [])), { x: 1176, y: 584 }, '1280 x 800 when unknown');
  assert.deepEqual(plain(BM.openingPosition(80, { width: 100, height: 100 }, null, [])), { x: 0, y: 0 });
});

test('ball display: count, 99+, stopwatch text and tooltips; font size; stale stopwatch', () => {
  const cases = [
    [{ count: 100 }, '99+', false, '智能清单未完成 100 条'],
    [{ count: -3 }, '0', false, '智能清单未完成 0 条'],
    [{}, '0', false, '智能清单未完成 0 条'],
    [{ count: 7, source: 'current' }, '7', false, '当前清单未完成 7 条'],
    [{ count: 7, timer: { on: true, text: '12:34', running: true } }, '12:34', true, '正时钟计时 12:34（进行中）'],
    [{ count: 7, timer: { on: true, text: '', running: false } }, '00:00', true, '正时钟计时 00:00（已暂停 / 已归零）'],
    [{ count: 7, timer: { on: false, text: '12:34' } }, '7', false, '智能清单未完成 7 条'],
  ];
  for (const [state, text, stopwatch, tip] of cases) {
    const d = LOOK.display(state);
    assert.deepEqual([d.text, d.stopwatch, d.tooltip], [text, stopwatch, tip + '\n按住可以拖走，点一下展开便携窗']);
  }
  assert.deepEqual([LOOK.fontSize(56, false), LOOK.fontSize(56, true), LOOK.fontSize(0, false), LOOK.fontSize(30, true)], [20, 13, 20, 10]);
  const timer = { on: true, text: '01:00', running: true };
  assert.equal(LOOK.freshAtLoad({ count: 3, at: 1000, timer }, 21000).timer, undefined, '20 s old');
  assert.ok(LOOK.freshAtLoad({ count: 3, at: 10000, timer }, 21000).timer, '11 s old');
  assert.equal(LOOK.freshAtLoad({ count: 3, timer }, 21000).timer, undefined, 'no time stamp');
});

test('panel position beside the ball, kept inside the monitor', () => {
  const avail = { width: 1920, height: 1080 };
  const mon = { x: 0, y: 0, width: 1920, height: 1080 };
  const cases = [
    [{ x: 1816, y: 864, s: 56 }, mon, { x: 1458, y: 400 }, 'bottom right: to the left, bottoms level'],
    [{ x: 20, y: 30, s: 56 }, mon, { x: 86, y: 30 }, 'top left: to the right, tops level'],
    [{ x: 1900, y: 1060, s: 56 }, mon, { x: 1542, y: 552 }, 'clamped 8 px inside'],
    [{ x: 10, y: 1000, s: 56 }, null, { x: 76, y: 536 }, 'no monitor: not clamped'],
    [{ x: 2000, y: 100, s: 56 }, { x: 1920, y: 0, width: 300, height: 400 }, { x: 1864, y: -128 }, 'small monitor: upper bound wins'],
  ];
  for (const [rect, m, expected, why] of cases) assert.deepEqual(plain(LOOK.panelPosition(rect, m, avail)), expected, why);
  const o = (latest, screen, stored) => plain(LOOK.ballOrigin(latest, screen, stored, avail, 56));
  assert.deepEqual(o({ x: 5, y: 6 }, { x: 7, y: 8 }, { x: 9, y: 9 }), { x: 5, y: 6 });
  assert.deepEqual(o(null, { x: 0, y: 0 }, { x: 9, y: 9 }), { x: 9, y: 9 });
  assert.deepEqual(o(null, { x: 7, y: 8 }, null), { x: 7, y: 8 });
  assert.deepEqual(o(null, { x: 0, y: 0 }, null), { x: 1816, y: 864 });
  assert.deepEqual(plain(LOOK.monitorFor({ position: { x: 0, y: 0 }, size: { width: 3000, height: 2000 } }, 2, { x: 0, y: 0, s: 56 }, avail)),
    { x: 0, y: 0, width: 1500, height: 1000 });
  assert.equal(LOOK.monitorFor(null, 1, { x: 5000, y: 0, s: 56 }, avail), null);
});

test('panel clock: counts down in focus mode, up in stopwatch mode, past 99 minutes', () => {
  const cases = [
    [{ mode: 'focus', phase: 'running', used: 60000, total: 1500000, at: 1000 }, 1000 + 250, '23:59'],
    [{ mode: 'focus', phase: 'paused', used: 60000, total: 1500000, at: 1000 }, 99999, '24:00'],
    [{ mode: 'focus', phase: 'running', used: 1600000, total: 1500000, at: 1000 }, 2000, '00:00'],
    [{ mode: 'stopwatch', phase: 'running', used: 100 * 60000, total: 0, at: 1000 }, 6000, '100:05'],
    [{ mode: 'stopwatch', phase: 'idle', used: 0, total: 0, at: 0 }, 5000, '00:00'],
  ];
  for (const [pomo, now, text] of cases) assert.equal(PM.clockText(pomo, now), text);
  const t = (p) => plain(PM.pomoTexts(p));
  assert.deepEqual(t(null), { label: '准备开始', sub: '25 分钟番茄钟', primary: '开始', resetDisabled: true });
  assert.deepEqual(t({ phase: 'running', total: 45 * 60000, bound: '写报告' }), { label: '专注中', sub: '专注：写报告', primary: '暂停', resetDisabled: false });
  assert.deepEqual(t({ phase: 'paused', total: 0, bound: '' }), { label: '已暂停', sub: '25 分钟番茄钟', primary: '继续', resetDisabled: false });
});

test('panel labels, quote and picture addresses', () => {
  assert.equal(PM.dateLabel('2026-03-05'), '3月5日 周四');
  assert.equal(PM.dateLabel('nope'), '');
  const metas = [
    [{ date: '2026-03-04', time: '15:00' }, '今天 15:00'], [{ date: '2026-03-15', time: '' }, '03/15'],
    [{ date: '', time: '09:30' }, '09:30'], [{ date: '', time: '' }, ''],
  ];
  for (const [item, expected] of metas) assert.equal(PM.meta(item, '2026-03-04'), expected);
  assert.deepEqual(plain(PM.quoteOf({ text: '知行合一', author: '王阳明' })), { text: '知行合一', author: '王阳明' });
  assert.equal(PM.quoteOf({ text: '  ' }), null);
  assert.equal(PM.quoteOf('broken'), null);
  const base = 'kestrin://app/panel.html';
  const images = [
    ['https://cdn.example/a.png', 'https://cdn.example/a.png'], ['data:image/png;base64,AAAA', 'data:image/png;base64,AAAA'],
    ['kestrin://app/assets/x.png', 'kestrin://app/assets/x.png'], ['http://evil.example/a.png', ''],
    ['javascript:alert(1)', ''], ['data:text/html,<b>', ''], ['kestrin://other/x.png', ''], ['', ''],
  ];
  for (const [url, expected] of images) assert.equal(PM.safeImage(url, base), expected, url);
  assert.equal(PM.goalName('_id_1'), '未命名目标');
  assert.notEqual(PM.signature('todo', { todos: [{ id: 'a' }], count: 1 }), PM.signature('todo', { todos: [{ id: 'a' }], count: 2 }));
  assert.equal(PM.signature('focus', { pomo: { phase: 'running', used: 1 } }), PM.signature('focus', { pomo: { phase: 'running', used: 2 } }));
});
