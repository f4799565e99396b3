'use strict';
// The sync engine's guards against lost edits, each against the real account service reached
// through a proxy that can hold a request at a chosen moment.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { startService } = require(path.join(__dirname, '../service/harness'));
const { startProxy, Client } = require('./sync-sim');
const { plain } = require('./harness');

let svc;
let proxy;
test.before(async () => {
  svc = await startService(['--limit', 'anon-per-hour=100000']);
  proxy = await startProxy(svc.origin);
});
test.after(async () => { await proxy.close(); await svc.close(); });
test.afterEach(() => { proxy.gate = null; proxy.stripPrecondition = false; });

const START = Date.UTC(2026, 11, 15, 9);
const tick = () => new Promise((r) => setTimeout(r, 5));

// Holds the first request that matches until release() is called; `seen` resolves when it arrives.
function holdNext(match) {
  let release;
  const held = new Promise((r) => { release = r; });
  let arrived;
  const seen = new Promise((r) => { arrived = r; });
  let used = false;
  proxy.gate = (req, body) => {
    if (used || !match(req, body)) return undefined;
    used = true;
    arrived();
    return held;
  };
  return { seen, release: () => release() };
}

async function started(secrets) {
  const c = new Client('c', proxy.base, START);
  if (secrets) for (const [k, v] of secrets) c.secrets.set(k, v);
  await c.start();
  return c;
}

async function serviceDoc(c) {
  const r = await c.w.KS_CLOUD.pull();
  assert.equal(r.ok, true);
  return r.data || {};
}

const titles = (list) => (list || []).map((t) => t.title).sort();

test('overlapping start-ups share one anonymous login; the token lives only in the credential store', async () => {
  const c = new Client('c', proxy.base, START);
  c.boot();
  let anonymous = 0;
  proxy.gate = (req) => { if (req.url.endsWith('/auth/anonymous')) anonymous++; };
  const [a, b] = await Promise.all([c.w.KS_CLOUD.init(), c.w.KS_CLOUD.init()]);
  assert.equal(anonymous, 1);
  assert.equal(a.uid, b.uid);
  assert.equal(a.enabled, true);
  const token = c.secrets.get('cloud-token');
  assert.match(token, /^kst_/);
  assert.ok(!JSON.stringify(c.page.storage.dump()).includes(token), 'no Web Storage key holds the token');

  const again = new Client('again', proxy.base, START);
  again.secrets = c.secrets;
  again.storageDump = c.page.storage.dump();
  again.boot();
  assert.equal((await again.w.KS_CLOUD.init()).uid, a.uid, 'a restart keeps the identity');
  assert.equal(anonymous, 1);
});

test('an edit committed while the push is in flight stays dirty and follows in another push', async () => {
  const c = await started();
  const A = c.w.KS_ACTIONS;
  A.addTodo({ title: 'first' });
  const put = holdNext((req) => req.method === 'PUT');
  const flushing = c.w.KS_STORE.flush();
  await put.seen;
  A.addTodo({ title: 'second' });
  put.release();
  assert.equal((await flushing).ok, true);
  assert.ok(c.w.KS_STORE.dirtyFields().includes('todos'), 'the later edit is still marked');
  c.page.clock.advance(600);
  for (let i = 0; i < 100 && c.w.KS_STORE.dirtyFields().length; i++) await tick();
  assert.deepEqual(plain(c.w.KS_STORE.dirtyFields()), []);
  assert.deepEqual(titles((await serviceDoc(c)).todos), ['first', 'second']);
});

// Another device writes between this device's rebase pull and its push.
for (const { precondition, othersTodosKept } of [
  { precondition: true, othersTodosKept: true },
  { precondition: false, othersTodosKept: false },
]) {
  test(`a write landing between the rebase pull and the push (precondition ${precondition ? 'on' : 'off'})`, async () => {
    proxy.stripPrecondition = !precondition;
    const me = await started();
    const other = await started(me.secrets);
    assert.equal(other.w.KS_CLOUD.status().uid, me.w.KS_CLOUD.status().uid);
    me.w.KS_ACTIONS.addMemo('mine', '');
    const put = holdNext((req) => req.method === 'PUT');
    const flushing = me.w.KS_STORE.flush();
    await put.seen;
    proxy.gate = null;
    other.w.KS_ACTIONS.addTodo({ title: 'theirs' });
    assert.equal((await other.w.KS_STORE.flush()).ok, true);
    put.release();
    assert.equal((await flushing).ok, true);
    const doc = await serviceDoc(me);
    assert.deepEqual(titles(doc.memos), ['mine']);
    assert.deepEqual(titles(doc.todos), othersTodosKept ? ['theirs'] : []);
  });
}

