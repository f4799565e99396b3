// uses: KS_UTIL, KS_SYNC_ENGINE
// Payload store: the one owner of the user's synced data on this page. Keeps the payload in
// memory, mirrors it to Web Storage on every commit, tracks which sync fields changed locally
// (the dirty set) and the service watermark `baseTs`, and tells subscribers after each change.
// Syncing with the service is the sync engine's (KS_SYNC_ENGINE), created here over that state.
// Publishes KS_STORE.
(function () {
  'use strict';

  var PAYLOAD_KEY = 'kestrin_payload_v1';
  var META_KEY = 'kestrin_sync_meta_v1';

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

  var isPlainObject = KS_UTIL.isPlainObject;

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

  // The state the sync engine shares: the payload, the dirty set, the watermark `baseTs` and
  // the identity they belong to (`owner`: { uid, service } once bound; KS_SYNC_ENGINE.LEGACY
  // for metadata written before it named its owner; null when nothing was synced yet, as on a
  // fresh start or after reset). Replaced member by member, never as a whole.
  var state = { payload: defaults(), dirty: [], baseTs: 0, owner: null };
  var LEGACY = KS_SYNC_ENGINE.LEGACY;
  var subscribers = [];
  var syncListeners = [];
  var seeded = false;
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
      state.baseTs = 0; state.dirty = []; seeded = false; state.owner = null;
      return;
    }
    if (!Object.prototype.hasOwnProperty.call(meta, 'uid')) state.owner = LEGACY;
    else if (typeof meta.uid === 'string' && meta.uid && typeof meta.service === 'string') state.owner = { uid: meta.uid, service: meta.service };
    else state.owner = null;
    var ts = Number(meta.baseTs);
    state.baseTs = Number.isFinite(ts) ? ts : 0;
    state.dirty = [];
    if (Array.isArray(meta.dirty)) {
      meta.dirty.forEach(function (name) {
        if (isSyncField(name) && state.dirty.indexOf(name) === -1) state.dirty.push(name);
      });
    }
    seeded = meta.seeded !== false;
  }

  function saveMeta() {
    seeded = true;
    if (storedPayloadStale) return null;
    var meta = { baseTs: state.baseTs, dirty: state.dirty.slice(), seeded: true };
    // Metadata of an earlier version stays unmarked until its first pull releases it.
    if (state.owner !== LEGACY) {
      meta.uid = state.owner ? state.owner.uid : null;
      meta.service = state.owner ? state.owner.service : null;
    }
    return tryWrite(META_KEY, JSON.stringify(meta));
  }

  function load() {
    var loaded = loadPayload();
    state.payload = loaded.payload;
    blankCorruptedGoalNames(state.payload);
    loadMeta();
    engine.bindBase();
    writeAsides();
    // Fields that could not be read hold nothing to protect or push: the next pull adopts the
    // service's whole document, and they are no longer local edits.
    if (loaded.unusable.length) {
      state.baseTs = 0;
      state.dirty = state.dirty.filter(function (name) { return loaded.unusable.indexOf(name) === -1; });
      saveMeta();
    }
    // Goals with broken names must be replaced by the service's copy at the next pull, so
    // they are neither pushed nor protected as local edits.
    if (hasCorruptedGoal(state.payload)) {
      state.baseTs = 0;
      state.dirty = state.dirty.filter(function (name) { return name !== 'goals'; });
      saveMeta();
    }
  }

  // ---- notification ----

  function notifySubscribers() {
    var current = state.payload;
    subscribers.slice().forEach(function (fn) {
      try {
        fn(current);
      } catch (e) {
        console.error('[store] 订阅回调出错', e);
      }
    });
  }

  function syncState() {
    return overlay(engine.status(), { persistError: persistError ? overlay({}, persistError) : null });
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
      if (!error) error = tryWrite(PAYLOAD_KEY, JSON.stringify(state.payload));
    } catch (e) {
      error = e;
    }
    storedPayloadStale = !!error;
    var metaError = saveMeta();
    if (notePersistOutcome(error || metaError)) notifySync();
  }

  function commit(patch, opts) {
    var changes = isPlainObject(patch) ? patch : {};
    state.payload = overlay(overlay({}, state.payload), changes);
    Object.keys(changes).forEach(function (key) {
      if (isSyncField(key) && state.dirty.indexOf(key) === -1) state.dirty.push(key);
    });
    persist();
    notifySubscribers();
    if (!(opts && opts.sync === false)) engine.schedulePush();
  }

  function field(key) {
    var value = state.payload[key];
    return value == null ? defaults()[key] : value;
  }

  // Account boundary: forget the local data and every piece of sync bookkeeping, keeping only
  // what was committed while the switch ran.
  function reset() {
    var carried = engine.resetRun();
    state.payload = overlay(defaults(), carried);
    state.baseTs = 0;
    state.dirty = Object.keys(carried);
    seeded = false;
    state.owner = null;
    engine.forgetBase();
    if (state.dirty.length) {
      console.warn('[store] 切换身份期间的更改已保留到新身份', state.dirty);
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

  var engine = KS_SYNC_ENGINE.create({
    state: state, SYNC_FIELDS: SYNC_FIELDS, defaults: defaults, isSyncField: isSyncField,
    overlay: overlay, hasCorruptedGoal: hasCorruptedGoal, persist: persist, saveMeta: saveMeta,
    notifySubscribers: notifySubscribers, notifySync: notifySync,
  });
  load();

  window.KS_STORE = {
    SYNC_FIELDS: SYNC_FIELDS,
    defaults: defaults,
    read: function () { return state.payload; },
    field: field,
    commit: commit,
    subscribe: function (fn) { return addListener(subscribers, fn); },
    reset: reset,
    hydrate: engine.hydrate,
    flush: engine.flush,
    adoptIdentity: engine.adoptIdentity,
    beginSwitch: engine.beginSwitch,
    endSwitch: engine.endSwitch,
    isHydrated: engine.isHydrated,
    onSync: function (fn) { return addListener(syncListeners, fn); },
    syncState: syncState,
    persistError: function () { return persistError ? overlay({}, persistError) : null; },
    // Bookkeeping the sync engine and the tests read; copies, never the live list.
    dirtyFields: function () { return state.dirty.slice(); },
    baseTs: function () { return state.baseTs; },
    isSeeded: function () { return seeded; },
    // Stored data kept aside because it could not be read: every copy as {key, text}, and
    // the keys first kept while this page loaded (the user is told about those once).
    keptAside: keptAside,
    keptThisLoad: function () { return keptThisLoad.slice(); },
  };
})();
