'use strict';
// Randomized multi-client sync run: 2–4 clients, each the real page scripts (util, cloud, store,
// actions) with its own Web Storage, clock and credential store, against one real account
// service reached through a fault-injecting proxy that drops requests, drops replies after the
// service handled them, and delays (so reorders) the rest. Clients edit, go offline, restart
// from their stored Web Storage, sign out and in. At the end every client flushes and pulls,
// and the run checks that nothing acknowledged was lost outside the last-push-wins rule.
const http = require('node:http');
const { EventEmitter } = require('node:events');
const { STORE_SCRIPTS, ACTIONS_SCRIPTS, loadPage, createStorage, createClock, plain } = require('./harness');

const PAGE_SCRIPTS = ['cloud.js', 'js/sync-merge.js', 'js/sync-base.js', ...STORE_SCRIPTS, 'js/projects.js', ...ACTIONS_SCRIPTS];
// Without the record merge the store keeps the whole-field rule for every field.
const FIELD_RULE_SCRIPTS = PAGE_SCRIPTS.filter((f) => !/^js\/sync-(merge|base)\.js$/.test(f));
const PASSWORD = 'sim-password-1';

function rng(seed) {
  let s = (seed >>> 0) || 1;
  return () => {
    s ^= s << 13; s >>>= 0; s ^= s >>> 17; s ^= s << 5; s >>>= 0;
    return s / 4294967296;
  };
}

const realSleep = (ms) => new Promise((r) => setTimeout(r, ms));

// ---- proxy ----

// Faults are drawn from `proxy.random`; `stripPrecondition` plays a service that ignores
// `baseUpdatedAt`; `gate(req, body)`, when set, is awaited before a request goes on.
function startProxy(target) {
  const proxy = { random: Math.random, faults: false, stripPrecondition: false, stats: { dropReq: 0, dropReply: 0 } };
  const upstream = new URL(target);
  proxy.server = http.createServer((req, res) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', async () => {
      let body = Buffer.concat(chunks);
      if (proxy.gate) await proxy.gate(req, body);
      const roll = proxy.faults ? proxy.random() : 1;
      const delay = proxy.faults ? Math.floor(proxy.random() * 12) : 0;
      if (roll < 0.06) { proxy.stats.dropReq++; req.socket.destroy(); return; }
      const dropReply = roll < 0.12;
      if (proxy.stripPrecondition && req.method === 'PUT' && body.length) {
        try {
          const parsed = JSON.parse(body.toString('utf8'));
          delete parsed.baseUpdatedAt;
          body = Buffer.from(JSON.stringify(parsed));
        } catch { /* forwarded as it came */ }
      }
      setTimeout(() => {
        const headers = { ...req.headers, host: upstream.host, 'content-length': String(body.length) };
        delete headers['accept-encoding'];
        const up = http.request({ host: upstream.hostname, port: upstream.port, method: req.method, path: req.url, headers }, (ur) => {
          const out = [];
          ur.on('data', (c) => out.push(c));
          ur.on('end', () => {
            if (process.env.SIM_TRACE && req.url.includes('/sync/doc')) {
              let info = '';
              try { const b = JSON.parse(body.toString()); info = `base=${b.baseUpdatedAt} bd=${JSON.stringify((b.data || {}).birthdays || []).length}`; } catch {}
              console.log(req.method, req.url, req.headers.authorization?.slice(-6), ur.statusCode, info, Buffer.concat(out).toString().slice(0, 80), dropReply ? 'DROP' : '');
            }
            if (dropReply) { proxy.stats.dropReply++; req.socket.destroy(); return; }
            res.writeHead(ur.statusCode, { 'content-type': ur.headers['content-type'] || 'application/json' });
            res.end(Buffer.concat(out));
          });
        });
        up.on('error', () => req.socket.destroy());
        up.end(body);
      }, delay);
    });
  });
  return new Promise((resolve) => proxy.server.listen(0, '127.0.0.1', () => {
    proxy.base = `http://127.0.0.1:${proxy.server.address().port}/api`;
    proxy.close = () => new Promise((r) => { proxy.server.closeAllConnections?.(); proxy.server.close(r); });
    resolve(proxy);
  }));
}

// ---- one client: a page that can be restarted from its own stored Web Storage ----

