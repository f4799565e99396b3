// uses: KS_UTIL, KS_STORE, KS_UI, KS_VIEW, KS_DATE_PICKER, KS_PROJECTS, KS_ACTIONS, KS_TODO_FRIENDS,
//   KS_TODO_EDITOR_MODEL; optional: KS_CLOUD, KS_TASK_SHARE
// Task editor dialog: creates and edits one task (title, date, time, project, quadrant,
// repeat rule, reminder, subtasks with assignees, collaborating friends, note) and deletes
// it. A task a friend shared with the user opens read-only except for ticking the subtasks
// assigned to the user. The state and its transitions are KS_TODO_EDITOR_MODEL's; this
// script draws the dialog from the state, maps clicks to transitions and saves.
// Publishes KS_TODO_EDITOR.
(function () {
  'use strict';

  var ISO_DAYS = [1, 2, 3, 4, 5, 6, 7];
  var INVITE_TEXTS = { loading: '正在加载好友列表…', failed: '好友列表没取到，稍后再试', none: '还没有好友，去「好友管理」添加' };

  var listSeq = 0;

  function trim(v) { return KS_UTIL.text(v).trim(); }

  function findTask(id) {
    var list = KS_STORE.field('todos');
    for (var i = 0; i < list.length; i++) {
      if (KS_UTIL.isPlainObject(list[i]) && String(list[i].id) === String(id)) return list[i];
    }
    return null;
  }

  function projectUids(tag) { return KS_PROJECTS.memberUids(KS_STORE.read(), trim(tag)); }

  // ---------- markup ----------
  var html = KS_VIEW.html;
  var iconHtml = KS_VIEW.iconHtml;

  function quadrantOf(q) {
    var list = KS_TODO_EDITOR_MODEL.QUADRANTS;
    for (var i = 0; i < list.length; i++) if (list[i].q === q) return list[i];
    return list[0];
  }

  function dot(color) { return color ? '<i class="te-dot" style="background:' + color + '"></i>' : ''; }

  function dateBubble(ds) {
    return html`<div class="te-bubble te-date-bubble">${KS_DATE_PICKER.month({ month: ds.month, selected: ds.date, cls: 'te-date-picker' })}</div>`;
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
    return '<div class="te-bubble te-q-bubble">' + KS_TODO_EDITOR_MODEL.QUADRANTS.map(function (o) {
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
    var out = '<label>重复</label><div class="te-presets">' + KS_TODO_EDITOR_MODEL.REPEATS.map(function (r) {
      return '<button type="button" class="te-preset' + (ds.repeat === r.kind ? ' active' : '') + '" data-act="repeat" data-kind="' + r.kind + '"' + ro + '>' + r.label + '</button>';
    }).join('') + '</div>';
    if (ds.repeat === 'week') {
      out += '<div class="te-weekdays">' + ISO_DAYS.map(function (day) {
        var on = ds.weekdays.indexOf(day) !== -1;
        return '<button type="button" class="te-day' + (on ? ' active' : '') + '" data-act="weekday"' + KS_DATE_PICKER.weekdayAttrs(day) +
          ' data-day="' + day + '"' + ro + '>' + KS_DATE_PICKER.weekdayName(day) + '</button>';
      }).join('') + '</div>';
    } else if (ds.repeat === 'month') {
      out += '<div class="te-monthday">每月<input type="number" class="te-monthday-input" min="1" max="31" value="' + KS_UTIL.esc(ds.monthDay) + '"' + ro + '>号</div>';
    }
    return out;
  }

  function reminderPart(ds) {
    return '<label>提醒</label><div class="te-presets">' + KS_TODO_EDITOR_MODEL.REMINDERS.map(function (r, i) {
      return '<button type="button" class="te-preset' + (ds.reminder === r.value ? ' active' : '') + '" data-act="remind" data-i="' + i + '"' +
        (ds.sharedIn ? ' disabled' : '') + '>' + r.label + '</button>';
    }).join('') + '</div>';
  }

  function assignLine(ds, s) {
    if (!ds.members.length) return '<div class="te-assign hint">先在下方「协作成员」里添加好友</div>';
    return String(html`<div class="te-assign"><span>分配给</span>${ds.members.map(function (u) {
      return html`<button type="button" class="btn sm" data-act="assign" data-sub="${s.id}" data-uid="${u}" data-no-i18n>${KS_TODO_FRIENDS.memberLabel(u)}</button>`;
    })}${s.assignee && html`<button type="button" class="btn sm" data-act="unassign" data-sub="${s.id}">取消分配</button>`}</div>`);
  }

  function subtaskRow(ds, s, me) {
    var row = s.done ? 'te-sub done' : 'te-sub';
    if (ds.sharedIn) {
      var mineRow = !!me && s.assignee === me;
      return String(KS_VIEW.join([
        html`<div class="${row}"><input type="checkbox" class="te-sub-check" data-sub="${s.id}"${s.done && html` checked`}`,
        html`${!mineRow && html` disabled title="只能勾选分配给自己负责的子任务"`}><span class="te-sub-title">${s.title}</span>`,
        s.assignee ? html`<span class="te-owner">负责人：${KS_TODO_FRIENDS.assigneeName(s.assignee)}</span>`
          : html`<span class="te-owner muted" title="等发起人分配负责人">待发起人指派</span>`,
        html`</div>`,
      ]));
    }
    return String(KS_VIEW.join([
      html`<div class="${row}"><input type="checkbox" class="te-sub-check" data-sub="${s.id}"${s.done && html` checked`}>`,
      html`<span class="te-sub-title">${s.title}</span>`,
      html`<button type="button" class="te-owner-btn" data-act="owner" data-sub="${s.id}" title="分配给协作成员">${s.assignee ? html`<span data-no-i18n>${KS_TODO_FRIENDS.assigneeName(s.assignee)}</span>` : '分配'}</button>`,
      html`<button type="button" class="te-sub-del" data-act="sub-del" data-sub="${s.id}" title="删除子任务">×</button></div>`,
    ])) + (ds.assignOpen === String(s.id) ? assignLine(ds, s) : '');
  }

  function subtasksPart(ds) {
    var total = ds.subtasks.length;
    var done = ds.subtasks.filter(function (s) { return s.done; }).length;
    var out = '<label>子任务' + (total ? '\u3000' + done + '/' + total : '') + '</label>';
    var unassigned = ds.subtasks.filter(function (s) { return !s.assignee; }).length;
    if (!ds.sharedIn && ds.members.length && unassigned) {
      out += ds.bulkOpen
        ? html`<div class="te-bulk"><span>全部 ${unassigned} 项分配给</span>${ds.members.map(function (u) {
          return html`<button type="button" class="btn sm" data-act="bulk-assign" data-uid="${u}" data-no-i18n>${KS_TODO_FRIENDS.memberLabel(u)}</button>`;
        })}<button type="button" class="btn sm" data-act="bulk-cancel">取消</button></div>`
        : '<div class="te-bulk"><span>' + unassigned + ' 项未指派</span><button type="button" class="btn sm" data-act="bulk-open">全部分配给…</button></div>';
    }
    var me = KS_TODO_FRIENDS.ownUid();
    out += '<div class="te-sub-list">' + ds.subtasks.map(function (s) { return subtaskRow(ds, s, me); }).join('') + '</div>';
    var ro = ds.sharedIn ? ' disabled' : '';
    out += '<div class="te-sub-add"><input type="text" class="te-sub-input" placeholder="添加子任务，回车确认"' + ro + '>' +
      '<button type="button" class="btn sm" data-act="sub-add"' + ro + '>添加</button></div>';
    return out;
  }

  function membersPart(ds) {
    var name = KS_TODO_FRIENDS.ownName();
    var locked = ds.sharedIn && html` disabled`;
    return String(KS_VIEW.join([
      html`<label>协作成员</label><div class="te-members">`,
      html`<span class="te-member me" data-no-i18n><i class="te-avatar">${Array.from(name)[0].toUpperCase()}</i>${name}</span>`,
      ds.members.map(function (u) {
        var label = KS_TODO_FRIENDS.memberLabel(u);
        return KS_VIEW.join([
          html`<span class="te-member"><i class="te-avatar" data-no-i18n>${Array.from(label)[0]}</i><span data-no-i18n>${label}</span>`,
          html`<button type="button" class="te-member-x" data-act="member-x" data-uid="${u}" title="移出协作"${locked}>×</button></span>`,
        ]);
      }),
      html`<button type="button" class="btn sm" data-act="invite"${locked}>${iconHtml('userPlus', 14)}邀请好友</button></div>`,
    ]));
  }

  function bodyHtml(ds, listId) {
    var ro = ds.sharedIn ? ' disabled' : '';
    var tags = KS_PROJECTS.names(KS_STORE.read());
    var task = ds.id ? findTask(ds.id) : null;
    var locked = ds.sharedIn && html` disabled`;
    var out = '';
    if (ds.sharedIn) {
      out += html`<div class="te-shared-note">这是「${trim(task && task.sharedFromName) || '好友'}」共享给你的协作任务，内容由发起人维护，这里只读。</div>`;
    }
    out += html`<div class="field"><label>要做什么</label><input type="text" class="te-title" placeholder="任务名" value="${ds.title}"${locked}></div>` +
      '<div class="te-schedule">' + schedulePart(ds) + '</div>' +
      '<div class="te-row2">' +
        html`<div class="field"><label>标签</label><input type="text" class="te-tag" list="${listId}" placeholder="不填就是默认" value="${ds.tag}"${locked}>` +
        html`<datalist id="${listId}">${tags.map(function (n) { return html`<option value="${n}">`; })}</datalist></div>` +
        '<div class="field te-pick te-quadrant">' + quadrantPart(ds) + '</div>' +
      '</div>' +
      '<div class="field te-repeat">' + repeatPart(ds) + '</div>' +
      '<div class="field te-remind">' + reminderPart(ds) + '</div>' +
      '<div class="field te-subtasks">' + subtasksPart(ds) + '</div>' +
      '<div class="field te-members-box">' + membersPart(ds) + '</div>' +
      html`<div class="field"><label>备注</label><textarea class="te-note" rows="3" placeholder="补充说明，可换行"${locked}>${ds.note}</textarea></div>`;
    if (ds.id) {
      out += '<div class="te-danger-row"><button type="button" class="btn danger sm" data-act="delete">删除这条任务</button>' +
        '<span class="hint">配图等本批暂未在桌面端提供，保存时会原样保留。</span></div>';
    }
    return out;
  }

  // ---------- the dialog ----------
  // Which markup each redrawn part of the dialog gets.
  var PARTS = {
    schedule: [['.te-schedule', schedulePart], ['.te-quadrant', quadrantPart]],
    repeat: [['.te-repeat', repeatPart]],
    remind: [['.te-remind', reminderPart]],
    subtasks: [['.te-subtasks', subtasksPart]],
    members: [['.te-members-box', membersPart], ['.te-subtasks', subtasksPart]],
  };

  // Clicks on [data-act] elements as transitions: act -> function (element) giving the
  // transition's name and argument.
  var CLICKS = {
    'bubble-date': function () { return ['bubble', 'date']; },
    'bubble-time': function () { return ['bubble', 'time']; },
    'bubble-q': function () { return ['bubble', 'q']; },
    'clear-time': function () { return ['clearTime']; },
    'pick-time': function (el) { return ['pickTime', { time: el.getAttribute('data-time'), now: new Date() }]; },
    'pick-q': function (el) { return ['pickQuadrant', Number(el.getAttribute('data-q'))]; },
    repeat: function (el) { return ['repeat', el.getAttribute('data-kind')]; },
    weekday: function (el) { return ['weekday', Number(el.getAttribute('data-day'))]; },
    remind: function (el) { return ['remind', Number(el.getAttribute('data-i'))]; },
    'sub-del': function (el) { return ['removeSubtask', el.getAttribute('data-sub')]; },
    owner: function (el) { return ['toggleAssign', el.getAttribute('data-sub')]; },
    assign: function (el) { return ['assign', { sid: el.getAttribute('data-sub'), uid: el.getAttribute('data-uid') }]; },
    unassign: function (el) { return ['assign', { sid: el.getAttribute('data-sub'), uid: '' }]; },
    'bulk-open': function () { return ['bulkOpen', true]; },
    'bulk-cancel': function () { return ['bulkOpen', false]; },
    'bulk-assign': function (el) { return ['bulkAssign', el.getAttribute('data-uid')]; },
    'member-x': function (el) { return ['removeMember', el.getAttribute('data-uid')]; },
  };

  // A dialog on screen: its state `ds`, its element and its close function.
  function find(dlg, sel) { return dlg.node.querySelector(sel); }

  function redraw(dlg, parts) {
    parts.forEach(function (part) {
      PARTS[part].forEach(function (pair) { var el = find(dlg, pair[0]); if (el) el.innerHTML = pair[1](dlg.ds); });
    });
  }

  function apply(dlg, name, arg) { redraw(dlg, KS_TODO_EDITOR_MODEL.apply(dlg.ds, name, arg)); }

  // The typed fields live in the inputs until a redraw or a save needs them.
  function syncInputs(dlg) {
    var ds = dlg.ds;
    ds.title = find(dlg, '.te-title').value;
    ds.tag = find(dlg, '.te-tag').value;
    ds.note = find(dlg, '.te-note').value;
    var md = find(dlg, '.te-monthday-input');
    if (md) KS_TODO_EDITOR_MODEL.apply(ds, 'monthDay', md.value);
  }

  function addSubtask(dlg) {
    var input = find(dlg, '.te-sub-input');
    var title = trim(input.value);
    if (!title) { input.focus(); return; }
    apply(dlg, 'addSubtask', { id: KS_ACTIONS.subtaskId(), title: title });
    find(dlg, '.te-sub-input').focus();
  }

  // A project with collaborators brings them into the task.
  function onTagSettled(dlg) {
    dlg.ds.tag = find(dlg, '.te-tag').value;
    var n = KS_TODO_EDITOR_MODEL.mergeMembers(dlg.ds, projectUids(dlg.ds.tag));
    if (!n) return;
    redraw(dlg, ['members']);
    KS_UI.toast('已按项目协作成员自动加入 ' + n + ' 人');
  }

  function onClick(dlg, e) {
    var pick = e.target.closest('.te-date-bubble') && KS_DATE_PICKER.hit(e.target);
    if (pick) { apply(dlg, pick.nav ? 'month' : 'pickDate', pick.nav || pick.date); return; }
    var actEl = e.target.closest('[data-act]');
    var act = actEl && !actEl.disabled ? actEl.getAttribute('data-act') : '';
    if (!act) return;
    if (act === 'sub-add') { addSubtask(dlg); return; }
    if (act === 'invite') { inviteFriends(dlg); return; }
    if (act === 'delete') { removeTask(dlg); return; }
    if (!CLICKS[act]) return;
    // A change of repeat redraws the month-day input: what was typed there is kept.
    if (act === 'repeat') syncInputs(dlg);
    var step = CLICKS[act](actEl);
    apply(dlg, step[0], step[1]);
    if (act.indexOf('bubble-') === 0 && dlg.ds.bubble === 'time') scrollToChosenTime(dlg);
  }

  function scrollToChosenTime(dlg) {
    var box = find(dlg, '.te-time-bubble');
    var chosen = box && box.querySelector('.te-slot.chosen');
    if (box && chosen) box.scrollTop = Math.max(0, chosen.offsetTop - 60);
  }

  function onChange(dlg, e) {
    var t = e.target;
    if (t.classList.contains('te-sub-check')) { tickSubtask(dlg, t); return; }
    if (t.classList.contains('te-tag')) onTagSettled(dlg);
    if (t.classList.contains('te-monthday-input')) KS_TODO_EDITOR_MODEL.apply(dlg.ds, 'monthDay', t.value);
  }

  function onKey(dlg, e) {
    if (e.key === 'Enter' && !e.isComposing && e.target.classList.contains('te-sub-input')) {
      e.preventDefault();
      addSubtask(dlg);
    }
  }

  function tickSubtask(dlg, box) {
    var sid = box.getAttribute('data-sub');
    if (!dlg.ds.sharedIn) { apply(dlg, 'tickSubtask', { sid: sid, done: box.checked }); return; }
    tickShared(dlg, sid, box.checked);
  }

  // A shared-in task: the tick goes to the sharer at once; failures undo it.
  function tickShared(dlg, sid, done) {
    var ds = dlg.ds;
    apply(dlg, 'tickSubtask', { sid: sid, done: done });
    var undo = function (msg) { apply(dlg, 'tickSubtask', { sid: sid, done: !done }); KS_UI.toast(msg); };
    if (!KS_TODO_FRIENDS.cloudUsable()) { undo('网络不通，请检查网络后重试'); return Promise.resolve(); }
    var shared = findTask(ds.id) || {};
    return Promise.resolve()
      .then(function () {
        return KS_CLOUD.api('POST', '/tasks/shared/' + encodeURIComponent(KS_UTIL.text(shared.shareId)) + '/check', { subtaskId: sid, done: done });
      })
      .then(function (r) {
        if (!r || !r.ok) throw new Error((r && r.message) || '同步失败');
        KS_UTIL.callOptional('KS_TASK_SHARE', 'invalidate');
        KS_ACTIONS.updateTodo(ds.rawId, { subtasks: ds.subtasks.map(KS_TODO_EDITOR_MODEL.plainSubtask) });
        KS_UI.toast(done ? '已完成，已同步给发起人' : '已取消完成');
      })
      .catch(function (e) { undo((e && e.message) || '同步失败，请检查网络'); });
  }

  function inviteFriends(dlg) {
    if (!KS_TODO_FRIENDS.signedIn()) { KS_TODO_FRIENDS.openLogin(); return; }
    var ticked = dlg.ds.members.slice();
    var cached = KS_TODO_FRIENDS.recent();
    var listHtml = function (list, failed) { return KS_TODO_FRIENDS.checklistHtml(list, ticked, failed, INVITE_TEXTS); };
    KS_UI.openModal({
      title: '邀请好友协作',
      width: 420,
      okLabel: '添加',
      bodyHtml: '<div class="field-label">选择好友（可多选）</div><div class="te-friends">' + listHtml(cached, false) + '</div>' +
        '<div class="hint">被邀请的好友会出现在这条任务的协作成员里；保存任务后生效。</div>',
      onReady: function (n) {
        var box = n.querySelector('.te-friends');
        box.addEventListener('change', function (e) { ticked = KS_TODO_FRIENDS.toggleTicked(ticked, e.target); });
        if (cached) return;
        KS_TODO_FRIENDS.load().then(function (list) {
          if (box.isConnected) box.innerHTML = listHtml(list, true);
          if (dlg.node.isConnected) redraw(dlg, ['members']);
        });
      },
      onOk: function () {
        if (!ticked.length) { KS_UI.toast('先勾选要邀请的好友'); return false; }
        apply(dlg, 'setMembers', ticked);
        return undefined;
      },
    });
  }

  function removeTask(dlg) {
    var stored = findTask(dlg.ds.id);
    dlg.close();
    if (!stored) return;
    KS_UI.confirm({
      title: '删除任务', body: '「' + KS_UTIL.text(stored.title) + '」会先进回收站，30 天内可以恢复。', okLabel: '删除', danger: true,
    }).then(function (yes) {
      if (!yes) return;
      KS_ACTIONS.deleteTodo(stored.id);
      if (Array.isArray(stored.members) && stored.members.length) revokeShare(stored.id);
      KS_UI.toast('已删除');
    });
  }

  // Returns false to keep the dialog open when the state cannot be saved.
  function save(dlg) {
    var ds = dlg.ds;
    if (ds.sharedIn) return undefined;
    syncInputs(dlg);
    var problem = KS_TODO_EDITOR_MODEL.problem(ds);
    if (problem) { KS_UI.toast(problem); return false; }
    var write = KS_TODO_EDITOR_MODEL.saveWrite(ds, projectUids(ds.tag));
    var saved;
    if (write.update) {
      KS_ACTIONS.updateTodo(ds.rawId, write.update);
      saved = findTask(ds.id);
    } else {
      saved = KS_ACTIONS.addTodo(write.add);
    }
    KS_UI.toast(ds.id ? '已保存' : '已创建');
    if (saved) shareAfterSave(saved, ds);
    return undefined;
  }

  // A click outside the bubbles and their triggers closes them; gone with the dialog.
  function closeBubblesOnOutsideClick(dlg) {
    function onDoc(e) {
      if (!dlg.node.isConnected) { document.removeEventListener('mousedown', onDoc, true); return; }
      if (!dlg.ds.bubble) return;
      var t = e.target;
      if (t.closest && (t.closest('.te-bubble') || t.closest('[data-act^="bubble-"]'))) return;
      apply(dlg, 'closeBubble');
    }
    document.addEventListener('mousedown', onDoc, true);
  }

  // Opens the editor for a stored task (`id`) or a new one prefilled with {date, time, tag, q}.
  function open(id, prefill) {
    var task = id != null ? findTask(id) : null;
    if (id != null && !task) { KS_UI.toast('这条任务已经不在了'); return null; }
    var dlg = { ds: KS_TODO_EDITOR_MODEL.initialState(task, prefill, new Date(), KS_ACTIONS.subtaskId), node: null, close: null };
    var ds = dlg.ds;
    var modal = KS_UI.openModal({
      title: ds.id ? '编辑任务' : '新建任务',
      width: 560,
      cls: 'task-editor',
      okLabel: ds.sharedIn ? '关闭' : '保存',
      bodyHtml: bodyHtml(ds, 'te-tags-' + (++listSeq)),
      onOk: function () { return save(dlg); },
      onReady: function (n, c) {
        dlg.node = n;
        dlg.close = c;
        n.addEventListener('click', function (e) { onClick(dlg, e); });
        n.addEventListener('change', function (e) { onChange(dlg, e); });
        n.addEventListener('keydown', function (e) { onKey(dlg, e); });
        n.querySelector('.te-tag').addEventListener('blur', function () { onTagSettled(dlg); });
        closeBubblesOnOutsideClick(dlg);
      },
    });
    if (KS_TODO_FRIENDS.signedIn()) {
      KS_TODO_FRIENDS.load().then(function () { if (dlg.node && dlg.node.isConnected) redraw(dlg, ['members']); });
    }
    return { close: modal.close, node: modal.node, state: ds };
  }

  // Sharing is optional: without it nothing is sent and nothing is said.
  function revokeShare(id) {
    try {
      var r = Promise.resolve(KS_UTIL.callOptional('KS_TASK_SHARE', 'revoke', id));
      r.catch(function () {});
      return r;
    } catch (e) { return null; }
  }

  // The local save stands whatever the service answers; only the messages differ.
  function shareAfterSave(task, ds) {
    if (!window.KS_TASK_SHARE) return;
    if (!ds.members.length) {
      if (ds.hadMembers) revokeShare(task.id);
      return;
    }
    var push = KS_UTIL.optional('KS_TASK_SHARE', 'push');
    if (!push) return;
    Promise.resolve()
      .then(function () { return push(task, ds.members.slice()); })
      .then(function (r) {
        if (!r) return;
        if (!r.ok && !r.skipped) { KS_UI.toast('任务已保存，但共享没发出去（网络）'); return; }
        var cleared = Array.isArray(r.cleared) ? r.cleared.length : 0;
        if (cleared) KS_UI.toast('已移出协作成员，' + cleared + ' 条子任务回到待指派');
      })
      .catch(function () { KS_UI.toast('任务已保存，但共享没发出去（网络）'); });
  }

  window.KS_TODO_EDITOR = { open: open };
})();
