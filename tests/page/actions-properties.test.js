'use strict';
// Random records carrying random keys only other clients know, then random edits: those keys
// must come through every edit unchanged, and no edit may leave a null where a key is removed.
const test = require('node:test');
const assert = require('node:assert/strict');
const { STORE_SCRIPTS, ACTIONS_SCRIPTS, loadPage, plain } = require('./harness.js');

function rng(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function generators(rand) {
  const int = (n) => Math.floor(rand() * n);
  const pick = (list) => list[int(list.length)];
  const word = () => pick(['晨跑', '周报', 'A', 'review', '读书笔记', '  spaced  ', '🚀']) + int(100);
  const value = (depth = 0) => {
    const kinds = depth > 1 ? 4 : 6;
    switch (int(kinds)) {
      case 0: return int(1000) - 500;
      case 1: return word();
      case 2: return rand() < 0.5;
      case 3: return '';
      case 4: return Array.from({ length: int(3) }, () => value(depth + 1));
      default: return Object.fromEntries(Array.from({ length: int(3) }, () => ['k' + int(9), value(depth + 1)]));
    }
  };
  const foreignKeys = () => Object.fromEntries(Array.from({ length: 1 + int(3) }, () => ['zz' + word(), value()]));
  const date = () => `2026-0${1 + int(9)}-${String(1 + int(28)).padStart(2, '0')}`;
  const maybeNull = (v) => (rand() < 0.4 ? null : v);
  return { int, pick, word, foreignKeys, date, maybeNull, rand };
}

function randomPayload(g) {
  const ids = (prefix) => Array.from({ length: 4 }, (_, i) => prefix + i);
  const rule = () => g.pick([
    { interval: 1, unit: 'day', mode: 'weekday', weekdays: [1, 2, 3, 4, 5, 6, 7] },
    { interval: 1, unit: 'week', mode: 'workdays' },
    { interval: 1, unit: 'month', mode: 'monthDay', monthDays: [1 + g.int(31)] },
  ]);
  return {
    todos: ids('t').map((id, i) => ({
      id, title: g.word(), done: g.rand() < 0.5, date: g.date(), time: '08:00', tag: '', note: '',
      created: 1, q: 1 + g.int(4), themeLineId: i % 2 ? 'l0' : 'l1',
      ...(i === 0 ? { repeat: rule(), subtasks: [{ id: 's', title: g.word(), done: true, zzSub: 1 }] } : {}),
      ...g.foreignKeys(),
    })),
    memos: ids('m').map((id) => ({ id, title: g.word(), body: '', created: 1, ...g.foreignKeys() })),
    goals: ids('g').map((id) => ({
      id, name: g.word(), emoji: '🔥', target: 30, checkins: [], checkinLogs: [{ date: '2026-01-01', note: '', image: '', ...g.foreignKeys() }],
      created: 1, ...g.foreignKeys(),
    })),
    countdowns: ids('a').map((id) => ({
      id, title: g.word(), date: g.date(), note: 'n', repeat: 'yearly', pinned: true, created: 1, ...g.foreignKeys(),
    })),
    birthdays: ids('b').map((id) => ({ id, person: g.word(), date: g.date(), gender: 0, created: 1, ...g.foreignKeys() })),
    themeLines: ids('l').map((id) => ({ id, name: g.word(), status: 'active', created: 1, ...g.foreignKeys() })),
    courses: { items: ids('c').map((id) => ({ id, name: g.word(), weekday: 1, period: 1, span: 1, ...g.foreignKeys() })), ...g.foreignKeys() },
    mine: { nickname: 'n', todoTags: [], projectStyles: {}, ...g.foreignKeys() },
    invite: { code: '', count: 1, days: 2, ...g.foreignKeys() },
  };
}

// Every edit the write operations offer, with random arguments that name no foreign key.
function randomEdit(g, A) {
  const id = (p) => p + g.int(5); // one in five ids matches nothing
  return g.pick([
    () => A.updateTodo(id('t'), { title: g.word(), note: g.maybeNull('x'), q: g.maybeNull(2), remindBefore: g.maybeNull(15), members: g.maybeNull(['u1']) }),
    () => A.toggleTodo(id('t')),
    () => A.setTodoQuadrant(id('t'), g.int(5)),
    () => A.updateMemo(id('m'), { title: g.word(), body: g.maybeNull('b'), updated: 5 }),
    () => A.toggleMemoPin(id('m')),
    () => A.toggleCheckin(id('g')),
    () => A.saveCheckinLog(id('g'), g.pick(['2026-01-01', g.date()]), g.maybeNull('note'), g.maybeNull('')),
    () => A.updateRecord('anniversary', id('a'), {
      title: g.word(), repeat: g.maybeNull('yearly'), pinned: g.maybeNull(true), calendar: g.maybeNull('lunar'),
      note: g.maybeNull('n'), remindDays: g.maybeNull(g.int(3)), remindTime: '09:00',
    }),
    () => A.toggleCountdownPin(id('a')),
    () => A.updateRecord('birthday', id('b'), { person: g.word(), phone: g.maybeNull('138') }),
    () => A.setThemeLineStatus(id('l'), g.pick(['active', 'done', 'paused', 'archived'])),
    () => A.deleteThemeLine(id('l')),
    () => A.updateCourse({ id: id('c'), name: g.word(), period: 1 + g.int(14), span: 1 + g.int(4) }),
    () => A.setCourseTerm({ totalWeeks: g.int(45) }),
    () => A.setCourseConfig({ periodsPerDay: g.int(25), tableName: g.word() }),
    () => A.setTodoTags([g.word(), ' ']),
    () => A.ensureInviteCode(),
  ]);
}

function foreignOf(record) {
  return Object.fromEntries(Object.entries(record || {}).filter(([k]) => k.startsWith('zz')));
}

// Keys whose absence is their "off" state: a null under them is never written.
function nullKeys(p) {
  const found = [];
  const scan = (where, r) => {
    if (r && typeof r === 'object' && !Array.isArray(r)) {
      for (const [k, v] of Object.entries(r)) if (v === null) found.push(`${where}.${k}`);
    }
  };
  for (const f of ['todos', 'memos', 'goals', 'countdowns', 'birthdays', 'themeLines', 'userQuotes']) {
    (p[f] || []).forEach((r, i) => scan(`${f}[${i}]`, r));
  }
  (p.courses ? p.courses.items : []).forEach((r, i) => scan(`courses.items[${i}]`, r));
  return found;
}

function collectForeign(p) {
  const map = new Map();
  const add = (key, r) => map.set(key, foreignOf(r));
  for (const f of ['todos', 'memos', 'goals', 'countdowns', 'birthdays', 'themeLines']) {
    for (const r of p[f]) add(`${f}/${r.id}`, r);
  }
  for (const g of p.goals) for (const l of g.checkinLogs) add(`log/${g.id}/${l.date}`, l);
  for (const c of p.courses.items) add(`courses/${c.id}`, c);
  add('courses', p.courses);
  add('mine', p.mine);
  add('invite', p.invite);
  return map;
}

test('foreign keys survive every edit and removed keys never hold null', () => {
  const cloud = { status: () => ({ uid: 'u-1' }), inviteCodeFor: () => 'KESTRIN-ABCDEFGH', api: () => Promise.resolve({}) };
  for (let seed = 1; seed <= 25; seed++) {
    const g = generators(rng(seed));
    const start = randomPayload(g);
    const page = loadPage([...STORE_SCRIPTS, ...ACTIONS_SCRIPTS], {
      now: '2026-01-15T10:00:00',
      storage: { initial: { kestrin_payload_v1: JSON.stringify(start) } },
      globals: { KS_CLOUD: cloud },
    });
    const A = page.window.KS_ACTIONS;
    const expected = collectForeign(start);
    for (let step = 0; step < 40; step++) {
      const edit = randomEdit(g, A);
      edit();
      const now = plain(page.window.KS_STORE.read());
      const actual = collectForeign(now);
      for (const [key, foreign] of expected) {
        if (actual.has(key)) assert.deepEqual(actual.get(key), foreign, `seed ${seed} step ${step} ${key} ${edit}`);
      }
      assert.deepEqual(nullKeys(now), [], `seed ${seed} step ${step} ${edit}`);
      assert.ok(now.todos.every((t) => t.q !== 0), 'q 0 is never stored');
      assert.ok(now.memos.every((m) => m.pinned !== false), 'pinned false is never stored');
      page.clock.advance(1000);
    }
  }
});
