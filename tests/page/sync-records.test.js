'use strict';
// Record-level merge in the sync engine, against the real account service: clients of one
// account that add, edit and delete different records while apart both keep their work.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { startService } = require(path.join(__dirname, '../service/harness'));
const { Client } = require('./sync-sim');
const { plain } = require('./harness');

let svc;
test.before(async () => { svc = await startService(['--limit', 'anon-per-hour=100000']); });
test.after(async () => { await svc.close(); });

const START = Date.UTC(2026, 11, 15, 9);

async function client(name, secrets, opts) {
  const c = new Client(name, svc.base, START, opts);
  if (secrets) for (const [k, v] of secrets) c.secrets.set(k, v);
  await c.start();
  return c;
}

// Two clients of one identity, both holding the tasks given, agreed with the service.
async function pair(titles, opts) {
  const a = await client('a', null, opts);
  for (const title of [...titles].reverse()) a.w.KS_ACTIONS.addTodo({ title });
  assert.equal((await a.w.KS_STORE.flush()).ok, true);
  const b = await client('b', a.secrets, opts);
  assert.deepEqual(tasks(b), tasks(a));
  return [a, b];
}

const tasks = (c) => plain(c.w.KS_STORE.field('todos')).map((t) => t.title + (t.done ? ' ✓' : ''));
const idOf = (c, title) => c.w.KS_STORE.field('todos').find((t) => t.title === title).id;

async function settle(...clients) {
  for (let round = 0; round < 3; round++) {
    for (const c of clients) assert.equal((await c.w.KS_STORE.flush()).ok, true);
  }
  for (const c of clients) await c.w.KS_STORE.hydrate({ force: true });
}

async function serviceDoc(c) {
  const reply = await svc.request('GET', '/sync/doc', { token: c.secrets.get('cloud-token') });
  return reply;
}

test('a task added on one client while the other was offline and completed one: both kept', async () => {
  const [a, b] = await pair(['写周报', '买牛奶']);
  b.offline = true;
  a.w.KS_ACTIONS.addTodo({ title: '订机票' });
  assert.equal((await a.w.KS_STORE.flush()).ok, true);
  b.w.KS_ACTIONS.toggleTodo(idOf(b, '买牛奶'));
  assert.equal((await b.w.KS_STORE.flush()).ok, false, 'offline');
  b.offline = false;
  await settle(b, a);
  const expected = ['订机票', '写周报', '买牛奶 ✓'];
  assert.deepEqual(tasks(a), expected);
  assert.deepEqual(tasks(b), expected);
  const doc = await serviceDoc(a);
  assert.deepEqual(Object.keys(doc.body.data), plain(a.w.KS_STORE.SYNC_FIELDS), 'the whole document in contract order');
  assert.deepEqual(doc.body.data.todos.map((t) => t.title), ['订机票', '写周报', '买牛奶']);
  assert.equal(doc.body.data.trace.length, 1, 'the completion\'s trace entry is kept beside the other client\'s');
});

test('deletions and edits while apart, across a restart of the offline client', async (t) => {
  const cases = [
    { what: 'deleted here, another task edited there', del: '甲', edit: '乙', out: ['乙 改'] },
    { what: 'deleted here, the same task edited there: it comes back', del: '甲', edit: '甲', out: ['甲 改', '乙'] },
  ];
  for (const c of cases) {
    await t.test(c.what, async () => {
      const [a, b] = await pair(['甲', '乙']);
      b.offline = true;
      b.w.KS_ACTIONS.deleteTodo(idOf(b, c.del));
      // The agreed fingerprints must outlive a restart for the deletion to count as one.
      await b.start();
      a.w.KS_ACTIONS.updateTodo(idOf(a, c.edit), { title: c.edit + ' 改' });
      assert.equal((await a.w.KS_STORE.flush()).ok, true);
      b.offline = false;
      b.page.clock.advance(31000);
      await settle(b, a);
      assert.deepEqual(tasks(a), c.out);
      assert.deepEqual(tasks(b), c.out);
    });
  }
});

