// uses: KS_UTIL, KS_STORE, KS_PROJECTS, KS_ACTIONS_BASE; optional: KS_CLOUD, KS_TASK_SHARE
// Write operations on projects (tags with their styles, parents and members, and the tasks
// that follow them), on theme lines and on the profile and its friend code.
// Publishes KS_ACTIONS_PROJECTS.
(function () {
  'use strict';

  var THEME_LINE_STATUSES = ['active', 'done', 'paused', 'archived'];

  var isPlainObject = KS_UTIL.isPlainObject, text = KS_UTIL.text;
  var B = KS_ACTIONS_BASE;
  var payload = B.payload, now = B.now, trimmed = B.trimmed, asPatch = B.asPatch,
    setKey = B.setKey, overlay = B.overlay, copy = B.copy, merged = B.merged, list = B.list,
    objectField = B.objectField, withId = B.withId, findById = B.findById,
    withoutRecord = B.withoutRecord, uid = B.uid, commit = B.commit, trashWith = B.trashWith,
    trashEntry = B.trashEntry, recordTrace = B.recordTrace;

  // ---- projects ----
  // The project rules (names, styles, parents, members) are KS_PROJECTS'.

  function setTodoTags(tags) {
    var mine = KS_STORE.field('mine');
    var names = (Array.isArray(tags) ? tags : []).map(trimmed).filter(Boolean);
    var base = isPlainObject(mine) ? mine : KS_STORE.defaults().mine;
    commit({ mine: overlay(copy(base), { todoTags: names }) });
  }

  // ---- profile ----
  // One member of `mine` (avatar, nickname, phoneMasked); the others are kept as they are.
  var PROFILE_KEYS = ['avatar', 'nickname', 'phoneMasked'];
  function setProfileField(key, value) {
    if (PROFILE_KEYS.indexOf(key) === -1) return false;
    var mine = KS_STORE.field('mine');
    var patch = {};
    patch[key] = String(value == null ? '' : value);
    commit({ mine: overlay(copy(isPlainObject(mine) ? mine : KS_STORE.defaults().mine), patch) });
    return true;
  }

  function withProjects(payload, tags, styleMap) {
    var base = copy(KS_PROJECTS.mineOf(payload));
    base.todoTags = tags;
    base.projectStyles = styleMap;
    return base;
  }

  function retag(list, from, to) {
    return list.map(function (t) {
      if (!isPlainObject(t) || trimmed(t.tag) !== from) return t;
      return overlay(copy(t), { tag: to });
    });
  }

  function todoList(payload) { return Array.isArray(payload.todos) ? payload.todos : []; }

  // input {name, icon, color, parent}. Returns {ok, error: 'empty'|'exists', name}.
  function createProject(input) {
    var p = payload();
    var o = input || {};
    var name = trimmed(o.name);
    if (!name) return { ok: false, error: 'empty' };
    var names = KS_PROJECTS.names(p);
    if (names.indexOf(name) !== -1) return { ok: false, error: 'exists' };
    var parent = trimmed(o.parent);
    if (KS_PROJECTS.parentChoices(p, name).indexOf(parent) === -1) parent = '';
    var map = copy(KS_PROJECTS.styles(p));
    setKey(map, name, { icon: KS_PROJECTS.iconIndex(o.icon), color: text(o.color), parent: parent, members: [] });
    commit({ mine: withProjects(p, names.concat([name]), map) });
    return { ok: true, name: name };
  }

  // Rename and restyle in one commit; the project's tasks and children follow a rename.
  // Returns {ok, error: 'empty'|'missing'|'exists', name}.
  function updateProject(oldName, input) {
    var p = payload();
    var o = input || {};
    var old = trimmed(oldName);
    var name = trimmed(o.name);
    var names = KS_PROJECTS.names(p);
    if (!name) return { ok: false, error: 'empty' };
    if (names.indexOf(old) === -1) return { ok: false, error: 'missing' };
    if (name !== old && names.indexOf(name) !== -1) return { ok: false, error: 'exists' };
    var parent = trimmed(o.parent);
    // A project with children keeps the parent it has.
    if (KS_PROJECTS.childrenOf(p, old, names).length) parent = KS_PROJECTS.parentOf(p, old, names);
    else if (KS_PROJECTS.parentChoices(p, old).indexOf(parent) === -1) parent = '';

    var map = copy(KS_PROJECTS.styles(p));
    var entry = copy(KS_PROJECTS.styleOf(p, old) || { members: [] });
    delete map[old];
    if (name !== old) {
      Object.keys(map).forEach(function (k) {
        if (isPlainObject(map[k]) && trimmed(map[k].parent) === old) setKey(map, k, overlay(copy(map[k]), { parent: name }));
      });
    }
    setKey(map, name, overlay(entry, { icon: KS_PROJECTS.iconIndex(o.icon), color: text(o.color), parent: parent }));
    var tags = names.map(function (n) { return n === old ? name : n; });
    var patch = { mine: withProjects(p, tags, map) };
    if (name !== old) patch.todos = retag(todoList(p), old, name);
    commit(patch);
    return { ok: true, name: name };
  }

  // Its tasks (open or completed) fall back into the inbox; its children become top-level.
  function deleteProject(name) {
    var p = payload();
    var target = trimmed(name);
    var map = copy(KS_PROJECTS.styles(p));
    delete map[target];
    Object.keys(map).forEach(function (k) {
      if (isPlainObject(map[k]) && trimmed(map[k].parent) === target) setKey(map, k, overlay(copy(map[k]), { parent: '' }));
    });
    commit({
      todos: retag(todoList(p), target, ''),
      mine: withProjects(p, KS_PROJECTS.names(p).filter(function (n) { return n !== target; }), map),
    });
  }

  // Appends {uid, name} snapshots not yet present; existing tasks are not touched. Returns
  // how many joined.
  function addProjectMembers(name, list) {
    var p = payload();
    var key = trimmed(name);
    var entry = copy(KS_PROJECTS.styleOf(p, key) || { icon: 0, color: '', parent: '' });
    var have = KS_PROJECTS.members(p, key);
    var known = have.map(function (m) { return trimmed(m.uid); });
    var added = [];
    (Array.isArray(list) ? list : []).forEach(function (m) {
      var uid = trimmed(m && m.uid);
      if (!uid || known.indexOf(uid) !== -1) return;
      known.push(uid);
      added.push({ uid: uid, name: text(m.name) });
    });
    if (!added.length) return 0;
    entry.members = have.concat(added);
    var map = copy(KS_PROJECTS.styles(p));
    setKey(map, key, entry);
    commit({ mine: withProjects(p, KS_PROJECTS.names(p), map) });
    return added.length;
  }

  // Removes the member from the project and from its tasks; sub-tasks assigned to them
  // become unassigned. The shares follow when sharing is there: revoked when no member is
  // left, else pushed. Returns the number of freed sub-tasks.
  function removeProjectMember(name, uid) {
    var p = payload();
    var key = trimmed(name);
    var who = trimmed(uid);
    var entry = copy(KS_PROJECTS.styleOf(p, key) || {});
    entry.members = KS_PROJECTS.members(p, key).filter(function (m) { return trimmed(m.uid) !== who; });
    var map = copy(KS_PROJECTS.styles(p));
    setKey(map, key, entry);
    var freed = 0;
    var touched = [];
    var todos = todoList(p).map(function (t) {
      if (!isPlainObject(t) || trimmed(t.tag) !== key || !Array.isArray(t.members) || t.members.indexOf(who) === -1) return t;
      var c = copy(t);
      var left = t.members.filter(function (u) { return u !== who; });
      if (left.length) c.members = left; else delete c.members;
      if (Array.isArray(t.subtasks) && t.subtasks.length) {
        c.subtasks = t.subtasks.map(function (s) {
          if (!isPlainObject(s) || s.assignee !== who) return s;
          freed++;
          var sc = copy(s);
          delete sc.assignee;
          return sc;
        });
      }
      touched.push(c);
      return c;
    });
    commit({ todos: todos, mine: withProjects(p, KS_PROJECTS.names(p), map) });
    touched.forEach(function (t) {
      try {
        var r = t.members ? KS_UTIL.callOptional('KS_TASK_SHARE', 'push', t, t.members.slice())
          : KS_UTIL.callOptional('KS_TASK_SHARE', 'revoke', t.id);
        Promise.resolve(r).catch(function () {});
      } catch (e) { console.error('[actions] 共享更新失败', e); }
    });
    return freed;
  }

  // ---- theme lines ----

  function addThemeLine(patch) {
    var p = asPatch(patch);
    var name = trimmed(p.name);
    if (!name) return null;
    var line = {
      id: uid(), name: name, description: text(p.description), icon: text(p.icon) || '🚀',
      color: text(p.color) || '#5B4BDB', category: text(p.category) || '生活',
      status: 'active', start: '', end: '', created: now(),
    };
    commit({
      themeLines: [line].concat(list('themeLines')),
      trace: recordTrace('tl_new', '开启了新旅程「' + name + '」', line.id),
    });
    return line;
  }

  function setThemeLineStatus(id, status) {
    if (THEME_LINE_STATUSES.indexOf(status) === -1) return;
    var lines = list('themeLines');
    var line = findById(lines, id);
    if (!line) return;
    var changes = {
      themeLines: lines.map(function (l) { return withId(id)(l) ? merged(l, { status: status }) : l; }),
    };
    if (status === 'done' && line.status !== 'done') {
      changes.trace = recordTrace('tl_done', '完成了旅程「' + text(line.name) + '」', line.id);
    }
    commit(changes);
  }

  // Tasks keep existing but lose their link; a later restore does not relink them.
  function deleteThemeLine(id) {
    var lines = list('themeLines');
    var line = findById(lines, id);
    if (!line) return;
    var linked = false;
    var todos = list('todos').map(function (t) {
      if (!isPlainObject(t) || t.themeLineId !== id) return t;
      linked = true;
      return merged(t, { themeLineId: null });
    });
    var changes = {
      themeLines: withoutRecord(lines, line),
      trash: trashWith([trashEntry('themeLine', line.name, line)]),
    };
    if (linked) changes.todos = todos;
    commit(changes);
  }

  function setTlFilter(f) {
    if (THEME_LINE_STATUSES.indexOf(f) === -1) return;
    commit({ tlFilter: f });
  }

  // ---- friend code ----

  // Auxiliary and idempotent: a failed claim does not matter.
  function claimInviteCode(code) {
    try {
      Promise.resolve(KS_UTIL.callOptional('KS_CLOUD', 'api', 'POST', '/invite/claim', { code: code })).catch(function () {});
    } catch (e) { /* a request that could not even start is dropped the same way */ }
  }

  function ensureInviteCode() {
    var inviteCodeFor = KS_UTIL.optional('KS_CLOUD', 'inviteCodeFor');
    var status = inviteCodeFor && KS_UTIL.callOptional('KS_CLOUD', 'status');
    if (!status || !status.uid) return '';
    var code = text(inviteCodeFor(status.uid));
    var stored = objectField('invite');
    if (text(stored.code) !== code) {
      var count = Number(stored.count), days = Number(stored.days);
      commit({
        invite: overlay(copy(stored), {
          code: code, count: Number.isFinite(count) ? count : 0, days: Number.isFinite(days) ? days : 0,
        }),
      });
    }
    claimInviteCode(code);
    return code;
  }

  window.KS_ACTIONS_PROJECTS = {
    setTodoTags: setTodoTags,
    setProfileField: setProfileField,
    createProject: createProject,
    updateProject: updateProject,
    deleteProject: deleteProject,
    addProjectMembers: addProjectMembers,
    removeProjectMember: removeProjectMember,
    addThemeLine: addThemeLine,
    setThemeLineStatus: setThemeLineStatus,
    deleteThemeLine: deleteThemeLine,
    setTlFilter: setTlFilter,
    ensureInviteCode: ensureInviteCode,
  };
})();
