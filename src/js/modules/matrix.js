// uses: KS_UTIL, KS_STORE, KS_UI, KS_VIEW, KS_DD, KS_PROJECTS, KS_ACTIONS, KS_SETTINGS, KS_NLP,
//   KS_MODULES, KS_MATRIX_MODEL, KS_MATRIX_PICKER
// The four-quadrant matrix: open tasks sorted by importance and urgency, with its own quick
// add (date, time, repeat, reminder, quadrant and project chips), a "+" per quadrant that
// opens the task editor prefilled, dragging rows between quadrants, and its preferences.
(function () {
  'use strict';

  var CHIP_CLOSE_MS = 120;
  var DRAG_START_PX = 4;

  var pending = emptyPending();
  var chipsOpen = false;
  var prefs = null;
  var mounted = { view: null, root: null, blurTimer: null, swallowClick: false };
  var drag = null;

  function emptyPending() { return { q: 0, date: '', time: '', tag: '', repeat: null, remindBefore: null }; }
  function getPrefs() {
    if (!prefs) prefs = KS_MATRIX_MODEL.loadPrefs();
    return prefs;
  }
  function setPrefs(patch) {
    var next = {};
    Object.keys(getPrefs()).forEach(function (k) { next[k] = getPrefs()[k]; });
    Object.keys(patch).forEach(function (k) { next[k] = patch[k]; });
    prefs = KS_MATRIX_MODEL.normalizePrefs(next);
    KS_MATRIX_MODEL.savePrefs(prefs);
  }

  function todos() { var t = KS_STORE.field('todos'); return Array.isArray(t) ? t : []; }
  function projects() { return KS_PROJECTS.names(KS_STORE.read()); }
  function hasPending() {
    return !!(pending.q || pending.date || pending.time || pending.tag || pending.repeat || pending.remindBefore != null);
  }

  // ---------- task editor of the task list ----------
  // The editor belongs to the task list; a page without it says so.
  function taskList() {
    var todo = KS_MODULES.todo;
    if (!todo) KS_UI.toast('新建弹窗不可用');
    return todo;
  }
  function openCreate(prefill) { if (taskList()) KS_MODULES.todo.create(prefill); }
  function openEdit(id) { if (taskList()) KS_MODULES.todo.edit(id); }

  // ---------- markup ----------
  var html = KS_VIEW.html;
  var iconHtml = KS_VIEW.iconHtml;

  function chipsHtml() {
    var now = new Date();
    var d = KS_UTIL.parseDate(pending.date);
    var when = d ? '：' + KS_UTIL.shortDate(d, now) + (pending.time ? ' ' + pending.time : '') : '';
    var quad = KS_MATRIX_MODEL.quadrant(pending.q);
    return KS_VIEW.join([
      html`<span class="dd-wrap"><button type="button" class="matrix-chip${d ? ' on' : ''}" data-chip="time">`,
      html`${iconHtml('calendar', 13)}<span>时间${when}</span></button></span>`,
      html`<span class="dd-wrap"><button type="button" class="matrix-chip${quad ? ' on' : ''}" data-chip="q">`,
      html`${iconHtml('flag', 13)}<span>${quad ? quad.name : '优先级'}</span></button></span>`,
      html`<span class="dd-wrap"><button type="button" class="matrix-chip${pending.tag ? ' on' : ''}" data-chip="tag" title="选择标签">`,
      html`${iconHtml('tag', 13)}<span>${pending.tag || '标签'}</span></button></span>`,
    ]);
  }

  function header() {
    return '<div class="matrix-head">' +
      '<div class="matrix-title">四象限</div>' +
      '<div class="matrix-add">' +
        '<div class="matrix-input-row"><input type="text" class="matrix-input" placeholder="添加到任务箱" autocomplete="off">' +
        '<button type="button" class="matrix-send" data-act="send" title="添加（回车）">' + KS_UI.icon('plane', 16) + '</button></div>' +
        '<div class="matrix-chips" hidden></div>' +
      '</div>' +
      '<div class="matrix-tools"></div>' +
    '</div>';
  }

  function toolsHtml() {
    var on = getPrefs().dir || getPrefs().showDone;
    return KS_VIEW.join([
      html`<span class="dd-wrap"><button type="button" class="matrix-range" data-act="range">${getPrefs().range}<i class="matrix-caret"></i></button></span>`,
      html`<span class="dd-wrap"><button type="button" class="icon-btn matrix-funnel${on ? ' on' : ''}" data-act="filter" title="筛选设置">`,
      html`${iconHtml('funnel', 16)}</button></span>`,
    ]);
  }

  function row(t, now) {
    var label = KS_UTIL.dueLabel(t, now);
    var tag = String(t.tag == null ? '' : t.tag).trim();
    return KS_VIEW.join([
      html`<div class="matrix-row${t.done === true ? ' done' : ''}" data-task="${t.id}">`,
      html`<button type="button" class="matrix-check" data-toggle="${t.id}" title="切换完成">${iconHtml(t.done === true ? 'checkCircle' : 'circle', 18)}</button>`,
      html`<span class="matrix-row-title" data-no-i18n>${t.title}</span>`,
      tag && html`<span class="chip matrix-tag" data-no-i18n>${tag}</span>`,
      label && html`<span class="matrix-due${KS_UTIL.isOverdue(t, now) ? ' overdue' : ''}">${label}</span>`,
      html`</div>`,
    ]);
  }

  // A quadrant's fixed frame; its count and rows are filled in by draw().
  function cardFrame(quad) {
    return '<section class="matrix-card" data-q="' + quad.q + '" style="--qc:' + quad.color + '">' +
      '<header class="matrix-card-head"><b class="matrix-num">' + quad.numeral + '</b><span class="matrix-name">' + quad.name + '</span>' +
      '<span class="matrix-count"></span>' +
      '<button type="button" class="matrix-plus" data-plus="' + quad.q + '" title="在这一格新建任务">' + KS_UI.icon('plus', 16) + '</button></header>' +
      '<div class="matrix-list"></div></section>';
  }

  function frame() {
    return '<div class="matrix">' + header() + '<div class="matrix-grid">' + KS_MATRIX_MODEL.QUADRANTS.map(cardFrame).join('') + '</div></div>';
  }

  // Long quadrants are drawn in pages, so thousands of tasks cost what one page costs.
  var PAGE = 60;
  var shown = { 1: PAGE, 2: PAGE, 3: PAGE, 4: PAGE };

  function rowItems(list, q, now) {
    if (!list.length) return [{ key: 'empty', html: '<div class="matrix-empty">这一格是空的，点右上角 + 加一条</div>' }];
    var items = KS_VIEW.uniqueKeys(list.slice(0, shown[q]).map(function (t) { return { key: 't' + String(t.id), html: row(t, now) }; }));
    var left = list.length - shown[q];
    if (left > 0) items.push({ key: 'more', html: html`<button type="button" class="matrix-more" data-more="${q}">显示更多（还有 ${left} 条）</button>` });
    return items;
  }

  function showMore(q) {
    shown[q] += PAGE;
    draw();
  }

  // ---------- rendering ----------
  function find(sel) { return mounted.root ? mounted.root.querySelector(sel) : null; }

  // Patches the matrix: the quick-add box is never redrawn (its text, focus and caret stay),
  // each quadrant's rows are patched by task, and every list keeps its scroll position.
  function draw() {
    var now = new Date();
    var all = todos();
    KS_VIEW.setHtml(find('.matrix-tools'), toolsHtml());
    refreshChips();
    var groups = KS_MATRIX_MODEL.byQuadrant(all, getPrefs(), now);
    KS_MATRIX_MODEL.QUADRANTS.forEach(function (quad) {
      var cardEl = find('.matrix-card[data-q="' + quad.q + '"]');
      var list = groups[quad.q];
      var count = cardEl.querySelector('.matrix-count');
      if (count.textContent !== String(list.length)) count.textContent = String(list.length);
      KS_VIEW.patchList(cardEl.querySelector('.matrix-list'), rowItems(list, quad.q, now));
    });
  }

  function render() {
    KS_DD.closeAll();
    if (mounted.view) mounted.view.render();
  }

  // Chip changes redraw the chips alone, so the half-typed title stays as it is.
  function refreshChips() {
    var chips = find('.matrix-chips');
    if (!chips) return;
    KS_VIEW.setHtml(chips, chipsHtml());
    chips.hidden = !chipsOpen;
  }
  function openChips() {
    chipsOpen = true;
    refreshChips();
  }

  // ---------- quick add ----------
  function settings() {
    var all = KS_SETTINGS.get();
    return { nlpTime: all.nlpTime !== false, nlpStrip: all.nlpStrip !== false };
  }

  function submit() {
    var input = find('.matrix-input');
    if (!input) return;
    var text = input.value.trim();
    var p = getPrefs();
    if (!text) {
      var prefill = { tag: pending.tag || p.dir || '' };
      if (pending.q) prefill.q = pending.q;
      if (pending.date) { prefill.date = pending.date; prefill.time = pending.time; }
      openCreate(prefill);
      return;
    }
    input.value = '';
    var patch = KS_MATRIX_MODEL.quickAddPatch(text, pending, p, settings(), KS_NLP.parse, new Date());
    var quad = KS_MATRIX_MODEL.quadrant(pending.q);
    var added = KS_ACTIONS.addTodo(patch);
    if (!added) return;
    pending = emptyPending();
    render();
    KS_UI.toast('已添加 · ' + (quad ? quad.name : '自动判定'));
    var again = find('.matrix-input');
    if (again) again.focus();
  }

  function plusClick(q) {
    var p = getPrefs();
    var prefill = { q: q };
    if (p.dir) prefill.tag = p.dir;
    if (pending.date) { prefill.date = pending.date; prefill.time = pending.time; }
    openCreate(prefill);
  }

  // ---------- chips, range and filter ----------
  function chipClick(chip) {
    var kind = chip.getAttribute('data-chip');
    if (kind === 'time') {
      KS_MATRIX_PICKER.open(chip, pending, function (res) {
        pending.date = res.date;
        pending.time = res.time;
        pending.repeat = res.repeat;
        pending.remindBefore = res.remindBefore;
        openChips();
      });
    } else if (kind === 'q') {
      KS_DD.open(chip, KS_MATRIX_MODEL.QUADRANTS.map(function (quad) {
        return { key: String(quad.q), label: quad.name, color: quad.color, active: pending.q === quad.q };
      }), {
        align: 'left',
        onPick: function (key) {
          pending.q = pending.q === Number(key) ? 0 : Number(key);
          refreshChips();
        },
      });
    } else if (kind === 'tag') {
      KS_DD.open(chip, [{ key: '', label: '默认（不指定）', active: !pending.tag }].concat(projects().map(function (t) {
        return { key: t, label: t, active: pending.tag === t };
      })), {
        align: 'left',
        onPick: function (key) {
          pending.tag = key || '';
          refreshChips();
        },
      });
    }
  }

  function openRange(btn) {
    KS_DD.open(btn, KS_MATRIX_MODEL.RANGES.map(function (r) { return { key: r, label: r, active: getPrefs().range === r }; }), {
      onPick: function (key) {
        setPrefs({ range: key });
        render();
      },
    });
  }

  function openFilter() {
    var btn = find('[data-act="filter"]');
    if (!btn) return;
    KS_DD.openPanel(btn, {
      html: '<div class="matrix-filter">' + filterPanel(getPrefs(), projects()) + '</div>',
      cls: 'matrix-filter-panel',
      onReady: function (panel) {
        panel.addEventListener('click', function (e) { onFilterClick(e, panel); });
        panel.addEventListener('change', function (e) {
          if (e.target.getAttribute('data-f') !== 'showDone') return;
          applyFilter({ showDone: !!e.target.checked });
        });
      },
    });
  }

  function applyFilter(patch) {
    setPrefs(patch);
    render();
    openFilter();
  }

  // ---------- filter panel with its small selects ----------
  function small(name, value, options) {
    var cur = options.filter(function (o) { return o.value === value; })[0] || options[0];
    return KS_VIEW.join([
      html`<div class="matrix-sel" data-sel="${name}"><button type="button" class="matrix-sel-btn">${cur.label}<i class="matrix-caret"></i></button>`,
      html`<div class="matrix-sel-list" hidden>${options.map(function (o) {
        return html`<div class="matrix-sel-opt${o === cur ? ' active' : ''}${o.disabled ? ' disabled' : ''}" data-val="${o.value}">${o.label}</div>`;
      })}</div></div>`,
    ]);
  }

  function filterPanel(p, tags) {
    var line = function (label, ctl) { return '<div class="matrix-f-row"><span>' + label + '</span>' + ctl + '</div>'; };
    var dirs = [{ value: '', label: '智能清单' }].concat(tags.map(function (t) { return { value: t, label: t }; }));
    if (p.dir && tags.indexOf(p.dir) === -1) dirs.push({ value: p.dir, label: p.dir });
    var others = KS_MATRIX_MODEL.SMART_OTHER.map(function (o) { return { value: o, label: o }; });
    if (KS_MATRIX_MODEL.SMART_OTHER.indexOf(p.smartOther) === -1) others.push({ value: p.smartOther, label: p.smartOther });
    var hours = KS_MATRIX_MODEL.SMART_TODAY.slice();
    if (hours.indexOf(p.smartToday) === -1) hours.push(p.smartToday);
    return line('显示“已完成”任务', '<label class="switch"><input type="checkbox" data-f="showDone"' + (p.showDone ? ' checked' : '') +
        '><span class="track"></span></label>') +
      line('所属目录', small('dir', p.dir, dirs)) +
      line('任务过滤', small('taskFilter', 'all', [{ value: 'all', label: '所有人的任务' }, { value: 'mine', label: '仅我的任务', disabled: true }])) +
      line('今日紧急智能判定', small('smartToday', String(p.smartToday), hours.map(function (h) { return { value: String(h), label: h + '小时' }; }))) +
      line('非今日紧急智能判定', small('smartOther', p.smartOther, others));
  }

  function closeLists(panel, except) {
    Array.prototype.forEach.call(panel.querySelectorAll('.matrix-sel-list'), function (l) { if (l !== except) l.hidden = true; });
  }

  function onFilterClick(e, panel) {
    var t = e.target;
    var opt = t.closest('.matrix-sel-opt');
    var btn = t.closest('.matrix-sel-btn');
    if (opt) {
      e.stopPropagation();
      if (opt.classList.contains('disabled')) return;
      var name = opt.closest('.matrix-sel').getAttribute('data-sel');
      var val = opt.getAttribute('data-val');
      if (name === 'taskFilter') { closeLists(panel); return; }
      var patch = {};
      patch[name] = name === 'smartToday' ? Number(val) : val;
      applyFilter(patch);
    } else if (btn) {
      var list = btn.parentNode.querySelector('.matrix-sel-list');
      closeLists(panel, list);
      list.hidden = !list.hidden;
    } else if (!t.closest('.matrix-sel')) {
      closeLists(panel);
    }
  }

  // ---------- moving rows between quadrants ----------
  function cardAt(x, y) {
    var el = document.elementFromPoint(x, y);
    return el && el.closest ? el.closest('.matrix-card') : null;
  }

  function onMouseDown(e) {
    mounted.swallowClick = false;
    var rowEl = e.button === 0 && e.target.closest('.matrix-row');
    if (!rowEl || e.target.closest('.matrix-check')) return;
    drag = { id: rowEl.getAttribute('data-task'), from: rowEl.closest('.matrix-card').getAttribute('data-q'), x: e.clientX, y: e.clientY, moving: false, row: rowEl };
    document.addEventListener('mousemove', onMouseMove);
    document.addEventListener('mouseup', onMouseUp);
  }

  function markDrop(cardEl) {
    Array.prototype.forEach.call(mounted.root ? mounted.root.querySelectorAll('.matrix-card.drop') : [], function (c) {
      if (c !== cardEl) c.classList.remove('drop');
    });
    if (cardEl) cardEl.classList.add('drop');
  }

  function onMouseMove(e) {
    if (!drag) return;
    if (!drag.moving && Math.abs(e.clientX - drag.x) + Math.abs(e.clientY - drag.y) < DRAG_START_PX) return;
    drag.moving = true;
    drag.row.classList.add('dragging');
    var target = cardAt(e.clientX, e.clientY);
    markDrop(target && target.getAttribute('data-q') !== drag.from ? target : null);
  }

  function onMouseUp(e) {
    document.removeEventListener('mousemove', onMouseMove);
    document.removeEventListener('mouseup', onMouseUp);
    var d = drag;
    drag = null;
    if (!d || !d.moving) return;
    d.row.classList.remove('dragging');
    markDrop(null);
    // The click that ends the drag is not a click on a row.
    mounted.swallowClick = true;
    var target = cardAt(e.clientX, e.clientY);
    var q = target ? Number(target.getAttribute('data-q')) : 0;
    if (!q || String(q) === d.from) return;
    KS_ACTIONS.setTodoQuadrant(d.id, q);
    KS_UI.toast('已移到「' + KS_MATRIX_MODEL.quadrant(q).name + '」');
  }

  // ---------- events ----------
  var oneClick = KS_VIEW.clickGate();

  function onClick(e) {
    var t = e.target;
    if (mounted.swallowClick) { mounted.swallowClick = false; return; }
    if (t.closest('.dropdown-panel, .dropdown-menu')) return;
    var chip = t.closest('[data-chip]');
    if (chip) { chipClick(chip); return; }
    var act = t.closest('[data-act]');
    if (act) {
      var a = act.getAttribute('data-act');
      if (a === 'send') submit();
      else if (a === 'range') openRange(act);
      else if (a === 'filter') openFilter();
      return;
    }
    var more = t.closest('[data-more]');
    if (more) { showMore(Number(more.getAttribute('data-more'))); return; }
    var target = t.closest('[data-plus], [data-toggle], .matrix-row');
    if (target && !oneClick(e, target.getAttribute('data-plus') || target.getAttribute('data-toggle') || target.getAttribute('data-task'))) return;
    var plus = t.closest('[data-plus]');
    if (plus) { plusClick(Number(plus.getAttribute('data-plus'))); return; }
    var toggle = t.closest('[data-toggle]');
    if (toggle) {
      KS_ACTIONS.toggleTodo(toggle.getAttribute('data-toggle'));
      return;
    }
    var rowEl = t.closest('.matrix-row');
    if (rowEl) openEdit(rowEl.getAttribute('data-task'));
  }

  function inAddArea(node) {
    return !!node && !!node.closest && !!node.closest('.matrix-add');
  }

  function onFocusIn(e) {
    if (!e.target.classList || !e.target.classList.contains('matrix-input')) return;
    if (mounted.blurTimer) { clearTimeout(mounted.blurTimer); mounted.blurTimer = null; }
    if (!chipsOpen) openChips();
  }

  function onFocusOut(e) {
    if (!e.target.classList || !e.target.classList.contains('matrix-input')) return;
    if (mounted.blurTimer) clearTimeout(mounted.blurTimer);
    mounted.blurTimer = setTimeout(function () {
      mounted.blurTimer = null;
      if (hasPending() || inAddArea(document.activeElement) || KS_DD.isOpen()) return;
      chipsOpen = false;
      refreshChips();
    }, CHIP_CLOSE_MS);
  }

  function onInput(e) {
    if (e.target.classList && e.target.classList.contains('matrix-input') && e.target.value && !chipsOpen) openChips();
  }

  function onKeyDown(e) {
    if (e.key !== 'Enter' || e.isComposing || !e.target.classList || !e.target.classList.contains('matrix-input')) return;
    e.preventDefault();
    submit();
  }

  // ---------- module ----------
  function mount(body, api) {
    api.setTop({});
    unmount();
    shown = { 1: PAGE, 2: PAGE, 3: PAGE, 4: PAGE };
    body.classList.add('matrix-root');
    body.innerHTML = frame();
    mounted.root = body;
    mounted.view = KS_VIEW.mount(body, {
      render: draw,
      events: { click: onClick, mousedown: onMouseDown, focusin: onFocusIn, focusout: onFocusOut, input: onInput, keydown: onKeyDown },
      unmount: function () {
        if (mounted.blurTimer) clearTimeout(mounted.blurTimer);
        body.classList.remove('matrix-root');
        mounted = { view: null, root: null, blurTimer: null, swallowClick: false };
        chipsOpen = false;
        pending = emptyPending();
      },
    });
  }

  function unmount() {
    if (mounted.view) mounted.view.unmount();
  }

  window.KS_MODULES = window.KS_MODULES || {};
  window.KS_MODULES.matrix = {
    id: 'matrix', name: '四象限', icon: 'grid',
    mount: mount,
    unmount: unmount,
  };
})();
