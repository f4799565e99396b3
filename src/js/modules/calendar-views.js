// uses: KS_UTIL, KS_UI, KS_VIEW, KS_DATE_PICKER, KS_CALENDAR_MODEL
// Markup of the calendar: header, month grid, mini month and the time-axis canvas, built
// from a view state as keyed parts that the module patches.
(function () {
  'use strict';

  var TABS = [['day', '日'], ['threeDay', '三日'], ['week', '周'], ['month', '月']];
  var MONTH_BARS = 3;
  var html = KS_VIEW.html;
  var iconHtml = KS_VIEW.iconHtml;

  function badge(d) {
    return KS_UI.getCalendarBadge(d);
  }
  function isMarked(b) { return b.level === 'festival' || b.level === 'term'; }

  // The badge under a day: festivals and terms stand out; plain lunar labels only when wanted.
  function badgeOf(d, prefs) {
    var b = badge(d);
    return { text: isMarked(b) || prefs.showLunar ? b.text : '', hl: isMarked(b) };
  }
  function badgeHtml(d, prefs, cls) {
    var b = badgeOf(d, prefs);
    return html`<span class="${cls}${b.hl ? ' hl' : ''}">${b.text}</span>`;
  }

  function restHtml(d) {
    var mark = KS_UI.restMark(d);
    if (!mark) return '';
    return html`<span class="cal-rest ${mark === '班' ? 'work' : 'off'}">${mark}</span>`;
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
      return html`<button type="button" class="cal-tab${s.view === tab[0] ? ' active' : ''}" data-act="view" data-view="${tab[0]}">${tab[1]}</button>`;
    });
    var tagLabel = s.tagSel.length ? '标签(' + s.tagSel.length + ')' : '标签';
    return html`<div class="cal-head"><div class="cal-title">${KS_CALENDAR_MODEL.title(s.view, s.selected)}</div><div class="cal-tabs">${tabs}</div>${
      html`<div class="cal-tools"><button type="button" class="icon-btn" data-act="add" title="在选中日期新建日程">${iconHtml('plus', 16)}</button>`}${
      html`<button type="button" class="icon-btn" data-act="export" title="导出这一屏（CSV）">${iconHtml('download', 16)}</button>`}${
      html`<span class="dd-wrap"><button type="button" class="cal-gear" data-act="settings" title="日历配置">${iconHtml('settings', 16)}</button></span>`}${
      html`<span class="dd-wrap"><button type="button" class="cal-tool" data-act="smart">智能清单</button></span>`}${
      html`<span class="dd-wrap"><button type="button" class="cal-tool${s.tagSel.length ? ' on' : ''}" data-act="tags">${tagLabel}</button></span>`}${
      html`<div class="cal-pager"><button type="button" data-act="prev" title="上一周期">‹</button><button type="button" data-act="today">今天</button>`}${
      html`<button type="button" data-act="next" title="下一周期">›</button></div></div></div>`}`;
  }

  // ---------- month grid ----------
  function monthSub(d, col, prefs) {
    var b = badge(d);
    if (isMarked(b)) return html`<span class="cal-sub hl">${b.text}</span>`;
    if (col === 0) return html`<span class="cal-sub">第${KS_CALENDAR_MODEL.weekNumber(d)}周</span>`;
    return html`<span class="cal-sub">${prefs.showLunar ? b.text : ''}</span>`;
  }

  function bar(t, s) {
    var p = paint(t, s);
    var title = t.title == null ? '' : String(t.title);
    return html`<div class="cal-bar${p.cls}" data-no-i18n data-task="${t.id}" title="${title}"${p.css && html` style="${p.css}"`}>${title}</div>`;
  }

  function monthCell(d, i, s) {
    var items = KS_CALENDAR_MODEL.itemsOfDay(s.index, d, s.prefs, s.tagSel);
    var cls = 'cal-cell' + (d.getMonth() !== s.selected.getMonth() ? ' other' : '') +
      (KS_UTIL.sameDay(d, s.selected) ? ' selected' : '') +
      (s.prefs.highlightToday && KS_UTIL.sameDay(d, s.now) ? ' today' : '');
    var day = KS_UTIL.fmtDate(d);
    var bars = items.slice(0, MONTH_BARS).map(function (t) { return bar(t, s); });
    var more = items.length > MONTH_BARS && html`<div class="cal-more">还有 ${items.length - MONTH_BARS} 条…</div>`;
    return html`<div class="${cls}" data-day="${day}" title="${day + ' ' + KS_UI.chineseDayLabel(d)}"><div class="cal-cell-top"><span class="cal-num">${
      KS_UTIL.pad2(d.getDate())}</span>${monthSub(d, i % 7, s.prefs)}${restHtml(d)}</div><div class="cal-bars">${bars}${more}</div></div>`;
  }

  // The month view's fixed frame; its cells are patched into `.cal-grid` one by one.
  function monthFrame() {
    var head = [0, 1, 2, 3, 4, 5, 6].map(function (d) {
      return html`<div class="cal-wk${d === 0 || d === 6 ? ' weekend' : ''}"${KS_DATE_PICKER.weekdayAttrs(d)}>${KS_DATE_PICKER.weekdayName(d)}</div>`;
    });
    return html`<div class="cal-main"><div class="cal-month"><div class="cal-wk-head">${head}</div><div class="cal-grid"></div></div></div>`;
  }

  // The 42 cells keyed by date: a change to one day's tasks redraws that cell alone.
  function monthCells(s) {
    return s.days.map(function (d, i) { return { key: KS_UTIL.fmtDate(d), html: monthCell(d, i, s) }; });
  }

  // ---------- mini month ----------
  function miniMonth(s) {
    return html`<div class="cal-mini">${KS_DATE_PICKER.month({
      month: s.miniMonth, selected: KS_UTIL.fmtDate(s.selected), now: s.now, today: s.prefs.highlightToday,
      sub: function (d) { return badgeOf(d, s.prefs); },
    })}</div>`;
  }

  // ---------- time axis ----------
  function block(b, s) {
    var t = b.task;
    var p = paint(t, s);
    var title = t.title == null ? '' : String(t.title);
    var time = String(t.time).trim();
    var style = 'top:' + b.top + 'px;height:' + b.height + 'px;' + p.css;
    return html`<div class="cal-block${p.cls}${t.done === true ? '' : ' open'}" data-no-i18n data-task="${t.id}" title="${time + ' ' + title}" style="${style}">${title}</div>`;
  }

  function column(d, items, s) {
    var blocks = KS_CALENDAR_MODEL.visibleBlocks(KS_CALENDAR_MODEL.dayBlocks(items, s.prefs)).map(function (b) { return block(b, s); });
    var empty = s.view === 'day' && !items.some(KS_CALENDAR_MODEL.isTimed) && html`<div class="cal-empty-day">这一天还没有安排</div>`;
    return html`<div class="cal-col" data-col="${KS_UTIL.fmtDate(d)}">${blocks}${empty}</div>`;
  }

  function ruler(marks, prefs) {
    var rows = [];
    for (var h = prefs.hourStart; h < prefs.hourEnd; h++) {
      rows.push(html`<div class="cal-hour"><span class="cal-hour-label">${KS_UTIL.pad2(h)}:00</span>${
        (marks[h] || []).map(function (m) { return html`<span class="cal-hour-mark">${m}</span>`; })}</div>`);
    }
    return html`<div class="cal-ruler">${rows}</div>`;
  }

  function axisView(s) {
    var lists = s.days.map(function (d) { return KS_CALENDAR_MODEL.itemsOfDay(s.index, d, s.prefs, s.tagSel); });
    var height = (s.prefs.hourEnd - s.prefs.hourStart) * KS_CALENDAR_MODEL.HOUR_PX;
    var cols = 'grid-template-columns:53px repeat(' + s.days.length + ',minmax(48px,1fr))';
    var heads = s.days.map(function (d) {
      var today = s.prefs.highlightToday && KS_UTIL.sameDay(d, s.now);
      return html`<div class="cal-col-head${today ? ' today' : ''}" data-day="${KS_UTIL.fmtDate(d)}"><span class="cal-col-date">${
        KS_UTIL.pad2(d.getMonth() + 1) + '/' + KS_UTIL.pad2(d.getDate())}</span>${badgeHtml(d, s.prefs, 'cal-col-sub')}</div>`;
    });
    var nowTop = KS_CALENDAR_MODEL.nowLineTop(s.now, s.days, s.prefs);
    var line = nowTop !== null && html`<div class="cal-now" style="top:${nowTop}px"><i class="cal-now-dot"></i></div>`;
    return html`<div class="cal-axis-wrap">${miniMonth(s)}<div class="cal-canvas"><div class="cal-axis-scroll"><div class="cal-cols-head" style="${cols}"><div class="cal-corner"></div>${
      heads}</div><div class="cal-axis-body" style="${cols + ';height:' + height + 'px'}">${ruler(KS_CALENDAR_MODEL.rulerMarks(lists, s.prefs), s.prefs)}${
      s.days.map(function (d, i) { return column(d, lists[i], s); })}${line}</div></div></div></div>`;
  }

  // The parts of the calendar under its `.cal` element, keyed for KS_VIEW.patchList: the
  // header, then the month frame (cells separately, `monthCells`) or the whole time axis.
  function parts(s) {
    return [
      { key: 'head', html: header(s) },
      s.view === 'month' ? { key: 'month', html: monthFrame() } : { key: 'axis', html: html`<div class="cal-main">${axisView(s)}</div>` },
    ];
  }

  window.KS_CALENDAR_VIEWS = { parts: parts, monthCells: monthCells };
})();
