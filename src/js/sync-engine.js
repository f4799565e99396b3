// uses: KS_UTIL; optional: KS_CLOUD, KS_STORE, KS_SYNC_MERGE, KS_SYNC_BASE
// The store's sync engine: pulls the service's document, merges it with the local payload
// (per record for lists of records, against the fingerprints KS_SYNC_BASE keeps), pushes the
// result, and runs the debounced push, the background pull and the identity switch. It holds
// no payload of its own: the store creates it over the state it persists (payload, dirty set,
// watermark, owner) and the calls that persist and announce that state.
// Publishes KS_SYNC_ENGINE.
(function () {
  'use strict';

  var PUSH_DEBOUNCE_MS = 500;
  var BACKGROUND_PULL_MS = 60000;
  var MAX_CONFLICT_RETRIES = 3;
  // The owner of metadata written before it named one.
  var LEGACY = 'legacy';

  var isPlainObject = KS_UTIL.isPlainObject;

  // `store`: { state: {payload, dirty, baseTs, owner} (read and replaced in place), SYNC_FIELDS,
  // defaults, isSyncField, overlay, hasCorruptedGoal, persist, saveMeta, notifySubscribers,
  // notifySync }.
  function create(store) {
    var s = store.state;
    var SYNC_FIELDS = store.SYNC_FIELDS;
    var defaults = store.defaults;
    var isSyncField = store.isSyncField;
    var overlay = store.overlay;
    var hasCorruptedGoal = store.hasCorruptedGoal;
    var persist = store.persist;
    var saveMeta = store.saveMeta;
    var notifySubscribers = store.notifySubscribers;
    var notifySync = store.notifySync;

    var hydrated = false;
    var pushing = false;
    var pushTimer = null;
    var lastSync = { at: 0, ok: false, reason: '', pending: false };
    // Bumped at every account boundary (reset, adoptIdentity): sync work started before it
    // must not touch the dirty set or the watermark that belong to the new identity.
    var epoch = 0;
    var flushRun = null;
    var flushWanted = false;
    var backgroundTimer = null;
    var switchMark = null;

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
    function bindBase() { withBase('bindTo', isPlainObject(s.owner) ? s.owner.service + ' ' + s.owner.uid : null); }
    function bindTo(id) {
      s.owner = { uid: id.uid, service: id.service };
      bindBase();
    }

    // Metadata of an earlier version names no identity: its dirty set still marks this
    // computer's unpushed edits and is kept, but its watermark and fingerprints may belong to
    // another account (a token shared between data folders), so they start over and the next
    // pull adopts the service's document for every field not changed here.
    function releaseLegacyBase() {
      if (s.owner !== LEGACY && !(s.owner === null && s.baseTs !== 0)) return;
      console.warn('[store] 同步记录未注明所属账号，水位与指纹重新开始');
      s.owner = null;
      s.baseTs = 0;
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
        var records = r.merge.mergeRecords(s.payload[name], doc[name], r.base.agreedFor(name, s.baseTs), r.base.sentFor(name));
        if (records !== undefined) return records;
      }
      return s.payload[name];
    }

    // Defaults, overlaid with the service document, with the local unpushed fields put back.
    // Local keys that are not sync fields never travel, so they stay as they are.
    function mergedPayload(doc) {
      var next = defaults();
      Object.keys(s.payload).forEach(function (key) {
        if (!isSyncField(key)) overlay(next, pick(s.payload, key));
      });
      overlay(next, doc);
      s.dirty.forEach(function (name) {
        if (name === 'goals' && Array.isArray(doc.goals) && hasCorruptedGoal(s.payload)) return;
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
        if (name === 'goals' && Array.isArray(doc.goals) && hasCorruptedGoal(s.payload)) return;
        var records = r.merge.mergeRecords(s.payload[name], doc[name], new Map(), null);
        if (records !== undefined) next[name] = records;
      });
      return next;
    }

    function isDefault(name) {
      return s.payload[name] === undefined || JSON.stringify(s.payload[name]) === JSON.stringify(defaults()[name]);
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
      var trusted = sameIdentity(s.owner, identityInEffect());
      var opts = trusted && s.baseTs > 0 ? { since: s.baseTs } : undefined;
      return Promise.resolve(c.pull(opts)).then(function (r) {
        if (epochAtStart !== epoch) return null;
        if (!r || !r.ok) return null;
        var identity = typeof r.identity === 'number' ? r.identity : cloudIdentity();
        if (identity !== cloudIdentity()) return null;
        var id = identityInEffect();
        if (!id) return null;
        if (s.owner !== null && !sameIdentity(s.owner, id)) {
          console.warn('[store] 本机同步记录属于另一账号或服务，按登录合并处理，水位与指纹重新开始', s.owner, id);
          adoptReply(r, id);
          notifySync();
          return { serviceTs: s.baseTs, identity: identity };
        }
        if (s.owner === null) bindTo(id);
        var serviceTs = Number(r.updatedAt);
        if (!Number.isFinite(serviceTs)) serviceTs = 0;
        var doc = isPlainObject(r.data) ? r.data : null;
        var merging = doc && serviceTs > s.baseTs;
        if (merging) {
          s.payload = mergedPayload(doc);
          persist();
          notifySubscribers();
          withBase('agree', doc, serviceTs, s.baseTs);
          withBase('settleSent', serviceTs);
        } else if (serviceTs !== s.baseTs) {
          withBase('agree', {}, serviceTs, s.baseTs, []);
        }
        s.baseTs = serviceTs;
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
        if (merged && s.dirty.length && started === epoch) schedulePush(true);
        return !!merged;
      }, function () { return false; });
    }

    // Every sync field in contract order, plus the text of each as sent, so that after the
    // push only the fields still holding the sent value leave the dirty set.
    function snapshotForPush() {
      var data = {};
      var sent = {};
      SYNC_FIELDS.forEach(function (name) {
        if (s.payload[name] === undefined) return;
        data[name] = s.payload[name];
        sent[name] = JSON.stringify(s.payload[name]);
      });
      return { data: data, sent: sent, dirty: s.dirty.slice() };
    }

    function stillAsSent(name, sent) {
      return Object.prototype.hasOwnProperty.call(sent, name) && JSON.stringify(s.payload[name]) === sent[name];
    }

    // Pull, merge and push. Answers {ok, error} like the cloud client's calls, and {ok: true,
    // clean: true} when nothing needed pushing; a failure's text also becomes the reason of the
    // last sync state.
    function flush() {
      if (flushRun) { flushWanted = true; return Promise.resolve({ ok: false, error: 'busy' }); }
      var c = cloud();
      if (!c) return Promise.resolve({ ok: false, error: 'unavailable' });
      if (switchMark) return Promise.resolve({ ok: false, error: 'switching' });
      if (!c.isConfigured()) return Promise.resolve({ ok: false, error: 'disabled' });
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
        if (!current()) return { ok: false, error: 'identity-changed' };
        var error = String((e && e.message) || e);
        setLastSync(false, error);
        return { ok: false, error: error };
      }).then(function (result) {
        if (flushRun === run) {
          flushRun = null;
          pushing = false;
          notifySync();
          if (result.ok && s.dirty.length) schedulePush();
          else if (flushWanted && s.dirty.length) schedulePush();
        }
        return result;
      });
    }

    function attemptFlush(run, wasHydrated, conflicts, current) {
      return pullAndMerge(run.epoch).then(function (merged) {
        if (!current()) return { ok: false, error: 'identity-changed' };
        if (!merged) {
          var error = wasHydrated || conflicts ? 'rebase-failed' : 'no-base';
          setLastSync(false, error);
          return { ok: false, error: error };
        }
        if (!s.dirty.length) {
          setLastSync(true, '');
          return { ok: true, clean: true };
        }
        var snap = snapshotForPush();
        withBase('noteSent', snap.data, snap.dirty, s.baseTs);
        return Promise.resolve(cloud().push(snap.data, Date.now(), {
          baseUpdatedAt: merged.serviceTs, identity: merged.identity,
        })).then(function (r) {
          if (!current() || cloudIdentity() !== merged.identity) return { ok: false, error: 'identity-changed' };
          if (r && r.ok) return pushed(r, snap);
          if (r && r.conflict && conflicts < MAX_CONFLICT_RETRIES) {
            return attemptFlush(run, true, conflicts + 1, current);
          }
          var why = (r && r.error) || 'push-failed';
          setLastSync(false, why);
          return { ok: false, error: why };
        });
      });
    }

    function pushed(r, snap) {
      var ts = Number(r.updatedAt);
      ts = Number.isFinite(ts) && r.updatedAt != null ? ts : Date.now();
      withBase('agree', snap.data, ts, s.baseTs, snap.dirty);
      withBase('confirmSent');
      s.baseTs = ts;
      s.dirty = s.dirty.filter(function (name) { return !stillAsSent(name, snap.sent); });
      hydrated = true;
      saveMeta();
      setLastSync(true, '');
      return { ok: true };
    }

    // The local payload taken over by the identity `id` as unsynced local data, from its pull
    // reply `r`: after a sign-in, and when the stored sync state turns out to belong to another
    // identity. Nothing of this computer was agreed with that identity.
    function adoptReply(r, id) {
      s.baseTs = 0;
      withBase('forget');
      bindTo(id);
      var doc = isPlainObject(r.data) ? r.data : null;
      if (doc) {
        s.payload = adoptedPayload(doc);
        // What now differs from the account's document is what this computer adds to it.
        var theirs = overlay(defaults(), doc);
        s.dirty = SYNC_FIELDS.filter(function (name) {
          return JSON.stringify(s.payload[name]) !== JSON.stringify(theirs[name]);
        });
        persist();
        notifySubscribers();
      } else {
        // The local payload becomes the account's first document. Fields still at their
        // defaults carry nothing of the user's, so they are not marked: marked, they would
        // win over what another device of the account pushes before this one can.
        s.dirty = SYNC_FIELDS.filter(function (name) { return s.dirty.indexOf(name) !== -1 || !isDefault(name); });
      }
      var ts = Number(r.updatedAt);
      ts = Number.isFinite(ts) ? ts : 0;
      withBase('agree', doc || {}, ts, s.baseTs);
      s.baseTs = ts;
      hydrated = true;
      saveMeta();
    }

    function adoptIdentity() {
      var c = cloud();
      if (!c || !c.isConfigured()) return Promise.resolve(false);
      cancelPush();
      epoch++;
      flushRun = null;
      pushing = false;
      hydrated = false;
      s.baseTs = 0;
      saveMeta();
      withBase('forget');
      var started = epoch;
      return Promise.resolve(c.pull()).then(function (r) {
        if (started !== epoch) return false;
        if (!r || !r.ok) {
          lastSync = { at: Date.now(), ok: false, reason: 'adopt-pull-failed', pending: s.dirty.length > 0 };
          notifySync();
          return false;
        }
        var id = identityInEffect();
        if (!id || (typeof r.identity === 'number' && r.identity !== cloudIdentity())) return false;
        adoptReply(r, id);
        startBackgroundPull();
        lastSync = { at: Date.now(), ok: true, reason: '', pending: s.dirty.length > 0 };
        notifySync();
        if (s.dirty.length) schedulePush();
        return true;
      }, function () { return false; });
    }

    // Other clients' changes arrive within a minute and dirty fields left by a failed push are
    // retried. Until a first pull has succeeded the timer keeps trying for one (through the
    // cloud client's lazy revive and its spacing): a start-up without network must not leave
    // edits unsent until the user happens to edit again or press refresh.
    // Started by the first sync attempt: a page without a cloud client never runs it.
    function startBackgroundPull() {
      if (backgroundTimer === null) backgroundTimer = setInterval(backgroundPull, BACKGROUND_PULL_MS);
    }

    function backgroundPull() {
      var c = cloud();
      if (!c || !c.isConfigured() || flushRun || switchMark) return;
      hydrate({ force: true });
    }

    // ---- identity switch (sign-out, change of service address) ----
    // From beginSwitch until reset (or endSwitch when no reset follows) nothing syncs: the
    // identity changes under the payload, and a push or pull then would carry the old payload
    // into the new identity. What is committed meanwhile is the user's new work: reset keeps it
    // as unsynced local data of the new identity.
    function beginSwitch() {
      cancelPush();
      epoch++;
      flushRun = null;
      pushing = false;
      switchMark = { payload: s.payload };
    }
    function endSwitch() {
      if (!switchMark) return;
      switchMark = null;
      if (s.dirty.length) schedulePush();
    }

    // The sync fields as committed since `before`: lists of records keep only the records added
    // or changed since, other fields their whole new value.
    function changesSince(before) {
      var r = recordMerge();
      var out = {};
      SYNC_FIELDS.forEach(function (name) {
        var now = s.payload[name];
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

    function cancelPush() {
      if (pushTimer !== null) { clearTimeout(pushTimer); pushTimer = null; }
    }

    // The engine's part of an account boundary: everything in flight is dropped. Answers the
    // changes committed since a switch began, which the new identity keeps.
    function resetRun() {
      cancelPush();
      var carried = switchMark ? changesSince(switchMark.payload) : {};
      switchMark = null;
      epoch++;
      flushRun = null;
      pushing = false;
      hydrated = false;
      lastSync = { at: 0, ok: false, reason: '', pending: false };
      return carried;
    }

    function forgetBase() {
      withBase('forget');
      bindBase();
    }

    function status() {
      return {
        hydrated: hydrated, pushing: pushing, pending: !!lastSync.pending,
        at: lastSync.at, ok: lastSync.ok, reason: lastSync.reason,
      };
    }

    return {
      hydrate: hydrate,
      flush: flush,
      adoptIdentity: adoptIdentity,
      beginSwitch: beginSwitch,
      endSwitch: endSwitch,
      schedulePush: schedulePush,
      resetRun: resetRun,
      forgetBase: forgetBase,
      bindBase: bindBase,
      isHydrated: function () { return hydrated; },
      status: status,
    };
  }

  window.KS_SYNC_ENGINE = { LEGACY: LEGACY, create: create };
})();
