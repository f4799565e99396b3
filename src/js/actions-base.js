// uses: KS_UTIL, KS_STORE
// What every write operation shares: the one commit (which also drops expired trash), record
// lookup and shallow merge, identifiers, trash entries and the trace. Records are changed by
// shallow merge so keys written by other clients survive; a patch value of null removes a key.
// Publishes KS_ACTIONS_BASE; the operations themselves are published as KS_ACTIONS.
(function () {
  'use strict';

  var TRASH_RETENTION_MS = 2592000000; // 30 days
  var TRASH_MAX = 500;
  var TRACE_MAX = 600;
  var DATE_RE = /^\d{4}-\d{2}-\d{2}$/;

  var isPlainObject = KS_UTIL.isPlainObject, text = KS_UTIL.text;

  // ---- small helpers ----

  function payload() { return KS_STORE.read(); }
  function now() { return Date.now(); }

  function hasOwn(o, k) { return Object.prototype.hasOwnProperty.call(o, k); }
  function ownValue(o, k) { return isPlainObject(o) && hasOwn(o, k) ? o[k] : undefined; }
  function trimmed(v) { return text(v).trim(); }
  function asPatch(v) { return isPlainObject(v) ? v : {}; }

  // Defining (not assigning) keeps keys like "__proto__" as plain data.
  function setKey(target, key, value) {
    Object.defineProperty(target, key, {
      value: value, enumerable: true, writable: true, configurable: true,
    });
    return target;
  }

  function overlay(target, source) {
    Object.keys(source).forEach(function (key) { setKey(target, key, source[key]); });
    return target;
  }

  function copy(record) { return overlay({}, record); }

  // Absent, not null: a key whose value is null (or undefined) is removed.
  function dropEmptyKeys(record) {
    Object.keys(record).forEach(function (key) { if (record[key] == null) delete record[key]; });
    return record;
  }

  function merged(record, patch) { return dropEmptyKeys(overlay(copy(record), asPatch(patch))); }

  function list(field) {
    var value = payload()[field];
    return Array.isArray(value) ? value : [];
  }

  function objectField(field) {
    var value = payload()[field];
    return isPlainObject(value) ? value : {};
  }

  function withId(id) { return function (r) { return isPlainObject(r) && r.id === id; }; }
  function findById(items, id) { return items.filter(withId(id))[0] || null; }
  function withoutRecord(items, record) { return items.filter(function (r) { return r !== record; }); }

  function clamp(n, lo, hi) { return Math.min(hi, Math.max(lo, n)); }
  function firstCodePoints(s, n) { return Array.from(s).slice(0, n).join(''); }

  // ---- identifiers ----

  function uid() {
    return now().toString(36) + Math.random().toString(36).slice(2, 6);
  }

  // Sub-tasks made in the task editor: "s" + time in base 36 + a counter of this page load.
  var subtaskCounter = 0;
  function subtaskId() {
    subtaskCounter += 1;
    return 's' + now().toString(36) + subtaskCounter.toString(36);
  }

  // ---- commit, trash and trace ----

  function isLiveTrashEntry(entry) {
    return isPlainObject(entry) && typeof entry.deletedAt === 'number' && entry.deletedAt > 0 &&
      now() - entry.deletedAt < TRASH_RETENTION_MS;
  }

  function liveTrash() { return list('trash').filter(isLiveTrashEntry); }

  // Every commit drops expired trash first, unless the patch brings its own trash list.
  function commit(patch, opts) {
    var changes = copy(asPatch(patch));
    if (!hasOwn(changes, 'trash')) {
      var current = list('trash');
      var kept = current.filter(isLiveTrashEntry);
      if (kept.length !== current.length) changes.trash = kept;
    }
    KS_STORE.commit(changes, opts);
  }

  function trashWith(entries) {
    return entries.concat(liveTrash()).slice(0, TRASH_MAX);
  }

  function trashEntry(kind, title, record) {
    return { id: uid(), kind: kind, title: text(title), deletedAt: now(), payload: record };
  }

  function recordTrace(type, traceText, refId) {
    var entry = { id: uid(), ts: now(), type: text(type), text: text(traceText), refId: text(refId) };
    return [entry].concat(list('trace')).slice(0, TRACE_MAX);
  }

  // Record change shared by tasks, memos and birthdays: commits even when nothing matched.
  function updateInList(field, id, patch) {
    var changes = {};
    changes[field] = list(field).map(function (r) { return withId(id)(r) ? merged(r, patch) : r; });
    commit(changes);
  }

  // Removal plus a trash entry, in one commit. Returns false when no record has the id.
  function deleteFromList(field, kind, id, titleOf) {
    var items = list(field);
    var record = findById(items, id);
    if (!record) return false;
    var changes = { trash: trashWith([trashEntry(kind, titleOf(record), record)]) };
    changes[field] = withoutRecord(items, record);
    commit(changes);
    return true;
  }

  // Pinned is stored only as true; unpinning removes the key.
  function togglePinInList(field, id) {
    var items = list(field);
    if (!items.some(withId(id))) return;
    var changes = {};
    changes[field] = items.map(function (r) {
      return withId(id)(r) ? merged(r, { pinned: r.pinned === true ? null : true }) : r;
    });
    commit(changes);
  }

  window.KS_ACTIONS_BASE = {
    DATE_RE: DATE_RE,
    today: KS_UTIL.today,
    payload: payload,
    now: now,
    hasOwn: hasOwn,
    ownValue: ownValue,
    trimmed: trimmed,
    asPatch: asPatch,
    setKey: setKey,
    overlay: overlay,
    copy: copy,
    dropEmptyKeys: dropEmptyKeys,
    merged: merged,
    list: list,
    objectField: objectField,
    withId: withId,
    findById: findById,
    withoutRecord: withoutRecord,
    clamp: clamp,
    firstCodePoints: firstCodePoints,
    uid: uid,
    subtaskId: subtaskId,
    liveTrash: liveTrash,
    commit: commit,
    trashWith: trashWith,
    trashEntry: trashEntry,
    recordTrace: recordTrace,
    updateInList: updateInList,
    deleteFromList: deleteFromList,
    togglePinInList: togglePinInList,
  };
})();
