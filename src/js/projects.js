// uses: KS_UTIL
// The projects (the task list's tags) as the synced `mine` record keeps them: the names in
// `todoTags`, and per name a style in `projectStyles` with icon, colour, parent (one level
// of sub-lists) and the collaborating members. Read rules only; the writes are KS_ACTIONS'.
// Publishes KS_PROJECTS.
(function () {
  'use strict';

  var ICONS = ['list', 'tag', 'star', 'flag', 'briefcase', 'heart', 'book', 'rocket'];

  function trim(v) { return KS_UTIL.text(v).trim(); }

  function mineOf(payload) { return payload && KS_UTIL.isPlainObject(payload.mine) ? payload.mine : {}; }

  // The project names in order: trimmed, non-empty, each once.
  function names(payload) {
    var raw = mineOf(payload).todoTags;
    var seen = new Set();
    return (Array.isArray(raw) ? raw : []).map(trim).filter(function (n) {
      if (!n || seen.has(n)) return false;
      seen.add(n);
      return true;
    });
  }

  function styles(payload) {
    var s = mineOf(payload).projectStyles;
    return KS_UTIL.isPlainObject(s) ? s : {};
  }

  function styleOf(payload, name) {
    var s = styles(payload);
    var key = trim(name);
    return Object.prototype.hasOwnProperty.call(s, key) && KS_UTIL.isPlainObject(s[key]) ? s[key] : null;
  }

  function rawParent(payload, name) {
    var style = styleOf(payload, name);
    return style ? trim(style.parent) : '';
  }

  // The parent a project is shown under: a listed top-level project other than itself.
  // Parents missing from the list (data written elsewhere) leave the project at the top.
  function parentOf(payload, name, list) {
    var all = list || names(payload);
    var p = rawParent(payload, name);
    if (!p || p === name || all.indexOf(p) === -1) return '';
    var grand = rawParent(payload, p);
    return grand && grand !== p && all.indexOf(grand) !== -1 ? '' : p;
  }

  function childrenOf(payload, name, list) {
    var all = list || names(payload);
    return all.filter(function (n) { return n !== name && parentOf(payload, n, all) === name; });
  }

  function parentChoices(payload, name) {
    var all = names(payload);
    return all.filter(function (n) { return n !== name && !parentOf(payload, n, all); });
  }

  // Sidebar order: each top-level project followed by its children.
  function rows(payload) {
    var all = names(payload);
    var out = [];
    all.forEach(function (n) {
      if (parentOf(payload, n, all)) return;
      out.push({ name: n, child: false });
      childrenOf(payload, n, all).forEach(function (c) { out.push({ name: c, child: true }); });
    });
    return out;
  }

  function icon(index) {
    var i = Number(index);
    if (!i) return ICONS[0];
    return Math.floor(i) === i && i > 0 && i < ICONS.length ? ICONS[i] : 'tag';
  }

  function members(payload, name) {
    var style = styleOf(payload, name);
    return style && Array.isArray(style.members) ? style.members.filter(KS_UTIL.isPlainObject) : [];
  }

  function memberUids(payload, name) {
    return members(payload, name).map(function (m) { return trim(m.uid); }).filter(Boolean);
  }

  // A stored icon index, or 0 for anything else.
  function iconIndex(v) {
    var n = Number(v);
    return Math.floor(n) === n && n >= 0 && n < ICONS.length ? n : 0;
  }

  window.KS_PROJECTS = {
    ICONS: ICONS,
    mineOf: mineOf, names: names, styles: styles, styleOf: styleOf, parentOf: parentOf, childrenOf: childrenOf,
    parentChoices: parentChoices, rows: rows, icon: icon, iconIndex: iconIndex, members: members, memberUids: memberUids,
  };
})();
