'use strict';
// The sync state belongs to one identity: two data folders, a token that changes hands, pushes
// in flight across a 401 or a sign-out, and the window between a sign-out and the store's
// reset. Real page scripts against the real account service, through a proxy that can hold
// requests.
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
test.afterEach(() => { proxy.gate = null; });

const START = Date.UTC(2026, 11, 15, 9);
const PASSWORD = 'identity-password';
const tick = () => new Promise((r) => setTimeout(r, 5));
const titles = (list) => (list || []).map((t) => t.title).sort();

let accounts = 0;
function account() {
  const name = 'id' + Date.now().toString(36) + (accounts++);
  svc.admin(['create-account', '--username', name], PASSWORD);
  return name;
}

// A data folder (its own Web Storage and credential store) signed in to `name`.
async function folder(label, name) {
  const c = new Client(label, proxy.base, START);
  await c.start();
  assert.equal((await c.w.KS_CLOUD.signIn(name, PASSWORD)).ok, true);
  assert.equal(await c.w.KS_STORE.adoptIdentity(), true);
  return c;
}

// Flushes until nothing is left to push, waiting out a flush already running.
async function flushed(c) {
  for (let i = 0; i < 400 && (c.w.KS_STORE.dirtyFields().length || c.w.KS_STORE.syncState().pushing); i++) {
    if (c.w.KS_STORE.syncState().pushing) await tick();
    else await c.w.KS_STORE.flush();
  }
  assert.deepEqual(plain(c.w.KS_STORE.dirtyFields()), []);
}

async function docOf(name) {
  const { body } = await svc.request('POST', '/auth/login', { body: { username: name, password: PASSWORD } });
  return (await svc.request('GET', '/sync/doc', { token: body.token })).body.data || {};
}

// Holds every request that matches until release(); `seen` resolves at the first.
function hold(match) {
  const waiting = [];
  let arrived;
  const seen = new Promise((r) => { arrived = r; });
  proxy.gate = (req) => {
    if (!match(req)) return undefined;
    arrived();
    return new Promise((go) => waiting.push(go));
  };
  return { seen, release: () => { proxy.gate = null; waiting.splice(0).forEach((go) => go()); } };
}

test('a folder restarted with another account\'s token merges into that account and overwrites nothing', async () => {
  const x = account();
  const y = account();
  const c = await folder('C', y);
  c.w.KS_ACTIONS.addTodo({ title: 'Y task 1' });
  await flushed(c);
  const a = await folder('A', x);
  for (let i = 1; i <= 13; i++) a.w.KS_ACTIONS.addTodo({ title: 'X task ' + i });
  await flushed(a);

  // The credential entry the two folders shared now holds C's token.
  a.secrets = new Map(c.secrets);
  await a.start();
  assert.equal(a.w.KS_CLOUD.status().uid, c.w.KS_CLOUD.status().uid);
  a.w.KS_ACTIONS.addTodo({ title: 'A after restart' });
  await flushed(a);

  const yTitles = titles((await docOf(y)).todos);
  assert.ok(yTitles.includes('Y task 1') && yTitles.includes('A after restart'), yTitles.join());
  assert.equal(titles((await docOf(x)).todos).length, 13, 'X keeps its 13 tasks');
  await c.w.KS_STORE.hydrate({ force: true });
  assert.ok(titles(c.w.KS_STORE.field('todos')).includes('Y task 1'));
  assert.ok(a.page.console.warn.some((w) => String(w[0]).includes('属于另一账号')), 'the event is logged');
  const meta = JSON.parse(a.page.storage.dump().kestrin_sync_meta_v1);
  assert.deepEqual([meta.uid, meta.service], [a.w.KS_CLOUD.status().uid, proxy.base]);
});

test('metadata of an earlier version: its unpushed edits kept, the service\'s document taken for the rest', async () => {
  const x = account();
  const a = await folder('A', x);
  a.w.KS_ACTIONS.addTodo({ title: 'shared' });
  await flushed(a);
  const b = await folder('B', x);
  b.w.KS_ACTIONS.updateTodo(b.w.KS_STORE.field('todos')[0].id, { title: 'renamed on B' });
  await flushed(b);

  a.offline = true;
  a.w.KS_ACTIONS.addMemo('written offline', '');
  const dump = a.page.storage.dump();
  const meta = JSON.parse(dump.kestrin_sync_meta_v1);
  delete meta.uid;
  delete meta.service;
  a.storageDump = { ...dump, kestrin_sync_meta_v1: JSON.stringify(meta) };
  a.page = null; // the stored Web Storage above is what the new page starts from
  a.offline = false;
  const urls = [];
  proxy.gate = (req) => { if (req.url.includes('/sync/doc')) urls.push(req.method + ' ' + req.url); };
  await a.start();
  assert.equal(urls[0], 'GET /api/sync/doc', 'no watermark of unknown origin is sent');
  await flushed(a);
  assert.deepEqual(titles(a.w.KS_STORE.field('todos')), ['renamed on B']);
  assert.deepEqual(titles((await docOf(x)).memos), ['written offline']);
  assert.deepEqual(titles((await docOf(x)).todos), ['renamed on B']);
});

