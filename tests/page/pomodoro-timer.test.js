'use strict';
// KS_POMODORO with a hand-moved clock and no page drawn: the timer runs on its own tick, a
// finished focus session is recorded once with its pause record, a late tick never records
// more than the set length, a clock set back yields no negative time, and recording writes
// only the session into the record other clients share.
const test = require('node:test');
const assert = require('node:assert/strict');
const { STORE_SCRIPTS, ACTIONS_SCRIPTS, loadPage, createStorage, plain } = require('./harness.js');

const START = new Date('2026-03-10T09:00:00').getTime();
const MIN = 60000;

// `ball`: 'opens', 'fails' (the controller cannot show a ball) or 'absent' (no controller).
function open({ payload = {}, storage = {}, ball = 'opens' } = {}) {
  const initial = { kestrin_payload_v1: JSON.stringify(payload), ...storage };
  const seen = { toasts: [], notes: [], ball: [] };
  const globals = {
    KS_UI: { toast: (m) => seen.toasts.push(m) },
    KS_BRIDGE: { invoke: (cmd, args) => { seen.notes.push({ cmd, ...args }); return Promise.resolve(null); } },
    KS_SETTINGS: { get: () => ({ workMode: 'window' }) },
  };
  const page = loadPage([...STORE_SCRIPTS, 'js/projects.js', ...ACTIONS_SCRIPTS, 'js/modules/pomodoro-model.js', 'js/modules/pomodoro-timer.js'],
    { now: START, globals, storageControl: createStorage({ initial }) });
  const T = page.window.KS_POMODORO;
  if (ball !== 'absent') {
    page.window.KS_UTIL.on('pomodoro-ball', (d) => seen.ball.push(d.timer ? d.timer.text + (d.timer.running ? ' running' : '') : null));
    page.window.KS_UTIL.on('pomodoro-ball-open', () => Promise.resolve(ball === 'opens'));
  }
  const record = () => plain(page.window.KS_STORE.field('pomodoro'));
  const local = () => JSON.parse(page.storage.dump().kestrin_pomodoro_local || '{}');
  return { page, T, seen, record, local, clock: page.clock };
}

test('focus sessions run to their end on the timer\'s own tick, with pauses recorded locally', () => {
  const cases = [
    { pauses: [], min: 25 },
    { pauses: [30000], min: 25 },
    { pauses: [30000, 30000], min: 25 },
  ];
  for (const c of cases) {
    const { T, seen, record, local, clock } = open();
    T.start();
    for (const p of c.pauses) {
      clock.advance(5 * MIN);
      T.pause();
      clock.advance(p);
      T.resume();
    }
    const paused = c.pauses.reduce((a, b) => a + b, 0);
    clock.advance(25 * MIN + paused);
    clock.advance(5 * MIN);
    const { sessions } = record();
    assert.equal(sessions.length, 1, 'exactly one session');
    assert.equal(sessions[0].min, 25);
    assert.equal(sessions[0].type, 'focus');
    assert.equal(sessions[0].at, START + 25 * MIN + paused);
    assert.deepEqual(local()[sessions[0].id], { pauseCount: c.pauses.length, pauseMs: paused });
    assert.deepEqual(seen.toasts, ['番茄完成 · 25 分钟']);
    assert.deepEqual(seen.notes.map((n) => [n.cmd, n.title, n.body]), [['notify_desktop', '番茄钟', '番茄完成 · 25 分钟']]);
    assert.equal(T.state().phase, 'idle');
    assert.equal(clock.pending(), 0, 'no tick left running');
  }
});

test('a late tick (hidden window) records the set length, ending when it was reached', () => {
  const { T, record, clock } = open();
  T.start();
  clock.set(START + 3 * 60 * MIN); // the page slept three hours: no timer fired
  clock.advance(250);
  clock.advance(60 * MIN);
  const { sessions } = record();
  assert.equal(sessions.length, 1);
  assert.equal(sessions[0].min, 25);
  assert.equal(sessions[0].at, START + 25 * MIN);
});

test('finishing by hand: under a minute is not recorded; the stopwatch records a break', () => {
  const cases = [
    ['focus', 29000, null, '不足 1 分钟，没有记录'],
    ['focus', 31000, { min: 1, type: 'focus' }, '已记录 · 1 分钟'],
    ['stopwatch', 3 * MIN, { min: 3, type: 'break' }, '已记录 · 3 分钟'],
    ['stopwatch', 90 * MIN, { min: 90, type: 'break' }, '已记录 · 90 分钟'],
  ];
  for (const [mode, ms, want, toast] of cases) {
    const { T, seen, record, local, clock } = open();
    T.setMode(mode);
    T.start();
    clock.advance(ms);
    T.finish();
    const rec = record();
    if (want) assert.deepEqual({ min: rec.sessions[0].min, type: rec.sessions[0].type }, want);
    else assert.equal(rec, null);
    assert.equal(seen.toasts.at(-1), toast);
    if (!want) assert.deepEqual(local(), {}, 'the pause record of an unrecorded timing goes');
    assert.equal(seen.notes.length, 0, 'no desktop notification for a finish by hand');
  }
  const { T, seen } = open();
  T.finish();
  assert.deepEqual(seen.toasts, ['还没开始计时']);
});

