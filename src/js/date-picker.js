// uses: KS_UTIL, KS_VIEW; optional: KS_SETTINGS
// The month-grid date picker of every date choice (calendar, task editor, matrix quick add,
// anniversary editor) and the weekday labels of the current language. A lone weekday label
// is drawn here from its own table and kept out of the interface translation, whose
// dictionary reads a lone "日" as "Day"; a language switch relabels the ones on screen.
(function () {
  'use strict';

  var html = KS_VIEW.html;
  var EN = 'en-US';
  // 0 Sunday … 6 Saturday, as Date#getDay counts.
  var WEEKDAYS = {
    'zh-CN': KS_UTIL.WEEK_CN,
    'en-US': ['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat'],
  };

  function language() {
    var get = KS_UTIL.optional('KS_SETTINGS', 'getOne');
    return get && get('language') === EN ? EN : 'zh-CN';
  }

  // Sunday is 0 or 7 (ISO weekdays run 1 to 7).
  function weekdayName(day) { return WEEKDAYS[language()][Number(day) % 7]; }

  function relabel(root) {
    Array.prototype.forEach.call((root || document).querySelectorAll('[data-weekday]'), function (el) {
      el.textContent = weekdayName(el.getAttribute('data-weekday'));
    });
  }

  var following = false;
  function followLanguage() {
    if (following) return;
    var subscribe = KS_UTIL.optional('KS_SETTINGS', 'subscribe');
    if (!subscribe) return;
    following = true;
    subscribe(function (all, changed) {
      if (changed && changed.indexOf('language') >= 0) relabel(document);
    });
  }

  // The attributes of an element showing weekday `day` alone (its text: weekdayName(day)).
  function weekdayAttrs(day) {
    followLanguage();
    return html` data-no-i18n data-weekday="${Number(day) % 7}"`;
  }

  function weekdayHead() {
    return [0, 1, 2, 3, 4, 5, 6].map(function (d) {
      return html`<span class="dp-wk"${weekdayAttrs(d)}>${weekdayName(d)}</span>`;
    });
  }

  function navButton(step, label, icon) {
    if (icon) {
      return html`<button type="button" class="dp-nav icon-btn" data-dp-nav="${step}" title="${label}">${KS_VIEW.iconHtml(icon, 14)}</button>`;
    }
    return html`<button type="button" class="dp-nav" data-dp-nav="${step}">${label}</button>`;
  }

  // One month as a grid of six weeks from Sunday, as markup. `o`:
  //   month     a day of the month shown
  //   selected  the value of the chosen day ('' for none)
  //   value     day -> the value a cell stands for (default "YYYY-MM-DD"); '' disables it
  //   sub       day -> the small line under the number: text or {text, hl}; none by default
  //   now       today (default the clock); today false marks no day as today
  //   title     the heading (default "YYYY.MM"); iconNav true pages with chevrons
  //   cls       a class for the picker's place
  function month(o) {
    var m = KS_UTIL.toDate(o.month);
    var first = new Date(m.getFullYear(), m.getMonth(), 1);
    var start = new Date(first.getFullYear(), first.getMonth(), 1 - first.getDay());
    var valueOf = o.value || KS_UTIL.fmtDate;
    var today = o.today === false ? '' : KS_UTIL.fmtDate(o.now || new Date());
    var cells = [];
    for (var i = 0; i < 42; i++) {
      var d = new Date(start.getFullYear(), start.getMonth(), start.getDate() + i);
      var v = valueOf(d);
      var sub = o.sub ? o.sub(d) : null;
      var subText = sub && typeof sub === 'object' ? sub.text : sub;
      var cls = 'dp-cell' + (d.getMonth() !== first.getMonth() ? ' other' : '') +
        (v && v === o.selected ? ' on' : '') + (KS_UTIL.fmtDate(d) === today ? ' today' : '');
      cells.push(html`<button type="button" class="${cls}" data-date="${v}"${v ? '' : html` disabled`}><span class="dp-num">${d.getDate()}</span>${
        sub != null && html`<small class="dp-sub${sub.hl ? ' hl' : ''}">${subText}</small>`}</button>`);
    }
    var title = o.title != null ? o.title : first.getFullYear() + '.' + KS_UTIL.pad2(first.getMonth() + 1);
    return html`<div class="dp${o.cls ? ' ' + o.cls : ''}"><div class="dp-head">${navButton(-1, '上个月', o.iconNav && 'chevronLeft')}<span class="dp-title">${title}</span>${
      navButton(1, '下个月', o.iconNav && 'chevronRight')}</div><div class="dp-week">${weekdayHead()}</div><div class="dp-grid">${cells}</div></div>`;
  }

  // What a click on `target` asks of a picker: {nav: -1 | 1}, {date: value} or null.
  function hit(target) {
    var el = target && target.closest ? target.closest('[data-dp-nav], .dp-cell') : null;
    if (!el || el.disabled) return null;
    if (el.hasAttribute('data-dp-nav')) return { nav: Number(el.getAttribute('data-dp-nav')) };
    return { date: el.getAttribute('data-date') };
  }

  // The first of the month `step` months from `m`'s.
  function shiftMonth(m, step) { return new Date(m.getFullYear(), m.getMonth() + step, 1); }

  window.KS_DATE_PICKER = {
    WEEKDAYS: WEEKDAYS,
    month: month, hit: hit, shiftMonth: shiftMonth,
    weekdayName: weekdayName, weekdayAttrs: weekdayAttrs, relabel: relabel,
  };
})();
