// uses: KS_UTIL, DOMPurify (vendor/purify.js)
// The one gate for rich text entering an editable page: an allowlist sanitizer over the
// vendored DOMPurify, and the rule for link addresses the user types. Publishes KS_RICH_TEXT.
(function () {
  'use strict';

  // What the note editor itself produces; everything else is dropped (its text is kept).
  var TAGS = ['p', 'div', 'br', 'h1', 'h2', 'h3', 'b', 'strong', 'i', 'em', 's', 'strike', 'del', 'u',
    'mark', 'span', 'ul', 'ol', 'li', 'blockquote', 'pre', 'code', 'a', 'hr',
    'table', 'thead', 'tbody', 'tr', 'td', 'th', 'font'];
  var ATTRS = ['href', 'style', 'class', 'align'];
  var SAFE_HREF = /^(?:https?:|mailto:)/i;
  var CLASSES = { 'note-table': true };
  var ALIGN = /^(left|center|right|justify|start|end)$/i;
  // Highlight is the one colour the editor writes; any other style is foreign.
  var HIGHLIGHT = /^rgba\(\s*80\s*,\s*0\s*,\s*255\s*,\s*0?\.16\s*\)$/i;

  function cleanStyle(value) {
    var kept = [];
    String(value).split(';').forEach(function (decl) {
      var i = decl.indexOf(':');
      if (i < 0) return;
      var prop = decl.slice(0, i).trim().toLowerCase();
      var val = decl.slice(i + 1).trim();
      if (prop === 'text-align' && ALIGN.test(val)) kept.push('text-align: ' + val.toLowerCase());
      else if (prop === 'background-color' && HIGHLIGHT.test(val)) kept.push('background-color: rgba(80, 0, 255, 0.16)');
    });
    return kept.join('; ');
  }

  // DOMPurify keeps one set of hooks per instance: this page's own instance carries ours.
  var purifier = null;
  function instance() {
    if (purifier) return purifier;
    if (typeof window.DOMPurify !== 'function') return null;
    purifier = window.DOMPurify(window);
    if (!purifier.isSupported) { purifier = null; return null; }
    purifier.addHook('uponSanitizeAttribute', function (node, data) {
      var name = data.attrName;
      if (name === 'href') {
        data.keepAttr = node.nodeName === 'A' && SAFE_HREF.test(String(data.attrValue).trim());
      } else if (name === 'style') {
        data.attrValue = cleanStyle(data.attrValue);
        data.keepAttr = data.attrValue !== '';
      } else if (name === 'class') {
        data.attrValue = String(data.attrValue).split(/\s+/).filter(function (c) { return CLASSES[c]; }).join(' ');
        data.keepAttr = data.attrValue !== '';
      } else if (name === 'align') {
        data.keepAttr = ALIGN.test(String(data.attrValue).trim());
      }
    });
    return purifier;
  }

  function config(asFragment) {
    return {
      ALLOWED_TAGS: TAGS, ALLOWED_ATTR: ATTRS, ALLOW_DATA_ATTR: false, ALLOW_ARIA_ATTR: false,
      KEEP_CONTENT: true, WHOLE_DOCUMENT: false, RETURN_DOM_FRAGMENT: !!asFragment, RETURN_DOM_IMPORT: true,
    };
  }
  // Allowlisted markup as text. Without the sanitizer nothing rich passes: the markup's
  // text comes back escaped, so that no path skips the gate.
  function sanitize(html) {
    var p = instance();
    var source = html == null ? '' : String(html);
    return p ? p.sanitize(source, config(false)) : textOnly(source);
  }
  // The same as a fragment of this document, sparing a large note a second parse.
  function sanitizeFragment(html) {
    var p = instance();
    var source = html == null ? '' : String(html);
    if (p) return p.sanitize(source, config(true));
    var tpl = document.createElement('template');
    tpl.innerHTML = textOnly(source);
    return document.importNode(tpl.content, true);
  }
  function textOnly(source) {
    var tpl = document.createElement('template');
    tpl.innerHTML = source;
    return KS_UTIL.esc(tpl.content.textContent || '');
  }

  // A link address typed by the user: http:, https: and mailto: pass; a bare address (no
  // scheme) gets "https://"; any other scheme (javascript:, data:, file:, ...) gives ''.
  function linkHref(input) {
    var s = String(input == null ? '' : input).trim();
    if (!s || /[\u0000-\u001f\s]/.test(s)) return '';
    var scheme = /^([a-z][a-z0-9+.-]*):/i.exec(s);
    if (scheme && !/^\d+$/.test(s.slice(scheme[0].length).split('/')[0])) {
      return SAFE_HREF.test(s) ? s : '';
    }
    return 'https://' + s.replace(/^\/+/, '');
  }

  window.KS_RICH_TEXT = { sanitize: sanitize, sanitizeFragment: sanitizeFragment, linkHref: linkHref, available: function () { return !!instance(); } };
})();
