// uses: KS_I18N_DICT; optional: KS_SETTINGS, KS_UTIL
// The English interface. Modules render Chinese; in English this script rewrites the rendered
// texts and the title, placeholder and aria-label attributes through the dictionary and the
// number patterns, and writes the Chinese back when the user returns to it. A body observer
// keeps redraws, dialogs and toasts translated, batched into one pass per animation frame.
// User text is never touched: anything inside [data-no-i18n], an editable region or a form
// field keeps its text (an excluded area's placeholder is still translated).
(function () {
  'use strict';

  var EN = 'en-US';
  var ZH = 'zh-CN';
  var ATTRS = ['title', 'placeholder', 'aria-label'];
  // Elements marked data-i18n="weekday" hold one weekday character read from the dictionary's
  // weekday table, so that the lone "日" of a week header reads "Sun", never the row's "Day".
  var WEEKDAY_CHARS = KS_I18N_DICT.weekdays;
  var MONTHS = KS_I18N_DICT.months;
  var SHORT = KS_I18N_DICT.short;

  var lang = ZH;
  var textState = new WeakMap(); // text node -> { source, applied }
  var attrState = new WeakMap(); // element -> { attr: { source, applied } }
  var observer = null;
  var queue = [];
  var frameAsked = false;

  function pad2(n) { n = String(Number(n)); return n.length < 2 ? '0' + n : n; }
  function monthName(m) { return MONTHS[Number(m) - 1] || null; }
  function weekday(c) { return Object.prototype.hasOwnProperty.call(WEEKDAY_CHARS, c) ? WEEKDAY_CHARS[c] : null; }

  // Tried in order after the dictionary misses; each matches the whole trimmed text.
  var PATTERNS = [
    [/^(\d{4})年第(\d+)周$/, function (m) { return 'Week ' + m[2] + ', ' + m[1]; }],
    [/^(\d{4})年(\d{1,2})月(\d{1,2})日$/, function (m) { return m[1] + '-' + pad2(m[2]) + '-' + pad2(m[3]); }],
    [/^(\d{4})年(\d{1,2})月$/, function (m) { var n = monthName(m[2]); return n ? n + ' ' + m[1] : null; }],
    [/^(\d{4})年$/, function (m) { return m[1]; }],
    [/^(\d{4}) 年打卡详情$/, function (m) { return m[1] + ' check-in details'; }],
    [/^(\d{1,2})月(\d{1,2})日 · 周(.)$/, function (m) {
      var n = monthName(m[1]); var w = weekday(m[3]);
      return n && w ? n + ' ' + Number(m[2]) + ', ' + w : null;
    }],
    [/^(\d{1,2})月(\d{1,2})日$/, function (m) { var n = monthName(m[1]); return n ? n + ' ' + Number(m[2]) : null; }],
    [/^周(.)$/, function (m) { return weekday(m[1]); }],
    [/^(\d{1,2})月$/, function (m) { return monthName(m[1]) || String(Number(m[1])); }],
    [/^(\d+) 小时前$/, function (m) { return m[1] + 'h ago'; }],
    [/^(\d+) 分钟前$/, function (m) { return m[1] + 'm ago'; }],
    [/^(\d+) 天前$/, function (m) { return m[1] + 'd ago'; }],
    [/^(\d+) 秒后重发$/, function (m) { return 'Resend in ' + m[1] + 's'; }],
    [/^(\d+)s 后重发$/, function (m) { return 'Resend in ' + m[1] + 's'; }],
    [/^剩余 (\d+)$/, function (m) { return 'Remaining ' + m[1]; }],
    [/^已邀请 (\d+) 位好友$/, function (m) { return m[1] + ' friends invited'; }],
    [/^([\s\S]+) 共享了任务「([\s\S]*)」$/, function (m) { return m[1] + ' shared the task "' + m[2] + '"'; }],
    [/^有 (\d+) 条新的好友共享任务，去消息中心查看$/, function (m) { return 'You have ' + m[1] + ' shared tasks. Check Messages.'; }],
  ].concat(KS_I18N_DICT.patterns);

  function lookup(core) {
    if (!core) return null;
    var dict = KS_I18N_DICT.rows;
    if (Object.prototype.hasOwnProperty.call(dict, core)) return dict[core];
    for (var i = 0; i < PATTERNS.length; i++) {
      var m = PATTERNS[i][0].exec(core);
      if (m) {
        var r = PATTERNS[i][1](m);
        if (r != null) return r;
      }
    }
    return null;
  }

  // The text with its trimmed core replaced, blanks around it kept; null when untranslatable.
  function translated(s) {
    var core = String(s).trim();
    var en = lookup(core);
    if (en == null) return null;
    var at = s.indexOf(core);
    return s.slice(0, at) + en + s.slice(at + core.length);
  }

  function t(s) {
    if (lang !== EN || s == null) return s;
    var r = translated(String(s));
    return r == null ? s : r;
  }

  function isExcluded(el) {
    for (; el && el.nodeType === 1; el = el.parentElement) {
      if (el.hasAttribute('data-no-i18n')) return true;
      var tag = el.tagName;
      if (tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT' || tag === 'SCRIPT' || tag === 'STYLE') return true;
      var ce = el.getAttribute('contenteditable');
      if (ce === '' || ce === 'true' || ce === 'plaintext-only') return true;
    }
    return false;
  }

  // A text in an element marked data-i18n="weekday" or "short" is read from that table first:
  // a lone weekday character, or a narrow label (a dock entry) whose row runs too wide.
  function markedText(node) {
    var p = node.parentElement;
    var mark = p && p.getAttribute('data-i18n');
    if (mark !== 'weekday' && mark !== 'short') return null;
    var core = node.data.trim();
    var en = mark === 'weekday' ? weekday(core)
      : Object.prototype.hasOwnProperty.call(SHORT, core) ? SHORT[core] : null;
    return en == null ? null : node.data.replace(core, en);
  }

  function doText(node) {
    var cur = node.data;
    var st = textState.get(node);
    if (lang !== EN) {
      if (st && cur === st.applied && st.applied !== st.source) node.data = st.source;
      if (st) textState.delete(node);
      return;
    }
    if (st && cur === st.applied) return; // already ours
    if (!cur.trim() || isExcluded(node.parentElement)) return;
    var next = markedText(node);
    if (next == null) next = translated(cur);
    if (next == null) { textState.delete(node); return; }
    textState.set(node, { source: cur, applied: next });
    if (next !== cur) node.data = next;
  }

  function doAttrs(el) {
    var excluded = null;
    var states = attrState.get(el);
    for (var i = 0; i < ATTRS.length; i++) {
      var a = ATTRS[i];
      if (!el.hasAttribute(a)) continue;
      var cur = el.getAttribute(a);
      var st = states && states[a];
      if (lang !== EN) {
        if (st && cur === st.applied) el.setAttribute(a, st.source);
        if (st) delete states[a];
        continue;
      }
      if (st && cur === st.applied) continue;
      // Inside an excluded area only the placeholder is ours: a tooltip there repeats user text.
      if (a !== 'placeholder') {
        if (excluded === null) excluded = isExcluded(el);
        if (excluded) continue;
      }
      var next = translated(cur);
      if (next == null) { if (st) delete states[a]; continue; }
      if (!states) { states = {}; attrState.set(el, states); }
      states[a] = { source: cur, applied: next };
      if (next !== cur) el.setAttribute(a, next);
    }
  }

  var ATTR_SELECTOR = '[title],[placeholder],[aria-label]';

  function apply(root) {
    root = root || document.body;
    if (!root) return;
    if (root.nodeType === 3) { doText(root); return; }
    if (root.nodeType !== 1 && root.nodeType !== 9 && root.nodeType !== 11) return;
    var walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    var texts = [];
    for (var n = walker.nextNode(); n; n = walker.nextNode()) texts.push(n);
    texts.forEach(doText);
    if (root.nodeType === 1) doAttrs(root);
    Array.prototype.forEach.call(root.querySelectorAll(ATTR_SELECTOR), doAttrs);
  }

  // ---------- observer ----------
  var OBSERVE = { childList: true, subtree: true, characterData: true, attributes: true, attributeFilter: ATTRS };

  function onMutations(records) {
    for (var i = 0; i < records.length; i++) {
      var r = records[i];
      if (r.type === 'childList') {
        for (var j = 0; j < r.addedNodes.length; j++) queue.push(r.addedNodes[j]);
      } else if (r.type === 'characterData') {
        queue.push(r.target);
      } else {
        queue.push({ attrsOf: r.target });
      }
    }
    if (!frameAsked && queue.length) {
      frameAsked = true;
      requestAnimationFrame(flush);
    }
  }

  function flush() {
    frameAsked = false;
    var items = queue;
    queue = [];
    if (observer) observer.disconnect();
    try {
      var done = new Set();
      items.forEach(function (it) {
        if (it && it.attrsOf) {
          if (it.attrsOf.isConnected) doAttrs(it.attrsOf);
          return;
        }
        if (done.has(it) || !it.isConnected) return;
        done.add(it);
        apply(it);
      });
    } finally {
      if (observer) observer.observe(document.body, OBSERVE);
    }
  }

  function ensureObserver() {
    if (observer || typeof MutationObserver !== 'function' || !document.body) return;
    observer = new MutationObserver(onMutations);
    observer.observe(document.body, OBSERVE);
  }

  function setLang(next) {
    next = next === EN ? EN : ZH;
    if (next !== lang) {
      lang = next;
      if (observer) observer.disconnect();
      try { apply(document.body); } finally { if (observer) observer.observe(document.body, OBSERVE); }
    }
    ensureObserver();
  }

  // Pages without KS_SETTINGS (the quick panel) read the stored settings and follow the
  // main page's writes through the storage event.
  var SETTINGS_KEY = 'kestrin_settings_v1';
  function storedLanguage() {
    var s = window.KS_UTIL ? KS_UTIL.readJson(SETTINGS_KEY, null) : null;
    return s && s.language;
  }

  var booted = false;
  function boot() {
    if (booted) return;
    booted = true;
    var s = window.KS_SETTINGS;
    lang = (s ? s.getOne('language') : storedLanguage()) === EN ? EN : ZH;
    if (lang === EN) apply(document.body);
    ensureObserver();
    if (s && s.subscribe) {
      s.subscribe(function (all, changed) {
        if (changed.indexOf('language') >= 0) setLang(all.language);
      });
    } else {
      window.addEventListener('storage', function (e) {
        if (e.key === SETTINGS_KEY || e.key === null) setLang(storedLanguage());
      });
    }
  }

  window.KS_I18N = {
    t: t,
    apply: apply,
    setLang: setLang,
    boot: boot,
    get lang() { return lang; },
  };

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', boot);
  else boot();
})();
