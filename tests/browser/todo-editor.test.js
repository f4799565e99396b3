'use strict';
// The task editor dialog in the real main page: every field, the presets, the validation
// rules, deleting, collaborators and shared-in tasks. The account service and task sharing
// are stood in by page objects defined before the page's scripts, driven by
// window.__cloud / __friends / __pushReply / __checkReply.
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { useMainPage } = require('./main-page');
const { layoutFaults } = require('./layout-check');

// The tests stand in their own cloud client and sign-in dialog, so the real ones are not served.
const { openMain } = useMainPage({
  server: { files: { '/cloud.js': 'fixtures/blank.js', '/js/login-modal.js': 'fixtures/blank.js' } },
});

const NOW = new Date(2026, 2, 4, 10, 0, 0); // Wednesday 2026-03-04 10:00

function standIns() {
  window.__api = [];
  window.__share = [];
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

async function open({ payload, cloud = {}, friends = [], settings, viewport } = {}) {
  const main = await openMain({
    payload,
    settings,
    viewport,
    clock: NOW,
    toasts: true,
    init: standIns,
    ready: () => window.KS_SHELL && KS_SHELL.getCurrent() === 'todo',
  });
  await main.page.evaluate(([c, f]) => { window.__cloud = c; window.__friends = f; }, [cloud, friends]);
  return main;
}
// One page for a group of tests that follow one task through the editor.
function onePage(opts) {
  const ctx = {};
  before(async () => { ctx.main = await open(opts); ctx.page = ctx.main.page; });
  after(() => ctx.main.close());
  return ctx;
}

const task = (page, id) => page.evaluate((i) => KS_STORE.read().todos.find((t) => t.id === i), id);
const save = (page) => page.click('.task-editor .modal-foot .btn.primary');
const isOpen = async (page) => (await page.$('.task-editor')) !== null;
const texts = (page, sel) => page.$$eval(sel, (els) => els.map((e) => e.textContent));

describe('a new task from a prefill', () => {
  const ctx = onePage({ payload: { todos: [], mine: { todoTags: ['工作'], projectStyles: {} } } });
  before(() => ctx.page.evaluate(() => KS_MODULES.todo.create({ date: '2026-03-06', q: 2, tag: '工作' })));

  test('shows the prefilled date, quadrant and project, no time and no delete button', async () => {
    const { page } = ctx;
    assert.equal(await page.textContent('.task-editor .modal-title'), '新建任务');
    assert.equal(await page.textContent('[data-act="bubble-date"]'), '2026-03-06');
    assert.equal(await page.textContent('[data-act="bubble-time"]'), '选择时刻');
    assert.equal(await page.textContent('[data-act="bubble-q"]'), '重要不紧急（计划做）');
    assert.equal(await page.inputValue('.te-tag'), '工作');
    assert.equal(await page.$('[data-act="delete"]'), null);
  });

  test('saving without a title is refused', async () => {
    await save(ctx.page);
    assert.equal(await ctx.main.lastSaid(), '先写点什么吧');
    assert.equal(await isOpen(ctx.page), true);
  });

  test('a weekly repeat starts on the weekday of the date', async () => {
    await ctx.page.fill('.te-title', '  准备发布会 ');
    await ctx.page.click('.te-preset[data-kind="week"]');
    assert.deepEqual(await texts(ctx.page, '.te-day.active'), ['五']);
  });

  test('a weekly repeat without any day is refused', async () => {
    await ctx.page.click('.te-day[data-day="5"]');
    await save(ctx.page);
    assert.equal(await ctx.main.lastSaid(), '每周重复至少要选一天');
    await ctx.page.click('.te-day[data-day="3"]');
    await ctx.page.click('.te-day[data-day="1"]');
  });

  test('a reminder without a time is refused and the dialog stays open', async () => {
    await ctx.page.click('.te-remind .te-preset:text-is("15 分钟")');
    await save(ctx.page);
    assert.equal(await ctx.main.lastSaid(), '提醒需要先设置日期和时刻');
    assert.equal(await isOpen(ctx.page), true);
  });

  test('the quadrant bubble offers 未分类 and the four quadrants', async () => {
    await ctx.page.click('[data-act="bubble-time"]');
    await ctx.page.click('.te-slot[data-time="14:00"]');
    await ctx.page.click('[data-act="bubble-q"]');
    assert.deepEqual(await texts(ctx.page, '.te-q-opt'),
      ['未分类', '重要且紧急（马上做）', '重要不紧急（计划做）', '紧急不重要（委托做）', '不重要不紧急（少做）']);
    await ctx.page.click('.te-q-opt[data-q="1"]');
  });

  test('Enter in the sub-task box adds one and keeps the focus there', async () => {
    await ctx.page.fill('.te-sub-input', '订场地');
    await ctx.page.press('.te-sub-input', 'Enter');
    assert.equal(await ctx.page.evaluate(() => document.activeElement.className), 'te-sub-input');
    assert.deepEqual(await texts(ctx.page, '.te-sub-title'), ['订场地']);
  });

  test('the add button adds the typed sub-task and nothing for an empty box', async () => {
    await ctx.page.fill('.te-sub-input', '发邀请');
    await ctx.page.click('[data-act="sub-add"]');
    await ctx.page.click('[data-act="sub-add"]');
    assert.deepEqual(await texts(ctx.page, '.te-sub-title'), ['订场地', '发邀请']);
  });

  test('ticking a sub-task updates the count', async () => {
    await ctx.page.check('.te-sub-check >> nth=0');
    assert.match(await ctx.page.textContent('.te-subtasks > label'), /子任务\u30001\/2/);
  });

  test('saving stores every field trimmed, with a fresh id for each sub-task', async () => {
    await ctx.page.fill('.te-note', ' 记得带投影仪 ');
    await save(ctx.page);
    assert.equal(await ctx.main.lastSaid(), '已创建');
    assert.equal(await isOpen(ctx.page), false);
    const [saved] = await ctx.page.evaluate(() => KS_STORE.read().todos);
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
  });
});

describe('editing a task', () => {
  const ctx = onePage({
    payload: {
      todos: [{
        id: 't1', title: '体检', done: false, date: '', time: '', tag: '', note: '', created: 1, q: 3, remindBefore: 120,
        repeat: { interval: 2, unit: 'week', mode: 'weekday', weekdays: [2] }, pics: ['a.jpg'],
      }, { id: 42, title: '别的客户端写的', created: 0 }],
    },
  });
  const openTask = async () => { if (!(await isOpen(ctx.page))) await ctx.page.click('.todo-card[data-id="t1"] .tc-title'); };

  test('a task with a numeric id from another client is edited in place', async () => {
    await ctx.page.click('.todo-card[data-id="42"] .tc-title');
    await ctx.page.fill('.te-title', '改好了');
    await save(ctx.page);
    assert.deepEqual(await ctx.page.evaluate(() => KS_STORE.read().todos.map((t) => [t.id, t.title])), [['t1', '体检'], [42, '改好了']]);
    await ctx.page.evaluate(() => KS_STORE.commit({ todos: KS_STORE.read().todos.slice(0, 1) }));
  });

  test('an odd reminder lights no preset; a foreign weekly rule shows as 每周 with its day', async () => {
    await openTask();
    assert.equal(await ctx.page.textContent('.task-editor .modal-title'), '编辑任务');
    assert.equal(await ctx.page.$$eval('.te-remind .te-preset.active', (els) => els.length), 0, 'no preset for 120 minutes');
    assert.equal(await ctx.page.textContent('.te-repeat .te-preset.active'), '每周');
    assert.deepEqual(await texts(ctx.page, '.te-day.active'), ['二']);
  });

  test('choosing a time without a date sets the date to today', async () => {
    await openTask();
    await ctx.page.click('[data-act="bubble-time"]');
    await ctx.page.click('.te-slot[data-time="09:30"]');
    assert.equal(await ctx.page.textContent('[data-act="bubble-date"]'), '2026-03-04');
  });

  test('the date bubble shows six weeks of the month with the chosen day, and pages', async () => {
    await ctx.page.click('[data-act="bubble-date"]');
    assert.equal(await ctx.page.textContent('.te-date-bubble .dp-title'), '2026.03');
    assert.equal(await ctx.page.$$eval('.te-date-bubble .dp-cell', (els) => els.length), 42);
    assert.equal(await ctx.page.textContent('.te-date-bubble .dp-cell.on'), '4');
    await ctx.page.click('.te-date-bubble [data-dp-nav="1"]');
    assert.equal(await ctx.page.textContent('.te-date-bubble .dp-title'), '2026.04');
  });

  test('a click outside closes the bubble', async () => {
    await ctx.page.click('.te-note');
    assert.equal(await ctx.page.$('.te-date-bubble'), null);
  });

  test('saving keeps the odd reminder and unknown keys, rewrites the rule to every week, and 未分类 removes q', async () => {
    await ctx.page.click('[data-act="bubble-q"]');
    await ctx.page.click('.te-q-opt[data-q="0"]');
    await save(ctx.page);
    assert.equal(await ctx.main.lastSaid(), '已保存');
    const saved = await task(ctx.page, 't1');
    assert.deepEqual([saved.date, saved.time, saved.q, saved.remindBefore, saved.repeat, saved.pics],
      ['2026-03-04', '09:30', undefined, 120, { interval: 1, unit: 'week', mode: 'weekday', weekdays: [2] }, ['a.jpg']]);
  });

  test('clearing the time keeps the date; no repeat and no reminder remove their keys', async () => {
    await openTask();
    await ctx.page.click('[data-act="bubble-time"]');
    await ctx.page.click('[data-act="clear-time"]');
    await ctx.page.click('.te-preset[data-kind="none"]');
    await ctx.page.click('.te-remind .te-preset:text-is("不提醒")');
    await save(ctx.page);
    const cleared = await task(ctx.page, 't1');
    assert.deepEqual([cleared.date, cleared.time, 'repeat' in cleared, 'remindBefore' in cleared], ['2026-03-04', '', false, false]);
  });

  test('the danger row says pictures are kept as they are', async () => {
    await openTask();
    assert.equal(await ctx.page.textContent('.te-danger-row .hint'), '配图等本批暂未在桌面端提供，保存时会原样保留。');
  });

  test('delete closes the editor first, then asks, naming the trash', async () => {
    await openTask();
    await ctx.page.click('[data-act="delete"]');
    assert.equal(await isOpen(ctx.page), false);
    assert.equal(await ctx.page.textContent('.modal-title'), '删除任务');
    assert.equal(await ctx.page.textContent('.modal .dlg-text'), '「体检」会先进回收站，30 天内可以恢复。');
  });

  test('a confirmed deletion moves the task into the trash and, without members, shares nothing', async () => {
    await ctx.page.click('.modal .btn.danger');
    const after = await ctx.page.evaluate(() => ({ todos: KS_STORE.read().todos, trash: KS_STORE.read().trash }));
    assert.deepEqual(after.todos, []);
    assert.deepEqual([after.trash.length, after.trash[0].kind, after.trash[0].title, after.trash[0].payload.id], [1, 'todo', '体检', 't1']);
    assert.equal(await ctx.main.lastSaid(), '已删除');
    assert.equal(await ctx.page.evaluate(() => window.__share.length), 0);
  });
});

describe('collaborators of a task', () => {
  const ctx = onePage({
    payload: {
      todos: [
        { id: 'm1', title: '搬家', tag: '', created: 2, members: ['u1', 'u2'],
          subtasks: [{ id: 'a', title: '打包', done: false, assignee: 'u1' }, { id: 'b', title: '叫车', done: false, assignee: 'u2' }, { id: 'c', title: '清洁', done: false }] },
        { id: 'solo', title: '自己的事', tag: '', created: 1 },
      ],
      mine: { nickname: 'alice', todoTags: ['家'], projectStyles: { 家: { icon: 5, color: '', parent: '', members: [{ uid: 'u3', name: '阿姨' }] } } },
    },
    cloud: { account: true, uid: 'me' },
    friends: [{ uid: 'u1', remark: ' 老王 ', nickname: 'wang' }, { uid: 'u2', nickname: '小李', shortId: '12345678' }, { uid: 'u3', username: 'ayi' }],
  });
  const openTask = async (id) => { if (!(await isOpen(ctx.page))) await ctx.page.click(`.todo-card[data-id="${id}"] .tc-title`); };
  before(async () => {
    await openTask('m1');
    await ctx.page.waitForFunction(() => document.querySelectorAll('.te-member').length === 3 && document.querySelector('.te-member:nth-child(2)').textContent.includes('老王'));
  });

  test('members are listed after me, each by the friend\'s remark or nickname', async () => {
    assert.deepEqual(await ctx.page.$$eval('.te-member', (els) => els.map((e) => e.textContent.replace('×', ''))), ['Aalice', '老老王', '小小李']);
  });

  test('each sub-task names its assignee; the unassigned are counted for bulk assignment', async () => {
    assert.deepEqual(await texts(ctx.page, '.te-owner-btn'), ['老王', '小李', '分配']);
    assert.equal(await ctx.page.textContent('.te-bulk'), '1 项未指派全部分配给…');
  });

  test('an owner button opens the assignment line under its row; a second click closes it', async () => {
    await ctx.page.click('.te-owner-btn >> nth=2');
    assert.equal(await ctx.page.textContent('.te-assign'), '分配给老王小李');
    await ctx.page.click('.te-owner-btn >> nth=2');
    assert.equal(await ctx.page.$('.te-assign'), null);
  });

  test('bulk assignment gives every unassigned sub-task to the chosen member', async () => {
    await ctx.page.click('[data-act="bulk-open"]');
    assert.equal(await ctx.page.textContent('.te-bulk'), '全部 1 项分配给老王小李取消');
    await ctx.page.click('.te-bulk [data-act="bulk-assign"][data-uid="u1"]');
    assert.deepEqual(await texts(ctx.page, '.te-owner-btn'), ['老王', '小李', '老王']);
    assert.equal(await ctx.page.$('.te-bulk'), null);
  });

  test('removing a member frees their sub-tasks and pushes the share to those left', async () => {
    await ctx.page.evaluate(() => { window.__pushReply = { ok: true, cleared: ['打包'] }; });
    await ctx.page.click('.te-member-x[data-uid="u1"]');
    await save(ctx.page);
    const saved = await task(ctx.page, 'm1');
    assert.deepEqual(saved.members, ['u2']);
    assert.deepEqual(saved.subtasks, [{ id: 'a', title: '打包', done: false }, { id: 'b', title: '叫车', done: false, assignee: 'u2' }, { id: 'c', title: '清洁', done: false }]);
    await ctx.page.waitForFunction(() => window.__said.includes('已移出协作成员，1 条子任务回到待指派'));
    assert.deepEqual(await ctx.page.evaluate(() => window.__share.slice()), [['push', 'm1', ['u2']]]);
  });

  test('a failing push is reported and the save stands', async () => {
    await ctx.page.evaluate(() => { window.__pushReply = { ok: false, error: 'NETWORK' }; window.__share.length = 0; });
    await openTask('m1');
    await ctx.page.fill('.te-note', '周六');
    await save(ctx.page);
    await ctx.page.waitForFunction(() => window.__said.includes('任务已保存，但共享没发出去（网络）'));
    assert.equal((await task(ctx.page, 'm1')).note, '周六');
  });

  test('removing the last member revokes the share and removes the key', async () => {
    await ctx.page.evaluate(() => { window.__share.length = 0; });
    await openTask('m1');
    await ctx.page.click('.te-member-x[data-uid="u2"]');
    await save(ctx.page);
    assert.equal('members' in (await task(ctx.page, 'm1')), false);
    assert.deepEqual(await ctx.page.evaluate(() => window.__share.slice()), [['revoke', 'm1']]);
  });

  test('naming a project with collaborators brings them in', async () => {
    await openTask('solo');
    await ctx.page.fill('.te-tag', '家');
    await ctx.page.click('.te-note');
    assert.equal(await ctx.main.lastSaid(), '已按项目协作成员自动加入 1 人');
  });

  test('the invite dialog lists friends with their ids, members already ticked', async () => {
    await ctx.page.click('[data-act="invite"]');
    await ctx.page.waitForSelector('.te-friend');
    const id = (uid) => ctx.page.evaluate((u) => KS_UI.numericShortId(u), uid);
    assert.deepEqual(await ctx.page.$$eval('.te-friend', (els) => els.map((e) => [e.textContent, e.querySelector('input').checked])),
      [['老王账号ID: ' + await id('u1'), false], ['小李账号ID: 12345678', false], ['ayi账号ID: ' + await id('u3'), true]]);
  });

  test('ticked friends join the task when it is saved', async () => {
    await ctx.page.check('.te-friend input[value="u2"]');
    await ctx.page.click('.modal-w:not(.task-editor) .btn.primary, .modal:not(.task-editor) .btn.primary');
    await save(ctx.page);
    assert.deepEqual((await task(ctx.page, 'solo')).members, ['u3', 'u2']);
  });
});

describe('a task shared with me', () => {
  const ctx = onePage({
    payload: {
      todos: [{
        id: 'in1', title: '聚餐', tag: '', created: 1, shareId: 'sh 1', sharedFrom: 'u1', sharedFromName: '老王',
        subtasks: [{ id: 'a', title: '买菜', done: false, assignee: 'me' }, { id: 'b', title: '做饭', done: false, assignee: 'u1' }, { id: 'c', title: '洗碗', done: false }],
      }],
      mine: { nickname: '我自己' },
    },
    cloud: { account: true, uid: 'me' },
    friends: [{ uid: 'u1', remark: '老王' }],
  });
  const chips = () => texts(ctx.page, '.todo-card .tc-chip');
  const openTask = async () => { if (!(await isOpen(ctx.page))) await ctx.page.click('.todo-card .tc-title'); };

  test('its card names the sharer and counts what waits for assignment', async () => {
    assert.deepEqual(await chips(), ['协作中：老王', '1 项待发起人指派']);
  });

  test('the editor is read-only, says who keeps it, and only closes', async () => {
    await openTask();
    assert.equal(await ctx.page.textContent('.te-shared-note'), '这是「老王」共享给你的协作任务，内容由发起人维护，这里只读。');
    assert.equal(await ctx.page.textContent('.task-editor .modal-foot .btn.primary'), '关闭');
    const disabled = await ctx.page.$$eval('.task-editor input, .task-editor textarea, .task-editor .te-preset, [data-act="invite"], [data-act="sub-add"]',
      (els) => els.filter((e) => !e.classList.contains('te-sub-check')).every((e) => e.disabled));
    assert.equal(disabled, true);
  });

  test('only my sub-tasks can be ticked; each names its owner', async () => {
    await openTask();
    assert.deepEqual(await ctx.page.$$eval('.te-sub-check', (els) => els.map((e) => e.disabled)), [false, true, true]);
    await ctx.page.waitForFunction(() => document.querySelectorAll('.te-owner')[1].textContent === '负责人：老王');
    assert.deepEqual(await texts(ctx.page, '.te-owner'), ['负责人：我自己', '负责人：老王', '待发起人指派']);
  });

  test('ticking my sub-task reports it to the sharer and stores it', async () => {
    await openTask();
    await ctx.page.check('.te-sub-check[data-sub="a"]');
    await ctx.page.waitForFunction(() => window.__said.includes('已完成，已同步给发起人'));
    const call = await ctx.page.evaluate(() => window.__api.find((c) => /check$/.test(c[1])));
    assert.deepEqual(call, ['POST', '/tasks/shared/sh%201/check', { subtaskId: 'a', done: true }]);
    assert.deepEqual((await task(ctx.page, 'in1')).subtasks, [
      { id: 'a', title: '买菜', done: true, assignee: 'me' }, { id: 'b', title: '做饭', done: false, assignee: 'u1' }, { id: 'c', title: '洗碗', done: false },
    ]);
  });

  test('a tick the sharer refuses is undone', async () => {
    await openTask();
    await ctx.page.evaluate(() => { window.__checkReply = { ok: false, message: '无权操作' }; });
    await ctx.page.click('.te-sub-check[data-sub="a"]');
    await ctx.page.waitForFunction(() => window.__said.includes('无权操作'));
    assert.equal(await ctx.page.isChecked('.te-sub-check[data-sub="a"]'), true);
    await save(ctx.page);
    assert.equal(await isOpen(ctx.page), false);
  });

  test('completing it from the card asks the sharer to confirm', async () => {
    await ctx.page.click('.todo-card .tc-check');
    await ctx.page.waitForFunction(() => window.__said.includes('已提交完成申请，等发起人确认'));
    const requested = await task(ctx.page, 'in1');
    assert.deepEqual([requested.shareDone, !!requested.done], ['pending', false]);
    assert.ok((await chips()).includes('待发起人确认'));
  });

  test('a second click withdraws the request', async () => {
    await ctx.page.click('.todo-card .tc-check');
    await ctx.page.waitForFunction(() => window.__said.includes('已撤回完成申请'));
    assert.equal('shareDone' in (await task(ctx.page, 'in1')), false);
    assert.deepEqual(await ctx.page.evaluate(() => window.__api.filter((c) => /done$/.test(c[1])).map((c) => c[2].action)), ['request', 'cancel']);
  });

  test('a completion the sharer confirmed cannot be undone', async () => {
    await ctx.page.evaluate(() => KS_ACTIONS.updateTodo('in1', { shareDone: 'confirmed' }));
    await ctx.page.click('.todo-card .tc-check');
    assert.equal(await ctx.main.lastSaid(), '发起人已确认完成，无法撤销');
  });
});

describe('in the smallest window at the largest text size', () => {
  const ctx = onePage({
    payload: { todos: [{ id: 'w1', title: '整理照片', date: '2026-03-04', time: '09:00', created: 1 }], mine: { todoTags: [] } },
    settings: { fontSize: 18 },
    viewport: { width: 960, height: 640 },
  });
  const HEAD_AND_ACTIONS = ['.task-editor .modal-x', '.task-editor .modal-foot .btn'];

  test('the editor keeps its head and its actions in view; its body scrolls', async () => {
    await ctx.page.evaluate(() => KS_MODULES.todo.edit('w1'));
    const fit = await ctx.page.evaluate(() => {
      const body = document.querySelector('.task-editor .modal-body');
      return { scrolls: body.scrollHeight > body.clientHeight, bottom: document.querySelector('.task-editor').getBoundingClientRect().bottom <= innerHeight };
    });
    assert.deepEqual(fit, { scrolls: true, bottom: true });
    assert.deepEqual(await ctx.page.evaluate(layoutFaults, { regions: ['.modal'], primary: HEAD_AND_ACTIONS }), []);
  });

  // Each picker opens from the body scrolled to its top and must show whole, with the
  // head and the actions still in view (the controls it lies over are covered, rightly).
  for (const picker of ['date', 'time', 'q']) {
    test(`the ${picker} picker opens fully visible`, async () => {
      await ctx.page.evaluate(() => { document.querySelector('.task-editor .modal-body').scrollTop = 0; });
      await ctx.page.click(`[data-act="bubble-${picker}"]`);
      const faults = await ctx.page.evaluate(layoutFaults, { regions: ['.modal-head', '.modal-foot'], primary: ['.te-bubble', ...HEAD_AND_ACTIONS] });
      assert.deepEqual(faults, []);
      await ctx.page.click('.te-note');
    });
  }
});

describe('project share dialog', () => {
  const ctx = onePage({
    payload: {
      todos: [{ id: 'p1', title: '装灯', tag: '家', created: 1, members: ['u1'], subtasks: [{ id: 'x', title: '买灯泡', done: false, assignee: 'u1' }] }],
      mine: { nickname: 'alice', todoTags: ['家'], projectStyles: { 家: { icon: 5, color: '', parent: '', members: [{ uid: 'u1', name: '老王' }] } } },
    },
    cloud: { account: false, uid: 'me' },
    friends: [{ uid: 'u1', remark: '老王' }, { uid: 'u2', nickname: '小李' }, { uid: 'u3', username: 'ayi' }],
  });
  const openShare = async () => {
    await ctx.page.click('.ts-row[data-scope="tag:家"] .ts-more');
    await ctx.page.click('.dropdown-item[data-key="share"]');
  };
  const rows = () => ctx.page.$$eval('.sd-row', (els) => els.map((e) => [e.querySelector('.sd-name').textContent, e.querySelector('.sd-role').textContent, !!e.querySelector('[data-remove]')]));
  const friendNames = () => texts(ctx.page, '.share-dialog .te-friend-name');

  test('signed out, it opens the sign-in dialog instead', async () => {
    await openShare();
    assert.equal(await ctx.page.evaluate(() => window.__login), 1);
    assert.equal(await ctx.page.$('.share-dialog'), null);
  });

  test('signed in, it lists creator and collaborators and the friends left to invite', async () => {
    await ctx.page.evaluate(() => { window.__cloud.account = true; window.__site = 'https://kestrin.example//'; });
    await openShare();
    assert.equal(await ctx.page.textContent('.share-dialog .modal-title'), '项目协同共享 · 家');
    await ctx.page.waitForSelector('.share-dialog .te-friend');
    assert.deepEqual(await rows(), [['alice', '创建者', false], ['老王', '协作者', true]]);
    assert.deepEqual(await friendNames(), ['小李', 'ayi']);
  });

  test('it shows my invite code and a link on the service\'s site', async () => {
    await ctx.page.waitForFunction(() => document.querySelector('.sd-link').textContent.startsWith('https'));
    assert.equal(await ctx.page.textContent('.sd-code'), 'KESTRIN-me');
    assert.equal(await ctx.page.textContent('.sd-link'), 'https://kestrin.example/?ref=KESTRIN-me');
  });

  test('inviting needs a ticked friend', async () => {
    await ctx.page.click('.sd-add');
    assert.equal(await ctx.main.lastSaid(), '先勾选要邀请的好友');
  });

  test('invited friends become project members; existing tasks are left alone', async () => {
    await ctx.page.check('.share-dialog .te-friend input[value="u2"]');
    await ctx.page.click('.sd-add');
    assert.equal(await ctx.main.lastSaid(), '已邀请 1 位好友协作');
    assert.deepEqual(await ctx.page.evaluate(() => KS_STORE.read().mine.projectStyles['家'].members),
      [{ uid: 'u1', name: '老王' }, { uid: 'u2', name: '小李' }]);
    assert.deepEqual(await friendNames(), ['ayi']);
    assert.deepEqual((await task(ctx.page, 'p1')).members, ['u1']);
  });

  test('the friend list reloads on ks:friends-changed while the dialog is open', async () => {
    const before = await ctx.page.evaluate(() => window.__api.filter((c) => c[1] === '/invite/friends').length);
    await ctx.page.evaluate(() => document.dispatchEvent(new CustomEvent('ks:friends-changed')));
    await ctx.page.waitForFunction((n) => window.__api.filter((c) => c[1] === '/invite/friends').length > n, before);
  });

  test('removing a collaborator frees their sub-tasks and revokes the task\'s share', async () => {
    await ctx.page.click('.sd-row [data-remove="1"]');
    assert.equal(await ctx.main.lastSaid(), '已移出，1 条子任务回到待指派');
    assert.deepEqual(await rows(), [['alice', '创建者', false], ['小李', '协作者', true]]);
    const t = await task(ctx.page, 'p1');
    assert.deepEqual(['members' in t, t.subtasks], [false, [{ id: 'x', title: '买灯泡', done: false }]]);
    assert.deepEqual(await ctx.page.evaluate(() => window.__share.slice()), [['revoke', 'p1']]);
    await ctx.page.keyboard.press('Escape');
  });

  test('a quick add into the shared project hands the task to its collaborators', async () => {
    await ctx.page.click('.ts-row[data-scope="tag:家"]');
    await ctx.page.fill('.todo-quick-input', '换窗帘');
    await ctx.page.press('.todo-quick-input', 'Enter');
    const added = (await ctx.page.evaluate(() => KS_STORE.read().todos)).find((x) => x.title === '换窗帘');
    assert.deepEqual([added.tag, added.members], ['家', ['u2']]);
    assert.deepEqual(await ctx.page.evaluate(() => window.__share.slice(-1)[0]), ['push', added.id, ['u2']]);
  });
});
