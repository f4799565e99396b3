// uses: KS_UTIL
// Rules of the notes module: the local folders, attributes and rich text of this computer,
// the visible card list, card and detail times, the plain-text projection a note's HTML
// stores into the synced `body`, and the Markdown export. Publishes KS_MEMO_MODEL.
(function () {
  'use strict';

  var KEYS = { cats: 'kestrin_note_cats', meta: 'kestrin_note_meta', html: 'kestrin_note_html' };
  var SEED = [{ id: 'c_my', name: '我的笔记', parent: '' }, { id: 'c_today', name: '今天要做的事', parent: '' }];
  var ALL = 'all';
  var UNTITLED = '(无标题)';


  // ---------- local data ----------
  // A corrupt value counts as absent; an empty or missing folder list is seeded.
  function readCats() {
    var list = KS_UTIL.readJson(KEYS.cats, null);
    var ok = Array.isArray(list) ? list.filter(function (c) { return KS_UTIL.isPlainObject(c) && KS_UTIL.text(c.id) !== ''; }) : [];
    if (!ok.length) return SEED.map(function (c) { return Object.assign({}, c); });
    return ok.map(function (c) { return { id: KS_UTIL.text(c.id), name: KS_UTIL.text(c.name), parent: KS_UTIL.text(c.parent) }; });
  }
  function readMap(key) {
    var v = KS_UTIL.readJson(key, null);
    return KS_UTIL.isPlainObject(v) ? v : {};
  }
  function readLocal() {
    return { cats: readCats(), meta: readMap(KEYS.meta), html: readMap(KEYS.html) };
  }
  // Writes one of the three keys; a failed write keeps the value in memory for this page.
  function writeLocal(local, which) { return KS_UTIL.writeJson(KEYS[which], local[which]); }

  function metaOf(local, id) {
    var m = KS_UTIL.isPlainObject(local.meta[id]) ? local.meta[id] : {};
    return { cat: KS_UTIL.text(m.cat), perm: m.perm === 'readonly' ? 'readonly' : 'member', members: Array.isArray(m.members) ? m.members : [] };
  }
  function catById(local, id) {
    for (var i = 0; i < local.cats.length; i++) if (local.cats[i].id === id) return local.cats[i];
    return null;
  }
  // The folder a note is listed under: its recorded one when that still exists.
  function catOf(local, id) {
    var c = metaOf(local, id).cat;
    return c && catById(local, c) ? c : '';
  }

  // ---------- the card list ----------
  function lastTouched(m) { return typeof m.updated === 'number' && m.updated > 0 ? m.updated : Number(m.created) || 0; }

  var collator = null;
  function byTitle(a, b) {
    if (!collator) {
      try { collator = new Intl.Collator('zh-Hans-CN'); } catch (e) { collator = { compare: function (x, y) { return x < y ? -1 : x > y ? 1 : 0; } }; }
    }
    return collator.compare(KS_UTIL.text(a.title), KS_UTIL.text(b.title));
  }
  var ORDERS = {
    updated: function (a, b) { return lastTouched(b) - lastTouched(a); },
    created: function (a, b) { return (Number(b.created) || 0) - (Number(a.created) || 0); },
    title: byTitle,
  };

  // The notes of folder `cat` ("all": every note) whose title or plain body holds the
  // keyword without regard to letter case; pinned ones first, then by the list order.
  function visibleList(memos, local, opts) {
    var cat = opts.cat || ALL;
    var kw = KS_UTIL.text(opts.keyword).trim().toLowerCase();
    var order = ORDERS[opts.order] || ORDERS.updated;
    return (Array.isArray(memos) ? memos : []).filter(function (m) {
      if (!KS_UTIL.isPlainObject(m) || KS_UTIL.text(m.id) === '') return false;
      if (cat !== ALL && catOf(local, m.id) !== cat) return false;
      return !kw || KS_UTIL.text(m.title).toLowerCase().indexOf(kw) >= 0 || KS_UTIL.text(m.body).toLowerCase().indexOf(kw) >= 0;
    }).sort(function (a, b) {
      var pa = a.pinned === true, pb = b.pinned === true;
      if (pa !== pb) return pa ? -1 : 1;
      return order(a, b);
    });
  }

  function cardTime(ts, now) {
    var d = new Date(ts), n = new Date(now);
    var days = KS_UTIL.daysBetween(d, n);
    var day = days === 0 ? '今天' : days === 1 ? '昨天' : d.getFullYear() === n.getFullYear()
      ? (d.getMonth() + 1) + '月' + d.getDate() + '日' : KS_UTIL.fmtDate(d);
    return day + ' ' + KS_UTIL.fmtClock(d);
  }
  function detailTime(ts) {
    if (!(typeof ts === 'number' && ts > 0)) return '—';
    var d = new Date(ts);
    return d.getFullYear() + '年' + KS_UTIL.pad2(d.getMonth() + 1) + '月' + KS_UTIL.pad2(d.getDate()) + '日 ' + KS_UTIL.fmtClock(d);
  }
  function collapsed(body) { return KS_UTIL.text(body).replace(/\s+/g, ' ').trim(); }
  // What a card shows of the body: two lines of a narrow column never hold more than this,
  // and a long note's full text in the card only costs layout.
  var SNIPPET_CHARS = 240;
  function snippet(body) {
    var all = KS_UTIL.text(body);
    var shown = '';
    // A head long enough to hold the snippet after its white space collapses.
    for (var len = SNIPPET_CHARS * 4; ; len *= 4) {
      shown = collapsed(all.slice(0, len));
      if (len >= all.length || shown.length > SNIPPET_CHARS * 2) break;
    }
    return Array.from(shown).slice(0, SNIPPET_CHARS).join('');
  }
  function displayTitle(m) { return KS_UTIL.text(m && m.title) || UNTITLED; }

  // The folder a new note goes to: the selected one, or the first while "all" is shown.
  function targetCat(local, selected) {
    if (selected && selected !== ALL && catById(local, selected)) return selected;
    return local.cats.length ? local.cats[0].id : '';
  }

  // ---------- plain text <-> markup ----------
  // Markup made from a plain body: one paragraph per line, an empty line an empty paragraph.
  function htmlFromBody(body) {
    var lines = KS_UTIL.text(body).split(/\r\n|\r|\n/);
    return lines.map(function (l) { return l === '' ? '<p><br></p>' : '<p>' + KS_UTIL.esc(l) + '</p>'; }).join('');
  }

  var BLOCK = /^(P|DIV|H[1-6]|LI|UL|OL|BLOCKQUOTE|PRE|TABLE|THEAD|TBODY|TR|HR|SECTION|ARTICLE|HEADER|FOOTER)$/;
  var CELL = /^(TD|TH)$/;
  // The text of a markup tree as the editor shows it (its body keeps white space as typed):
  // one line break at every block boundary and at every <br>, cells of a row joined by a tab,
  // non-breaking spaces as blanks, runs of three or more line breaks as two, trimmed.
  function projection(root) {
    var out = [];
    var atLineStart = true;
    function push(s) {
      if (!s) return;
      out.push(s);
      atLineStart = s.charAt(s.length - 1) === '\n';
    }
    function boundary() { if (!atLineStart) push('\n'); }
    function walk(node) {
      for (var c = node.firstChild; c; c = c.nextSibling) {
        if (c.nodeType === 3) { push(c.nodeValue); continue; }
        if (c.nodeType !== 1) continue;
        var name = c.nodeName.toUpperCase();
        if (name === 'BR') { push('\n'); continue; }
        if (name === 'SCRIPT' || name === 'STYLE' || name === 'TEMPLATE') continue;
        if (CELL.test(name)) {
          if (c.previousElementSibling) push('\t');
          walk(c);
          continue;
        }
        var block = BLOCK.test(name);
        if (block) boundary();
        walk(c);
        if (block) boundary();
      }
    }
    walk(root);
    return out.join('').replace(/\u00a0/g, ' ').replace(/\n{3,}/g, '\n\n').trim();
  }
  // Characters that are not white space, counted as the user sees them. The projection only
  // adds white space to a node's text, so the text of the editor's node counts the same.
  function charCount(plain) {
    var s = KS_UTIL.text(plain).replace(/\s+/g, '');
    var pairs = s.match(/[\ud800-\udbff][\udc00-\udfff]/g);
    return s.length - (pairs ? pairs.length : 0);
  }

  // ---------- export ----------
  function markdown(m, catName) {
    return '# ' + displayTitle(m) + '\n\n' +
      '- 创建：' + detailTime(m.created) + '\n' +
      '- 修改：' + detailTime(m.updated) + '\n' +
      '- 目录：' + (catName || '不选择') + '\n\n' + KS_UTIL.text(m.body);
  }
  function exportName(title) {
    var t = Array.from(KS_UTIL.text(title).trim()).slice(0, 20).join('');
    // A title may hold characters no file name can: they become "_".
    t = t.replace(/[\\/:*?"<>|\u0000-\u001f]/g, '_').replace(/^\.+/, '');
    return 'kestrin-note-' + (t || 'untitled') + '.md';
  }

  window.KS_MEMO_MODEL = {
    KEYS: KEYS, SEED: SEED, ALL: ALL, UNTITLED: UNTITLED,
    readLocal: readLocal, writeLocal: writeLocal, metaOf: metaOf, catById: catById, catOf: catOf,
    lastTouched: lastTouched, visibleList: visibleList, cardTime: cardTime, detailTime: detailTime,
    collapsed: collapsed, snippet: snippet, displayTitle: displayTitle, targetCat: targetCat,
    htmlFromBody: htmlFromBody, projection: projection, charCount: charCount,
    markdown: markdown, exportName: exportName,
  };
})();
