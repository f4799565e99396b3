'use strict';
// The task editor dialog in the real main page: every field, the presets, the validation
// rules, deleting, collaborators and shared-in tasks. The account service and task sharing
// are stood in by page objects defined before the page's scripts (their script files are
// served empty), driven by window.__cloud / __friends / __pushReply / __checkReply.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { startServer, launch, openPage } = require('./harness');

let server;
let browser;
let tmp;

test.before(async () => {
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'ks-todo-editor-'));
  const blank = path.join(tmp, 'blank.js');
  fs.writeFileSync(blank, '');
  server = await startServer({ files: { '/cloud.js': blank, '/js/task-share.js': blank, '/js/login-modal.js': blank } });
  browser = await launch();
});
test.after(async () => {
  await browser?.close();
  await server?.close();
  fs.rmSync(tmp, { recursive: true, force: true });
});

const NOW = new Date(2026, 2, 4, 10, 0, 0); // Wednesday 2026-03-04 10:00

function standIns() {
  window.__said = [];
  window.__api = [];
  window.__share = [];
  let ui;
  Object.defineProperty(window, 'KS_UI', {
    configurable: true,
    get: () => ui,
    set: (v) => { ui = v; const toast = v.toast; v.toast = (m) => { window.__said.push(m); toast(m); }; },
  });
  const c = () => window.__cloud || {};
  window.KS_CLOUD = {
    init: () => Promise.resolve({}),
    isConfigured: () => c().configured !== false,
    isAccount: () => !!c().account,
    getAccountUser: () => c().user || null,
    status: () => ({ uid: c().uid || '' }),
    inviteCodeFor: (uid) => 'KESTRIN-' + uid,
    api: (method, p, body) => {
      window.__api.push([method, p, body === undefined ? null : body]);
      if (p === '/invite/friends') return Promise.resolve({ ok: true, friends: window.__friends || [] });
      if (/\/check$/.test(p)) return Promise.resolve(window.__checkReply || { ok: true });
      if (/\/done$/.test(p)) return Promise.resolve({ ok: true });
      if (p === '/catalog/support') return Promise.resolve({ ok: true, support: { siteUrl: window.__site || '' } });
      return Promise.resolve({ ok: false, error: 'NOT_FOUND' });
    },
  };
  window.KS_TASK_SHARE = {
    push: (t, uids) => { window.__share.push(['push', t.id, uids]); return Promise.resolve(window.__pushReply || { ok: true, cleared: [] }); },
    revoke: (id) => { window.__share.push(['revoke', id]); return Promise.resolve({ ok: true, revoked: true }); },
    invalidate: () => { window.__share.push(['invalidate']); },
    pull: () => Promise.resolve({ received: [], sent: [] }),
    syncReceived: () => ({}),
  };
  window.__login = 0;
  window.KS_LOGIN = { open: () => { window.__login++; }, close: () => {}, isOpen: () => false };
}

async function open({ payload, cloud = {}, friends = [] } = {}) {
  const storage = payload ? { kestrin_payload_v1: JSON.stringify(payload) } : {};
  const r = await openPage(browser, null, { storage, init: standIns });
  await r.page.clock.install({ time: NOW });
  await r.page.goto(server.url('/index.html'));
  await r.page.evaluate(([c, f]) => { window.__cloud = c; window.__friends = f; }, [cloud, friends]);
  await r.page.waitForFunction(() => window.KS_SHELL && KS_SHELL.getCurrent() === 'todo');
  return r;
}

const said = (page) => page.evaluate(() => window.__said.slice());
const lastSaid = async (page) => (await said(page)).pop();
const task = (page, id) => page.evaluate((i) => KS_STORE.read().todos.find((t) => t.id === i), id);
const save = (page) => page.click('.task-editor .modal-foot .btn.primary');
const isOpen = async (page) => (await page.$('.task-editor')) !== null;