test('a flush waiting while the identity changes neither pushes nor touches the new identity', async () => {
  const name = 'pin' + Date.now();
  svc.admin(['create-account', '--username', name], 'pin-password');
  const c = await started();
  const S = c.w.KS_STORE;
  c.w.KS_ACTIONS.addTodo({ title: 'made while anonymous' });
  const pull = holdNext((req) => req.method === 'GET' && req.url.includes('/sync/doc'));
  const flushing = S.flush();
  await pull.seen;
  let puts = 0;
  proxy.gate = (req) => { if (req.method === 'PUT') puts++; };
  assert.equal((await c.w.KS_CLOUD.signIn(name, 'pin-password')).ok, true);
  assert.equal(await S.adoptIdentity(), true);
  const after = { dirty: plain(S.dirtyFields()), baseTs: S.baseTs() };
  pull.release();
  const r = await flushing;
  assert.equal(r.ok, false);
  assert.equal(puts, 0, 'nothing was pushed for either identity by the stale flush');
  assert.deepEqual({ dirty: plain(S.dirtyFields()), baseTs: S.baseTs() }, after);
});

test('a request that never completes ends after 15 s and frees the flush', async () => {
  const c = await started();
  c.w.KS_ACTIONS.addTodo({ title: 'x' });
  const stuck = holdNext((req) => req.url.includes('/sync/doc'));
  const flushing = c.w.KS_STORE.flush();
  await stuck.seen;
  c.page.clock.advance(15000);
  const r = await flushing;
  assert.equal(r.ok, false);
  assert.match(c.w.KS_CLOUD.lastError(), /请求超时/);
  assert.equal(c.w.KS_STORE.syncState().pushing, false);
  stuck.release();
  assert.deepEqual(plain(c.w.KS_STORE.dirtyFields()).includes('todos'), true);
});

test('the idle pull sends the watermark and an unchanged reply changes nothing', async () => {
  const c = await started();
  c.w.KS_ACTIONS.addTodo({ title: 'x' });
  assert.equal((await c.w.KS_STORE.flush()).ok, true);
  const watermark = c.w.KS_STORE.baseTs();
  const before = JSON.stringify(plain(c.w.KS_STORE.read()));
  const urls = [];
  proxy.gate = (req) => { urls.push(req.url); };
  c.page.clock.advance(60000);
  for (let i = 0; i < 100 && !urls.length; i++) await tick();
  await tick();
  assert.deepEqual(urls, [`/api/sync/doc?since=${watermark}`]);
  assert.equal(c.w.KS_STORE.baseTs(), watermark);
  assert.equal(JSON.stringify(plain(c.w.KS_STORE.read())), before);
});

// Edits made while the service was away, then a restart while it is still away: the
// start-up pull fails, and the edits must still reach the service once it is back.
async function offlineEditsAfterRestart() {
  const c = await started();
  c.offline = true;
  c.w.KS_ACTIONS.addTodo({ title: 'made offline' });
  await c.start();
  assert.equal(c.w.KS_STORE.isHydrated(), false);
  assert.ok(c.w.KS_STORE.dirtyFields().includes('todos'));
  c.offline = false;
  return c;
}

// Moves the page clock in steps, giving the real network time between them, until the
// edits are through or `ms` of page time have passed.
async function runPageClock(c, ms, step, each) {
  for (let t = 0; t < ms && c.w.KS_STORE.dirtyFields().length; t += step) {
    if (each) await each();
    c.page.clock.advance(step);
    for (let i = 0; i < 4; i++) await tick();
  }
}

test('after a failed start-up pull the edits arrive, whether or not the user acts', async (t) => {
  await t.test('refresh pressed faster than the push delay', async () => {
    const c = await offlineEditsAfterRestart();
    await runPageClock(c, 45000, 300, () => c.w.KS_STORE.hydrate({ force: true }));
    assert.deepEqual(plain(c.w.KS_STORE.dirtyFields()), []);
    assert.deepEqual(titles((await serviceDoc(c)).todos), ['made offline']);
  });
  await t.test('no action at all: the background pull keeps trying', async () => {
    const c = await offlineEditsAfterRestart();
    await runPageClock(c, 130000, 1000);
    assert.deepEqual(plain(c.w.KS_STORE.dirtyFields()), []);
    assert.deepEqual(titles((await serviceDoc(c)).todos), ['made offline']);
    assert.equal(c.w.KS_STORE.syncState().ok, true);
  });
});