class Client {
  constructor(name, base, startAt, { recordMerge = true } = {}) {
    this.name = name;
    this.scripts = recordMerge ? PAGE_SCRIPTS : FIELD_RULE_SCRIPTS;
    this.base = base;
    this.secrets = new Map(); // this computer's credential store
    this.storageDump = { kestrin_api_base: base };
    this.clockAt = startAt;
    this.offline = false;
    this.signedIn = false;
    this.page = null;
    // Records (as text) of pushes whose outcome the page never learned: no reply, or a reply
    // that came after the page was gone. Such a push may have been stored.
    this.unconfirmed = new Set();
    // Awaited before each credential-store command: tests slow some of them down.
    this.secretDelay = null;
  }

  // A new page over a copy of what the previous one left in Web Storage: a killed process
  // writes nothing more, so the previous page is cut off from storage, network and secrets.
  boot() {
    if (this.page) { this.page.dead = true; this.storageDump = this.page.storage.dump(); this.clockAt = this.page.clock.now(); }
    const life = { dead: false };
    const storage = createStorage({ initial: this.storageDump });
    const clock = createClock(this.clockAt);
    const secrets = this.secrets;
    const bridge = {
      invoke: async (cmd, args) => {
        if (life.dead) throw new Error('gone');
        if (this.secretDelay) await this.secretDelay(cmd);
        if (cmd === 'secure_get') return secrets.get(args.key) ?? null;
        if (cmd === 'secure_set') { secrets.set(args.key, args.value); return null; }
        if (cmd === 'secure_delete') { secrets.delete(args.key); return null; }
        throw new Error('unknown command');
      },
    };
    const client = this;
    const fetchHere = (url, init) => {
      if (life.dead || client.offline) return Promise.reject(new TypeError('fetch failed'));
      if (init && init.method === 'PUT') return client.sendWrite(fetch(url, init), init.body, life);
      return fetch(url, init);
    };
    const page = loadPage([], { storageControl: storage, clock, globals: { KS_BRIDGE: bridge, fetch: fetchHere, AbortController } });
    page.load(this.scripts);
    page.life = life;
    Object.defineProperty(page, 'dead', { set(v) { life.dead = v; } });
    this.page = page;
    return page;
  }

  sendWrite(reply, body, life) {
    const note = () => {
      const data = JSON.parse(body).data || {};
      for (const f of EDIT_FIELDS) for (const r of data[f] || []) this.unconfirmed.add(JSON.stringify(r));
    };
    return reply.then((res) => { if (life.dead) note(); return res; }, (e) => { note(); throw e; });
  }

  get w() { return this.page.window; }

  async start() {
    this.boot();
    await this.w.KS_CLOUD.init();
    await this.w.KS_STORE.hydrate();
  }
}

// ---- edits and their bookkeeping ----

// Each edit writes one record of a list: `add` a new one, `update` one it holds (its text
// becomes the tag), `remove` one (to the trash) or `touch` one (a change with nothing to
// look for afterwards, but a change all the same). Answers the record's id, or null.
const KINDS = {
  todos: {
    add: (A, tag) => A.addTodo({ title: tag }).id,
    update: (A, id, tag) => A.updateTodo(id, { title: tag }),
    remove: (A, id) => A.deleteTodo(id),
    touch: (A, id) => A.toggleTodo(id),
  },
  memos: {
    add: (A, tag) => A.addMemo(tag, '').id,
    update: (A, id, tag) => A.updateMemo(id, { title: tag }),
    remove: (A, id) => A.deleteMemo(id),
    touch: (A, id) => A.toggleMemoPin(id),
  },
  userQuotes: {
    add: (A, tag) => A.addUserQuote(tag, '').id,
    update: (A, id, tag) => A.updateUserQuote(id, tag, ''),
    remove: (A, id) => A.deleteUserQuote(id),
  },
  countdowns: {
    add: (A, tag) => A.addRecord('countdown', { title: tag, date: '2027-01-01' }).id,
    update: (A, id, tag) => A.updateRecord('countdown', id, { title: tag, date: '2027-01-01' }),
    remove: (A, id) => A.deleteRecord('countdown', id),
    touch: (A, id) => A.toggleCountdownPin(id),
  },
  birthdays: {
    add: (A, tag) => A.addRecord('birthday', { title: tag, date: '2000-01-01' }).id,
    update: (A, id, tag) => A.updateRecord('birthday', id, { person: tag }),
    remove: (A, id) => A.deleteRecord('birthday', id),
  },
};
const EDIT_FIELDS = Object.keys(KINDS);

function fieldTexts(store) {
  const p = store.read();
  const out = {};
  for (const f of store.SYNC_FIELDS) out[f] = JSON.stringify(p[f] === undefined ? null : p[f]);
  return out;
}

// The records of a list field by id, as text.
function recordTexts(value) {
  const out = new Map();
  if (Array.isArray(value)) for (const r of value) if (r && r.id != null) out.set(String(r.id), JSON.stringify(r));
  return out;
}

