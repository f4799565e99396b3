// uses: KS_UTIL, KS_STORE, KS_UI, KS_VIEW, KS_DD, KS_ACTIONS, KS_MODULES, KS_TRASH_MODEL; optional: KS_SHELL
// The trash view: deleted records by kind, each restorable or deletable for good, and a
// tab (or everything) emptied at once. Opened from the avatar menu, not from the dock.
(function () {
  'use strict';

  var M = KS_TRASH_MODEL;
  var html = KS_VIEW.html;
  var iconHtml = KS_VIEW.iconHtml;
  var state = { tab: 'all', view: null, shown: 0, restFrame: null, restTimer: null };

  function trash() { return KS_STORE.field('trash'); }

  function tabsHtml(list) {
    return html`<div class="trash-tabs">${M.tabs(list).map(function (t) {
      return html`<button type="button" class="trash-tab${t.key === state.tab ? ' on' : ''}" data-tab="${t.key}">${t.name}${t.count ? html`<span class="trash-count">${t.count}</span>` : ''}</button>`;
    })}<span class="trash-spacer"></span><button type="button" class="btn trash-clear" data-act="clear">清空</button></div>`;
  }

  function moreBtn(e) {
    return html`<span class="dd-wrap"><button type="button" class="icon-btn trash-more" data-more="${e.id}" title="更多">···</button></span>`;
  }
  function rowHtml(e) {
    var b = M.badge(e);
    return KS_VIEW.join([
      html`<div class="trash-row" data-entry="${e.id}"><span class="trash-dot"></span>`,
      html`<span class="trash-title" data-no-i18n>${M.title(e)}</span><span class="trash-date">${M.deletedLabel(e)}</span>`,
      html`<span class="trash-badge${b.warn ? ' warn' : ''}">${b.text}</span>${moreBtn(e)}</div>`,
    ]);
  }
  function cardHtml(e) {
    var body = M.cardBody(e);
    return KS_VIEW.join([
      html`<div class="trash-card" data-entry="${e.id}"><div class="trash-card-top"><span class="trash-date">${M.deletedLabel(e)}</span>${moreBtn(e)}</div>`,
      html`<div class="trash-title" data-no-i18n>${M.cardTitle(e)}</div>${body ? html`<div class="trash-card-body">${body}</div>` : ''}</div>`,
    ]);
  }

  // The first screenful is drawn at once; the rest follows in slices, one per frame after the
  // first is painted, so that opening a full trash (500 entries) neither waits for every row
  // nor holds the page for the whole list at once.
  var FIRST_ROWS = 30;
  var SLICE_ROWS = 80;
  function entryHtml(e) { return M.TEXT_KINDS[e.kind] ? cardHtml(e) : rowHtml(e); }
  function draw(view) {
    var list = trash();
    state.tab = M.currentTab(list, state.tab);
    var entries = M.entriesOf(list, state.tab);
    var empty = KS_VIEW.kitMarkup(KS_UI.empty(M.emptyTitle(state.tab), '删除的内容会按类型保留 30 天，期间可以随时恢复', 'trash'));
    KS_VIEW.setHtml(view.root, html`<div class="trash-view">${tabsHtml(list)}${entries.length ? html`<div class="trash-list"></div>` : empty}</div>`);
    var box = view.root.querySelector('.trash-list');
    if (!box) return;
    var shown = entries.slice(0, Math.max(state.shown, FIRST_ROWS));
    KS_VIEW.patchList(box, KS_VIEW.uniqueKeys(shown.map(function (e) { return { key: String(e.id), html: entryHtml(e) }; })));
    state.shown = shown.length;
    if (shown.length < entries.length) drawMoreLater(view);
  }
  function drawMoreLater(view) {
    if (state.restFrame || state.restTimer) return;
    // A task after the next frame: the rows drawn so far are painted before more are built.
    state.restFrame = requestAnimationFrame(function () {
      state.restFrame = null;
      state.restTimer = setTimeout(function () {
        state.restTimer = null;
        state.shown += SLICE_ROWS;
        view.render();
      }, 0);
    });
  }
  function stopDrawingMore() {
    if (state.restFrame) cancelAnimationFrame(state.restFrame);
    if (state.restTimer) clearTimeout(state.restTimer);
    state.restFrame = state.restTimer = null;
  }

  function entryById(id) {
    return M.entriesOf(trash(), 'all').filter(function (e) { return String(e.id) === id; })[0] || null;
  }

  function restore(entry) {
    var r = KS_ACTIONS.restoreTrash(entry.id);
    if (!r.ok) KS_UI.toast('恢复失败（原件可能已经在列表里）');
    else if (r.renamed) KS_UI.toast('已恢复：原编号已被新记录占用，恢复为一条新记录');
    else KS_UI.toast('已恢复');
  }
  function purge(entry) {
    var name = M.title(entry);
    KS_UI.confirm({ title: '彻底删除', body: '「' + name + '」将无法再恢复。', okLabel: '删除', danger: true }).then(function (yes) {
      if (!yes) return;
      KS_ACTIONS.purgeTrash(entry.id);
      KS_UI.toast('已彻底删除');
    });
  }
  function openMore(btn) {
    var entry = entryById(btn.getAttribute('data-more'));
    if (!entry) return;
    KS_DD.open(btn, [{ key: 'restore', label: '恢复' }, { key: 'purge', label: '彻底删除', danger: true }], {
      onPick: function (key) { if (key === 'restore') restore(entry); else if (key === 'purge') purge(entry); },
    });
  }
  function clearTab() {
    var tab = state.tab;
    var n = M.entriesOf(trash(), tab).length;
    if (!n) { KS_UI.toast('这一栏已经是空的'); return; }
    var c = M.clearConfirm(tab, n);
    KS_UI.confirm({ title: c.title, body: c.body, okLabel: '清空', danger: true }).then(function (yes) {
      if (!yes) return;
      KS_ACTIONS.emptyTrash(M.kindsOf(tab));
      KS_UI.toast('已清空');
    });
  }

  function onClick(e, view) {
    var tab = e.target.closest('[data-tab]');
    if (tab) { state.tab = tab.getAttribute('data-tab'); state.shown = 0; stopDrawingMore(); view.render(); return; }
    var more = e.target.closest('[data-more]');
    if (more) { openMore(more); return; }
    if (e.target.closest('[data-act="clear"]')) clearTab();
  }

  function mount(body, api) {
    api.setTop({});
    unmount();
    state.tab = 'all';
    state.shown = 0;
    state.view = KS_VIEW.mount(body, { render: draw, events: { click: onClick } });
  }
  function unmount() {
    stopDrawingMore();
    if (state.view) state.view.unmount();
    state.view = null;
  }

  window.KS_MODULES = window.KS_MODULES || {};
  window.KS_MODULES.trash = {
    id: 'trash', name: '回收站', icon: 'trash',
    open: function () { KS_UTIL.callOptional('KS_SHELL', 'go', 'trash'); },
    mount: mount,
    unmount: unmount,
  };
})();
