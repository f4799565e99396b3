// uses: KS_UTIL, KS_VIEW, KS_DD, KS_CALENDAR_MODEL
// Bubble panels of the calendar header: the calendar settings, the project (tag) filter and
// the smart-list menu. Each change is handed back to the module, which saves, redraws and
// reopens the panel so that several settings can be changed in a row.
(function () {
  'use strict';

  var START_HOURS = [0, 2, 6];
  var END_HOURS = [22, 24];
  var DURATIONS = [15, 30, 60, 120];
  var SWITCHES = [
    ['showDone', '显示“已完成”任务'], ['doneColor', '显示“已完成”颜色'],
    ['highlightToday', '突出显示今日'], ['showLunar', '显示农历'],
  ];

  function hour(h) { return KS_UTIL.pad2(h) + ':00'; }

  // A small select that opens inside the panel: [{value, label, disabled}].
  function select(name, value, options) {
    var current = options.filter(function (o) { return o.value === value; })[0] || options[0];
    return '<div class="cal-sel" data-sel="' + name + '">' +
      '<button type="button" class="cal-sel-btn">' + KS_UTIL.esc(current.label) + '<i class="cal-caret"></i></button>' +
      '<div class="cal-sel-list" hidden>' + options.map(function (o) {
        return '<div class="cal-sel-opt' + (o === current ? ' active' : '') + (o.disabled ? ' disabled' : '') +
          '" data-val="' + KS_UTIL.esc(o.value) + '">' + KS_UTIL.esc(o.label) + '</div>';
      }).join('') + '</div></div>';
  }

  function row(label, control) {
    return '<div class="cal-set-row"><span class="cal-set-label">' + label + '</span>' + control + '</div>';
  }

  function settingsHtml(p) {
    var pills = [['list', '清单'], ['tag', '标签']].map(function (m) {
      return '<button type="button" class="cal-pill' + (p.colorMode === m[0] ? ' active' : '') + '" data-color="' + m[0] + '">' + m[1] + '</button>';
    }).join('');
    var switches = SWITCHES.map(function (sw) {
      return row(sw[1], '<label class="switch"><input type="checkbox" data-switch="' + sw[0] + '"' +
        (p[sw[0]] ? ' checked' : '') + '><span class="track"></span></label>');
    }).join('');
    var starts = KS_CALENDAR_MODEL.withOption(START_HOURS, p.hourStart).map(function (h) { return { value: String(h), label: hour(h) }; });
    var ends = KS_CALENDAR_MODEL.withOption(END_HOURS, p.hourEnd).map(function (h) { return { value: String(h), label: hour(h) }; });
    var mins = KS_CALENDAR_MODEL.withOption(DURATIONS, p.defaultMinutes).map(function (m) { return { value: String(m), label: m + ' 分钟' }; });
    return '<div class="cal-settings">' +
      row('显示颜色', '<div class="cal-pills">' + pills + '</div>') +
      row('任务过滤', select('taskFilter', 'all', [
        { value: 'all', label: '所有人的任务' }, { value: 'mine', label: '仅我的任务', disabled: true }])) +
      switches +
      row('时间轴范围', '<div class="cal-range">' + select('hourStart', String(p.hourStart), starts) +
        '<span>至</span>' + select('hourEnd', String(p.hourEnd), ends) + '</div>') +
      row('日程时长', select('defaultMinutes', String(p.defaultMinutes), mins)) +
    '</div>';
  }

  function closeLists(panel, except) {
    Array.prototype.forEach.call(panel.querySelectorAll('.cal-sel-list'), function (list) {
      if (list !== except) list.hidden = true;
    });
  }

  // Opens the list of a small select and scrolls its current option into view.
  function toggleList(panel, sel) {
    var list = sel.querySelector('.cal-sel-list');
    closeLists(panel, list);
    list.hidden = !list.hidden;
    var active = list.querySelector('.active');
    if (!list.hidden && active) list.scrollTop = Math.max(0, active.offsetTop - list.clientHeight / 2);
  }

  // The preference change of a pick in a small select, or null.
  function selectChange(name, value, p) {
    var n = Number(value);
    if (name === 'hourStart') return KS_CALENDAR_MODEL.withStartHour(p, n);
    if (name === 'hourEnd') return KS_CALENDAR_MODEL.withEndHour(p, n);
    if (name === 'defaultMinutes') return { defaultMinutes: n };
    return null;
  }

  // onChange(patch, reopen): reopen false closes the panel after the change.
  function openSettings(anchor, prefs, onChange) {
    return KS_DD.openPanel(anchor, {
      html: settingsHtml(prefs),
      cls: 'cal-panel',
      onReady: function (panel) {
        panel.addEventListener('click', function (e) {
          var t = e.target;
          var pill = t.closest('[data-color]');
          var opt = t.closest('.cal-sel-opt');
          var selBtn = t.closest('.cal-sel-btn');
          if (pill) {
            e.stopPropagation();
            KS_DD.closeAll();
            onChange({ colorMode: pill.getAttribute('data-color') }, false);
          } else if (opt) {
            e.stopPropagation();
            if (opt.classList.contains('disabled')) return;
            var patch = selectChange(opt.closest('.cal-sel').getAttribute('data-sel'), opt.getAttribute('data-val'), prefs);
            if (patch) onChange(patch, true); else closeLists(panel);
          } else if (selBtn) {
            toggleList(panel, selBtn.closest('.cal-sel'));
          } else if (!t.closest('.cal-sel')) {
            closeLists(panel);
          }
        });
        panel.addEventListener('change', function (e) {
          var key = e.target.getAttribute('data-switch');
          if (!key) return;
          var patch = {};
          patch[key] = !!e.target.checked;
          onChange(patch, true);
        });
      },
    });
  }

  // onToggle(name) adds or removes a project; onToggle(null) empties the choice.
  function openTags(anchor, tags, chosen, onToggle) {
    var body = tags.length
      ? KS_VIEW.html`<button type="button" class="btn sm" data-clear>清空</button><div class="cal-chips">${tags.map(function (t) {
        return KS_VIEW.html`<button type="button" class="cal-chip${chosen.indexOf(t) !== -1 ? ' active' : ''}" data-tag="${t}">${t}</button>`;
      })}</div>`
      : '<div class="cal-tags-empty">还没有标签，先去「清单」的二级侧栏添加</div>';
    return KS_DD.openPanel(anchor, {
      html: '<div class="cal-tags">' + body + '</div>',
      cls: 'cal-panel',
      onReady: function (panel) {
        panel.addEventListener('click', function (e) {
          var chip = e.target.closest('[data-tag]');
          var clear = e.target.closest('[data-clear]');
          if (!chip && !clear) return;
          e.stopPropagation();
          onToggle(chip ? chip.getAttribute('data-tag') : null);
        });
      },
    });
  }

  function openSmart(anchor) {
    var why = '日历筛选待「日历配置」页做完再开放';
    KS_DD.open(anchor, [
      { key: 'all', label: '全部', active: true },
      { key: 'open', label: '未完成', disabled: true, title: why },
      { key: 'done', label: '已完成', disabled: true, title: why },
    ], { onPick: function () {} });
  }

  window.KS_CALENDAR_PANELS = { openSettings: openSettings, openTags: openTags, openSmart: openSmart };
})();
