// uses: KS_UTIL, KS_STORE, KS_UI
// One way to draw: an element builder that puts text in as text nodes, a markup template
// that escapes whatever it is given, keyed list patching that keeps every element whose
// content is unchanged, and a view lifecycle that subscribes to the store once per mount and
// takes each kind of event through one delegated listener on its root. Publishes KS_VIEW.
(function () {
  'use strict';

  // ---------- element builder ----------
  // h(tag, props, ...children). Children: strings and numbers become text nodes, nodes are
  // appended, arrays are flattened, null/undefined/false are skipped. Props: `class`,
  // `data` (an object of data-* values), `style` (text), `on` (event -> handler), and any
  // other attribute (`hidden`, `disabled` and friends are set when true). Markup is taken
  // only from the kit itself: `icon(name, size)` below.
  function h(tag, props) {
    var node = document.createElement(tag);
    var p = props || {};
    Object.keys(p).forEach(function (k) { setProp(node, k, p[k]); });
    for (var i = 2; i < arguments.length; i++) append(node, arguments[i]);
    return node;
  }

  function setProp(node, key, value) {
    if (value == null || value === false) return;
    if (key === 'class') node.className = String(value);
    else if (key === 'data') Object.keys(value).forEach(function (d) { node.setAttribute('data-' + d, String(value[d])); });
    else if (key === 'on') Object.keys(value).forEach(function (ev) { node.addEventListener(ev, value[ev]); });
    else node.setAttribute(key, value === true ? '' : String(value));
  }

  function append(node, child) {
    if (child == null || child === false) return;
    if (Array.isArray(child)) { child.forEach(function (c) { append(node, c); }); return; }
    node.appendChild(typeof child === 'object' ? child : document.createTextNode(String(child)));
  }

  // A line icon of the kit as an element (the icon set is the kit's own markup).
  var iconCache = {};
  function icon(name, size) {
    var key = name + '@' + size;
    if (!iconCache[key]) {
      var tpl = document.createElement('template');
      tpl.innerHTML = KS_UI.icon(name, size);
      iconCache[key] = tpl.content.firstChild || document.createTextNode('');
    }
    return iconCache[key].cloneNode(true);
  }

  // ---------- markup ----------
  // html`<p class="x" title="${text}">${text}</p>`: every value put in is escaped, unless it
  // is markup made by html`` itself or taken from the kit (`kitMarkup`, `iconHtml`); arrays
  // are joined; null, undefined and false put in nothing. Text from data thus becomes text
  // whether or not its caller remembered to escape it. Attribute values go in double quotes.
  function Markup(s) { this.s = s; }
  Markup.prototype.toString = function () { return this.s; };

  function inserted(v) {
    if (typeof v === 'string') return KS_UTIL.esc(v);
    if (typeof v === 'number') return String(v);
    if (v instanceof Markup) return v.s;
    if (Array.isArray(v)) return v.map(inserted).join('');
    if (v == null || v === false) return '';
    return KS_UTIL.esc(v);
  }

  function html(strings) {
    var out = strings[0];
    for (var i = 1; i < strings.length; i++) out += inserted(arguments[i]) + strings[i];
    return new Markup(out);
  }

  // Several pieces as one piece of markup (pieces joined with + would become plain text).
  function join(pieces) { return new Markup(inserted(pieces)); }

  // Markup the kit itself made (an icon, the empty state): taken as it is.
  function kitMarkup(s) { return new Markup(String(s)); }
  function iconHtml(name, size) { return new Markup(KS_UI.icon(name, size)); }

  // ---------- patching ----------
  // Replaces the node's markup only when it differs from what was written last, so an
  // unchanged part is neither rebuilt nor repainted. Takes html`` results (or kit markup).
  function setHtml(node, markup) {
    var text = String(markup);
    if (node.__ksHtml === text) return false;
    node.innerHTML = text;
    node.__ksHtml = text;
    return true;
  }

  // Brings the container's children in line with `list` ({key, html}: one element each, the
  // markup an html`` result),
  // keeping every element whose markup is unchanged: a new item inserts one element, a
  // removed one removes one, a changed one is replaced alone. Keys must be unique.
  function patchList(container, list) {
    var items = list.map(function (it) { return { key: it.key, html: String(it.html) }; });
    var old = container.__ksItems;
    var next = new Map();
    if (!old) {
      container.innerHTML = items.map(function (it) { return it.html; }).join('');
      items.forEach(function (it, i) { next.set(it.key, { html: it.html, node: container.children[i] }); });
      container.__ksItems = next;
      return;
    }
    var fresh = [];
    items.forEach(function (it) {
      var o = old.get(it.key);
      if (o && o.html === it.html) next.set(it.key, o);
      else fresh.push(it);
    });
    if (fresh.length) {
      var tpl = document.createElement('template');
      tpl.innerHTML = fresh.map(function (it) { return it.html; }).join('');
      var made = Array.prototype.slice.call(tpl.content.children);
      fresh.forEach(function (it, i) { next.set(it.key, { html: it.html, node: made[i] }); });
    }
    old.forEach(function (o, key) { if (next.get(key) !== o && o.node.parentNode === container) container.removeChild(o.node); });
    var cur = container.firstChild;
    items.forEach(function (it) {
      var node = next.get(it.key).node;
      if (cur === node) cur = cur.nextSibling;
      else container.insertBefore(node, cur);
    });
    while (cur) {
      var stray = cur.nextSibling;
      container.removeChild(cur);
      cur = stray;
    }
    container.__ksItems = next;
  }

  // Forgets what patchList and setHtml remember of a container, so the next call rebuilds.
  function forget(node) {
    node.__ksItems = null;
    node.__ksHtml = null;
  }

  // Gives each item a unique key: a repeated key gets "#2", "#3", ... in order.
  function uniqueKeys(items) {
    var seen = new Map();
    return items.map(function (it) {
      var n = (seen.get(it.key) || 0) + 1;
      seen.set(it.key, n);
      return n > 1 ? { key: it.key + '#' + n, html: it.html } : it;
    });
  }

  // ---------- pointer ----------
  // The CSS zoom in effect on `el` (text sizes zoom the page's frame).
  function zoomOf(el) {
    var z = 1;
    for (var a = el; a && a.nodeType === 1; a = a.parentElement) {
      var v = parseFloat(getComputedStyle(a).zoom);
      if (v > 0) z *= v;
    }
    return z;
  }

  // Whether the engine reports el's box in viewport pixels (scaled by the zoom) rather than
  // in the zoomed subtree's own pixels: engines differ, the box's size against the laid-out
  // size tells which.
  function boxInViewport(el, r, z) {
    var s = el.offsetHeight && r.height ? r.height / el.offsetHeight : el.offsetWidth && r.width ? r.width / el.offsetWidth : 1;
    return Math.abs(s - z) < Math.abs(s - 1);
  }

  // Where the pointer of event `e` is inside `el`, in el's own layout pixels. Pointer
  // positions are viewport pixels; under a zoom, layout pixels are not.
  function pointIn(el, e) {
    var r = el.getBoundingClientRect();
    var z = zoomOf(el);
    if (Math.abs(z - 1) < 0.001) return { x: e.clientX - r.left, y: e.clientY - r.top };
    if (boxInViewport(el, r, z)) return { x: (e.clientX - r.left) / z, y: (e.clientY - r.top) / z };
    return { x: e.clientX / z - r.left, y: e.clientY / z - r.top };
  }

  // A gate for actions that must take one click (complete, open): accept(e, key) refuses
  // the second click of a double click, and a click on another target (`key`) landing where
  // the last one did within the double-click interval with no other click in between: a row
  // that slid under the pointer never takes it. Keyboard activations (detail 0) pass.
  var SAME_SPOT_PX = 6;
  var clicksSeen = 0;
  var counting = false;
  function clickGate() {
    if (!counting) {
      counting = true;
      window.addEventListener('click', function () { clicksSeen++; }, true);
    }
    var last = null;
    return function accept(e, key) {
      if (!e.detail) return true;
      if (e.detail > 1) return false;
      var t = e.timeStamp;
      var moved = last && last.key !== key && clicksSeen === last.seq + 1 && t - last.t >= 0 &&
        t - last.t < KS_UTIL.DOUBLE_CLICK_MS &&
        Math.abs(e.clientX - last.x) <= SAME_SPOT_PX && Math.abs(e.clientY - last.y) <= SAME_SPOT_PX;
      last = { t: t, x: e.clientX, y: e.clientY, seq: clicksSeen, key: moved ? last.key : key };
      return !moved;
    };
  }

  // ---------- lifecycle ----------
  // Mounts a view on `root`: spec.render(view) draws it (called once now and after every
  // store change while mounted); spec.events maps event types to handlers, each attached
  // once to the root as one delegated listener (capturing ones under spec.capture, passive
  // ones under spec.passive); spec.store false skips the store subscription; spec.unmount
  // runs when the view is unmounted. A store change that finds
  // the root out of the document unmounts the view. Returns {root, render, unmount,
  // mounted()}.
  function mount(root, spec) {
    var listeners = [];
    var unsubscribe = null;
    var live = true;
    var view = {
      root: root,
      mounted: function () { return live; },
      render: function () { if (live) spec.render(view); },
      unmount: unmount,
    };
    function listen(events, options) {
      Object.keys(events || {}).forEach(function (type) {
        var handler = function (e) { if (live) events[type](e, view); };
        root.addEventListener(type, handler, options);
        listeners.push([type, handler, !!options.capture]);
      });
    }
    function unmount() {
      if (!live) return;
      live = false;
      if (unsubscribe) unsubscribe();
      listeners.forEach(function (l) { root.removeEventListener(l[0], l[1], l[2]); });
      listeners = [];
      if (spec.unmount) spec.unmount(view);
    }
    listen(spec.events, { capture: false });
    listen(spec.capture, { capture: true });
    listen(spec.passive, { capture: false, passive: true });
    if (spec.store !== false) {
      unsubscribe = KS_STORE.subscribe(function () {
        if (!root.isConnected) { unmount(); return; }
        view.render();
      });
    }
    view.render();
    return view;
  }

  window.KS_VIEW = {
    h: h, icon: icon, html: html, join: join, kitMarkup: kitMarkup, iconHtml: iconHtml,
    setHtml: setHtml, patchList: patchList, forget: forget, uniqueKeys: uniqueKeys,
    mount: mount, pointIn: pointIn, clickGate: clickGate,
  };
})();
