// Project dialogs of the task list: create, edit and add a sub-list; the delete
// confirmation; and the project share dialog (collaborators, inviting friends, invite code
// and link). Publishes KS_TODO_DIALOGS.
(function () {
  'use strict';

  function M() { return window.KS_TODO_MODEL; }
  function text(v) { return v == null ? '' : String(v); }
  function trim(v) { return text(v).trim(); }
  function isObj(v) { return v !== null && typeof v === 'object' && !Array.isArray(v); }
  function editor() { return window.KS_TASK_EDITOR; }

  function payload() {
    var s = window.KS_STORE;
    return s && typeof s.read === 'function' ? s.read() || {} : {};
  }

  function moduleState() {
    var mod = window.KS_MODULES && window.KS_MODULES.todo;
    return mod && typeof mod.state === 'function' ? mod.state() : M().createState();
  }

  function refresh() {
    var mod = window.KS_MODULES && window.KS_MODULES.todo;
    if (mod && typeof mod.refresh === 'function') mod.refresh();
  }

  function accents() {
    var t = window.KS_THEME;
    return t && Array.isArray(t.ACCENT_LIST) ? t.ACCENT_LIST : [];
  }

  // ---------- project dialog ----------
  // opts: {} new top-level project, {parent} new sub-list, {edit: name} edit.
  function openProject(opts) {
    var o = opts || {};
    var p = payload();
    var m = M();
    var editing = o.edit != null ? trim(o.edit) : '';
    var style = editing ? m.styleOf(p, editing) || {} : {};
    var chosen = {
      icon: editing ? Math.max(0, m.PROJECT_ICONS.indexOf(m.projectIcon(style.icon))) : 0,
      color: editing ? trim(style.color) : '',
    };
    var locked = editing && m.childrenOf(p, editing).length > 0;
    var parent = editing ? m.parentOf(p, editing) : trim(o.parent);
    var choices = locked ? [] : m.parentChoices(p, editing);

    var iconsHtml = m.PROJECT_ICONS.map(function (name, i) {
      return '<button type="button" class="pd-icon' + (i === chosen.icon ? ' active' : '') + '" data-icon="' + i + '" title="图标 ' + (i + 1) + '">' + KS_UI.icon(name, 18) + '</button>';
    }).join('');
    var swatches = accents().map(function (a) {
      var hex = text(a.color);
      return '<button type="button" class="pd-swatch' + (chosen.color.toLowerCase() === hex.toLowerCase() ? ' active' : '') + '" data-color="' + KS_UTIL.esc(hex) +
        '" title="' + KS_UTIL.esc(a.name) + '" style="background:' + KS_UTIL.esc(hex) + '"></button>';
    }).join('') + '<button type="button" class="pd-swatch follow' + (chosen.color ? '' : ' active') + '" data-color="" title="跟随主题">跟随主题</button>';
    var options = '<option value="">无（顶级项目）</option>' + choices.map(function (n) {
      return '<option value="' + KS_UTIL.esc(n) + '"' + (n === parent ? ' selected' : '') + '>' + KS_UTIL.esc(n) + '</option>';
    }).join('');

    var body = '<div class="field"><label>项目名称</label><input type="text" class="pd-name" maxlength="20" placeholder="如：工作 / 产品 / 合规" value="' + KS_UTIL.esc(editing) + '"></div>' +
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
        var state = moduleState();
        var r = editing ? m.updateProject(state, editing, input) : m.createProject(state, input);
        if (!r.ok) {
          KS_UI.toast(r.reason === 'exists' ? '这个项目已经有了' : r.reason === 'empty' ? '先写个项目名' : '这个项目已经不在了');
          return r.reason === 'missing' ? undefined : false;
        }
        refresh();
        KS_UI.toast(editing ? '已保存' : '已创建');
        return undefined;
      },
    });
  }

  // ---------- delete ----------
  function confirmDelete(name) {
    var p = payload();
    var m = M();
    var n = m.taskCountOfProject(p, name);
    var kids = m.childrenOf(p, name).length;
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
        m.deleteProject(moduleState(), name);
        refresh();
        KS_UI.toast('已删除');
      },
    });
  }

  // ---------- share ----------
  function cloud() { return window.KS_CLOUD; }
  function cloudCall(name, arg) {
    var c = cloud();
    if (!c || typeof c[name] !== 'function') return undefined;
    try { return c[name](arg); } catch (e) { return undefined; }
  }

  function inviteCode() {
    var inv = payload().invite;
    if (isObj(inv) && trim(inv.code)) return trim(inv.code);
    var mine = isObj(payload().mine) ? payload().mine : {};
    var st = cloudCall('status');
    var uid = trim(mine.uid) || (st && trim(st.uid)) || '';
    return uid ? trim(cloudCall('inviteCodeFor', uid)) : '';
  }

  function ownName() {
    var mine = isObj(payload().mine) ? payload().mine : {};
    return trim(mine.nickname) || trim(cloudCall('getAccountUser')) || '我';
  }

  function openShare(name) {
    var ed = editor();
    if (!cloudCall('isAccount')) { if (ed) ed.openLogin(); return null; }
    var m = M();
    var project = trim(name);
    var local = { friends: null, failed: false, ticked: [], site: '' };

    function membersHtml() {
      var me = ownName();
      return '<div class="sd-row"><i class="te-avatar">' + KS_UTIL.esc(Array.from(me)[0]) + '</i><span class="sd-name">' + KS_UTIL.esc(me) + '</span><span class="sd-role">创建者</span></div>' +
        m.members(payload(), project).map(function (mem, i) {
          var label = trim(mem.name) || '成员';
          return '<div class="sd-row"><i class="te-avatar">' + KS_UTIL.esc(Array.from(trim(mem.name) || '友')[0]) + '</i><span class="sd-name">' + KS_UTIL.esc(label) + '</span>' +
            '<span class="sd-role">协作者</span><button type="button" class="btn sm" data-remove="' + (i + 1) + '" title="移出协作">移除</button></div>';
        }).join('');
    }

    function friendsHtml() {
      if (local.friends === null) return '<div class="hint">' + (local.failed ? '网络不可用，稍后再试' : '正在加载好友列表…') + '</div>';
      if (!local.friends.length) return '<div class="hint">还没有好友，去「好友管理」添加</div>';
      var have = m.memberUids(payload(), project);
      var rest = local.friends.filter(function (f) { return have.indexOf(trim(f.uid)) === -1; });
      if (!rest.length) return '<div class="hint">好友都已在协作名单里</div>';
      return rest.map(function (f) {
        var uid = trim(f.uid);
        return '<label class="te-friend"><input type="checkbox" value="' + KS_UTIL.esc(uid) + '"' + (local.ticked.indexOf(uid) !== -1 ? ' checked' : '') + '>' +
          '<span class="te-friend-name">' + KS_UTIL.esc(ed.friendLabel(f)) + '</span><span class="te-friend-sub">' + KS_UTIL.esc(ed.friendSub(f)) + '</span></label>';
      }).join('');
    }

    function linkText(code) {
      if (!local.site) return '未配置官网地址，先用邀请码';
      return local.site + '/?ref=' + code;
    }

    function shareHtml() {
      var code = inviteCode();
      return '<div class="sd-kv"><span>邀请码</span><b class="sd-code">' + KS_UTIL.esc(code || '生成中…') + '</b>' +
        '<button type="button" class="btn sm" data-copy="code"' + (code ? '' : ' disabled') + '>' + KS_UI.icon('copy', 14) + '</button></div>' +
        '<div class="sd-kv"><span>邀请链接</span><b class="sd-link">' + KS_UTIL.esc(linkText(code)) + '</b>' +
        '<button type="button" class="btn sm" data-copy="link"' + (local.site && code ? '' : ' disabled') + '>' + KS_UI.icon('copy', 14) + '</button></div>';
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
      return Promise.resolve()
        .then(function () { return cloud().api('GET', '/invite/friends'); })
        .then(function (r) {
          if (!r || !r.ok) throw new Error('friends');
          local.friends = Array.isArray(r.friends) ? r.friends.filter(isObj) : [];
        })
        .catch(function () { local.friends = null; local.failed = true; })
        .then(redraw);
    }

    function onFriendsChanged() {
      if (!node || !node.isConnected) { document.removeEventListener('ks:friends-changed', onFriendsChanged); return; }
      loadFriends();
    }

    function addTicked() {
      if (!local.ticked.length) { KS_UI.toast('先勾选要邀请的好友'); return; }
      var chosen = (local.friends || []).filter(function (f) { return local.ticked.indexOf(trim(f.uid)) !== -1; })
        .map(function (f) { return { uid: trim(f.uid), name: ed.friendLabel(f) }; });
      var n = m.addMembers(project, chosen);
      if (!n) { KS_UI.toast('所选好友已在协作名单里'); return; }
      local.ticked = [];
      redraw();
      KS_UI.toast('已邀请 ' + n + ' 位好友协作');
    }

    function removeAt(index) {
      var list = m.members(payload(), project);
      var mem = list[index - 1];
      if (!mem) return;
      var freed = m.removeMember(project, trim(mem.uid));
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
          var v = e.target.value;
          if (e.target.checked) { if (local.ticked.indexOf(v) === -1) local.ticked.push(v); } else local.ticked = local.ticked.filter(function (u) { return u !== v; });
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
      .then(function () { return cloud().api('GET', '/catalog/support'); })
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
