// uses: KS_STORE, KS_UI, KS_VIEW, KS_DD, KS_ACTIONS, KS_MODULES, KS_COUNTDOWN_MODEL, KS_COUNTDOWN_EDITOR
// The anniversaries module: anniversaries and birthdays in one list with the days left, a
// big card for the nearest one, and a row menu to edit, pin or delete.
(function () {
  'use strict';

  var html = KS_VIEW.html;
  var iconHtml = KS_VIEW.iconHtml;
  var state = { view: null, api: null, list: [] };

  function typeIcon(rec) { return rec.type === 'birthday' ? 'cake' : 'hourglass'; }

  function bigCardHtml(it) {
    var c = KS_COUNTDOWN_MODEL.countText(it, true);
    return html`<div class="cd-big" data-id="${it.rec.type}:${it.rec.id}"><div class="cd-leaf"><span class="cd-leaf-band"></span><span class="cd-big-num">${c.number}</span><span class="cd-big-unit">${c.unit}</span></div><div class="cd-big-info"><div class="cd-big-title">${iconHtml(typeIcon(it.rec), 18)}<span data-no-i18n>${KS_COUNTDOWN_MODEL.displayTitle(it.rec)}</span></div><div class="cd-line">${KS_COUNTDOWN_MODEL.dateLine(it)}</div><div class="cd-line">${KS_COUNTDOWN_MODEL.reminderLine(it.rec)}</div></div></div>`;
  }
  function avatarHtml(rec) {
    return rec.type === 'birthday' ? html`<span class="cd-avatar" data-no-i18n>${KS_COUNTDOWN_MODEL.avatarChar(rec)}</span>` : html`<span class="cd-avatar">${iconHtml('hourglass', 18)}</span>`;
  }
  function rowHtml(it) {
    var c = KS_COUNTDOWN_MODEL.countText(it, false), rec = it.rec;
    return KS_VIEW.join([
      html`<div class="cd-row${it.days !== null && it.days < 0 ? ' past' : ''}" data-id="${rec.type}:${rec.id}">${avatarHtml(rec)}`,
      html`<div class="cd-main"><div class="cd-title"><span data-no-i18n>${KS_COUNTDOWN_MODEL.displayTitle(rec)}</span>${rec.pinned ? iconHtml('pin', 12) : ''}</div>`,
      html`<div class="cd-line">${KS_COUNTDOWN_MODEL.dateLine(it)}</div><div class="cd-meta">${iconHtml('bell', 12)}<span>${KS_COUNTDOWN_MODEL.reminderLine(rec)}</span>${rec.phone ? html`<span class="cd-chip">${rec.phone}</span>` : ''}</div></div>`,
      html`<div class="cd-num"><b>${c.number}</b><span>${c.unit}</span></div>`,
      html`<span class="dd-wrap"><button type="button" class="icon-btn cd-more" title="更多">${iconHtml('sort', 16)}</button></span></div>`,
    ]);
  }

  function draw(view) {
    var records = KS_COUNTDOWN_MODEL.unified(KS_STORE.read());
    state.list = KS_COUNTDOWN_MODEL.sorted(records, new Date());
    state.api.setTop({
      title: '纪念日', sub: records.length ? '共 ' + records.length + ' 条' : '',
      actions: [{ label: '新建', icon: 'plus', primary: true, onClick: function () { KS_COUNTDOWN_EDITOR.open(null); } }],
    });
    if (!records.length) {
      KS_VIEW.setHtml(view.root, KS_VIEW.kitMarkup(KS_UI.empty('还没有纪念日', '生日、周年、重要日子都可以记在这里', 'cake')));
      return;
    }
    var near = KS_COUNTDOWN_MODEL.nearest(state.list);
    KS_VIEW.setHtml(view.root, html`<div class="cd-view">${near ? bigCardHtml(near) : ''}<div class="cd-card">${state.list.map(rowHtml)}</div><p class="cd-foot">桌面端暂不提供提醒排期（需要原生通知能力），此处只记录与展示。</p></div>`);
  }

  function findItem(key) {
    return state.list.filter(function (it) { return it.rec.type + ':' + it.rec.id === key; })[0] || null;
  }
  function openMenu(btn, it) {
    var rec = it.rec;
    var items = [{ key: 'edit', label: '编辑', active: true }];
    if (rec.type === 'anniversary') items.push({ key: 'pin', label: rec.pinned ? '取消置顶' : '置顶', active: rec.pinned });
    items.push({ key: 'delete', label: '删除', danger: true });
    KS_DD.open(btn, items, { onPick: function (key) {
      if (key === 'edit') KS_COUNTDOWN_EDITOR.open(rec);
      else if (key === 'pin') {
        KS_ACTIONS.toggleCountdownPin(rec.id);
        KS_UI.toast(rec.pinned ? '已取消置顶' : '已置顶');
      } else if (key === 'delete') confirmDelete(rec);
    } });
  }
  function confirmDelete(rec) {
    KS_UI.confirm({ title: '删除记录', body: '「' + KS_COUNTDOWN_MODEL.displayTitle(rec) + '」会先进回收站，30 天内可以恢复。', okLabel: '删除', danger: true })
      .then(function (yes) {
        if (!yes) return;
        KS_ACTIONS.deleteRecord(rec.type, rec.id);
        KS_UI.toast('已删除');
      });
  }
  function onClick(e) {
    var holder = e.target.closest('[data-id]');
    var it = holder && findItem(holder.getAttribute('data-id'));
    if (!it) return;
    var more = e.target.closest('.cd-more');
    if (more) openMenu(more, it);
    else if (holder.classList.contains('cd-row')) KS_COUNTDOWN_EDITOR.open(it.rec);
  }

  function mount(body, api) {
    unmount();
    state.api = api;
    state.view = KS_VIEW.mount(body, { render: draw, events: { click: onClick } });
  }
  function unmount() {
    if (state.view) state.view.unmount();
    state.view = null;
  }

  window.KS_MODULES = window.KS_MODULES || {};
  window.KS_MODULES.countdown = { id: 'countdown', name: '纪念日', icon: 'cake', mount: mount, unmount: unmount };
})();
