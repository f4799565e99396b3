// uses: KS_UTIL, KS_STORE, KS_UI, KS_VIEW, KS_DD, KS_POMODORO, KS_POMODORO_MODEL
// The pomodoro statistics page: range tabs and pager, six metric cards, two trend charts
// with hover, and the settings panel. The range and its anchor outlive the page; an anchor
// left at "today" follows the date across midnight. Publishes KS_POMODORO_STATS.
(function () {
  'use strict';

  var P = KS_POMODORO_MODEL;
  var html = KS_VIEW.html;
  var iconHtml = KS_VIEW.iconHtml;
  var W = 520, H = 260, ML = 44, MR = 16, MT = 16, MB = 34;
  var CHARTS = [
    { key: 'counts', title: '番茄数趋势', color: '#0F62FE', unit: '个' },
    { key: 'minutes', title: '专注时长趋势', color: '#EE5396', unit: '分' },
  ];
  var SETTING_ROWS = [
    ['focusMin', '番茄时长', [15, 20, 25, 30, 45, 60], '分钟'],
    ['shortBreakMin', '短休时长', [3, 5, 10], '分钟'],
    ['longBreakMin', '长休时长', [10, 15, 20, 30], '分钟'],
    ['roundsPerLong', '几轮后长休', [2, 3, 4, 5], '轮'],
  ];

  // anchor null: today, whatever day that is when drawn.
  var sel = { range: '周', anchor: null };
  var drawn = null; // {root, list, series} of the last drawing, for hover
  var midnight = null;

  function anchorDay() { return sel.anchor || KS_UTIL.dateOnly(new Date()); }

  // ---------- charts ----------
  function points(values) {
    var n = values.length;
    var step = P.tidy(Math.max.apply(null, values.concat([1])) / 3);
    var top = 3 * step;
    var pw = W - ML - MR, ph = H - MT - MB;
    return {
      step: step,
      pts: values.map(function (v, i) {
        return { x: n > 1 ? ML + i * pw / (n - 1) : ML, y: MT + ph * (1 - v / top), v: v };
      }),
      yOf: function (v) { return MT + ph * (1 - v / top); },
    };
  }
  function f1(n) { return Math.round(n * 10) / 10; }
  function linePath(pts) {
    return pts.map(function (p, i) {
      if (!i) return 'M' + f1(p.x) + ' ' + f1(p.y);
      var prev = pts[i - 1], mx = f1((prev.x + p.x) / 2);
      return 'C' + mx + ' ' + f1(prev.y) + ' ' + mx + ' ' + f1(p.y) + ' ' + f1(p.x) + ' ' + f1(p.y);
    }).join(' ');
  }
  function chartHtml(c, values, list) {
    var g = points(values);
    var base = f1(g.yOf(0));
    var line = linePath(g.pts);
    var last = g.pts[g.pts.length - 1];
    var area = line + ' L' + f1(last.x) + ' ' + base + ' L' + f1(g.pts[0].x) + ' ' + base + ' Z';
    var k = Math.ceil(list.length / 8);
    var grid = [0, 1, 2, 3].map(function (i) {
      var y = f1(g.yOf(i * g.step));
      return html`<line x1="${ML}" x2="${W - MR}" y1="${y}" y2="${y}" class="pomo-grid" stroke-dasharray="4 4"></line><text x="${ML - 8}" y="${y}" text-anchor="end" dominant-baseline="central" class="pomo-axis">${i * g.step}</text>`;
    });
    var labels = list.map(function (b, i) {
      return i % k ? '' : html`<text x="${f1(g.pts[i].x)}" y="${H - MB + 20}" text-anchor="middle" class="pomo-axis">${b.label}</text>`;
    });
    return html`<div class="pomo-chart-card"><div class="pomo-chart-title">${c.title}</div><svg class="pomo-chart" data-chart="${c.key}" viewBox="0 0 ${W} ${H}" preserveAspectRatio="none">
<defs><linearGradient id="pg-${c.key}" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="${c.color}" stop-opacity="0.28"></stop><stop offset="1" stop-color="${c.color}" stop-opacity="0.02"></stop></linearGradient></defs>
${grid}<path d="${area}" fill="url(#pg-${c.key})"></path><path d="${line}" fill="none" stroke="${c.color}" stroke-width="2"></path>
${g.pts.map(function (p) { return html`<circle cx="${f1(p.x)}" cy="${f1(p.y)}" r="3.5" fill="#fff" stroke="${c.color}" stroke-width="2"></circle>`; })}${labels}
<g class="pomo-tip" hidden><line class="pomo-tip-line" y1="${MT}" y2="${H - MB}" stroke="${c.color}" stroke-opacity="0.5"></line><rect class="pomo-tip-box" width="92" height="40" rx="6"></rect><text class="pomo-tip-label"></text><text class="pomo-tip-value"></text></g></svg></div>`;
  }

  // ---------- page ----------
  function rangeLine(list, st) {
    var first = list[0].label, last = list[list.length - 1].label;
    return (list.length > 1 ? first + ' – ' + last : first) + (st.hasPauseRecords ? '' : ' · 暂无本机暂停记录');
  }
  function cardHtml(title, value, desc) {
    return html`<div class="pomo-metric"><div class="pomo-metric-title">${title}</div><div class="pomo-metric-value">${value}</div><div class="pomo-metric-desc">${desc}</div></div>`;
  }
  function render(root, ctx) {
    var prefs = KS_POMODORO.prefs();
    var list = P.buckets(sel.range, anchorDay());
    var st = P.stats(KS_STORE.field('pomodoro'), P.readLocal(), prefs, list);
    drawn = { list: list, series: { counts: st.counts, minutes: st.minutes } };
    // The head is drawn apart from the figures: a setting chosen in the panel that hangs from
    // the head changes the figures and must not take the panel away.
    KS_VIEW.setHtml(root, html`<div class="pomo-stats"><div class="pomo-stats-head"></div><div class="pomo-stats-body"></div></div>`);
    KS_VIEW.setHtml(root.querySelector('.pomo-stats-head'), html`<button type="button" class="icon-btn pomo-back" title="返回计时">${iconHtml('arrowLeft', 18)}</button>
<div class="pomo-tabs">${P.RANGES.map(function (r) { return html`<button type="button" class="pomo-tab${r === sel.range ? ' active' : ''}" data-range="${r}">${r}</button>`; })}</div>
<button type="button" class="icon-btn pomo-refresh" title="重新拉取云端数据">${iconHtml('refresh', 16)}</button>
<span class="dd-wrap"><button type="button" class="icon-btn pomo-settings" title="番茄设置">${iconHtml('settings', 16)}</button></span>
<span class="dd-wrap"><button type="button" class="btn pomo-scope">智能清单${iconHtml('chevronDown', 12)}</button></span>
<button type="button" class="btn pomo-tags">标签</button>
<div class="pomo-pager"><button type="button" class="icon-btn" data-page="-1" title="上一档">${iconHtml('chevronLeft', 16)}</button><button type="button" class="btn pomo-today">今天</button><button type="button" class="icon-btn" data-page="1" title="下一档">${iconHtml('chevronRight', 16)}</button></div>`);
    KS_VIEW.setHtml(root.querySelector('.pomo-stats-body'), html`<div class="pomo-range">${rangeLine(list, st)}</div>
<div class="pomo-metrics">${cardHtml('番茄数', String(st.n), '这一档完成的番茄总数量')}${cardHtml('专注时长', P.duration(st.totalMin), '番茄钟记录的总时长')}${cardHtml('番茄完成率', st.completion + '%', '达到设定时长的番茄 / 总番茄数')}${cardHtml('番茄专注率', st.focusRate + '%', '一次都没暂停过的番茄 / 总番茄数')}${cardHtml('平均暂停次数', String(st.avgPauses), '平均每个番茄暂停的次数')}${cardHtml('平均暂停时长', P.duration(st.avgPauseMin), '平均每个番茄暂停了多久')}</div>
<div class="pomo-charts">${CHARTS.map(function (c) { return chartHtml(c, st[c.key], list); })}</div>`);
    scheduleMidnight(ctx);
  }
  // While "today" is shown, the page moves on to the new day at midnight.
  function scheduleMidnight(ctx) {
    stop();
    if (sel.anchor) return;
    var next = KS_UTIL.addDays(new Date(), 1).getTime();
    midnight = setTimeout(function () { midnight = null; ctx.redraw(); }, Math.max(1000, next - Date.now() + 500));
  }
  function stop() {
    if (midnight) clearTimeout(midnight);
    midnight = null;
  }

  // ---------- settings panel ----------
  function settingsHtml() {
    var prefs = KS_POMODORO.prefs();
    return html`<div class="pomo-set">${SETTING_ROWS.map(function (r) {
      return html`<div class="pomo-set-row" data-key="${r[0]}"><span>${r[1]}</span><div class="pomo-sel"><button type="button" class="pomo-sel-btn">${prefs[r[0]] + ' ' + r[3]}</button><div class="pomo-sel-list" hidden>${r[2].map(function (v) {
        return html`<div class="pomo-sel-opt${v === prefs[r[0]] ? ' active' : ''}" data-value="${v}">${v + ' ' + r[3]}</div>`;
      })}</div></div></div>`;
    })}</div>`;
  }
  function openSettings(btn) {
    KS_DD.openPanel(btn, {
      cls: 'pomo-set-panel', html: settingsHtml(),
      onReady: function (panel) {
        function closeLists(except) {
          Array.prototype.forEach.call(panel.querySelectorAll('.pomo-sel-list'), function (l) { if (l !== except) l.hidden = true; });
        }
        panel.addEventListener('click', function (e) {
          var opt = e.target.closest('.pomo-sel-opt');
          var row = e.target.closest('.pomo-set-row');
          if (opt && row) {
            var key = row.getAttribute('data-key');
            var setting = SETTING_ROWS.filter(function (r) { return r[0] === key; })[0];
            var v = Number(opt.getAttribute('data-value'));
            KS_POMODORO.setPref(key, v);
            row.querySelector('.pomo-sel-btn').textContent = v + ' ' + setting[3];
            Array.prototype.forEach.call(row.querySelectorAll('.pomo-sel-opt'), function (o) { o.classList.toggle('active', o === opt); });
            closeLists(null);
            KS_UI.toast('已保存');
            return;
          }
          var b = e.target.closest('.pomo-sel-btn');
          if (b) {
            var list = b.nextElementSibling;
            closeLists(list);
            list.hidden = !list.hidden;
            return;
          }
          closeLists(null);
        });
      },
    });
  }

  // ---------- events ----------
  function refresh(ctx) {
    KS_UI.toast('正在拉取云端数据…');
    Promise.resolve(KS_STORE.hydrate({ force: true })).catch(function () { return false; }).then(function (ok) {
      ctx.redraw();
      KS_UI.toast(ok ? '已与云端对齐' : '云端读取失败，稍后再试');
    });
  }
  function onClick(e, ctx) {
    var t = e.target;
    var el;
    if (t.closest('.pomo-back')) { stop(); ctx.back(); return; }
    if ((el = t.closest('[data-range]'))) { sel.range = el.getAttribute('data-range'); ctx.redraw(); return; }
    if ((el = t.closest('[data-page]'))) {
      sel.anchor = P.shiftAnchor(sel.range, anchorDay(), Number(el.getAttribute('data-page')));
      if (KS_UTIL.daysBetween(sel.anchor, new Date()) === 0) sel.anchor = null;
      ctx.redraw();
      return;
    }
    if (t.closest('.pomo-today')) { sel.anchor = null; ctx.redraw(); return; }
    if (t.closest('.pomo-refresh')) { refresh(ctx); return; }
    if ((el = t.closest('.pomo-settings'))) { openSettings(el); return; }
    if ((el = t.closest('.pomo-scope'))) {
      KS_DD.open(el, [{ key: 'all', label: '全部', active: true },
        { key: 'open', label: '未完成', disabled: true, title: '番茄统计按条记录汇总，暂不支持按清单过滤' }], { onPick: function () {} });
      return;
    }
    if (t.closest('.pomo-tags')) KS_UI.toast('番茄统计里没有标签维度，先在「清单」里用标签组织任务');
  }
  // The point nearest the pointer horizontally gets the indicator and the tooltip.
  function onHover(e) {
    var svg = e.target.closest && e.target.closest('svg.pomo-chart');
    if (!svg || !drawn) return;
    var chart = CHARTS.filter(function (c) { return c.key === svg.getAttribute('data-chart'); })[0];
    var values = drawn.series[chart.key];
    var r = svg.getBoundingClientRect();
    var x = (e.clientX - r.left) * W / (r.width || W);
    var g = points(values);
    var best = 0;
    g.pts.forEach(function (p, i) { if (Math.abs(p.x - x) < Math.abs(g.pts[best].x - x)) best = i; });
    var p = g.pts[best];
    var tip = svg.querySelector('.pomo-tip');
    tip.removeAttribute('hidden');
    var bx = Math.min(W - MR - 92, Math.max(ML, p.x + 8)), by = Math.max(MT, p.y - 48);
    tip.querySelector('.pomo-tip-line').setAttribute('x1', f1(p.x));
    tip.querySelector('.pomo-tip-line').setAttribute('x2', f1(p.x));
    var box = tip.querySelector('.pomo-tip-box');
    box.setAttribute('x', f1(bx));
    box.setAttribute('y', f1(by));
    var label = tip.querySelector('.pomo-tip-label');
    label.setAttribute('x', f1(bx + 8));
    label.setAttribute('y', f1(by + 16));
    label.textContent = drawn.list[best].label;
    var value = tip.querySelector('.pomo-tip-value');
    value.setAttribute('x', f1(bx + 8));
    value.setAttribute('y', f1(by + 32));
    value.textContent = p.v + ' ' + chart.unit;
  }
  function onLeave(e) {
    if (!e.target.matches || !e.target.matches('svg.pomo-chart')) return;
    var tip = e.target.querySelector('.pomo-tip');
    if (tip) tip.setAttribute('hidden', '');
  }

  window.KS_POMODORO_STATS = {
    render: render, onClick: onClick, onHover: onHover, onLeave: onLeave, stop: stop,
    selection: function () { return { range: sel.range, anchor: sel.anchor }; },
  };
})();
