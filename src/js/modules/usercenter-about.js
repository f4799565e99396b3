// uses: KS_UTIL, KS_UI, KS_VIEW, KS_USERCENTER_MODEL; optional: KS_CLOUD, KS_BRIDGE, KS_UPDATE
// The user center's about tab (KS_UC_ABOUT): the service's support contacts, the update check,
// the policy dialogs and the FAQ dialog, and the one way addresses leave the application.
(function () {
  'use strict';

  var h = KS_VIEW.h;
  var html = KS_VIEW.html;
  var M = KS_USERCENTER_MODEL;
  var support = null;   // the support catalogue, kept for the page's life once fetched

  function configured() {
    try { return !!(window.KS_CLOUD && KS_CLOUD.isConfigured()); } catch (e) { return false; }
  }
  // GET of a catalogue: its member `key`, or null on any failure.
  function catalog(path, key) {
    if (!configured()) return Promise.resolve(null);
    return Promise.resolve().then(function () { return KS_CLOUD.api('GET', path); }).then(function (reply) {
      var v = reply && reply.ok && reply[key];
      return v && typeof v === 'object' ? v : null;
    }, function () { return null; });
  }

  // Addresses (several of them come from the service) leave only through the host, whose link
  // policy decides what may open. A refused one is never loaded inside the application.
  function openExternal(url) {
    var invoke = KS_UTIL.optional('KS_BRIDGE', 'invoke');
    var refused = function (why) {
      console.error('[usercenter] 链接没有打开：', url, why);
      KS_UI.toast('没能打开链接' + (why && why.message ? '：' + why.message : ''));
      return false;
    };
    if (!invoke) return Promise.resolve(refused(new Error('当前环境不能打开外部链接')));
    return Promise.resolve().then(function () { return invoke('open_external', { url: String(url) }); })
      .then(function () { return true; }, refused);
  }

  // ---------- policy and FAQ dialogs ----------
  function openPolicy(kind) {
    return catalog('/catalog/legal', 'legal').then(function (legal) {
      var doc = M.policy(kind, legal);
      if (doc.lines.length) {
        KS_UI.openModal({
          title: doc.title, width: 680, okLabel: '关闭', hideCancel: true, cls: 'uc-policy',
          bodyHtml: String(html`<div class="uc-doc">${doc.lines.map(function (l) { return html`<p>${l}</p>`; })}</div>`),
        });
        return;
      }
      return catalog('/catalog/support', 'support').then(function (s) {
        var url = s && String((kind === 'privacy' ? s.privacyUrl : s.termsUrl) || '').trim();
        if (url) {
          KS_UI.toast('内容以线上页面为准，已在浏览器打开');
          return openExternal(url);
        }
        KS_UI.toast('后端还没有配置《' + doc.title + '》的正文与链接');
      });
    });
  }

  function openFaq() {
    return catalog('/catalog/legal', 'legal').then(function (legal) {
      var items = M.faqEntries(legal);
      KS_UI.openModal({
        title: '常见问题', width: 640, okLabel: '关闭', hideCancel: true, cls: 'uc-faq',
        bodyHtml: String(html`<div class="uc-doc"><h4 class="uc-faq-head">大家都在搜</h4><ol class="uc-faq-list">${items.map(function (e) {
          return html`<li><div class="uc-faq-q">${e.q}</div>${e.a ? html`<div class="uc-faq-a">${e.a}</div>` : ''}</li>`;
        })}</ol></div>`),
      });
    });
  }

  function checkUpdate() {
    var check = KS_UTIL.optional('KS_UPDATE', 'check');
    var failed = function () { KS_UI.toast('检测更新失败，请稍后再试'); };
    if (!check) { failed(); return; }
    Promise.resolve().then(check).then(function (r) { if (r && r.ok === false) failed(); }, failed);
  }

  // ---------- drawing ----------
  function contactAction(row) {
    if (row.key === 'site') return function () { openExternal(row.value); };
    if (row.key === 'phone') return function () { openExternal(M.telAddress(row.value)); };
    if (row.key === 'qq') return function () { KS_UI.copyText(row.value, '已复制客服QQ：' + row.value); };
    return null;
  }
  function rowButton(label, value, onClick, key) {
    var inner = [h('span', { class: 'uc-row-label' }, label), value ? h('span', { class: 'uc-row-value' }, value) : null,
      onClick ? KS_VIEW.icon('chevronRight', 16) : null];
    return onClick
      ? h('button', { type: 'button', class: 'uc-row uc-about-row', data: { about: key }, on: { click: onClick } }, inner)
      : h('div', { class: 'uc-row uc-about-row', data: { about: key } }, inner);
  }

  function fillSupport(root) {
    var s = support || {};
    var qr = root.querySelector('.uc-qr');
    var src = s.qrImage ? KS_UI.resolveAssetUrl(String(s.qrImage)) : null;
    if (qr && src) {
      var img = h('img', { alt: '客服二维码', src: src });
      img.addEventListener('error', function () { qr.hidden = true; });
      KS_UI.clear(qr);
      qr.appendChild(img);
      qr.appendChild(h('div', { class: 'uc-qr-cap' }, '微信扫一扫'));
      qr.hidden = false;
    }
    var box = root.querySelector('.uc-contacts');
    if (!box) return;
    KS_UI.clear(box);
    var rows = M.supportRows(s);
    box.hidden = !rows.length;
    rows.forEach(function (r) { box.appendChild(rowButton(r.label, r.value, contactAction(r), r.key)); });
  }

  function build() {
    var root = h('div', { class: 'uc-about' },
      h('div', { class: 'uc-qr', hidden: true }),
      h('div', { class: 'uc-card uc-contacts', hidden: true }),
      h('div', { class: 'uc-card' },
        rowButton('检测更新', '', checkUpdate, 'update'),
        rowButton('隐私政策', '', function () { openPolicy('privacy'); }, 'privacy'),
        rowButton('用户协议', '', function () { openPolicy('terms'); }, 'terms'),
        rowButton('常见问题', '', openFaq, 'faq')));
    if (support) fillSupport(root);
    else {
      catalog('/catalog/support', 'support').then(function (s) {
        if (!s) return;   // not kept: the next showing of the tab asks again
        support = s;
        if (root.isConnected) fillSupport(root);
      });
    }
    return root;
  }

  window.KS_UC_ABOUT = { build: build, openFaq: openFaq, openPolicy: openPolicy, openExternal: openExternal };
})();
