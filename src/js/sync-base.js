// uses: KS_UTIL, KS_SYNC_MERGE
// What this computer last agreed with the service, per record field and record, kept in Web
// Storage beside the sync metadata: the fingerprints of the agreed version (valid only for
// the watermark they were taken at) and those of versions pushed without a confirmation. The
// store's sync engine reads and updates them; nothing else does. Publishes KS_SYNC_BASE.
(function () {
  'use strict';

  var AGREED_KEY = 'kestrin_sync_prints_v1';
  var SENT_KEY = 'kestrin_sync_sent_v1';

  var isPlainObject = KS_UTIL.isPlainObject;
  function M() { return window.KS_SYNC_MERGE; }

  // The identity ("<service> <uid>") the store's sync state belongs to; fingerprints stored for
  // another identity, or by a version that did not name one, read as nothing agreed.
  var boundTo = null;

  function read(key) {
    try {
      var parsed = JSON.parse(window.localStorage.getItem(key));
      return isPlainObject(parsed) && boundTo !== null && parsed.owner === boundTo ? parsed : null;
    } catch (e) { return null; }
  }

  // A stale copy must not outlive a failed write: it could pass for the new one.
  function write(key, value) {
    try {
      window.localStorage.setItem(key, JSON.stringify(value));
    } catch (e) {
      try { window.localStorage.removeItem(key); } catch (e2) { /* nothing more to do */ }
    }
  }

  function decodeAll(stored, many) {
    var fields = {};
    var texts = stored && isPlainObject(stored.fields) ? stored.fields : {};
    M().RECORD_FIELDS.forEach(function (f) { fields[f] = M().decodePrints(texts[f], many); });
    return fields;
  }

  function encodeAll(fields) {
    var texts = {};
    M().RECORD_FIELDS.forEach(function (f) { texts[f] = M().encodePrints(fields[f] || new Map()); });
    return texts;
  }

  var agreed = null; // { ts, fields: { name: Map } }, read at first use
  var sent = null;   // { name: Map id hash -> [hashes] }
  var sentBase = NaN; // the service time the newest of those pushes was based on

  function loadAgreed() {
    if (agreed === null) {
      var stored = read(AGREED_KEY);
      agreed = { ts: stored ? Number(stored.baseTs) : NaN, fields: decodeAll(stored, false) };
    }
    return agreed;
  }
  function loadSent() {
    if (sent === null) {
      var stored = read(SENT_KEY);
      sent = decodeAll(stored, true);
      sentBase = stored && stored.base != null ? Number(stored.base) : NaN;
    }
    return sent;
  }

  // The fingerprints agreed for one field at watermark `ts`; empty when they belong to another.
  function agreedFor(name, ts) {
    var a = loadAgreed();
    return a.ts === ts && a.fields[name] ? a.fields[name] : new Map();
  }

  // The fingerprints of the lists of the last push, taken once for noting and agreeing.
  var lastPushed = {};
  function printsOf(f, list) {
    var p = lastPushed[f];
    return p && p.list === list ? p.prints : M().printsOf(list);
  }

  // What was agreed moves from watermark `fromTs` to `ts`: the record fields of `doc` (all, or
  // only `changedFields`, the others staying as they were at `fromTs`).
  function agree(doc, ts, fromTs, changedFields) {
    var a = loadAgreed();
    var fields = a.ts === fromTs ? a.fields : {};
    M().RECORD_FIELDS.forEach(function (f) {
      if (!changedFields || changedFields.indexOf(f) !== -1 || !fields[f]) fields[f] = printsOf(f, doc[f]);
    });
    agreed = { ts: ts, fields: fields };
    write(AGREED_KEY, { baseTs: ts, fields: encodeAll(fields), owner: boundTo });
  }

  // Before a push: the versions of `fields` it carries that differ from what was agreed.
  // Written first, so a page closed before the reply still knows them at its next start.
  // `ts`: the service time the push is based on (its precondition).
  function noteSent(data, fields, ts) {
    var s = loadSent();
    lastPushed = {};
    fields.forEach(function (f) {
      if (!M().isRecordField(f)) return;
      lastPushed[f] = { list: data[f], prints: M().printsOf(data[f]) };
      s[f] = M().addSent(s[f] || new Map(), lastPushed[f].prints, agreedFor(f, ts));
    });
    if (!(sentBase >= ts)) sentBase = ts;
    write(SENT_KEY, { fields: encodeAll(s), base: sentBase, owner: boundTo });
  }

  function sentFor(name) { return loadSent()[name] || new Map(); }

  // A confirmed push replaced the whole document: no earlier version can still arrive.
  function confirmSent() {
    sent = {};
    sentBase = NaN;
    try { window.localStorage.removeItem(SENT_KEY); } catch (e) { /* only a stale hint */ }
  }

  // A document newer than every unanswered push's base was just agreed: the service refuses a
  // push whose base is not its current time, so none of them can be stored any more, and the
  // agreed fingerprints already hold whichever was.
  function settleSent(serviceTs) {
    loadSent();
    if (sentBase === sentBase && serviceTs > sentBase) confirmSent();
  }

  // An account boundary: nothing is agreed with the next identity yet.
  function forget() {
    agreed = { ts: NaN, fields: {} };
    try { window.localStorage.removeItem(AGREED_KEY); } catch (e) { /* valid for no watermark */ }
    confirmSent();
  }

  // Called by the store whenever the identity its sync state belongs to is set or changes.
  function bindTo(key) {
    var next = typeof key === 'string' && key ? key : null;
    if (next === boundTo) return;
    boundTo = next;
    agreed = null;
    sent = null;
    sentBase = NaN;
    lastPushed = {};
  }

  window.KS_SYNC_BASE = {
    bindTo: bindTo,
    agreedFor: agreedFor,
    agree: agree,
    noteSent: noteSent,
    sentFor: sentFor,
    confirmSent: confirmSent,
    settleSent: settleSent,
    forget: forget,
  };
})();