test('a new task from prefill: validation keeps the dialog open; every field is saved', async () => {
  const { page, errors } = await open({ payload: { todos: [], mine: { todoTags: ['工作'], projectStyles: {} } } });
  await page.evaluate(() => KS_MODULES.todo.create({ date: '2026-03-06', q: 2, tag: '工作' }));
  assert.equal(await page.textContent('.task-editor .modal-title'), '新建任务');
  assert.equal(await page.textContent('[data-act="bubble-date"]'), '2026-03-06');
  assert.equal(await page.textContent('[data-act="bubble-time"]'), '选择时刻');
  assert.equal(await page.textContent('[data-act="bubble-q"]'), '重要不紧急（计划做）');
  assert.equal(await page.inputValue('.te-tag'), '工作');
  assert.equal(await page.$('[data-act="delete"]'), null, 'no delete button for a new task');

  await save(page);
  assert.equal(await lastSaid(page), '先写点什么吧');
  await page.fill('.te-title', '  准备发布会 ');

  // Weekly repeat starts on the date's weekday (Friday); with no day left it is refused.
  await page.click('.te-preset[data-kind="week"]');
  assert.deepEqual(await page.$$eval('.te-day.active', (els) => els.map((e) => e.textContent)), ['五']);
  await page.click('.te-day[data-day="5"]');
  await save(page);
  assert.equal(await lastSaid(page), '每周重复至少要选一天');
  await page.click('.te-day[data-day="3"]');
  await page.click('.te-day[data-day="1"]');

  // A reminder needs a time.
  await page.click('.te-remind .te-preset:text-is("15 分钟")');
  await save(page);
  assert.equal(await lastSaid(page), '提醒需要先设置日期和时刻');
  assert.equal(await isOpen(page), true);

  await page.click('[data-act="bubble-time"]');
  await page.click('.te-slot[data-time="14:00"]');
  await page.click('[data-act="bubble-q"]');
  assert.deepEqual(await page.$$eval('.te-q-opt', (els) => els.map((e) => e.textContent)),
    ['未分类', '重要且紧急（马上做）', '重要不紧急（计划做）', '紧急不重要（委托做）', '不重要不紧急（少做）']);
  await page.click('.te-q-opt[data-q="1"]');
  await page.fill('.te-sub-input', '订场地');
  await page.press('.te-sub-input', 'Enter');
  assert.equal(await page.evaluate(() => document.activeElement.className), 'te-sub-input');
  await page.fill('.te-sub-input', '发邀请');
  await page.click('[data-act="sub-add"]');
  await page.click('[data-act="sub-add"]');
  await page.check('.te-sub-check >> nth=0');
  assert.match(await page.textContent('.te-subtasks > label'), /子任务\u30001\/2/);
  await page.fill('.te-note', ' 记得带投影仪 ');
  await save(page);

  assert.equal(await lastSaid(page), '已创建');
  assert.equal(await isOpen(page), false);
  const [saved] = await page.evaluate(() => KS_STORE.read().todos);
  assert.match(saved.subtasks[0].id, /^s[0-9a-z]+$/);
  assert.notEqual(saved.subtasks[0].id, saved.subtasks[1].id);
  delete saved.id;
  delete saved.created;
  saved.subtasks.forEach((s) => delete s.id);
  assert.deepEqual(saved, {
    title: '准备发布会', done: false, date: '2026-03-06', time: '14:00', tag: '工作', note: '记得带投影仪', q: 1,
    remindBefore: 15, repeat: { interval: 1, unit: 'week', mode: 'weekday', weekdays: [1, 3] },
    subtasks: [{ title: '订场地', done: true }, { title: '发邀请', done: false }],
  });
  assert.deepEqual(errors, []);
  await page.close();
});

