// uses: KS_UTIL, KS_STORE, KS_THEME, KS_UI, KS_VIEW, KS_DD, KS_PROJECTS, KS_MODULES,
//   KS_DATE_PICKER, KS_CALENDAR_MODEL, KS_CALENDAR_VIEWS, KS_CALENDAR_PANELS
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
  // The mounted view and its `.cal` element; paging gestures in progress.
  var mounted = { view: null, cal: null };
  var gesture = null;

  function prefs() {
    if (!state.prefs) state.prefs = KS_CALENDAR_MODEL.loadPrefs();
    return state.prefs;
  }

  function todos() {
    var list = KS_STORE.field('todos');
    return Array.isArray(list) ? list : [];
  }
  function projects() { return KS_PROJECTS.names(KS_STORE.read()); }
  function accents() { return KS_THEME.ACCENT_LIST; }

  // ---------- task editor of the task list ----------
  // The editor belongs to the task list; a page without it says so.
  function taskList() {
    var todo = KS_MODULES.todo;
    if (!todo) KS_UI.toast('清单模块未就绪');
    return todo;
  }
  function editTask(id) { if (taskList()) KS_MODULES.todo.edit(id); }
  function createTask(prefill) { if (taskList()) KS_MODULES.todo.create(prefill); }

  // ---------- rendering ----------
  function viewState() {
    var now = new Date();
    return {
      view: state.view, selected: state.selected, miniMonth: state.miniMonth, tagSel: state.tagSel,
      prefs: prefs(), now: now, index: KS_CALENDAR_MODEL.byDate(todos()), accents: accents(),
      days: KS_CALENDAR_MODEL.visibleDays(state.view, state.selected),
    };
  }

  function axis() { return mounted.cal ? mounted.cal.querySelector('.cal-axis-scroll') : null; }

  // Patches the calendar from the state: unchanged parts keep their elements (and scroll
  // positions); a time axis drawn anew gets its scroll position back.
  function draw() {
    var cal = mounted.cal;
    var before = axis();
    if (before) state.axisScroll = before.scrollTop;
    KS_DD.closeAll();
    var s = viewState();
    KS_VIEW.patchList(cal, KS_CALENDAR_VIEWS.parts(s));
    if (s.view === 'month') KS_VIEW.patchList(cal.querySelector('.cal-grid'), KS_CALENDAR_VIEWS.monthCells(s));
    var after = axis();
    if (!after) return;
    if (!state.firstScrolled) {
      state.firstScrolled = true;
      state.axisScroll = KS_CALENDAR_MODEL.firstScrollTop(new Date(), prefs());
    }
    if (after.scrollTop !== state.axisScroll) after.scrollTop = state.axisScroll;
  }

  function render() { if (mounted.view) mounted.view.render(); }

  function select(day) {
    state.selected = KS_UTIL.dateOnly(day);
    state.miniMonth = KS_CALENDAR_MODEL.firstOfMonth(state.selected);
  }

  function page(dir) {
    select(KS_CALENDAR_MODEL.pageDay(state.view, state.selected, dir));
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
    state.prefs = KS_CALENDAR_MODEL.normalizePrefs(next);
    KS_CALENDAR_MODEL.savePrefs(state.prefs);
  }

  function openSettings() {
    var anchor = mounted.cal && mounted.cal.querySelector('[data-act="settings"]');
    if (!anchor) return;
    KS_CALENDAR_PANELS.openSettings(anchor, prefs(), function (patch, reopen) {
      setPrefs(patch);
      render();
      if (reopen) openSettings();
    });
  }

  function openTags() {
    var anchor = mounted.cal && mounted.cal.querySelector('[data-act="tags"]');
    if (!anchor) return;
    KS_CALENDAR_PANELS.openTags(anchor, projects(), state.tagSel, function (name) {
      if (name === null) state.tagSel = [];
      else if (state.tagSel.indexOf(name) === -1) state.tagSel = state.tagSel.concat([name]);
      else state.tagSel = state.tagSel.filter(function (t) { return t !== name; });
      render();
      openTags();
    });
  }

  // ---------- CSV of the screen ----------
  function exportScreen() {
    var s = viewState();
    var rows = KS_CALENDAR_MODEL.csvRows(s.index, s.days, s.prefs, s.tagSel);
    if (!rows.length) {
      KS_UI.toast('这一屏没有可导出的日程');
      return;
    }
    var name = 'kestrin-calendar-' + KS_UTIL.today() + '.csv';
    KS_UTIL.downloadText(name, KS_CALENDAR_MODEL.csvText(rows), 'text/csv;charset=utf-8').then(function (r) {
      if (r.outcome === 'saved') KS_UI.toast('已导出 ' + rows.length + ' 条');
      else if (r.outcome === 'cancelled') KS_UI.toast('已取消导出');
      else KS_UI.toast('导出失败：' + r.message);
    });
  }

  // ---------- clicks ----------
  var ACTIONS = {
    view: function (btn) {
      if (KS_CALENDAR_MODEL.VIEWS.indexOf(btn.getAttribute('data-view')) === -1) return;
      state.view = btn.getAttribute('data-view');
      state.miniMonth = KS_CALENDAR_MODEL.firstOfMonth(state.selected);
      render();
    },
    prev: function () { page(-1); },
    next: function () { page(1); },
    today: goToday,
    add: function () { createTask({ date: KS_UTIL.fmtDate(state.selected) }); },
    export: exportScreen,
    settings: openSettings,
    tags: openTags,
    smart: function (btn) { KS_CALENDAR_PANELS.openSmart(btn); },
  };

  // An empty spot of a column: a new task on that day at the whole hour under the pointer.
  function slotClick(col, e) {
    var h = KS_CALENDAR_MODEL.hourAt(KS_VIEW.pointIn(col, e).y, prefs());
    var date = col.getAttribute('data-col');
    select(KS_UTIL.parseDate(date));
    render();
    createTask({ date: date, time: KS_UTIL.pad2(h) + ':00' });
  }

  var oneClick = KS_VIEW.clickGate();

  function onClick(e) {
    var t = e.target;
    if (!t.closest || t.closest('.dropdown-panel, .dropdown-menu')) return;
    var pick = t.closest('.cal-mini') && KS_DATE_PICKER.hit(t);
    if (pick) {
      if (pick.nav) state.miniMonth = KS_DATE_PICKER.shiftMonth(state.miniMonth, pick.nav);
      else select(KS_UTIL.parseDate(pick.date));
      render();
      return;
    }
    var act = t.closest('[data-act]');
    if (act && ACTIONS[act.getAttribute('data-act')]) {
      ACTIONS[act.getAttribute('data-act')](act);
      return;
    }
    var target = t.closest('.cal-block, .cal-bar, .cal-col');
    if (target && !oneClick(e, target.getAttribute('data-task') || target.getAttribute('data-col'))) return;
    var blockEl = t.closest('.cal-block');
    if (blockEl) { editTask(blockEl.getAttribute('data-task')); return; }
    var col = t.closest('.cal-col');
    if (col) { slotClick(col, e); return; }
    var day = t.closest('[data-day]');
    if (day) {
      var barEl = t.closest('.cal-bar');
      select(KS_UTIL.parseDate(day.getAttribute('data-day')));
      render();
      if (barEl) editTask(barEl.getAttribute('data-task'));
    }
  }

  // ---------- paging gestures ----------
  // A sideways wheel or a sideways drag pages the view.
  function onWheel(e) {
    if (e.timeStamp - gesture.last > WHEEL_PAUSE_MS) gesture.acc = 0;
    gesture.last = e.timeStamp;
    if (Math.abs(e.deltaX) <= Math.abs(e.deltaY)) { gesture.acc = 0; return; }
    gesture.acc += e.deltaX;
    if (Math.abs(gesture.acc) > WHEEL_PAGE_PX) {
      var dir = gesture.acc > 0 ? -1 : 1;
      gesture.acc = 0;
      page(dir);
    }
  }

  function onMouseDown(e) {
    gesture.swallowClick = false;
    gesture.drag = e.button === 0 && !e.target.closest('.dropdown-panel, .dropdown-menu') ? { x: e.clientX, y: e.clientY } : null;
  }

  function onMouseUp(e) {
    var drag = gesture.drag;
    gesture.drag = null;
    if (!drag || e.button !== 0) return;
    var dx = e.clientX - drag.x, dy = e.clientY - drag.y;
    if (Math.abs(dx) > DRAG_PAGE_PX && Math.abs(dx) > Math.abs(dy)) {
      gesture.swallowClick = true;
      page(dx > 0 ? -1 : 1);
    }
  }

  // The click that ends a paging drag is not a click on a cell or a slot.
  function onClickCapture(e) {
    if (!gesture.swallowClick) return;
    gesture.swallowClick = false;
    e.stopPropagation();
  }

  // ---------- module ----------
  function mount(body, api) {
    api.setTop({});
    unmount();
    if (!state.selected) select(new Date());
    if (!state.miniMonth) state.miniMonth = KS_CALENDAR_MODEL.firstOfMonth(state.selected);
    gesture = { acc: 0, last: 0, drag: null, swallowClick: false };
    body.classList.add('cal-root');
    mounted.cal = KS_VIEW.h('div', { class: 'cal' });
    body.appendChild(mounted.cal);
    mounted.view = KS_VIEW.mount(body, {
      render: draw,
      events: { click: onClick, mousedown: onMouseDown, mouseup: onMouseUp },
      capture: { click: onClickCapture },
      passive: { wheel: onWheel },
      unmount: function () {
        var scroller = axis();
        if (scroller) state.axisScroll = scroller.scrollTop;
        body.classList.remove('cal-root');
        mounted = { view: null, cal: null };
      },
    });
  }

  function unmount() {
    if (mounted.view) mounted.view.unmount();
  }

  window.KS_MODULES = window.KS_MODULES || {};
  window.KS_MODULES.calendar = {
    id: 'calendar', name: '日历', icon: 'calendar',
    mount: mount,
    unmount: unmount,
  };
})();
