// uses: KS_UTIL, KS_LUNAR; optional: KS_CLOUD
// Common UI kit: DOM helpers, the line-icon set, toast, dialogs, empty state, the display
// forms of dates and times, and the lunar calendar's labels.
(function () {
  'use strict';

  // ---------- icons ----------
  function circ(cx, cy, r) {
    return 'M' + (cx - r) + ' ' + cy + 'a' + r + ' ' + r + ' 0 1 0 ' + (2 * r) + ' 0a' +
      r + ' ' + r + ' 0 1 0 ' + (-2 * r) + ' 0';
  }
  function dots(list, r) { return list.map(function (p) { return circ(p[0], p[1], r || 0.9); }).join(''); }

  var HEART = 'M12 20s-7.5-4.6-7.5-10.2A4.3 4.3 0 0 1 12 7.2a4.3 4.3 0 0 1 7.5 2.6C19.5 15.4 12 20 12 20z';
  var ICONS = {
    // general
    plus: 'M12 5v14M5 12h14',
    search: circ(11, 11, 6.5) + 'M16 16l4.5 4.5',
    close: 'M6 6l12 12M18 6L6 18',
    trash: 'M4 7h16M9.5 7V4.5h5V7M6.5 7l1 13h9l1-13M10 11v5.5M14 11v5.5',
    pin: 'M9 3.5h6M10 3.5v6l-3.5 3.5h11L14 9.5v-6M12 13v7.5',
    check: 'M5 12.5l4.5 4.5L19 7.5',
    checkCircle: circ(12, 12, 9) + 'M8 12.2l2.8 2.8 5.4-5.5',
    circle: circ(12, 12, 9),
    chevronLeft: 'M15 5l-7 7 7 7',
    chevronRight: 'M9 5l7 7-7 7',
    chevronDown: 'M5 9l7 7 7-7',
    edit: 'M4 20h4L19 9l-4-4L4 16v4zM13.5 6.5l4 4',
    calendar: 'M4.5 6h15v14h-15zM4.5 10.5h15M8.5 3.5v4.5M15.5 3.5v4.5',
    list: 'M9 6.5h11M9 12h11M9 17.5h11' + dots([[4.8, 6.5], [4.8, 12], [4.8, 17.5]], 1),
    note: 'M6 3.5h8.5L19 8v12.5H6zM14 3.5V8h5M9 12.5h7M9 16h5',
    hourglass: 'M6.5 3.5h11M6.5 20.5h11M8 3.5c0 4 8 5 8 8.5s-8 4.5-8 8.5M16 3.5c0 4-8 5-8 8.5s8 4.5 8 8.5',
    cake: 'M4.5 20.5h15v-8h-15zM4.5 16c2 1.5 3.5 1.5 5 0s3.5-1.5 5 0 3.5 1.5 5 0M12 12.5V9M12 6.5c-1-1-1-2.3 0-3.5 1 1.2 1 2.5 0 3.5z',
    sun: circ(12, 12, 4) + 'M12 2.5v2M12 19.5v2M2.5 12h2M19.5 12h2M5.3 5.3l1.4 1.4M17.3 17.3l1.4 1.4M5.3 18.7l1.4-1.4M17.3 6.7l1.4-1.4',
    moon: 'M20 14.5A8 8 0 1 1 9.5 4a6.5 6.5 0 0 0 10.5 10.5z',
    user: circ(12, 8, 4) + 'M4.5 20.5c.8-4 3.8-6 7.5-6s6.7 2 7.5 6',
    settings: circ(12, 12, 3) + circ(12, 12, 7) + 'M12 2v3M12 19v3M2 12h3M19 12h3M4.9 4.9l2.1 2.1M17 17l2.1 2.1M4.9 19.1L7 17M17 7l2.1-2.1',
    grid: 'M4 4h7v7H4zM13 4h7v7h-7zM4 13h7v7H4zM13 13h7v7h-7z',
    clock: circ(12, 12, 9) + 'M12 7v5l3.5 2',
    bell: 'M6 16.5V11a6 6 0 0 1 12 0v5.5l1.5 2h-15zM10 20.5a2 2 0 0 0 4 0',
    loop: 'M4 11.5V10a4 4 0 0 1 4-4h11M16 3l3 3-3 3M20 12.5V14a4 4 0 0 1-4 4H5M8 21l-3-3 3-3',
    flag: 'M5.5 21V4M5.5 4.5h12l-2.5 4 2.5 4h-12',
    tag: 'M3.5 12.5V4h8.5l8.5 8.5-8 8z' + circ(8, 8.5, 1.2),
    image: 'M3.5 5h17v14h-17zM3.5 16l5-5 4 4 3-3 5 5' + circ(15.5, 8.8, 1.3),
    folder: 'M3.5 6.5A1.5 1.5 0 0 1 5 5h4.5l2 2.5H19a1.5 1.5 0 0 1 1.5 1.5v9A1.5 1.5 0 0 1 19 19.5H5A1.5 1.5 0 0 1 3.5 18z',
    refresh: 'M19.5 12a7.5 7.5 0 1 1-2.2-5.3M19.5 4v4.5H15',
    download: 'M12 4v11M7.5 10.5L12 15l4.5-4.5M4.5 19.5h15',
    cloud: 'M7 18.5a4.5 4.5 0 0 1-.6-9 6 6 0 0 1 11.4 1.5 3.8 3.8 0 0 1-.3 7.5z',
    arrowLeft: 'M19 12H5M11 6l-6 6 6 6',
    arrowRight: 'M5 12h14M13 6l6 6-6 6',
    sort: 'M7 4v16M3.5 16.5L7 20l3.5-3.5M17 20V4M13.5 7.5L17 4l3.5 3.5',
    // title bar
    winMin: 'M5 12h14',
    winMax: 'M5.5 5.5h13v13h-13z',
    winRestore: 'M8 8h11v11H8zM5 16V5h11',
    // task list
    plane: 'M21 3L10.5 13.5M21 3l-6.5 18-4-7.5-7.5-4z',
    inbox: 'M3.5 13l2.5-8h12l2.5 8v6.5h-17zM3.5 13h5l1.5 2.5h4l1.5-2.5h5',
    layers: 'M12 3.5l9 4.5-9 4.5-9-4.5zM3 12.5l9 4.5 9-4.5M3 16.5l9 4.5 9-4.5',
    star: 'M12 3.5l2.6 5.4 5.9.8-4.3 4.1 1 5.8L12 16.9l-5.2 2.7 1-5.8-4.3-4.1 5.9-.8z',
    // user center
    camera: 'M3.5 8h4L9 5.5h6L16.5 8h4v11.5h-17z' + circ(12, 13.2, 3.5),
    minusCircle: circ(12, 12, 9) + 'M8 12h8',
    plusCircle: circ(12, 12, 9) + 'M8 12h8M12 8v8',
    grip: dots([[9, 6], [15, 6], [9, 12], [15, 12], [9, 18], [15, 18]], 1.1),
    link: 'M10 14a4 4 0 0 0 5.7 0l3-3A4 4 0 0 0 13 5.3l-1 1M14 10a4 4 0 0 0-5.7 0l-3 3a4 4 0 0 0 5.7 5.7l1-1',
    globe: circ(12, 12, 9) + 'M3 12h18M12 3c2.5 2.5 3.8 5.5 3.8 9s-1.3 6.5-3.8 9c-2.5-2.5-3.8-5.5-3.8-9S9.5 5.5 12 3z',
    type: 'M5 7V5h14v2M12 5v14M9 19h6',
    volume: 'M4 9.5h3.5L12 5.5v13l-4.5-4H4zM15.5 9a4 4 0 0 1 0 6M18 6.5a7.5 7.5 0 0 1 0 11',
    power: 'M12 3.5V12M7 6.5a7.5 7.5 0 1 0 10 0',
    help: circ(12, 12, 9) + 'M9.5 9.5a2.5 2.5 0 1 1 3.5 2.3c-.7.3-1 .9-1 1.7v.5M12 17h.01',
    externalLink: 'M14 4h6v6M20 4l-9 9M18 14v5.5H4.5V6H10',
    funnel: 'M4 5h16l-6 7.5v6l-4 2v-8z',
    chart: 'M4 20h16M7 16.5v-5M12 16.5V7M17 16.5v-8',
    // notes
    dots: dots([[5.5, 12], [12, 12], [18.5, 12]], 1.2),
    undo: 'M9 14L4 9l5-5M4 9h10.5a5.5 5.5 0 0 1 0 11H11',
    redo: 'M15 14l5-5-5-5M20 9H9.5a5.5 5.5 0 0 0 0 11H13',
    bulletList: 'M10 6.5h10M10 12h10M10 17.5h10' + dots([[5, 6.5], [5, 12], [5, 17.5]], 1.2),
    orderedList: 'M10 6.5h10M10 12h10M10 17.5h10M4.5 5l1-.5v4M4 14.3a1.2 1.2 0 0 1 2.2.6c0 .8-2.2 1.8-2.2 2.6h2.3',
    taskList: 'M10 7h10M10 17h10M3.5 6.5L5 8l3-3M4 14.5h4v4H4z',
    table: 'M3.5 5h17v14h-17zM3.5 10h17M3.5 14.5h17M10 10v9',
    quote: 'M9.5 7H5v5h4.5v.5c0 2.5-1.2 4-3 5M19 7h-4.5v5H19v.5c0 2.5-1.2 4-3 5',
    bold: 'M7 4.5h6a3.5 3.5 0 0 1 0 7H7zM7 11.5h7a3.8 3.8 0 0 1 0 7.5H7z',
    italic: 'M10 4.5h8M6 19.5h8M14.5 4.5l-5 15',
    strike: 'M4.5 12h15M16.5 7.5c-.5-2-2.3-3-4.5-3-2.6 0-4.5 1.4-4.5 3.4 0 1.3.8 2.4 2.7 3.1M8 16.5c.5 2 2.3 3 4.5 3 2.6 0 4.5-1.3 4.5-3.4',
    marker: 'M14.5 4.5l5 5-8 8H6.5v-5zM4 20.5h9',
    crop: 'M6.5 2.5v14h15M2.5 6.5h14v15',
    hr: 'M3.5 12h17M8 7.5h8M8 16.5h8',
    unlink: 'M13.5 6.5l1.2-1.2a3.7 3.7 0 0 1 5.2 5.2l-1.2 1.2M10.5 17.5l-1.2 1.2a3.7 3.7 0 0 1-5.2-5.2l1.2-1.2M4 4l16 16',
    code: 'M8.5 7l-5 5 5 5M15.5 7l5 5-5 5M13.5 4.5l-3 15',
    alignLeft: 'M4 6h16M4 10h10M4 14h16M4 18h10',
    alignCenter: 'M4 6h16M7 10h10M4 14h16M7 18h10',
    alignRight: 'M4 6h16M10 10h10M4 14h16M10 18h10',
    alignJustify: 'M4 6h16M4 10h16M4 14h16M4 18h16',
    // check-in
    fire: 'M12 21c-3.9 0-6.5-2.6-6.5-6.2 0-3.5 2.5-5.3 3.6-8.3.9 1.6 1 2.9.7 4 2-1.4 3.6-4.2 3.2-7.5 3.6 2.3 5.5 6.2 5.5 10.4 0 4.1-2.7 7.6-6.5 7.6z',
    droplet: 'M12 3.5c3.5 4.3 6 7.5 6 10.5a6 6 0 0 1-12 0c0-3 2.5-6.2 6-10.5z',
    run: circ(14.5, 4.8, 1.8) + 'M6 20.5l3-5 3 2 1-6.5-4 1.5-1.5 3M13 11l2.5 3 3.5.5',
    book: 'M4.5 5a2 2 0 0 1 2-2H19v15H6.5a2 2 0 0 0-2 2zM4.5 20a2 2 0 0 0 2 1.5H19V18',
    dumbbell: 'M6.5 7v10M17.5 7v10M3.5 9.5v5M20.5 9.5v5M6.5 12h11',
    meditation: circ(12, 5, 2) + 'M12 8.5v5M7 11l5 2.5 5-2.5M4.5 19.5l4-2.5h7l4 2.5',
    sunrise: 'M3 18.5h18M7 18.5a5 5 0 0 1 10 0M12 4v5M9 6.5l3-3 3 3M4.5 12.5l1.5 1M19.5 12.5l-1.5 1M7 21.5h10',
    thumbUp: 'M7.5 10.5v10H4v-10zM7.5 10.5l4-7c1.5 0 2.5 1 2.5 2.5v3h5a1.8 1.8 0 0 1 1.8 2.1l-1.4 7.5a1.8 1.8 0 0 1-1.8 1.4H7.5',
    // trace, theme lines, quote, friends
    sparkles: 'M10 3.5l1.6 4.9 4.9 1.6-4.9 1.6-1.6 4.9-1.6-4.9-4.9-1.6 4.9-1.6zM18 14.5l.8 2.2 2.2.8-2.2.8-.8 2.2-.8-2.2-2.2-.8 2.2-.8z',
    route: circ(6, 18, 2) + circ(18, 6, 2) + 'M8 18h8.5a3 3 0 0 0 0-6h-9a3 3 0 0 1 0-6H16',
    userPlus: circ(10, 8, 4) + 'M3 20.5c.7-4 3.5-6 7-6 1.6 0 3 .4 4.1 1.2M18.5 13v6M15.5 16h6',
    users: circ(9, 8, 3.5) + 'M2.5 20c.6-3.6 3.2-5.5 6.5-5.5s5.9 1.9 6.5 5.5M16 4.8a3.5 3.5 0 0 1 0 6.4M18 14.8c2 .7 3.2 2.5 3.5 5',
    send: 'M20.5 3.5l-17 7 7 3 3 7zM20.5 3.5l-10 10',
    heart: HEART,
    rocket: 'M12.5 15.5l-4-4c1.5-4.5 5-7.5 11-8-.5 6-3.5 9.5-8 11zM8.5 11.5l-3.5.5-1.5 2.5 4 .5M12.5 15.5L12 19l-2.5 1.5-.5-4M5.5 18.5l2-2' + circ(15, 9, 1.5),
    compass: circ(12, 12, 9) + 'M15.5 8.5l-2 5-5 2 2-5z',
    books: 'M4.5 4.5h4v15h-4zM8.5 4.5h4v15h-4zM13.5 5.5l3.8-1 3.7 14-3.8 1z',
    briefcase: 'M3.5 8h17v11.5h-17zM9 8V5.5h6V8M3.5 13h17',
    palette: 'M12 3.5a8.5 8.5 0 0 0 0 17c1.2 0 1.8-.8 1.8-1.7 0-1.3-1-1.6-1-2.7 0-1 .8-1.6 1.8-1.6h2a3.9 3.9 0 0 0 3.9-4C20.5 6.8 16.7 3.5 12 3.5z' +
      dots([[8, 11], [10.5, 7.5], [15, 7.5]], 1),
    sprout: 'M12 20.5V11M12 11c0-3.5-2.5-6-7-6 0 4 2.5 6 7 6zM12 13.5c0-3.5 2.5-6 7-6 0 4-2.5 6-7 6zM8 20.5h8',
    // timetable and statistics
    share: circ(6, 12, 2.5) + circ(17.5, 6, 2.5) + circ(17.5, 18, 2.5) + 'M8.2 10.8l7.1-3.6M8.2 13.2l7.1 3.6',
    alert: 'M12 4L2.5 20h19zM12 10v4.5M12 17.5h.01',
    pie: 'M11 4a8.5 8.5 0 1 0 9 9h-9zM14 2.8A8.5 8.5 0 0 1 21.2 10H14z',
    school: 'M2.5 9.5L12 4.5l9.5 5-9.5 5zM6.5 11.5v5c1.5 1.5 3.5 2.5 5.5 2.5s4-1 5.5-2.5v-5M21.5 9.5v5',
    qr: 'M4 4h6v6H4zM14 4h6v6h-6zM4 14h6v6H4zM14 14h2.5v2.5H14zM17.5 17.5H20V20h-2.5zM14 20h.01M20 14h.01',
    copy: 'M8.5 8.5h11v11h-11zM15.5 8.5v-4h-11v11h4',
    trend: 'M3.5 17L9 11.5l4 4 7.5-7.5M15 8h5.5v5.5',
  };
  var SOLID = { heartFill: HEART };

  var EMOJI_ICONS = {
    '🔥': 'fire', '💧': 'droplet', '🏃': 'run', '📖': 'book', '💪': 'dumbbell', '🧘': 'meditation',
    '✍': 'edit', '🌅': 'sunrise', '🚀': 'rocket', '🧭': 'compass', '📚': 'books', '💼': 'briefcase',
    '🎨': 'palette', '🌱': 'sprout', '🌟': 'star',
  };

  function icon(name, size) {
    var px = size == null ? 16 : size;
    var head = '<svg class="ic" width="' + px + '" height="' + px + '" viewBox="0 0 24 24" aria-hidden="true" focusable="false" ';
    if (Object.prototype.hasOwnProperty.call(ICONS, name)) {
      return head + 'fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"><path d="' +
        ICONS[name] + '"/></svg>';
    }
    if (Object.prototype.hasOwnProperty.call(SOLID, name)) {
      return head + 'fill="currentColor" stroke="none"><path d="' + SOLID[name] + '"/></svg>';
    }
    return '';
  }

  function iconForEmoji(emoji) {
    var key = String(emoji == null ? '' : emoji).replace(/\uFE0F/g, '').trim();
    return Object.prototype.hasOwnProperty.call(EMOJI_ICONS, key) ? EMOJI_ICONS[key] : 'tag';
  }

  // ---------- DOM helpers ----------
  function q(a, b) {
    if (arguments.length < 2) return document.querySelector(a);
    return (a || document).querySelector(b);
  }
  // A new element with the class and, when given, the text (always as text, never markup).
  function el(tag, className, text) {
    var node = document.createElement(tag);
    if (className) node.className = className;
    if (text != null) node.textContent = String(text);
    return node;
  }
  function clear(node) {
    if (!node) return;
    while (node.firstChild) node.removeChild(node.firstChild);
  }

  // ---------- toast ----------
  var toastTimer = null;
  function toast(msg) {
    var box = typeof document !== 'undefined' ? document.getElementById('toast') : null;
    if (!box) return;
    box.textContent = msg == null ? '' : String(msg);
    box.classList.add('show');
    if (toastTimer) clearTimeout(toastTimer);
    toastTimer = setTimeout(function () {
      toastTimer = null;
      box.classList.remove('show');
    }, 2600);
  }

  // ---------- dialogs ----------
  // One stacking rule for every dialog of the page: each mask is a layer (class `ks-layer`,
  // one stacking order in the style sheet) appended to the one dialog root as it opens, so
  // the newest is on top wherever it was opened from. One document listener serves them
  // all: Esc cancels only the top layer.
  var layers = [];
  var escBound = false;
  function layerRoot() { return document.getElementById('modal-root') || document.body; }
  function onDialogKey(e) {
    if ((e.key !== 'Escape' && e.key !== 'Esc') || e.isComposing) return;
    var top = layerRoot().lastElementChild;
    for (var i = layers.length - 1; i >= 0; i--) {
      if (layers[i].mask === top) {
        e.preventDefault();
        if (layers[i].cancel) layers[i].cancel();
        return;
      }
    }
  }

  // Puts `mask` on top of every open dialog. `cancel` (optional) is what Esc does while it is
  // the top layer. Answers the function that removes the layer.
  function pushLayer(mask, cancel) {
    var layer = { mask: mask, cancel: cancel || null };
    mask.classList.add('ks-layer');
    layerRoot().appendChild(mask);
    layers.push(layer);
    if (!escBound) {
      escBound = true;
      document.addEventListener('keydown', onDialogKey);
    }
    return function () {
      if (mask.parentNode) mask.parentNode.removeChild(mask);
      var i = layers.indexOf(layer);
      if (i >= 0) layers.splice(i, 1);
    };
  }
  function isTopLayer(mask) { return !!mask && layerRoot().lastElementChild === mask; }

  var FOCUS_SEL = 'input:not([type]),input[type="text"],input[type="search"],input[type="email"],input[type="tel"],' +
    'input[type="url"],input[type="password"],input[type="number"],textarea,.btn.primary';

  function openModal(opts) {
    var o = opts || {};
    var mask = el('div', 'modal-mask' + (o.maskCls ? ' ' + o.maskCls : ''));
    var box = el('div', 'modal' + (o.width ? ' modal-w' : '') + (o.cls ? ' ' + o.cls : ''));
    if (o.width) box.style.maxWidth = typeof o.width === 'number' ? o.width + 'px' : String(o.width);
    box.setAttribute('role', 'dialog');
    box.setAttribute('aria-modal', 'true');

    var head = el('div', 'modal-head');
    var title = el('div', 'modal-title', o.title == null ? '' : o.title);
    var x = el('button', 'icon-btn modal-x');
    x.innerHTML = icon('close', 16);
    x.type = 'button';
    x.title = '关闭';
    head.appendChild(title);
    head.appendChild(x);
    // The body is markup by contract: its callers escape every text from data into it.
    var body = el('div', 'modal-body');
    body.innerHTML = o.bodyHtml == null ? '' : String(o.bodyHtml);
    box.appendChild(head);
    box.appendChild(body);

    var okBtn = null;
    var cancelBtn = null;
    if (!o.hideFoot) {
      var foot = el('div', 'modal-foot');
      if (!o.hideCancel) {
        cancelBtn = el('button', 'btn');
        cancelBtn.type = 'button';
        cancelBtn.textContent = o.cancelLabel == null ? '取消' : String(o.cancelLabel);
        foot.appendChild(cancelBtn);
      }
      okBtn = el('button', 'btn ' + (o.danger ? 'danger' : 'primary'));
      okBtn.type = 'button';
      okBtn.textContent = o.okLabel == null ? '确定' : String(o.okLabel);
      foot.appendChild(okBtn);
      box.appendChild(foot);
    }
    mask.appendChild(box);

    var closed = false;
    var unlayer = null;
    function remove() {
      if (closed) return false;
      closed = true;
      unlayer();
      return true;
    }
    function cancel() {
      if (remove() && typeof o.onCancel === 'function') o.onCancel();
    }

    x.addEventListener('click', cancel);
    if (cancelBtn) cancelBtn.addEventListener('click', cancel);
    // The second click of a double click (the one that opened the dialog) does not close it.
    mask.addEventListener('click', function (e) { if (e.target === mask && e.detail < 2) cancel(); });
    if (okBtn) {
      okBtn.addEventListener('click', function () {
        if (closed) return;
        var keep = typeof o.onOk === 'function' ? o.onOk(box) : undefined;
        if (keep !== false) remove();
      });
    }

    unlayer = pushLayer(mask, cancel);
    if (typeof o.onReady === 'function') o.onReady(box, remove);
    var first = closed ? null : box.querySelector(FOCUS_SEL);
    if (first) first.focus();
    return { close: remove, node: box };
  }

  function confirmDialog(opts) {
    var o = opts || {};
    return new Promise(function (resolve) {
      openModal({
        title: o.title == null ? '确认' : o.title,
        bodyHtml: '<p class="dlg-text">' + KS_UTIL.esc(o.body == null ? '' : o.body) + '</p>',
        okLabel: o.okLabel == null ? '确定' : o.okLabel,
        cancelLabel: o.cancelLabel == null ? '取消' : o.cancelLabel,
        danger: !!o.danger,
        onOk: function () { resolve(true); },
        onCancel: function () { resolve(false); },
      });
    });
  }

  function empty(title, sub, iconName) {
    return '<div class="empty"><div class="empty-ic">' + icon(iconName || 'note', 26) + '</div>' +
      '<div class="empty-title">' + KS_UTIL.esc(title) + '</div>' +
      (sub ? '<div class="empty-sub">' + KS_UTIL.esc(sub) + '</div>' : '') + '</div>';
  }

  // ---------- dates and times ----------
  // The shared rules live in KS_UTIL (loaded first, so that the store and the lunar
  // calendar can use them too); these are the kit's display forms built on them.
  function friendlyTime(ts) {
    var t = Number(ts);
    if (!t || !(t > 0)) return '';
    var now = Date.now(), age = now - t;
    if (age < 60000) return '刚刚';
    if (age < 3600000) return Math.floor(age / 60000) + ' 分钟前';
    if (age < KS_UTIL.DAY_MS) return Math.floor(age / 3600000) + ' 小时前';
    var x = new Date(t), days = KS_UTIL.daysBetween(x, new Date(now));
    if (days === 0) return '今日';
    if (days === 1) return '昨日';
    if (days === 2) return '前日';
    if (x.getFullYear() === new Date(now).getFullYear()) return KS_UTIL.pad2(x.getMonth() + 1) + '-' + KS_UTIL.pad2(x.getDate());
    return KS_UTIL.fmtDate(x);
  }
  function dotDate(d) {
    var x = KS_UTIL.toDate(d);
    return x.getFullYear() + '.' + KS_UTIL.pad2(x.getMonth() + 1) + '.' + KS_UTIL.pad2(x.getDate());
  }
  function cnDate(ts) {
    var t = Number(ts);
    if (!t || !(t > 0)) return '';
    var x = new Date(t);
    return x.getFullYear() + '年' + KS_UTIL.pad2(x.getMonth() + 1) + '月' + KS_UTIL.pad2(x.getDate()) + '日';
  }
  function maskPhone(raw) {
    var s = String(raw == null ? '' : raw).trim();
    if (s.length < 8) return s;
    return s.slice(0, 3) + '****' + s.slice(-4);
  }
  function numericShortId(uid) {
    var s = String(uid == null ? '' : uid).trim();
    if (!s) return '';
    var h = 0x811C9DC5;
    for (var i = 0; i < s.length; i++) {
      h ^= s.charCodeAt(i);
      h = Math.imul(h, 0x01000193) >>> 0;
    }
    return String((h >>> 0) % 90000000 + 10000000);
  }

  // ---------- lunar wrappers: never throw, neutral value without the lunar script ----------
  function lunar(fn, fallback) {
    try {
      var cal = window.KS_LUNAR;
      if (!cal) return fallback;
      var v = fn(cal);
      return v === undefined ? fallback : v;
    } catch (e) {
      return fallback;
    }
  }
  function ymd(d) { var x = KS_UTIL.toDate(d); return [x.getFullYear(), x.getMonth() + 1, x.getDate()]; }
  function monthLabel(cal, info) {
    return (info.isLeap ? '闰' : '') + cal.LUNAR_MONTH_CN[info.month - 1] + '月';
  }
  function dayName(cal, info) { return cal.LUNAR_DAY_CN[info.day - 1] || ''; }
  function lunarToSolar(y, m, d) {
    return lunar(function (cal) { return cal.lunarToSolar(y, m, d) || null; }, null);
  }
  // {year, month, day, isLeap} of a day; null outside the table's range or without the script.
  function lunarDateOf(d) {
    return lunar(function (cal) { return cal.solarToLunar(KS_UTIL.toDate(d)) || null; }, null);
  }
  function lunarMonthDayCn(month, day) {
    return lunar(function (cal) {
      var mn = cal.LUNAR_MONTH_FULL_CN[month - 1], dn = cal.LUNAR_DAY_CN[day - 1];
      return mn && dn ? mn + dn : '';
    }, '');
  }
  function festivalName(d) {
    return lunar(function (cal) {
      var list = cal.getDayFestivals(KS_UTIL.toDate(d));
      if (!list || !list.length) return '';
      var f = list[0];
      return typeof f === 'string' ? f : (f && f.name) || '';
    }, '');
  }
  function termName(d) {
    return lunar(function (cal) { var p = ymd(d); return cal.getTerm(p[0], p[1], p[2]) || ''; }, '');
  }
  function holidayOf(d) {
    return lunar(function (cal) { var p = ymd(d); return cal.getHoliday(p[0], p[1], p[2]) || null; }, null);
  }
  function restMark(d) {
    var h = holidayOf(d);
    if (!h) return null;
    return h.k === '班' ? '班' : '休';
  }
  function getCalendarBadge(d) {
    var fest = festivalName(d);
    if (fest) return { text: fest, level: 'festival' };
    var term = termName(d);
    if (term) return { text: term, level: 'term' };
    return lunar(function (cal) {
      var info = cal.solarToLunar(KS_UTIL.toDate(d));
      if (!info) return { text: '', level: 'day' };
      if (info.day === 1) return { text: monthLabel(cal, info), level: 'month' };
      return { text: dayName(cal, info), level: 'day' };
    }, { text: '', level: 'day' });
  }
  function chineseDayLabel(d) {
    var fest = festivalName(d);
    if (fest) return fest;
    var term = termName(d);
    if (term) return term;
    return lunar(function (cal) {
      var info = cal.solarToLunar(KS_UTIL.toDate(d));
      if (!info) return '';
      return monthLabel(cal, info) + (info.day === 1 ? '' : dayName(cal, info));
    }, '');
  }
  function lunarDayLabel(d) {
    return lunar(function (cal) {
      var info = cal.solarToLunar(KS_UTIL.toDate(d));
      if (!info) return '';
      return info.day === 1 ? monthLabel(cal, info) : dayName(cal, info);
    }, '');
  }

  // ---------- addresses and clipboard ----------
  function resolveAssetUrl(path) {
    var p = String(path == null ? '' : path).trim();
    if (!p) return null;
    if (/^https?:\/\//i.test(p)) return p;
    var base = '';
    try {
      base = KS_UTIL.callOptional('KS_CLOUD', 'getEnv') || (window.KS_CLOUD && KS_CLOUD.DEFAULT_ENV) || '';
    } catch (e) { base = ''; }
    var origin = String(base || '').trim().replace(/\/api\/?$/, '');
    if (!origin) return null;
    return origin + (p.charAt(0) === '/' ? '' : '/') + p;
  }

  function copyViaTextarea(text) {
    var ta = document.createElement('textarea');
    ta.value = text;
    ta.setAttribute('readonly', '');
    ta.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;opacity:0;pointer-events:none;';
    document.body.appendChild(ta);
    try {
      ta.select();
      if (!document.execCommand('copy')) throw new Error('copy refused');
    } finally {
      document.body.removeChild(ta);
    }
  }
  function copyText(text, okMsg) {
    var s = text == null ? '' : String(text);
    var ok = function () { toast(okMsg || '已复制'); };
    var fallback = function () {
      try { copyViaTextarea(s); ok(); } catch (e) { toast('复制失败，请手动选择'); }
    };
    var clip = typeof navigator !== 'undefined' && navigator.clipboard;
    if (clip && typeof clip.writeText === 'function') {
      var p;
      try { p = clip.writeText(s); } catch (e) { fallback(); return Promise.resolve(); }
      return Promise.resolve(p).then(ok, fallback);
    }
    fallback();
    return Promise.resolve();
  }

  window.KS_UI = {
    icon: icon, iconForEmoji: iconForEmoji, q: q, el: el, clear: clear,
    toast: toast, confirm: confirmDialog, openModal: openModal, pushLayer: pushLayer, isTopLayer: isTopLayer, empty: empty,
    friendlyTime: friendlyTime, dotDate: dotDate, cnDate: cnDate,
    maskPhone: maskPhone, numericShortId: numericShortId,
    lunarToSolar: lunarToSolar, lunarDateOf: lunarDateOf, lunarMonthDayCn: lunarMonthDayCn,
    chineseDayLabel: chineseDayLabel, lunarDayLabel: lunarDayLabel, getCalendarBadge: getCalendarBadge,
    restMark: restMark,
    resolveAssetUrl: resolveAssetUrl, copyText: copyText,
  };})();
