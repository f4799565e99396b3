// uses: KS_UTIL, KS_STORE, KS_THEME, KS_UI, KS_VIEW, KS_SETTINGS, KS_BALL, KS_SHORTCUTS,
//   KS_TITLEBAR, KS_MODULES, KS_MODULE_LOADER; optional: KS_AVATAR, KS_CLOUD, KS_LOGIN, KS_REMINDER, KS_TASK_SHARE, KS_UPDATE
// The application frame of the main page: dock and avatar rail, module switching with the
// secondary sidebar and page header, sync status label, refresh button, auth-change
// follow-up, shared-task watch, context-menu filter and the start-up sequence.
(function () {
  'use strict';

  var DOCK_KEY = 'kestrin_dock_modules';
  var CATALOG = [
    { id: 'todo', label: '清单', icon: 'list' },
    { id: 'calendar', label: '日历', icon: 'calendar' },
    { id: 'memo', label: '笔记', icon: 'note' },
    { id: 'matrix', label: '四象限', icon: 'grid' },
    { id: 'pomodoro', label: '番茄', icon: 'clock' },
    { id: 'checkin', label: '打卡', icon: 'fire' },
    { id: 'countdown', label: '纪念日', icon: 'cake' },
    { id: 'themeline', label: '主题线', icon: 'route' },
    { id: 'quote', label: '每日一句', icon: 'quote' },
    { id: 'trace', label: '程迹', icon: 'sparkles' },
    { id: 'course', label: '课程表', icon: 'books' },
  ];
  var OFF_DOCK = [
    { id: 'usercenter', label: '用户中心', icon: 'user' },
    { id: 'messages', label: '消息中心', icon: 'bell' },
    { id: 'stats', label: '数据统计', icon: 'pie' },
    { id: 'exportdata', label: '导出数据', icon: 'download' },
    { id: 'trash', label: '回收站', icon: 'trash' },
    { id: 'friends', label: '好友管理', icon: 'users' },
    { id: 'feedback', label: '意见反馈', icon: 'send' },
    { id: 'invite', label: '邀请好友', icon: 'userPlus' },
  ];
  var DEFAULT_DOCK = ['todo', 'calendar', 'memo', 'matrix', 'pomodoro'];
  var WATCH_MS = 90000;

  var els = { dock: null, avatar: null, side: null, main: null };
  var current = null;
  var head = { title: '', sub: '', actions: [], headCls: '' };
  var watch = { timer: null, doneKeys: new Set(), inviteIds: new Set() };

  function logError(what, e) { console.error('[frame] ' + what, e); }
  function catalogEntry(id) {
    for (var i = 0; i < CATALOG.length; i++) if (CATALOG[i].id === id) return CATALOG[i];
    return null;
  }

  // ---------- dock order ----------
  function getDockIds() {
    var list = KS_UTIL.readJson(DOCK_KEY, null);
    if (Array.isArray(list) && list.length) {
      var seen = new Set();
      var kept = list.filter(function (id) {
        if (typeof id !== 'string' || !catalogEntry(id) || seen.has(id)) return false;
        seen.add(id);
        return true;
      });
      if (kept.length) return kept;
    }
    return DEFAULT_DOCK.slice();
  }

  function setDockIds(ids) {
    KS_UTIL.writeJson(DOCK_KEY, Array.isArray(ids) ? ids : []); // a failed write is dropped
    renderRail();
  }

  // ---------- rail ----------
  // The dock is rebuilt only when its order changes; a switch of module moves the
  // highlight. Clicks reach one listener on the dock (bound at start-up).
  function renderDock() {
    if (!els.dock) return;
    var ids = getDockIds();
    if (els.dock.__ksIds !== ids.join(',')) {
      els.dock.__ksIds = ids.join(',');
      KS_UI.clear(els.dock);
      ids.forEach(function (id) {
        var entry = catalogEntry(id);
        els.dock.appendChild(KS_VIEW.h('button', { type: 'button', class: 'dock-item', title: entry.label, data: { dock: id } },
          KS_VIEW.icon(entry.icon, 20), KS_VIEW.h('span', { class: 'dock-label', data: { i18n: 'short' } }, entry.label)));
      });
      fitDock();
    }
    Array.prototype.forEach.call(els.dock.children, function (btn) {
      btn.classList.toggle('active', btn.getAttribute('data-dock') === current);
      if (btn.classList.contains('active') && els.dock.classList.contains('dock-scrolls')) btn.scrollIntoView({ block: 'nearest' });
    });
  }

  // A short rail (small window, large text) first tightens the dock's spacing; when even
  // that does not hold every entry, the dock scrolls and shows its scroll bar.
  function fitDock() {
    var dock = els.dock;
    var overflows = function () { return dock.scrollHeight > dock.clientHeight + 1; };
    dock.classList.remove('dock-compact', 'dock-scrolls');
    if (!overflows()) return;
    dock.classList.add('dock-compact');
    if (overflows()) dock.classList.add('dock-scrolls');
  }

  function onDockClick(e) {
    var btn = e.target.closest('.dock-item');
    if (btn && els.dock.contains(btn)) go(btn.getAttribute('data-dock'));
  }

  // The cloud client is optional (the window works without the service); a call that
  // throws is logged and answers "no".
  function cloudCall(name) {
    var fn = KS_UTIL.optional('KS_CLOUD', name);
    if (!fn) return undefined;
    try { return fn(); } catch (e) { logError('KS_CLOUD.' + name, e); return undefined; }
  }

  function mineRecord() { return KS_STORE.field('mine') || {}; }

  // What the avatar button shows: an image, the nickname's first character or the user icon.
  function avatarLook() {
    var signedIn = !!cloudCall('isAccount');
    var look = { title: signedIn ? (cloudCall('getAccountUser') || '账号') : '未登录 · 点击登录', kind: 'icon', value: '' };
    if (!signedIn) return look;
    var mine = mineRecord();
    var src = mine.avatar ? KS_UI.resolveAssetUrl(String(mine.avatar)) : null;
    if (src) return { title: look.title, kind: 'image', value: src };
    var nick = typeof mine.nickname === 'string' ? mine.nickname.trim() : '';
    return nick ? { title: look.title, kind: 'initial', value: Array.from(nick)[0] } : look;
  }

  // Redrawn only when what it shows changes, so an image is not reloaded on every commit.
  function renderAvatar() {
    var a = els.avatar;
    if (!a) return;
    var look = avatarLook();
    var sig = look.kind + '\u0001' + look.value;
    a.title = look.title;
    if (a.__ksLook === sig) return;
    a.__ksLook = sig;
    KS_UI.clear(a);
    if (look.kind === 'image') {
      var img = KS_VIEW.h('img', { alt: '' });
      img.addEventListener('error', function () { if (img.parentNode) img.parentNode.removeChild(img); });
      img.src = look.value;
      a.appendChild(img);
    } else if (look.kind === 'initial') {
      a.appendChild(KS_VIEW.h('span', { class: 'avatar-initial' }, look.value));
    } else {
      a.appendChild(KS_VIEW.icon('user', 22));
    }
  }

  function renderRail() {
    renderDock();
    renderAvatar();
  }

  // ---------- page header ----------
  function renderHead() {
    var node = document.getElementById('mc-head');
    if (!node) return;
    KS_UI.clear(node);
    node.hidden = !head.title;
    node.className = 'mc-head' + (head.title && head.headCls ? ' ' + head.headCls : '');
    if (!head.title) return;
    var h = KS_VIEW.h;
    node.appendChild(h('div', { class: 'mc-head-left' },
      h('h1', { class: 'page-title' }, head.title, head.sub ? h('span', { class: 'page-sub' }, head.sub) : null)));
    node.appendChild(h('div', { class: 'mc-head-actions' }, head.actions.filter(Boolean).map(function (act) {
      return h('button', {
        type: 'button',
        class: 'btn' + (act.primary ? ' primary' : '') + (act.cls ? ' ' + act.cls : ''),
        on: act.onClick ? { click: function (e) { act.onClick(e); } } : null,
      }, act.icon ? KS_VIEW.icon(act.icon, 15) : null, h('span', null, act.label == null ? '' : act.label));
    })));
  }

  function setTop(next) {
    var n = next || {};
    head = {
      title: n.title ? String(n.title) : '',
      sub: n.sub ? String(n.sub) : '',
      actions: Array.isArray(n.actions) ? n.actions : [],
      headCls: n.headCls ? String(n.headCls) : '',
    };
    renderHead();
  }

  var api = { setTop: setTop, go: function (id) { return go(id); } };

  // ---------- module switch ----------
  // A module not loaded yet is loaded first: the work area stays empty meanwhile, a later
  // switch wins, and a failed load says so with a button to try again. Answers a promise of
  // the mounted module (null when it was not mounted), so callers can wait for it.
  var mountedId = null;
  var switches = 0;
  var latest = { id: null, done: null };  // the last switch asked for and its promise

  function go(id) {
    var mod = KS_MODULES[id];
    if (!mod && !KS_MODULE_LOADER.listed(id)) return Promise.resolve(null);
    var turn = ++switches;
    var area = enter(id);
    // Overtaken by a later switch: one to the same module (a remount) answers for this one.
    var overtaken = function () { return latest.id === id ? latest.done : null; };
    var done = mod ? Promise.resolve(mountInto(area, id, mod)) : KS_MODULE_LOADER.ensure(id).then(function (loaded) {
      return turn === switches ? mountInto(area, id, loaded) : overtaken();
    }, function (e) {
      logError('模块加载失败 ' + id, e);
      if (turn !== switches) return overtaken();
      if (area) showLoadFailure(area.body, id);
      return null;
    });
    latest = { id: id, done: done };
    return done;
  }

  // Leaves the shown module and lays out an empty work area for `id`.
  function enter(id) {
    var prev = mountedId ? KS_MODULES[mountedId] : null;
    if (prev && typeof prev.unmount === 'function') {
      try { prev.unmount(); } catch (e) { logError('卸载模块出错 ' + mountedId, e); }
    }
    mountedId = null;
    current = id;
    head = { title: '', sub: '', actions: [], headCls: '' };
    renderRail();

    var main = els.main || document.getElementById('main-content');
    var side = els.side || document.getElementById('sub-sidebar');
    if (!main) return null;
    KS_UI.clear(main);
    var body = KS_VIEW.h('div', { id: 'mc-body', class: 'mc-body' });
    main.appendChild(KS_VIEW.h('div', { id: 'mc-head', class: 'mc-head', hidden: true }));
    main.appendChild(body);
    main.scrollTop = 0;
    if (side) {
      KS_UI.clear(side);
      side.hidden = true;
    }
    return { body: body, side: side };
  }

  function mountInto(area, id, mod) {
    if (!area) return mod;
    mountedId = id;
    if (area.side && typeof mod.mountSidebar === 'function') {
      area.side.hidden = false;
      try { mod.mountSidebar(area.side, api); } catch (e) { logError('侧栏渲染出错 ' + id, e); }
    }
    try { mod.mount(area.body, api); } catch (e) { logError('模块渲染出错 ' + id, e); }
    return mod;
  }

  function showLoadFailure(body, id) {
    var h = KS_VIEW.h;
    body.appendChild(h('div', { class: 'empty module-load-failed' },
      h('div', { class: 'empty-title' }, '页面加载失败'),
      h('button', { type: 'button', class: 'btn primary', on: { click: function () { go(id); } } }, '重试')));
  }

  // The module once its scripts have run, without switching to it (null when it cannot load).
  function loadModule(id) {
    if (KS_MODULES[id]) return Promise.resolve(KS_MODULES[id]);
    if (!KS_MODULE_LOADER.listed(id)) return Promise.resolve(null);
    return KS_MODULE_LOADER.ensure(id).catch(function (e) {
      logError('模块加载失败 ' + id, e);
      return null;
    });
  }

  function remount() { if (current) go(current); }

  // ---------- sync status label ----------
  // A payload that could not be written to this computer outranks every sync state: until a
  // later write succeeds, a restart would lose the changes.
  function localSaveFailure() {
    var err = KS_STORE.syncState().persistError;
    if (!err) return null;
    return { at: err.at, text: err.kind === 'quota' ? '本机存储已满，更改未能保存到本机' : '本机保存失败，更改只在内存中' };
  }

  function syncLabel() {
    var failure = localSaveFailure();
    if (failure) return { text: failure.text, cls: 'bad' };
    var cloud = window.KS_CLOUD;
    if (!cloud) return { text: '云同步不可用', cls: 'bad' };
    if (!cloudCall('isConfigured')) return { text: '未连接服务端', cls: 'bad' };
    var sync = KS_STORE.syncState();
    if (sync.pushing || sync.pending) return { text: '', cls: '' };
    if (!sync.hydrated) return { text: '尚未拉到云端数据', cls: 'bad' };
    if (sync.reason === 'no-base') return { text: '云端读取失败，已跳过同步', cls: 'bad' };
    if (sync.reason === 'rebase-failed') return { text: '推送前对齐云端失败，已暂缓上传', cls: 'bad' };
    if (sync.at && !sync.ok) return { text: '同步失败：' + (sync.reason || ''), cls: 'bad' };
    return { text: '', cls: '' };
  }

  var announcedSaveFailure = null;
  function announceSaveFailure() {
    var failure = localSaveFailure();
    // After the current task, so the confirmation of the action that failed does not cover it.
    if (failure && failure.at !== announcedSaveFailure) {
      setTimeout(function () { KS_UI.toast(failure.text + '，请清理笔记图片或导出数据'); }, 0);
    }
    announcedSaveFailure = failure ? failure.at : null;
  }

  function refreshSync() {
    announceSaveFailure();
    var node = document.getElementById('tb-sync');
    if (!node) return;
    var r = syncLabel();
    node.textContent = r.text;
    node.className = 'tb-sync' + (r.cls ? ' ' + r.cls : '');
    node.hidden = !r.text;
  }

  // ---------- refresh button ----------
  function hydrate(opts) {
    return Promise.resolve()
      .then(function () { return KS_STORE.hydrate(opts); })
      .then(function (ok) { return ok !== false; }, function () { return false; });
  }

  function onRefresh(e) {
    var btn = e && e.currentTarget;
    if (btn) {
      btn.classList.add('spin');
      setTimeout(function () { btn.classList.remove('spin'); }, 620);
    }
    KS_UI.toast('正在拉取云端数据…');
    return hydrate({ force: true }).then(function (ok) {
      refreshSync();
      renderRail();
      remount();
      KS_UI.toast(ok ? '已与云端对齐' : '云端读取失败，稍后再试');
    });
  }

  // ---------- auth change ----------
  function storeStep(name) {
    return Promise.resolve().then(function () { return KS_STORE[name](); }).catch(function (e) { logError(name + ' 失败', e); });
  }

  // Pushes what the current identity still holds; waits out a flush already running.
  function flushNow(triesLeft) {
    return Promise.resolve()
      .then(function () { return KS_STORE.flush(); })
      .then(function (r) {
        if (r && r.error === 'busy' && triesLeft > 0) {
          return new Promise(function (resolve) { setTimeout(resolve, 250); })
            .then(function () { return flushNow(triesLeft - 1); });
        }
        return r;
      }, function (e) { logError('flush', e); });
  }

  // Before sign-out or a change of service address (callers run it with the old identity
  // still in place): what cannot be pushed now is dropped only when the user agrees.
  function releaseLocalChanges() {
    return flushNow(40).then(function () {
      if (!KS_STORE.dirtyFields().length) return true;
      return KS_UI.confirm({
        title: '还有未同步的更改',
        body: '还有未同步的更改尚未上传到云端。继续将丢弃这台电脑上的这些更改，确定继续吗？',
        okLabel: '丢弃并继续',
        danger: true,
      });
    });
  }

  // The sign-in dialog with the frame's follow-ups.
  function openLogin() {
    KS_UTIL.callOptional('KS_LOGIN', 'open', {
      onSuccess: function () { return afterAuthChange('login'); },
      onEnvChange: function (o) { return afterAuthChange('env', o); },
    });
  }

  // A sign-out or change of service address: `change` does the cloud client's part and then
  // the follow-up (afterAuthChange). Unsynced changes are pushed or knowingly dropped first;
  // the store then holds still until its reset, keeping what is edited meanwhile; the window
  // shows the switch as busy throughout. Answers false when the user kept the changes.
  function runIdentitySwitch(change) {
    var work = function () {
      return releaseLocalChanges().then(function (go) {
        if (!go) return false;
        KS_STORE.beginSwitch();
        return Promise.resolve().then(change).then(function () { return true; })
          .finally(function () { KS_STORE.endSwitch(); });
      });
    };
    var viaCloud = KS_UTIL.optional('KS_CLOUD', 'switchIdentity');
    return viaCloud ? viaCloud(work) : work();
  }

  var SLOW_SWITCH_MS = 1000;
  var slowSwitchTimer = null;
  function onIdentityBusy(e) {
    if (slowSwitchTimer !== null) clearTimeout(slowSwitchTimer);
    slowSwitchTimer = null;
    if (e && e.detail && e.detail.busy) {
      slowSwitchTimer = setTimeout(function () {
        slowSwitchTimer = null;
        KS_UI.toast('正在切换身份，请稍候…');
      }, SLOW_SWITCH_MS);
    }
  }

  // reason: 'login' | 'logout' | 'env'. For 'env', opts.changed false (the same address saved
  // again) keeps the local data: it still belongs to the same account on the same service.
  function afterAuthChange(reason, opts) {
    var keep = reason === 'env' && opts && opts.changed === false;
    if (keep) KS_STORE.endSwitch();
    var chain = reason === 'login' ? storeStep('adoptIdentity')
      : keep ? hydrate({ force: true })
        : storeStep('reset').then(function () { return hydrate(); });
    return chain.then(function () {
      refreshSync();
      renderRail();
      try { KS_UTIL.callOptional('KS_AVATAR', 'refreshLabels'); } catch (e) { logError('refreshLabels', e); }
      if (reason === 'login') startWatch(); else stopWatch();
      remount();
    });
  }

  // ---------- shared-task watch ----------
  function signedInAccount() { return !!window.KS_CLOUD && !!cloudCall('isConfigured') && !!cloudCall('isAccount'); }
  function watchActive() { return watch.timer !== null; }
  function pageAway() {
    return document.hidden || !document.hasFocus();
  }

  function announceBoth(title, text) { KS_UTIL.notifyDesktop(title, text); KS_UI.toast(text); }
  function announceOne(title, text) { if (pageAway()) KS_UTIL.notifyDesktop(title, text); else KS_UI.toast(text); }
  function setBadge(n) {
    try { KS_UTIL.callOptional('KS_AVATAR', 'refreshBadges', n); } catch (e) { logError('refreshBadges', e); }
  }
  function shareTitle(share) {
    var t = share && share.task && share.task.title;
    return t && String(t).trim() ? String(t) : '未命名任务';
  }

  function announceEvents(ev) {
    if (!ev) return;
    var assigned = ev.assignedToMe || [];
    if (assigned.length === 1) announceBoth('新的子任务', '好友给你分配了子任务「' + assigned[0] + '」');
    else if (assigned.length > 1) announceBoth('新的子任务', '好友给你分配了 ' + assigned.length + ' 个子任务');
    var all = ev.allDone || [];
    if (all.length) announceBoth('协作任务完成', '协作任务「' + all[0] + '」已全部完成');
    var results = ev.doneResults || [];
    if (results.length) {
      var r = results[0] || {};
      if (r.state === 'confirmed') announceBoth('协作任务已完成', '「' + r.title + '」的完成申请已确认');
      else announceBoth('完成申请被驳回', '「' + r.title + '」的完成申请被驳回');
    }
    var gone = ev.removedFrom || [];
    if (gone.length) announceBoth('协作已解除', '「' + gone[0] + '」已不再与你协作，任务已保留为普通任务');
  }

  // Keeps `known` equal to the keys still waiting; returns the shares seen for the first time.
  function freshKeys(known, waiting) {
    var now = new Set(waiting.map(function (w) { return w.key; }));
    Array.from(known).forEach(function (k) { if (!now.has(k)) known.delete(k); });
    return waiting.filter(function (w) {
      if (known.has(w.key)) return false;
      known.add(w.key);
      return true;
    });
  }

  function checkShares() {
    if (!signedInAccount()) { stopWatch(); return Promise.resolve(); }
    var pull = KS_UTIL.optional('KS_TASK_SHARE', 'pull');
    if (!pull) return Promise.resolve();
    return Promise.resolve()
      .then(function () { return pull({ force: true, silent: true }); })
      .then(function (data) {
        if (!watchActive()) return;
        try { announceEvents(KS_UTIL.callOptional('KS_TASK_SHARE', 'syncReceived', data)); } catch (e) { logError('syncReceived', e); }
        var received = data && Array.isArray(data.received) ? data.received : [];
        var sent = data && Array.isArray(data.sent) ? data.sent : [];

        var waitingDone = sent.filter(function (s) { return s && s.done && s.done.state === 'pending'; })
          .map(function (s) { return { key: s.id + ':' + (s.done.at || 0), share: s }; });
        var newDone = freshKeys(watch.doneKeys, waitingDone);
        if (newDone.length === 1) {
          announceOne('协作任务待确认', '「' + shareTitle(newDone[0].share) + '」的协作者申请完成，去消息中心确认');
        } else if (newDone.length > 1) {
          announceOne('协作任务待确认', '有 ' + newDone.length + ' 条协作任务等你确认完成');
        }

        var invites = received.filter(function (s) { return s && s.state === 'pending'; })
          .map(function (s) { return { key: String(s.id), share: s }; });
        setBadge(invites.length + waitingDone.length);

        var newInvites = freshKeys(watch.inviteIds, invites);
        if (newInvites.length === 1) {
          announceOne('新的协作邀请', '好友邀请你协作「' + shareTitle(newInvites[0].share) + '」，去消息中心查看');
        } else if (newInvites.length > 1) {
          announceOne('新的协作邀请', '有 ' + newInvites.length + ' 条新的好友共享任务，去消息中心查看');
        }
      })
      .catch(function () { /* a failed pull ends the check quietly */ });
  }

  function stopWatch() {
    if (watch.timer !== null) clearInterval(watch.timer);
    watch.timer = null;
    watch.doneKeys.clear();
    watch.inviteIds.clear();
    setBadge(0);
  }

  function startWatch() {
    stopWatch();
    if (!signedInAccount()) return;
    watch.timer = setInterval(checkShares, WATCH_MS);
    checkShares();
  }

  // ---------- context menu ----------
  var NATIVE_MENU_SEL = 'input, textarea, [contenteditable="true"], [data-custom-context-menu]';
  function onContextMenu(e) {
    var t = e.target;
    var node = t && t.nodeType === 1 ? t : t && t.parentElement;
    if (node && node.closest && node.closest(NATIVE_MENU_SEL)) return;
    e.preventDefault();
  }

  // ---------- start-up ----------
  function step(name, fn) {
    try { fn(); } catch (e) { logError('启动步骤出错 ' + name, e); }
  }

  function start() {
    els.dock = document.getElementById('dock');
    els.avatar = document.getElementById('user-avatar');
    els.side = document.getElementById('sub-sidebar');
    els.main = document.getElementById('main-content');

    step('theme', function () { KS_THEME.apply(); });
    step('settings', function () { KS_SETTINGS.boot(); });
    step('ball', function () { KS_BALL.init(); });
    step('shortcuts', function () { KS_SHORTCUTS.init(); });
    step('titlebar', function () { KS_TITLEBAR.bind(); });

    document.addEventListener('contextmenu', onContextMenu);
    if (els.dock) els.dock.addEventListener('click', onDockClick);
    // The rail's height follows the window and the text size (zoom).
    if (els.dock && window.ResizeObserver) new ResizeObserver(fitDock).observe(els.dock.parentElement);
    if (els.avatar) {
      els.avatar.addEventListener('click', function (e) {
        e.stopPropagation();
        if (!window.KS_AVATAR && !cloudCall('isAccount')) openLogin();
        else KS_UTIL.callOptional('KS_AVATAR', 'toggle', els.avatar);
      });
    }
    var refresh = document.getElementById('tb-refresh');
    if (refresh) refresh.addEventListener('click', onRefresh);

    document.addEventListener('visibilitychange', function () {
      if (!document.hidden && watchActive()) checkShares();
    });
    document.addEventListener('ks:share-changed', function () { if (watchActive()) checkShares(); });

    window.addEventListener('ks:identity-busy', onIdentityBusy);
    KS_STORE.onSync(refreshSync);
    KS_STORE.subscribe(function () {
      refreshSync();
      renderRail();
      try { KS_BALL.pushState(); } catch (e) { logError('pushState', e); }
    });

    renderRail();
    go('todo');
    step('module loading', function () { KS_MODULE_LOADER.preloadWhenIdle(); });
    refreshSync();
    step('reminder', function () { KS_UTIL.callOptional('KS_REMINDER', 'start'); });
    markStarted(window.KS_CLOUD ? startCloud() : null);
  }

  // Settles once start-up is over: after the first pull and the re-mount that follows it.
  var startedResolve;
  var started = new Promise(function (resolve) { startedResolve = resolve; });
  function markStarted(cloudRun) {
    Promise.resolve(cloudRun).catch(function (e) { logError('startCloud', e); }).then(startedResolve);
  }

  function startCloud() {
    return Promise.resolve()
      .then(function () { return KS_CLOUD.init(); })
      .catch(function (e) { logError('KS_CLOUD.init', e); })
      .then(function () {
        refreshSync();
        return hydrate();
      })
      .then(function () {
        refreshSync();
        renderRail();
        remount();
        setTimeout(function () {
          try {
            Promise.resolve(KS_UTIL.callOptional('KS_UPDATE', 'checkSilently')).catch(function () {});
          } catch (e) { logError('checkSilently', e); }
        }, 2500);
        startWatch();
      });
  }

  window.KS_SHELL = {
    CATALOG: CATALOG.map(function (e) { return Object.assign({}, e); }),
    OFF_DOCK: OFF_DOCK.map(function (e) { return Object.assign({}, e); }),
    DEFAULT_DOCK: DEFAULT_DOCK.slice(),
    go: go,
    loadModule: loadModule,
    getCurrent: function () { return current; },
    started: started,
    getDockIds: getDockIds,
    setDockIds: setDockIds,
    afterAuthChange: afterAuthChange,
    releaseLocalChanges: releaseLocalChanges,
    runIdentitySwitch: runIdentitySwitch,
    openLogin: openLogin,
    refreshSync: refreshSync,
  };

  if (typeof document !== 'undefined' && document.addEventListener) {
    if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
    else start();
  }
})();
