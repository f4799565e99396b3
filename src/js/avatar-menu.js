// uses: KS_UTIL, KS_STORE, KS_UI, KS_VIEW, KS_MODULES; optional: KS_CLOUD, KS_SHELL, KS_MODULE_LOADER
// The avatar menu: a popover over the avatar button of the left rail leading to the user
// center and the off-dock views, with the account's sign-in or sign-out and the message
// badge. Publishes KS_AVATAR.
(function () {
  'use strict';

  var h = KS_VIEW.h;
  var GROUPS = [
    [
      { action: 'user-center', icon: 'settings', label: '设置中心' },
      { action: 'messages', icon: 'bell', label: '消息中心', view: 'messages', badge: true },
      { action: 'stats', icon: 'pie', label: '数据统计', view: 'stats' },
      { action: 'export', icon: 'download', label: '导出数据', view: 'exportdata' },
      { action: 'trash', icon: 'trash', label: '回收站', view: 'trash' },
      { action: 'friends', icon: 'users', label: '好友管理', view: 'friends', needsAccount: true },
    ],
    [
      { action: 'faq', icon: 'help', label: '常见问题' },
      { action: 'feedback', icon: 'send', label: '意见反馈', view: 'feedback' },
      { action: 'invite', icon: 'userPlus', label: '邀请好友', view: 'invite' },
    ],
  ];

  var menu = { node: null, anchor: null, badge: 0, outsideTimer: null };

  function cloud(name) {
    var fn = KS_UTIL.optional('KS_CLOUD', name);
    try { return fn ? fn() : undefined; } catch (e) { return undefined; }
  }
  function signedIn() { return !!cloud('isAccount'); }
  function trimmed(v) { return typeof v === 'string' ? v.trim() : ''; }

  // "未登录"; signed in: the nickname, the masked phone, the account name, else "已登录".
  function userLabel() {
    if (!signedIn()) return '未登录';
    var mine = KS_STORE.field('mine') || {};
    return trimmed(mine.nickname) || trimmed(mine.phoneMasked) || trimmed(cloud('getAccountUser')) || '已登录';
  }
  function badgeText(n) { return n > 99 ? '99+' : String(n); }

  // ---------- targets ----------
  // The user center, loaded first if it has not been opened yet (null when it cannot load).
  function userCenter() {
    var load = KS_UTIL.optional('KS_SHELL', 'loadModule');
    return Promise.resolve(load ? load('usercenter') : KS_MODULES.usercenter || null);
  }
  function openUserCenter(tab) {
    return userCenter().then(function (uc) {
      if (uc && typeof uc.open === 'function') uc.open(tab);
      else KS_UI.toast('用户中心未加载');
    });
  }
  function openFaq() {
    return userCenter().then(function (uc) {
      if (uc && typeof uc.openFaq === 'function') uc.openFaq();
      else KS_UI.toast('常见问题未加载');
    });
  }
  function openView(entry) {
    var known = KS_MODULES[entry.view] || KS_UTIL.callOptional('KS_MODULE_LOADER', 'listed', entry.view);
    if (known) KS_UTIL.callOptional('KS_SHELL', 'go', entry.view);
    else KS_UI.toast(entry.label + '未加载');
  }
  function openLogin() { KS_UTIL.callOptional('KS_SHELL', 'openLogin'); }

  function run(entry) {
    if (entry.action === 'user-center') openUserCenter('general');
    else if (entry.action === 'faq') openFaq();
    else if (entry.needsAccount && !signedIn()) openLogin();
    else openView(entry);
  }

  // A sign-out or address change through the frame's identity switch (busy state, unsynced
  // changes first); without the frame the change runs on its own.
  function identitySwitch(change) {
    var run = KS_UTIL.optional('KS_SHELL', 'runIdentitySwitch');
    return Promise.resolve(run ? run(change) : change());
  }

  // Signing out asks first; the frame pushes or knowingly drops what is unsynced before the
  // cloud client gives up the account and the frame clears the local copy.
  function signOut() {
    if (busy()) return Promise.resolve(false);
    return KS_UI.confirm({
      title: '退出登录', body: '退出后回到本机匿名身份，云端数据不会被删除，重新登录即可恢复。', okLabel: '退出', danger: true,
    }).then(function (yes) {
      if (!yes) return false;
      return identitySwitch(function () {
        return Promise.resolve(KS_UTIL.callOptional('KS_CLOUD', 'signOutAccount')).then(function (r) {
          return Promise.resolve(KS_UTIL.callOptional('KS_SHELL', 'afterAuthChange', 'logout')).then(function () {
            KS_UI.toast(r && r.ok === false ? '已退出登录，但还没连上服务端：' + (r.error || '稍后再试') : '已退出，回到本机匿名');
          });
        });
      });
    });
  }

  // ---------- busy while the identity switches ----------
  function busy() { return !!cloud('isSwitching'); }
  function paintBusy() {
    var on = busy();
    var avatar = menu.anchor || document.getElementById('user-avatar');
    if (avatar) {
      avatar.classList.toggle('is-busy', on);
      avatar.setAttribute('aria-busy', on ? 'true' : 'false');
    }
    refreshLabels();
  }
  window.addEventListener('ks:identity-busy', paintBusy);

  // ---------- drawing ----------
  function headerRow() {
    var account = signedIn();
    return h('div', { class: 'am-head' },
      h('button', { type: 'button', class: 'am-user', data: { act: 'user' }, title: '我的信息' },
        KS_VIEW.icon('user', 16), h('span', { class: 'am-user-label' }, userLabel())),
      busy()
        ? h('button', { type: 'button', class: 'am-account', disabled: true }, '处理中…')
        : h('button', { type: 'button', class: 'am-account', data: { act: account ? 'sign-out' : 'sign-in' } }, account ? '退出登录' : '去登录'));
  }
  function entryButton(entry) {
    return h('button', { type: 'button', class: 'am-item', data: { action: entry.action } },
      KS_VIEW.icon(entry.icon, 16), h('span', { class: 'am-label' }, entry.label),
      entry.badge ? h('span', { class: 'am-badge', hidden: true }) : null);
  }
  function build() {
    return h('div', { class: 'avatar-menu', role: 'menu' }, headerRow(), GROUPS.map(function (group) {
      return h('div', { class: 'am-group' }, group.map(entryButton));
    }));
  }

  function paintBadge() {
    var n = Number(menu.badge) || 0;
    var avatar = menu.anchor || document.getElementById('user-avatar');
    if (avatar) avatar.classList.toggle('has-badge', n > 0);
    var node = menu.node && menu.node.querySelector('.am-badge');
    if (!node) return;
    node.hidden = n <= 0;
    node.textContent = n > 0 ? badgeText(n) : '';
  }

  // ---------- open and close ----------
  function onMenuClick(e) {
    e.stopPropagation();
    var act = e.target.closest('[data-act]');
    var item = e.target.closest('[data-action]');
    if (!act && !item) return;
    close();
    if (item) {
      var action = item.getAttribute('data-action');
      GROUPS.forEach(function (g) { g.forEach(function (entry) { if (entry.action === action) run(entry); }); });
      return;
    }
    var what = act.getAttribute('data-act');
    if (what === 'user') openUserCenter('myinfo');
    else if (what === 'sign-in') openLogin();
    else if (what === 'sign-out') signOut();
  }
  function onOutsideClick(e) {
    if (!menu.node) return;
    if (menu.node.contains(e.target) || (menu.anchor && menu.anchor.contains(e.target))) return;
    close();
  }
  function onKey(e) {
    if (e.key !== 'Escape' && e.key !== 'Esc') return;
    e.stopPropagation();
    e.preventDefault();
    close();
  }

  function rail() {
    return (menu.anchor && menu.anchor.closest('.left-rail')) || document.querySelector('.left-rail') || document.body;
  }

  function open() {
    if (menu.node) { refreshLabels(); return; }
    if (!menu.anchor) menu.anchor = document.getElementById('user-avatar');
    menu.node = build();
    menu.node.addEventListener('click', onMenuClick);
    rail().appendChild(menu.node);
    paintBadge();
    // One tick later, so that the click that opened the menu does not close it.
    menu.outsideTimer = setTimeout(function () {
      menu.outsideTimer = null;
      document.addEventListener('click', onOutsideClick);
    }, 0);
    document.addEventListener('keydown', onKey, true);
  }

  function close() {
    if (!menu.node) return;
    if (menu.outsideTimer !== null) clearTimeout(menu.outsideTimer);
    menu.outsideTimer = null;
    document.removeEventListener('click', onOutsideClick);
    document.removeEventListener('keydown', onKey, true);
    menu.node.remove();
    menu.node = null;
  }

  function toggle(anchor) {
    if (anchor) menu.anchor = anchor;
    if (menu.node) close(); else open();
  }

  function refreshLabels() {
    if (!menu.node) return;
    var head = menu.node.querySelector('.am-head');
    if (head) head.replaceWith(headerRow());
  }

  function refreshBadges(n) {
    if (n !== undefined) menu.badge = Number(n) || 0;
    paintBadge();
  }

  // ---------- service address ----------
  var ENV_HINT = '默认连线上后端；改成本机地址即可做本地联调。改完自动重连，并清掉本机镜像后重拉。';
  function defaultEnv() { return (window.KS_CLOUD && KS_CLOUD.DEFAULT_ENV) || ''; }

  // A new address means another service: what is unsynced is pushed or knowingly dropped
  // first, then the frame clears the local copy and pulls from the new one.
  function changeEnv(text) {
    return identitySwitch(function () {
      var changed = KS_UTIL.callOptional('KS_CLOUD', 'setEnv', text);
      return Promise.resolve(KS_UTIL.callOptional('KS_CLOUD', 'init')).catch(function () {}).then(function () {
        return KS_UTIL.callOptional('KS_SHELL', 'afterAuthChange', 'env', { changed: changed !== false });
      }).then(function () {
        KS_UI.toast(cloud('isEnabled') ? '服务地址已保存并连接' : '已保存，但连接失败');
      });
    });
  }

  // Sign-out and address changes run in the sync engine one at a time: while one runs, every
  // button that would start another ([data-identity-action]) waits.
  var identityBusy = false;
  function paintIdentityBusy() {
    document.querySelectorAll('[data-identity-action]').forEach(function (b) { b.disabled = identityBusy; });
  }
  window.addEventListener('ks:identity-busy', function (e) {
    identityBusy = !!(e && e.detail && e.detail.busy);
    paintIdentityBusy();
  });

  // The field offers the default while disconnected, but what counts as unchanged is the
  // address in effect (none while disconnected): saving the default then reconnects.
  function showServiceSettings() {
    var inEffect = trimmed(cloud('getEnv'));
    var current = inEffect || defaultEnv();
    var html = KS_VIEW.html;
    KS_UI.openModal({
      title: '服务设置', okLabel: '完成', hideCancel: true,
      bodyHtml: String(html`<div class="field"><label for="am-env">服务地址</label><input id="am-env" type="text" class="am-env" value="${current}" spellcheck="false" autocomplete="off"></div><p class="hint">${ENV_HINT}</p>`),
      onReady: function (box) {
        box.querySelector('.modal-foot .btn').setAttribute('data-identity-action', 'env');
        paintIdentityBusy();
        box.querySelector('.am-env').addEventListener('keydown', function (e) {
          if (e.key === 'Enter' && !e.isComposing) box.querySelector('.modal-foot .btn').click();
        });
      },
      onOk: function (box) {
        var text = box.querySelector('.am-env').value.trim();
        if (!/^https?:\/\/./.test(text)) { KS_UI.toast('请输入完整地址，如 ' + defaultEnv()); return false; }
        if (identityBusy) return false;
        if (text !== inEffect) changeEnv(text);
        return undefined;
      },
    });
  }

  window.KS_AVATAR = {
    open: open, close: close, toggle: toggle, isOpen: function () { return !!menu.node; },
    refreshLabels: refreshLabels, refreshBadges: refreshBadges, showServiceSettings: showServiceSettings,
    signOut: signOut, identityBusy: function () { return identityBusy; },
  };
})();