test('editing: presets rewrite foreign rules, odd reminders survive, unclassified removes q, a time brings a date, delete goes to the trash', async () => {
  const payload = {
    todos: [{
      id: 't1', title: '体检', done: false, date: '', time: '', tag: '', note: '', created: 1, q: 3, remindBefore: 120,
      repeat: { interval: 2, unit: 'week', mode: 'weekday', weekdays: [2] }, pics: ['a.jpg'],
    }, { id: 42, title: '别的客户端写的', created: 0 }],
  };
  const { page, errors } = await open({ payload });
  // A numeric id from another client is edited in place.
  await page.click('.todo-card[data-id="42"] .tc-title');
  await page.fill('.te-title', '改好了');
  await save(page);
  assert.deepEqual(await page.evaluate(() => KS_STORE.read().todos.map((t) => [t.id, t.title])), [['t1', '体检'], [42, '改好了']]);
  await page.evaluate(() => KS_STORE.commit({ todos: KS_STORE.read().todos.slice(0, 1) }));

  await page.click('.todo-card .tc-title');
  assert.equal(await page.textContent('.task-editor .modal-title'), '编辑任务');
  assert.equal(await page.$$eval('.te-remind .te-preset.active', (els) => els.length), 0, 'no preset for 120 minutes');
  assert.equal(await page.textContent('.te-repeat .te-preset.active'), '每周');
  assert.deepEqual(await page.$$eval('.te-day.active', (els) => els.map((e) => e.textContent)), ['二']);

  // Choosing a time without a date sets the date to today; the date bubble marks it.
  await page.click('[data-act="bubble-time"]');
  await page.click('.te-slot[data-time="09:30"]');
  assert.equal(await page.textContent('[data-act="bubble-date"]'), '2026-03-04');
  await page.click('[data-act="bubble-date"]');
  assert.equal(await page.textContent('.te-cal-title'), '2026.03');
  assert.equal(await page.$$eval('.te-cell', (els) => els.length), 42);
  assert.equal(await page.textContent('.te-cell.chosen'), '4');
  await page.click('[data-act="month-next"]');
  assert.equal(await page.textContent('.te-cal-title'), '2026.04');
  // A click outside closes the bubble.
  await page.click('.te-note');
  assert.equal(await page.$('.te-date-bubble'), null);
  await page.click('[data-act="bubble-q"]');
  await page.click('.te-q-opt[data-q="0"]');
  await save(page);
  assert.equal(await lastSaid(page), '已保存');
  const saved = await task(page, 't1');
  assert.deepEqual([saved.date, saved.time, saved.q, saved.remindBefore, saved.repeat, saved.pics],
    ['2026-03-04', '09:30', undefined, 120, { interval: 1, unit: 'week', mode: 'weekday', weekdays: [2] }, ['a.jpg']]);

  // Clearing the time keeps the date; no repeat and no reminder remove the keys.
  await page.click('.todo-card .tc-title');
  await page.click('[data-act="bubble-time"]');
  await page.click('[data-act="clear-time"]');
  await page.click('.te-preset[data-kind="none"]');
  await page.click('.te-remind .te-preset:text-is("不提醒")');
  await save(page);
  const cleared = await task(page, 't1');
  assert.deepEqual([cleared.date, cleared.time, 'repeat' in cleared, 'remindBefore' in cleared], ['2026-03-04', '', false, false]);

  // Delete: the editor closes first, then the confirmation.
  await page.click('.todo-card .tc-title');
  assert.equal(await page.textContent('.te-danger-row .hint'), '配图等本批暂未在桌面端提供，保存时会原样保留。');
  await page.click('[data-act="delete"]');
  assert.equal(await isOpen(page), false);
  assert.equal(await page.textContent('.modal-title'), '删除任务');
  assert.equal(await page.textContent('.modal .dlg-text'), '「体检」会先进回收站，30 天内可以恢复。');
  await page.click('.modal .btn.danger');
  const after = await page.evaluate(() => ({ todos: KS_STORE.read().todos, trash: KS_STORE.read().trash }));
  assert.deepEqual(after.todos, []);
  assert.deepEqual([after.trash.length, after.trash[0].kind, after.trash[0].title, after.trash[0].payload.id], [1, 'todo', '体检', 't1']);
  assert.equal(await lastSaid(page), '已删除');
  assert.equal(await page.evaluate(() => window.__share.length), 0, 'a task without members sends nothing');
  assert.deepEqual(errors, []);
  await page.close();
});

