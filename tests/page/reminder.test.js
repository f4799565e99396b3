'use strict';
// Due-time reminders with a hand-moved clock: the delivery window, lead times, the memory of
// shown reminders in Web Storage and the way delivery failures are absorbed.
const test = require('node:test');
const assert = require('node:assert/strict');
const { STORE_SCRIPTS, loadPage, createStorage, plain } = require('./harness.js');

const PAYLOAD_KEY = 'kestrin_payload_v1';
const MEMORY_KEY = 'ks_reminded_v1';
const at = (hms, day = '2026-03-10') => new Date(`${day}T${hms}`).getTime();
const task = (over = {}) => ({ id: 't1', title: '开会', done: false, date: '2026-03-10', time: '09:00', remindBefore: 15, ...over });

// A main page with the store, the reminder script, a recording bridge and toast.
function open({ todos = [], now = at('08:00:00'), memory, storage, bridge } = {}) {
  const initial = { [PAYLOAD_KEY]: JSON.stringify({ todos }) };
  if (memory !== undefined) initial[MEMORY_KEY] = typeof memory === 'string' ? memory : JSON.stringify(memory);
  const seen = { notes: [], toasts: [], sounds: 0 };
  const globals = {
    KS_BRIDGE: bridge || { invoke: (cmd, args) => { seen.notes.push({ cmd, ...args }); return Promise.resolve(null); } },
    KS_UI: { toast: (msg) => seen.toasts.push(msg) },
    KS_SETTINGS: { trigger: (kind) => { if (kind === 'notify') seen.sounds++; return true; } },
  };
  const page = loadPage([...STORE_SCRIPTS, 'js/reminder.js'], {
    now, globals, storageControl: storage || createStorage({ initial }),
  });
  const memoryNow = () => {
    const text = page.storage.dump()[MEMORY_KEY];
    return text === undefined ? undefined : JSON.parse(text);
  };
  return { page, R: page.window.KS_REMINDER, seen, memoryNow };
}

// Starts the periodic scan at `start` and runs the clock to `end`; returns when each
// notification arrived (as clock readings).
function runFrom(start, end, todos) {
  const { page, R, seen } = open({ todos, now: start });
  const times = [];
  const invoke = page.window.KS_BRIDGE.invoke;
  page.window.KS_BRIDGE.invoke = (cmd, args) => { times.push(page.clock.now()); return invoke(cmd, args); };
  R.start();
  page.clock.advance(end - start);
  return { times, seen };
}

test('a reminder 15 minutes before 09:00 comes once inside 08:45:00 to 08:46:30, never from a start at 08:50', () => {
  for (const [start, expected] of [
    ['08:30:07', 1], ['08:44:59', 1], ['08:45:00', 1], ['08:46:30', 1], ['08:46:31', 0], ['08:50:00', 0],
  ]) {
    const { times, seen } = runFrom(at(start), at('09:30:00'), [task()]);
    assert.equal(times.length, expected, `started at ${start}`);
    for (const t of times) assert.ok(t >= at('08:45:00') && t <= at('08:46:30'), `started at ${start}: ${new Date(t)}`);
    assert.equal(seen.toasts.length, expected);
  }
});

test('the notification and the toast carry the title, the body and the time', () => {
  const { R, seen } = open({ todos: [task({ title: '交 <b>周报</b>' })], now: at('08:45:10') });
  assert.equal(R.scan(), 1);
  assert.deepEqual(plain(seen.notes), [{ cmd: 'notify_desktop', title: '任务提醒', body: '交 <b>周报</b>（09:00）' }]);
  assert.deepEqual(seen.toasts, ['任务提醒：交 <b>周报</b>']);
  assert.equal(seen.sounds, 1, 'one chime per scan that delivered, under the sound switch');
});

test('lead times, completed tasks, missing times and malformed dates', () => {
  const cases = [
    // [task fields, moment of the scan, delivered?]
    [{ remindBefore: 0 }, '09:00:00', true],
    [{ remindBefore: 0 }, '08:59:59', false],
    [{ remindBefore: -30 }, '09:00:20', true],
    [{ remindBefore: -30 }, '08:30:10', false],
    [{ remindBefore: 'soon' }, '09:00:20', true],
    [{ remindBefore: '15' }, '08:45:30', true],
    [{ remindBefore: 60 }, '08:00:40', true],
    [{ remindBefore: null }, '09:00:10', false],
    [{ remindBefore: undefined }, '09:00:10', false],
    [{ done: true }, '08:45:10', false],
    [{ time: '' }, '08:45:10', false],
    [{ time: '', date: '2026-03-10', remindBefore: 0 }, '00:00:10', false],
    [{ time: '9:00' }, '08:45:10', true],
    [{ time: ' 09:00' }, '08:45:10', false],
    [{ time: '9:0' }, '08:45:10', false],
    [{ date: '2026-3-10' }, '08:45:10', false],
    [{ date: '2026-03-10T00' }, '08:45:10', false],
    // Out-of-range parts carry over: 24:30 on the 9th is 00:30 on the 10th.
    [{ date: '2026-03-09', time: '24:30', remindBefore: 0 }, '00:30:05', true],
    [{ date: '2026-03-06', time: '99:99', remindBefore: 0 }, '04:39:05', true],
    [{ date: '2026-03-06', time: '99:99', remindBefore: 0 }, '04:42:05', false],
  ];
  for (const [over, moment, delivered] of cases) {
    const { R, seen } = open({ todos: [task(over)], now: at(moment) });
    R.scan();
    assert.equal(seen.notes.length, delivered ? 1 : 0, `${JSON.stringify(over)} at ${moment}`);
  }
});

