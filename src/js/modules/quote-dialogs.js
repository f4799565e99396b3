// uses: KS_UTIL, KS_UI, KS_VIEW, KS_ACTIONS, KS_QUOTE_MODEL; optional: KS_BRIDGE
// The daily quote's dialogs: submitting or editing a sentence, deleting one, and sharing
// with the copied text and the saved picture.
(function () {
  'use strict';

  var html = KS_VIEW.html;
  var Q = function () { return KS_QUOTE_MODEL; };

  function openSubmission(existing) {
    KS_UI.openModal({
      title: existing ? '编辑这条投稿' : '投稿每日一句', width: 460, okLabel: existing ? '保存' : '投稿',
      bodyHtml: String(html`<label class="field"><span class="field-label">句子</span><textarea rows="3" maxlength="500" placeholder="写下你的句子" data-q="text">${existing ? existing.text : ''}</textarea></label><label class="field"><span class="field-label">署名</span><input maxlength="20" placeholder="署名（留空为匿名）" data-q="author" value="${existing ? existing.author || '' : ''}"></label>`),
      onOk: function (box) {
        var text = box.querySelector('[data-q="text"]').value;
        var author = box.querySelector('[data-q="author"]').value.trim();
        if (!text.trim()) { KS_UI.toast('请写下你的句子'); return false; }
        if (existing) {
          KS_ACTIONS.updateUserQuote(existing.id, text, author);
          KS_UI.toast('已保存修改');
        } else {
          KS_ACTIONS.addUserQuote(text, author);
          KS_UI.toast('投稿成功，已加入「换一句」随机池');
        }
        return true;
      },
    });
  }

  function confirmDelete(q) {
    var chars = Array.from(q.text);
    var head = chars.slice(0, 30).join('') + (chars.length > 30 ? '…' : '');
    KS_UI.confirm({ title: '删除投稿', body: '确定要删除这条投稿吗？\n「' + head + '」', okLabel: '删除', danger: true }).then(function (yes) {
      if (!yes) return;
      KS_ACTIONS.deleteUserQuote(q.id);
      KS_UI.toast('已删除这条投稿');
    });
  }

  function blobBase64(blob) {
    return new Promise(function (resolve, reject) {
      var reader = new FileReader();
      reader.onload = function () { resolve(String(reader.result).replace(/^data:[^,]*,/, '')); };
      reader.onerror = function () { reject(reader.error); };
      reader.readAsDataURL(blob);
    });
  }
  function pictureBlob(url, servicePicture) {
    var local = Q().isServicePicture(url) ? servicePicture(url) : Promise.resolve(url);
    return local.then(function (u) { return window.fetch(u); }).then(function (res) {
      if (!res.ok) throw new Error('HTTP ' + res.status);
      return res.blob();
    });
  }
  // In the host: its save dialog, then the bytes written to the chosen path. In a browser: a
  // download. Resolves to 'saved', 'downloaded', 'cancelled' or 'failed'.
  function savePicture(name, url, servicePicture) {
    var bridge = window.KS_BRIDGE;
    var host = bridge && typeof bridge.saveDialog === 'function' && typeof bridge.invoke === 'function';
    return pictureBlob(url, servicePicture).then(function (blob) {
      if (!host) return KS_UTIL.downloadBlob(name, blob).then(function (r) { return r.outcome === 'saved' ? 'downloaded' : r.outcome; });
      return bridge.saveDialog({ defaultPath: name, filters: [{ name: 'JPEG', extensions: ['jpg', 'jpeg'] }] }).then(function (path) {
        if (!path) return 'cancelled';
        return blobBase64(blob).then(function (b64) {
          return bridge.invoke('write_export_binary', { path: String(path), base64: b64 });
        }).then(function () { return 'saved'; });
      });
    }).catch(function (e) { console.error('[quote]', e); return 'failed'; });
  }

  function openShare(q, servicePicture) {
    var url = q.image && q.image.trim() ? Q().pictureUrl(q.image) : '';
    if (url === Q().DEFAULT_PICTURE && !/assets\//.test(q.image)) url = '';
    KS_UI.openModal({
      title: '分享每日一句', width: 460, okLabel: '完成', hideCancel: true,
      bodyHtml: String(html`<div class="qt-share-card"><p class="qt-share-mark">Kestrin待办 · 每日一句</p><p class="qt-text" data-no-i18n>${q.text}</p>${Q().showsAuthor(q) ? html`<p class="qt-author" data-no-i18n>—— ${q.author.trim()}</p>` : ''}${url ? html`<img alt="" data-pic="${url}" data-hide-failed>` : ''}</div>
<div class="qt-share-acts"><button type="button" class="btn" data-share="copy">复制文案</button>${url ? html`<button type="button" class="btn" data-share="save">保存配图</button>` : ''}</div><p class="tt-hint">复制文案可直接粘贴给好友或发到社交平台。</p>`),
      onReady: function (box) {
        var img = box.querySelector('img[data-pic]');
        if (img) {
          img.addEventListener('error', function () { img.hidden = true; });
          var shown = Q().isServicePicture(url) ? servicePicture(url) : Promise.resolve(url);
          shown.then(function (u) { img.src = u; }, function () { img.hidden = true; });
        }
        box.addEventListener('click', function (e) {
          var b = e.target.closest('[data-share]');
          if (!b) return;
          if (b.getAttribute('data-share') === 'copy') {
            KS_UI.copyText(Q().shareText(q), '已复制到剪贴板');
            return;
          }
          savePicture('kestrin-quote-' + KS_UTIL.today() + '.jpg', url, servicePicture).then(function (outcome) {
            if (outcome === 'saved') KS_UI.toast('配图已保存');
            else if (outcome === 'downloaded') KS_UI.toast('配图已开始下载');
            else if (outcome === 'failed') KS_UI.toast('配图保存失败，请稍后再试');
          });
        });
      },
    });
  }
  window.KS_QUOTE_DIALOGS = { openSubmission: openSubmission, confirmDelete: confirmDelete, openShare: openShare };
})();