test('collaborators: removing a member frees their subtasks; emptying revokes; project members join', async () => {
  const payload = {
    todos: [
      { id: 'm1', title: '搬家', tag: '', created: 2, members: ['u1', 'u2'],
        subtasks: [{ id: 'a', title: '打包', done: false, assignee: 'u1' }, { id: 'b', title: '叫车', done: false, assignee: 'u2' }, { id: 'c', title: '清洁', done: false }] },
      { id: 'solo', title: '自己的事', tag: '', created: 1 },
    ],
    mine: { nickname: 'alice', todoTags: ['家'], projectStyles: { 家: { icon: 5, color: '', parent: '', members: [{ uid: 'u3', name: '阿姨' }] } } },
  };
  const friends = [{ uid: 'u1', remark: ' 老王 ', nickname: 'wang' }, { uid: 'u2', nickname: '小李', shortId: '12345678' }, { uid: 'u3', username: 'ayi' }];
  const { page, errors } = await open({ payload, cloud: { account: true, uid: 'me' }, friends });
  await page.click('.todo-card[data-id="m1"] .tc-title');
  await page.waitForFunction(() => document.querySelectorAll('.te-member').length === 3 && document.querySelector('.te-member:nth-child(2)').textContent.includes('老王'));
  assert.deepEqual(await page.$$eval('.te-member', (els) => els.map((e) => e.textContent.replace('×', ''))), ['Aalice', '老老王', '小小李']);
  assert.deepEqual(await page.$$eval('.te-owner-btn', (els) => els.map((e) => e.textContent)), ['老王', '小李', '分配']);
  assert.equal(await page.textContent('.te-bulk'), '1 项未指派全部分配给…');
  // The owner button opens the assignment line under its row; a second click closes it.
  await page.click('.te-owner-btn >> nth=2');
  assert.equal(await page.textContent('.te-assign'), '分配给老王小李');
  await page.click('.te-owner-btn >> nth=2');
  assert.equal(await page.$('.te-assign'), null);
  await page.click('[data-act="bulk-open"]');
  assert.equal(await page.textContent('.te-bulk'), '全部 1 项分配给老王小李取消');
  await page.click('.te-bulk [data-act="bulk-assign"][data-uid="u1"]');
  assert.deepEqual(await page.$$eval('.te-owner-btn', (els) => els.map((e) => e.textContent)), ['老王', '小李', '老王']);
  assert.equal(await page.$('.te-bulk'), null);

  await page.evaluate(() => { window.__pushReply = { ok: true, cleared: ['打包'] }; });
  await page.click('.te-member-x[data-uid="u1"]');
  await save(page);
  let saved = await task(page, 'm1');
  assert.deepEqual(saved.members, ['u2']);
  assert.deepEqual(saved.subtasks, [{ id: 'a', title: '打包', done: false }, { id: 'b', title: '叫车', done: false, assignee: 'u2' }, { id: 'c', title: '清洁', done: false }]);
  await page.waitForFunction(() => window.__said.includes('已移出协作成员，1 条子任务回到待指派'));
  assert.deepEqual(await page.evaluate(() => window.__share.slice()), [['push', 'm1', ['u2']]]);

  // A failing push is reported; the save stands.
  await page.evaluate(() => { window.__pushReply = { ok: false, error: 'NETWORK' }; window.__share.length = 0; });
  await page.click('.todo-card[data-id="m1"] .tc-title');
  await page.fill('.te-note', '周六');
  await save(page);
  await page.waitForFunction(() => window.__said.includes('任务已保存，但共享没发出去（网络）'));
  assert.equal((await task(page, 'm1')).note, '周六');

  // Emptying the members revokes the share and removes the key.
  await page.evaluate(() => { window.__share.length = 0; });
  await page.click('.todo-card[data-id="m1"] .tc-title');
  await page.click('.te-member-x[data-uid="u2"]');
  await save(page);
  saved = await task(page, 'm1');
  assert.equal('members' in saved, false);
  assert.deepEqual(await page.evaluate(() => window.__share.slice()), [['revoke', 'm1']]);

  // Naming a project with collaborators brings them in.
  await page.click('.todo-card[data-id="solo"] .tc-title');
  await page.fill('.te-tag', '家');
  await page.click('.te-note');
  assert.equal(await lastSaid(page), '已按项目协作成员自动加入 1 人');
  await page.click('[data-act="invite"]');
  await page.waitForSelector('.te-friend');
  assert.deepEqual(await page.$$eval('.te-friend', (els) => els.map((e) => [e.textContent, e.querySelector('input').checked])),
    [['老王账号ID: ' + await page.evaluate(() => KS_UI.numericShortId('u1')), false], ['小李账号ID: 12345678', false], ['ayi账号ID: ' + await page.evaluate(() => KS_UI.numericShortId('u3')), true]]);
  await page.check('.te-friend input[value="u2"]');
  await page.click('.modal-w:not(.task-editor) .btn.primary, .modal:not(.task-editor) .btn.primary');
  await save(page);
  assert.deepEqual((await task(page, 'solo')).members, ['u3', 'u2']);
  assert.deepEqual(errors, []);
  await page.close();
});