test('a push in flight when the identity changes touches neither identity\'s dirty set nor watermark', async (t) => {
  await t.test('the token is revoked: the reply is 401', async () => {
    const name = account();
    const a = await folder('A', name);
    const S = a.w.KS_STORE;
    a.w.KS_ACTIONS.addTodo({ title: 'sent into a 401' });
    const before = { dirty: plain(S.dirtyFields()), baseTs: S.baseTs() };
    const put = hold((req) => req.method === 'PUT');
    const flushing = S.flush();
    await put.seen;
    await svc.request('POST', '/auth/logout', { token: a.secrets.get('cloud-token'), body: {} });
    put.release();
    const r = await flushing;
    assert.equal(r.ok, false);
    assert.deepEqual({ dirty: plain(S.dirtyFields()), baseTs: S.baseTs() }, before);
    assert.equal(a.w.KS_CLOUD.isEnabled(), false);
    // The next attempt revives a new anonymous identity, which takes the task as its own.
    a.page.clock.advance(31000);
    await flushed(a);
    assert.deepEqual(titles((await a.w.KS_CLOUD.pull()).data.todos), ['sent into a 401']);
    assert.deepEqual(titles((await docOf(name)).todos), []);
  });
  await t.test('a sign-out while the push waits; the push is then stored for the account', async () => {
    const x = account();
    const a = await folder('A', x);
    const S = a.w.KS_STORE;
    a.w.KS_ACTIONS.addTodo({ title: 'sent before the sign-out' });
    const put = hold((req) => req.method === 'PUT');
    const flushing = S.flush();
    await put.seen;
    // The logout never arrives, so the account's token still takes the held push.
    const gate = proxy.gate;
    proxy.gate = (req) => (req.url.endsWith('/auth/logout') ? new Promise(() => {}) : gate(req));
    assert.equal((await a.w.KS_CLOUD.signOutAccount()).ok, true);
    proxy.gate = gate;
    await S.reset();
    assert.equal(await S.hydrate(), true);
    a.w.KS_ACTIONS.addMemo('anonymous note', '');
    const anon = { dirty: plain(S.dirtyFields()), baseTs: S.baseTs() };
    put.release();
    assert.equal((await flushing).ok, false);
    assert.deepEqual({ dirty: plain(S.dirtyFields()), baseTs: S.baseTs() }, anon, 'the new identity as it was');
    assert.deepEqual(titles((await docOf(x)).todos), ['sent before the sign-out'], 'the account got its own push');
    assert.deepEqual(titles((await docOf(x)).memos), [], 'nothing of the new identity reached the account');
    await flushed(a);
    const mine = (await a.w.KS_CLOUD.pull()).data;
    assert.deepEqual([titles(mine.todos), titles(mine.memos)], [[], ['anonymous note']]);
  });
});

test('between a sign-out and the reset nothing syncs; edits made meanwhile move to the new identity', async () => {
  const x = account();
  const a = await folder('A', x);
  const S = a.w.KS_STORE;
  const K = a.w.KS_CLOUD;
  a.w.KS_ACTIONS.addTodo({ title: 'account task' });
  await flushed(a);
  const logout = hold((req) => req.url.endsWith('/auth/logout'));
  const syncCalls = [];
  S.beginSwitch();
  a.w.KS_ACTIONS.addTodo({ title: 'added during the sign-out' });
  const out = K.signOutAccount();
  await logout.seen;
  proxy.gate = (req) => {
    if (req.url.endsWith('/auth/logout')) return new Promise(() => {}); // the service never answers it
    if (req.url.includes('/sync/doc')) syncCalls.push(req.method);
    return undefined;
  };
  assert.equal((await out).ok, true, 'the sign-out does not wait for the logout');
  a.page.clock.advance(600);   // the debounced push of the edit
  a.page.clock.advance(61000); // the background pull
  for (let i = 0; i < 10; i++) await tick();
  assert.deepEqual(syncCalls, [], 'no pull or push between the switch and the reset');
  await S.reset();
  assert.deepEqual(titles(plain(S.field('todos'))), ['added during the sign-out']);
  assert.equal(await S.hydrate(), true);
  await flushed(a);
  const anon = (await K.pull()).data;
  assert.deepEqual(titles(anon.todos), ['added during the sign-out'], 'the old payload stayed with the account');
  assert.deepEqual(titles((await docOf(x)).todos), ['account task']);
});
