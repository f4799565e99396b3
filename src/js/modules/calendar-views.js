// uses: KS_UTIL, KS_UI, KS_VIEW, KS_CALENDAR_MODEL
// Markup of the calendar: header, month grid, mini month and the time-axis canvas, built
// from a view state as keyed parts that the module patches. Every task text goes through
// the escaping helper.
(function () {
  'use strict';

  var TABS = [['day', '日'], ['threeDay', '三日'], ['week', '周'], ['month', '月']];
  var MONTH_BARS = 3;


  function badge(d) {
    return KS_UI.getCalendarBadge(d);
  }
  function isMarked(b) { return b.level === 'festival' || b.level === 'term'; }

  // The badge under a day: festivals and terms stand out; plain lunar labels only when wanted.
  function badgeHtml(d, prefs, cls) {
    var b = badge(d);
    var text = isMarked(b) || prefs.showLunar ? b.text : '';
    return '<span class="' + cls + (isMarked(b) ? ' hl' : '') + '">' + KS_UTIL.esc(text) + '</span>';
  }

  function restHtml(d) {
    var mark = KS_UI.restMark(d);
    if (!mark) return '';
    return '<span class="cal-rest ' + (mark === '班' ? 'work' : 'off') + '">' + mark + '</span>';
  }

  // Class and project colours of a task in a bar or a block (the style sheet lays the
  // translucent project tint over the card colour, so overlapping blocks stay opaque).
  function paint(t, s) {
    if (t.done === true && s.prefs.doneColor) return { cls: ' done-color', css: '' };
    var cls = t.done === true ? ' done' : '';
    var color = s.prefs.colorMode === 'tag' ? KS_CALENDAR_MODEL.tagColor(t.tag, s.accents) : '';
    if (!color) return { cls: cls, css: '' };
    return { cls: cls + ' tagged', css: '--tag:' + color + ';--tag-bg:' + color + '26;' };
  }

  // ---------- header ----------
  function header(s) {
    var tabs = TABS.map(function (tab) {
      return '<button type="button" class="cal-tab' + (s.view === tab[0] ? ' active' : '') +
        '" data-act="view" data-view="' + tab[0] + '">' + tab[1] + '</button>';
    }).join('');
    var tagLabel = s.tagSel.length ? '标签(' + s.tagSel.length + ')' : '标签';
    return '<div class="cal-head">' +
      '<div class="cal-title">' + KS_UTIL.esc(KS_CALENDAR_MODEL.title(s.view, s.selected)) + '</div>' +
      '<div class="cal-tabs">' + tabs + '</div>' +
      '<div class="cal-tools">' +
        '<button type="button" class="icon-btn" data-act="add" title="在选中日期新建日程">' + KS_UI.icon('plus', 16) + '</button>' +
        '<button type="button" class="icon-btn" data-act="export" title="导出这一屏（CSV）">' + KS_UI.icon('download', 16) + '</button>' +
        '<span class="dd-wrap"><button type="button" class="cal-gear" data-act="settings" title="日历配置">' + KS_UI.icon('settings', 16) + '</button></span>' +
        '<span class="dd-wrap"><button type="button" class="cal-tool" data-act="smart">智能清单</button></span>' +
        '<span class="dd-wrap"><button type="button" class="cal-tool' + (s.tagSel.length ? ' on' : '') + '" data-act="tags">' + KS_UTIL.esc(tagLabel) + '</button></span>' +
        '<div class="cal-pager">' +
          '<button type="button" data-act="prev" title="上一周期">‹</button>' +
          '<button type="button" data-act="today">今天</button>' +
          '<button type="button" data-act="next" title="下一周期">›</button>' +
        '</div>' +
      '</div>' +
    '</div>';
  }

  // ---------- month grid ----------
  function monthSub(d, col, prefs) {
    var b = badge(d);
    if (isMarked(b)) return '<span class="cal-sub hl">' + KS_UTIL.esc(b.text) + '</span>';
    if (col === 0) return '<span class="cal-sub">第' + KS_CALENDAR_MODEL.weekNumber(d) + '周</span>';
    return '<span class="cal-sub">' + KS_UTIL.esc(prefs.showLunar ? b.text : '') + '</span>';
  }

  function bar(t, s) {
    var p = paint(t, s);
    var title = t.title == null ? '' : String(t.title);
    return KS_VIEW.html`<div class="cal-bar${p.cls}" data-no-i18n data-task="${t.id}" title="${title}"${p.css && KS_VIEW.html` style="${p.css}"`}>${title}</div>`;
  }

  function monthCell(d, i, s) {
    var items = KS_CALENDAR_MODEL.itemsOfDay(s.index, d, s.prefs, s.tagSel);
    var cls = 'cal-cell' + (d.getMonth() !== s.selected.getMonth() ? ' other' : '') +
      (KS_UTIL.sameDay(d, s.selected) ? ' selected' : '') +
      (s.prefs.highlightToday && KS_UTIL.sameDay(d, s.now) ? ' today' : '');
    var label = KS_UI.chineseDayLabel(d);
    var bars = items.slice(0, MONTH_BARS).map(function (t) { return bar(t, s); }).join('');
    if (items.length > MONTH_BARS) bars += '<div class="cal-more">还有 ' + (items.length - MONTH_BARS) + ' 条…</div>';
    return '<div class="' + cls + '" data-day="' + KS_UTIL.fmtDate(d) + '" title="' + KS_UTIL.esc(KS_UTIL.fmtDate(d) + ' ' + label) + '">' +
      '<div class="cal-cell-top"><span class="cal-num">' + KS_UTIL.pad2(d.getDate()) + '</span>' +
      monthSub(d, i % 7, s.prefs) + restHtml(d) + '</div>' +
      '<div class="cal-bars">' + bars + '</div></div>';
  }

  // The month view's fixed frame; its cells are patched into `.cal-grid` one by one.
  function monthFrame() {
    var head = KS_UTIL.WEEK_CN.map(function (w, i) {
      return '<div class="cal-wk' + (i === 0 || i === 6 ? ' weekend' : '') + '" data-i18n="weekday">' + w + '</div>';
    }).join('');
    return '<div class="cal-main"><div class="cal-month"><div class="cal-wk-head">' + head + '</div><div class="cal-grid"></div></div></div>';
  }

  // The 42 cells keyed by date: a change to one day's tasks redraws that cell alone.
  function monthCells(s) {
    return s.days.map(function (d, i) { return { key: KS_UTIL.fmtDate(d), html: monthCell(d, i, s) }; });
  }

  // ---------- mini month ----------
  function miniMonth(s) {
    var m = s.miniMonth;
    var cells = KS_CALENDAR_MODEL.monthGrid(m).map(function (d) {
      var cls = 'cal-mini-cell' + (d.getMonth() !== m.getMonth() ? ' other' : '') +
        (KS_UTIL.sameDay(d, s.selected) ? ' selected' : '') +
        (s.prefs.highlightToday && KS_UTIL.sameDay(d, s.now) ? ' today' : '');
      return '<div class="' + cls + '" data-mini="' + KS_UTIL.fmtDate(d) + '"><span class="cal-mini-num">' + d.getDate() +
        '</span>' + badgeHtml(d, s.prefs, 'cal-mini-sub') + '</div>';
    }).join('');
    return '<div class="cal-mini">' +
      '<div class="cal-mini-head"><button type="button" data-act="mini-prev">上个月</button>' +
      '<span class="cal-mini-title">' + m.getFullYear() + '.' + KS_UTIL.pad2(m.getMonth() + 1) + '</span>' +
      '<button type="button" data-act="mini-next">下个月</button></div>' +
      '<div class="cal-mini-wk">' + KS_UTIL.WEEK_CN.map(function (w) { return '<span data-i18n="weekday">' + w + '</span>'; }).join('') + '</div>' +
      '<div class="cal-mini-grid">' + cells + '</div></div>';
  }

  // ---------- time axis ----------
  function block(b, s) {
    var t = b.task;
    var p = paint(t, s);
    var title = t.title == null ? '' : String(t.title);
    var time = String(t.time).trim();
    var style = 'top:' + b.top + 'px;height:' + b.height + 'px;' + p.css;
    return KS_VIEW.html`<div class="cal-block${p.cls}${t.done === true ? '' : ' open'}" data-no-i18n data-task="${t.id}" title="${time + ' ' + title}" style="${style}">${title}</div>`;
  }

  function column(d, items, s) {
    var blocks = KS_CALENDAR_MODEL.visibleBlocks(KS_CALENDAR_MODEL.dayBlocks(items, s.prefs)).map(function (b) { return block(b, s); }).join('');
    var empty = s.view === 'day' && !items.some(KS_CALENDAR_MODEL.isTimed) ? '<div class="cal-empty-day">这一天还没有安排</div>' : '';
    return '<div class="cal-col" data-col="' + KS_UTIL.fmtDate(d) + '">' + blocks + empty + '</div>';
  }

  function ruler(marks, prefs) {
    var rows = '';
    for (var h = prefs.hourStart; h < prefs.hourEnd; h++) {
      rows += '<div class="cal-hour"><span class="cal-hour-label">' + KS_UTIL.pad2(h) + ':00</span>' +
        (marks[h] || []).map(function (m) { return '<span class="cal-hour-mark">' + m + '</span>'; }).join('') + '</div>';
    }
    return '<div class="cal-ruler">' + rows + '</div>';
  }

  function axisView(s) {
    var lists = s.days.map(function (d) { return KS_CALENDAR_MODEL.itemsOfDay(s.index, d, s.prefs, s.tagSel); });
    var height = (s.prefs.hourEnd - s.prefs.hourStart) * KS_CALENDAR_MODEL.HOUR_PX;
    var cols = 'grid-template-columns:53px repeat(' + s.days.length + ',minmax(48px,1fr))';
    var heads = s.days.map(function (d) {
      var today = s.prefs.highlightToday && KS_UTIL.sameDay(d, s.now);
      return '<div class="cal-col-head' + (today ? ' today' : '') + '" data-day="' + KS_UTIL.fmtDate(d) + '">' +
        '<span class="cal-col-date">' + KS_UTIL.pad2(d.getMonth() + 1) + '/' + KS_UTIL.pad2(d.getDate()) + '</span>' +
        badgeHtml(d, s.prefs, 'cal-col-sub') + '</div>';
    }).join('');
    var nowTop = KS_CALENDAR_MODEL.nowLineTop(s.now, s.days, s.prefs);
    var line = nowTop === null ? '' : '<div class="cal-now" style="top:' + nowTop + 'px"><i class="cal-now-dot"></i></div>';
    return '<div class="cal-axis-wrap">' + miniMonth(s) +
      '<div class="cal-canvas"><div class="cal-axis-scroll">' +
        '<div class="cal-cols-head" style="' + cols + '"><div class="cal-corner"></div>' + heads + '</div>' +
        '<div class="cal-axis-body" style="' + cols + ';height:' + height + 'px">' +
          ruler(KS_CALENDAR_MODEL.rulerMarks(lists, s.prefs), s.prefs) +
          s.days.map(function (d, i) { return column(d, lists[i], s); }).join('') + line +
        '</div>' +
      '</div></div></div>';
  }

  // The parts of the calendar under its `.cal` element, keyed for KS_VIEW.patchList: the
  // header, then the month frame (cells separately, `monthCells`) or the whole time axis.
  function parts(s) {
    return [
      { key: 'head', html: header(s) },
      s.view === 'month' ? { key: 'month', html: monthFrame() } : { key: 'axis', html: '<div class="cal-main">' + axisView(s) + '</div>' },
    ];
  }

  window.KS_CALENDAR_VIEWS = { parts: parts, monthCells: monthCells, header: header, axisView: axisView, miniMonth: miniMonth };
})();
