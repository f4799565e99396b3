// uses: no other page object
// Rules of the user center, free of the page: its tabs, the dock's module list and edits, what
// the my-info tab shows of an identity, the contact rows of the support catalogue, and the texts
// of the policy and FAQ dialogs. Publishes KS_USERCENTER_MODEL.
(function () {
  'use strict';

  var TABS = [
    { key: 'myinfo', label: '我的信息' },
    { key: 'general', label: '基本信息' },
    { key: 'modules', label: '模块设置' },
    { key: 'shortcuts', label: '快捷键' },
    { key: 'theme', label: '主题设置' },
    { key: 'widgets', label: '桌面小组件' },
    { key: 'about', label: '关于我们' },
  ];
  // The dock's short labels, spelled out where the module list has room.
  var FULL_NAMES = { pomodoro: '番茄钟' };
  var BUILT_IN_FAQ = [
    { id: 'lose', q: '数据会丢吗？', a: '每次改动都会立刻存到本机，登录后自动同步到云端；换设备用同一账号登录即可恢复。' },
    { id: 'offline', q: '断网还能用吗？', a: '能。断网时的改动先存在本机，联网后自动补传到云端，不需要手动点同步。' },
    { id: 'password', q: '忘了密码怎么办？', a: '在登录页走「忘记密码」，用手机验证码就能重设；也可以只用验证码登录。' },
  ];

  function text(v) { return typeof v === 'string' ? v.trim() : v == null ? '' : String(v).trim(); }

  function isTab(key) { return TABS.some(function (t) { return t.key === key; }); }
  // The module list in the frame's catalogue order ({id, label, icon} entries).
  function modules(catalog) {
    return catalog.map(function (e) { return { id: e.id, name: FULL_NAMES[e.id] || e.label, icon: e.icon }; });
  }
  function moduleInfo(list, id) {
    for (var i = 0; i < list.length; i++) if (list[i].id === id) return list[i];
    return { id: id, name: String(id), icon: 'grid' };
  }
  function unusedModules(list, dockIds) {
    return list.filter(function (m) { return dockIds.indexOf(m.id) === -1; });
  }

  // Removing the last module is refused; adding one already there changes nothing.
  function removeFromDock(ids, id) {
    if (ids.length <= 1) return { ok: false, ids: ids.slice() };
    return { ok: true, ids: ids.filter(function (x) { return x !== id; }) };
  }
  function addToDock(ids, id) {
    return ids.indexOf(id) === -1 ? ids.concat([id]) : ids.slice();
  }
  // Moves `id` before `target`, or after it when `after`.
  function moveInDock(ids, id, target, after) {
    if (id === target || ids.indexOf(id) === -1 || ids.indexOf(target) === -1) return ids.slice();
    var rest = ids.filter(function (x) { return x !== id; });
    var at = rest.indexOf(target) + (after ? 1 : 0);
    rest.splice(at, 0, id);
    return rest;
  }

  // What the my-info tab shows. Signed out, the synced `mine` record is never shown: it may
  // still hold the previous account's nickname and numbers.
  function identity(signedIn, profile, mine, shortOf, mask, dateOf) {
    var p = signedIn && profile ? profile : {};
    var m = signedIn && mine ? mine : {};
    var uid = text(p.uid);
    var phone = text(p.phone);
    var shortId = text(m.shortId) || (uid ? shortOf(uid) : '');
    var created = Number(p.createdAt) > 0 ? dateOf(Number(p.createdAt)) : '';
    var phoneShown = phone ? mask(phone) : text(m.phoneMasked);
    return {
      signedIn: !!signedIn,
      name: signedIn ? text(m.nickname) || '已登录' : '未登录',
      nickname: text(m.nickname),
      avatar: text(m.avatar),
      shortId: shortId || '—',
      shortIdTitle: uid,
      created: created || '—',
      phone: phoneShown || '未绑定',
      phoneTitle: phone,
      phoneKnown: !!phoneShown,
      hasPassword: !!(signedIn && p.hasPassword),
      phoneMasked: phone ? mask(phone) : '',
    };
  }

  function sliderFill(value, min, max) {
    var v = Math.min(max, Math.max(min, Number(value)));
    return ((v - min) / (max - min)) * 100;
  }

  // Contact rows of the support catalogue, each only with a value.
  function supportRows(support) {
    var s = support || {};
    return [
      { key: 'site', label: '官网', value: text(s.siteUrl) },
      { key: 'phone', label: '电话', value: text(s.phone) },
      { key: 'qq', label: '客服QQ', value: text(s.qq) },
      { key: 'work', label: '工作时间', value: text(s.workTime) },
    ].filter(function (r) { return r.value; });
  }
  function telAddress(phone) { return 'tel:' + String(phone).replace(/\s+/g, ''); }

  function paragraphs(body) {
    return String(body == null ? '' : body).split(/\r?\n/).map(function (l) { return l.trim(); }).filter(Boolean);
  }
  // The FAQ entries of the legal catalogue with a question; the built-in three without any.
  function faqEntries(legal) {
    var list = legal && Array.isArray(legal.faq) ? legal.faq : [];
    var kept = list.filter(function (e) { return e && typeof e === 'object' && text(e.q); })
      .map(function (e) { return { id: text(e.id), q: text(e.q), a: text(e.a) }; });
    return kept.length ? kept : BUILT_IN_FAQ.map(function (e) { return Object.assign({}, e); });
  }
  // The policy document of `kind` ("privacy" or "terms") in the legal catalogue.
  function policy(kind, legal) {
    var l = legal || {};
    var privacy = kind === 'privacy';
    return {
      title: text(privacy ? l.privacyTitle : l.termsTitle) || (privacy ? '隐私政策' : '用户协议'),
      lines: paragraphs(privacy ? l.privacyBody : l.termsBody),
    };
  }

  window.KS_USERCENTER_MODEL = {
    TABS: TABS, BUILT_IN_FAQ: BUILT_IN_FAQ,
    isTab: isTab, modules: modules, moduleInfo: moduleInfo, unusedModules: unusedModules,
    removeFromDock: removeFromDock, addToDock: addToDock, moveInDock: moveInDock,
    identity: identity, sliderFill: sliderFill, supportRows: supportRows, telAddress: telAddress,
    paragraphs: paragraphs, faqEntries: faqEntries, policy: policy,
  };
})();
