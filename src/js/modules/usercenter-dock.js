// uses: KS_UI, KS_VIEW, KS_SHELL, KS_USERCENTER_MODEL
// The user center's module tab (KS_UC_DOCK): the dock's modules with remove buttons and
// reordering by dragging, and the modules not on the dock with add buttons. Dragging uses plain
// mouse events: the host window is a system drop target and would swallow native drag and drop.
(function () {
  'use strict';

  var h = KS_VIEW.h;
  var M = KS_USERCENTER_MODEL;
  var DRAG_PX = 4;
  var EDGE_PX = 32;     // a drag this close to the scrolling area's top or bottom scrolls it
  var EDGE_STEP = 12;

  function change(ctx, ids, said) {
    KS_SHELL.setDockIds(ids);
    ctx.redraw();
    KS_UI.toast(said);
  }
  function remove(ctx, id) {
    var r = M.removeFromDock(KS_SHELL.getDockIds(), id);
    if (!r.ok) { KS_UI.toast('至少要留一个模块在 Dock 上'); return; }
    change(ctx, r.ids, '已从 Dock 移除');
  }
  function add(ctx, id) { change(ctx, M.addToDock(KS_SHELL.getDockIds(), id), '已加入 Dock'); }

  // ---------- dragging ----------
  function clearMarks(list) {
    list.querySelectorAll('.drop-before, .drop-after, .dragging').forEach(function (r) {
      r.classList.remove('drop-before', 'drop-after', 'dragging');
    });
  }

  // Rows out of sight are reached by dragging towards the edge: each movement there scrolls.
  function scrollAtEdge(list, ev) {
    var box = list.closest('.mc-body');
    if (!box) return;
    var y = KS_VIEW.pointIn(box, ev).y;
    if (y < EDGE_PX) box.scrollTop -= EDGE_STEP;
    else if (y > box.clientHeight - EDGE_PX) box.scrollTop += EDGE_STEP;
  }

  function startDrag(ctx, list, row, e) {
    if (e.button !== 0 || e.target.closest('button')) return;
    e.preventDefault();
    var drag = { id: row.getAttribute('data-id'), y: e.clientY, moving: false, target: null, after: false };
    ctx.hold();
    function onMove(ev) {
      if (!drag.moving && Math.abs(ev.clientY - drag.y) < DRAG_PX) return;
      if (!drag.moving) { drag.moving = true; row.classList.add('dragging'); }
      scrollAtEdge(list, ev);
      list.querySelectorAll('.drop-before, .drop-after').forEach(function (r) { r.classList.remove('drop-before', 'drop-after'); });
      var hit = document.elementFromPoint(ev.clientX, ev.clientY);
      var over = hit && hit.closest('.uc-dock-row');
      drag.target = null;
      if (!over || over === row || !list.contains(over)) return;
      drag.target = over.getAttribute('data-id');
      drag.after = KS_VIEW.pointIn(over, ev).y > over.offsetHeight / 2;
      over.classList.add(drag.after ? 'drop-after' : 'drop-before');
    }
    function finish(apply) {
      document.removeEventListener('mousemove', onMove, true);
      document.removeEventListener('mouseup', onUp, true);
      document.removeEventListener('keydown', onKey, true);
      clearMarks(list);
      var ids = KS_SHELL.getDockIds();
      var next = apply && drag.moving && drag.target ? M.moveInDock(ids, drag.id, drag.target, drag.after) : ids;
      if (next.join() !== ids.join()) KS_SHELL.setDockIds(next);
      ctx.release();
      if (next.join() !== ids.join()) ctx.redraw();
    }
    function onUp() { finish(true); }
    function onKey(ev) {
      if (ev.key !== 'Escape' && ev.key !== 'Esc') return;
      ev.preventDefault();
      ev.stopPropagation();
      finish(false);
    }
    document.addEventListener('mousemove', onMove, true);
    document.addEventListener('mouseup', onUp, true);
    document.addEventListener('keydown', onKey, true);
  }

  // ---------- drawing ----------
  function moduleLabel(m) {
    return h('span', { class: 'uc-row-label' }, KS_VIEW.icon(m.icon, 18), h('span', null, m.name));
  }

  function build(ctx) {
    var ids = KS_SHELL.getDockIds();
    var list = M.modules(KS_SHELL.CATALOG);
    var used = h('div', { class: 'uc-card uc-dock-list' }, ids.length ? ids.map(function (id) {
      var m = M.moduleInfo(list, id);
      return h('div', { class: 'uc-row uc-dock-row', data: { id: id } }, moduleLabel(m),
        h('button', { type: 'button', class: 'icon-btn', title: '禁用模块', data: { remove: id }, on: { click: function () { remove(ctx, id); } } }, KS_VIEW.icon('minusCircle', 18)),
        h('span', { class: 'uc-grip', title: '按住拖动排序' }, KS_VIEW.icon('grip', 18)));
    }) : h('div', { class: 'uc-row uc-empty-row' }, 'Dock 是空的，至少留一个吧'));
    used.addEventListener('mousedown', function (e) {
      var row = e.target.closest('.uc-dock-row');
      if (row) startDrag(ctx, used, row, e);
    });
    var rest = M.unusedModules(list, ids);
    var unused = h('div', { class: 'uc-card' }, rest.length ? rest.map(function (m) {
      return h('div', { class: 'uc-row', data: { id: m.id } }, moduleLabel(m),
        h('button', { type: 'button', class: 'icon-btn', title: '启用模块', data: { add: m.id }, on: { click: function () { add(ctx, m.id); } } }, KS_VIEW.icon('plusCircle', 18)));
    }) : h('div', { class: 'uc-row uc-empty-row' }, '都启用了'));
    return h('div', null,
      h('section', { class: 'uc-group' }, h('h3', { class: 'uc-group-title' }, '使用中的模块'), used),
      h('section', { class: 'uc-group' }, h('h3', { class: 'uc-group-title' }, '未启用的模块'), unused));
  }

  window.KS_UC_DOCK = { build: build };
})();
