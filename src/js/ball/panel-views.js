// uses: KS_VIEW, KS_PANEL_MODEL
// Markup of the quick panel's four tabs. Every text from the snapshot goes in through the
// html`` template, which escapes it; picture addresses pass the panel's address rule first.
(function () {
  'use strict';

  var html = KS_VIEW.html;
  var M = KS_PANEL_MODEL;

  function empty(line1, line2) {
    return html`<div class="pn-empty"><div>${line1}</div><div class="pn-empty-sub">${line2}</div></div>`;
  }

  function taskRow(item, today) {
    var meta = M.meta(item, today);
    return html`<button type="button" class="pn-row" data-act="todo" data-id="${item.id}">` +
      html`<span class="pn-check"></span><span class="pn-title" data-no-i18n>${item.title}</span>` +
      (meta ? html`<span class="pn-meta">${meta}</span>` : '') + '</button>';
  }

  function todoTab(snap) {
    var items = snap.todos || [];
    if (!items.length) return String(empty('还没有待办', '在上面输入框记一条'));
    return items.map(function (t) { return taskRow(t, snap.today); }).join('');
  }

  function focusTab(snap) {
    var t = M.pomoTexts(M.pomoOf(snap));
    return String(html`<div class="pn-focus"><div class="pn-focus-label">${t.label}</div>` +
      html`<div class="pn-clock" id="pn-clock">--:--</div><div class="pn-focus-sub">${t.sub}</div>` +
      html`<div class="pn-focus-btns"><button type="button" class="pn-primary" data-act="pomo-toggle">${t.primary}</button>` +
      html`<button type="button" class="pn-ghost" data-act="pomo-reset"${t.resetDisabled ? ' disabled' : ''}>重置</button></div>` +
      html`<div class="pn-tip">计时在主窗口里跑，收起面板也不会停</div></div>`);
  }

  function planTab(snap, quote) {
    var items = snap.schedule || [];
    var out = html`<div class="pn-section"><span>今天 · ${M.dateLabel(snap.today)}</span><span class="pn-section-n">${items.length} 项</span></div>`;
    out += items.length ? items.map(function (t) { return taskRow(t, snap.today); }).join('') : html`<div class="pn-empty">今天没有日程</div>`;
    if (quote) {
      out += html`<div class="pn-quote"><div>${quote.text}</div>` +
        (quote.author ? html`<div class="pn-quote-author">— ${quote.author}</div>` : '') + '</div>';
    }
    return out;
  }

  function face(goal, ownBase) {
    var src = M.safeImage(goal.icon, ownBase);
    if (src) return html`<span class="pn-face"><img src="${src}" alt=""></span>`;
    return html`<span class="pn-face" data-no-i18n>${goal.glyph || goal.initial || '·'}</span>`;
  }

  function checkinTab(snap, ownBase) {
    var goals = snap.goals || [];
    if (!goals.length) return String(empty('还没有打卡目标', '去主窗口的「打卡」建一个'));
    return goals.map(function (g) {
      return html`<button type="button" class="pn-row pn-goal" data-act="checkin" data-id="${g.id}">` +
        face(g, ownBase) + html`<span class="pn-title" data-no-i18n>${M.goalName(g.name)}</span>` +
        (g.streak > 0 ? html`<span class="pn-meta">连续 ${Number(g.streak)} 天</span>` : '') +
        html`<span class="pn-mark${g.checked ? ' on' : ''}">${g.checked ? '✓' : ''}</span></button>`;
    }).join('');
  }

  // The body markup of a tab for a snapshot.
  function body(tab, snap, quote, ownBase) {
    if (tab === 'focus') return focusTab(snap);
    if (tab === 'plan') return planTab(snap, quote);
    if (tab === 'checkin') return checkinTab(snap, ownBase);
    return todoTab(snap);
  }

  window.KS_PANEL_VIEWS = { body: body };
})();