test('entries that are not task objects are skipped without stopping the scan', () => {
  const { R, seen } = open({ todos: [null, 7, 'x', [1], task({ id: 'ok' })], now: at('08:45:10') });
  assert.equal(R.scan(), 1);
  assert.equal(seen.notes.length, 1);
});

test('the memory survives a reload: a reminder shown before a restart is not shown again', () => {
  const storage = createStorage({ initial: { [PAYLOAD_KEY]: JSON.stringify({ todos: [task()] }) } });
  const first = open({ storage, now: at('08:45:05') });
  first.R.start();
  assert.equal(first.seen.notes.length, 1);
  assert.deepEqual(first.memoryNow(), ['t1|2026-03-10|09:00']);

  const second = open({ storage, now: at('08:45:50') });
  second.R.start();
  second.page.clock.advance(60000);
  assert.equal(second.seen.notes.length, 0);
});

test('an unreadable memory starts empty; a memory of 300 or more keys keeps its newest 300', () => {
  for (const memory of ['not json', '{"a":1}', 'null']) {
    const { R, memoryNow } = open({ todos: [task()], now: at('08:45:10'), memory });
    assert.equal(R.scan(), 1, memory);
    assert.deepEqual(memoryNow(), ['t1|2026-03-10|09:00']);
  }
  for (const size of [300, 340]) {
    const old = Array.from({ length: size }, (_, i) => `old${i}|2026-01-01|08:00`);
    const { R, memoryNow } = open({ todos: [task()], now: at('08:45:10'), memory: old });
    assert.equal(R.scan(), 1);
    const kept = memoryNow();
    assert.equal(kept.length, 300);
    assert.equal(kept[0], `old${size - 299}|2026-01-01|08:00`, 'the oldest go first');
    assert.equal(kept[299], 't1|2026-03-10|09:00');
  }
});

test('a moved task is reminded again; a changed lead time alone is not', () => {
  const { page, R, seen } = open({ todos: [task()], now: at('08:45:10') });
  R.start();
  assert.equal(seen.notes.length, 1);
  const store = page.window.KS_STORE;

  // Same date and time, new lead time that falls inside the window again: already shown.
  store.commit({ todos: [task({ remindBefore: 14 })] });
  page.clock.advance(40000);
  assert.equal(seen.notes.length, 1);

  store.commit({ todos: [task({ time: '09:30' })] });
  page.clock.set(at('09:14:55'));
  page.clock.advance(30000);
  assert.deepEqual(seen.notes.map((n) => n.body), ['开会（09:00）', '开会（09:30）']);

  // A record changed in place (not how the store works, but other code might) is not judged
  // by the instant remembered for its old time.
  store.read().todos[0].time = '10:00';
  store.read().todos[0].remindBefore = 0;
  page.clock.set(at('09:59:50'));
  page.clock.advance(20000);
  assert.deepEqual(seen.notes.map((n) => n.body), ['开会（09:00）', '开会（09:30）', '开会（10:00）']);
});

test('a refused notification leaves the toast and the memory; a failing memory write is ignored', async () => {
  for (const invoke of [() => Promise.reject(new Error('通知失败：refused')), () => { throw new Error('no host'); }]) {
    const { R, seen, memoryNow } = open({ todos: [task()], now: at('08:45:10'), bridge: { invoke } });
    assert.equal(R.scan(), 1);
    assert.deepEqual(seen.toasts, ['任务提醒：开会']);
    assert.equal(memoryNow().length, 1);
  }
  const { page, R, seen } = open({ todos: [task()], now: at('08:45:10') });
  page.storage.control.failWrites = 'quota';
  assert.equal(R.scan(), 1);
  assert.equal(seen.toasts.length, 1);
  await new Promise((r) => setImmediate(r));
  assert.deepEqual(page.console.error, [], 'no unhandled failure reported');
});

test('start scans at once and then every 20 s, only once however often it is called; stop ends it', () => {
  const { page, R } = open({ todos: [] });
  let scans = 0;
  const store = page.window.KS_STORE;
  const field = store.field;
  store.field = (k) => { if (k === 'todos') scans++; return field(k); };
  R.start();
  R.start();
  assert.equal(scans, 1);
  page.clock.advance(60000);
  assert.equal(scans, 4);
  R.stop();
  page.clock.advance(60000);
  assert.equal(scans, 4);
});

test('without a payload store the scan does nothing', () => {
  const page = loadPage(['js/reminder.js'], { now: at('08:45:10') });
  assert.equal(page.window.KS_REMINDER.scan(), 0);
  assert.equal(page.storage.dump()[MEMORY_KEY], undefined);
});
