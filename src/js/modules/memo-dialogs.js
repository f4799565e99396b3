// uses: KS_UTIL, KS_UI, KS_VIEW, KS_DD, KS_ACTIONS, KS_RICH_TEXT, KS_MEMO_MODEL, KS_TODO_FRIENDS; optional: KS_BRIDGE
// The notes module's dialogs and panels: folder add/edit, the share dialog, the link
// dialog, the details panel and the Markdown export. Publishes KS_MEMO_DIALOGS.
(function () {
  'use strict';

  var html = KS_VIEW.html;
  var PERM_LABEL = { member: '成员', readonly: '只读' };

  // ---------- folder dialog ----------
  // `ctx`: {local, save(), redraw()}; `cat` the edited folder (edit) or null (add, with
  // `parent` preset).
  function openCategory(ctx, cat, parent) {
    var editing = !!cat;
    var others = ctx.local.cats.filter(function (c) { return !editing || c.id !== cat.id; });
    var preset = editing ? cat.parent : (parent || '');
    var members = KS_MEMO_MODEL.metaOf(ctx.local, 'cat:' + (editing ? cat.id : '')).members.slice(0, 3);
    var body = html`<div class="mcat-form">
<input class="mcat-input" type="text" placeholder="输入目录名称" value="${editing ? cat.name : ''}">
<label class="mcat-row"><span>父清单</span><select class="mcat-parent"><option value="">不选择</option>${others.map(function (c) {
      return html`<option value="${c.id}"${c.id === preset ? html` selected` : ''}>${c.name}</option>`;
    })}</select></label>
<div class="mcat-row"><span>协作成员</span><span class="mcat-members">${members.length ? members.map(function (m) {
      return html`<span class="mshare-avatar">${String((m && m.name) || '?').charAt(0)}</span>`;
    }) : html`<span class="mcat-none">尚未添加</span>`}</span><button type="button" class="mcat-add" title="添加共享人">${KS_VIEW.iconHtml('plus', 14)}</button></div>
<button type="button" class="btn primary mcat-ok">确定</button></div>`;
    KS_UI.openModal({
      title: editing ? '编辑目录' : '添加目录', cls: 'memo-dlg', width: 560, hideFoot: true, bodyHtml: body,
      onReady: function (box, close) {
        var name = box.querySelector('.mcat-input');
        function ok() {
          var n = name.value.trim();
          if (!n) { KS_UI.toast('先给目录起个名字'); return; }
          var p = box.querySelector('.mcat-parent').value;
          if (editing) {
            ctx.local.cats = ctx.local.cats.map(function (c) { return c.id === cat.id ? { id: c.id, name: n, parent: p } : c; });
            KS_UI.toast('已保存');
          } else {
            ctx.local.cats = ctx.local.cats.concat([{ id: 'c' + KS_ACTIONS.uid(), name: n, parent: p }]);
            KS_UI.toast('已添加目录');
          }
          KS_MEMO_MODEL.writeLocal(ctx.local, 'cats');
          close();
          ctx.redraw();
        }
        box.querySelector('.mcat-ok').addEventListener('click', ok);
        name.addEventListener('keydown', function (e) {
          if (e.key === 'Enter' && !e.isComposing && e.keyCode !== 229) { e.preventDefault(); ok(); }
        });
        box.querySelector('.mcat-add').addEventListener('click', function () { openShare(ctx); });
      },
    });
  }

  // ---------- share dialog ----------
  function personName(f) { return String((f && f.name) || KS_TODO_FRIENDS.label(f)); }
  function shareListHtml(people) {
    function section(perm) {
      var rows = people.filter(function (p) { return p.perm === perm; });
      return html`<div class="mshare-sec"><div class="mshare-head">已加入协作</div>${rows.length ? rows.map(function (p) {
        var src = p.avatar ? KS_UI.resolveAssetUrl(p.avatar) : null;
        return html`<div class="mshare-row">${src ? html`<img class="mshare-avatar" src="${src}" alt="">` : html`<span class="mshare-avatar">${p.name.charAt(0)}</span>`}<span class="mshare-name">${p.name}</span><span class="mshare-perm">${PERM_LABEL[p.perm]}</span></div>`;
      }) : html`<div class="mshare-empty">暂无协作，现在添加</div>`}</div>`;
    }
    return html`${section('member')}${section('readonly')}`;
  }
  // The friend list is fetched once per mount (`ctx.friends` holds the promise).
  function friends(ctx) {
    if (!ctx.friends) {
      ctx.friends = KS_TODO_FRIENDS.load().then(function (l) { return Array.isArray(l) ? l : []; }, function () { return []; });
    }
    return ctx.friends;
  }
  function openShare(ctx) {
    var people = [];
    var perm = 'member';
    var body = html`<div class="mshare-form"><div class="mshare-input"><input class="mshare-q" type="text" placeholder="输入邮箱、昵称查找用户"><button type="button" class="mshare-permbtn"><span>成员</span>${KS_VIEW.iconHtml('chevronDown', 12)}</button></div>
<button type="button" class="btn primary mshare-ok">确定</button><div class="mshare-list">${shareListHtml(people)}</div></div>`;
    KS_UI.openModal({
      title: '添加共享人', cls: 'memo-dlg', width: 560, hideFoot: true, bodyHtml: body,
      onReady: function (box) {
        var q = box.querySelector('.mshare-q');
        var permBtn = box.querySelector('.mshare-permbtn');
        function ok() {
          var t = q.value.trim();
          if (!t) { KS_UI.toast('先填邮箱或昵称'); return; }
          var lower = t.toLowerCase();
          if (people.some(function (p) { return p.name.toLowerCase() === lower; })) { KS_UI.toast('这个人已经在列表里了'); return; }
          friends(ctx).then(function (list) {
            var hit = list.filter(function (f) { return personName(f).toLowerCase().indexOf(lower) >= 0; })[0];
            if (!hit) {
              KS_UI.toast(list.length ? '没有找到匹配的用户（只找得到你邀请过的好友）' : '查不到用户：需要登录后才好按昵称检索');
              return;
            }
            people.push({ name: personName(hit), avatar: hit.avatar || '', perm: perm });
            q.value = '';
            KS_VIEW.setHtml(box.querySelector('.mshare-list'), shareListHtml(people));
            KS_UI.toast('已加入本机协作列表');
          });
        }
        box.querySelector('.mshare-ok').addEventListener('click', ok);
        q.addEventListener('keydown', function (e) {
          if (e.key === 'Enter' && !e.isComposing && e.keyCode !== 229) { e.preventDefault(); ok(); }
        });
        permBtn.addEventListener('click', function () {
          KS_DD.open(permBtn, [
            { key: 'member', label: '成员', note: '可创建编辑数据', active: perm === 'member' },
            { key: 'readonly', label: '只读', note: '不能编辑数据', active: perm === 'readonly' },
          ], { onPick: function (k) { perm = k; permBtn.firstChild.textContent = PERM_LABEL[k]; } });
        });
      },
    });
  }

  // ---------- link dialog ----------
  // Calls `done(href)` with an accepted address; an address of another scheme is refused.
  function openLink(done) {
    KS_UI.openModal({
      title: '插入链接', width: 420, okLabel: '插入',
      bodyHtml: html`<label class="field"><span>链接地址</span><input class="mlink-url" type="text" placeholder="https://"></label>`,
      onOk: function (box) {
        var raw = box.querySelector('.mlink-url').value.trim();
        if (!raw) { KS_UI.toast('先填个地址'); return false; }
        var href = KS_RICH_TEXT.linkHref(raw);
        if (!href) { KS_UI.toast('只能插入 http、https 或 mailto 链接'); return false; }
        done(href);
        return true;
      },
    });
  }

  // ---------- details panel ----------
  // `ctx`: {local, memo, onCat(catId), onExport()}.
  function openDetails(anchor, ctx) {
    var m = ctx.memo;
    var cur = KS_MEMO_MODEL.catOf(ctx.local, m.id);
    var panelHtml = html`<div class="mdet">
<div class="mdet-row"><span>所属目录</span><span class="mdet-val">${KS_VIEW.iconHtml('folder', 14)}<select class="mdet-cat"><option value="">不选择</option>${ctx.local.cats.map(function (c) {
      return html`<option value="${c.id}"${c.id === cur ? html` selected` : ''}>${c.name}</option>`;
    })}</select></span></div>
<div class="mdet-row"><span>创建于</span><span class="mdet-val">${KS_MEMO_MODEL.detailTime(m.created)}</span></div>
<div class="mdet-row"><span>最后修改</span><span class="mdet-val">${KS_MEMO_MODEL.detailTime(m.updated)}</span></div>
<div class="mdet-row"><span>导出数据</span><button type="button" class="btn mdet-export">导出为 Markdown</button></div></div>`;
    KS_DD.openPanel(anchor, {
      cls: 'mdet-panel', html: panelHtml,
      onReady: function (node) {
        node.style.width = '310px';
        node.querySelector('.mdet-cat').addEventListener('change', function (e) { KS_DD.closeAll(); ctx.onCat(e.target.value); });
        node.querySelector('.mdet-export').addEventListener('click', function () { KS_DD.closeAll(); ctx.onExport(); });
      },
    });
  }

  // ---------- Markdown export ----------
  // Through the save dialog and the host's export writer; a page without the host takes a
  // download. Resolves to 'saved', 'cancelled' or 'failed'; only a saved file is announced.
  function save(name, text) {
    var bridge = window.KS_BRIDGE;
    if (!bridge || typeof bridge.saveDialog !== 'function' || typeof bridge.invoke !== 'function') {
      return KS_UTIL.downloadText(name, text, 'text/markdown;charset=utf-8').then(function (r) { return r.outcome; });
    }
    return Promise.resolve()
      .then(function () { return bridge.saveDialog({ defaultPath: name, filters: [{ name: 'Markdown', extensions: ['md'] }] }); })
      .then(function (path) {
        if (!path) return 'cancelled';
        return bridge.invoke('write_export_file', { path: String(path), contents: text }).then(function () { return 'saved'; });
      });
  }
  function exportMarkdown(m, catName) {
    return save(KS_MEMO_MODEL.exportName(m.title), KS_MEMO_MODEL.markdown(m, catName))
      .catch(function (e) { console.error('[memo]', e); return 'failed'; })
      .then(function (outcome) {
        if (outcome === 'saved') KS_UI.toast('已导出');
        else if (outcome === 'failed') KS_UI.toast('导出失败');
        return outcome;
      });
  }

  window.KS_MEMO_DIALOGS = {
    openCategory: openCategory, openShare: openShare, openLink: openLink, openDetails: openDetails,
    exportMarkdown: exportMarkdown,
  };
})();
