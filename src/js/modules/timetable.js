// uses: KS_UTIL, KS_UI, KS_VIEW, KS_ACTIONS, KS_MODULES, KS_TIMETABLE_MODEL,
//   KS_TIMETABLE_DIALOGS; optional: KS_CLOUD
// The course timetable: a week grid with one column per weekday and one row per period,
// week navigation, direct add, and right-click delete. Forms and settings live in the dialogs.
(function () {
  'use strict';

  var html = KS_VIEW.html;
  var iconHtml = KS_VIEW.iconHtml;
  var M = function () { return KS_TIMETABLE_MODEL; };
  var PERIODS_KEY = 'kestrin_course_periods';
  var state = { view: null, api: null, chosenWeek: 0, directAdd: false, levels: null, gradeOffered: false };

  function levels() { return state.levels || M().BUILTIN_LEVELS; }
  function periods() { return M().readPeriods(KS_UTIL.readJson(PERIODS_KEY, null)); }
  function table() { return KS_ACTIONS.courseTable(); }
  function now() { return new Date(); }

  function loadLevels() {
    var cloud = window.KS_CLOUD;
    if (!cloud || typeof cloud.api !== 'function' || !KS_UTIL.callOptional('KS_CLOUD', 'isConfigured')) return;
    Promise.resolve().then(function () { return cloud.api('GET', '/catalog/grade-levels'); }).then(function (reply) {
      state.levels = M().readLevels(reply);
      if (state.view) state.view.render();
    }, function () {});
  }

  function weekInfo() {
    var t = table();
    var termed = !!M().termMonday(t);
    var week = termed ? M().displayedWeek(t, state.chosenWeek, now()) : 0;
    return { table: t, termed: termed, week: week, monday: M().weekMonday(t, week || 1, now()) };
  }

  function headerCell(info, i) {
    var date = KS_UTIL.addDays(info.monday, i);
    var rest = info.table.skipHolidays && M().isHoliday(date);
    var today = KS_UTIL.sameDay(date, now());
    return html`<div class="tt-head-cell${today ? ' today' : ''}"><span>${M().WEEKDAYS[i]}</span>${rest ? html`<b class="tt-rest">休</b>` : html`<b class="tt-date">${date.getDate()}</b>`}</div>`;
  }
  function timeRow(p, times) {
    var t = times[p - 1] ? M().splitPeriod(times[p - 1]) : null;
    return html`<div class="tt-time"><b>${p}</b>${t ? html`<span>${t.start}</span><span>${t.end}</span>` : ''}</div>`;
  }
  function block(c, rows) {
    var box = M().blockBox(c, rows);
    var color = M().courseColor(c.color);
    var tip = c.name + '（' + M().periodLabel(c) + '）';
    return html`<div class="tt-block" data-course="${c.id}" title="${tip}" data-no-i18n style="top:${box.top}px;height:${box.height}px;background:${color}33;color:${color};border-left-color:${color}"><b>${c.name}</b>${c.room ? html`<span>${c.room}</span>` : ''}</div>`;
  }
  function dayColumn(info, i, rows) {
    var date = KS_UTIL.addDays(info.monday, i);
    var courses = M().coursesOfDay(info.table, i + 1, info.week, date, !info.termed)
      .filter(function (c) { return c.period <= rows; });
    var adds = [];
    if (state.directAdd) {
      var covered = new Set();
      courses.forEach(function (c) { for (var p = c.period; p < c.period + c.span; p++) covered.add(p); });
      for (var p = 1; p <= rows; p++) {
        if (!covered.has(p)) adds.push(html`<button type="button" class="tt-add" data-add="${i + 1}:${p}" style="top:${(p - 1) * M().ROW_PX + 4}px">+</button>`);
      }
    }
    return html`<div class="tt-day" data-day="${i + 1}" style="height:${rows * M().ROW_PX}px">${adds}${courses.map(function (c) { return block(c, rows); })}</div>`;
  }

  function topBar(info) {
    var title = info.termed ? '课程表（第' + M().cnNumber(info.week) + '周）' : '课程表';
    var actions = [state.directAdd
      ? { label: '取消直加', icon: 'close', onClick: toggleDirect }
      : { label: '添加', icon: 'plus', primary: true, onClick: toggleDirect }];
    actions.push({ label: '分享', icon: 'share', onClick: function () { KS_TIMETABLE_DIALOGS.openShare(); } });
    actions.push({ label: '设置', icon: 'settings', onClick: function () { KS_TIMETABLE_DIALOGS.openSettings(ctx()); } });
    state.api.setTop({ title: title, sub: M().rangeCn(info.monday), actions: actions });
  }

  function draw(view) {
    var info = weekInfo();
    var rows = M().rowCount(info.table);
    var times = periods();
    topBar(info);
    var label = (info.termed ? '第' + M().cnNumber(info.week) + '周 · ' : '本周 · ') + M().rangeSlash(info.monday);
    var prevOk = info.termed && info.week - 1 >= 1;
    var nextOk = info.termed && state.chosenWeek > 0 && info.week + 1 <= info.table.totalWeeks;
    var cols = [0, 1, 2, 3, 4, 5, 6];
    KS_VIEW.setHtml(view.root, html`<div class="tt-view" data-custom-context-menu>
<div class="tt-nav"><button type="button" class="icon-btn" data-act="prev"${prevOk ? '' : html` disabled`}>${iconHtml('chevronLeft', 16)}</button><button type="button" class="tt-week-label" data-act="weeks">${label}</button><button type="button" class="icon-btn" data-act="next"${nextOk ? '' : html` disabled`}>${iconHtml('chevronRight', 16)}</button></div>
<div class="tt-grid"><div class="tt-corner"></div>${cols.map(function (i) { return headerCell(info, i); })}
<div class="tt-times">${Array.from({ length: rows }, function (_, k) { return timeRow(k + 1, times); })}</div>${cols.map(function (i) { return dayColumn(info, i, rows); })}</div></div>`);
  }

  function ctx() {
    return {
      levels: levels, periods: periods,
      savePeriods: function (list) {
        KS_UTIL.writeJson(PERIODS_KEY, list);
        if (state.view) state.view.render();
      },
      chooseWeek: function (w) { state.chosenWeek = w; if (state.view) state.view.render(); },
      shownWeek: function () { return weekInfo().week; },
      endDirect: function () { state.directAdd = false; if (state.view) state.view.render(); },
      mounted: function () { return !!state.view; },
    };
  }

  function toggleDirect() { state.directAdd = !state.directAdd; if (state.view) state.view.render(); }

  function itemById(id) {
    return table().items.filter(function (c) { return c.id === id; })[0] || null;
  }

  function onClick(e) {
    var t = e.target;
    var act = t.closest('[data-act]');
    if (act && !act.disabled) {
      var info = weekInfo();
      var name = act.getAttribute('data-act');
      if (name === 'prev' && info.week - 1 >= 1) state.chosenWeek = info.week - 1;
      else if (name === 'next' && info.week + 1 <= info.table.totalWeeks) state.chosenWeek = info.week + 1;
      else if (name === 'weeks') { KS_TIMETABLE_DIALOGS.openWeekPicker(ctx()); return; }
      state.view.render();
      return;
    }
    var add = t.closest('[data-add]');
    if (add) {
      var p = add.getAttribute('data-add').split(':');
      KS_TIMETABLE_DIALOGS.openForm(ctx(), { weekday: Number(p[0]), period: Number(p[1]) });
      return;
    }
    var blk = t.closest('[data-course]');
    var item = blk && itemById(blk.getAttribute('data-course'));
    if (item) KS_TIMETABLE_DIALOGS.openForm(ctx(), { item: item });
  }

  function onContextMenu(e) {
    var blk = e.target.closest('[data-course]');
    var item = blk && itemById(blk.getAttribute('data-course'));
    if (!item) return;
    e.preventDefault();
    KS_UI.confirm({ title: '删除课程', body: '确定删除「' + item.name + '」吗？', okLabel: '删除', danger: true }).then(function (yes) {
      if (!yes) return;
      KS_ACTIONS.deleteCourse(item.id);
      KS_UI.toast('已删除');
    });
  }

  function offerGrade() {
    if (state.gradeOffered || table().grade) return;
    state.gradeOffered = true;
    var view = state.view;
    setTimeout(function () {
      if (state.view === view && view && view.mounted()) KS_TIMETABLE_DIALOGS.openGrade(ctx());
    }, 60);
  }

  function mount(body, api) {
    unmount();
    state.api = api;
    loadLevels();
    state.view = KS_VIEW.mount(body, { render: draw, events: { click: onClick, contextmenu: onContextMenu } });
    offerGrade();
  }
  function unmount() {
    if (state.view) state.view.unmount();
    state.view = null;
    state.directAdd = false;
    state.chosenWeek = 0;
  }

  window.KS_MODULES = window.KS_MODULES || {};
  window.KS_MODULES.course = { id: 'course', name: '课程表', icon: 'books', mount: mount, unmount: unmount };
})();
