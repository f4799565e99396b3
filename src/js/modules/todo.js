// Task list module (dock "清单"): secondary sidebar with smart lists and projects, toolbar
// with time views, search, sort and tag filter, quick add, task cards and the completed
// section. Views are rebuilt from the payload on every change; only the interaction state
// of KS_TODO_MODEL lives here between renders. Registers KS_MODULES.todo and publishes
// KS_TODO_SCOPE (the current list, read by the floating ball).
(function () {
  'use strict';

  // Long lists are drawn in pages: the first PAGE cards, and a further page each time the
  // end of what is drawn comes near the visible area. A rebuild draws the same sorted list up
  // to the same depth, so thousands of tasks cost no more per change than a few hundred.
  var PAGE = 80;

  var state = null;
  var anchorSet = false;
  var els = { body: null, side: null, sideRoot: null, root: null };
  var unsubscribe = null;
  var paging = { sig: '', open: PAGE, done: PAGE };
  var observer = null;

  function M() { return window.KS_TODO_MODEL; }
  function st() {
    if (!state) state = M().createState();
    return state;
  }

  // The payload as far as this module reads it; a store without `read` (or none) is empty.
  function payload() {
    var s = window.KS_STORE;
    if (!s) return {};
    if (typeof s.read === 'function') return s.read() || {};
    if (typeof s.field === 'function') return { todos: s.field('todos'), mine: s.field('mine') };
    return {};
  }

  function setting(key, fallback) {
    var s = window.KS_SETTINGS;
    if (!s || typeof s.get !== 'function') return fallback;
    try {
      var v = s.get()[key];
      return v === undefined ? fallback : v;
    } catch (e) { return fallback; }
  }

  function findTask(id) {
    var list = M().tasks(payload());
    for (var i = 0; i < list.length; i++) if (String(list[i].id) === id) return list[i];
    return null;
  }


  function editor() { return window.KS_TASK_EDITOR; }
  function dialogs() { return window.KS_TODO_DIALOGS; }

  // ---------- sidebar ----------
  function dotsButton(kind, key) {
    return '<button type="button" class="ts-more" data-more="' + kind + '" data-key="' + KS_UTIL.esc(key) + '" title="更多">' +
      KS_UI.icon('dots', 16) + '</button>';
  }

  function smartRow(key, iconName, c) {
    var label = M().SCOPE_LABELS[key];
    return '<div class="ts-row' + (st().scope === key ? ' active' : '') + '" data-scope="' + key + '" tabindex="0">' +
      '<span class="ts-ic">' + KS_UI.icon(iconName, 20) + '</span>' +
      '<span class="ts-name">' + KS_UTIL.esc(label) + '(' + c + ')</span>' + dotsButton('smart', key) + '</div>';
  }

  function projectRow(p, row, counts) {
    var m = M();
    var style = m.styleOf(p, row.name) || {};
    var color = KS_UTIL.safeColor(style.color);
    var n = m.members(p, row.name).length;
    var badge = n ? '<span class="ts-badge" title="' + n + ' 位协作者">' + KS_UI.icon('users', 12) + '共享</span>' : '';
    return '<div class="ts-row ts-project' + (row.child ? ' child' : '') +
      (st().scope === 'tag:' + row.name ? ' active' : '') + '" data-scope="tag:' + KS_UTIL.esc(row.name) + '" tabindex="0">' +
      '<span class="ts-ic"' + (color ? ' style="color:' + color + '"' : '') + '>' + KS_UI.icon(m.projectIcon(style.icon), 18) + '</span>' +
      '<span class="ts-name">' + KS_UTIL.esc(row.name) + '(' + m.tagCount(counts, row.name) + ')</span>' + badge +
      dotsButton('project', row.name) + '</div>';
  }

  function sidebarParts() {
    var p = payload();
    var m = M();
    var c = m.counts(p);
    var open = st().tagGroupOpen;
    var parts = [smartRow('all', 'layers', c.all), smartRow('inbox', 'inbox', c.inbox), smartRow('today', 'clock', c.today),
      '<div class="ts-group-title' + (open ? ' open' : '') + '" data-act="group"><span>我的项目</span>' + KS_UI.icon('chevronDown', 14) + '</div>'];
    if (open) m.projectRows(p).forEach(function (r) { parts.push(projectRow(p, r, c)); });
    parts.push('<button type="button" class="ts-new" data-act="new-project">' + KS_UI.icon('plus', 16) + '<span>新建项目</span></button>');
    return parts;
  }

  // Only rows whose markup changed are replaced: the host repaints what changes, and a
  // count going up by one should not repaint the whole sidebar.
  function renderSidebar() {
    var root = els.sideRoot;
    if (!root) return;
    var parts = sidebarParts();
    var last = root.__ksParts;
    if (!last || last.length !== parts.length || root.children.length !== parts.length) {
      root.innerHTML = parts.join('');
    } else {
      for (var i = 0; i < parts.length; i++) {
        if (parts[i] === last[i]) continue;
        var tpl = document.createElement('template');
        tpl.innerHTML = parts[i];
        root.replaceChild(tpl.content.firstChild, root.children[i]);
      }
    }
    root.__ksParts = parts;
  }

  function smartMenu(btn, key) {
    var name = M().SCOPE_LABELS[key];
    window.KS_DD.open(btn, [
      { key: 'sub', label: '添加子清单', disabled: true, title: '「' + name + '」是系统按规则算出来的，不能挂子清单' },
      { key: 'edit', label: '编辑', disabled: true, title: '「' + name + '」是系统清单，不能改名或删除' },
      { key: 'share', label: '共享', disabled: true, title: '系统清单不支持协同共享' },
    ], { align: 'left' });
  }

  function projectMenu(btn, name) {
    window.KS_DD.open(btn, [
      { key: 'sub', label: '添加子清单' },
      { key: 'edit', label: '编辑' },
      { key: 'share', label: '共享' },
      { key: 'delete', label: '删除项目', danger: true },
    ], {
      align: 'left',
      onPick: function (k) {
        var d = dialogs();
        if (!d) return;
        if (k === 'sub') d.openProject({ parent: name });
        else if (k === 'edit') d.openProject({ edit: name });
        else if (k === 'share') d.openShare(name);
        else if (k === 'delete') d.confirmDelete(name);
      },
    });
  }

  // One listener for the whole sidebar. Hit order: "···", new project, group title, row.
  function onSideClick(e) {
    var t = e.target;
    var more = t.closest('.ts-more');
    if (more) {
      e.stopPropagation();
      if (!window.KS_DD) return;
      if (more.getAttribute('data-more') === 'smart') smartMenu(more, more.getAttribute('data-key'));
      else projectMenu(more, more.getAttribute('data-key'));
      return;
    }
    if (t.closest('.ts-new')) {
      if (dialogs()) dialogs().openProject({});
      return;
    }
    if (t.closest('.ts-group-title')) {
      st().tagGroupOpen = !st().tagGroupOpen;
      renderSidebar();
      return;
    }
    var row = t.closest('.ts-row');
    if (row) {
      st().scope = row.getAttribute('data-scope');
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
        '<input type="text" class="todo-quick-input" placeholder="添加到任务箱">' +
        '<button type="button" class="todo-send" data-act="add" title="添加 (Enter)">' + KS_UI.icon('plane', 18) + '</button>' +
      '</div>' +
      '<div class="todo-list"></div>' +
      '<div class="todo-done"></div>';
    body.appendChild(root);
    root.addEventListener('click', onBodyClick);
    root.querySelector('.todo-quick-input').addEventListener('keydown', onQuickKey);
    var search = root.querySelector('.todo-search-input');
    search.addEventListener('input', onSearchInput);
    return root;
  }

  function q(sel) { return els.root ? els.root.querySelector(sel) : null; }

  // ---------- main work area: the parts rebuilt on every render ----------
  // Markup is written only when it differs from what is there: unchanged parts are not
  // repainted.
  function setHtml(node, html) {
    if (node.__ksHtml === html) return;
    node.innerHTML = html;
    node.__ksHtml = html;
  }

  function renderToolbar() {
    var s = st();
    var m = M();
    var nav = q('.todo-nav');
    var all = s.view === 'all';
    nav.classList.toggle('off', all);
    var label = all ? '' : m.periodLabel(s);
    if (q('.todo-period').textContent !== label) q('.todo-period').textContent = label;
    nav.querySelectorAll('button').forEach(function (b) { b.disabled = all; });
    els.root.querySelectorAll('.todo-tab').forEach(function (b) {
      b.classList.toggle('active', b.getAttribute('data-view') === s.view);
    });
    setHtml(q('.todo-sort'), KS_UTIL.esc(m.sortLabel(s.sortMode)) + KS_UI.icon('chevronDown', 14));
    setHtml(q('.todo-tagf'), KS_UI.icon('tag', 14) + '<span>' + KS_UTIL.esc(s.tagFilter || '标签') + '</span>');
    q('.todo-tagf').classList.toggle('on', !!s.tagFilter);
    var bar = q('.todo-search');
    bar.hidden = !s.keyword;
  }

  function subtaskInfo(t) {
    var subs = Array.isArray(t.subtasks) ? t.subtasks.filter(function (x) { return x && typeof x === 'object'; }) : [];
    if (!subs.length) return '';
    var done = subs.filter(function (x) { return x.done; }).length;
    return '<span class="tc-subs' + (done === subs.length ? ' all' : '') + '">' + done + '/' + subs.length + ' 子任务</span>';
  }

  function chip(textValue, cls, title) {
    return '<span class="tc-chip' + (cls ? ' ' + cls : '') + '"' + (title ? ' title="' + KS_UTIL.esc(title) + '"' : '') + '>' + KS_UTIL.esc(textValue) + '</span>';
  }

  function chips(t) {
    var m = M();
    var out = '';
    var tag = String(t.tag == null ? '' : t.tag).trim();
    if (tag) out += chip(tag, 'tag');
    var rep = m.repeatLabel(t.repeat);
    if (rep) out += chip(rep, 'repeat');
    var rem = m.reminderLabel(t.remindBefore);
    if (rem) out += chip(rem, 'remind');
    if (t.shareId) out += chip('协作中' + (t.sharedFromName ? '：' + t.sharedFromName : ''), 'share');
    if (t.shareDone === 'pending') out += chip('待发起人确认', 'pending', '已提交完成申请，等发起人确认');
    if (t.shareDone === 'rejected') out += chip('完成被驳回', 'rejected', '完成申请被发起人驳回');
    if (t.shareId && Array.isArray(t.subtasks)) {
      var open = t.subtasks.filter(function (x) { return x && typeof x === 'object' && !x.assignee; }).length;
      if (open) out += chip(open + ' 项待发起人指派', 'assign');
    }
    return out;
  }

  function card(t, now) {
    var m = M();
    var overdue = KS_UTIL.isOverdue(t, now);
    var due = KS_UTIL.dueLabel(t, now);
    var note = t.note == null ? '' : String(t.note);
    return '<div class="todo-card' + (t.done ? ' done' : '') + (overdue ? ' overdue' : '') + '" data-id="' + KS_UTIL.esc(t.id) + '">' +
      '<button type="button" class="tc-check" data-act="toggle" title="切换完成">' + KS_UI.icon(t.done ? 'checkCircle' : 'circle', 22) + '</button>' +
      '<div class="tc-main"><div class="tc-head"><span class="tc-title">' + KS_UTIL.esc(t.title) + '</span>' + subtaskInfo(t) + '</div>' +
      (note.trim() ? '<div class="tc-note">' + KS_UTIL.esc(note) + '</div>' : '') + '</div>' +
      '<div class="tc-chips">' + chips(t) + '</div>' +
      '<button type="button" class="tc-plus" data-act="edit" title="编辑属性">' + KS_UI.icon('plus', 16) + '</button>' +
      (due ? '<span class="tc-due' + (overdue ? ' overdue' : '') + '">' + KS_UTIL.esc(due) + '</span>' : '') +
      '</div>';
  }

  function emptyBlock() {
    var s = st();
    var title = s.view === 'day' ? '这一天还没有安排' : s.view === 'all' ? '这里还没有任务' : '这个时间段还没有安排';
    var sub = s.view === 'all' ? '在上面输入框敲一句，回车就记下了' : '换个日期，或在上面输入框新建一条';
    return KS_UI.empty(title, sub, 'list');
  }

  // Another list (scope, period, filter or order) starts again at the top, with one page.
  function syncPaging(s) {
    var sig = [s.scope, s.view, s.anchor, s.keyword, s.tagFilter, s.sortMode].join('\u0001');
    if (sig === paging.sig) return;
    if (paging.sig && els.body) els.body.scrollTop = 0;
    paging = { sig: sig, open: PAGE, done: PAGE };
  }

  function moreButton(kind, left) {
    return '<button type="button" class="todo-more" data-act="more" data-kind="' + kind + '">显示更多（还有 ' + left + ' 条）</button>';
  }

  function cardsHtml(list, limit, kind, now) {
    var html = '';
    var n = Math.min(list.length, limit);
    for (var i = 0; i < n; i++) html += card(list[i], now);
    if (list.length > n) html += moreButton(kind, list.length - n);
    return html;
  }

  // The open list as keyed items, one element each: cards by task id, then the button.
  function listItems(list, limit, now) {
    var items = [];
    var seen = {};
    var n = Math.min(list.length, limit);
    for (var i = 0; i < n; i++) {
      var id = 'c' + String(list[i].id);
      seen[id] = (seen[id] || 0) + 1;
      items.push({ key: seen[id] > 1 ? id + '#' + seen[id] : id, html: card(list[i], now) });
    }
    if (list.length > n) items.push({ key: 'more', html: moreButton('open', list.length - n) });
    return items;
  }

  // Brings the container's children in line with the items, keeping every element whose
  // markup is unchanged: a new task inserts one card, a completed one removes one.
  function patchItems(container, items) {
    var old = container.__ksItems;
    var next = new Map();
    if (!old) {
      container.innerHTML = items.map(function (it) { return it.html; }).join('');
      items.forEach(function (it, i) { next.set(it.key, { html: it.html, node: container.children[i] }); });
      container.__ksItems = next;
      return;
    }
    var fresh = [];
    items.forEach(function (it) {
      var o = old.get(it.key);
      if (o && o.html === it.html) next.set(it.key, o);
      else fresh.push(it);
    });
    if (fresh.length) {
      var tpl = document.createElement('template');
      tpl.innerHTML = fresh.map(function (it) { return it.html; }).join('');
      var made = Array.prototype.slice.call(tpl.content.children);
      fresh.forEach(function (it, i) { next.set(it.key, { html: it.html, node: made[i] }); });
    }
    old.forEach(function (o, key) { if (next.get(key) !== o && o.node.parentNode === container) container.removeChild(o.node); });
    var cur = container.firstChild;
    items.forEach(function (it) {
      var node = next.get(it.key).node;
      if (cur === node) cur = cur.nextSibling;
      else container.insertBefore(node, cur);
    });
    while (cur) {
      var stray = cur.nextSibling;
      container.removeChild(cur);
      cur = stray;
    }
    container.__ksItems = next;
  }

  function watchMore() {
    if (!observer) return;
    observer.disconnect();
    els.root.querySelectorAll('.todo-more').forEach(function (b) { observer.observe(b); });
  }

  function showMore(kind) {
    paging[kind === 'done' ? 'done' : 'open'] += PAGE;
    render();
  }

  function render() {
    if (!els.root || !els.root.isConnected) return;
    var m = M();
    var s = st();
    var p = payload();
    var now = new Date();
    syncPaging(s);
    renderToolbar();
    var list = m.visibleList(p, s, now);
    patchItems(q('.todo-list'), list.length ? listItems(list, paging.open, now) : [{ key: 'empty', html: emptyBlock() }]);
    var done = m.completedList(p, s, now);
    var doneBox = q('.todo-done');
    setHtml(doneBox, !done.length ? '' : '<button type="button" class="todo-done-bar' + (s.doneOpen ? ' open' : '') + '" data-act="toggle-done">' +
        '<span>已经完成(' + done.length + ')</span>' + KS_UI.icon('chevronRight', 14) + '</button>' +
        (s.doneOpen ? '<div class="todo-done-list">' + cardsHtml(done, paging.done, 'done', now) + '</div>' : ''));
    watchMore();
    window.KS_TODO_SCOPE = { key: s.scope, label: m.scopeLabel(s.scope), count: list.length };
  }

  function renderAll() {
    render();
    if (els.sideRoot && els.sideRoot.isConnected) renderSidebar();
  }

  // ---------- toolbar actions ----------
  function openSortMenu(btn) {
    var m = M();
    window.KS_DD.open(btn, m.SORTS.map(function (x) {
      return { key: x.key, label: x.label, active: x.key === st().sortMode };
    }), {
      align: 'right',
      onPick: function (k) {
        st().sortMode = k;
        render();
        KS_UI.toast(m.sortLabel(k));
      },
    });
  }

  function openTagMenu(btn) {
    var items = [{ key: '', label: '全部标签', active: !st().tagFilter }].concat(M().projects(payload()).map(function (n) {
      return { key: 'tag:' + n, label: n, active: st().tagFilter === n };
    }));
    window.KS_DD.open(btn, items, {
      align: 'right',
      onPick: function (k) {
        st().tagFilter = k ? String(k).slice(4) : '';
        render();
      },
    });
  }

  function toggleSearch() {
    var s = st();
    var bar = q('.todo-search');
    var input = q('.todo-search-input');
    if (s.keyword) {
      s.keyword = '';
      input.value = '';
      render();
      return;
    }
    bar.hidden = false;
    input.focus();
  }

  function onSearchInput(e) {
    var input = e.target;
    var caret = input.selectionStart;
    st().keyword = input.value;
    render();
    if (st().keyword) {
      input.focus();
      try { input.setSelectionRange(caret, caret); } catch (err) { /* not a text input */ }
    }
  }

  function onBodyClick(e) {
    var t = e.target;
    var tab = t.closest('.todo-tab');
    if (tab) {
      M().setView(st(), tab.getAttribute('data-view'));
      render();
      return;
    }
    var actEl = t.closest('[data-act]');
    var act = actEl ? actEl.getAttribute('data-act') : '';
    var cardEl = t.closest('.todo-card');
    if (cardEl) {
      var id = cardEl.getAttribute('data-id');
      if (act === 'toggle') { completeTask(id); return; }
      openEditor(id);
      return;
    }
    if (act === 'prev' || act === 'next') {
      M().shiftPeriod(st(), act === 'prev' ? -1 : 1);
      render();
    } else if (act === 'search') {
      toggleSearch();
    } else if (act === 'clear-search') {
      st().keyword = '';
      q('.todo-search-input').value = '';
      render();
    } else if (act === 'sort') {
      if (window.KS_DD) openSortMenu(actEl);
    } else if (act === 'tagfilter') {
      if (window.KS_DD) openTagMenu(actEl);
    } else if (act === 'add') {
      quickAdd();
    } else if (act === 'more') {
      showMore(actEl.getAttribute('data-kind'));
    } else if (act === 'toggle-done') {
      st().doneOpen = !st().doneOpen;
      render();
    }
  }

  // ---------- quick add ----------
  function onQuickKey(e) {
    if (e.key !== 'Enter' || e.isComposing || e.keyCode === 229) return;
    e.preventDefault();
    quickAdd();
  }

  function quickAdd() {
    var input = q('.todo-quick-input');
    if (!input) return;
    var m = M();
    var plan = m.quickAddPatch(input.value, st(), {
      nlpTime: !!setting('nlpTime', true),
      nlpStrip: !!setting('nlpStrip', true),
      nlp: window.KS_NLP,
      now: new Date(),
    });
    if (!plan) { openEditor(null); return; }
    // Emptied before saving: saving re-renders at once, and a second Enter must find nothing.
    input.value = '';
    var A = window.KS_ACTIONS;
    var task = A ? A.addTodo(plan.patch) : null;
    if (task && task.tag) shareWithProject(task);
    input.focus();
    if (!task) return;
    if (plan.hit) KS_UI.toast('已添加：' + plan.patch.date + (plan.patch.time ? ' ' + plan.patch.time : ''));
    else KS_UI.toast('已添加');
  }

  function shareWithProject(task) {
    var uids = M().memberUids(payload(), task.tag);
    if (!uids.length) return;
    window.KS_ACTIONS.updateTodo(task.id, { members: uids });
    pushShare(findTask(String(task.id)), uids);
  }

  function pushShare(task, uids) {
    var share = window.KS_TASK_SHARE;
    if (!share || !task || typeof share.push !== 'function') return null;
    try {
      var r = Promise.resolve(share.push(task, uids));
      r.catch(function () {});
      return r;
    } catch (e) {
      console.error('[todo] 共享推送失败', e);
      return null;
    }
  }

  // ---------- completion ----------
  function cloudUsable() {
    var c = window.KS_CLOUD;
    try { return !!c && typeof c.api === 'function' && !!c.isConfigured(); } catch (e) { return false; }
  }

  function requestSharedDone(t) {
    if (!cloudUsable()) { KS_UI.toast('网络不通，请检查网络后重试'); return Promise.resolve(); }
    if (t.shareDone === 'confirmed') { KS_UI.toast('发起人已确认完成，无法撤销'); return Promise.resolve(); }
    var action = t.shareDone === 'pending' ? 'cancel' : 'request';
    return Promise.resolve()
      .then(function () {
        return window.KS_CLOUD.api('POST', '/tasks/shared/' + encodeURIComponent(t.shareId) + '/done', { action: action });
      })
      .then(function (r) {
        if (!r || !r.ok) throw new Error((r && r.message) || '操作失败');
        window.KS_ACTIONS.updateTodo(t.id, { shareDone: action === 'request' ? 'pending' : null });
        var share = window.KS_TASK_SHARE;
        if (share && typeof share.invalidate === 'function') share.invalidate();
        KS_UI.toast(action === 'request' ? '已提交完成申请，等发起人确认' : '已撤回完成申请');
      })
      .catch(function (e) { KS_UI.toast((e && e.message) || '操作失败，请稍后重试'); });
  }

  function completeTask(id) {
    var t = findTask(id);
    if (!t) return;
    if (t.shareId) { requestSharedDone(t); return; }
    window.KS_ACTIONS.toggleTodo(t.id);
    var after = findTask(id);
    if (after && Array.isArray(after.members) && after.members.length) pushShare(after, after.members.slice());
    if (after && after.done) {
      var s = window.KS_SETTINGS;
      if (s && typeof s.trigger === 'function') {
        try { s.trigger('done'); } catch (e) { /* sound is optional */ }
      }
    }
  }

  // ---------- editor ----------
  function openEditor(id, prefill) {
    var ed = editor();
    if (!ed) return;
    if (id == null) ed.open(null, prefill || {});
    else ed.open(id);
  }

  // ---------- module contract ----------
  function mount(body) {
    if (!anchorSet) {
      anchorSet = true;
      if (!st().anchor) st().anchor = M().todayStr();
    }
    els.body = body;
    els.root = buildFrame(body);
    if (typeof IntersectionObserver === 'function') {
      observer = new IntersectionObserver(function (entries) {
        var hit = entries.filter(function (e) { return e.isIntersecting; })[0];
        if (hit) showMore(hit.target.getAttribute('data-kind'));
      }, { root: body, rootMargin: '600px 0px' });
    }
    if (unsubscribe) unsubscribe();
    var s = window.KS_STORE;
    unsubscribe = s && typeof s.subscribe === 'function' ? s.subscribe(renderAll) : null;
    render();
  }

  function mountSidebar(side) {
    els.side = side;
    var root = document.createElement('div');
    root.className = 'todo-side';
    side.appendChild(root);
    root.addEventListener('click', onSideClick);
    els.sideRoot = root;
    renderSidebar();
  }

  function unmount() {
    if (unsubscribe) { try { unsubscribe(); } catch (e) { /* already gone */ } }
    unsubscribe = null;
    if (observer) observer.disconnect();
    observer = null;
    els = { body: null, side: null, sideRoot: null, root: null };
  }

  window.KS_TODO_SCOPE = { key: 'all', label: '智能清单', count: 0 };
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
      var input = q('.todo-quick-input');
      if (!input) return false;
      input.focus();
      input.select();
      return true;
    },
    // Used by the project dialogs and tests: the live interaction state and a redraw.
    state: st,
    refresh: renderAll,
  };
})();