test('a task shared with me: read-only, only my subtasks tick, completion goes to the sharer', async () => {
  const payload = {
    todos: [{
      id: 'in1', title: '聚餐', tag: '', created: 1, shareId: 'sh 1', sharedFrom: 'u1', sharedFromName: '老王',
      subtasks: [{ id: 'a', title: '买菜', done: false, assignee: 'me' }, { id: 'b', title: '做饭', done: false, assignee: 'u1' }, { id: 'c', title: '洗碗', done: false }],
    }],
    mine: { nickname: '我自己' },
  };
  const { page, errors } = await open({ payload, cloud: { account: true, uid: 'me' }, friends: [{ uid: 'u1', remark: '老王' }] });
  assert.deepEqual(await page.$$eval('.todo-card .tc-chip', (els) => els.map((e) => e.textContent)), ['协作中：老王', '1 项待发起人指派']);
  await page.click('.todo-card .tc-title');
  assert.equal(await page.textContent('.te-shared-note'), '这是「老王」共享给你的协作任务，内容由发起人维护，这里只读。');
  assert.equal(await page.textContent('.task-editor .modal-foot .btn.primary'), '关闭');
  const disabled = await page.$$eval('.task-editor input, .task-editor textarea, .task-editor .te-preset, [data-act="invite"], [data-act="sub-add"]',
    (els) => els.filter((e) => !e.classList.contains('te-sub-check')).every((e) => e.disabled));
  assert.equal(disabled, true);
  assert.deepEqual(await page.$$eval('.te-sub-check', (els) => els.map((e) => e.disabled)), [false, true, true]);
  await page.waitForFunction(() => document.querySelectorAll('.te-owner')[1].textContent === '负责人：老王');
  assert.deepEqual(await page.$$eval('.te-owner', (els) => els.map((e) => e.textContent)), ['负责人：我自己', '负责人：老王', '待发起人指派']);

  await page.check('.te-sub-check[data-sub="a"]');
  await page.waitForFunction(() => window.__said.includes('已完成，已同步给发起人'));
  const call = await page.evaluate(() => window.__api.find((c) => /check$/.test(c[1])));
  assert.deepEqual(call, ['POST', '/tasks/shared/sh%201/check', { subtaskId: 'a', done: true }]);
  assert.deepEqual((await task(page, 'in1')).subtasks, [
    { id: 'a', title: '买菜', done: true, assignee: 'me' }, { id: 'b', title: '做饭', done: false, assignee: 'u1' }, { id: 'c', title: '洗碗', done: false },
  ]);

  // A refused tick is undone.
  await page.evaluate(() => { window.__checkReply = { ok: false, message: '无权操作' }; });
  await page.click('.te-sub-check[data-sub="a"]');
  await page.waitForFunction(() => window.__said.includes('无权操作'));
  assert.equal(await page.isChecked('.te-sub-check[data-sub="a"]'), true);
  await save(page);
  assert.equal(await isOpen(page), false);

  // Completion from the card is a request to the sharer, and a second click withdraws it.
  await page.click('.todo-card .tc-check');
  await page.waitForFunction(() => window.__said.includes('已提交完成申请，等发起人确认'));
  const requested = await task(page, 'in1');
  assert.deepEqual([requested.shareDone, !!requested.done], ['pending', false]);
  assert.ok((await page.$$eval('.todo-card .tc-chip', (els) => els.map((e) => e.textContent))).includes('待发起人确认'));
  await page.click('.todo-card .tc-check');
  await page.waitForFunction(() => window.__said.includes('已撤回完成申请'));
  assert.equal('shareDone' in (await task(page, 'in1')), false);
  assert.deepEqual(await page.evaluate(() => window.__api.filter((c) => /done$/.test(c[1])).map((c) => c[2].action)), ['request', 'cancel']);

  await page.evaluate(() => KS_ACTIONS.updateTodo('in1', { shareDone: 'confirmed' }));
  await page.click('.todo-card .tc-check');
  assert.equal(await lastSaid(page), '发起人已确认完成，无法撤销');
  assert.deepEqual(errors, []);
  await page.close();
});

