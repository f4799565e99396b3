// uses: KS_UTIL
// Record-level merge of the sync fields that are lists of records with an `id`: a record
// changed only on one side follows that side, so two computers that add or edit different
// records while apart both keep their work. What "changed" means is told by a fingerprint per
// record of the version last agreed with the service. Publishes KS_SYNC_MERGE.
(function () {
  'use strict';

  // The sync fields whose values are lists of records with an `id` (courses and pomodoro keep
  // their records inside an object and follow the whole-field rule).
  var RECORD_FIELDS = Object.freeze([
    'todos', 'themeLines', 'trace', 'memos', 'goals', 'userQuotes', 'countdowns', 'birthdays', 'trash',
  ]);

  function isRecordField(name) { return RECORD_FIELDS.indexOf(name) !== -1; }
  var isArray = Array.isArray;
  function isMap(v) { return !!v && typeof v.get === 'function' && typeof v.forEach === 'function'; }

  // ---- hashes ----

  // Looked up once: these run for every record and every character of a payload.
  var imul = Math.imul;
  var stringify = JSON.stringify;

  // 32-bit FNV-1a over UTF-16 code units with a final mix, cut to 30 bits and never 0
  // (0 marks a fingerprint that cannot be trusted).
  function hash30(text, basis) {
    var h = basis >>> 0;
    for (var i = 0; i < text.length; i++) {
      h ^= text.charCodeAt(i);
      h = imul(h, 0x01000193);
    }
    h ^= h >>> 16; h = imul(h, 0x85ebca6b);
    h ^= h >>> 13; h = imul(h, 0xc2b2ae35);
    h ^= h >>> 16;
    return (h >>> 2) || 1;
  }
  function idHash(id) { return hash30(String(id), 0x811c9dc5); }

  // Records are never changed in place (an edit makes a new object), so a record's hash is
  // kept with the object: the records a merge carries over are hashed only once.
  var known = new WeakMap();
  function recordHash(record) {
    var h = known.get(record);
    if (h === undefined) {
      h = hash30(stringify(record), 0x9747b28c);
      known.set(record, h);
    }
    return h;
  }

  function recordId(r) {
    if (!KS_UTIL.isPlainObject(r)) return null;
    if (typeof r.id === 'string' && r.id !== '') return r.id;
    if (typeof r.id === 'number' && Number.isFinite(r.id)) return String(r.id);
    return null;
  }

  // ---- fingerprints: per field a Map from id hash to record hash ----

  var UNTRUSTED = 0;

  // Two ids sharing a hash (or one id twice) leave their entry untrusted, read as "unknown".
  function printsOf(list) {
    var prints = new Map();
    if (!isArray(list)) return prints;
    list.forEach(function (r) {
      var id = recordId(r);
      if (id === null) return;
      var key = idHash(id);
      prints.set(key, prints.has(key) ? UNTRUSTED : recordHash(r));
    });
    return prints;
  }

  // Versions pushed while the outcome stays unknown (no reply, a timeout, a page closed
  // meanwhile): for each record that differs from the agreed version, its hash. Such a push
  // may have been stored, and the record then seen on the service is this computer's own
  // version, not a change made elsewhere. Every version is kept: any of the pushes still in
  // flight may be the one the service stores, so the list is bounded by those pushes (the
  // caller forgets them once none can land any more), never by a fixed count.
  // `pushedPrints`: the fingerprints of the pushed list (printsOf).
  function addSent(sent, pushedPrints, agreed) {
    pushedPrints.forEach(function (h, key) {
      if (h === UNTRUSTED || (agreed && agreed.get(key) === h)) return;
      var versions = sent.get(key) || [];
      if (versions.indexOf(h) === -1) sent.set(key, versions.concat([h]));
    });
    return sent;
  }

  // Stored as text of 15-bit units, two per hash (0x4E00 upward: no surrogates, nothing that
  // JSON escapes), so the prints of 5,000 tasks take 20,000 characters, a few per cent of them.
  // One entry per pair; an id with several sent versions has several entries.
  var UNIT_BASE = 0x4E00;
  function encodePrints(prints) {
    var units = [];
    prints.forEach(function (value, key) {
      [].concat(value).forEach(function (h) {
        units.push(UNIT_BASE + (key >>> 15), UNIT_BASE + (key & 0x7FFF), UNIT_BASE + (h >>> 15), UNIT_BASE + (h & 0x7FFF));
      });
    });
    var out = '';
    for (var i = 0; i < units.length; i += 4096) out += String.fromCharCode.apply(null, units.slice(i, i + 4096));
    return out;
  }
  // `many`: several values per key are kept in a list (sent versions).
  function decodePrints(text, many) {
    var prints = new Map();
    if (typeof text !== 'string') return prints;
    var unit = function (i) { return text.charCodeAt(i) - UNIT_BASE; };
    for (var i = 0; i + 3 < text.length; i += 4) {
      var key = unit(i) * 32768 + unit(i + 1);
      var h = unit(i + 2) * 32768 + unit(i + 3);
      prints.set(key, many ? (prints.get(key) || []).concat([h]) : h);
    }
    return prints;
  }

  // ---- the merge ----

  // Records of a list by id, or null when the list cannot be merged per record: not a list, a
  // record without an id, or an id twice (a broken document keeps the whole-field rule).
  function indexById(list) {
    if (!isArray(list)) return null;
    var byId = new Map();
    for (var i = 0; i < list.length; i++) {
      var id = recordId(list[i]);
      if (id === null || byId.has(id)) return null;
      byId.set(id, list[i]);
    }
    return byId;
  }

  function agreed(base, id) {
    var value = base.get(idHash(id));
    return value === undefined || value === UNTRUSTED ? undefined : value;
  }

  // Merges one field. `agreedPrints` holds the fingerprints of the version last agreed with
  // the service (empty when nothing was agreed), `sent` the versions of unconfirmed pushes.
  // Answers the merged list, or undefined when the field must keep the whole-field rule.
  //  - kept on both sides: the local version if it changed here (also when both changed),
  //    otherwise the service's;
  //  - only here: added here, or changed here since the service deleted it: kept;
  //  - only on the service: added there, or changed there since it was deleted here: kept,
  //    unless it is a version this computer pushed itself.
  // Order: the service's, with records kept only from here placed after the record that
  // preceded them here.
  function mergeRecords(local, service, agreedPrints, sent) {
    var mine = indexById(local);
    var theirs = indexById(service);
    if (!mine || !theirs) return undefined;
    var prints = isMap(agreedPrints) ? agreedPrints : new Map();
    var changed = function (id, record) {
      var was = agreed(prints, id);
      return was === undefined || recordHash(record) !== was;
    };
    var pushedFromHere = function (id, record) {
      var versions = isMap(sent) ? sent.get(idHash(id)) : null;
      return !!versions && versions.indexOf(recordHash(record)) !== -1;
    };

    var after = new Map(); // local-only records by the id of the record they follow
    var head = [];
    var anchor = null;
    local.forEach(function (record) {
      var id = recordId(record);
      if (theirs.has(id)) { anchor = id; return; }
      var known = agreed(prints, id) !== undefined;
      if (known && !changed(id, record)) return; // deleted on the service, unchanged here
      if (anchor === null) head.push(record);
      else (after.get(anchor) || after.set(anchor, []).get(anchor)).push(record);
    });

    var out = head.slice();
    service.forEach(function (record) {
      var id = recordId(record);
      if (mine.has(id)) {
        var here = mine.get(id);
        out.push(changed(id, here) ? here : record);
      } else if (!pushedFromHere(id, record) && (agreed(prints, id) === undefined || changed(id, record))) {
        out.push(record); // added there, or changed there since this computer deleted it
      }
      if (after.has(id)) Array.prototype.push.apply(out, after.get(id));
    });
    return out;
  }

  window.KS_SYNC_MERGE = {
    RECORD_FIELDS: RECORD_FIELDS,
    isRecordField: isRecordField,
    printsOf: printsOf,
    addSent: addSent,
    encodePrints: encodePrints,
    decodePrints: decodePrints,
    mergeRecords: mergeRecords,
  };
})();
