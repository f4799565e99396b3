// uses: KS_UTIL, KS_VIEW
// Anchored dropdown menus and popover panels: one open at a time, no mask, toggled by
// their trigger, closed by an outside click or Esc.
(function () {
  'use strict';

  var html = KS_VIEW.html;
  var open = null; // { host, node, anchor, onPick, hostMarked }
  var bound = false;

  function keyOf(anchor) {
    if (!anchor.dataset.ddKey) anchor.dataset.ddKey = 'dd' + Math.random().toString(36).slice(2, 7).padEnd(5, '0');
    return anchor.dataset.ddKey;
  }

  function closeAll() {
    if (!open) return;
    var cur = open;
    open = null;
    if (cur.node.parentNode) cur.node.parentNode.removeChild(cur.node);
    if (cur.hostMarked) cur.host.classList.remove('dd-host');
  }

  function isOpen() { return !!open; }

  function onCaptureClick(e) {
    if (!open || !open.node.classList.contains('dropdown-menu') || !open.node.contains(e.target)) return;
    var row = e.target.closest('.dropdown-item');
    if (!row || !open.node.contains(row)) return;
    e.stopPropagation();
    if (row.classList.contains('disabled')) return;
    var pick = open.onPick;
    var key = row.getAttribute('data-key');
    closeAll();
    if (typeof pick === 'function') pick(key);
  }

  function onOutsideClick(e) {
    if (!open) return;
    var t = e.target;
    if (open.node.contains(t)) return;
    if (open.anchor && open.anchor.contains && open.anchor.contains(t)) return;
    closeAll();
  }

  function onKey(e) {
    if (!open || (e.key !== 'Escape' && e.key !== 'Esc')) return;
    e.stopPropagation();
    e.preventDefault();
    closeAll();
  }

  function bindOnce() {
    if (bound) return;
    bound = true;
    document.addEventListener('click', onCaptureClick, true);
    document.addEventListener('click', onOutsideClick, false);
    document.addEventListener('keydown', onKey, true);
  }

  function alignCls(align) {
    if (align === 'left') return ' align-left';
    if (align === 'anchor') return ' align-anchor';
    return '';
  }

  // Shared opening steps of menus and panels; returns null when nothing opened.
  function place(anchor, node, onPick) {
    var key = keyOf(anchor);
    if (open && open.anchor === anchor) {
      closeAll();
      return null;
    }
    // Close first: closing takes the positioning class off the old container.
    closeAll();
    var host = anchor.closest('.dd-wrap');
    var marked = false;
    if (!host) {
      host = anchor.parentElement;
      if (!host) return null;
      host.classList.add('dd-host');
      marked = true;
    }
    node.dataset.ddKey = key;
    host.appendChild(node);
    open = { host: host, node: node, anchor: anchor, onPick: onPick, hostMarked: marked };
    bindOnce();
    return node;
  }

  function menuRow(it) {
    var hasNote = it.note != null && it.note !== '';
    var color = KS_UTIL.safeColor(it.color);
    var cls = 'dropdown-item' + (it.active ? ' active' : '') + (it.disabled ? ' disabled' : '') +
      (it.danger ? ' danger' : '') + (hasNote ? ' has-note' : '');
    return html`<div class="${cls}" data-key="${it.key}"${it.title ? html` title="${it.title}"` : ''}${color && html` style="color:${color}"`}>${
      html`<span class="dd-label">${it.label}</span>`}${hasNote && html`<span class="dd-note">${it.note}</span>`}${
      color && it.active && html`<span class="dd-dot">●</span>`}</div>`;
  }

  function openMenu(anchor, items, opts) {
    var o = opts || {};
    if (!anchor) return undefined;
    if (open && open.anchor === anchor) { closeAll(); return undefined; }
    var menu = document.createElement('div');
    menu.className = 'dropdown-menu' + alignCls(o.align) + (o.cls ? ' ' + o.cls : '');
    if (o.width) menu.style.width = o.width + 'px';
    menu.innerHTML = String(html`${(items || []).map(menuRow)}<i class="dd-beak"></i>`);
    return place(anchor, menu, o.onPick) || undefined;
  }

  function openPanel(anchor, opts) {
    var o = opts || {};
    if (!anchor) return null;
    if (open && open.anchor === anchor) { closeAll(); return null; }
    var panel = document.createElement('div');
    panel.className = 'dropdown-panel' + alignCls(o.align) + (o.cls ? ' ' + o.cls : '');
    panel.innerHTML = (o.html == null ? '' : String(o.html)) + '<i class="dd-beak"></i>';
    var node = place(anchor, panel, null);
    if (node && typeof o.onReady === 'function') o.onReady(node);
    return node;
  }

  window.KS_DD = { open: openMenu, openPanel: openPanel, closeAll: closeAll, isOpen: isOpen };
})();
