// uses: KS_UTIL, KS_STORE, KS_UI, KS_VIEW, KS_DD, KS_ACTIONS, KS_MODULES, KS_RICH_TEXT, KS_MEMO_MODEL, KS_MEMO_EDITOR, KS_MEMO_DIALOGS; optional: KS_SHELL
// The notes module: folders, the card list and the rich-text editor in three columns. The
// synced memo keeps only the plain-text projection of a note; its folder and rich text stay
// on this computer. The editor saves 700 ms after the last change and whenever the note is
// left. Publishes KS_MODULES.memo.
(function () {
  'use strict';

  var M = KS_MEMO_MODEL;
  var html = KS_VIEW.html;
  var iconHtml = KS_VIEW.iconHtml;
  var SAVE_MS = 700;

  // Kept while the page lives.
  var keep = { cat: M.ALL, order: 'updated' };
  var state = null;

  function fresh(api) {
    return {
      view: null, api: api, local: M.readLocal(), selected: null, keyword: '', searchOpen: false,
      dirty: false, timer: null, ed: null, loaded: null, els: null, dialogs: null, pressing: false, listHeld: false,
    };
  }

  function memos() { var l = KS_STORE.field('memos'); return Array.isArray(l) ? l : []; }
  function find(id) {
    if (!id) return null;
    var l = memos();
    for (var i = 0; i < l.length; i++) if (l[i] && l[i].id === id) return l[i];
    return null;
  }
  function visible() { return M.visibleList(memos(), state.local, { cat: keep.cat, keyword: state.keyword, order: keep.order }); }
  function catName(id) {
    if (id === M.ALL) return '全部目录';
    var c = M.catById(state.local, id);
    return c ? c.name : '';
  }

  // ---------- drawing ----------
  function catsHtml() {
    var all = memos().filter(function (m) { return m && m.id; }).length;
    return html`<div class="mcat-item${keep.cat === M.ALL ? ' active' : ''}" data-cat="all"><span class="mcat-name">全部目录(${all})</span></div><div class="mcat-sep"></div>${state.local.cats.map(function (c) {
      return html`<div class="mcat-item${keep.cat === c.id ? ' active' : ''}" data-cat="${c.id}">${iconHtml('note', 14)}<span class="mcat-name">${c.name}</span><span class="dd-wrap"><button type="button" class="mcat-more" title="目录操作">···</button></span></div>`;
    })}<button type="button" class="mcat-new">${iconHtml('plus', 14)}<span>添加目录</span></button>`;
  }
  function cardHtml(m, now) {
    var body = M.snippet(m.body);
    return html`<div class="mcard${m.id === state.selected ? ' active' : ''}" data-id="${m.id}"><div class="mcard-top"><span class="mcard-time">${M.cardTime(M.lastTouched(m), now)}</span><span class="dd-wrap"><button type="button" class="icon-btn mcard-more" title="更多">${iconHtml('dots', 16)}</button></span></div><div class="mcard-title">${m.pinned === true ? iconHtml('pin', 12) : ''}<span data-no-i18n>${M.displayTitle(m)}</span></div>${body ? html`<div class="mcard-body" data-no-i18n>${body}</div>` : ''}</div>`;
  }
  // A save while a button is pressed in the list (the editor's blur on mouse-down) would
  // redraw or move the card between press and release and lose the click: the list waits for
  // the release. A card whose menu is open and is redrawn gets its menu back.
  function drawList() {
    if (state.pressing) { state.listHeld = true; return; }
    var list = visible();
    var box = state.els.cards;
    var menuOpen = box.querySelector('.mcard .dropdown-menu');
    var menuFor = menuOpen && menuOpen.closest('.mcard').getAttribute('data-id');
    if (!list.length) {
      KS_VIEW.forget(box);
      KS_VIEW.setHtml(box, KS_VIEW.kitMarkup(KS_UI.empty('「' + catName(keep.cat) + '」里还没有笔记', '点上方「+ 添加笔记」记下第一条', 'note')));
      return;
    }
    if (box.__ksHtml) { box.__ksHtml = null; box.innerHTML = ''; }
    var now = Date.now();
    KS_VIEW.patchList(box, list.map(function (m) { return { key: m.id, html: cardHtml(m, now) }; }));
    if (menuFor && !menuOpen.isConnected) {
      var again = box.querySelector('.mcard[data-id="' + CSS.escape(menuFor) + '"] .mcard-more');
      if (again && find(menuFor)) openCardMenu(again, find(menuFor));
    }
  }
  function onPress(e) {
    if (e.target.closest && e.target.closest('.mlist-col')) state.pressing = true;
  }
  function onRelease() {
    if (!state || !state.pressing) return;
    state.pressing = false;
    // After the click that this release completes.
    if (state.listHeld) setTimeout(function () { if (state && state.listHeld) { state.listHeld = false; drawList(); } }, 0);
  }
  function drawSearch() {
    state.els.search.hidden = !state.searchOpen;
  }
  function drawColumns() {
    if (!state) return; // a dialog outliving the module
    KS_VIEW.setHtml(state.els.cats, catsHtml());
    drawList();
  }

  // The stored rich text of a note once sanitized, with its projection, kept per note id for
  // as long as the stored text stays the same: reopening a long note clones clean nodes
  // instead of sanitizing and walking it again.
  var CACHED_NOTES = 8;
  var cleanCache = {};
  function cleanRichText(id, stored) {
    var hit = cleanCache[id];
    if (hit && hit.source === stored) return hit;
    delete cleanCache[id];
    var ids = Object.keys(cleanCache);
    if (ids.length >= CACHED_NOTES) delete cleanCache[ids[0]];
    var fragment = KS_RICH_TEXT.sanitizeFragment(stored);
    cleanCache[id] = { source: stored, fragment: fragment, plain: M.projection(fragment) };
    return cleanCache[id];
  }
  // The editor's starting content: markup text or a fragment of clean nodes.
  function startingContent(m) {
    var stored = state.local.html[m.id];
    if (typeof stored === 'string' && stored !== '') {
      var clean = cleanRichText(m.id, stored);
      // Rich text of this computer stands only while it still says what the synced body says:
      // a body edited on another client wins.
      if (clean.plain === String(m.body == null ? '' : m.body)) return clean.fragment.cloneNode(true);
    } else {
      delete cleanCache[m.id];
    }
    return M.htmlFromBody(m.body);
  }
  function drawEditor() {
    var col = state.els.editor;
    var m = find(state.selected);
    state.ed = null;
    state.loaded = null;
    if (!m) {
      KS_VIEW.forget(col);
      KS_VIEW.setHtml(col, KS_VIEW.kitMarkup(KS_UI.empty('还没有选中笔记', '在中间栏点一条开始编辑，或点「+ 添加笔记」', 'note')));
      return;
    }
    KS_VIEW.forget(col);
    state.ed = KS_MEMO_EDITOR.create(col, m, startingContent(m), { onChange: markDirty, onLeave: save, onTool: onTool });
    state.loaded = { title: String(m.title == null ? '' : m.title), body: String(m.body == null ? '' : m.body) };
  }

  // A store change redraws folders and cards; the editor stays unless its note changed
  // elsewhere while nothing here is unsaved, or was deleted elsewhere.
  function render() {
    drawColumns();
    var m = find(state.selected);
    if (!state.selected || !state.ed) return;
    if (!m) {
      if (state.dirty) { save(); return; }
      selectFirst();
      drawColumns();
      drawEditor();
      return;
    }
    var changed = state.loaded && (String(m.title == null ? '' : m.title) !== state.loaded.title ||
      String(m.body == null ? '' : m.body) !== state.loaded.body);
    if (changed && !state.dirty && !state.ed.composing()) drawEditor();
  }

  function selectFirst() {
    var list = visible();
    state.selected = list.length ? list[0].id : null;
  }

  // ---------- saving ----------
  function markDirty() {
    state.dirty = true;
    if (state.timer) clearTimeout(state.timer);
    state.timer = setTimeout(save, SAVE_MS);
  }
  function save() {
    if (!state) return;
    if (state.timer) { clearTimeout(state.timer); state.timer = null; }
    var ed = state.ed;
    if (!state.dirty || !state.selected) return;
    if (!ed || ed.id !== state.selected || !ed.body.isConnected) { state.dirty = false; return; }
    // Half a word under composition is not a text yet: wait for it.
    if (ed.composing()) { state.timer = setTimeout(save, SAVE_MS); return; }
    var title = ed.title.value.trim() || M.UNTITLED;
    var plain = ed.plain();
    var id = state.selected;
    if (!find(id)) { keepDeletedElsewhere(title, plain, ed.html()); return; }
    state.local.html[id] = ed.html();
    M.writeLocal(state.local, 'html');
    state.dirty = false;
    state.loaded = { title: title, body: plain };
    KS_ACTIONS.updateMemo(id, { title: title, body: plain, updated: Date.now() });
  }
  // Typing into a note another client deleted: the text becomes a new note in the same
  // folder instead of vanishing, and the user is told.
  function keepDeletedElsewhere(title, plain, bodyHtml) {
    var cat = M.catOf(state.local, state.selected);
    state.dirty = false;
    var m = KS_ACTIONS.addMemo(title, plain);
    if (!m) return;
    state.local.html[m.id] = bodyHtml;
    state.local.meta[m.id] = { cat: cat };
    M.writeLocal(state.local, 'html');
    M.writeLocal(state.local, 'meta');
    state.selected = m.id;
    drawColumns();
    drawEditor();
    KS_UI.toast('这条笔记已在别处删除，刚才的内容已另存为新笔记');
  }

  // ---------- toolbar ----------
  function onTool(cmd) {
    var ed = state.ed;
    if (!ed) return;
    if (cmd === 'link') {
      var sel = window.getSelection();
      var range = sel && sel.rangeCount && ed.body.contains(sel.anchorNode) ? sel.getRangeAt(0).cloneRange() : null;
      markDirty();
      KS_MEMO_DIALOGS.openLink(function (href) {
        if (state && state.ed === ed) { KS_MEMO_EDITOR.insertLink(ed, href, range); ed.updateCount(); markDirty(); }
      });
      return;
    }
    if (!KS_MEMO_EDITOR.apply(ed, cmd)) KS_UI.toast('这个格式当前不可用');
    ed.updateCount();
    markDirty();
  }

  // ---------- actions ----------
  function selectNote(id) {
    if (state.selected !== id) save();
    state.selected = id;
    drawList();
    drawEditor();
  }
  function selectCat(id) {
    keep.cat = id;
    if (!visible().some(function (m) { return m.id === state.selected; })) {
      save();
      selectFirst();
      drawEditor();
    }
    drawColumns();
  }
  function newMemo() {
    if (!state || !state.view) KS_UTIL.callOptional('KS_SHELL', 'go', 'memo');
    if (!state) return null;
    save();
    var cat = M.targetCat(state.local, keep.cat);
    var m = KS_ACTIONS.addMemo(M.UNTITLED, '');
    if (!m) return null;
    state.local.meta[m.id] = { cat: cat };
    M.writeLocal(state.local, 'meta');
    state.selected = m.id;
    state.dirty = false;
    drawColumns();
    drawEditor();
    if (state.ed) { state.ed.title.focus(); state.ed.title.select(); }
    return m;
  }
  function openCardMenu(btn, m) {
    KS_DD.open(btn, [
      { key: 'float', label: '固定到悬浮窗', disabled: true, title: '悬浮球目前只显示未完成数，还不能把单条笔记钉上去' },
      { key: 'pin', label: m.pinned === true ? '取消置顶' : '置顶', active: m.pinned === true },
      { key: 'delete', label: '删除', danger: true },
    ], { align: 'right', onPick: function (k) {
      if (k === 'pin') {
        var was = m.pinned === true;
        KS_ACTIONS.toggleMemoPin(m.id);
        KS_UI.toast(was ? '已取消置顶' : '已置顶');
      } else if (k === 'delete') confirmDelete(m);
    } });
  }
  function confirmDelete(m) {
    KS_UI.confirm({ title: '删除笔记', body: '「' + M.displayTitle(m) + '」会先进回收站，30 天内可以恢复。', okLabel: '删除', danger: true })
      .then(function (yes) {
        if (!yes || !state) return;
        if (state.selected === m.id) {
          if (state.timer) clearTimeout(state.timer);
          state.timer = null;
          state.dirty = false;
          state.selected = null;
          state.ed = null;
        }
        KS_ACTIONS.deleteMemo(m.id);
        delete state.local.html[m.id];
        delete cleanCache[m.id];
        delete state.local.meta[m.id];
        M.writeLocal(state.local, 'html');
        M.writeLocal(state.local, 'meta');
        KS_UI.toast('已删除');
        drawColumns();
        if (!state.selected) drawEditor();
      });
  }
  function openCatMenu(btn, cat) {
    KS_DD.open(btn, [
      { key: 'sub', label: '添加子目录' },
      { key: 'edit', label: '编辑', active: true },
      { key: 'share', label: '共享', disabled: true, title: '笔记协作还没有服务端接口，暂时只在本机记录成员' },
    ], { align: 'right', onPick: function (k) {
      if (k === 'sub') KS_MEMO_DIALOGS.openCategory(dialogCtx(), null, cat.id);
      else if (k === 'edit') KS_MEMO_DIALOGS.openCategory(dialogCtx(), cat);
    } });
  }
  function openOrderMenu(btn) {
    var items = [['updated', '最近更新在前'], ['created', '最近创建在前'], ['title', '按标题排序']];
    KS_DD.open(btn, items.map(function (o) { return { key: o[0], label: o[1], active: keep.order === o[0] }; }), {
      align: 'right', onPick: function (k) { keep.order = k; drawList(); },
    });
  }
  // What the dialogs share during one mount, the friend list fetched at most once among it.
  function dialogCtx() {
    if (!state.dialogs) state.dialogs = { local: state.local, redraw: drawColumns, friends: null };
    return state.dialogs;
  }
  function openDetails(btn) {
    var m = find(state.selected);
    if (!m) return;
    save();
    KS_MEMO_DIALOGS.openDetails(btn, {
      local: state.local, memo: find(state.selected) || m,
      onCat: function (catId) {
        var meta = Object.assign({}, state.local.meta[m.id] || {}, { cat: catId });
        state.local.meta[m.id] = meta;
        M.writeLocal(state.local, 'meta');
        drawColumns();
        KS_UI.toast(catId ? '已归到「' + catName(catId) + '」' : '已移出所有目录');
      },
      onExport: function () {
        var cur = find(m.id) || m;
        var c = M.catById(state.local, M.catOf(state.local, m.id));
        KS_MEMO_DIALOGS.exportMarkdown(cur, c ? c.name : '');
      },
    });
  }

  // ---------- events ----------
  function onClick(e) {
    var t = e.target;
    var more;
    if ((more = t.closest('.mcat-more'))) { openCatMenu(more, M.catById(state.local, more.closest('[data-cat]').getAttribute('data-cat'))); return; }
    var catItem = t.closest('.mcat-item');
    if (catItem) { selectCat(catItem.getAttribute('data-cat')); return; }
    if (t.closest('.mcat-new')) { KS_MEMO_DIALOGS.openCategory(dialogCtx(), null, ''); return; }
    if (t.closest('.mq-add')) { newMemo(); return; }
    if (t.closest('.mq-search')) {
      state.searchOpen = !state.searchOpen;
      if (!state.searchOpen && state.keyword) { state.keyword = ''; state.els.search.querySelector('input').value = ''; drawList(); }
      drawSearch();
      if (state.searchOpen) state.els.search.querySelector('input').focus();
      return;
    }
    if ((more = t.closest('.mq-order'))) { openOrderMenu(more); return; }
    var card = t.closest('.mcard');
    if (card) {
      var m = find(card.getAttribute('data-id'));
      if (!m) return;
      if ((more = t.closest('.mcard-more'))) { openCardMenu(more, m); return; }
      if (m.id !== state.selected) selectNote(m.id);
      return;
    }
    if ((more = t.closest('.me-details'))) openDetails(more);
  }
  function onInput(e) {
    if (!e.target.classList.contains('mq-input')) return;
    state.keyword = e.target.value;
    drawList();
  }

  // ---------- lifecycle ----------
  function layout(root) {
    var h = KS_VIEW.h;
    var cats = h('div', { class: 'mcat-col' });
    var search = h('div', { class: 'mq-searchbox', hidden: true }, KS_VIEW.icon('search', 14),
      h('input', { class: 'mq-input', type: 'text', placeholder: '搜索标题或正文' }));
    var cards = h('div', { class: 'mcards' });
    var editor = h('div', { class: 'medit-col' });
    var quick = h('div', { class: 'mq-bar' },
      h('button', { type: 'button', class: 'mq-add', title: '添加笔记' }, '+ 添加笔记'),
      h('button', { type: 'button', class: 'icon-btn mq-search', title: '搜索' }, KS_VIEW.icon('search', 16)),
      h('span', { class: 'dd-wrap' }, h('button', { type: 'button', class: 'icon-btn mq-order', title: '列表排序' }, KS_VIEW.icon('dots', 16))));
    KS_UI.clear(root);
    root.appendChild(h('div', { class: 'memo-layout' }, cats, h('i', { class: 'memo-gap' }),
      h('div', { class: 'mlist-col' }, quick, search, cards), h('i', { class: 'memo-gap' }), editor));
    return { cats: cats, search: search, cards: cards, editor: editor };
  }

  function mount(body, api) {
    unmount();
    state = fresh(api);
    api.setTop({});
    body.classList.add('memo-body');
    state.els = layout(body);
    if (!M.catById(state.local, keep.cat)) keep.cat = M.ALL;
    selectFirst();
    drawEditor();
    state.view = KS_VIEW.mount(body, { render: render, events: { click: onClick, input: onInput }, capture: { pointerdown: onPress } });
    document.addEventListener('pointerup', onRelease, true);
    document.addEventListener('pointercancel', onRelease, true);
    window.addEventListener('blur', onRelease); // a release outside the window may never arrive
    document.addEventListener('visibilitychange', saveWhenHidden);
    window.addEventListener('pagehide', save);
  }
  // A window hidden or closed keeps what was typed in the last 700 ms.
  function saveWhenHidden() { if (document.hidden) save(); }
  function unmount() {
    if (!state) return;
    save();
    document.removeEventListener('visibilitychange', saveWhenHidden);
    document.removeEventListener('pointerup', onRelease, true);
    document.removeEventListener('pointercancel', onRelease, true);
    window.removeEventListener('blur', onRelease);
    window.removeEventListener('pagehide', save);
    var s = state;
    if (s.timer) clearTimeout(s.timer);
    state = null;
    if (s.view) s.view.unmount();
    KS_DD.closeAll();
  }

  window.KS_MODULES = window.KS_MODULES || {};
  window.KS_MODULES.memo = { id: 'memo', name: '笔记', icon: 'note', mount: mount, unmount: unmount, newMemo: newMemo };
})();