// Per field changed by a commit: the ids whose record changed, with its text before (null
// when it was not there).
function changedRecords(beforeValue, afterValue) {
  const before = recordTexts(beforeValue);
  const after = recordTexts(afterValue);
  const changed = {};
  for (const [id, text] of before) if (after.get(id) !== text) changed[id] = text;
  for (const id of after.keys()) if (!before.has(id)) changed[id] = null;
  return changed;
}

// ---- waiting on a page's pushes ----

// Resolves once the store pushes nothing (false), or as soon as a push reaches the proxy's gate
// (true, `arrivals` emits "held"). `capMs` bounds the wait should neither ever happen.
function pushHeldOrDone(store, arrivals, capMs = 3000) {
  if (!store.syncState().pushing) return Promise.resolve(false);
  return new Promise((resolve) => {
    const finish = (v) => { off(); arrivals?.off('held', onHeld); clearTimeout(cap); resolve(v); };
    const onHeld = () => finish(true);
    const off = store.onSync((st) => { if (!st.pushing) finish(false); });
    arrivals?.on('held', onHeld);
    const cap = setTimeout(() => finish(false), capMs);
  });
}

const untilIdle = (store, capMs = 400) => pushHeldOrDone(store, null, capMs);

// ---- one seed ----

async function runSeed(seed, { svc, proxy, precondition = true, recordMerge = true, steps = 40 }) {
  const random = rng(seed * 2654435761);
  const pick = (n) => Math.floor(random() * n);
  proxy.random = random;
  proxy.stripPrecondition = !precondition;
  proxy.faults = false;
  const phone = '137' + String(seed % 1e8).padStart(8, '0');
  const clients = [];
  const count = 2 + pick(3);
  const edits = [];      // { tag, client, fields }
  const commits = [];    // { client, fields, before: {field: text} }
  let editNo = 0;
  let heldPushes = 0;    // pushes let go after the page had given up on them

  // Set-up: the first client registers by code and sets a password, the others sign in.
  for (let i = 0; i < count; i++) {
    const c = new Client('c' + i, proxy.base, Date.UTC(2026, 11, 15, 9) + pick(3600e3), { recordMerge });
    await c.start();
    const K = c.w.KS_CLOUD;
    if (i === 0) {
      const before = svc.codesFor(phone).length;
      const sent = await K.sendPhone(phone);
      if (!sent.ok) throw new Error('send failed: ' + sent.error);
      for (let t = 0; t < 300 && svc.codesFor(phone).length === before; t++) await realSleep(5);
      const r = await K.verifyPhone(svc.codesFor(phone).at(-1));
      if (!r.ok) throw new Error('verify failed: ' + r.error);
      const pw = await K.changePassword('', PASSWORD);
      if (!pw.ok) throw new Error('password failed: ' + pw.error);
    } else {
      const r = await K.signIn(phone, PASSWORD);
      if (!r.ok) throw new Error('sign-in failed: ' + r.error);
    }
    await c.w.KS_STORE.adoptIdentity();
    c.signedIn = true;
    clients.push(c);
  }

  const watchCommits = (c) => {
    const store = c.w.KS_STORE;
    const original = store.commit;
    // Records each commit's fields and records with what they held before, to tell design
    // overrides and later edits apart from losses.
    store.commit = function (patch, opts) {
      const before = fieldTexts(store);
      const beforeValues = plain(store.read());
      original(patch, opts);
      const after = fieldTexts(store);
      const fields = Object.keys(after).filter((f) => after[f] !== before[f]);
      const records = {};
      for (const f of fields) records[f] = changedRecords(beforeValues[f], plain(store.read()[f]));
      if (fields.length) commits.push({ client: c.name, fields, before, records });
    };
  };
  // KS_ACTIONS calls KS_STORE.commit through the global, so the wrapper sees every write.
  clients.forEach(watchCommits);

  proxy.faults = true;
  for (let s = 0; s < steps; s++) {
    const c = clients[pick(clients.length)];
    const roll = random();
    if (roll < 0.45) {
      if (c.signedIn) {
        const at = commits.length; // the edit's own commit comes next
        const edit = pickEdit(c);
        if (edit) edits.push({ ...edit, client: c.name, at });
      }
    } else if (roll < 0.58) c.page.clock.advance(600);
    else if (roll < 0.66) c.w.KS_STORE.flush();
    else if (roll < 0.71) c.page.clock.advance(61000);
    else if (roll < 0.76) c.offline = !c.offline;
    else if (roll < 0.81) {
      await c.start();
      watchCommits(c);
    } else if (roll < 0.86) await toggleSignIn(c);
    else if (roll < 0.94) await unansweredThenRemoved(c);
    else await realSleep(pick(8));
    await realSleep(0);
  }

  // Settle: no faults, everyone online and signed in, flush until clean, then pull.
  proxy.faults = false;
  for (const c of clients) c.offline = false;
  await realSleep(30);
  for (const c of clients) {
    c.page.clock.advance(31000);
    if (!c.signedIn) await toggleSignIn(c);
    if (!c.signedIn) throw new Error(`seed ${seed}: ${c.name} could not sign in again`);
  }
  for (let round = 0; round < 8; round++) {
    let dirty = 0;
    for (const c of clients) {
      await untilIdle(c.w.KS_STORE);
      await c.w.KS_STORE.flush();
      dirty += c.w.KS_STORE.dirtyFields().length;
    }
    if (!dirty) break;
  }
  for (const c of clients) await c.w.KS_STORE.hydrate({ force: true });

  return { ...(await judge({ seed, svc, proxy, clients, edits, commits, recordMerge })), heldPushes };

  // Adds a record half of the time, otherwise updates, touches or removes one this client holds.
  function pickEdit(c) {
    const field = EDIT_FIELDS[pick(EDIT_FIELDS.length)];
    const ops = KINDS[field];
    const A = c.w.KS_ACTIONS;
    const tag = `s${seed}e${editNo++}`;
    const held = (c.w.KS_STORE.field(field) || []).filter((r) => r && r.id);
    const roll = random();
    if (roll < 0.5 || !held.length) return { field, kind: 'add', tag, id: ops.add(A, tag) };
    const id = held[pick(held.length)].id;
    if (roll < 0.75) { ops.update(A, id, tag); return { field, kind: 'update', tag, id }; }
    if (roll < 0.87 && ops.touch) { ops.touch(A, id); return null; }
    ops.remove(A, id);
    return { field, kind: 'remove', tag, id };
  }

  // One record edited and pushed several times, each push held by the proxy until the page
  // gives up on it (the request stays in flight), then removed here; the held pushes are let
  // go in random order afterwards, so any one of them may be the one the service stores.
  async function unansweredThenRemoved(c) {
    if (!c.signedIn) return;
    const field = EDIT_FIELDS[pick(EDIT_FIELDS.length)];
    const ops = KINDS[field];
    const A = c.w.KS_ACTIONS;
    const S = c.w.KS_STORE;
    const records = (S.field(field) || []).filter((r) => r && r.id);
    if (!records.length) return;
    const id = records[pick(records.length)].id;
    const held = [];
    let fresh = 0; // held pushes the page has not given up on yet
    const arrivals = new EventEmitter();
    proxy.gate = (req) => {
      if (req.method !== 'PUT') return undefined;
      return new Promise((go) => { held.push(go); fresh++; arrivals.emit('held'); });
    };
    // The page gives up on a push when its request time-out runs out on the page's clock.
    const giveUp = () => { fresh = 0; c.page.clock.advance(15000); };
    const heldNow = async () => (fresh > 0 && S.syncState().pushing) || pushHeldOrDone(S, arrivals);
    // Any push still running (a debounced one, say) is held too: the page gives up on it.
    const settle = async () => { for (let round = 0; round < 4 && (await heldNow()); round++) giveUp(); };
    try {
      await settle();
      for (let n = 2 + pick(5); n > 0; n--) {
        const tag = `s${seed}e${editNo++}`;
        edits.push({ field, kind: 'update', tag, id, client: c.name, at: commits.length });
        ops.update(A, id, tag);
        const flushing = S.flush();
        await heldNow();
        giveUp();
        await flushing;
        await settle();
      }
      edits.push({ field, kind: 'remove', tag: `s${seed}e${editNo++}`, id, client: c.name, at: commits.length });
      ops.remove(A, id);
    } finally {
      proxy.gate = null;
      heldPushes += held.length;
      for (const go of held.sort(() => random() - 0.5)) { go(); await realSleep(pick(3)); }
    }
  }

  async function toggleSignIn(c) {
    const K = c.w.KS_CLOUD;
    const S = c.w.KS_STORE;
    if (c.signedIn) {
      // Sign-out: flush first; with changes still unsynced the user keeps them (declines).
      await S.flush();
      if (S.dirtyFields().length) return;
      // The account is dropped even when no anonymous identity could be made at once.
      await K.signOutAccount();
      c.signedIn = false;
      await S.reset();
      await S.hydrate();
    } else {
      const r = await K.signIn(phone, PASSWORD);
      if (!r.ok) return;
      c.signedIn = true;
      if (!(await S.adoptIdentity())) commits.push({ client: c.name, fields: [], before: {}, adoptFailed: true });
    }
  }
}

