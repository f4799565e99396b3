// uses: KS_UTIL; optional: KS_CLOUD
// Payload store: the one owner of the user's synced data on this page. Keeps the payload in
// memory, mirrors it to Web Storage on every commit, tracks which sync fields changed locally
// (the dirty set) and the service watermark `baseTs`, and tells subscribers after each change.
// Publishes KS_STORE.
(function () {
  'use strict';

  var PAYLOAD_KEY = 'kestrin_payload_v1';
  var META_KEY = 'kestrin_sync_meta_v1';
  var PUSH_DEBOUNCE_MS = 500;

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

  // ---- loading ----

  function loadPayload() {
    var stored = KS_UTIL.readJson(PAYLOAD_KEY, undefined);
    return isPlainObject(stored) ? overlay(defaults(), stored) : defaults();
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
      baseTs = 0; dirty = []; seeded = false;
      return;
    }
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
    return tryWrite(META_KEY, JSON.stringify({ baseTs: baseTs, dirty: dirty.slice(), seeded: true }));
  }

  function load() {
    payload = loadPayload();
    blankCorruptedGoalNames(payload);
    loadMeta();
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
    var error;
    try {
      error = tryWrite(PAYLOAD_KEY, JSON.stringify(payload));
    } catch (e) {
      error = e;
    }
    storedPayloadStale = !!error;
    var metaError = saveMeta();
    if (notePersistOutcome(error || metaError)) notifySync();
  }

  // The push itself belongs to the sync engine; without a cloud client nothing is scheduled.
  function schedulePush() {
    if (!window.KS_CLOUD) return;
    lastSync.pending = true;
    notifySync();
    if (pushTimer !== null) clearTimeout(pushTimer);
    pushTimer = setTimeout(function () {
      pushTimer = null;
      // `flush` (pull, merge, push) belongs to the sync engine, which adds it to this store
      // later; until it exists the pending push waits and the dirty fields stay marked.
      KS_UTIL.callOptional('KS_STORE', 'flush');
    }, PUSH_DEBOUNCE_MS);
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

  // Account boundary: forget the local data and every piece of sync bookkeeping.
  function reset() {
    if (pushTimer !== null) { clearTimeout(pushTimer); pushTimer = null; }
    payload = defaults();
    hydrated = false;
    baseTs = 0;
    dirty = [];
    seeded = false;
    lastSync = { at: 0, ok: false, reason: '', pending: false };
    // A failed removal would bring the old account's data back at the next start.
    var payloadError = tryRemove(PAYLOAD_KEY);
    storedPayloadStale = !!payloadError;
    notePersistOutcome(tryRemove(META_KEY) || payloadError);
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
    isHydrated: function () { return hydrated; },
    onSync: function (fn) { return addListener(syncListeners, fn); },
    syncState: syncState,
    persistError: function () { return persistError ? overlay({}, persistError) : null; },
    // Bookkeeping the sync engine and the tests read; copies, never the live list.
    dirtyFields: function () { return dirty.slice(); },
    baseTs: function () { return baseTs; },
    isSeeded: function () { return seeded; },
  };
})();
