// uses: KS_UTIL, KS_STORE, KS_UI, KS_VIEW, KS_DD, KS_PROJECTS, KS_ACTIONS, KS_SETTINGS, KS_NLP,
//   KS_TODO_MODEL, KS_TODO_EDITOR, KS_TODO_DIALOGS; optional: KS_CLOUD, KS_TASK_SHARE
// Task list module (dock "清单"): secondary sidebar with smart lists and projects, toolbar
// with time views, search, sort and tag filter, quick add, task cards and the completed
// section. Views are rebuilt from the payload on every change; only the interaction state
// of KS_TODO_MODEL lives here between renders. Registers KS_MODULES.todo and announces the
// current list and its count on the page's 'todo-scope' event (the floating ball shows it).
(function () {
  'use strict';

  // Long lists are drawn in pages: the first PAGE cards, and a further page each time the
  // end of what is drawn comes near the visible area. A rebuild draws the same sorted list up
  // to the same depth, so thousands of tasks cost no more per change than a few hundred.
  var PAGE = 80;

  var state = null;
  var anchorSet = false;
  var els = { body: null, root: null };
  var views = { main: null, side: null };
  var paging = { sig: '', open: PAGE, done: PAGE };
  var observer = null;


  // The interaction state (list, period, search, order...): lives for the page.
  function listState() {
    if (!state) state = KS_TODO_MODEL.createState();
    return state;
  }

  // The two payload fields the task list shows.
  function payload() { return { todos: KS_STORE.field('todos'), mine: KS_STORE.field('mine') }; }

  function setting(key, fallback) {
    var v = KS_SETTINGS.get()[key];
    return v === undefined ? fallback : v;
  }

  function findTask(id) {
    var list = KS_TODO_MODEL.tasks(payload());
    for (var i = 0; i < list.length; i++) if (String(list[i].id) === id) return list[i];
    return null;
  }



  // ---------- sidebar ----------
  var html = KS_VIEW.html;
  var iconHtml = KS_VIEW.iconHtml;

  function dotsButton(kind, key) {
    return html`<button type="button" class="ts-more" data-more="${kind}" data-key="${key}" title="更多">${iconHtml('dots', 16)}</button>`;
  }

  // A long name shortens; its count stays in view.
  function nameWithCount(name, count, userText) {
    return html`<span class="ts-name"><span class="ts-label"${userText && html` data-no-i18n`}>${name}</span><span class="ts-count">(${count})</span></span>`;
  }

  function smartRow(key, iconName, c) {
    var label = KS_TODO_MODEL.SCOPE_LABELS[key];
    return KS_VIEW.join([
      html`<div class="ts-row${listState().scope === key ? ' active' : ''}" data-scope="${key}" tabindex="0">`,
      html`<span class="ts-ic">${iconHtml(iconName, 20)}</span>${nameWithCount(label, c)}${dotsButton('smart', key)}</div>`,
    ]);
  }

  function projectRow(p, row, counts) {
    var style = KS_PROJECTS.styleOf(p, row.name) || {};
    var color = KS_UTIL.safeColor(style.color);
    var n = KS_PROJECTS.members(p, row.name).length;
    var badge = n > 0 && html`<span class="ts-badge" title="${n} 位协作者">${iconHtml('users', 12)}共享</span>`;
    var active = listState().scope === 'tag:' + row.name;
    return KS_VIEW.join([
      html`<div class="ts-row ts-project${row.child ? ' child' : ''}${active ? ' active' : ''}" data-scope="tag:${row.name}" tabindex="0">`,
      html`<span class="ts-ic"${color && html` style="color:${color}"`}>${iconHtml(KS_PROJECTS.icon(style.icon), 18)}</span>`,
      html`${nameWithCount(row.name, KS_TODO_MODEL.tagCount(counts, row.name), true)}${badge}${dotsButton('project', row.name)}</div>`,
    ]);
  }

  function sidebarParts() {
    var p = payload();
    var model = KS_TODO_MODEL;
    var c = model.counts(p);
    var open = listState().tagGroupOpen;
    var parts = [
      { key: 'all', html: smartRow('all', 'layers', c.all) },
      { key: 'inbox', html: smartRow('inbox', 'inbox', c.inbox) },
      { key: 'today', html: smartRow('today', 'clock', c.today) },
      { key: 'group', html: html`<div class="ts-group-title${open ? ' open' : ''}" data-act="group"><span>我的项目</span>${iconHtml('chevronDown', 14)}</div>` },
    ];
    if (open) KS_PROJECTS.rows(p).forEach(function (r) { parts.push({ key: 'tag:' + r.name, html: projectRow(p, r, c) }); });
    parts.push({ key: 'new', html: html`<button type="button" class="ts-new" data-act="new-project">${iconHtml('plus', 16)}<span>新建项目</span></button>` });
    return KS_VIEW.uniqueKeys(parts);
  }

  // Only rows whose markup changed are replaced: the host repaints what changes, and a
  // count going up by one should not repaint the whole sidebar.
  function renderSidebar(view) {
    KS_VIEW.patchList(view.root, sidebarParts());
  }

  // What the project dialogs work on: the list state and a redraw of list and sidebar.
  function dialogList() { return { state: listState(), redraw: renderAll }; }

  function smartMenu(btn, key) {
    var name = KS_TODO_MODEL.SCOPE_LABELS[key];
    KS_DD.open(btn, [
      { key: 'sub', label: '添加子清单', disabled: true, title: '「' + name + '」是系统按规则算出来的，不能挂子清单' },
      { key: 'edit', label: '编辑', disabled: true, title: '「' + name + '」是系统清单，不能改名或删除' },
      { key: 'share', label: '共享', disabled: true, title: '系统清单不支持协同共享' },
    ], { align: 'left' });
  }

  function projectMenu(btn, name) {
    KS_DD.open(btn, [
      { key: 'sub', label: '添加子清单' },
      { key: 'edit', label: '编辑' },
      { key: 'share', label: '共享' },
      { key: 'delete', label: '删除项目', danger: true },
    ], {
      align: 'left',
      onPick: function (k) {
        if (k === 'sub') KS_TODO_DIALOGS.openProject({ parent: name }, dialogList());
        else if (k === 'edit') KS_TODO_DIALOGS.openProject({ edit: name }, dialogList());
        else if (k === 'share') KS_TODO_DIALOGS.openShare(name);
        else if (k === 'delete') KS_TODO_DIALOGS.confirmDelete(name, dialogList());
      },
    });
  }

  // One listener for the whole sidebar. Hit order: "···", new project, group title, row.
  function onSideClick(e) {
    var t = e.target;
    var more = t.closest('.ts-more');
    if (more) {
      e.stopPropagation();
      if (more.getAttribute('data-more') === 'smart') smartMenu(more, more.getAttribute('data-key'));
      else projectMenu(more, more.getAttribute('data-key'));
      return;
    }
    if (t.closest('.ts-new')) {
      KS_TODO_DIALOGS.openProject({}, dialogList());
      return;
    }
    if (t.closest('.ts-group-title')) {
      listState().tagGroupOpen = !listState().tagGroupOpen;
      views.side.render();
      return;
    }
    var row = t.closest('.ts-row');
    if (row) {
      listState().scope = row.getAttribute('data-scope');
      renderAll();
    }
  }

  // ---------- main work area: fixed frame ----------
  function buildFrame(body) {
    var root = document.createElement('div');
    root.className = 'todo-wrap';
    root.innerHTML =
      '<div class="todo-toolbar">' +
        '<div class="todo-left">' +
          '<div class="todo-nav">' +
            '<button type="button" class="todo-nav-btn" data-act="prev" title="上一周期">‹</button>' +
            '<span class="todo-period"></span>' +
            '<button type="button" class="todo-nav-btn" data-act="next" title="下一周期">›</button>' +
          '</div>' +
          '<div class="todo-tabs">' +
            ['all', 'day', 'week', 'month'].map(function (v, i) {
              return '<button type="button" class="todo-tab" data-view="' + v + '">' + ['全部', '日', '周', '月'][i] + '</button>';
            }).join('') +
          '</div>' +
        '</div>' +
        '<div class="todo-right">' +
          '<button type="button" class="icon-btn todo-search-btn" data-act="search" title="搜索">' + KS_UI.icon('search', 18) + '</button>' +
          '<div class="dd-wrap"><button type="button" class="todo-pill todo-sort" data-act="sort"></button></div>' +
          '<div class="dd-wrap"><button type="button" class="todo-pill todo-tagf" data-act="tagfilter"></button></div>' +
        '</div>' +
      '</div>' +
      '<div class="todo-search" hidden>' + KS_UI.icon('search', 16) +
        '<input type="text" class="todo-search-input" placeholder="搜索任务">' +
        '<button type="button" class="icon-btn" data-act="clear-search" title="清空">' + KS_UI.icon('close', 14) + '</button>' +
      '</div>' +
      '<div class="todo-quick">' +
        '<input type="text" id="q-add" class="todo-quick-input" placeholder="添加到任务箱">' +
        '<button type="button" class="todo-send" data-act="add" title="添加 (Enter)">' + KS_UI.icon('plane', 18) + '</button>' +
      '</div>' +
      '<div class="todo-list"></div>' +
      '<div class="todo-done"></div>';
    body.appendChild(root);
    return root;
  }

  function find(sel) { return els.root ? els.root.querySelector(sel) : null; }

  // ---------- main work area: the parts rebuilt on every render ----------
  // Markup is written only when it differs from what is there: unchanged parts are not
  // repainted.
  function renderToolbar() {
    var s = listState();
    var model = KS_TODO_MODEL;
    var nav = find('.todo-nav');
    var all = s.view === 'all';
    nav.classList.toggle('off', all);
    var label = all ? '' : model.periodLabel(s);
    if (find('.todo-period').textContent !== label) find('.todo-period').textContent = label;
    nav.querySelectorAll('button').forEach(function (b) { b.disabled = all; });
    els.root.querySelectorAll('.todo-tab').forEach(function (b) {
      b.classList.toggle('active', b.getAttribute('data-view') === s.view);
    });
    KS_VIEW.setHtml(find('.todo-sort'), html`${model.sortLabel(s.sortMode)}${iconHtml('chevronDown', 14)}`);
    KS_VIEW.setHtml(find('.todo-tagf'), html`${iconHtml('tag', 14)}<span>${s.tagFilter || '标签'}</span>`);
    find('.todo-tagf').classList.toggle('on', !!s.tagFilter);
    var bar = find('.todo-search');
    bar.hidden = !s.keyword;
  }

  function subtaskInfo(t) {
    var subs = Array.isArray(t.subtasks) ? t.subtasks.filter(function (x) { return x && typeof x === 'object'; }) : [];
    if (!subs.length) return '';
    var done = subs.filter(function (x) { return x.done === true; }).length;
    return html`<span class="tc-subs${done === subs.length ? ' all' : ''}">${done}/${subs.length} 子任务</span>`;
  }

  function chip(textValue, cls, title, userText) {
    return html`<span class="tc-chip${cls ? ' ' + cls : ''}"${title && html` title="${title}"`}${userText && html` data-no-i18n`}>${textValue}</span>`;
  }

  function chips(t) {
    var model = KS_TODO_MODEL;
    var out = [];
    var tag = String(t.tag == null ? '' : t.tag).trim();
    if (tag) out.push(chip(tag, 'tag', '', true));
    var rep = model.repeatLabel(t.repeat);
    if (rep) out.push(chip(rep, 'repeat'));
    var rem = model.reminderLabel(t.remindBefore);
    if (rem) out.push(chip(rem, 'remind'));
    if (t.shareId) out.push(chip('协作中' + (t.sharedFromName ? '：' + t.sharedFromName : ''), 'share'));
    if (t.shareDone === 'pending') out.push(chip('待发起人确认', 'pending', '已提交完成申请，等发起人确认'));
    if (t.shareDone === 'rejected') out.push(chip('完成被驳回', 'rejected', '完成申请被发起人驳回'));
    if (t.shareId && Array.isArray(t.subtasks)) {
      var open = t.subtasks.filter(function (x) { return x && typeof x === 'object' && !x.assignee; }).length;
      if (open) out.push(chip(open + ' 项待发起人指派', 'assign'));
    }
    return out;
  }

  function card(t, now) {
    var overdue = KS_UTIL.isOverdue(t, now);
    var due = KS_UTIL.dueLabel(t, now);
    var note = t.note == null ? '' : String(t.note);
    return KS_VIEW.join([
      html`<div class="todo-card${t.done === true ? ' done' : ''}${overdue ? ' overdue' : ''}" data-id="${t.id}">`,
      html`<button type="button" class="tc-check" data-act="toggle" title="切换完成">${iconHtml(t.done === true ? 'checkCircle' : 'circle', 22)}</button>`,
      html`<div class="tc-main"><div class="tc-head"><span class="tc-title" data-no-i18n>${t.title}</span>${subtaskInfo(t)}</div>`,
      html`${note.trim() && html`<div class="tc-note" data-no-i18n>${note}</div>`}</div><div class="tc-chips">${chips(t)}</div>`,
      html`<button type="button" class="tc-plus" data-act="edit" title="编辑属性">${iconHtml('plus', 16)}</button>`,
      html`${due && html`<span class="tc-due${overdue ? ' overdue' : ''}">${due}</span>`}</div>`,
    ]);
  }

  function emptyBlock() {
    var s = listState();
    var title = s.view === 'day' ? '这一天还没有安排' : s.view === 'all' ? '这里还没有任务' : '这个时间段还没有安排';
    var sub = s.view === 'all' ? '在上面输入框敲一句，回车就记下了' : '换个日期，或在上面输入框新建一条';
    return KS_VIEW.kitMarkup(KS_UI.empty(title, sub, 'list'));
  }

  // Another list (scope, period, filter or order) starts again at the top, with one page.
  function syncPaging(s) {
    var sig = [s.scope, s.view, s.anchor, s.keyword, s.tagFilter, s.sortMode].join('\u0001');
    if (sig === paging.sig) return;
    if (paging.sig && els.body) els.body.scrollTop = 0;
    paging = { sig: sig, open: PAGE, done: PAGE };
  }

  function moreButton(kind, left) {
    return html`<button type="button" class="todo-more" data-act="more" data-kind="${kind}">显示更多（还有 ${left} 条）</button>`;
  }

  function cardsHtml(list, limit, kind, now) {
    var out = [];
    var n = Math.min(list.length, limit);
    for (var i = 0; i < n; i++) out.push(card(list[i], now));
    if (list.length > n) out.push(moreButton(kind, list.length - n));
    return out;
  }

  // The open list as keyed items, one element each: cards by task id, then the button.
  function listItems(list, limit, now) {
    var items = [];
    var n = Math.min(list.length, limit);
    for (var i = 0; i < n; i++) items.push({ key: 'c' + String(list[i].id), html: card(list[i], now) });
    if (list.length > n) items.push({ key: 'more', html: moreButton('open', list.length - n) });
    return KS_VIEW.uniqueKeys(items);
  }

  function watchMore() {
    if (!observer) return;
    observer.disconnect();
    els.root.querySelectorAll('.todo-more').forEach(function (b) { observer.observe(b); });
  }

  function showMore(kind) {
    paging[kind === 'done' ? 'done' : 'open'] += PAGE;
    redraw();
  }

  function drawList() {
    var model = KS_TODO_MODEL;
    var s = listState();
    var p = payload();
    var now = new Date();
    syncPaging(s);
    renderToolbar();
    var list = model.visibleList(p, s, now);
    KS_VIEW.patchList(find('.todo-list'), list.length ? listItems(list, paging.open, now) : [{ key: 'empty', html: emptyBlock() }]);
    var done = model.completedList(p, s, now);
    var doneBox = find('.todo-done');
    KS_VIEW.setHtml(doneBox, !done.length ? '' : KS_VIEW.join([
      html`<button type="button" class="todo-done-bar${s.doneOpen ? ' open' : ''}" data-act="toggle-done">`,
      html`<span>已经完成(${done.length})</span>${iconHtml('chevronRight', 14)}</button>`,
      s.doneOpen && html`<div class="todo-done-list">${cardsHtml(done, paging.done, 'done', now)}</div>`,
    ]));
    watchMore();
    KS_UTIL.emit('todo-scope', { key: s.scope, label: model.scopeLabel(s.scope), count: list.length });
  }

  function redraw() { if (views.main) views.main.render(); }

  // Redraws the list and its sidebar (after a change of list state that both show).
  function renderAll() {
    if (views.main) views.main.render();
    if (views.side) views.side.render();
  }

  // ---------- toolbar actions ----------
  function openSortMenu(btn) {
    var model = KS_TODO_MODEL;
    KS_DD.open(btn, model.SORTS.map(function (x) {
      return { key: x.key, label: x.label, active: x.key === listState().sortMode };
    }), {
      align: 'right',
      onPick: function (k) {
        listState().sortMode = k;
        redraw();
        KS_UI.toast(model.sortLabel(k));
      },
    });
  }

  function openTagMenu(btn) {
    var items = [{ key: '', label: '全部标签', active: !listState().tagFilter }].concat(KS_PROJECTS.names(payload()).map(function (n) {
      return { key: 'tag:' + n, label: n, active: listState().tagFilter === n };
    }));
    KS_DD.open(btn, items, {
      align: 'right',
      onPick: function (k) {
        listState().tagFilter = k ? String(k).slice(4) : '';
        redraw();
      },
    });
  }

  function toggleSearch() {
    var s = listState();
    var bar = find('.todo-search');
    var input = find('.todo-search-input');
    if (s.keyword) {
      s.keyword = '';
      input.value = '';
      redraw();
      return;
    }
    bar.hidden = false;
    input.focus();
  }

  function onSearchInput(e) {
    var input = e.target;
    if (!input.classList.contains('todo-search-input')) return;
    var caret = input.selectionStart;
    listState().keyword = input.value;
    redraw();
    if (listState().keyword) {
      input.focus();
      input.setSelectionRange(caret, caret);
    }
  }

  var oneClick = KS_VIEW.clickGate();

  function onBodyClick(e) {
    var t = e.target;
    var tab = t.closest('.todo-tab');
    if (tab) {
      KS_TODO_MODEL.setView(listState(), tab.getAttribute('data-view'));
      redraw();
      return;
    }
    var actEl = t.closest('[data-act]');
    var act = actEl ? actEl.getAttribute('data-act') : '';
    var cardEl = t.closest('.todo-card');
    if (cardEl) {
      var id = cardEl.getAttribute('data-id');
      if (!oneClick(e, id)) return;
      if (act === 'toggle') { completeTask(id); return; }
      openEditor(id);
      return;
    }
    if (act === 'prev' || act === 'next') {
      KS_TODO_MODEL.shiftPeriod(listState(), act === 'prev' ? -1 : 1);
      redraw();
    } else if (act === 'search') {
      toggleSearch();
    } else if (act === 'clear-search') {
      listState().keyword = '';
      find('.todo-search-input').value = '';
      redraw();
    } else if (act === 'sort') {
      openSortMenu(actEl);
    } else if (act === 'tagfilter') {
      openTagMenu(actEl);
    } else if (act === 'add') {
      quickAdd();
    } else if (act === 'more') {
      showMore(actEl.getAttribute('data-kind'));
    } else if (act === 'toggle-done') {
      listState().doneOpen = !listState().doneOpen;
      redraw();
    }
  }

  // ---------- quick add ----------
  function onQuickKey(e) {
    if (!e.target.classList.contains('todo-quick-input')) return;
    if (e.key !== 'Enter' || e.isComposing || e.keyCode === 229) return;
    e.preventDefault();
    quickAdd();
  }

  function quickAdd() {
    var input = find('.todo-quick-input');
    if (!input) return;
    var model = KS_TODO_MODEL;
    var plan = model.quickAddPatch(input.value, listState(), {
      nlpTime: !!setting('nlpTime', true),
      nlpStrip: !!setting('nlpStrip', true),
      nlp: window.KS_NLP,
      now: new Date(),
    });
    if (!plan) { openEditor(null); return; }
    // Emptied before saving: saving re-renders at once, and a second Enter must find nothing.
    input.value = '';
    var task = KS_ACTIONS.addTodo(plan.patch);
    if (task && task.tag) shareWithProject(task);
    input.focus();
    if (!task) return;
    if (plan.hit) KS_UI.toast('已添加：' + plan.patch.date + (plan.patch.time ? ' ' + plan.patch.time : ''));
    else KS_UI.toast('已添加');
  }

  function shareWithProject(task) {
    var uids = KS_PROJECTS.memberUids(payload(), task.tag);
    if (!uids.length) return;
    KS_ACTIONS.updateTodo(task.id, { members: uids });
    pushShare(findTask(String(task.id)), uids);
  }

  // The sharing service is optional: without it the members stay local.
  function pushShare(task, uids) {
    var push = KS_UTIL.optional('KS_TASK_SHARE', 'push');
    if (!push || !task) return null;
    try {
      var r = Promise.resolve(push(task, uids));
      r.catch(function () {});
      return r;
    } catch (e) {
      console.error('[todo] 共享推送失败', e);
      return null;
    }
  }

  // ---------- completion ----------
  function cloudUsable() {
    return !!KS_UTIL.optional('KS_CLOUD', 'api') && !!KS_UTIL.callOptional('KS_CLOUD', 'isConfigured');
  }

  function requestSharedDone(t) {
    if (!cloudUsable()) { KS_UI.toast('网络不通，请检查网络后重试'); return Promise.resolve(); }
    if (t.shareDone === 'confirmed') { KS_UI.toast('发起人已确认完成，无法撤销'); return Promise.resolve(); }
    var action = t.shareDone === 'pending' ? 'cancel' : 'request';
    return Promise.resolve()
      .then(function () {
        return KS_CLOUD.api('POST', '/tasks/shared/' + encodeURIComponent(t.shareId) + '/done', { action: action });
      })
      .then(function (r) {
        if (!r || !r.ok) throw new Error((r && r.message) || '操作失败');
        KS_ACTIONS.updateTodo(t.id, { shareDone: action === 'request' ? 'pending' : null });
        KS_UTIL.callOptional('KS_TASK_SHARE', 'invalidate');
        KS_UI.toast(action === 'request' ? '已提交完成申请，等发起人确认' : '已撤回完成申请');
      })
      .catch(function (e) { KS_UI.toast((e && e.message) || '操作失败，请稍后重试'); });
  }

  function completeTask(id) {
    var t = findTask(id);
    if (!t) return;
    if (t.shareId) { requestSharedDone(t); return; }
    KS_ACTIONS.toggleTodo(t.id);
    var after = findTask(id);
    if (after && Array.isArray(after.members) && after.members.length) pushShare(after, after.members.slice());
    if (after && after.done === true) KS_SETTINGS.trigger('done');
  }

  // ---------- editor ----------
  function openEditor(id, prefill) {
    if (id == null) KS_TODO_EDITOR.open(null, prefill || {});
    else KS_TODO_EDITOR.open(id);
  }

  // ---------- module contract ----------
  function mount(body) {
    if (!anchorSet) {
      anchorSet = true;
      if (!listState().anchor) listState().anchor = KS_UTIL.today();
    }
    els.body = body;
    els.root = buildFrame(body);
    observer = new IntersectionObserver(function (entries) {
      var hit = entries.filter(function (e) { return e.isIntersecting; })[0];
      if (hit) showMore(hit.target.getAttribute('data-kind'));
    }, { root: body, rootMargin: '600px 0px' });
    views.main = KS_VIEW.mount(els.root, {
      render: drawList,
      events: { click: onBodyClick, keydown: onQuickKey, input: onSearchInput },
    });
  }

  function mountSidebar(side) {
    var root = KS_VIEW.h('div', { class: 'todo-side' });
    side.appendChild(root);
    views.side = KS_VIEW.mount(root, { render: renderSidebar, events: { click: onSideClick } });
  }

  function unmount() {
    if (views.main) views.main.unmount();
    if (views.side) views.side.unmount();
    views = { main: null, side: null };
    if (observer) observer.disconnect();
    observer = null;
    els = { body: null, root: null };
  }

  window.KS_MODULES = window.KS_MODULES || {};
  window.KS_MODULES.todo = {
    id: 'todo',
    name: '清单',
    icon: 'list',
    mount: mount,
    mountSidebar: mountSidebar,
    unmount: unmount,
    // Takes a task id (a task record is accepted too).
    edit: function (id) {
      var key = id && typeof id === 'object' ? id.id : id;
      if (key != null) openEditor(String(key));
    },
    create: function (prefill) { openEditor(null, prefill || {}); },
    // The quick-task hotkey: focus the quick-add box with its text selected.
    focusQuickAdd: function () {
      var input = find('.todo-quick-input');
      if (!input) return false;
      input.focus();
      input.select();
      return true;
    },
    // The live interaction state and a redraw of list and sidebar (used by tests).
    state: listState,
    refresh: renderAll,
  };
})();
