// uses: KS_UTIL, KS_UI, KS_VIEW; optional: KS_STORE
// Tells the user, once, that stored data could not be read and was kept aside by the store,
// and saves every kept copy as one file for support. Publishes KS_UNREADABLE.
(function () {
  'use strict';

  // Through optional lookups: a store without these members has kept nothing aside.
  function copies() { return KS_UTIL.callOptional('KS_STORE', 'keptAside') || []; }
  function keptThisLoad() { return KS_UTIL.callOptional('KS_STORE', 'keptThisLoad') || []; }

  // One JSON object from side key to the kept text, exactly as it was stored.
  function exportCopies() {
    var all = {};
    copies().forEach(function (c) { all[c.key] = c.text; });
    var name = 'kestrin-unreadable-' + KS_UTIL.today() + '.json';
    return KS_UTIL.downloadText(name, JSON.stringify(all, null, 2), 'application/json;charset=utf-8').then(function (r) {
      if (r.outcome === 'saved') KS_UI.toast('已导出无法读取的数据副本');
      else if (r.outcome === 'failed') KS_UI.toast('导出失败' + (r.message ? '：' + r.message : ''));
      return r.outcome;
    });
  }

  function bodyHtml(keys) {
    var html = KS_VIEW.html;
    return String(KS_VIEW.join([
      html`<p class="dlg-text">这台电脑上保存的数据有一部分无法读取（可能已损坏）。原内容已原样另存，没有删除；现在先用能读取的部分继续，连上服务端后会重新拉取云端的数据。</p>`,
      html`<p class="dlg-text">可以导出一份副本交给客服帮助恢复；以后也可以在「导出数据」里再次导出。另存位置：</p>`,
      html`<ul class="unreadable-keys">${keys.map(function (k) { return html`<li>${k}</li>`; })}</ul>`,
    ]));
  }

  function announce() {
    var keys = keptThisLoad();
    if (!keys.length) return false;
    KS_UI.openModal({
      title: '本机数据有一部分无法读取',
      bodyHtml: bodyHtml(keys),
      okLabel: '导出副本',
      cancelLabel: '知道了',
      onOk: function () { exportCopies(); },
    });
    return true;
  }

  window.KS_UNREADABLE = { announce: announce, exportCopies: exportCopies, count: function () { return copies().length; } };

  // After the frame has drawn, so the dialog opens over the application.
  function later() { setTimeout(announce, 0); }
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', later);
  else later();
})();
