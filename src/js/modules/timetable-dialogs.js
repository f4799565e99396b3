// uses: KS_UTIL, KS_UI, KS_VIEW, KS_DATE_PICKER, KS_ACTIONS, KS_STORE, KS_TIMETABLE_MODEL
// The timetable's dialogs: the add and edit form with its colour and weeks sheets, the week
// picker, share, settings with the management sheet, the grade dialog and the period times.
(function () {
  'use strict';

  var html = KS_VIEW.html;
  var M = function () { return KS_TIMETABLE_MODEL; };
  var ISO_DAYS = [1, 2, 3, 4, 5, 6, 7];

  function modal(opts) { return KS_UI.openModal(opts); }
  function options(from, to, picked, suffix) {
    var out = [];
    for (var i = from; i <= to; i++) out.push(html`<option value="${i}"${i === picked ? html` selected` : ''}>${suffix(i)}</option>`);
    return out;
  }

  // ---- small prompts ----
  function askText(title, value, placeholder) {
    return new Promise(function (resolve) {
      modal({
        title: title, width: 360,
        bodyHtml: String(html`<input class="input" maxlength="20" placeholder="${placeholder || ''}" value="${value || ''}">`),
        onReady: function (box) { var i = box.querySelector('input'); setTimeout(function () { i.select(); }, 0); },
        onOk: function (box) { resolve(box.querySelector('input').value); },
        onCancel: function () { resolve(null); },
      });
    });
  }
  function askNumber(title, max, current, unit) {
    return new Promise(function (resolve) {
      modal({
        title: title, width: 300,
        bodyHtml: String(html`<select class="input">${options(1, max, current, function (i) { return i + unit; })}</select>`),
        onOk: function (box) { resolve(Number(box.querySelector('select').value)); },
        onCancel: function () { resolve(null); },
      });
    });
  }

  // ---- add / edit form ----
  function weeksText(expr, total) { return expr ? '第' + expr + '周' : '第1-' + total + '周'; }

  function openForm(ctx, start) {
    var t = KS_ACTIONS.courseTable();
    var top = M().highestPeriod(t);
    var editing = start.item || null;
    var first = editing || {
      name: '', teacher: '', room: '', color: '', weeks: '',
      weekday: start.weekday || KS_UTIL.isoWeekday(new Date()), period: start.period || 1, span: 1,
    };
    var course = { name: first.name, teacher: first.teacher, room: first.room, color: M().courseColor(first.color) === first.color ? first.color : '' };
    var period = Math.min(Math.max(first.period, 1), top);
    var slots = [{ weekday: first.weekday, from: period, to: Math.min(period + first.span - 1, top), weeks: first.weeks }];

    function slotHtml(s, i) {
      return html`<div class="tt-slot" data-slot="${i}">
<div class="tt-slot-row"><span>周几</span>${ISO_DAYS.map(function (d) {
  return html`<button type="button" class="tt-daybtn${s.weekday === d ? ' on' : ''}" data-wd="${d}"${KS_DATE_PICKER.weekdayAttrs(d)}>${KS_DATE_PICKER.weekdayName(d)}</button>`;
})}</div>
<div class="tt-slot-row"><span>课时</span>第<select data-f="from">${options(1, top, s.from, String)}</select>节 到 第<select data-f="to">${options(1, top, s.to, String)}</select>节</div>
<div class="tt-slot-row"><span>周期</span><button type="button" class="btn sm" data-weeks>${weeksText(s.weeks, t.totalWeeks)}</button></div>
${i === 0 ? html`<label class="field"><span class="field-label">任课老师</span><input data-f="teacher" maxlength="30" placeholder="选填" value="${course.teacher}"></label><label class="field"><span class="field-label">教室地点</span><input data-f="room" maxlength="30" placeholder="选填" value="${course.room}"></label>` : ''}</div>`;
    }
    function formHtml() {
      var color = M().courseColor(course.color);
      return html`<div class="tt-form"><div class="tt-card"><input class="input" data-f="name" maxlength="40" placeholder="请输入课程名字" value="${course.name}"><button type="button" class="btn sm" data-color><i class="tt-swatch" style="background:${color}"></i>背景色</button></div>${slots.map(slotHtml)}<button type="button" class="btn block" data-more>添加其他时段</button></div>`;
    }
    // Everything typed is read back before a redraw, so nothing is lost.
    function readBack(box) {
      var name = box.querySelector('[data-f="name"]');
      if (name) course.name = name.value;
      var teacher = box.querySelector('[data-f="teacher"]');
      if (teacher) course.teacher = teacher.value;
      var room = box.querySelector('[data-f="room"]');
      if (room) course.room = room.value;
      box.querySelectorAll('.tt-slot').forEach(function (el) {
        var s = slots[Number(el.getAttribute('data-slot'))];
        s.from = Number(el.querySelector('[data-f="from"]').value);
        s.to = Math.max(s.from, Number(el.querySelector('[data-f="to"]').value));
      });
    }
    var body = null;
    function redraw(box) {
      readBack(box);
      body.innerHTML = String(formHtml());
    }
    modal({
      title: editing ? '编辑课程' : '添加课程', width: 540, okLabel: '保存', bodyHtml: String(formHtml()),
      onReady: function (box) {
        body = box.querySelector('.modal-body');
        box.addEventListener('click', function (e) {
          var slotEl = e.target.closest('.tt-slot');
          var slot = slotEl ? slots[Number(slotEl.getAttribute('data-slot'))] : null;
          var wd = e.target.closest('[data-wd]');
          if (wd && slot) { readBack(box); slot.weekday = Number(wd.getAttribute('data-wd')); redraw(box); return; }
          if (e.target.closest('[data-weeks]') && slot) {
            openWeeks(slot.weeks, t.totalWeeks).then(function (expr) {
              if (expr === null) return;
              readBack(box); slot.weeks = expr; redraw(box);
            });
            return;
          }
          if (e.target.closest('[data-color]')) {
            openColors(course.color).then(function (c) { if (c !== null) { readBack(box); course.color = c; redraw(box); } });
            return;
          }
          if (e.target.closest('[data-more]')) {
            readBack(box);
            slots.push(Object.assign({}, slots[slots.length - 1]));
            redraw(box);
          }
        });
      },
      onOk: function (box) {
        readBack(box);
        return save();
      },
    });

    function save() {
      var name = course.name.trim();
      if (!name) { KS_UI.toast('先给课程起个名字'); return false; }
      var items = KS_ACTIONS.courseTable().items;
      if (!M().fitsLimit(items.length, slots.length, !!editing)) { KS_UI.toast('课程最多 100 条'); return false; }
      slots.forEach(function (s, i) {
        var item = {
          name: name, teacher: course.teacher.trim(), room: course.room.trim(), color: course.color,
          weekday: s.weekday, period: s.from, span: s.to - s.from + 1, weeks: s.weeks,
        };
        if (editing && i === 0) KS_ACTIONS.updateCourse(Object.assign({ id: editing.id }, item));
        else KS_ACTIONS.addCourse(item);
      });
      ctx.endDirect();
      return true;
    }
  }

  function openColors(current) {
    return new Promise(function (resolve) {
      var m = modal({
        title: '背景色', width: 320, hideFoot: true,
        bodyHtml: String(html`<div class="tt-colors">${M().COLORS.map(function (c) { return html`<button type="button" class="tt-color${c === current ? ' on' : ''}" data-pick="${c}" style="background:${c}"></button>`; })}</div><button type="button" class="btn block" data-pick="">不使用自定义色</button>`),
        onReady: function (box) {
          box.addEventListener('click', function (e) {
            var b = e.target.closest('[data-pick]');
            if (!b) return;
            resolve(b.getAttribute('data-pick'));
            m.close();
          });
        },
        onCancel: function () { resolve(null); },
      });
    });
  }

  // The weeks sheet: presets, or a typed expression checked before it is taken.
  function openWeeks(current, total) {
    var presets = [['每周', ''], ['第1-' + total + '周', '1-' + total], ['第1-' + total + '周（单）', '1-' + total + '单'], ['第1-' + total + '周（双）', '1-' + total + '双']];
    return new Promise(function (resolve) {
      var done = false;
      var m = modal({
        title: '周次', width: 340, hideFoot: true,
        bodyHtml: String(html`<div class="tt-list">${presets.map(function (p) { return html`<button type="button" class="tt-list-item${p[1] === current ? ' on' : ''}" data-expr="${p[1]}">${p[0]}</button>`; })}</div>
<div class="tt-free"><input class="input" data-free placeholder="如 1-16" value="${current}"><button type="button" class="btn primary" data-ok>确定</button></div><p class="tt-hint">支持 1-16 / 1,3,5 / 2-16双 / 1-15单，留空 = 每周</p>`),
        onReady: function (box) {
          box.addEventListener('click', function (e) {
            var pick = e.target.closest('[data-expr]');
            var value = null;
            if (pick) value = pick.getAttribute('data-expr');
            else if (e.target.closest('[data-ok]')) {
              value = box.querySelector('[data-free]').value.trim();
              var err = M().weeksError(value);
              if (err) { KS_UI.toast(err); return; }
            }
            if (value === null) return;
            done = true;
            resolve(value);
            m.close();
          });
        },
        onCancel: function () { if (!done) resolve(null); },
      });
    });
  }

  // ---- week picker and share ----
  function openWeekPicker(ctx) {
    var t = KS_ACTIONS.courseTable();
    var monday = M().termMonday(t);
    var shown = ctx.shownWeek();
    var weeks = [];
    for (var w = 1; w <= t.totalWeeks; w++) {
      var mon = monday ? KS_UTIL.addDays(monday, (w - 1) * 7) : M().weekMonday(t, w, new Date());
      weeks.push(html`<button type="button" class="tt-week${w === shown ? ' on' : ''}" data-week="${w}"><b>第${w}周</b><span>${M().rangeSlash(mon)}</span></button>`);
    }
    var m = modal({
      title: M().tableName(t, ctx.levels()), width: 380, hideFoot: true,
      bodyHtml: String(html`${monday ? html`<p class="tt-hint">${monday.getFullYear()}年</p>` : ''}<div class="tt-weeks">${weeks}</div>`),
      onReady: function (box) {
        box.querySelector('.modal-title').setAttribute('data-no-i18n', ''); // the table's name
        box.addEventListener('click', function (e) {
          var b = e.target.closest('[data-week]');
          if (!b) return;
          ctx.chooseWeek(Number(b.getAttribute('data-week')));
          m.close();
        });
      },
    });
  }

  function openShare() {
    var ways = [['wx', '微信', '微信分享'], ['qr', '二维码', '二维码分享'], ['link', '复制链接', '复制链接']];
    var m = modal({
      title: '选择分享方式', width: 320, hideFoot: true,
      bodyHtml: String(html`<div class="tt-share">${ways.map(function (w) { return html`<button type="button" class="tt-share-way" data-way="${w[0]}"><i class="tt-share-dot ${w[0]}"></i>${w[1]}</button>`; })}</div>`),
      onReady: function (box) {
        box.addEventListener('click', function (e) {
          var b = e.target.closest('[data-way]');
          if (!b) return;
          var way = ways.filter(function (w) { return w[0] === b.getAttribute('data-way'); })[0];
          KS_UI.toast(way[2] + '功能即将上线');
          m.close();
        });
      },
    });
  }

  // ---- grade ----
  function openGrade(ctx) {
    var t = KS_ACTIONS.courseTable();
    var levels = ctx.levels();
    var level = M().levelOf(levels, t.grade) || levels[0];
    var pick = { key: level.key, year: Math.min(t.gradeYear || 1, level.years), name: t.tableName };
    function body() {
      var lv = M().levelOf(levels, pick.key) || levels[0];
      var src = lv.image ? KS_UI.resolveAssetUrl(lv.image) : null;
      var preview = M().tableName({ tableName: pick.name, grade: pick.key, gradeYear: pick.year, startDate: t.startDate }, levels);
      var years = [];
      for (var y = 1; y <= lv.years; y++) years.push(y);
      return html`<div class="tt-grade"><div class="tt-grade-pic">${src ? html`<img alt="" src="${src}" data-fallback>` : KS_VIEW.iconHtml('school', 40)}</div>
<p class="tt-hint">您当前的学级</p><p class="tt-grade-name" data-no-i18n>${preview}</p>
<div class="tt-grade-lists"><div class="tt-list">${levels.map(function (l) { return html`<button type="button" class="tt-list-item${l.key === pick.key ? ' on' : ''}" data-level="${l.key}" data-no-i18n>${l.label}</button>`; })}</div>
<div class="tt-list">${years.map(function (n) { return html`<button type="button" class="tt-list-item${n === pick.year ? ' on' : ''}" data-year="${n}">${n}年级</button>`; })}</div></div>
<button type="button" class="btn block" data-rename>${pick.name ? '课程表名称：' + pick.name : '自定义课程表名称'}</button></div>`;
    }
    modal({
      title: '选择学级', width: 420, okLabel: '确认', bodyHtml: String(body()),
      onReady: function (box) {
        var b = box.querySelector('.modal-body');
        var redraw = function () { b.innerHTML = String(body()); hookImage(b); };
        hookImage(b);
        box.addEventListener('click', function (e) {
          var lv = e.target.closest('[data-level]');
          var yr = e.target.closest('[data-year]');
          if (lv) {
            pick.key = lv.getAttribute('data-level');
            pick.year = Math.min(pick.year, (M().levelOf(levels, pick.key) || levels[0]).years);
            redraw();
          } else if (yr) { pick.year = Number(yr.getAttribute('data-year')); redraw(); }
          else if (e.target.closest('[data-rename]')) {
            askText('课程表名称', pick.name, '例如：我的课表').then(function (v) { if (v !== null) { pick.name = v.trim(); redraw(); } });
          }
        });
      },
      onOk: function () {
        KS_ACTIONS.setCourseConfig({ grade: pick.key, gradeYear: pick.year, tableName: pick.name });
        if (!M().termMonday(KS_ACTIONS.courseTable())) {
          KS_ACTIONS.setCourseTerm({ startDate: KS_UTIL.fmtDate(M().weekMonday({ startDate: '' }, 1, new Date())) });
        }
        KS_UI.toast('已设置学级');
      },
    });
  }
  // A level picture that fails to load gives way to the school icon.
  function hookImage(root) {
    var img = root.querySelector('img[data-fallback]');
    if (img) img.addEventListener('error', function () { img.outerHTML = KS_UI.icon('school', 40); });
  }

  // ---- settings ----
  function openSettings(ctx) {
    var unsubscribe = null;
    function rows() {
      var t = KS_ACTIONS.courseTable();
      var p = ctx.periods();
      var firstP = M().splitPeriod(p[0]), lastP = M().splitPeriod(p[p.length - 1]);
      var list = [
        ['name', '课程表名称', M().tableName(t, ctx.levels())],
        ['start', '开学日期', t.startDate ? t.startDate.replace(/-/g, '.') : '未设置'],
        ['weeks', '学期周期', t.totalWeeks + '周'],
        ['periods', '每日上课节数', t.periodsPerDay + '节'],
        ['times', '上课时间', firstP.start + ' - ' + lastP.end + ' · ' + p.length + ' 节'],
        ['holidays', '跳过节假日', null],
        ['manage', '课程表管理', '1个课表'],
      ];
      return html`<div class="tt-settings">${list.map(function (r) {
        return html`<div class="tt-set-row" role="button" tabindex="0" data-set="${r[0]}"><span>${r[1]}</span>${r[2] === null ? html`<span class="switch"><input type="checkbox" tabindex="-1"${t.skipHolidays ? html` checked` : ''}><span class="track"></span></span>` : r[0] === 'name' ? html`<b data-no-i18n>${r[2]}</b>` : html`<b>${r[2]}</b>`}</div>`;
      })}</div>`;
    }
    var m = modal({
      title: '课程表设置', width: 400, hideFoot: true, bodyHtml: String(rows()),
      onReady: function (box) {
        var body = box.querySelector('.modal-body');
        unsubscribe = KS_STORE.subscribe(function () { KS_VIEW.setHtml(body, rows()); });
        box.addEventListener('click', function (e) {
          var r = e.target.closest('[data-set]');
          if (r) setting(r.getAttribute('data-set'), ctx, function () { m.close(); if (unsubscribe) unsubscribe(); });
        });
      },
      onCancel: function () { if (unsubscribe) unsubscribe(); },
    });
  }

  function setting(key, ctx, closeSettings) {
    var t = KS_ACTIONS.courseTable();
    if (key === 'name') {
      askText('课程表名称', t.tableName, '例如：我的课表').then(function (v) { if (v !== null) KS_ACTIONS.setCourseConfig({ tableName: v.trim() }); });
    } else if (key === 'start') {
      askStart(t.startDate);
    } else if (key === 'weeks') {
      askNumber('学期周期', 40, t.totalWeeks, '周').then(function (n) { if (n) KS_ACTIONS.setCourseTerm({ totalWeeks: n }); });
    } else if (key === 'periods') {
      askNumber('每日上课节数', 20, t.periodsPerDay, '节').then(function (n) { if (n) KS_ACTIONS.setCourseConfig({ periodsPerDay: n }); });
    } else if (key === 'times') {
      openPeriods(ctx);
    } else if (key === 'holidays') {
      KS_ACTIONS.setCourseConfig({ skipHolidays: !t.skipHolidays });
    } else if (key === 'manage') {
      openManage(ctx, closeSettings);
    }
  }

  function askStart(current) {
    var m = modal({
      title: '开学日期', width: 360, okLabel: '确定',
      bodyHtml: String(html`<input class="input" type="date" value="${current}"><button type="button" class="btn block tt-clear" data-clear>清除开学日期</button>`),
      onReady: function (box) {
        box.querySelector('[data-clear]').addEventListener('click', function () {
          KS_ACTIONS.setCourseTerm({ startDate: '' });
          m.close();
        });
      },
      onOk: function (box) {
        var d = KS_UTIL.parseDate(box.querySelector('input').value);
        if (!d) return false;
        KS_ACTIONS.setCourseTerm({ startDate: KS_UTIL.fmtDate(M().termMonday({ startDate: KS_UTIL.fmtDate(d) })) });
        return true;
      },
    });
  }

  function openManage(ctx, closeSettings) {
    var t = KS_ACTIONS.courseTable();
    var m = modal({
      title: '课程表管理', width: 340, hideFoot: true,
      bodyHtml: String(html`<p class="tt-grade-name" data-no-i18n>${M().tableName(t, ctx.levels())}</p><button type="button" class="btn block" data-m="grade">修改学级</button><button type="button" class="btn block danger" data-m="clear">清空全部课程</button>`),
      onReady: function (box) {
        box.addEventListener('click', function (e) {
          var b = e.target.closest('[data-m]');
          if (!b) return;
          if (b.getAttribute('data-m') === 'grade') {
            m.close(); closeSettings();
            setTimeout(function () { openGrade(ctx); }, 50);
            return;
          }
          KS_UI.confirm({ title: '清空全部课程', body: '确定清空这张课表里的全部课程吗？学级与学期设置会保留。', okLabel: '清空', danger: true }).then(function (yes) {
            if (!yes) return;
            KS_ACTIONS.clearCourses();
            KS_UI.toast('已清空全部课程');
          });
        });
      },
    });
  }

  // ---- period times ----
  function openPeriods(ctx) {
    var rows = ctx.periods().map(function (p) { return M().splitPeriod(p); });
    function body() {
      var bad = M().badRows(rows);
      return html`<p class="tt-hint">点时间即可修改；也可以自己加减节次（第 N 节＝几点上，课表左侧时间轴按这张表算）</p>
<div class="tt-periods">${rows.map(function (r, i) {
        return html`<div class="tt-period${bad.indexOf(i + 1) !== -1 ? ' bad' : ''}" data-row="${i}"><span>第 ${i + 1} 节</span><input type="time" data-k="start" value="${r.start}"><span>至</span><input type="time" data-k="end" value="${r.end}">${rows.length > 1 ? html`<button type="button" class="icon-btn" data-del="${i}" title="删除第 ${i + 1} 节">${KS_VIEW.iconHtml('close', 14)}</button>` : ''}</div>`;
      })}</div>${bad.length ? html`<p class="tt-bad">第 ${bad.join('、')} 节的结束时间要晚于开始时间</p>` : ''}
<div class="tt-period-acts"><button type="button" class="btn sm" data-p="add">添加一节</button><button type="button" class="btn sm" data-p="reset">恢复默认</button></div>`;
    }
    function readBack(box) {
      box.querySelectorAll('.tt-period').forEach(function (el) {
        var r = rows[Number(el.getAttribute('data-row'))];
        r.start = el.querySelector('[data-k="start"]').value || '00:00';
        r.end = el.querySelector('[data-k="end"]').value || '00:00';
      });
    }
    modal({
      title: '上课时间段', width: 420, okLabel: '保存', bodyHtml: String(body()),
      onReady: function (box) {
        var b = box.querySelector('.modal-body');
        var redraw = function () { readBack(box); b.innerHTML = String(body()); };
        box.addEventListener('change', redraw);
        box.addEventListener('click', function (e) {
          var del = e.target.closest('[data-del]');
          var act = e.target.closest('[data-p]');
          if (del) { readBack(box); rows.splice(Number(del.getAttribute('data-del')), 1); b.innerHTML = String(body()); }
          else if (act && act.getAttribute('data-p') === 'add') {
            readBack(box);
            if (rows.length >= M().PERIODS_MAX) { KS_UI.toast('一天最多排 ' + M().PERIODS_MAX + ' 节'); return; }
            rows.push(M().nextRow(rows[rows.length - 1]));
            b.innerHTML = String(body());
          } else if (act) {
            rows = M().DEFAULT_PERIODS.map(function (p) { return M().splitPeriod(p); });
            b.innerHTML = String(body());
          }
        });
      },
      onOk: function (box) {
        readBack(box);
        if (M().badRows(rows).length) { box.querySelector('.modal-body').innerHTML = String(body()); return false; }
        ctx.savePeriods(rows.map(function (r) { return r.start + '-' + r.end; }));
        KS_UI.toast('作息已保存');
        return true;
      },
    });
  }

  window.KS_TIMETABLE_DIALOGS = {
    openForm: openForm, openWeekPicker: openWeekPicker, openShare: openShare, openGrade: openGrade,
    openSettings: openSettings,
  };
})();
