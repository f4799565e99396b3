// uses: KS_UTIL, KS_STORE, KS_UI, KS_VIEW, KS_DD, KS_MODULES, KS_EXPORT_MODEL; optional: KS_SHELL, KS_BRIDGE, KS_UNREADABLE
// The data export view: filter tasks, notes and anniversaries, tick rows, and save them as
// one CSV file through the host's save dialog (a browser download without the host).
(function () {
  'use strict';

  var html = KS_VIEW.html;
  var iconHtml = KS_VIEW.iconHtml;
  var ROW_PX = 38;
  var ROW_MARGIN = 10;

  var SELECTS = {
    done: { label: '完成状态', options: [['all', '全部'], ['undone', '未完成'], ['done', '已完成']] },
    list: { label: '清单', options: [['all', '全部'], ['inbox', '任务箱'], ['today', '今天要做的事']] },
    sort: { label: '排序方式', options: [['manual', '手动排序'], ['time', '时间排序'], ['title', '标题排序'], ['priority', '优先级排序']] },
    kind: { label: '导出类型', options: [['all', '全部'], ['todo', '任务'], ['memo', '笔记'], ['countdown', '纪念日']] },
  };

  // Filters live for the page's life; the selection is reset at every mount.
  var filter = KS_EXPORT_MODEL.initialFilter();
  var kwText = '';
  var sel = KS_EXPORT_MODEL.newSelection();
  var view = null;

  function rows() { return KS_EXPORT_MODEL.candidates(KS_STORE.read(), filter, KS_UTIL.today()); }

  function tagOptions() {
    return [['all', '全部标签']].concat(KS_EXPORT_MODEL.tags(KS_STORE.field('todos')).map(function (t) { return [t, t]; }));
  }
  function optionsOf(key) { return key === 'tag' ? tagOptions() : SELECTS[key].options; }
  function optionLabel(key) {
    var hit = optionsOf(key).filter(function (o) { return o[0] === filter[key]; })[0];
    return hit ? hit[1] : filter[key];
  }
  function rangeLabel() {
    if (!filter.from && !filter.to) return '请选择';
    return (filter.from ? filter.from.slice(-5) : '开始') + ' 至 ' + (filter.to ? filter.to.slice(-5) : '结束');
  }

  function selectCell(key, label) {
    return html`<label class="exp-cell"><span class="exp-label">${label}</span><span class="dd-wrap"><button type="button" class="exp-select" data-select="${key}"><span>${optionLabel(key)}</span><i class="exp-caret"></i></button></span></label>`;
  }
  function formHtml() {
    return KS_VIEW.join([
      html`<div class="exp-form">`,
      selectCell('done', SELECTS.done.label), selectCell('list', SELECTS.list.label),
      html`<label class="exp-cell"><span class="exp-label">选择时间</span><span class="dd-wrap"><button type="button" class="exp-select" data-act="range"><span class="exp-range-label"></span><i class="exp-caret"></i></button></span></label>`,
      selectCell('tag', '标签'), selectCell('sort', SELECTS.sort.label), selectCell('kind', SELECTS.kind.label),
      html`<label class="exp-cell"><span class="exp-label">关键词</span><input type="text" class="exp-kw" placeholder="请输入关键词" autocomplete="off"></label>`,
      html`<div class="exp-cell"></div></div>`,
    ]);
  }
  // Copies of stored data that could not be read (kept aside by the store) can be saved
  // from here too, for as long as they exist.
  function unreadableButton() {
    return KS_UTIL.callOptional('KS_UNREADABLE', 'count') > 0
      ? html`<button type="button" class="btn" data-act="unreadable">导出无法读取的数据</button>` : '';
  }
  function frameHtml() {
    return html`<div class="exp-view"><div class="exp-form-host"></div><div class="exp-list-card"><div class="exp-list-head"><span class="exp-list-title">请选择你要导出的数据</span><span class="exp-head-tools">${unreadableButton()}<button type="button" class="btn" data-act="all">全选</button><span class="exp-count"></span><button type="button" class="btn primary" data-act="export">导出数据</button></span></div><div class="exp-rows"><div class="exp-rows-inner"></div></div></div></div>`;
  }

  function rowHtml(r) {
    var warn = r.kind === 'todo' && r.status === '未完成';
    var on = KS_EXPORT_MODEL.isPicked(sel, r.key);
    return html`<div class="exp-row${on ? ' on' : ''}" data-key="${r.key}"><span class="exp-check">${on ? iconHtml('check', 12) : ''}</span><span class="exp-title" data-no-i18n>${r.title}</span><span class="exp-date">${r.date}</span><span class="exp-status${warn ? ' warn' : ''}">${r.status}</span></div>`;
  }

  // The range label is written apart from the cached form markup: the range panel changes it
  // while the form stays, and a cleared range must read "请选择" again.
  function drawForm(root) {
    var host = root.querySelector('.exp-form-host');
    if (KS_VIEW.setHtml(host, formHtml())) host.querySelector('.exp-kw').value = kwText;
    drawRangeLabel(root);
  }
  function drawRangeLabel(root) {
    var label = root.querySelector('.exp-range-label');
    if (label.textContent !== rangeLabel()) label.textContent = rangeLabel();
  }
  // Only the rows in view (plus a margin) are in the document: the list can hold tens of
  // thousands of records, and a keystroke must not rebuild them all.
  function rowWindow(box, total) {
    var first = Math.max(0, Math.floor(box.scrollTop / ROW_PX) - ROW_MARGIN);
    var count = Math.ceil((box.clientHeight || 600) / ROW_PX) + 2 * ROW_MARGIN;
    return { first: first, last: Math.min(total, first + count) };
  }
  function drawRows(root) {
    var list = rows();
    root.querySelector('.exp-count').textContent = KS_EXPORT_MODEL.pickedRows(sel, list).length + '/' + list.length;
    var box = root.querySelector('.exp-rows');
    var inner = box.querySelector('.exp-rows-inner');
    if (!list.length) {
      KS_VIEW.forget(inner);
      box.classList.add('empty');
      KS_VIEW.setHtml(inner, KS_VIEW.kitMarkup(KS_UI.empty('没有符合条件的数据', '放宽一下上面的筛选试试', 'search')));
      inner.style.paddingTop = inner.style.paddingBottom = '';
      return;
    }
    box.classList.remove('empty');
    var w = rowWindow(box, list.length);
    inner.style.paddingTop = w.first * ROW_PX + 'px';
    inner.style.paddingBottom = (list.length - w.last) * ROW_PX + 'px';
    KS_VIEW.patchList(inner, list.slice(w.first, w.last).map(function (r) { return { key: r.key, html: rowHtml(r) }; }));
  }
  function draw(v) {
    drawForm(v.root);
    drawRows(v.root);
  }

  function setFilter(key, value) {
    filter[key] = value;
    sel = KS_EXPORT_MODEL.newSelection();
    if (view) view.render();
  }
  function openSelect(btn) {
    var key = btn.getAttribute('data-select');
    KS_DD.open(btn, optionsOf(key).map(function (o) { return { key: o[0], label: o[1], active: o[0] === filter[key] }; }), {
      align: 'left', onPick: function (value) { setFilter(key, value); },
    });
  }
  function openRange(btn) {
    KS_DD.openPanel(btn, {
      align: 'left', cls: 'exp-range-panel',
      html: html`<label>开始 <input type="date" data-bound="from" value="${filter.from}"></label><label>结束 <input type="date" data-bound="to" value="${filter.to}"></label><button type="button" class="btn" data-act="range-clear">清除时间筛选</button>`,
      onReady: function (panel) {
        panel.addEventListener('change', function (e) {
          var bound = e.target.getAttribute('data-bound');
          if (!bound) return;
          filter[bound] = e.target.value || '';
          sel = KS_EXPORT_MODEL.newSelection();
          if (view) { drawRows(view.root); drawRangeLabel(view.root); }
        });
        panel.querySelector('[data-act="range-clear"]').addEventListener('click', function () {
          KS_DD.closeAll();
          filter.to = '';
          setFilter('from', '');
        });
      },
    });
  }

  // ---------- saving ----------
  // What became of a download: the host reports it; a plain browser takes it itself.
  function download(name, text) {
    return KS_UTIL.downloadText(name, text, 'text/csv;charset=utf-8').then(function (r) {
      if (r.outcome === 'failed') console.error('[export]', r.message);
      return r.outcome === 'saved' ? 'downloaded' : r.outcome;
    }, function (e) { console.error('[export]', e); return 'failed'; });
  }
  // Resolves to 'saved', 'downloaded', 'cancelled' or 'failed'.
  function save(name, text) {
    var bridge = window.KS_BRIDGE;
    var fallback = function () {
      try { return download(name, text); } catch (e) { console.error('[export]', e); return Promise.resolve('failed'); }
    };
    if (!bridge || typeof bridge.saveDialog !== 'function' || typeof bridge.invoke !== 'function') {
      return fallback();
    }
    return Promise.resolve()
      .then(function () { return bridge.saveDialog({ defaultPath: name, filters: [{ name: 'CSV', extensions: ['csv'] }] }); })
      .then(function (path) {
        if (!path) return 'cancelled';
        return bridge.invoke('write_export_file', { path: String(path), contents: text }).then(function () { return 'saved'; });
      })
      .catch(function (e) {
        console.error('[export]', e);
        return fallback();
      });
  }
  function exportPicked() {
    var picked = KS_EXPORT_MODEL.pickedRows(sel, rows());
    if (!picked.length) { KS_UI.toast('先勾选要导出的数据'); return Promise.resolve('none'); }
    return save(KS_EXPORT_MODEL.fileName(KS_UTIL.today()), KS_EXPORT_MODEL.csvText(picked)).then(function (outcome) {
      if (outcome === 'saved' || outcome === 'downloaded') KS_UI.toast('已导出 ' + picked.length + ' 条');
      else if (outcome === 'failed') KS_UI.toast('导出失败');
      return outcome;
    });
  }

  // ---------- events ----------
  function onClick(e, v) {
    var t = e.target;
    var select = t.closest('[data-select]');
    if (select) { openSelect(select); return; }
    if (t.closest('[data-act="range"]')) { openRange(t.closest('[data-act="range"]')); return; }
    if (t.closest('[data-act="all"]')) { KS_EXPORT_MODEL.selectAll(sel, rows()); drawRows(v.root); return; }
    if (t.closest('[data-act="export"]')) { exportPicked(); return; }
    if (t.closest('[data-act="unreadable"]')) { KS_UTIL.callOptional('KS_UNREADABLE', 'exportCopies'); return; }
    var row = t.closest('.exp-row');
    if (row) { KS_EXPORT_MODEL.toggle(sel, rows(), row.getAttribute('data-key')); drawRows(v.root); }
  }
  function onInput(e, v) {
    if (!e.target.classList.contains('exp-kw')) return;
    kwText = e.target.value;
    filter.kw = kwText.trim().toLowerCase();
    drawRows(v.root);
  }

  function mount(body, api) {
    api.setTop({});
    unmount();
    sel = KS_EXPORT_MODEL.newSelection();
    KS_VIEW.setHtml(body, frameHtml());
    view = KS_VIEW.mount(body, {
      render: draw, events: { click: onClick, input: onInput },
      capture: { scroll: function (e, v) { if (e.target.classList && e.target.classList.contains('exp-rows')) drawRows(v.root); } },
    });
  }
  function unmount() {
    if (!view) return;
    KS_DD.closeAll();
    view.unmount();
    view = null;
  }

  window.KS_MODULES = window.KS_MODULES || {};
  window.KS_MODULES.exportdata = {
    id: 'exportdata', name: '导出数据', icon: 'download',
    open: function () { KS_UTIL.callOptional('KS_SHELL', 'go', 'exportdata'); },
    mount: mount,
    unmount: unmount,
    exportPicked: exportPicked,
  };
})();