test('the same task edited on both clients before either pushed: the later push wins', async () => {
  const [a, b] = await pair(['甲', '乙']);
  a.w.KS_ACTIONS.updateTodo(idOf(a, '甲'), { title: '甲 A' });
  b.w.KS_ACTIONS.updateTodo(idOf(b, '甲'), { title: '甲 B' });
  b.w.KS_ACTIONS.updateTodo(idOf(b, '乙'), { title: '乙 B' });
  assert.equal((await a.w.KS_STORE.flush()).ok, true);
  await settle(b, a);
  assert.deepEqual(tasks(a), ['甲 B', '乙 B']);
});

test('a version pushed from here and edited there since is not taken for a local change', async () => {
  const [a, b] = await pair(['甲', '乙']);
  a.w.KS_ACTIONS.updateTodo(idOf(a, '甲'), { title: '甲 A' });
  assert.equal((await a.w.KS_STORE.flush()).ok, true);
  await b.w.KS_STORE.hydrate({ force: true });
  b.w.KS_ACTIONS.updateTodo(idOf(b, '甲 A'), { title: '甲 B' });
  assert.equal((await b.w.KS_STORE.flush()).ok, true);
  a.w.KS_ACTIONS.addTodo({ title: '丙' });
  await settle(a, b);
  assert.deepEqual(tasks(a), ['丙', '甲 B', '乙']);
});

test('with the record merge left out, the same run keeps the whole-field rule', async () => {
  const [a, b] = await pair(['写周报', '买牛奶'], { recordMerge: false });
  a.w.KS_ACTIONS.addTodo({ title: '订机票' });
  assert.equal((await a.w.KS_STORE.flush()).ok, true);
  b.w.KS_ACTIONS.toggleTodo(idOf(b, '买牛奶'));
  await settle(b, a);
  assert.deepEqual(tasks(a), ['写周报', '买牛奶 ✓'], 'the other client\'s task is lost under the field rule');
});

test('signing in adds the tasks made while anonymous to the account\'s tasks', async () => {
  const name = 'merge' + Date.now();
  svc.admin(['create-account', '--username', name], 'merge-password');
  const phone = await client('phone');
  assert.equal((await phone.w.KS_CLOUD.signIn(name, 'merge-password')).ok, true);
  assert.equal(await phone.w.KS_STORE.adoptIdentity(), true);
  phone.w.KS_ACTIONS.addTodo({ title: '账号里的任务' });
  phone.w.KS_ACTIONS.addMemo('账号笔记', '');
  assert.equal((await phone.w.KS_STORE.flush()).ok, true);

  const desk = await client('desk');
  desk.w.KS_ACTIONS.addTodo({ title: '已同步的匿名任务' });
  assert.equal((await desk.w.KS_STORE.flush()).ok, true);
  desk.w.KS_ACTIONS.addTodo({ title: '未同步的匿名任务' });
  desk.w.KS_STORE.commit({ filter: 'today' }, { sync: false });
  assert.equal((await desk.w.KS_CLOUD.signIn(name, 'merge-password')).ok, true);
  assert.equal(await desk.w.KS_STORE.adoptIdentity(), true);
  assert.deepEqual(plain(desk.w.KS_STORE.dirtyFields()).sort(), ['filter', 'todos'],
    'what differs from the account is what goes up');
  await settle(desk, phone);
  const expected = ['未同步的匿名任务', '已同步的匿名任务', '账号里的任务'];
  assert.deepEqual(tasks(desk), expected);
  assert.deepEqual(tasks(phone), expected);
  assert.deepEqual(plain(desk.w.KS_STORE.field('memos')).map((m) => m.title), ['账号笔记']);
  assert.equal(phone.w.KS_STORE.field('filter'), 'today');
});