test('a clock set back never gives negative used time', () => {
  const { T, record, clock } = open();
  T.start();
  clock.advance(2 * MIN);
  T.pause();
  clock.set(START - 10 * MIN);
  T.resume();
  assert.equal(T.state().used, 2 * MIN);
  clock.set(START - 20 * MIN);
  assert.equal(T.state().used, 2 * MIN);
  assert.equal(T.state().text, '23:00');
  T.finish();
  assert.equal(record().sessions[0].min, 2);
});

test('the bound task: its id and title when it still exists, nothing when it was deleted', () => {
  const todos = [{ id: 't1', title: '写报告', done: false }, { id: 't2', title: '删掉的', done: false }];
  for (const [id, want] of [['t1', { todoId: 't1', title: '写报告' }], ['t2', {}]]) {
    const { page, T, record, clock } = open({ payload: { todos } });
    T.bind(id);
    assert.equal(T.state().bound, todos.find((t) => t.id === id).title);
    T.start();
    if (id === 't2') page.window.KS_ACTIONS.deleteTodo('t2');
    clock.advance(26 * MIN);
    const s = record().sessions[0];
    assert.deepEqual({ todoId: s.todoId, title: s.title }, { todoId: undefined, title: undefined, ...want });
  }
});

test('recording keeps what other clients wrote and fills only missing settings; stale pause records go', () => {
  const old = Array.from({ length: 500 }, (_, i) => ({ id: 's' + i, at: START - (500 - i) * MIN, min: 25, type: 'focus' }));
  const payload = { pomodoro: { sessions: old, focusMin: 25, shortBreakMin: 7, other: { kept: true } } };
  const storage = {
    kestrin_pomodoro_prefs: JSON.stringify({ focusMin: 1, shortBreakMin: 5 }),
    kestrin_pomodoro_local: JSON.stringify({ s499: { pauseCount: 1, pauseMs: 5 }, ghost: { pauseCount: 2, pauseMs: 9 }, s0: { pauseCount: 0, pauseMs: 0 } }),
  };
  const { T, record, local, clock } = open({ payload, storage });
  T.start();
  clock.advance(MIN + 250);
  const rec = record();
  assert.equal(rec.sessions.length, 500, 'the 501st session pushes out the oldest');
  assert.equal(rec.sessions[0].id, 's1');
  assert.equal(rec.sessions[499].min, 1, 'local focusMin 1 wins over the synced 25');
  assert.equal(rec.focusMin, 25, 'the synced focus length is not overwritten');
  assert.equal(rec.shortBreakMin, 7);
  assert.deepEqual(rec.other, { kept: true });
  assert.equal(rec.longBreakMin, 15);
  assert.deepEqual(rec.focusPresets, [15, 25, 45, 60]);
  assert.deepEqual(Object.keys(local()).sort(), [rec.sessions[499].id, 's499'].sort());
});

test('settings: one change is written here and into the shared record, the rest left alone', () => {
  const { page, T, record } = open({ payload: { pomodoro: { sessions: [], focusMin: 25, shortBreakMin: 7, longBreakMin: 15, roundsPerLong: 4, focusPresets: [15] } } });
  T.setPref('focusMin', 45);
  assert.equal(record().focusMin, 45);
  assert.equal(record().shortBreakMin, 7);
  assert.deepEqual(record().focusPresets, [15]);
  assert.equal(JSON.parse(page.storage.dump().kestrin_pomodoro_prefs).focusMin, 45);
  assert.equal(T.state().total, 45 * MIN);
});

test('switching mode drops the timing; the ball shows the stopwatch and is let go in window mode', async () => {
  const { T, seen, record, clock } = open();
  T.setMode('stopwatch');
  assert.equal(await T.setFloat(true), true);
  T.start();
  clock.advance(2100);
  T.setMode('focus');
  assert.equal(record(), null);
  assert.equal(T.floatOn(), false);
  assert.deepEqual(seen.toasts, ['悬浮球已开启，离开页面计时也会继续', '已切换模式，当前计时被重置']);
  // One push at each transition, one a second while running, then the stopwatch leaves.
  assert.deepEqual(seen.ball, ['00:00', '00:00 running', '00:01 running', '00:02 running', null]);

  for (const ball of ['fails', 'absent']) {
    const none = open({ ball });
    none.T.setMode('stopwatch');
    assert.equal(await none.T.setFloat(true), false, ball);
    assert.equal(none.T.floatOn(), false, ball);
    assert.deepEqual(none.seen.toasts, ['当前环境不支持悬浮球'], ball);
  }
});
