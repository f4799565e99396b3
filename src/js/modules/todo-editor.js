// Task editor dialog: creates and edits one task (title, date, time, project, quadrant,
// repeat rule, reminder, subtasks with assignees, collaborating friends, note) and deletes
// it. A task a friend shared with the user opens read-only except for ticking the subtasks
// assigned to the user. Also holds the page-wide friend list cache and the friend display
// rules that the project share dialog uses. Publishes KS_TASK_EDITOR.
(function () {
  'use strict';

  var FRIENDS_TTL_MS = 60000;
  var QUADRANTS = [
    { q: 0, name: '未分类', color: '' },
    { q: 1, name: '重要且紧急（马上做）', color: '#EF4444' },
    { q: 2, name: '重要不紧急（计划做）', color: '#F59E0B' },
    { q: 3, name: '紧急不重要（委托做）', color: '#10B981' },
    { q: 4, name: '不重要不紧急（少做）', color: '#3B82F6' },
  ];
  var REPEATS = [
    { kind: 'none', label: '不重复' },
    { kind: 'day', label: '每天' },
    { kind: 'week', label: '每周' },
    { kind: 'month', label: '每月' },
    { kind: 'workdays', label: '工作日' },
  ];
  var REMINDERS = [
    { label: '不提醒', value: null }, { label: '准点', value: 0 }, { label: '5 分钟', value: 5 },
    { label: '15 分钟', value: 15 }, { label: '30 分钟', value: 30 }, { label: '1 小时', value: 60 },
    { label: '1 天', value: 1440 },
  ];
  var DAY_CHARS = ['一', '二', '三', '四', '五', '六', '日'];
  var WEEK_HEAD = ['日', '一', '二', '三', '四', '五', '六'];

  var subtaskCounter = 0;
  var listSeq = 0;
  var friendCache = { list: null, at: 0, pending: null };

  // ---------- small helpers ----------
  function M() { return window.KS_TODO_MODEL; }
  function text(v) { return v == null ? '' : String(v); }
  function trim(v) { return text(v).trim(); }
  function isObj(v) { return v !== null && typeof v === 'object' && !Array.isArray(v); }

  function payload() {
    var s = window.KS_STORE;
    return s && typeof s.read === 'function' ? s.read() || {} : {};
  }

  function findTask(id) {
    var list = Array.isArray(payload().todos) ? payload().todos : [];
    for (var i = 0; i < list.length; i++) {
      if (isObj(list[i]) && String(list[i].id) === String(id)) return list[i];
    }
    return null;
  }

  // One counter for the page: the write operations' own when they are there.
  function newSubtaskId() {
    var A = window.KS_ACTIONS;
    if (A && typeof A.subtaskId === 'function') return A.subtaskId();
    subtaskCounter += 1;
    return 's' + Date.now().toString(36) + subtaskCounter.toString(36);
  }

  function cloud() { return window.KS_CLOUD; }
  function cloudCall(name) {
    var c = cloud();
    if (!c || typeof c[name] !== 'function') return undefined;
    try { return c[name](); } catch (e) { return undefined; }
  }
  function signedIn() { return !!cloudCall('isAccount'); }
  function cloudUsable() { return !!cloud() && typeof cloud().api === 'function' && !!cloudCall('isConfigured'); }

  function mine() { var m = payload().mine; return isObj(m) ? m : {}; }
  function ownUid() {
    if (trim(mine().uid)) return trim(mine().uid);
    var st = cloudCall('status');
    return st && trim(st.uid) ? trim(st.uid) : '';
  }
  function ownName() {
    return trim(mine().nickname) || trim(cloudCall('getAccountUser')) || '我';
  }

  // ---------- friends ----------
  function friendLabel(f) {
    if (!isObj(f)) return '好友';
    var keys = ['remark', 'nickname', 'username', 'phoneMasked'];
    for (var i = 0; i < keys.length; i++) if (trim(f[keys[i]])) return trim(f[keys[i]]);
    return '好友';
  }

  function friendSub(f) {
    if (!isObj(f)) return '';
    if (trim(f.shortId)) return '账号ID: ' + trim(f.shortId);
    var n = trim(f.uid) ? KS_UI.numericShortId(trim(f.uid)) : '';
    return n ? '账号ID: ' + n : '';
  }

  function requestFriends() {
    return Promise.resolve()
      .then(function () { return cloud().api('GET', '/invite/friends'); })
      .then(function (r) {
        if (!r || !r.ok) throw new Error((r && (r.message || r.error)) || 'friends');
        return Array.isArray(r.friends) ? r.friends.filter(isObj) : [];
      });
  }

  // The page-wide cache: 60 s after a success; a fetch in flight is shared; a failure
  // yields the previous cache. `fresh` skips the age check (the project share dialog).
  function loadFriends(opts) {
    if (!signedIn() || !cloud() || typeof cloud().api !== 'function') return Promise.resolve(null);
    var fresh = opts && opts.fresh;
    if (!fresh && friendCache.list && Date.now() - friendCache.at < FRIENDS_TTL_MS) return Promise.resolve(friendCache.list);
    if (friendCache.pending) return friendCache.pending;
    friendCache.pending = requestFriends().then(function (list) {
      friendCache.list = list;
      friendCache.at = Date.now();
      return list;
    }, function () {
      return friendCache.list;
    }).then(function (list) {
      friendCache.pending = null;
      return list;
    });
    return friendCache.pending;
  }

  function cachedFriends() { return friendCache.list || []; }

  function friendByUid(uid) {
    var list = cachedFriends();
    for (var i = 0; i < list.length; i++) if (trim(list[i].uid) === uid) return list[i];
    return null;
  }

  function memberLabel(uid) {
    var f = friendByUid(uid);
    return f ? friendLabel(f) : '好友';
  }

  function assigneeName(uid) {
    if (!uid) return '';
    if (uid === ownUid()) return ownName();
    var f = friendByUid(uid);
    return f ? friendLabel(f) : '协作者';
  }

  function openLogin() {
    var login = window.KS_LOGIN;
    if (!login || typeof login.open !== 'function') { KS_UI.toast('请先登录账号'); return; }
    var shell = window.KS_SHELL;
    login.open({
      onSuccess: function () { if (shell) return shell.afterAuthChange('login'); },
      onEnvChange: function () { if (shell) return shell.afterAuthChange('env'); },
    });
  }

  // ---------- dialog state ----------

  function repeatKind(rule) {
    if (!isObj(rule) || !rule.mode) return 'none';
    if (rule.mode === 'workdays') return 'workdays';
    if (rule.mode === 'monthDay') return 'month';
    if (rule.unit === 'day') return 'day';
    return 'week';
  }

  function initialState(task, prefill, now) {
    var t = task || {};
    var pre = task ? {} : (prefill || {});
    var date = text(task ? t.date : pre.date);
    var parsed = KS_UTIL.parseDate(date);
    var today = now || new Date();
    var rule = isObj(t.repeat) ? t.repeat : null;
    var weekdays = rule && Array.isArray(rule.weekdays) && rule.weekdays.length
      ? rule.weekdays.map(Number).filter(function (n) { return n >= 1 && n <= 7; })
      : [parsed ? KS_UTIL.isoWeekday(parsed) : 1];
    var monthDay = 1;
    if (rule && Array.isArray(rule.monthDays) && rule.monthDays.length) {
      monthDay = Number(rule.monthDays[0]);
      if (!Number.isFinite(monthDay)) monthDay = 1;
    } else if (parsed) {
      monthDay = parsed.getDate();
    }
    var reminder = Number(t.remindBefore);
    var q = Number(task ? t.q : pre.q);
    return {
      id: task ? String(t.id) : null,
      // Writes use the stored id as it is (other clients may store numbers).
      rawId: task ? t.id : null,
      title: text(t.title),
      date: date,
      time: text(task ? t.time : pre.time),
      tag: text(task ? t.tag : pre.tag),
      note: text(t.note),
      q: Number.isFinite(q) && q >= 0 && q <= 4 ? q : 0,
      month: parsed ? new Date(parsed.getFullYear(), parsed.getMonth(), 1) : new Date(today.getFullYear(), today.getMonth(), 1),
      members: (Array.isArray(t.members) ? t.members : []).map(trim).filter(Boolean),
      hadMembers: Array.isArray(t.members) && t.members.length > 0,
      subtasks: (Array.isArray(t.subtasks) ? t.subtasks : []).filter(function (s) {
        return isObj(s) && trim(s.title);
      }).map(function (s) {
        return { id: s.id == null || s.id === '' ? newSubtaskId() : s.id, title: trim(s.title), done: !!s.done, assignee: trim(s.assignee) };
      }),
      repeat: repeatKind(rule),
      weekdays: weekdays,
      monthDay: monthDay,
      reminder: t.remindBefore != null && Number.isFinite(reminder) ? reminder : null,
      sharedIn: !!(task && t.shareId),
      bubble: null,
      assignOpen: null,
      bulkOpen: false,
    };
  }

  function repeatRule(ds) {
    if (ds.repeat === 'day') return { interval: 1, unit: 'day', mode: 'weekday', weekdays: [1, 2, 3, 4, 5, 6, 7] };
    if (ds.repeat === 'week') {
      var days = ds.weekdays.filter(function (n, i, a) { return a.indexOf(n) === i; }).sort(function (a, b) { return a - b; });
      return { interval: 1, unit: 'week', mode: 'weekday', weekdays: days };
    }
    if (ds.repeat === 'month') {
      var d = Math.min(31, Math.max(1, Math.round(Number(ds.monthDay)) || 1));
      return { interval: 1, unit: 'month', mode: 'monthDay', monthDays: [d] };
    }
    if (ds.repeat === 'workdays') return { interval: 1, unit: 'week', mode: 'workdays' };
    return null;
  }

  // Appends the project's member uids that are not members yet; returns how many joined.
  function mergeProjectMembers(ds, tag) {
    var uids = M().memberUids(payload(), trim(tag));
    var added = 0;
    uids.forEach(function (u) {
      if (ds.members.indexOf(u) === -1) { ds.members.push(u); added++; }
    });
    return added;
  }

  // ---------- markup ----------
  function quadrantOf(q) {
    for (var i = 0; i < QUADRANTS.length; i++) if (QUADRANTS[i].q === q) return QUADRANTS[i];
    return QUADRANTS[0];
  }

  function dot(color) { return color ? '<i class="te-dot" style="background:' + color + '"></i>' : ''; }

  function dateBubble(ds) {
    var m = ds.month;
    var first = new Date(m.getFullYear(), m.getMonth(), 1);
    var start = new Date(first.getFullYear(), first.getMonth(), 1 - first.getDay());
    var today = KS_UTIL.fmtDate(new Date());
    var cells = '';
    for (var i = 0; i < 42; i++) {
      var d = new Date(start.getFullYear(), start.getMonth(), start.getDate() + i);
      var ds2 = KS_UTIL.fmtDate(d);
      var cls = 'te-cell' + (d.getMonth() !== m.getMonth() ? ' other' : '') + (ds2 === ds.date ? ' chosen' : '') + (ds2 === today ? ' today' : '');
      cells += '<button type="button" class="' + cls + '" data-act="pick-date" data-date="' + ds2 + '">' + d.getDate() + '</button>';
    }
    return '<div class="te-bubble te-date-bubble">' +
      '<div class="te-cal-head"><button type="button" class="te-cal-nav" data-act="month-prev">上个月</button>' +
      '<span class="te-cal-title">' + m.getFullYear() + '.' + KS_UTIL.pad2(m.getMonth() + 1) + '</span>' +
      '<button type="button" class="te-cal-nav" data-act="month-next">下个月</button></div>' +
      '<div class="te-cal-week">' + WEEK_HEAD.map(function (c) { return '<span>' + c + '</span>'; }).join('') + '</div>' +
      '<div class="te-cal-grid">' + cells + '</div></div>';
  }

  function timeBubble(ds) {
    var slots = '<button type="button" class="te-slot clear" data-act="clear-time">清除时刻</button>';
    for (var h = 0; h < 24; h++) {
      [0, 30].forEach(function (mm) {
        var v = KS_UTIL.pad2(h) + ':' + KS_UTIL.pad2(mm);
        slots += '<button type="button" class="te-slot' + (v === ds.time ? ' chosen' : '') + '" data-act="pick-time" data-time="' + v + '">' + v + '</button>';
      });
    }
    return '<div class="te-bubble te-time-bubble">' + slots + '</div>';
  }

  function quadrantBubble(ds) {
    return '<div class="te-bubble te-q-bubble">' + QUADRANTS.map(function (o) {
      return '<button type="button" class="te-q-opt' + (o.q === ds.q ? ' chosen' : '') + '" data-act="pick-q" data-q="' + o.q + '">' +
        dot(o.color) + '<span>' + KS_UTIL.esc(o.name) + '</span></button>';
    }).join('') + '</div>';
  }

  function schedulePart(ds) {
    var ro = ds.sharedIn ? ' disabled' : '';
    return '<div class="te-row2">' +
      '<div class="field te-pick"><label>日期</label><button type="button" class="te-trigger' + (ds.date ? '' : ' placeholder') + '" data-act="bubble-date"' + ro + '>' +
        KS_UI.icon('calendar', 15) + '<span>' + KS_UTIL.esc(ds.date || '选择日期') + '</span></button>' + (ds.bubble === 'date' ? dateBubble(ds) : '') + '</div>' +
      '<div class="field te-pick"><label>时刻</label><button type="button" class="te-trigger' + (ds.time ? '' : ' placeholder') + '" data-act="bubble-time"' + ro + '>' +
        KS_UI.icon('clock', 15) + '<span>' + KS_UTIL.esc(ds.time || '选择时刻') + '</span></button>' + (ds.bubble === 'time' ? timeBubble(ds) : '') + '</div>' +
      '</div>';
  }

  function quadrantPart(ds) {
    var o = quadrantOf(ds.q);
    return '<label>优先级（四象限）</label><button type="button" class="te-trigger" data-act="bubble-q"' + (ds.sharedIn ? ' disabled' : '') + '>' +
      dot(o.color) + '<span>' + KS_UTIL.esc(o.name) + '</span></button>' + (ds.bubble === 'q' ? quadrantBubble(ds) : '');
  }

  function repeatPart(ds) {
    var ro = ds.sharedIn ? ' disabled' : '';
    var html = '<label>重复</label><div class="te-presets">' + REPEATS.map(function (r) {
      return '<button type="button" class="te-preset' + (ds.repeat === r.kind ? ' active' : '') + '" data-act="repeat" data-kind="' + r.kind + '"' + ro + '>' + r.label + '</button>';
    }).join('') + '</div>';
    if (ds.repeat === 'week') {
      html += '<div class="te-weekdays">' + DAY_CHARS.map(function (c, i) {
        var on = ds.weekdays.indexOf(i + 1) !== -1;
        return '<button type="button" class="te-day' + (on ? ' active' : '') + '" data-act="weekday" data-day="' + (i + 1) + '"' + ro + '>' + c + '</button>';
      }).join('') + '</div>';
    } else if (ds.repeat === 'month') {
      html += '<div class="te-monthday">每月<input type="number" class="te-monthday-input" min="1" max="31" value="' + KS_UTIL.esc(ds.monthDay) + '"' + ro + '>号</div>';
    }
    return html;
  }

  function reminderPart(ds) {
    return '<label>提醒</label><div class="te-presets">' + REMINDERS.map(function (r, i) {
      return '<button type="button" class="te-preset' + (ds.reminder === r.value ? ' active' : '') + '" data-act="remind" data-i="' + i + '"' +
        (ds.sharedIn ? ' disabled' : '') + '>' + r.label + '</button>';
    }).join('') + '</div>';
  }

  function assignLine(ds, s) {
    if (!ds.members.length) return '<div class="te-assign hint">先在下方「协作成员」里添加好友</div>';
    return '<div class="te-assign"><span>分配给</span>' + ds.members.map(function (u) {
      return '<button type="button" class="btn sm" data-act="assign" data-sub="' + KS_UTIL.esc(s.id) + '" data-uid="' + KS_UTIL.esc(u) + '">' + KS_UTIL.esc(memberLabel(u)) + '</button>';
    }).join('') + (s.assignee ? '<button type="button" class="btn sm" data-act="unassign" data-sub="' + KS_UTIL.esc(s.id) + '">取消分配</button>' : '') + '</div>';
  }

  function subtaskRow(ds, s, me) {
    var id = KS_UTIL.esc(s.id);
    if (ds.sharedIn) {
      var mineRow = !!me && s.assignee === me;
      return '<div class="te-sub' + (s.done ? ' done' : '') + '"><input type="checkbox" class="te-sub-check" data-sub="' + id + '"' +
        (s.done ? ' checked' : '') + (mineRow ? '' : ' disabled title="只能勾选分配给自己负责的子任务"') + '>' +
        '<span class="te-sub-title">' + KS_UTIL.esc(s.title) + '</span>' +
        (s.assignee ? '<span class="te-owner">负责人：' + KS_UTIL.esc(assigneeName(s.assignee)) + '</span>'
          : '<span class="te-owner muted" title="等发起人分配负责人">待发起人指派</span>') + '</div>';
    }
    return '<div class="te-sub' + (s.done ? ' done' : '') + '"><input type="checkbox" class="te-sub-check" data-sub="' + id + '"' + (s.done ? ' checked' : '') + '>' +
      '<span class="te-sub-title">' + KS_UTIL.esc(s.title) + '</span>' +
      '<button type="button" class="te-owner-btn" data-act="owner" data-sub="' + id + '" title="分配给协作成员">' + KS_UTIL.esc(s.assignee ? assigneeName(s.assignee) : '分配') + '</button>' +
      '<button type="button" class="te-sub-del" data-act="sub-del" data-sub="' + id + '" title="删除子任务">×</button></div>' +
      (ds.assignOpen === String(s.id) ? assignLine(ds, s) : '');
  }

  function subtasksPart(ds) {
    var total = ds.subtasks.length;
    var done = ds.subtasks.filter(function (s) { return s.done; }).length;
    var html = '<label>子任务' + (total ? '\u3000' + done + '/' + total : '') + '</label>';
    var unassigned = ds.subtasks.filter(function (s) { return !s.assignee; }).length;
    if (!ds.sharedIn && ds.members.length && unassigned) {
      html += ds.bulkOpen
        ? '<div class="te-bulk"><span>全部 ' + unassigned + ' 项分配给</span>' + ds.members.map(function (u) {
          return '<button type="button" class="btn sm" data-act="bulk-assign" data-uid="' + KS_UTIL.esc(u) + '">' + KS_UTIL.esc(memberLabel(u)) + '</button>';
        }).join('') + '<button type="button" class="btn sm" data-act="bulk-cancel">取消</button></div>'
        : '<div class="te-bulk"><span>' + unassigned + ' 项未指派</span><button type="button" class="btn sm" data-act="bulk-open">全部分配给…</button></div>';
    }
    var me = ownUid();
    html += '<div class="te-sub-list">' + ds.subtasks.map(function (s) { return subtaskRow(ds, s, me); }).join('') + '</div>';
    var ro = ds.sharedIn ? ' disabled' : '';
    html += '<div class="te-sub-add"><input type="text" class="te-sub-input" placeholder="添加子任务，回车确认"' + ro + '>' +
      '<button type="button" class="btn sm" data-act="sub-add"' + ro + '>添加</button></div>';
    return html;
  }

  function membersPart(ds) {
    var name = ownName();
    var ro = ds.sharedIn ? ' disabled' : '';
    var html = '<label>协作成员</label><div class="te-members">' +
      '<span class="te-member me"><i class="te-avatar">' + KS_UTIL.esc(Array.from(name)[0].toUpperCase()) + '</i>' + KS_UTIL.esc(name) + '</span>' +
      ds.members.map(function (u) {
        return '<span class="te-member"><i class="te-avatar">' + KS_UTIL.esc(Array.from(memberLabel(u))[0]) + '</i>' + KS_UTIL.esc(memberLabel(u)) +
          '<button type="button" class="te-member-x" data-act="member-x" data-uid="' + KS_UTIL.esc(u) + '" title="移出协作"' + ro + '>×</button></span>';
      }).join('') +
      '<button type="button" class="btn sm" data-act="invite"' + ro + '>' + KS_UI.icon('userPlus', 14) + '邀请好友</button></div>';
    return html;
  }

  function bodyHtml(ds, listId) {
    var ro = ds.sharedIn ? ' disabled' : '';
    var tags = M().projects(payload());
    var task = ds.id ? findTask(ds.id) : null;
    var html = '';
    if (ds.sharedIn) {
      html += '<div class="te-shared-note">这是「' + KS_UTIL.esc(trim(task && task.sharedFromName) || '好友') + '」共享给你的协作任务，内容由发起人维护，这里只读。</div>';
    }
    html += '<div class="field"><label>要做什么</label><input type="text" class="te-title" placeholder="任务名" value="' + KS_UTIL.esc(ds.title) + '"' + ro + '></div>' +
      '<div class="te-schedule">' + schedulePart(ds) + '</div>' +
      '<div class="te-row2">' +
        '<div class="field"><label>标签</label><input type="text" class="te-tag" list="' + listId + '" placeholder="不填就是默认" value="' + KS_UTIL.esc(ds.tag) + '"' + ro + '>' +
        '<datalist id="' + listId + '">' + tags.map(function (n) { return '<option value="' + KS_UTIL.esc(n) + '">'; }).join('') + '</datalist></div>' +
        '<div class="field te-pick te-quadrant">' + quadrantPart(ds) + '</div>' +
      '</div>' +
      '<div class="field te-repeat">' + repeatPart(ds) + '</div>' +
      '<div class="field te-remind">' + reminderPart(ds) + '</div>' +
      '<div class="field te-subtasks">' + subtasksPart(ds) + '</div>' +
      '<div class="field te-members-box">' + membersPart(ds) + '</div>' +
      '<div class="field"><label>备注</label><textarea class="te-note" rows="3" placeholder="补充说明，可换行"' + ro + '>' + KS_UTIL.esc(ds.note) + '</textarea></div>';
    if (ds.id) {
      html += '<div class="te-danger-row"><button type="button" class="btn danger sm" data-act="delete">删除这条任务</button>' +
        '<span class="hint">配图等本批暂未在桌面端提供，保存时会原样保留。</span></div>';
    }
    return html;
  }

  // ---------- the dialog ----------
  function open(id, prefill) {
    var task = id != null ? findTask(id) : null;
    if (id != null && !task) { KS_UI.toast('这条任务已经不在了'); return null; }
    var ds = initialState(task, prefill);
    var listId = 'te-tags-' + (++listSeq);
    var node = null;
    var close = null;

    function q(sel) { return node.querySelector(sel); }
    function redraw(sel, fn) { var el = q(sel); if (el) el.innerHTML = fn(ds); }
    function redrawSchedule() { redraw('.te-schedule', schedulePart); redraw('.te-quadrant', quadrantPart); }
    function redrawSubs() { redraw('.te-subtasks', subtasksPart); }
    function redrawMembers() { redraw('.te-members-box', membersPart); redrawSubs(); }
    function syncInputs() {
      ds.title = q('.te-title').value;
      ds.tag = q('.te-tag').value;
      ds.note = q('.te-note').value;
      var md = q('.te-monthday-input');
      if (md) readMonthDay(md);
    }
    function readMonthDay(input) {
      var n = Number(input.value);
      if (Math.floor(n) === n && n >= 1 && n <= 31) ds.monthDay = n;
    }

    function setBubble(name) {
      ds.bubble = ds.bubble === name ? null : name;
      redrawSchedule();
      if (ds.bubble === 'time') {
        var box = q('.te-time-bubble');
        var chosen = box && box.querySelector('.te-slot.chosen');
        if (box && chosen) box.scrollTop = Math.max(0, chosen.offsetTop - 60);
      }
    }

    function subById(sid) {
      for (var i = 0; i < ds.subtasks.length; i++) if (String(ds.subtasks[i].id) === sid) return ds.subtasks[i];
      return null;
    }

    function addSubtask() {
      var input = q('.te-sub-input');
      var title = trim(input.value);
      if (!title) { input.focus(); return; }
      ds.subtasks.push({ id: newSubtaskId(), title: title, done: false, assignee: '' });
      redrawSubs();
      q('.te-sub-input').focus();
    }

    function onTagSettled() {
      ds.tag = q('.te-tag').value;
      var n = mergeProjectMembers(ds, ds.tag);
      if (n) {
        redrawMembers();
        KS_UI.toast('已按项目协作成员自动加入 ' + n + ' 人');
      }
    }

    function onClick(e) {
      var t = e.target;
      var actEl = t.closest('[data-act]');
      var act = actEl && !actEl.disabled ? actEl.getAttribute('data-act') : '';
      if (!act) return;
      var sid = actEl.getAttribute('data-sub');
      switch (act) {
        case 'bubble-date': setBubble('date'); break;
        case 'bubble-time': setBubble('time'); break;
        case 'bubble-q': setBubble('q'); break;
        case 'month-prev': case 'month-next':
          ds.month = new Date(ds.month.getFullYear(), ds.month.getMonth() + (act === 'month-prev' ? -1 : 1), 1);
          redrawSchedule();
          break;
        case 'pick-date': ds.date = actEl.getAttribute('data-date'); ds.bubble = null; redrawSchedule(); break;
        case 'clear-time': ds.time = ''; ds.bubble = null; redrawSchedule(); break;
        case 'pick-time':
          ds.time = actEl.getAttribute('data-time');
          // A timed task is never unscheduled.
          if (!ds.date) {
            var now = new Date();
            ds.date = KS_UTIL.fmtDate(now);
            ds.month = new Date(now.getFullYear(), now.getMonth(), 1);
          }
          ds.bubble = null;
          redrawSchedule();
          break;
        case 'pick-q': ds.q = Number(actEl.getAttribute('data-q')); ds.bubble = null; redrawSchedule(); break;
        case 'repeat':
          syncInputs();
          ds.repeat = actEl.getAttribute('data-kind');
          redraw('.te-repeat', repeatPart);
          break;
        case 'weekday': {
          var d = Number(actEl.getAttribute('data-day'));
          var i = ds.weekdays.indexOf(d);
          if (i === -1) ds.weekdays.push(d); else ds.weekdays.splice(i, 1);
          redraw('.te-repeat', repeatPart);
          break;
        }
        case 'remind': ds.reminder = REMINDERS[Number(actEl.getAttribute('data-i'))].value; redraw('.te-remind', reminderPart); break;
        case 'sub-add': addSubtask(); break;
        case 'sub-del':
          ds.subtasks = ds.subtasks.filter(function (s) { return String(s.id) !== sid; });
          redrawSubs();
          break;
        case 'owner': ds.assignOpen = ds.assignOpen === sid ? null : sid; redrawSubs(); break;
        case 'assign': { var s1 = subById(sid); if (s1) s1.assignee = actEl.getAttribute('data-uid'); ds.assignOpen = null; redrawSubs(); break; }
        case 'unassign': { var s2 = subById(sid); if (s2) s2.assignee = ''; ds.assignOpen = null; redrawSubs(); break; }
        case 'bulk-open': ds.bulkOpen = true; redrawSubs(); break;
        case 'bulk-cancel': ds.bulkOpen = false; redrawSubs(); break;
        case 'bulk-assign': {
          var uid = actEl.getAttribute('data-uid');
          ds.subtasks.forEach(function (s) { if (!s.assignee) s.assignee = uid; });
          ds.bulkOpen = false;
          redrawSubs();
          break;
        }
        case 'member-x': {
          var gone = actEl.getAttribute('data-uid');
          ds.members = ds.members.filter(function (u) { return u !== gone; });
          redrawMembers();
          break;
        }
        case 'invite': inviteFriends(); break;
        case 'delete': removeTask(); break;
        default: break;
      }
    }

    function onChange(e) {
      var t = e.target;
      if (t.classList.contains('te-sub-check')) { tickSubtask(t); return; }
      if (t.classList.contains('te-tag')) onTagSettled();
      if (t.classList.contains('te-monthday-input')) readMonthDay(t);
    }

    function onKey(e) {
      if (e.key === 'Enter' && !e.isComposing && e.target.classList.contains('te-sub-input')) {
        e.preventDefault();
        addSubtask();
      }
    }

    function tickSubtask(box) {
      var s = subById(box.getAttribute('data-sub'));
      if (!s) return;
      if (!ds.sharedIn) { s.done = box.checked; redrawSubs(); return; }
      tickShared(s, box.checked);
    }

    // A shared-in task: the tick goes to the sharer at once; failures undo it.
    function tickShared(s, done) {
      var before = s.done;
      s.done = done;
      redrawSubs();
      var undo = function (msg) { s.done = before; redrawSubs(); KS_UI.toast(msg); };
      if (!cloudUsable()) { undo('网络不通，请检查网络后重试'); return Promise.resolve(); }
      var task = findTask(ds.id) || {};
      return Promise.resolve()
        .then(function () {
          return cloud().api('POST', '/tasks/shared/' + encodeURIComponent(text(task.shareId)) + '/check', { subtaskId: s.id, done: done });
        })
        .then(function (r) {
          if (!r || !r.ok) throw new Error((r && r.message) || '同步失败');
          var share = window.KS_TASK_SHARE;
          if (share && typeof share.invalidate === 'function') share.invalidate();
          window.KS_ACTIONS.updateTodo(ds.rawId, { subtasks: ds.subtasks.map(plainSubtask) });
          KS_UI.toast(done ? '已完成，已同步给发起人' : '已取消完成');
        })
        .catch(function (e) { undo((e && e.message) || '同步失败，请检查网络'); });
    }

    function inviteFriends() {
      if (!signedIn()) { openLogin(); return; }
      var ticked = ds.members.slice();
      var box = null;
      function listHtml(list, failed) {
        if (list === null) return '<div class="hint">' + (failed ? '好友列表没取到，稍后再试' : '正在加载好友列表…') + '</div>';
        if (!list.length) return '<div class="hint">还没有好友，去「好友管理」添加</div>';
        return list.map(function (f) {
          var uid = trim(f.uid);
          return '<label class="te-friend"><input type="checkbox" value="' + KS_UTIL.esc(uid) + '"' + (ticked.indexOf(uid) !== -1 ? ' checked' : '') + '>' +
            '<span class="te-friend-name">' + KS_UTIL.esc(friendLabel(f)) + '</span><span class="te-friend-sub">' + KS_UTIL.esc(friendSub(f)) + '</span></label>';
        }).join('');
      }
      var cached = friendCache.list && Date.now() - friendCache.at < FRIENDS_TTL_MS ? friendCache.list : null;
      KS_UI.openModal({
        title: '邀请好友协作',
        width: 420,
        okLabel: '添加',
        bodyHtml: '<div class="field-label">选择好友（可多选）</div><div class="te-friends">' + listHtml(cached, false) + '</div>' +
          '<div class="hint">被邀请的好友会出现在这条任务的协作成员里；保存任务后生效。</div>',
        onReady: function (n) {
          box = n.querySelector('.te-friends');
          box.addEventListener('change', function (e) {
            var v = e.target.value;
            if (e.target.checked) { if (ticked.indexOf(v) === -1) ticked.push(v); } else ticked = ticked.filter(function (u) { return u !== v; });
          });
          if (!cached) {
            loadFriends().then(function (list) {
              if (box.isConnected) box.innerHTML = listHtml(list, true);
              if (node.isConnected) redrawMembers();
            });
          }
        },
        onOk: function () {
          if (!ticked.length) { KS_UI.toast('先勾选要邀请的好友'); return false; }
          ds.members = ticked.slice();
          redrawMembers();
          return undefined;
        },
      });
    }

    function removeTask() {
      var task = findTask(ds.id);
      close();
      if (!task) return;
      KS_UI.confirm({
        title: '删除任务', body: '「' + text(task.title) + '」会先进回收站，30 天内可以恢复。', okLabel: '删除', danger: true,
      }).then(function (yes) {
        if (!yes) return;
        window.KS_ACTIONS.deleteTodo(task.id);
        if (Array.isArray(task.members) && task.members.length) revokeShare(task.id);
        KS_UI.toast('已删除');
      });
    }

    function save() {
      if (ds.sharedIn) return undefined;
      syncInputs();
      var title = trim(ds.title);
      if (!title) { KS_UI.toast('先写点什么吧'); return false; }
      if (ds.repeat === 'week' && !ds.weekdays.length) { KS_UI.toast('每周重复至少要选一天'); return false; }
      if (ds.reminder !== null && (!ds.date || !ds.time)) { KS_UI.toast('提醒需要先设置日期和时刻'); return false; }
      var tag = trim(ds.tag);
      mergeProjectMembers(ds, tag);
      var subs = ds.subtasks.map(function (s) {
        var out = plainSubtask(s);
        if (out.assignee && ds.members.indexOf(out.assignee) === -1) delete out.assignee;
        return out;
      });
      var rule = repeatRule(ds);
      var A = window.KS_ACTIONS;
      var saved;
      if (ds.id) {
        A.updateTodo(ds.rawId, {
          title: title, date: ds.date, time: ds.time, tag: tag, note: trim(ds.note),
          members: ds.members.length ? ds.members.slice() : null,
          subtasks: subs.length ? subs : null,
          repeat: rule, remindBefore: ds.reminder, q: ds.q || null,
        });
        saved = findTask(ds.id);
      } else {
        var patch = { title: title, date: ds.date, time: ds.time, tag: tag, note: trim(ds.note) };
        if (ds.members.length) patch.members = ds.members.slice();
        if (subs.length) patch.subtasks = subs;
        if (rule) patch.repeat = rule;
        if (ds.reminder !== null) patch.remindBefore = ds.reminder;
        if (ds.q) patch.q = ds.q;
        saved = A.addTodo(patch);
      }
      KS_UI.toast(ds.id ? '已保存' : '已创建');
      if (saved) shareAfterSave(saved, ds);
      return undefined;
    }

    var modal = KS_UI.openModal({
      title: ds.id ? '编辑任务' : '新建任务',
      width: 560,
      cls: 'task-editor',
      okLabel: ds.sharedIn ? '关闭' : '保存',
      bodyHtml: bodyHtml(ds, listId),
      onOk: save,
      onReady: function (n, c) {
        node = n;
        close = c;
        n.addEventListener('click', onClick);
        n.addEventListener('change', onChange);
        n.addEventListener('keydown', onKey);
        var tagInput = n.querySelector('.te-tag');
        tagInput.addEventListener('blur', onTagSettled);
        bindOutsideClose();
      },
    });

    // A click outside the bubbles and their triggers closes them; gone with the dialog.
    function bindOutsideClose() {
      function onDoc(e) {
        if (!node.isConnected) { document.removeEventListener('mousedown', onDoc, true); return; }
        if (!ds.bubble) return;
        var t = e.target;
        if (t.closest && (t.closest('.te-bubble') || t.closest('[data-act^="bubble-"]'))) return;
        ds.bubble = null;
        redrawSchedule();
      }
      document.addEventListener('mousedown', onDoc, true);
    }

    if (signedIn()) {
      loadFriends().then(function () { if (node && node.isConnected) redrawMembers(); });
    }
    return { close: modal.close, node: modal.node, state: ds };
  }

  function plainSubtask(s) {
    var out = { id: s.id, title: s.title, done: !!s.done };
    if (s.assignee) out.assignee = s.assignee;
    return out;
  }

  function revokeShare(id) {
    var share = window.KS_TASK_SHARE;
    if (!share || typeof share.revoke !== 'function') return null;
    try {
      var r = Promise.resolve(share.revoke(id));
      r.catch(function () {});
      return r;
    } catch (e) { return null; }
  }

  // The local save stands whatever the service answers; only the messages differ.
  function shareAfterSave(task, ds) {
    var share = window.KS_TASK_SHARE;
    if (!share) return;
    if (!ds.members.length) {
      if (ds.hadMembers) revokeShare(task.id);
      return;
    }
    if (typeof share.push !== 'function') return;
    Promise.resolve()
      .then(function () { return share.push(task, ds.members.slice()); })
      .then(function (r) {
        if (!r) return;
        if (!r.ok && !r.skipped) { KS_UI.toast('任务已保存，但共享没发出去（网络）'); return; }
        var cleared = Array.isArray(r.cleared) ? r.cleared.length : 0;
        if (cleared) KS_UI.toast('已移出协作成员，' + cleared + ' 条子任务回到待指派');
      })
      .catch(function () { KS_UI.toast('任务已保存，但共享没发出去（网络）'); });
  }

  window.KS_TASK_EDITOR = {
    QUADRANTS: QUADRANTS,
    open: open,
    initialState: initialState,
    repeatRule: repeatRule,
    friendLabel: friendLabel,
    friendSub: friendSub,
    loadFriends: loadFriends,
    openLogin: openLogin,
  };
})();
