// uses: KS_UTIL, KS_UI, KS_DD, KS_MATRIX_MODEL
// Date, time, repeat and reminder picker of the matrix's quick add: a 375 px panel under the
// "时间" chip. Its choices are kept for the page's lifetime; "确定" hands the resulting
// pending attributes back to the matrix.
(function () {
  'use strict';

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

  function grid() {
    var m = state.month;
    var first = new Date(m.getFullYear(), m.getMonth(), 1 - new Date(m.getFullYear(), m.getMonth(), 1).getDay());
    var today = KS_UTIL.fmtDate(new Date());
    var cells = '';
    for (var i = 0; i < 42; i++) {
      var d = new Date(first.getFullYear(), first.getMonth(), first.getDate() + i);
      var ds = KS_UTIL.fmtDate(d);
      var lunar = KS_UI.lunarDayLabel(d);
      cells += '<div class="matrix-pk-cell' + (d.getMonth() !== m.getMonth() ? ' other' : '') +
        (ds === state.date ? ' picked' : '') + (ds === today ? ' today' : '') + '" data-date="' + ds + '">' +
        '<span>' + d.getDate() + '</span><small>' + KS_UTIL.esc(lunar) + '</small></div>';
    }
    return '<div class="matrix-pk-head"><button type="button" data-pk="prev">上个月</button>' +
      '<b>' + m.getFullYear() + '.' + KS_UTIL.pad2(m.getMonth() + 1) + '</b>' +
      '<button type="button" data-pk="next">下个月</button></div>' +
      '<div class="matrix-pk-wk">' + KS_UTIL.WEEK_CN.map(function (w) { return '<span data-i18n="weekday">' + w + '</span>'; }).join('') + '</div>' +
      '<div class="matrix-pk-grid">' + cells + '</div>';
  }

  function list(name, options, current) {
    return '<div class="matrix-pk-list" data-list="' + name + '"' + (state.list === name ? '' : ' hidden') + '>' +
      options.map(function (o) {
        return '<div class="matrix-pk-opt' + (o === current ? ' active' : '') + '" data-opt="' + KS_UTIL.esc(o) + '">' + KS_UTIL.esc(o) + '</div>';
      }).join('') + '</div>';
  }

  function line(label, control) {
    return '<div class="matrix-pk-row"><span class="matrix-pk-label">' + label + '</span><div class="matrix-pk-ctl">' + control + '</div></div>';
  }

  function body() {
    var timeBtn = '<button type="button" class="matrix-pk-btn" data-open="time"' + (state.timeOn ? '' : ' disabled') + '>' +
      KS_UTIL.esc(state.timeOn ? state.time : '选择时间') + '</button>' +
      '<button type="button" class="matrix-pk-clear" data-pk="clear" title="清除时间">×</button>' + list('time', slots(), state.time);
    return '<div class="matrix-pk">' + grid() +
      line('时间段', '<label class="switch"><input type="checkbox" data-pk="switch"' + (state.timeOn ? ' checked' : '') +
        '><span class="track"></span></label>') +
      line('时间', timeBtn) +
      line('重复', '<button type="button" class="matrix-pk-btn" data-open="repeat">' + KS_UTIL.esc(state.repeat) + '</button>' +
        list('repeat', KS_MATRIX_MODEL.REPEATS, state.repeat)) +
      line('提醒', '<button type="button" class="matrix-pk-btn" data-open="reminder">' + KS_UTIL.esc(state.reminder) + '</button>' +
        list('reminder', KS_MATRIX_MODEL.REMINDERS, state.reminder)) +
      '<div class="matrix-pk-foot"><button type="button" class="btn sm" data-pk="cancel">取消</button>' +
      '<button type="button" class="btn sm primary" data-pk="ok">确定</button></div></div>';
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
    tmp.innerHTML = body();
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
    var cell = t.closest('.matrix-pk-cell');
    var opt = t.closest('.matrix-pk-opt');
    var opener = t.closest('[data-open]');
    var action = t.closest('[data-pk]');
    if (cell) {
      state.date = cell.getAttribute('data-date');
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
      if (a === 'prev' || a === 'next') {
        state.month = new Date(state.month.getFullYear(), state.month.getMonth() + (a === 'prev' ? -1 : 1), 1);
      }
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