test('project share dialog: invite friends, remove a collaborator with its cascade, invite code and link', async () => {
  const payload = {
    todos: [{ id: 'p1', title: '装灯', tag: '家', created: 1, members: ['u1'], subtasks: [{ id: 'x', title: '买灯泡', done: false, assignee: 'u1' }] }],
    mine: { nickname: 'alice', todoTags: ['家'], projectStyles: { 家: { icon: 5, color: '', parent: '', members: [{ uid: 'u1', name: '老王' }] } } },
  };
  const friends = [{ uid: 'u1', remark: '老王' }, { uid: 'u2', nickname: '小李' }, { uid: 'u3', username: 'ayi' }];
  const { page, errors } = await open({ payload, cloud: { account: false, uid: 'me' }, friends });
  const openShare = async () => {
    await page.click('.ts-row[data-scope="tag:家"] .ts-more');
    await page.click('.dropdown-item[data-key="share"]');
  };
  await openShare();
  assert.equal(await page.evaluate(() => window.__login), 1, 'signed out: the sign-in dialog instead');
  assert.equal(await page.$('.share-dialog'), null);

  await page.evaluate(() => { window.__cloud.account = true; window.__site = 'https://kestrin.example//'; });
  await openShare();
  assert.equal(await page.textContent('.share-dialog .modal-title'), '项目协同共享 · 家');
  await page.waitForSelector('.share-dialog .te-friend');
  await page.waitForFunction(() => document.querySelector('.sd-link').textContent.startsWith('https'));
  const rows = () => page.$$eval('.sd-row', (els) => els.map((e) => [e.querySelector('.sd-name').textContent, e.querySelector('.sd-role').textContent, !!e.querySelector('[data-remove]')]));
  assert.deepEqual(await rows(), [['alice', '创建者', false], ['老王', '协作者', true]]);
  assert.deepEqual(await page.$$eval('.share-dialog .te-friend-name', (els) => els.map((e) => e.textContent)), ['小李', 'ayi']);
  assert.equal(await page.textContent('.sd-code'), 'KESTRIN-me');
  assert.equal(await page.textContent('.sd-link'), 'https://kestrin.example/?ref=KESTRIN-me');

  await page.click('.sd-add');
  assert.equal(await lastSaid(page), '先勾选要邀请的好友');
  await page.check('.share-dialog .te-friend input[value="u2"]');
  await page.click('.sd-add');
  assert.equal(await lastSaid(page), '已邀请 1 位好友协作');
  assert.deepEqual(await page.evaluate(() => KS_STORE.read().mine.projectStyles['家'].members),
    [{ uid: 'u1', name: '老王' }, { uid: 'u2', name: '小李' }]);
  assert.deepEqual(await page.$$eval('.share-dialog .te-friend-name', (els) => els.map((e) => e.textContent)), ['ayi']);
  assert.deepEqual((await task(page, 'p1')).members, ['u1'], 'inviting changes no existing task');

  // The friend list reloads on "ks:friends-changed" while the dialog is open.
  const fetches = () => page.evaluate(() => window.__api.filter((c) => c[1] === '/invite/friends').length);
  const before = await fetches();
  await page.evaluate(() => document.dispatchEvent(new CustomEvent('ks:friends-changed')));
  await page.waitForFunction((n) => window.__api.filter((c) => c[1] === '/invite/friends').length > n, before);

  await page.click('.sd-row [data-remove="1"]');
  assert.equal(await lastSaid(page), '已移出，1 条子任务回到待指派');
  assert.deepEqual(await rows(), [['alice', '创建者', false], ['小李', '协作者', true]]);
  const t = await task(page, 'p1');
  assert.deepEqual(['members' in t, t.subtasks], [false, [{ id: 'x', title: '买灯泡', done: false }]]);
  assert.deepEqual(await page.evaluate(() => window.__share.slice()), [['revoke', 'p1']]);
  await page.keyboard.press('Escape');

  // Quick add into a shared project hands the task to its collaborators.
  await page.click('.ts-row[data-scope="tag:家"]');
  await page.fill('.todo-quick-input', '换窗帘');
  await page.press('.todo-quick-input', 'Enter');
  const added = (await page.evaluate(() => KS_STORE.read().todos)).find((x) => x.title === '换窗帘');
  assert.deepEqual([added.tag, added.members], ['家', ['u2']]);
  assert.deepEqual(await page.evaluate(() => window.__share.slice(-1)[0]), ['push', added.id, ['u2']]);
  assert.deepEqual(errors, []);
  await page.close();
});
