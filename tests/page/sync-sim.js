'use strict';
// Randomized multi-client sync run: 2–4 clients, each the real page scripts (util, cloud, store,
// actions) with its own Web Storage, clock and credential store, against one real account
// service reached through a fault-injecting proxy that drops requests, drops replies after the
// service handled them, and delays (so reorders) the rest. Clients edit, go offline, restart
// from their stored Web Storage, sign out and in. At the end every client flushes and pulls,
// and the run checks that nothing acknowledged was lost outside the last-push-wins rule.
const http = require('node:http');
const { loadPage, createStorage, createClock, plain } = require('./harness');

const PAGE_SCRIPTS = ['cloud.js', 'js/store.js', 'js/projects.js', 'js/actions.js'];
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
  constructor(name, base, startAt) {
    this.name = name;
    this.base = base;
    this.secrets = new Map(); // this computer's credential store
    this.storageDump = { kestrin_api_base: base };
    this.clockAt = startAt;
    this.offline = false;
    this.signedIn = false;
    this.page = null;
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
        if (cmd === 'secure_get') return secrets.get(args.key) ?? null;
        if (cmd === 'secure_set') { secrets.set(args.key, args.value); return null; }
        if (cmd === 'secure_delete') { secrets.delete(args.key); return null; }
        throw new Error('unknown command');
      },
    };
    const client = this;
    const fetchHere = (url, init) => {
      if (life.dead || client.offline) return Promise.reject(new TypeError('fetch failed'));
      return fetch(url, init);
    };
    const page = loadPage([], { storageControl: storage, clock, globals: { KS_BRIDGE: bridge, fetch: fetchHere, AbortController } });
    page.load(PAGE_SCRIPTS);
    page.life = life;
    Object.defineProperty(page, 'dead', { set(v) { life.dead = v; } });
    this.page = page;
    return page;
  }

  get w() { return this.page.window; }

  async start() {
    this.boot();
    await this.w.KS_CLOUD.init();
    await this.w.KS_STORE.hydrate();
  }
}

// ---- edits and their bookkeeping ----

const EDITS = [
  { field: 'todos', run: (A, tag) => A.addTodo({ title: tag }) },
  { field: 'memos', run: (A, tag) => A.addMemo(tag, '') },
  { field: 'userQuotes', run: (A, tag) => A.addUserQuote(tag, '') },
  { field: 'countdowns', run: (A, tag) => A.addRecord('countdown', { title: tag, date: '2027-01-01' }) },
  { field: 'birthdays', run: (A, tag) => A.addRecord('birthday', { title: tag, date: '2000-01-01' }) },
];

function fieldTexts(store) {
  const p = store.read();
  const out = {};
  for (const f of store.SYNC_FIELDS) out[f] = JSON.stringify(p[f] === undefined ? null : p[f]);
  return out;
}

// ---- one seed ----

async function runSeed(seed, { svc, proxy, precondition = true, steps = 40 }) {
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

  // Set-up: the first client registers by code and sets a password, the others sign in.
  for (let i = 0; i < count; i++) {
    const c = new Client('c' + i, proxy.base, Date.UTC(2026, 11, 15, 9) + pick(3600e3));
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
    // Records each commit's fields and what they held before, to tell design overrides apart.
    store.commit = function (patch, opts) {
      const before = fieldTexts(store);
      original(patch, opts);
      const after = fieldTexts(store);
      const fields = Object.keys(after).filter((f) => after[f] !== before[f]);
      if (fields.length) commits.push({ client: c.name, fields, before });
      c.lastCommitFields = fields;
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
        const edit = EDITS[pick(EDITS.length)];
        const tag = `s${seed}e${editNo++}`;
        c.lastCommitFields = [];
        edit.run(c.w.KS_ACTIONS, tag);
        edits.push({ tag, client: c.name, fields: c.lastCommitFields, at: commits.length });
      }
    } else if (roll < 0.62) c.page.clock.advance(600);
    else if (roll < 0.72) c.w.KS_STORE.flush();
    else if (roll < 0.78) c.page.clock.advance(61000);
    else if (roll < 0.84) c.offline = !c.offline;
    else if (roll < 0.89) {
      await c.start();
      watchCommits(c);
    } else if (roll < 0.94) await toggleSignIn(c);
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
      for (let t = 0; t < 200 && c.w.KS_STORE.syncState().pushing; t++) await realSleep(2);
      await c.w.KS_STORE.flush();
      dirty += c.w.KS_STORE.dirtyFields().length;
    }
    if (!dirty) break;
  }
  for (const c of clients) await c.w.KS_STORE.hydrate({ force: true });

  return judge({ seed, svc, proxy, clients, edits, commits });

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

async function judge({ seed, clients, edits, commits }) {
  const K = clients[0].w.KS_CLOUD;
  const doc = await K.pull();
  if (!doc.ok) throw new Error(`seed ${seed}: final pull failed: ${doc.error || doc.reason}`);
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
  const edited = new Set(edits.flatMap((e) => e.fields));
  for (const f of edited) {
    if (JSON.stringify(service[f] ?? null) === JSON.stringify(defaults[f])) problems.push(`${f} holds its default though it was written`);
  }
  let lost = 0;
  let overridden = 0;
  let overriddenUnbased = 0;
  const lostTags = [];
  for (const e of edits) {
    // The trace is a bounded log: old entries leave it by design.
    const missing = e.fields.filter((f) => f !== 'trace').filter((f) => !String(JSON.stringify(service[f] ?? null)).includes(`"${e.tag}"`));
    if (!missing.length) continue;
    // The design's rule: another client changed the same field from a copy without this edit,
    // and its later push won.
    const without = (k, f) => k.fields.includes(f) && !k.before[f].includes(`"${e.tag}"`);
    const byRule = missing.every((f) => commits.some((k) => k.client !== e.client && without(k, f)));
    // The same device wrote the field again later from a copy without this edit: after a
    // sign-out and a sign-in whose first pull failed, it edits before it has the account's base.
    const adoptFailedBetween = (i) => commits.some((k, j) => k.adoptFailed && k.client === e.client && j >= e.at && j < i);
    const unbased = !byRule && missing.every((f) => commits.some((k, i) => k.client === e.client && i >= e.at && without(k, f) && adoptFailedBetween(i)));
    if (byRule) overridden++;
    else if (unbased) overriddenUnbased++;
    else { lost++; lostTags.push(`${e.tag}(${missing})`); }
  }
  if (lost) problems.push(`lost edits: ${lostTags.join(' ')}`);
  return { seed, clients: clients.length, edits: edits.length, lost, overridden, overriddenUnbased, problems };
}

module.exports = { runSeed, startProxy, Client };
