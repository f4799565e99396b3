// uses: KS_UTIL; optional: KS_CLOUD, KS_SYNC_MERGE, KS_SYNC_BASE
// Payload store: the one owner of the user's synced data on this page. Keeps the payload in
// memory, mirrors it to Web Storage on every commit, tracks which sync fields changed locally
// (the dirty set) and the service watermark `baseTs`, and tells subscribers after each change.
// Publishes KS_STORE.
(function () {
  'use strict';

  var PAYLOAD_KEY = 'kestrin_payload_v1';
  var META_KEY = 'kestrin_sync_meta_v1';
  var PUSH_DEBOUNCE_MS = 500;
  var BACKGROUND_PULL_MS = 60000;

  // Contract order shared with the service and the other clients: append only, never reorder.
  var SYNC_FIELDS = Object.freeze([
    'todos', 'themeLines', 'trace', 'memos', 'invite', 'goals', 'quoteLikes', 'quoteLiked',
    'quoteComments', 'userQuotes', 'quoteHistory', 'filter', 'tlFilter', 'fission', 'community',
    'mine', 'tabbarConfig', 'theme', 'memberInfo', 'countdowns', 'courses', 'pomodoro',
    'birthdays', 'trash',
  ]);

  function isSyncField(key) { return SYNC_FIELDS.indexOf(key) !== -1; }

  function defaultMine() {
    return {
      nickname: '', signature: '', avatar: '', phoneMasked: '', birthday: '', gender: 0,
      occupation: '', shortId: '', todoTags: [], projectStyles: {},
    };
  }

  // A new object every call: no caller may share a default with another.
  function defaults() {
    return {
      todos: [], themeLines: [], trace: [], memos: [],
      invite: { code: '', count: 0, days: 0 },
      goals: [], quoteLikes: {}, quoteLiked: {}, quoteComments: {}, userQuotes: [],
      quoteHistory: [], filter: 'all', tlFilter: 'active', fission: null, community: null,
      mine: defaultMine(), tabbarConfig: [], theme: 'dark', memberInfo: null, countdowns: [],
      courses: null, pomodoro: null, birthdays: [], trash: [],
    };
  }

  function isPlainObject(v) { return v !== null && typeof v === 'object' && !Array.isArray(v); }

  // Copies own keys onto target. Defining keeps a stored "__proto__" key as ordinary data
  // instead of letting it replace the payload's prototype.
  function overlay(target, source) {
    Object.keys(source).forEach(function (key) {
      Object.defineProperty(target, key, {
        value: source[key], enumerable: true, writable: true, configurable: true,
      });
    });
    return target;
  }

  // ---- Web Storage access (absent, blocked or full storage never throws out of here) ----

  function storageArea() {
    try { return window.localStorage || null; } catch (e) { return null; }
  }

  // Returns null on success, or the error that stopped the write.
  function tryWrite(key, value) {
    try {
      var area = storageArea();
      if (!area) return unavailableError();
      area.setItem(key, value);
      return null;
    } catch (e) {
      return e || new Error('write failed');
    }
  }

  function tryRemove(key) {
    try {
      var area = storageArea();
      if (!area) return unavailableError();
      area.removeItem(key);
      return null;
    } catch (e) {
      return e || new Error('remove failed');
    }
  }

  function unavailableError() {
    var e = new Error('Web Storage is not available');
    e.name = 'SecurityError';
    return e;
  }

  // ---- state ----

  var payload = defaults();
  var hydrated = false;
  var pushing = false;
  var pushTimer = null;
  var subscribers = [];
  var syncListeners = [];
  var lastSync = { at: 0, ok: false, reason: '', pending: false };
  var baseTs = 0;
  var dirty = [];
  var seeded = false;
  // The identity the watermark, the fingerprints and the stored payload's sync state belong
  // to: { uid, service } once bound; LEGACY for metadata written before it named its owner;
  // null when nothing was synced yet (a fresh start or after reset).
  var LEGACY = 'legacy';
  var owner = null;
  // Bumped at every account boundary (reset, adoptIdentity): sync work started before it
  // must not touch the dirty set or the watermark that belong to the new identity.
  var epoch = 0;
  // Set while the latest write to Web Storage failed: { at, kind: 'quota'|'unavailable',
  // message }. The memory copy stays authoritative, but a restart would lose every change
  // since, so the frame shows it (via syncState().persistError or persistError()) until a
  // later write succeeds.
  var persistError = null;
  // True while Web Storage holds an older payload than memory. The stored metadata must keep
  // describing the stored payload: a newer watermark beside an older payload would make the
  // next start keep stale data and push it over what the service already has.
  var storedPayloadStale = false;

  function isQuotaError(e) {
    return !!e && (e.name === 'QuotaExceededError' || e.name === 'NS_ERROR_DOM_QUOTA_REACHED' ||
      e.code === 22 || e.code === 1014);
  }

  function describeFailure(e) {
    return {
      at: Date.now(),
      kind: isQuotaError(e) ? 'quota' : 'unavailable',
      message: String((e && e.message) || e),
    };
  }

  // One console error per episode; the report is cleared by the next successful write.
  // Returns true when the report appeared or went away.
  function notePersistOutcome(error) {
    var before = persistError;
    if (error) {
      if (!before) {
        persistError = describeFailure(error);
        console.error('[store] 本地保存失败，更改只保存在内存中', error);
      }
    } else {
      persistError = null;
    }
    return !!before !== !!persistError;
  }

  // ---- unreadable stored data ----
  // Stored text that does not parse to an object, and sync fields of the wrong type, load as
  // defaults; the first commit would then overwrite them. Each is first copied verbatim under
  // its own side key ("kestrin_unreadable_payload_<ms>" for the whole text,
  // "kestrin_unreadable_<field>_<ms>" for a field's JSON), and the stored payload is not
  // written until every copy is. A text already kept under a side key is not kept twice.
  var ASIDE_PREFIX = 'kestrin_unreadable_';
  // Fields whose stored value must be of this kind (or null); the carried-through fields the
  // desktop never writes are not checked.
  var FIELD_SHAPES = {
    todos: 'array', themeLines: 'array', trace: 'array', memos: 'array', goals: 'array',
    userQuotes: 'array', countdowns: 'array', birthdays: 'array', trash: 'array',
    invite: 'object', quoteLikes: 'object', quoteLiked: 'object', quoteComments: 'object',
    mine: 'object', courses: 'object', pomodoro: 'object',
  };
  var asidePending = [];
  var keptThisLoad = [];

  function wrongShape(name, value) {
    var shape = FIELD_SHAPES[name];
    if (!shape || value == null) return false;
    return shape === 'array' ? !Array.isArray(value) : !isPlainObject(value);
  }

  function storedKeys() {
    var area = storageArea();
    var keys = [];
    try {
      for (var i = 0; area && i < area.length; i++) keys.push(area.key(i));
    } catch (e) { /* what could be listed is enough */ }
    return keys;
  }

  function keptAside() {
    return storedKeys().filter(function (key) { return key && key.indexOf(ASIDE_PREFIX) === 0; })
      .map(function (key) { return { key: key, text: KS_UTIL.readText(key) }; })
      .concat(asidePending.map(function (p) { return { key: p.key, text: p.text }; }));
  }

  function keepAside(what, text) {
    if (!/\S/.test(text)) return;
    var kept = keptAside();
    if (kept.some(function (k) { return k.text === text; })) return;
    var key = ASIDE_PREFIX + what + '_' + Date.now();
    for (var n = 2; kept.some(function (k) { return k.key === key; }); n++) key = ASIDE_PREFIX + what + '_' + Date.now() + '_' + n;
    asidePending.push({ key: key, text: text });
    keptThisLoad.push(key);
  }

  // Returns null once every copy is written, or the error that stopped one.
  function writeAsides() {
    while (asidePending.length) {
      var error = tryWrite(asidePending[0].key, asidePending[0].text);
      if (error) return error;
      asidePending.shift();
    }
    return null;
  }

  // ---- loading ----

  // The payload, plus the sync fields that could not be used as stored (all of them when the
  // text itself is unreadable).
  function loadPayload() {
    var raw = KS_UTIL.readText(PAYLOAD_KEY);
    var stored;
    try { stored = raw == null ? null : JSON.parse(raw); } catch (e) { stored = undefined; }
    if (!isPlainObject(stored)) {
      if (stored === null) return { payload: defaults(), unusable: [] };
      keepAside('payload', raw);
      return { payload: defaults(), unusable: SYNC_FIELDS.slice() };
    }
    var unusable = SYNC_FIELDS.filter(function (name) { return wrongShape(name, stored[name]); });
    unusable.forEach(function (name) { keepAside(name, JSON.stringify(stored[name])); });
    return { payload: overlay(defaults(), stored), unusable: unusable };
  }

  function isCorruptedGoalName(name) {
    var text = String(name == null ? '' : name).trim();
    return text === '' || text.indexOf('_id_') === 0 || /^[0-9a-f]{24}$/i.test(text);
  }

  function isCorruptedGoal(goal) {
    return isPlainObject(goal) && isCorruptedGoalName(goal.name);
  }

  function hasCorruptedGoal(p) {
    return Array.isArray(p.goals) && p.goals.some(isCorruptedGoal);
  }

  // Leftover identifiers from old migrations must never be shown as goal names.
  function blankCorruptedGoalNames(p) {
    if (!Array.isArray(p.goals) || !p.goals.some(isCorruptedGoal)) return;
    p.goals = p.goals.map(function (goal) {
      return isCorruptedGoal(goal) ? overlay(overlay({}, goal), { name: '' }) : goal;
    });
  }

  function loadMeta() {
    var meta = KS_UTIL.readJson(META_KEY, undefined);
    if (!isPlainObject(meta)) {
      baseTs = 0; dirty = []; seeded = false; owner = null;
      return;
    }
    if (!Object.prototype.hasOwnProperty.call(meta, 'uid')) owner = LEGACY;
    else if (typeof meta.uid === 'string' && meta.uid && typeof meta.service === 'string') owner = { uid: meta.uid, service: meta.service };
    else owner = null;
    var ts = Number(meta.baseTs);
    baseTs = Number.isFinite(ts) ? ts : 0;
    dirty = [];
    if (Array.isArray(meta.dirty)) {
      meta.dirty.forEach(function (name) {
        if (isSyncField(name) && dirty.indexOf(name) === -1) dirty.push(name);
      });
    }
    seeded = meta.seeded !== false;
  }

  function saveMeta() {
    seeded = true;
    if (storedPayloadStale) return null;
    var meta = { baseTs: baseTs, dirty: dirty.slice(), seeded: true };
    // Metadata of an earlier version stays unmarked until its first pull releases it.
    if (owner !== LEGACY) {
      meta.uid = owner ? owner.uid : null;
      meta.service = owner ? owner.service : null;
    }
    return tryWrite(META_KEY, JSON.stringify(meta));
  }

  function load() {
    var loaded = loadPayload();
    payload = loaded.payload;
    blankCorruptedGoalNames(payload);
    loadMeta();
    bindBase();
    writeAsides();
    // Fields that could not be read hold nothing to protect or push: the next pull adopts the
    // service's whole document, and they are no longer local edits.
    if (loaded.unusable.length) {
      baseTs = 0;
      dirty = dirty.filter(function (name) { return loaded.unusable.indexOf(name) === -1; });
      saveMeta();
    }
    // Goals with broken names must be replaced by the service's copy at the next pull, so
    // they are neither pushed nor protected as local edits.
    if (hasCorruptedGoal(payload)) {
      baseTs = 0;
      dirty = dirty.filter(function (name) { return name !== 'goals'; });
      saveMeta();
    }
  }

  // ---- notification ----

  function notifySubscribers() {
    var current = payload;
    subscribers.slice().forEach(function (fn) {
      try {
        fn(current);
      } catch (e) {
        console.error('[store] 订阅回调出错', e);
      }
    });
  }

  function syncState() {
    return {
      hydrated: hydrated,
      pushing: pushing,
      pending: !!lastSync.pending,
      at: lastSync.at,
      ok: lastSync.ok,
      reason: lastSync.reason,
      persistError: persistError ? overlay({}, persistError) : null,
    };
  }

  function notifySync() {
    var snapshot = syncState();
    syncListeners.slice().forEach(function (fn) {
      try { fn(snapshot); } catch (e) { /* sync listeners must not disturb each other */ }
    });
  }

  function addListener(list, fn) {
    if (typeof fn !== 'function') return function () {};
    list.push(fn);
    return function () {
      for (var i = list.length - 1; i >= 0; i--) if (list[i] === fn) list.splice(i, 1);
    };
  }

  // ---- writing ----

  function persist() {
    // The unreadable stored text is overwritten only once its copy is kept.
    var error = writeAsides();
    try {
      if (!error) error = tryWrite(PAYLOAD_KEY, JSON.stringify(payload));
    } catch (e) {
      error = e;
    }
    storedPayloadStale = !!error;
    var metaError = saveMeta();
    if (notePersistOutcome(error || metaError)) notifySync();
  }

  // ---- sync engine ----

  // The cloud client when it offers the sync calls; absent in pages that run without one.
  function cloud() {
    var c = window.KS_CLOUD;
    return c && typeof c.pull === 'function' && typeof c.push === 'function' ? c : null;
  }
  function cloudIdentity() {
    var c = cloud();
    return c && typeof c.identity === 'function' ? c.identity() : 0;
  }

  // The identity requests are made for: the uid and the service address, or null while the
  // cloud client has none.
  function identityInEffect() {
    var c = cloud();
    var st = c && typeof c.status === 'function' ? c.status() : null;
    if (!st || !st.uid) return null;
    return { uid: String(st.uid), service: String(st.env || '').trim().replace(/\/+$/, '') };
  }
  function sameIdentity(a, b) {
    return isPlainObject(a) && isPlainObject(b) && a.uid === b.uid && a.service === b.service;
  }
  function bindBase() { withBase('bindTo', isPlainObject(owner) ? owner.service + ' ' + owner.uid : null); }
  function bindTo(id) {
    owner = { uid: id.uid, service: id.service };
    bindBase();
  }

  // Metadata of an earlier version names no identity: its dirty set still marks this
  // computer's unpushed edits and is kept, but its watermark and fingerprints may belong to
  // another account (a token shared between data folders), so they start over and the next
  // pull adopts the service's document for every field not changed here.
  function releaseLegacyBase() {
    if (owner !== LEGACY && !(owner === null && baseTs !== 0)) return;
    console.warn('[store] 同步记录未注明所属账号，水位与指纹重新开始');
    owner = null;
    baseTs = 0;
    withBase('forget');
    saveMeta();
  }

  // Any commit that does not say otherwise: one flush 500 ms after the last of a burst.
  // `keepPending`: a push already waiting is not put off again. Pulls use it, so pulls
  // repeated faster than the delay (the refresh button pressed again and again, or the
  // background pull meeting a burst) can never hold the push back indefinitely.
  function schedulePush(keepPending) {
    if (!window.KS_CLOUD) return;
    lastSync.pending = true;
    notifySync();
    if (pushTimer !== null && keepPending) return;
    if (pushTimer !== null) clearTimeout(pushTimer);
    pushTimer = setTimeout(function () {
      pushTimer = null;
      // Through the published object, so the one flush in use is the one that runs.
      Promise.resolve(KS_UTIL.callOptional('KS_STORE', 'flush')).catch(function () { /* in lastSync */ });
    }, PUSH_DEBOUNCE_MS);
  }

  function setLastSync(ok, reason) {
    lastSync = { at: Date.now(), ok: ok, reason: reason, pending: false };
  }

  // ---- record-level merge ----
  // Lists of records are merged per record against fingerprints of the version last agreed
  // with the service (KS_SYNC_MERGE, KS_SYNC_BASE). Without those scripts every field keeps
  // the whole-field rule.

  function recordMerge() {
    var m = window.KS_SYNC_MERGE;
    var b = window.KS_SYNC_BASE;
    return m && b && typeof m.mergeRecords === 'function' ? { merge: m, base: b } : null;
  }

  function withBase(name) {
    var r = recordMerge();
    if (r) r.base[name].apply(null, Array.prototype.slice.call(arguments, 1));
  }

  // One unpushed field put back over the service's: per record for lists of records,
  // otherwise the whole local value.
  function localOver(doc, name) {
    var r = recordMerge();
    if (r && r.merge.isRecordField(name)) {
      var records = r.merge.mergeRecords(payload[name], doc[name], r.base.agreedFor(name, baseTs), r.base.sentFor(name));
      if (records !== undefined) return records;
    }
    return payload[name];
  }

  // Defaults, overlaid with the service document, with the local unpushed fields put back.
  // Local keys that are not sync fields never travel, so they stay as they are.
  function mergedPayload(doc) {
    var next = defaults();
    Object.keys(payload).forEach(function (key) {
      if (!isSyncField(key)) overlay(next, pick(payload, key));
    });
    overlay(next, doc);
    dirty.forEach(function (name) {
      if (name === 'goals' && Array.isArray(doc.goals) && hasCorruptedGoal(payload)) return;
      next[name] = localOver(doc, name);
    });
    return next;
  }

  // Signing in to an account that has a document: nothing of this computer was agreed with
  // it, so every local record joins the account's records (the local version where both hold
  // one id); other fields follow the account unless changed here and not yet pushed.
  function adoptedPayload(doc) {
    var next = mergedPayload(doc);
    var r = recordMerge();
    if (!r) return next;
    r.merge.RECORD_FIELDS.forEach(function (name) {
      if (name === 'goals' && Array.isArray(doc.goals) && hasCorruptedGoal(payload)) return;
      var records = r.merge.mergeRecords(payload[name], doc[name], new Map(), null);
      if (records !== undefined) next[name] = records;
    });
    return next;
  }

  function isDefault(name) {
    return payload[name] === undefined || JSON.stringify(payload[name]) === JSON.stringify(defaults()[name]);
  }

  function pick(source, key) {
    var one = {};
    Object.defineProperty(one, key, { value: source[key], enumerable: true, writable: true, configurable: true });
    return one;
  }

  // Pull and merge. Answers null (no base) or { serviceTs, identity } for the identity the
  // merge was made with. `epochAtStart` pins the merge to the store generation it began in.
  // Sync state of another identity is never used: the watermark is sent only for the identity
  // it was taken with, and a reply for another one is adopted as on a sign-in.
  function pullAndMerge(epochAtStart) {
    var c = cloud();
    if (!c) return Promise.resolve(null);
    releaseLegacyBase();
    var trusted = sameIdentity(owner, identityInEffect());
    var opts = trusted && baseTs > 0 ? { since: baseTs } : undefined;
    return Promise.resolve(c.pull(opts)).then(function (r) {
      if (epochAtStart !== epoch) return null;
      if (!r || !r.ok) return null;
      var identity = typeof r.identity === 'number' ? r.identity : cloudIdentity();
      if (identity !== cloudIdentity()) return null;
      var id = identityInEffect();
      if (!id) return null;
      if (owner !== null && !sameIdentity(owner, id)) {
        console.warn('[store] 本机同步记录属于另一账号或服务，按登录合并处理，水位与指纹重新开始', owner, id);
        adoptReply(r, id);
        notifySync();
        return { serviceTs: baseTs, identity: identity };
      }
      if (owner === null) bindTo(id);
      var serviceTs = Number(r.updatedAt);
      if (!Number.isFinite(serviceTs)) serviceTs = 0;
      var doc = isPlainObject(r.data) ? r.data : null;
      var merging = doc && serviceTs > baseTs;
      if (merging) {
        payload = mergedPayload(doc);
        persist();
        notifySubscribers();
        withBase('agree', doc, serviceTs, baseTs);
        withBase('settleSent', serviceTs);
      } else if (serviceTs !== baseTs) {
        withBase('agree', {}, serviceTs, baseTs, []);
      }
      baseTs = serviceTs;
      hydrated = true;
      saveMeta();
      notifySync();
      return { serviceTs: serviceTs, identity: identity };
    });
  }

  function hydrate(opts) {
    if (!cloud() || switchMark) return Promise.resolve(false);
    startBackgroundPull();
    if (hydrated && !(opts && opts.force)) return Promise.resolve(true);
    var started = epoch;
    return pullAndMerge(started).then(function (merged) {
      if (merged && dirty.length && started === epoch) schedulePush(true);
      return !!merged;
    }, function () { return false; });
  }

  // Every sync field in contract order, plus the text of each as sent, so that after the
  // push only the fields still holding the sent value leave the dirty set.
  function snapshotForPush() {
    var data = {};
    var sent = {};
    SYNC_FIELDS.forEach(function (name) {
      if (payload[name] === undefined) return;
      data[name] = payload[name];
      sent[name] = JSON.stringify(payload[name]);
    });
    return { data: data, sent: sent, dirty: dirty.slice() };
  }

  function stillAsSent(name, sent) {
    return Object.prototype.hasOwnProperty.call(sent, name) && JSON.stringify(payload[name]) === sent[name];
  }

  var MAX_CONFLICT_RETRIES = 3;
  var flushRun = null;
  var flushWanted = false;

  function flush() {
    if (flushRun) { flushWanted = true; return Promise.resolve({ ok: false, reason: 'busy' }); }
    var c = cloud();
    if (!c) return Promise.resolve({ ok: false, reason: 'unavailable' });
    if (switchMark) return Promise.resolve({ ok: false, reason: 'switching' });
    if (!c.isConfigured()) return Promise.resolve({ ok: false, reason: 'disabled' });
    startBackgroundPull();
    var run = { epoch: epoch };
    flushRun = run;
    flushWanted = false;
    pushing = true;
    lastSync.pending = false;
    notifySync();
    var wasHydrated = hydrated;
    var current = function () { return flushRun === run && run.epoch === epoch; };
    return attemptFlush(run, wasHydrated, 0, current).catch(function (e) {
      if (!current()) return { ok: false, reason: 'identity-changed' };
      var reason = String((e && e.message) || e);
      setLastSync(false, reason);
      return { ok: false, reason: reason };
    }).then(function (result) {
      if (flushRun === run) {
        flushRun = null;
        pushing = false;
        notifySync();
        if (result.ok && dirty.length) schedulePush();
        else if (flushWanted && dirty.length) schedulePush();
      }
      return result;
    });
  }

  function attemptFlush(run, wasHydrated, conflicts, current) {
    return pullAndMerge(run.epoch).then(function (merged) {
      if (!current()) return { ok: false, reason: 'identity-changed' };
      if (!merged) {
        var reason = wasHydrated || conflicts ? 'rebase-failed' : 'no-base';
        setLastSync(false, reason);
        return { ok: false, reason: reason };
      }
      if (!dirty.length) {
        setLastSync(true, '');
        return { ok: true, reason: 'clean' };
      }
      var snap = snapshotForPush();
      withBase('noteSent', snap.data, snap.dirty, baseTs);
      return Promise.resolve(cloud().push(snap.data, Date.now(), {
        baseUpdatedAt: merged.serviceTs, identity: merged.identity,
      })).then(function (r) {
        if (!current() || cloudIdentity() !== merged.identity) return { ok: false, reason: 'identity-changed' };
        if (r && r.ok) return pushed(r, snap);
        if (r && r.conflict && conflicts < MAX_CONFLICT_RETRIES) {
          return attemptFlush(run, true, conflicts + 1, current);
        }
        var why = (r && (r.error || r.reason)) || 'push-failed';
        setLastSync(false, why);
        return { ok: false, reason: why };
      });
    });
  }

  function pushed(r, snap) {
    var ts = Number(r.updatedAt);
    ts = Number.isFinite(ts) && r.updatedAt != null ? ts : Date.now();
    withBase('agree', snap.data, ts, baseTs, snap.dirty);
    withBase('confirmSent');
    baseTs = ts;
    dirty = dirty.filter(function (name) { return !stillAsSent(name, snap.sent); });
    hydrated = true;
    saveMeta();
    setLastSync(true, '');
    return { ok: true, reason: '' };
  }

  // The local payload taken over by the identity `id` as unsynced local data, from its pull
  // reply `r`: after a sign-in, and when the stored sync state turns out to belong to another
  // identity. Nothing of this computer was agreed with that identity.
  function adoptReply(r, id) {
    baseTs = 0;
    withBase('forget');
    bindTo(id);
    var doc = isPlainObject(r.data) ? r.data : null;
    if (doc) {
      payload = adoptedPayload(doc);
      // What now differs from the account's document is what this computer adds to it.
      var theirs = overlay(defaults(), doc);
      dirty = SYNC_FIELDS.filter(function (name) {
        return JSON.stringify(payload[name]) !== JSON.stringify(theirs[name]);
      });
      persist();
      notifySubscribers();
    } else {
      // The local payload becomes the account's first document. Fields still at their
      // defaults carry nothing of the user's, so they are not marked: marked, they would
      // win over what another device of the account pushes before this one can.
      dirty = SYNC_FIELDS.filter(function (name) { return dirty.indexOf(name) !== -1 || !isDefault(name); });
    }
    var ts = Number(r.updatedAt);
    ts = Number.isFinite(ts) ? ts : 0;
    withBase('agree', doc || {}, ts, baseTs);
    baseTs = ts;
    hydrated = true;
    saveMeta();
  }

  function adoptIdentity() {
    var c = cloud();
    if (!c || !c.isConfigured()) return Promise.resolve(false);
    if (pushTimer !== null) { clearTimeout(pushTimer); pushTimer = null; }
    epoch++;
    flushRun = null;
    pushing = false;
    hydrated = false;
    baseTs = 0;
    saveMeta();
    withBase('forget');
    var started = epoch;
    return Promise.resolve(c.pull()).then(function (r) {
      if (started !== epoch) return false;
      if (!r || !r.ok) {
        lastSync = { at: Date.now(), ok: false, reason: 'adopt-pull-failed', pending: dirty.length > 0 };
        notifySync();
        return false;
      }
      var id = identityInEffect();
      if (!id || (typeof r.identity === 'number' && r.identity !== cloudIdentity())) return false;
      adoptReply(r, id);
      startBackgroundPull();
      lastSync = { at: Date.now(), ok: true, reason: '', pending: dirty.length > 0 };
      notifySync();
      if (dirty.length) schedulePush();
      return true;
    }, function () { return false; });
  }

  // Other clients' changes arrive within a minute and dirty fields left by a failed push are
  // retried. Until a first pull has succeeded the timer keeps trying for one (through the
  // cloud client's lazy revive and its spacing): a start-up without network must not leave
  // edits unsent until the user happens to edit again or press refresh.
  // Started by the first sync attempt: a page without a cloud client never runs it.
  var backgroundTimer = null;
  function startBackgroundPull() {
    if (backgroundTimer === null) backgroundTimer = setInterval(backgroundPull, BACKGROUND_PULL_MS);
  }

  function backgroundPull() {
    var c = cloud();
    if (!c || !c.isConfigured() || flushRun || switchMark) return;
    hydrate({ force: true });
  }

  function commit(patch, opts) {
    var changes = isPlainObject(patch) ? patch : {};
    payload = overlay(overlay({}, payload), changes);
    Object.keys(changes).forEach(function (key) {
      if (isSyncField(key) && dirty.indexOf(key) === -1) dirty.push(key);
    });
    persist();
    notifySubscribers();
    if (!(opts && opts.sync === false)) schedulePush();
  }

  function field(key) {
    var value = payload[key];
    return value == null ? defaults()[key] : value;
  }

  // ---- identity switch (sign-out, change of service address) ----
  // From beginSwitch until reset (or endSwitch when no reset follows) nothing syncs: the
  // identity changes under the payload, and a push or pull then would carry the old payload
  // into the new identity. What is committed meanwhile is the user's new work: reset keeps it
  // as unsynced local data of the new identity.
  var switchMark = null;
  function beginSwitch() {
    if (pushTimer !== null) { clearTimeout(pushTimer); pushTimer = null; }
    epoch++;
    flushRun = null;
    pushing = false;
    switchMark = { payload: payload };
  }
  function endSwitch() {
    if (!switchMark) return;
    switchMark = null;
    if (dirty.length) schedulePush();
  }

  // The sync fields as committed since `before`: lists of records keep only the records added
  // or changed since, other fields their whole new value.
  function changesSince(before) {
    var r = recordMerge();
    var out = {};
    SYNC_FIELDS.forEach(function (name) {
      var now = payload[name];
      if (JSON.stringify(now) === JSON.stringify(before[name])) return;
      if (r && r.merge.isRecordField(name) && Array.isArray(now)) {
        var was = new Map();
        (Array.isArray(before[name]) ? before[name] : []).forEach(function (rec) {
          if (isPlainObject(rec) && rec.id != null) was.set(String(rec.id), JSON.stringify(rec));
        });
        var added = now.filter(function (rec) {
          return !isPlainObject(rec) || rec.id == null || was.get(String(rec.id)) !== JSON.stringify(rec);
        });
        if (added.length) out[name] = added;
      } else {
        out[name] = now;
      }
    });
    return out;
  }

  // Account boundary: forget the local data and every piece of sync bookkeeping, keeping only
  // what was committed while the switch ran.
  function reset() {
    if (pushTimer !== null) { clearTimeout(pushTimer); pushTimer = null; }
    var carried = switchMark ? changesSince(switchMark.payload) : {};
    switchMark = null;
    epoch++;
    flushRun = null;
    pushing = false;
    payload = overlay(defaults(), carried);
    hydrated = false;
    baseTs = 0;
    dirty = Object.keys(carried);
    seeded = false;
    owner = null;
    lastSync = { at: 0, ok: false, reason: '', pending: false };
    withBase('forget');
    bindBase();
    if (dirty.length) {
      console.warn('[store] 切换身份期间的更改已保留到新身份', dirty);
      persist();
    } else {
      // A failed removal would bring the old account's data back at the next start.
      var payloadError = writeAsides() || tryRemove(PAYLOAD_KEY);
      storedPayloadStale = !!payloadError;
      notePersistOutcome(tryRemove(META_KEY) || payloadError);
    }
    notifySubscribers();
    notifySync();
    return Promise.resolve();
  }

  load();

  window.KS_STORE = {
    SYNC_FIELDS: SYNC_FIELDS,
    defaults: defaults,
    read: function () { return payload; },
    field: field,
    commit: commit,
    subscribe: function (fn) { return addListener(subscribers, fn); },
    reset: reset,
    hydrate: hydrate,
    flush: flush,
    adoptIdentity: adoptIdentity,
    beginSwitch: beginSwitch,
    endSwitch: endSwitch,
    isHydrated: function () { return hydrated; },
    onSync: function (fn) { return addListener(syncListeners, fn); },
    syncState: syncState,
    persistError: function () { return persistError ? overlay({}, persistError) : null; },
    // Bookkeeping the sync engine and the tests read; copies, never the live list.
    dirtyFields: function () { return dirty.slice(); },
    baseTs: function () { return baseTs; },
    isSeeded: function () { return seeded; },
    // Stored data kept aside because it could not be read: every copy as {key, text}, and
    // the keys first kept while this page loaded (the user is told about those once).
    keptAside: keptAside,
    keptThisLoad: function () { return keptThisLoad.slice(); },
  };
})();
