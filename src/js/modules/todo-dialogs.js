// uses: KS_UTIL, KS_STORE, KS_THEME, KS_UI, KS_VIEW, KS_PROJECTS, KS_ACTIONS, KS_TODO_MODEL,
//   KS_TODO_FRIENDS; optional: KS_CLOUD
// Project dialogs of the task list: create, edit and add a sub-list; the delete
// confirmation; and the project share dialog (collaborators, inviting friends, invite code
// and link). Each is handed the task list it works for: `list.state` (its interaction
// state, which a write may move) and `list.redraw()`. Publishes KS_TODO_DIALOGS.
(function () {
  'use strict';

  var SHARE_TEXTS = { loading: '正在加载好友列表…', failed: '网络不可用，稍后再试', none: '还没有好友，去「好友管理」添加' };

  function trim(v) { return KS_UTIL.text(v).trim(); }

  function payload() { return KS_STORE.read(); }

  var html = KS_VIEW.html;

  // ---------- project dialog ----------
  // opts: {} new top-level project, {parent} new sub-list, {edit: name} edit.
  function openProject(opts, list) {
    var o = opts || {};
    var p = payload();
    var projects = KS_PROJECTS;
    var editing = o.edit != null ? trim(o.edit) : '';
    var style = editing ? projects.styleOf(p, editing) || {} : {};
    var chosen = {
      icon: editing ? Math.max(0, projects.ICONS.indexOf(projects.icon(style.icon))) : 0,
      color: editing ? trim(style.color) : '',
    };
    var locked = editing && projects.childrenOf(p, editing).length > 0;
    var parent = editing ? projects.parentOf(p, editing) : trim(o.parent);
    var choices = locked ? [] : projects.parentChoices(p, editing);

    var iconsHtml = projects.ICONS.map(function (name, i) {
      return '<button type="button" class="pd-icon' + (i === chosen.icon ? ' active' : '') + '" data-icon="' + i + '" title="图标 ' + (i + 1) + '">' + KS_UI.icon(name, 18) + '</button>';
    }).join('');
    var swatches = KS_THEME.ACCENT_LIST.map(function (a) {
      var hex = KS_UTIL.text(a.color);
      return '<button type="button" class="pd-swatch' + (chosen.color.toLowerCase() === hex.toLowerCase() ? ' active' : '') + '" data-color="' + KS_UTIL.esc(hex) +
        '" title="' + KS_UTIL.esc(a.name) + '" style="background:' + KS_UTIL.esc(hex) + '"></button>';
    }).join('') + '<button type="button" class="pd-swatch follow' + (chosen.color ? '' : ' active') + '" data-color="" title="跟随主题">跟随主题</button>';
    var options = '<option value="">无（顶级项目）</option>' + choices.map(function (n) {
      return String(html`<option value="${n}"${n === parent && html` selected`}>${n}</option>`);
    }).join('');

    var body = html`<div class="field"><label>项目名称</label><input type="text" class="pd-name" maxlength="20" placeholder="如：工作 / 产品 / 合规" value="${editing}"></div>` +
      '<div class="field"><label>图标</label><div class="pd-icons">' + iconsHtml + '</div></div>' +
      '<div class="field"><label>主题配色</label><div class="pd-swatches">' + swatches + '</div></div>' +
      '<div class="field"><label>父级清单' + (locked ? '（它下面有子清单，不能再挂到别的项目下）' : '') + '</label>' +
      '<select class="pd-parent"' + (locked ? ' disabled' : '') + '>' + options + '</select></div>';

    var title = editing ? '编辑项目' : (o.parent ? '添加子清单' : '新建项目');
    return KS_UI.openModal({
      title: title,
      okLabel: editing ? '保存' : '创建',
      cls: 'project-dialog',
      bodyHtml: body,
      onReady: function (node) {
        node.addEventListener('click', function (e) {
          var ib = e.target.closest('.pd-icon');
          if (ib) {
            chosen.icon = Number(ib.getAttribute('data-icon'));
            node.querySelectorAll('.pd-icon').forEach(function (b) { b.classList.toggle('active', b === ib); });
          }
          var sw = e.target.closest('.pd-swatch');
          if (sw) {
            chosen.color = sw.getAttribute('data-color');
            node.querySelectorAll('.pd-swatch').forEach(function (b) { b.classList.toggle('active', b === sw); });
          }
        });
      },
      onOk: function (node) {
        var input = { name: node.querySelector('.pd-name').value, icon: chosen.icon, color: chosen.color, parent: node.querySelector('.pd-parent').value };
        var r = editing ? KS_ACTIONS.updateProject(editing, input) : KS_ACTIONS.createProject(input);
        if (!r.ok) {
          KS_UI.toast(r.error === 'exists' ? '这个项目已经有了' : r.error === 'empty' ? '先写个项目名' : '这个项目已经不在了');
          return r.error === 'missing' ? undefined : false;
        }
        if (editing) KS_TODO_MODEL.afterProjectRenamed(list.state, editing, r.name);
        else KS_TODO_MODEL.afterProjectCreated(list.state, r.name);
        list.redraw();
        KS_UI.toast(editing ? '已保存' : '已创建');
        return undefined;
      },
    });
  }

  // ---------- delete ----------
  function confirmDelete(name, list) {
    var p = payload();
    var n = KS_TODO_MODEL.taskCountOfProject(p, name);
    var kids = KS_PROJECTS.childrenOf(p, name).length;
    var lines = [];
    if (n) lines.push('有 ' + n + ' 条任务挂在这个项目上，删除后它们会变成「默认」。');
    if (kids) lines.push('它下面还有 ' + kids + ' 个子清单，删除后会一并升为顶级项目。');
    if (!lines.length) lines.push('项目下没有任务，可以放心删。');
    return KS_UI.openModal({
      title: '删除项目',
      okLabel: '删除',
      danger: true,
      bodyHtml: '<p class="dlg-text">' + lines.map(KS_UTIL.esc).join('<br>') + '</p>',
      onOk: function () {
        KS_ACTIONS.deleteProject(name);
        KS_TODO_MODEL.afterProjectDeleted(list.state, trim(name));
        list.redraw();
        KS_UI.toast('已删除');
      },
    });
  }

  // ---------- share ----------
  function inviteCode() {
    var inv = payload().invite;
    if (KS_UTIL.isPlainObject(inv) && trim(inv.code)) return trim(inv.code);
    var uid = KS_TODO_FRIENDS.ownUid();
    return uid ? trim(KS_TODO_FRIENDS.cloudCall('inviteCodeFor', uid)) : '';
  }

  function openShare(name) {
    if (!KS_TODO_FRIENDS.signedIn()) { KS_TODO_FRIENDS.openLogin(); return null; }
    var projects = KS_PROJECTS;
    var project = trim(name);
    var local = { friends: null, failed: false, ticked: [], site: '' };

    function membersHtml() {
      var me = KS_TODO_FRIENDS.ownName();
      return String(KS_VIEW.join([
        html`<div class="sd-row"><i class="te-avatar" data-no-i18n>${Array.from(me)[0]}</i><span class="sd-name" data-no-i18n>${me}</span><span class="sd-role">创建者</span></div>`,
        projects.members(payload(), project).map(function (mem, i) {
          var label = trim(mem.name) || '成员';
          return KS_VIEW.join([
            html`<div class="sd-row"><i class="te-avatar" data-no-i18n>${Array.from(trim(mem.name) || '友')[0]}</i><span class="sd-name" data-no-i18n>${label}</span>`,
            html`<span class="sd-role">协作者</span><button type="button" class="btn sm" data-remove="${i + 1}" title="移出协作">移除</button></div>`,
          ]);
        }),
      ]));
    }

    // Friends who are not collaborators yet.
    function friendsHtml() {
      var have = projects.memberUids(payload(), project);
      var rest = local.friends && local.friends.filter(function (f) { return have.indexOf(trim(f.uid)) === -1; });
      if (rest && local.friends.length && !rest.length) return '<div class="hint">好友都已在协作名单里</div>';
      return KS_TODO_FRIENDS.checklistHtml(rest, local.ticked, local.failed, SHARE_TEXTS);
    }

    function linkText(code) {
      if (!local.site) return '未配置官网地址，先用邀请码';
      return local.site + '/?ref=' + code;
    }

    function shareHtml() {
      var code = inviteCode();
      return String(KS_VIEW.join([
        html`<div class="sd-kv"><span>邀请码</span><b class="sd-code">${code || '生成中…'}</b>`,
        html`<button type="button" class="btn sm" data-copy="code"${!code && html` disabled`}>${KS_VIEW.iconHtml('copy', 14)}</button></div>`,
        html`<div class="sd-kv"><span>邀请链接</span><b class="sd-link">${linkText(code)}</b>`,
        html`<button type="button" class="btn sm" data-copy="link"${!(local.site && code) && html` disabled`}>${KS_VIEW.iconHtml('copy', 14)}</button></div>`,
      ]));
    }

    var node = null;
    function redraw() {
      if (!node || !node.isConnected) return;
      node.querySelector('.sd-members').innerHTML = membersHtml();
      node.querySelector('.sd-friends').innerHTML = friendsHtml();
      node.querySelector('.sd-share').innerHTML = shareHtml();
    }

    function loadFriends() {
      local.failed = false;
      return KS_TODO_FRIENDS.load({ fresh: true }).then(function (list) {
        local.friends = list;
        local.failed = list === null;
        redraw();
      });
    }

    function onFriendsChanged() {
      if (!node || !node.isConnected) { document.removeEventListener('ks:friends-changed', onFriendsChanged); return; }
      loadFriends();
    }

    function addTicked() {
      if (!local.ticked.length) { KS_UI.toast('先勾选要邀请的好友'); return; }
      var chosen = (local.friends || []).filter(function (f) { return local.ticked.indexOf(trim(f.uid)) !== -1; })
        .map(function (f) { return { uid: trim(f.uid), name: KS_TODO_FRIENDS.label(f) }; });
      var n = KS_ACTIONS.addProjectMembers(project, chosen);
      if (!n) { KS_UI.toast('所选好友已在协作名单里'); return; }
      local.ticked = [];
      redraw();
      KS_UI.toast('已邀请 ' + n + ' 位好友协作');
    }

    function removeAt(index) {
      var mem = projects.members(payload(), project)[index - 1];
      if (!mem) return;
      var freed = KS_ACTIONS.removeProjectMember(project, trim(mem.uid));
      redraw();
      KS_UI.toast(freed ? '已移出，' + freed + ' 条子任务回到待指派' : '已移出该协作成员');
    }

    var modal = KS_UI.openModal({
      title: '项目协同共享 · ' + project,
      width: 460,
      hideFoot: true,
      cls: 'share-dialog',
      bodyHtml: '<div class="sd-section"><div class="field-label">协作者</div><div class="sd-members"></div></div>' +
        '<div class="sd-section"><div class="field-label">邀请好友</div><div class="sd-friends"></div>' +
        '<button type="button" class="btn primary sm sd-add">添加选中好友</button></div>' +
        '<div class="sd-section"><div class="field-label">分享项目</div><div class="sd-share"></div></div>',
      onReady: function (n) {
        node = n;
        n.addEventListener('change', function (e) {
          if (!e.target.closest('.sd-friends')) return;
          local.ticked = KS_TODO_FRIENDS.toggleTicked(local.ticked, e.target);
        });
        n.addEventListener('click', function (e) {
          if (e.target.closest('.sd-add')) { addTicked(); return; }
          var rm = e.target.closest('[data-remove]');
          if (rm) { removeAt(Number(rm.getAttribute('data-remove'))); return; }
          var cp = e.target.closest('[data-copy]');
          if (cp && !cp.disabled) {
            var code = inviteCode();
            if (cp.getAttribute('data-copy') === 'code') KS_UI.copyText(code, '邀请码已复制');
            else KS_UI.copyText(linkText(code), '邀请链接已复制');
          }
        });
      },
    });
    redraw();
    document.addEventListener('ks:friends-changed', onFriendsChanged);
    loadFriends();
    Promise.resolve()
      .then(function () { return KS_CLOUD.api('GET', '/catalog/support'); })
      .then(function (r) {
        var site = r && r.ok && r.support ? trim(r.support.siteUrl).replace(/\/+$/, '') : '';
        if (site) { local.site = site; redraw(); }
      })
      .catch(function () { /* the hint stays */ });
    return modal;
  }

  window.KS_TODO_DIALOGS = {
    openProject: openProject,
    confirmDelete: confirmDelete,
    openShare: openShare,
  };
})();
