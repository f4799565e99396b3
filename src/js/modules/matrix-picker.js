// uses: KS_UTIL, KS_UI, KS_VIEW, KS_DD, KS_DATE_PICKER, KS_MATRIX_MODEL
// Date, time, repeat and reminder picker of the matrix's quick add: a 375 px panel under the
// "时间" chip. Its choices are kept for the page's lifetime; "确定" hands the resulting
// pending attributes back to the matrix.
(function () {
  'use strict';

  var html = KS_VIEW.html;
  var EDGE_PX = 10;

  // Picker state: survives closing the panel and adding tasks, until the page reloads.
  var state = null;


  function initial() {
    var now = new Date();
    return {
      month: new Date(now.getFullYear(), now.getMonth(), 1),
      date: '', timeOn: false, time: '22:00', repeat: '不重复', reminder: '准时', list: '',
    };
  }

  function slots() {
    var out = [];
    for (var i = 0; i < 48; i++) out.push(KS_UTIL.pad2(Math.floor(i / 2)) + ':' + (i % 2 ? '30' : '00'));
    return out;
  }

  function list(name, options, current) {
    return html`<div class="matrix-pk-list" data-list="${name}"${state.list === name ? '' : html` hidden`}>${options.map(function (o) {
      return html`<div class="matrix-pk-opt${o === current ? ' active' : ''}" data-opt="${o}">${o}</div>`;
    })}</div>`;
  }

  function line(label, control) {
    return html`<div class="matrix-pk-row"><span class="matrix-pk-label">${label}</span><div class="matrix-pk-ctl">${control}</div></div>`;
  }

  function body() {
    var timeBtn = html`<button type="button" class="matrix-pk-btn" data-open="time"${state.timeOn ? '' : html` disabled`}>${
      state.timeOn ? state.time : '选择时间'}</button><button type="button" class="matrix-pk-clear" data-pk="clear" title="清除时间">×</button>${
      list('time', slots(), state.time)}`;
    return html`<div class="matrix-pk">${KS_DATE_PICKER.month({ month: state.month, selected: state.date, sub: KS_UI.lunarDayLabel, cls: 'matrix-pk-cal' })}${
      line('时间段', html`<label class="switch"><input type="checkbox" data-pk="switch"${state.timeOn && html` checked`}><span class="track"></span></label>`)}${
      line('时间', timeBtn)}${
      line('重复', html`<button type="button" class="matrix-pk-btn" data-open="repeat">${state.repeat}</button>${list('repeat', KS_MATRIX_MODEL.REPEATS, state.repeat)}`)}${
      line('提醒', html`<button type="button" class="matrix-pk-btn" data-open="reminder">${state.reminder}</button>${list('reminder', KS_MATRIX_MODEL.REMINDERS, state.reminder)}`)}<div class="matrix-pk-foot"><button type="button" class="btn sm" data-pk="cancel">取消</button><button type="button" class="btn sm primary" data-pk="ok">确定</button></div></div>`;
  }

  // Keeps the panel 10 px above the window's bottom edge; a moved panel loses its pointer.
  function fit(panel) {
    panel.style.top = '';
    panel.classList.remove('dd-shifted');
    var overflow = panel.getBoundingClientRect().bottom - (window.innerHeight - EDGE_PX);
    if (overflow <= 0) return;
    panel.style.top = (panel.offsetTop - overflow) + 'px';
    panel.classList.add('dd-shifted');
  }

  function redraw(panel) {
    var box = panel.querySelector('.matrix-pk');
    var tmp = document.createElement('div');
    tmp.innerHTML = String(body());
    panel.replaceChild(tmp.firstChild, box);
    var open = state.list && panel.querySelector('.matrix-pk-list[data-list="' + state.list + '"]');
    var active = open && open.querySelector('.active');
    if (active) open.scrollTop = Math.max(0, active.offsetTop - open.clientHeight / 2 + active.offsetHeight / 2);
  }

  function pickOption(listName, value) {
    if (listName === 'time') state.time = value;
    else if (listName === 'repeat') state.repeat = value;
    else if (listName === 'reminder') state.reminder = value;
    state.list = '';
  }

  // Returns true when the panel must close.
  function onPanelClick(e, panel, onConfirm) {
    var t = e.target;
    var pick = KS_DATE_PICKER.hit(t);
    var opt = t.closest('.matrix-pk-opt');
    var opener = t.closest('[data-open]');
    var action = t.closest('[data-pk]');
    if (pick) {
      if (pick.nav) state.month = KS_DATE_PICKER.shiftMonth(state.month, pick.nav);
      else state.date = pick.date;
      state.list = '';
    } else if (opt) {
      pickOption(opt.parentNode.getAttribute('data-list'), opt.getAttribute('data-opt'));
    } else if (opener) {
      if (opener.disabled) return false;
      state.list = state.list === opener.getAttribute('data-open') ? '' : opener.getAttribute('data-open');
    } else if (action) {
      var a = action.getAttribute('data-pk');
      if (a === 'switch') return false;
      if (a === 'cancel') return true;
      if (a === 'ok') { onConfirm(KS_MATRIX_MODEL.pickerResult(state)); return true; }
      if (a === 'clear') state.timeOn = false;
      state.list = '';
    } else {
      if (!state.list) return false;
      state.list = '';
    }
    redraw(panel);
    return false;
  }

  // Opens the picker under `anchor`; onConfirm receives {date, time, repeat, remindBefore}.
  function open(anchor, pending, onConfirm) {
    var dd = window.KS_DD;
    if (!dd || !KS_MATRIX_MODEL) return null;
    if (!state) state = initial();
    if (pending && KS_UTIL.parseDate(pending.date)) {
      state.date = pending.date;
      var d = KS_UTIL.parseDate(pending.date);
      state.month = new Date(d.getFullYear(), d.getMonth(), 1);
    }
    state.list = '';
    return dd.openPanel(anchor, {
      html: body(),
      align: 'left',
      cls: 'matrix-picker',
      onReady: function (panel) {
        panel.addEventListener('click', function (e) {
          // Redraws detach the clicked node; the click must not count as one outside the panel.
          e.stopPropagation();
          if (onPanelClick(e, panel, onConfirm)) dd.closeAll();
        });
        panel.addEventListener('change', function (e) {
          if (e.target.getAttribute('data-pk') !== 'switch') return;
          state.timeOn = !!e.target.checked;
          redraw(panel);
        });
        fit(panel);
      },
    });
  }

  window.KS_MATRIX_PICKER = {
    open: open,
    state: function () { return state ? JSON.parse(JSON.stringify(state)) : null; },
  };
})();
