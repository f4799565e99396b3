// The calendar module: the tasks of the payload on a month grid and on day, three-day and
// week time axes. It keeps only view state of its own; creating and editing go through the
// task list's editor, and every payload change redraws the current view.
(function () {
  'use strict';

  var WHEEL_PAGE_PX = 35;
  var WHEEL_PAUSE_MS = 300;
  var DRAG_PAGE_PX = 60;

  // View state: lives for the page, survives unmounting.
  var state = {
    view: 'month', selected: null, miniMonth: null, tagSel: [],
    axisScroll: 0, firstScrolled: false, prefs: null,
  };
  var mounted = { root: null, unsubscribe: null };

  function L() { return window.KS_CAL_LAYOUT; }
  function ui() { return window.KS_UI || {}; }
  function toast(msg) { if (ui().toast) ui().toast(msg); }
  function prefs() {
    if (!state.prefs) state.prefs = L().loadPrefs();
    return state.prefs;
  }

  function todos() {
    var store = window.KS_STORE;
    var list = store && typeof store.field === 'function' ? store.field('todos') : [];
    return Array.isArray(list) ? list : [];
  }
  function projects() {
    var store = window.KS_STORE;
    var mine = store && typeof store.field === 'function' ? store.field('mine') : null;
    var tags = mine && Array.isArray(mine.todoTags) ? mine.todoTags : [];
    return tags.map(function (t) { return String(t == null ? '' : t).trim(); }).filter(Boolean);
  }
  function accents() {
    var theme = window.KS_THEME;
    return theme && Array.isArray(theme.ACCENT_LIST) ? theme.ACCENT_LIST : [];
  }
  function parseDay(s) {
    var p = String(s).split('-').map(Number);
    return new Date(p[0], p[1] - 1, p[2]);
  }

  // ---------- task editor of the task list ----------
  function todoModule(member) {
    var m = window.KS_MODULES && window.KS_MODULES.todo;
    if (!m || typeof m[member] !== 'function') {
      toast('清单模块未就绪');
      return null;
    }
    return m;
  }
  function editTask(id) {
    var m = todoModule('edit');
    if (m) m.edit(id);
  }
  function createTask(prefill) {
    var m = todoModule('create');
    if (m) m.create(prefill);
  }

  // ---------- rendering ----------
  function viewState() {
    var now = new Date();
    return {
      view: state.view, selected: state.selected, miniMonth: state.miniMonth, tagSel: state.tagSel,
      prefs: prefs(), now: now, index: L().byDate(todos()), accents: accents(),
      days: L().visibleDays(state.view, state.selected),
    };
  }

  function axis() { return mounted.root ? mounted.root.querySelector('.cal-axis-scroll') : null; }

  function render() {
    var root = mounted.root;
    if (!root || !window.KS_CAL_VIEWS) return;
    var before = axis();
    if (before) state.axisScroll = before.scrollTop;
    if (window.KS_DD) window.KS_DD.closeAll();
    root.innerHTML = window.KS_CAL_VIEWS.render(viewState());
    var after = axis();
    if (!after) return;
    if (!state.firstScrolled) {
      state.firstScrolled = true;
      state.axisScroll = L().firstScrollTop(new Date(), prefs());
    }
    after.scrollTop = state.axisScroll;
  }

  function select(day) {
    state.selected = L().midnight(day);
    state.miniMonth = L().firstOfMonth(state.selected);
  }

  function page(dir) {
    select(L().pageDay(state.view, state.selected, dir));
    render();
  }

  function goToday() {
    select(new Date());
    state.firstScrolled = false;
    render();
  }

  function setPrefs(patch) {
    var next = {};
    Object.keys(prefs()).forEach(function (k) { next[k] = prefs()[k]; });
    Object.keys(patch).forEach(function (k) { next[k] = patch[k]; });
    state.prefs = L().normalizePrefs(next);
    L().savePrefs(state.prefs);
  }

  function openSettings() {
    var anchor = mounted.root && mounted.root.querySelector('[data-act="settings"]');
    if (!anchor || !window.KS_CAL_PANELS) return;
    window.KS_CAL_PANELS.openSettings(anchor, prefs(), function (patch, reopen) {
      setPrefs(patch);
      render();
      if (reopen) openSettings();
    });
  }

  function openTags() {
    var anchor = mounted.root && mounted.root.querySelector('[data-act="tags"]');
    if (!anchor || !window.KS_CAL_PANELS) return;
    window.KS_CAL_PANELS.openTags(anchor, projects(), state.tagSel, function (name) {
      if (name === null) state.tagSel = [];
      else if (state.tagSel.indexOf(name) === -1) state.tagSel = state.tagSel.concat([name]);
      else state.tagSel = state.tagSel.filter(function (t) { return t !== name; });
      render();
      openTags();
    });
  }

  // ---------- CSV of the screen ----------
  // Resolves with {outcome: 'saved' | 'cancelled' | 'failed', message}: the desktop host reports
  // what became of the file; a browser takes the download itself.
  function download(name, text) {
    var blob = new Blob([text], { type: 'text/csv;charset=utf-8' });
    var url = URL.createObjectURL(blob);
    var bridge = window.KS_BRIDGE;
    var outcome = bridge && bridge.awaitDownload ? bridge.awaitDownload(url) : null;
    var a = document.createElement('a');
    a.href = url;
    a.download = name;
    a.hidden = true;
    document.body.appendChild(a);
    a.click();
    document.body.removeChild(a);
    if (!outcome) {
      setTimeout(function () { URL.revokeObjectURL(url); }, 10000);
      return Promise.resolve({ outcome: 'saved', message: '' });
    }
    // The host reads the blob only once the user has chosen where to save it.
    return outcome.then(function (r) { URL.revokeObjectURL(url); return r; });
  }

  function exportScreen() {
    var s = viewState();
    var rows = L().csvRows(s.index, s.days, s.prefs, s.tagSel);
    if (!rows.length) {
      toast('这一屏没有可导出的日程');
      return;
    }
    download('kestrin-calendar-' + L().dateStr(new Date()) + '.csv', L().csvText(rows)).then(function (r) {
      if (r.outcome === 'saved') toast('已导出 ' + rows.length + ' 条');
      else if (r.outcome === 'cancelled') toast('已取消导出');
      else toast('导出失败：' + r.message);
    });
  }

  // ---------- clicks ----------
  var ACTIONS = {
    view: function (btn) {
      if (L().VIEWS.indexOf(btn.getAttribute('data-view')) === -1) return;
      state.view = btn.getAttribute('data-view');
      state.miniMonth = L().firstOfMonth(state.selected);
      render();
    },
    prev: function () { page(-1); },
    next: function () { page(1); },
    today: goToday,
    add: function () { createTask({ date: L().dateStr(state.selected) }); },
    export: exportScreen,
    settings: openSettings,
    tags: openTags,
    smart: function (btn) { if (window.KS_CAL_PANELS) window.KS_CAL_PANELS.openSmart(btn); },
    'mini-prev': function () { state.miniMonth = new Date(state.miniMonth.getFullYear(), state.miniMonth.getMonth() - 1, 1); render(); },
    'mini-next': function () { state.miniMonth = new Date(state.miniMonth.getFullYear(), state.miniMonth.getMonth() + 1, 1); render(); },
  };

  // An empty spot of a column: a new task on that day at the whole hour under the pointer.
  function slotClick(col, e) {
    var y = e.clientY - col.getBoundingClientRect().top;
    var h = L().hourAt(y, prefs());
    var date = col.getAttribute('data-col');
    select(parseDay(date));
    render();
    createTask({ date: date, time: (h < 10 ? '0' : '') + h + ':00' });
  }

  function onClick(e) {
    var t = e.target;
    if (!t.closest || t.closest('.dropdown-panel, .dropdown-menu')) return;
    var act = t.closest('[data-act]');
    if (act && ACTIONS[act.getAttribute('data-act')]) {
      ACTIONS[act.getAttribute('data-act')](act);
      return;
    }
    var blockEl = t.closest('.cal-block');
    if (blockEl) { editTask(blockEl.getAttribute('data-task')); return; }
    var col = t.closest('.cal-col');
    if (col) { slotClick(col, e); return; }
    var day = t.closest('[data-day], [data-mini]');
    if (day) {
      var barEl = t.closest('.cal-bar');
      select(parseDay(day.getAttribute('data-day') || day.getAttribute('data-mini')));
      render();
      if (barEl) editTask(barEl.getAttribute('data-task'));
    }
  }

  // ---------- paging gestures ----------
  function bindGestures(el) {
    if (el.__ksCalGestures) return;
    el.__ksCalGestures = true;
    var acc = 0;
    var last = 0;
    var drag = null;
    var swallowClick = false;
    el.addEventListener('wheel', function (e) {
      if (mounted.root !== el) return;
      if (e.timeStamp - last > WHEEL_PAUSE_MS) acc = 0;
      last = e.timeStamp;
      if (Math.abs(e.deltaX) <= Math.abs(e.deltaY)) { acc = 0; return; }
      acc += e.deltaX;
      if (Math.abs(acc) > WHEEL_PAGE_PX) {
        var dir = acc > 0 ? -1 : 1;
        acc = 0;
        page(dir);
      }
    }, { passive: true });
    el.addEventListener('mousedown', function (e) {
      swallowClick = false;
      drag = e.button === 0 && !e.target.closest('.dropdown-panel, .dropdown-menu') ? { x: e.clientX, y: e.clientY } : null;
    });
    el.addEventListener('mouseup', function (e) {
      if (!drag || e.button !== 0 || mounted.root !== el) { drag = null; return; }
      var dx = e.clientX - drag.x, dy = e.clientY - drag.y;
      drag = null;
      if (Math.abs(dx) > DRAG_PAGE_PX && Math.abs(dx) > Math.abs(dy)) {
        swallowClick = true;
        page(dx > 0 ? -1 : 1);
      }
    });
    // The click that ends a paging drag is not a click on a cell or a slot.
    el.addEventListener('click', function (e) {
      if (!swallowClick) return;
      swallowClick = false;
      e.stopPropagation();
    }, true);
  }

  // ---------- module ----------
  function mount(body, api) {
    if (api && typeof api.setTop === 'function') api.setTop({});
    unmount();
    if (!state.selected) select(new Date());
    if (!state.miniMonth) state.miniMonth = L().firstOfMonth(state.selected);
    mounted.root = body;
    body.classList.add('cal-root');
    if (!body.__ksCalClicks) {
      body.__ksCalClicks = true;
      body.addEventListener('click', function (e) { if (mounted.root === body) onClick(e); });
    }
    bindGestures(body);
    var store = window.KS_STORE;
    if (store && typeof store.subscribe === 'function') {
      var off = store.subscribe(function () {
        if (mounted.root !== body) return;
        if (!body.isConnected) { unmount(); return; }
        render();
      });
      mounted.unsubscribe = typeof off === 'function' ? off : null;
    }
    render();
  }

  function unmount() {
    if (mounted.unsubscribe) mounted.unsubscribe();
    var root = mounted.root;
    if (root) {
      var scroller = axis();
      if (scroller) state.axisScroll = scroller.scrollTop;
      root.classList.remove('cal-root');
    }
    mounted.root = null;
    mounted.unsubscribe = null;
  }

  window.KS_MODULES = window.KS_MODULES || {};
  window.KS_MODULES.calendar = {
    id: 'calendar', name: '日历', icon: 'calendar',
    mount: mount,
    unmount: unmount,
  };
})();
