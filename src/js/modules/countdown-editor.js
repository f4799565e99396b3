// uses: KS_UTIL, KS_UI, KS_VIEW, KS_DD, KS_DATE_PICKER, KS_ACTIONS
// The editor of anniversaries and birthdays: one dialog for both kinds, a working copy of
// the form, a month-grid date picker in Gregorian or lunar mode, and the save rules.
(function () {
  'use strict';

  var html = KS_VIEW.html;
  var iconHtml = KS_VIEW.iconHtml;
  var REMINDERS = [[-1, '不提醒'], [0, '当天'], [1, '提前 1 天'], [3, '提前 3 天'], [7, '提前 7 天']];
  var TIMES = [];
  for (var i = 0; i < 48; i++) TIMES.push(KS_UTIL.pad2(Math.floor(i / 2)) + ':' + (i % 2 ? '30' : '00'));
  var GENDERS = [[0, '不填'], [1, '男'], [2, '女']];

  // ---------- dates of the picker ----------
  function ymd(y, m, d) { return String(y).padStart(4, '0') + '-' + KS_UTIL.pad2(m) + '-' + KS_UTIL.pad2(d); }
  // A day in the stored lunar form (a leap month under its ordinary number); '' outside the table.
  function lunarValue(day) {
    var l = KS_UI.lunarDateOf(day);
    return l ? ymd(l.year, l.month, l.day) : '';
  }
  function lunarParts(s) {
    var m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(s || '');
    return m ? { y: Number(m[1]), m: Number(m[2]), d: Number(m[3]) } : null;
  }
  function toLunar(date) {
    var g = KS_UTIL.parseDate(date);
    return g ? lunarValue(g) || date : date;
  }
  function toGregorian(date) {
    var p = lunarParts(date);
    var g = p && KS_UI.lunarToSolar(p.y, p.m, p.d);
    return g ? KS_UTIL.fmtDate(g) : date;
  }
  // First day of the month the picker shows first.
  function startMonth(form) {
    var day = null;
    if (form.lunar) {
      var p = lunarParts(form.date);
      day = p && KS_UI.lunarToSolar(p.y, p.m, Math.min(p.d, 15));
    } else {
      day = KS_UTIL.parseDate(form.date);
    }
    var base = day || new Date();
    return new Date(base.getFullYear(), base.getMonth(), 1);
  }
  function monthTitle(month, lunar) {
    if (!lunar) return month.getFullYear() + '.' + KS_UTIL.pad2(month.getMonth() + 1);
    var l = KS_UI.lunarDateOf(new Date(month.getFullYear(), month.getMonth(), 15));
    if (!l) return month.getFullYear() + '.' + KS_UTIL.pad2(month.getMonth() + 1);
    return '农历 ' + l.year + '年' + (l.isLeap ? '闰' : '') + KS_UI.lunarMonthDayCn(l.month, 1).slice(0, -2);
  }
  function pickerHtml(form, month) {
    return KS_DATE_PICKER.month({
      month: month, selected: form.date, title: monthTitle(month, form.lunar), iconNav: true, today: false,
      value: form.lunar ? lunarValue : KS_UTIL.fmtDate,
      sub: form.lunar ? KS_UI.lunarDayLabel : null,
    });
  }

  // ---------- form ----------
  function formOf(rec) {
    if (!rec) return { isNew: true, type: 'anniversary', id: '', title: '', date: '', lunar: false, yearly: false, remindDays: -1, remindTime: '09:00', note: '', gender: 0, phone: '', pinned: false };
    var f = {};
    Object.keys(rec).forEach(function (k) { f[k] = rec[k]; });
    f.isNew = false;
    return f;
  }
  function seg(name, options, value, disabled) {
    return html`<div class="cde-seg">${options.map(function (o) {
      return html`<button type="button" class="${o[0] === value ? 'on' : ''}" data-seg="${name}" data-value="${String(o[0])}"${disabled ? html` disabled` : ''}>${o[1]}</button>`;
    })}</div>`;
  }
  function labelOf(options, value) { return (options.filter(function (o) { return o[0] === value; })[0] || options[0])[1]; }
  function row(label, control) { return html`<div class="cde-row"><span class="cde-label">${label}</span><div class="cde-control">${control}</div></div>`; }
  function formHtml(f) {
    var bday = f.type === 'birthday';
    return KS_VIEW.join([
      row('类型', html`${seg('type', [['anniversary', '纪念日'], ['birthday', '生日']], f.type, !f.isNew)}${f.isNew ? '' : html`<p class="cde-hint">类型创建后不可更改（换类型请删掉重建）。</p>`}`),
      row(bday ? '姓名' : '名称', html`<input type="text" class="input cde-title" placeholder="纪念日名称 / 过生日的人" value="${f.title}">`),
      row('日期', html`<span class="dd-wrap"><button type="button" class="cde-pick" data-pick="date">${f.date || '选择日期'}</button></span>`),
      row('历法', seg('lunar', [['false', '公历'], ['true', '农历']], String(f.lunar))),
      row('提醒', html`<span class="dd-wrap"><button type="button" class="cde-pick" data-pick="remind">${labelOf(REMINDERS, f.remindDays)}</button></span>`),
      row('提醒时刻', html`<span class="dd-wrap"><button type="button" class="cde-pick" data-pick="time">${f.remindTime}</button></span>`),
      bday ? row('性别', seg('gender', GENDERS, f.gender)) : row('重复', seg('yearly', [['false', '不重复'], ['true', '每年']], String(f.yearly))),
      bday ? row('联系电话', html`<input type="text" class="input cde-phone" placeholder="选填" value="${f.phone}">`)
        : row('备注', html`<input type="text" class="input cde-note" placeholder="选填" value="${f.note}">`),
    ]);
  }

  // ---------- saving ----------
  function save(f) {
    var title = f.title.trim();
    if (!title) { KS_UI.toast('先把名称写上'); return false; }
    if (!f.date) { KS_UI.toast('请选择日期'); return false; }
    var remind = f.remindDays;
    if (f.type === 'birthday') {
      var b = { date: f.date, lunar: f.lunar, gender: f.gender, phone: f.phone.trim(), remind: remind !== -1, remindTime: f.remindTime };
      if (f.isNew) { b.title = title; KS_ACTIONS.addRecord('birthday', b); } else { b.person = title; KS_ACTIONS.updateRecord('birthday', f.id, b); }
    } else if (f.isNew) {
      KS_ACTIONS.addRecord('anniversary', { title: title, date: f.date, lunar: f.lunar, yearly: f.yearly, pinned: false, note: f.note.trim(), remindDays: remind, remindTime: f.remindTime });
    } else {
      KS_ACTIONS.updateRecord('anniversary', f.id, {
        title: title, date: f.date, calendar: f.lunar ? 'lunar' : null, repeat: f.yearly ? 'yearly' : null,
        pinned: f.pinned ? true : null, note: f.note.trim() || null, remindDays: remind, remindTime: f.remindTime,
      });
    }
    KS_UI.toast(f.isNew ? '已创建' : '已保存');
    return true;
  }

  // ---------- dialog ----------
  function open(rec) {
    var f = formOf(rec);
    var box = null;
    function redraw() { KS_DD.closeAll(); KS_VIEW.setHtml(box.querySelector('.cde-form'), formHtml(f)); }
    function openDate(btn) {
      var month = startMonth(f);
      KS_DD.openPanel(btn, {
        align: 'left', cls: 'cde-picker', html: pickerHtml(f, month),
        onReady: function (panel) {
          // Handled here alone: a redrawn grid would leave the click's target detached, which
          // the dropdown's outside-click rule reads as a click elsewhere.
          panel.addEventListener('click', function (e) {
            e.stopPropagation();
            var pick = KS_DATE_PICKER.hit(e.target);
            if (pick && pick.nav) {
              month = KS_DATE_PICKER.shiftMonth(month, pick.nav);
              panel.innerHTML = String(pickerHtml(f, month)) + '<i class="dd-beak"></i>';
            } else if (pick && pick.date) {
              f.date = pick.date;
              redraw();
            }
          });
        },
      });
    }
    function openMenu(btn, options, key) {
      var menu = KS_DD.open(btn, options.map(function (o) { return { key: String(o[0]), label: o[1], active: o[0] === f[key] }; }), {
        align: 'left', cls: 'cde-menu',
        onPick: function (v) { f[key] = key === 'remindDays' ? Number(v) : v; redraw(); },
      });
      var on = menu && menu.querySelector('.dropdown-item.active');
      if (on) menu.scrollTop = Math.max(0, on.offsetTop - menu.clientHeight / 2);
    }
    function onClick(e) {
      var s = e.target.closest('[data-seg]');
      if (s && !s.disabled) {
        var name = s.getAttribute('data-seg'), v = s.getAttribute('data-value');
        if (name === 'type') f.type = v;
        else if (name === 'gender') f.gender = Number(v);
        else if (name === 'yearly') f.yearly = v === 'true';
        else if (name === 'lunar' && (v === 'true') !== f.lunar) {
          f.lunar = v === 'true';
          if (f.date) f.date = f.lunar ? toLunar(f.date) : toGregorian(f.date);
        }
        redraw();
        return;
      }
      var pick = e.target.closest('[data-pick]');
      if (!pick) return;
      var what = pick.getAttribute('data-pick');
      if (what === 'date') openDate(pick);
      else if (what === 'remind') openMenu(pick, REMINDERS, 'remindDays');
      else openMenu(pick, TIMES.map(function (t) { return [t, t]; }), 'remindTime');
    }
    function onInput(e) {
      if (e.target.classList.contains('cde-title')) f.title = e.target.value;
      else if (e.target.classList.contains('cde-note')) f.note = e.target.value;
      else if (e.target.classList.contains('cde-phone')) f.phone = e.target.value;
    }
    KS_UI.openModal({
      title: f.isNew ? '新建记录' : '编辑记录', width: 560, cls: 'cde-dialog', okLabel: '保存',
      bodyHtml: '<div class="cde-form"></div>',
      onReady: function (node) {
        box = node;
        redraw();
        box.addEventListener('click', onClick);
        box.addEventListener('input', onInput);
      },
      onOk: function () { return save(f); },
      onCancel: function () { KS_DD.closeAll(); },
    });
  }

  window.KS_COUNTDOWN_EDITOR = { open: open, toLunar: toLunar, toGregorian: toGregorian };
})();