async function judge({ seed, clients, edits, commits, recordMerge }) {
  const K = clients[0].w.KS_CLOUD;
  const doc = await K.pull();
  if (!doc.ok) throw new Error(`seed ${seed}: final pull failed: ${doc.error}`);
  const fields = clients[0].w.KS_STORE.SYNC_FIELDS;
  const defaults = plain(clients[0].w.KS_STORE.defaults());
  // Without any edit no device pushes: the account has no document and everyone keeps defaults.
  const service = doc.data || defaults;
  const problems = [];
  for (const c of clients) {
    const mine = plain(c.w.KS_STORE.read());
    for (const f of fields) {
      if (JSON.stringify(mine[f] ?? null) !== JSON.stringify(service[f] ?? null)) problems.push(`${c.name} differs from the service in ${f}`);
    }
    if (c.w.KS_STORE.dirtyFields().length) problems.push(`${c.name} still dirty: ${c.w.KS_STORE.dirtyFields()}`);
  }
  const counts = { lost: 0, overridden: 0, overriddenByField: 0, overriddenUnbased: 0, superseded: 0, restored: 0 };
  const lostTags = [];
  for (const e of edits) {
    const why = verdict(e, service, commits, clients, recordMerge);
    if (why === 'kept') continue;
    counts[why]++;
    if (why === 'lost' || (recordMerge && why === 'overriddenByField')) lostTags.push(`${e.kind} ${e.tag} ${e.field}/${e.id}`);
  }
  if (lostTags.length) problems.push(`lost edits: ${lostTags.join(', ')}`);
  return { seed, clients: clients.length, edits: edits.length, ...counts, problems };
}

