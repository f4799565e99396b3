// uses: KS_UTIL, KS_STORE, KS_UI, KS_VIEW, KS_THEME, KS_SHELL, KS_SHORTCUTS, KS_MODULES,
//   KS_USERCENTER_MODEL, KS_UC_GENERAL, KS_UC_DOCK, KS_UC_ABOUT; optional: KS_CLOUD, KS_AVATAR, KS_PROFILE,
//   KS_PROFILE_AVATAR, KS_CLOUD_CONFIG
// The user center (KS_MODULES.usercenter): a row of seven tabs in the work area — my info, the
// local settings, the dock editor, the hotkeys, the theme, the desktop widget and "about".
(function () {
  'use strict';

  var h = KS_VIEW.h;
  var M = KS_USERCENTER_MODEL;
  var GUIDE_TEXT = '操作指引还没有内容，给我文案我就补';

  var state = {
    tab: 'myinfo', view: null, api: null,
    // A slider or dock drag in progress holds redraws back: a redraw would replace the
    // element under the pointer and end the drag.
    holds: 0, pending: false,
  };

  function cloud(name) {
    var fn = KS_UTIL.optional('KS_CLOUD', name);
    try { return fn ? fn() : undefined; } catch (e) { return undefined; }
  }
  function signedIn() { return !!cloud('isAccount'); }

  // ---------- redraw control ----------
  function redraw() {
    if (!state.view) return;
    if (state.holds > 0) { state.pending = true; return; }
    state.view.render();
  }
  function hold() { state.holds++; }
  function release() {
    state.holds = Math.max(0, state.holds - 1);
    if (state.holds === 0 && state.pending) {
      state.pending = false;
      redraw();
    }
  }
  var ctx = { redraw: redraw, hold: hold, release: release, select: select };

  // ---------- my info ----------
  function identity() {
    return M.identity(signedIn(), cloud('getProfile'), KS_STORE.field('mine'), KS_UI.numericShortId, KS_UI.maskPhone, KS_UI.cnDate);
  }
  function profileCall(name) {
    var fn = KS_UTIL.optional('KS_PROFILE', name) || KS_UTIL.optional('KS_PROFILE_AVATAR', name);
    if (fn) fn(); else KS_UI.toast('资料编辑未加载');
  }
  function link(label, on, attrs) {
    return h('button', Object.assign({ type: 'button', class: 'uc-link', on: { click: on } }, attrs), label);
  }
  function infoRow(label, value, extra, attrs) {
    return h('div', { class: 'uc-info-row' }, h('span', { class: 'uc-info-label' }, label),
      h('span', Object.assign({ class: 'uc-info-value' }, attrs), value), extra);
  }
  function notSupported(tip) { return h('span', { class: 'uc-tag', title: tip }, '暂未支持'); }

  function avatarBox(me) {
    var pic = h('div', { class: 'uc-avatar' });
    var src = me.signedIn && me.avatar ? KS_UI.resolveAssetUrl(me.avatar) : null;
    if (src) {
      var img = h('img', { alt: '', src: src });
      img.addEventListener('error', function () { img.remove(); pic.appendChild(KS_VIEW.icon('user', 44)); });
      pic.appendChild(img);
    } else pic.appendChild(KS_VIEW.icon('user', 44));
    return h('div', { class: 'uc-avatar-wrap' }, pic, me.signedIn
      ? h('button', { type: 'button', class: 'uc-camera', title: '更换头像', on: { click: function () { profileCall('openAvatar'); } } }, KS_VIEW.icon('camera', 16))
      : null);
  }

  function myInfo() {
    var me = identity();
    var left = h('div', { class: 'uc-info-col' },
      infoRow('用户名:', me.name, me.signedIn
        ? h('button', { type: 'button', class: 'icon-btn uc-edit', title: '编辑昵称', on: { click: function () { profileCall('editNickname'); } } }, KS_VIEW.icon('edit', 15))
        : null, me.nickname ? { data: { 'no-i18n': '' } } : null),
      infoRow('账号ID:', me.shortId, null, me.shortIdTitle ? { title: me.shortIdTitle } : null),
      infoRow('注册时间:', me.created, null, me.created === '—' ? { class: 'uc-info-value muted', title: '未连上服务端，读不到注册时间' } : null));
    var right = h('div', { class: 'uc-info-col' },
      infoRow('手机号:', me.phone, link(me.phoneKnown ? '更换' : '绑定', function () { profileCall('bindPhone'); }),
        me.phoneTitle ? { title: me.phoneTitle } : null),
      infoRow('微信:', '未绑定', notSupported('微信开放平台绑定还在审核中，手机端同样暂未开放')),
      me.signedIn ? infoRow('登录密码:', me.hasPassword ? '已设置' : '未设置',
        link(me.hasPassword ? '修改' : '设置', function () { profileCall('changePassword'); })) : null,
      infoRow('邮箱:', '未绑定', notSupported('账号体系目前只有手机号与用户名，没有邮箱字段，因此不提供绑定入口')));
    var account = me.signedIn
      ? h('button', { type: 'button', class: 'btn uc-account', data: { 'identity-action': 'sign-out' },
        disabled: !!KS_UTIL.callOptional('KS_AVATAR', 'identityBusy'),
        on: { click: function () { KS_UTIL.callOptional('KS_AVATAR', 'signOut'); } } }, '退出登录')
      : h('button', { type: 'button', class: 'btn primary uc-account', on: { click: function () { KS_UTIL.callOptional('KS_SHELL', 'openLogin'); } } }, '去登录');
    return h('div', { class: 'uc-myinfo' },
      h('div', { class: 'uc-card uc-me' }, avatarBox(me), h('div', { class: 'uc-info' }, left, right)),
      h('div', { class: 'uc-me-foot' }, account,
        h('button', { type: 'button', class: 'uc-pill', on: { click: openSite } }, KS_VIEW.icon('globe', 15), '前往官网'),
        h('button', { type: 'button', class: 'uc-pill', on: { click: function () { KS_UI.toast(GUIDE_TEXT); } } }, KS_VIEW.icon('help', 15), '操作指引')));
  }
  function openSite() {
    var site = String((window.KS_CLOUD_CONFIG && KS_CLOUD_CONFIG.siteUrl) || '').trim();
    if (!site) { KS_UI.toast('官网地址没有配置'); return; }
    KS_UC_ABOUT.openExternal(site);
  }

  // ---------- shortcuts, theme, widgets ----------
  function group(title, children) {
    return h('section', { class: 'uc-group' }, h('h3', { class: 'uc-group-title' }, title), children);
  }
  function shortcuts() {
    var rows = KS_SHORTCUTS.list().map(function (s) {
      return h('div', { class: 'uc-row' }, h('span', { class: 'uc-row-label' }, s.name),
        h('span', { class: 'uc-keycap', data: s.key ? { hotkey: s.key } : null }, s.badge));
    });
    // Once the rows are in the document: it marks the key caps the host could not register.
    setTimeout(function () { KS_SHORTCUTS.annotate(); }, 0);
    return h('div', null, h('div', { class: 'uc-card' }, rows),
      h('div', { class: 'uc-card uc-row uc-reset' }, h('span', { class: 'uc-row-label' }, '重置所有快捷键'),
        h('button', { type: 'button', class: 'btn sm', on: { click: function () { KS_SHORTCUTS.reset(); } } }, '重置')));
  }
  function theme() {
    var mode = KS_THEME.mode(), accent = KS_THEME.accent();
    var seg = h('div', { class: 'uc-seg' }, [['light', '浅色'], ['dark', '深色']].map(function (m) {
      return h('button', { type: 'button', class: 'uc-seg-btn' + (mode === m[0] ? ' on' : ''), data: { mode: m[0] },
        on: { click: function () { KS_THEME.setMode(m[0]); redraw(); } } }, m[1]);
    }));
    var swatches = h('div', { class: 'uc-swatches' }, KS_THEME.ACCENT_LIST.map(function (a) {
      return h('button', { type: 'button', class: 'uc-swatch' + (a.key === accent ? ' on' : ''), title: a.name, data: { accent: a.key },
        style: 'background:' + KS_UTIL.safeColor(a.color), on: { click: function () { KS_THEME.setAccent(a.key); redraw(); } } },
      a.key === accent ? h('span', { class: 'uc-swatch-check' }, KS_VIEW.icon('check', 20)) : null);
    }));
    return h('div', null,
      group('明暗', [seg, h('p', { class: 'hint' }, 'PC 设计稿是浅色基调，所以默认浅色；这里的选择只存本机，不影响手机端。')]),
      group('主题色', [swatches, h('p', { class: 'hint' }, '色板与设计稿「主题设置」页一致，选中后整个窗口立即换色。')]));
  }
  function widgets() {
    return group('桌面端已有的小组件', [
      h('div', { class: 'uc-card uc-row' }, h('span', { class: 'uc-row-label' }, KS_VIEW.icon('circle', 16), '悬浮球'),
        h('span', { class: 'uc-tag' }, '置顶小窗'), link('去设置', function () { select('general'); })),
      h('p', { class: 'hint' }, '桌面端的小组件就是悬浮球：一个始终置顶的小窗，主窗口最小化后仍留在桌面上。其他客户端的各类小组件在桌面端不提供。'),
    ]);
  }

  // ---------- page ----------
  var PANELS = {
    myinfo: myInfo,
    general: function () { return KS_UC_GENERAL.build(ctx); },
    modules: function () { return KS_UC_DOCK.build(ctx); },
    shortcuts: shortcuts,
    theme: theme,
    widgets: widgets,
    about: function () { return KS_UC_ABOUT.build(ctx); },
  };

  function draw(view) {
    if (state.holds > 0) { state.pending = true; return; }
    state.api.setTop({});
    var body = view.root;
    var scroll = body.scrollTop;
    var tabs = h('div', { class: 'uc-tabs', role: 'tablist' }, M.TABS.map(function (t) {
      return h('button', { type: 'button', role: 'tab', class: 'uc-tab' + (t.key === state.tab ? ' on' : ''), data: { tab: t.key },
        'aria-selected': t.key === state.tab ? 'true' : 'false', on: { click: function () { select(t.key); } } }, t.label);
    }));
    var panel = h('div', { class: 'uc-panel uc-panel-' + state.tab }, PANELS[state.tab]());
    KS_UI.clear(body);
    body.appendChild(h('div', { class: 'uc' }, tabs, panel));
    body.scrollTop = scroll;
  }

  function select(tab) {
    if (!M.isTab(tab)) return;
    var changed = state.tab !== tab;
    state.tab = tab;
    if (changed && state.view) state.view.root.scrollTop = 0;
    redraw();
  }

  function mount(body, api) {
    unmount();
    state.api = api;
    state.holds = 0;
    state.pending = false;
    state.view = KS_VIEW.mount(body, { render: draw });
  }
  function unmount() {
    if (state.view) state.view.unmount();
    state.view = null;
  }

  function open(tab) {
    if (tab && M.isTab(tab)) state.tab = tab;
    if (KS_SHELL.getCurrent() === 'usercenter' && state.view) redraw();
    else KS_SHELL.go('usercenter');
  }

  window.KS_MODULES = window.KS_MODULES || {};
  window.KS_MODULES.usercenter = {
    id: 'usercenter', name: '用户中心', icon: 'user', mount: mount, unmount: unmount,
    open: open, refresh: redraw, openFaq: function () { KS_UC_ABOUT.openFaq(); },
    tab: function () { return state.tab; },
  };
})();
