'use strict';
// Runs the page's classic scripts under node: each page gets a fresh vm context with a
// Web Storage that behaves like the browser's (string values, quota, failures on demand),
// a controllable clock with fake timers, and the scripts loaded in page order.
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const SRC = path.join(__dirname, '..', '..', 'src');

class QuotaExceededError extends Error {
  constructor() {
    super("Failed to execute 'setItem' on 'Storage': Setting the value exceeded the quota.");
    this.name = 'QuotaExceededError';
    this.code = 22;
  }
}

// A Storage with the browser's semantics. Size is counted as WebKit does: two bytes per
// UTF-16 code unit of key and value. `failWrites` makes every write throw: 'quota' or 'unavailable'.
function createStorage({ quotaBytes = 5 * 1024 * 1024, initial = {} } = {}) {
  const map = new Map(Object.entries(initial).map(([k, v]) => [String(k), String(v)]));
  const control = { failWrites: null, failReads: false, writes: 0 };
  const used = () => { let n = 0; for (const [k, v] of map) n += 2 * (k.length + v.length); return n; };
  const failure = () => control.failWrites === 'quota' ? new QuotaExceededError()
    : Object.assign(new Error('The operation is insecure.'), { name: 'SecurityError' });
  const storage = {
    get length() { return map.size; },
    key(i) { return Array.from(map.keys())[i] ?? null; },
    getItem(k) {
      if (control.failReads) throw failure();
      k = String(k);
      return map.has(k) ? map.get(k) : null;
    },
    setItem(k, v) {
      k = String(k); v = String(v);
      if (control.failWrites) throw failure();
      const before = map.has(k) ? 2 * (k.length + map.get(k).length) : 0;
      if (used() - before + 2 * (k.length + v.length) > quotaBytes) throw new QuotaExceededError();
      map.set(k, v);
      control.writes++;
    },
    removeItem(k) { if (control.failWrites) throw failure(); map.delete(String(k)); },
    clear() { if (control.failWrites) throw failure(); map.clear(); },
  };
  return { storage, control, dump: () => Object.fromEntries(map), bytesUsed: used };
}

// A clock the test moves by hand. Date, setTimeout and setInterval inside the page follow it.
function createClock(start) {
  let now = typeof start === 'number' ? start : new Date(start || '2026-12-15T09:00:00').getTime();
  let nextId = 1;
  const timers = new Map();
  const RealDate = Date;
  function FakeDate(...args) {
    if (!new.target) return new RealDate(now).toString();
    return args.length ? new RealDate(...args) : new RealDate(now);
  }
  FakeDate.prototype = RealDate.prototype;
  FakeDate.now = () => now;
  FakeDate.parse = RealDate.parse;
  FakeDate.UTC = RealDate.UTC;
  const schedule = (fn, ms, args, repeat) => {
    const id = nextId++;
    const delay = Math.max(0, Number(ms) || 0);
    timers.set(id, { fn, at: now + delay, every: repeat ? Math.max(1, delay) : 0, args });
    return id;
  };
  const clear = (id) => { timers.delete(id); };
  const api = {
    Date: FakeDate,
    now: () => now,
    setTimeout: (fn, ms, ...args) => schedule(fn, ms, args, false),
    setInterval: (fn, ms, ...args) => schedule(fn, ms, args, true),
    clearTimeout: clear,
    clearInterval: clear,
    pending: () => timers.size,
    set(t) { now = typeof t === 'number' ? t : new RealDate(t).getTime(); },
    // Moves time forward, firing due timers in order of their due time.
    advance(ms) {
      const end = now + ms;
      for (;;) {
        let due = null;
        for (const [id, t] of timers) if (t.at <= end && (!due || t.at < due[1].at)) due = [id, t];
        if (!due) break;
        const [id, t] = due;
        now = Math.max(now, t.at);
        if (t.every) t.at += t.every; else timers.delete(id);
        t.fn(...t.args);
      }
      now = end;
    },
  };
  return api;
}

// The scripts behind KS_STORE and behind KS_ACTIONS, in page order: tests load these lists
// rather than naming the parts.
const STORE_SCRIPTS = ['js/sync-engine.js', 'js/store.js'];
const ACTIONS_SCRIPTS = ['js/actions-base.js', 'js/actions-tasks.js', 'js/actions-records.js',
  'js/actions-projects.js', 'js/actions-courses.js', 'js/actions-trash.js', 'js/actions.js'];

// Loads classic scripts (paths below src/, e.g. 'js/store.js') into a fresh page context,
// after the page kit's shared rules (js/util.js), which every page loads first.
// Returns { window, storage, clock, console, load(more) } — `window` is the context's global.
function loadPage(scripts = [], opts = {}) {
  const store = opts.storageControl || createStorage(opts.storage);
  const clock = opts.clock || createClock(opts.now);
  const logs = { log: [], warn: [], error: [] };
  const pageConsole = {
    log: (...a) => logs.log.push(a), info: (...a) => logs.log.push(a), debug: () => {},
    warn: (...a) => logs.warn.push(a), error: (...a) => logs.error.push(a),
  };
  const sandbox = {
    console: pageConsole,
    localStorage: store.storage,
    Date: clock.Date,
    setTimeout: clock.setTimeout, setInterval: clock.setInterval,
    clearTimeout: clock.clearTimeout, clearInterval: clock.clearInterval,
    queueMicrotask, structuredClone, Promise, JSON, Math, URL, URLSearchParams,
    TextEncoder, TextDecoder, Intl,
    ...(opts.globals || {}),
  };
  sandbox.window = sandbox;
  sandbox.self = sandbox;
  sandbox.globalThis = sandbox;
  const context = vm.createContext(sandbox);
  const load = (list) => {
    for (const rel of [].concat(list)) {
      const file = path.join(SRC, rel);
      vm.runInContext(fs.readFileSync(file, 'utf8'), context, { filename: file });
    }
  };
  load(['js/util.js'].concat(scripts));
  return { window: context, storage: store, clock, console: logs, load };
}

// Values created inside a vm context have that context's prototypes; this copies them into
// plain values of the test's realm so deepStrictEqual compares contents only.
const plain = (v) => (v === undefined ? undefined : JSON.parse(JSON.stringify(v)));

module.exports = { STORE_SCRIPTS, ACTIONS_SCRIPTS, loadPage, createStorage, createClock, plain, QuotaExceededError, SRC };