// Where an acknowledged edit of one record stands on the service at the end:
//  kept: the record holds the edit (a removed record is gone);
//  superseded: a later edit of the same record, made from a copy holding this one, replaced it;
//  overridden: another client changed the same record from a copy without this edit, that is,
//    before either pushed (the merge rule keeps one version of a record);
//  overriddenByField: another client changed other records of the same field meanwhile (loss
//    only under the whole-field rule);
//  overriddenUnbased: this device changed the record (under the whole-field rule: the field) again
//    from a copy without the edit after a sign-in whose first pull failed;
//  restored: a removed record is back as another client's version whose push went unconfirmed;
//  lost: none of these.
function verdict(e, service, commits, clients, recordMerge) {
  const list = Array.isArray(service[e.field]) ? service[e.field] : [];
  const record = list.find((r) => r && String(r.id) === String(e.id));
  const holds = (text) => text != null && text.includes(`"${e.tag}"`);
  const removal = e.kind === 'remove';
  if (removal ? !record : record && holds(JSON.stringify(record))) return 'kept';
  // A removal undone by another client that kept its own version of the record because it
  // never learned whether its push of that version was stored (kept rather than risk losing it).
  if (removal && clients.some((c) => c.name !== e.client && c.unconfirmed.has(JSON.stringify(record)))) return 'restored';
  const own = commits[e.at];
  const touches = (k) => k.records && k.records[e.field] && Object.prototype.hasOwnProperty.call(k.records[e.field], String(e.id));
  const before = (k) => k.records[e.field][String(e.id)];
  const later = commits.slice(e.at + 1);
  if (!removal && later.some((k) => touches(k) && holds(before(k)))) return 'superseded';
  // Another client's change of this record from a copy without the edit: for a removal, a copy
  // that still had the record.
  const without = (k) => touches(k) && (removal ? before(k) !== null : !holds(before(k)));
  if (commits.some((k) => k !== own && k.client !== e.client && without(k))) return 'overridden';
  const fieldWithout = (k) => k.fields.includes(e.field) &&
    (removal ? k.before[e.field].includes(`"id":${JSON.stringify(String(e.id))}`) : !k.before[e.field].includes(`"${e.tag}"`));
  if (commits.some((k) => k !== own && k.client !== e.client && fieldWithout(k))) return 'overriddenByField';
  const adoptFailedBetween = (i) => commits.some((k, j) => k.adoptFailed && k.client === e.client && j > e.at && j < i);
  const ownWithout = (k) => without(k) || (!recordMerge && fieldWithout(k));
  if (commits.some((k, i) => i > e.at && k.client === e.client && ownWithout(k) && adoptFailedBetween(i))) return 'overriddenUnbased';
  return 'lost';
}

module.exports = { runSeed, startProxy, Client };
