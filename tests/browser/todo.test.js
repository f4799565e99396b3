'use strict';
// The task list in the real main page: quick add, completion, recurring tasks, the
// sidebar and project dialogs, and escaping of every text that came from data.
const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, launch, openPage } = require('./harness');

let server;
let browser;

test.before(async () => {
  server = await startServer();
  browser = await launch();
});
test.after(async () => {
  await browser?.close();
  await server?.close();
});

// Wednesday 2026-03-04 10:00 local time. Toasts are collected in window.__said.
const NOW = new Date(2026, 2, 4, 10, 0, 0);

async function open({ payload, settings } = {}) {
  const storage = {};
  if (payload) storage.kestrin_payload_v1 = JSON.stringify(payload);
  if (settings) storage.kestrin_settings_v1 = JSON.stringify(settings);
  const r = await openPage(browser, null, {
    storage,
    init: () => {
      window.__said = [];
      window.__alerts = 0;
      window.alert = () => { window.__alerts++; };
      let ui;
      Object.defineProperty(window, 'KS_UI', {
        configurable: true,
        get: () => ui,
        set: (v) => { ui = v; const toast = v.toast; v.toast = (m) => { window.__said.push(m); toast(m); }; },
      });
    },
  });
  await r.page.clock.install({ time: NOW });
  await r.page.goto(server.url('/index.html'));
  await r.page.waitForFunction(() => window.KS_SHELL && KS_SHELL.getCurrent() === 'todo');
  return r;
}

const cards = (page, sel = '.todo-list .todo-card') => page.$$eval(sel, (els) => els.map((e) => ({
  title: e.querySelector('.tc-title').textContent,
  due: e.querySelector('.tc-due') ? e.querySelector('.tc-due').textContent : '',
  chips: [...e.querySelectorAll('.tc-chip')].map((c) => c.textContent),
  done: e.classList.contains('done'),
  overdue: e.classList.contains('overdue'),
})));
const todos = (page) => page.evaluate(() => KS_STORE.read().todos);
const said = (page) => page.evaluate(() => window.__said.slice());
const sideRows = (page) => page.$$eval('.todo-side .ts-row', (els) => els.map((e) => e.querySelector('.ts-name').textContent));

test('quick add with a time phrase; a double Enter adds once; completion moves the card to the completed section', async () => {
  const { page, errors } = await open();
  const input = page.locator('.todo-quick-input');
  await input.fill('明天下午3点开会');
  await input.press('Enter');
  assert.deepEqual(await cards(page), [{ title: '开会', due: '明天 15:00', chips: [], done: false, overdue: false }]);
  const [task] = await todos(page);
  assert.deepEqual([task.title, task.date, task.time, task.tag], ['开会', '2026-03-05', '15:00', '']);
  assert.deepEqual(await said(page), ['已添加：2026-03-05 15:00']);
  assert.equal(await page.evaluate(() => document.activeElement.className), 'todo-quick-input');
  assert.deepEqual(await sideRows(page), ['智能清单(1)', '任务箱(1)', '今天要做的事(0)']);

  // A second Enter finds the box empty: no second task; an empty box opens the editor.
  await input.press('Enter');
  assert.equal((await todos(page)).length, 1);
  assert.equal(await page.textContent('.modal .modal-title'), '新建任务');
  await page.keyboard.press('Escape');

  await page.click('.todo-card .tc-check');
  assert.deepEqual(await cards(page), []);
  assert.equal(await page.textContent('.todo-list .empty-title'), '这里还没有任务');
  assert.equal(await page.textContent('.todo-done-bar'), '已经完成(1)');
  await page.click('.todo-done-bar');
  assert.deepEqual(await cards(page, '.todo-done-list .todo-card'), [{ title: '开会', due: '明天 15:00', chips: [], done: true, overdue: false }]);
  assert.equal(typeof (await todos(page))[0].doneAt, 'number');
  assert.equal(await page.evaluate(() => KS_TODO_SCOPE.count), 0);

  // Reopening brings it back to the list.
  await page.click('.todo-done-list .tc-check');
  assert.equal((await cards(page)).length, 1);
  assert.equal(await page.$('.todo-done-bar'), null);
  assert.deepEqual(errors, []);
  await page.close();
});

test('completing a recurring task creates its next occurrence; overdue and chips show on cards', async () => {
  const payload = {
    todos: [
      { id: 'r1', title: '周会', done: false, date: '2026-03-05', time: '09:30', tag: '工作', note: '带电脑', q: 2, created: 2,
        repeat: { interval: 1, unit: 'week', mode: 'weekday', weekdays: [1, 4] }, remindBefore: 15,
        subtasks: [{ id: 's1', title: '议程', done: true }, { id: 's2', title: '纪要', done: false }] },
      { id: 'late', title: '交电费', done: false, date: '2026-03-03', time: '', tag: '', created: 1 },
    ],
    mine: { todoTags: ['工作'], projectStyles: {} },
  };
  const { page, errors } = await open({ payload });
  await page.evaluate(() => { window.__sounds = []; const t = KS_SETTINGS.trigger; KS_SETTINGS.trigger = (k) => { __sounds.push(k); return t(k); }; });
  const before = await cards(page);
  assert.deepEqual(before.map((c) => [c.title, c.due, c.overdue, c.chips]), [
    ['周会', '明天 09:30', false, ['工作', '每周一、四', '提前 15 分钟']],
    ['交电费', '昨天', true, []],
  ]);
  assert.equal(await page.textContent('.todo-card .tc-subs'), '1/2 子任务');

  await page.click('.todo-card[data-id="r1"] .tc-check');
  const list = await todos(page);
  const next = list.find((t) => t.title === '周会' && !t.done);
  assert.ok(next, 'an open copy exists');
  assert.deepEqual([next.date, next.time, next.tag, next.note, next.q, next.remindBefore], ['2026-03-09', '09:30', '工作', '带电脑', 2, undefined]);
  assert.deepEqual(next.subtasks.map((s) => [s.title, s.done]), [['议程', false], ['纪要', false]]);
  assert.deepEqual((await cards(page)).map((c) => [c.title, c.due]), [['周会', '3月9日 09:30'], ['交电费', '昨天']]);
  assert.equal(await page.textContent('.todo-done-bar'), '已经完成(1)');
  // Reopening plays no sound and makes no further copy.
  await page.click('.todo-done-bar');
  await page.click('.todo-done-list .tc-check');
  assert.deepEqual(await page.evaluate(() => window.__sounds), ['done']);
  assert.equal((await todos(page)).filter((t) => t.title === '周会').length, 2);
  assert.deepEqual(errors, []);
  await page.close();
});

test('sidebar scopes, time views and the period navigator', async () => {
  const payload = {
    todos: [
      { id: 'a', title: '今天的事', date: '2026-03-04', created: 3 },
      { id: 'b', title: '下周的事', date: '2026-03-10', created: 2 },
      { id: 'c', title: '没日期', date: '', tag: '家', created: 1 },
    ],
    mine: { todoTags: ['家'], projectStyles: { 家: { icon: 5, color: '#FF6464', parent: '', members: [{ uid: 'u1', name: '妈妈' }] } } },
  };
  const { page } = await open({ payload });
  assert.deepEqual(await sideRows(page), ['智能清单(3)', '任务箱(2)', '今天要做的事(1)', '家(1)']);
  assert.equal(await page.getAttribute('.ts-badge', 'title'), '1 位协作者');
  await page.click('.ts-row[data-scope="today"]');
  assert.deepEqual((await cards(page)).map((c) => c.title), ['今天的事']);
  assert.equal(await page.getAttribute('.ts-row.active', 'data-scope'), 'today');
  assert.equal(await page.evaluate(() => JSON.stringify(KS_TODO_SCOPE)), '{"key":"today","label":"今天要做的事","count":1}');
  await page.click('.ts-row[data-scope="all"]');

  await page.click('.todo-tab[data-view="week"]');
  assert.equal(await page.textContent('.todo-period'), '2026.03.01 — 03.07');
  assert.deepEqual((await cards(page)).map((c) => c.title), ['今天的事']);
  await page.click('[data-act="next"]');
  assert.equal(await page.textContent('.todo-period'), '2026.03.08 — 03.14');
  assert.deepEqual((await cards(page)).map((c) => c.title), ['下周的事']);
  // An undated quick add in a paged week takes the anchor date and stays visible.
  await page.fill('.todo-quick-input', '整理照片');
  await page.press('.todo-quick-input', 'Enter');
  assert.deepEqual((await cards(page)).map((c) => [c.title, c.due]), [['整理照片', '3月11日'], ['下周的事', '3月10日']]);
  await page.click('.todo-tab[data-view="month"]');
  assert.equal(await page.textContent('.todo-period'), '2026 年 3 月');
  await page.click('.todo-tab[data-view="all"]');
  assert.equal(await page.isVisible('.todo-period'), false);
  assert.equal(await page.isDisabled('[data-act="prev"]'), true);

  // Search opens empty, filters per keystroke and closes when emptied.
  await page.click('[data-act="search"]');
  assert.equal(await page.isVisible('.todo-search'), true);
  await page.keyboard.type('照片');
  assert.deepEqual((await cards(page)).map((c) => c.title), ['整理照片']);
  assert.equal(await page.evaluate(() => document.activeElement.className), 'todo-search-input');
  await page.click('[data-act="clear-search"]');
  assert.equal(await page.isVisible('.todo-search'), false);
  assert.equal((await cards(page)).length, 4);

  // Sort menu.
  await page.click('.todo-sort');
  await page.click('.dropdown-item[data-key="title"]');
  assert.equal((await said(page)).pop(), '标题排序');
  assert.match(await page.textContent('.todo-sort'), /标题排序/);
  await page.close();
});

test('projects: create, add a sub-list, rename and delete move their tasks as they should', async () => {
  const payload = { todos: [{ id: 'old', title: '旧任务', tag: '' }], mine: { nickname: '我', todoTags: [], projectStyles: {} } };
  const { page, errors } = await open({ payload });
  await page.click('.ts-new');
  assert.equal(await page.textContent('.modal-title'), '新建项目');
  await page.click('.modal .btn.primary');
  assert.equal((await said(page)).pop(), '先写个项目名');
  await page.fill('.pd-name', '装修');
  await page.click('.pd-icon[data-icon="4"]');
  await page.click('.pd-swatch[title="珊瑚"]');
  await page.click('.modal .btn.primary');
  assert.equal((await said(page)).pop(), '已创建');
  assert.equal(await page.$('.modal'), null);
  assert.equal(await page.getAttribute('.ts-row.active', 'data-scope'), 'tag:装修');
  assert.equal(await page.getAttribute('.ts-row.active .ts-ic', 'style'), 'color:#FF6464');

  await page.fill('.todo-quick-input', '买瓷砖');
  await page.press('.todo-quick-input', 'Enter');
  await page.fill('.todo-quick-input', '量尺寸');
  await page.press('.todo-quick-input', 'Enter');
  await page.click('.todo-card:has-text("量尺寸") .tc-check');

  // A sub-list under the project.
  await page.click('.ts-row[data-scope="tag:装修"] .ts-more');
  await page.click('.dropdown-item[data-key="sub"]');
  assert.equal(await page.textContent('.modal-title'), '添加子清单');
  assert.equal(await page.inputValue('.pd-parent'), '装修');
  await page.fill('.pd-name', '装修');
  await page.click('.modal .btn.primary');
  assert.equal((await said(page)).pop(), '这个项目已经有了');
  await page.fill('.pd-name', '厨房');
  await page.click('.modal .btn.primary');
  assert.deepEqual(await page.$$eval('.ts-project', (els) => els.map((e) => [e.textContent, e.classList.contains('child')])), [['装修(1)', false], ['厨房(0)', true]]);

  // Rename: tasks (open and done), the child link and the current list follow.
  await page.click('.ts-row[data-scope="tag:装修"]');
  await page.click('.ts-row[data-scope="tag:装修"] .ts-more');
  await page.click('.dropdown-item[data-key="edit"]');
  assert.equal(await page.textContent('.modal-title'), '编辑项目');
  assert.equal(await page.isDisabled('.pd-parent'), true, 'a project with children cannot get a parent');
  await page.fill('.pd-name', '新家');
  await page.click('.modal .btn.primary');
  assert.equal((await said(page)).pop(), '已保存');
  const afterRename = await page.evaluate(() => ({ todos: KS_STORE.read().todos.map((t) => t.title + ':' + t.tag), mine: KS_STORE.read().mine }));
  assert.deepEqual(afterRename.todos.sort(), ['买瓷砖:新家', '旧任务:', '量尺寸:新家']);
  assert.deepEqual(afterRename.mine.todoTags, ['新家', '厨房']);
  assert.equal(afterRename.mine.projectStyles['厨房'].parent, '新家');
  assert.deepEqual(afterRename.mine.projectStyles['新家'], { icon: 4, color: '#FF6464', parent: '', members: [] });
  assert.equal(await page.getAttribute('.ts-row.active', 'data-scope'), 'tag:新家');

  // Delete: the confirmation counts open and done tasks and the child; tasks fall into the inbox.
  await page.click('.ts-row[data-scope="tag:新家"] .ts-more');
  await page.click('.dropdown-item[data-key="delete"]');
  assert.equal(await page.innerText('.modal .dlg-text'), '有 2 条任务挂在这个项目上，删除后它们会变成「默认」。\n它下面还有 1 个子清单，删除后会一并升为顶级项目。');
  await page.click('.modal .btn.danger');
  assert.equal((await said(page)).pop(), '已删除');
  const afterDelete = await page.evaluate(() => ({ todos: KS_STORE.read().todos.map((t) => t.tag), mine: KS_STORE.read().mine }));
  assert.deepEqual(afterDelete.todos, ['', '', '']);
  assert.deepEqual(afterDelete.mine.todoTags, ['厨房']);
  assert.equal(afterDelete.mine.projectStyles['厨房'].parent, '');
  assert.equal(await page.getAttribute('.ts-row.active', 'data-scope'), 'all');
  assert.deepEqual(await sideRows(page), ['智能清单(2)', '任务箱(2)', '今天要做的事(0)', '厨房(0)']);

  // The system lists' menus are all disabled.
  await page.click('.ts-row[data-scope="inbox"] .ts-more');
  assert.deepEqual(await page.$$eval('.dropdown-item', (els) => els.map((e) => [e.textContent, e.classList.contains('disabled'), e.title])), [
    ['添加子清单', true, '「任务箱」是系统按规则算出来的，不能挂子清单'],
    ['编辑', true, '「任务箱」是系统清单，不能改名或删除'],
    ['共享', true, '系统清单不支持协同共享'],
  ]);
  assert.deepEqual(errors, []);
  await page.close();
});

test('texts from data are shown as text, never run as markup', async () => {
  const evil = '<img src=x onerror=alert(1)>';
  const payload = {
    todos: [{ id: '"><b id=inj>', title: evil, note: '<script>alert(2)</script>', tag: evil, date: '2026-03-04', created: 1,
      subtasks: [{ id: 's', title: '<i>x</i>' }] }],
    mine: { todoTags: [evil], projectStyles: { [evil]: { icon: 1, color: 'red;background:url(x)' } } },
  };
  const { page, errors } = await open({ payload });
  assert.equal(await page.textContent('.tc-title'), evil);
  assert.equal(await page.textContent('.tc-note'), '<script>alert(2)</script>');
  assert.deepEqual((await cards(page))[0].chips, [evil]);
  assert.equal(await page.textContent('.ts-project .ts-name'), evil + '(1)');
  assert.equal(await page.getAttribute('.ts-project .ts-ic', 'style'), null, 'a colour that is not a colour is dropped');
  await page.click('.tc-title');
  assert.equal(await page.inputValue('.te-title'), evil);
  assert.equal(await page.inputValue('.te-tag'), evil);
  assert.equal(await page.textContent('.te-sub-title'), '<i>x</i>');
  await page.waitForTimeout(200);
  const injected = await page.evaluate(() => ({
    imgs: document.querySelectorAll('#main-content img, .todo-side img, .modal img').length,
    bold: document.getElementById('inj'),
    alerts: window.__alerts,
  }));
  assert.deepEqual(injected, { imgs: 0, bold: null, alerts: 0 });
  assert.deepEqual(errors, []);
  await page.close();
});

test('a long list is drawn in pages as it scrolls, in the same order a full rebuild has', async () => {
  const todos = [];
  for (let i = 0; i < 300; i++) todos.push({ id: 'k' + i, title: '任务' + i, created: 1000 - i, tag: i % 2 ? '单' : '' });
  const { page, errors } = await open({ payload: { todos, mine: { todoTags: ['单'], projectStyles: {} } } });
  const shown = () => page.$$eval('.todo-list .todo-card', (els) => els.map((e) => e.getAttribute('data-id')));
  const first = await shown();
  assert.ok(first.length > 0 && first.length < 300, `a first page only (${first.length})`);
  assert.match(await page.textContent('.todo-more'), /^显示更多（还有 \d+ 条）$/);
  assert.equal(await page.evaluate(() => KS_TODO_SCOPE.count), 300);
  for (let i = 0; i < 20 && (await page.$('.todo-more')); i++) {
    await page.evaluate(() => { const b = document.getElementById('mc-body'); b.scrollTop = b.scrollHeight; });
    await page.waitForTimeout(100);
  }
  assert.deepEqual(await shown(), todos.map((t) => t.id));

  // A change keeps the depth reached; another list starts again at the first page.
  await page.evaluate(() => KS_ACTIONS.updateTodo('k5', { title: '改过' }));
  assert.equal((await shown()).length, 300);
  await page.click('.ts-row[data-scope="tag:单"]');
  assert.ok((await shown()).length < 150);
  assert.deepEqual(errors, []);
  await page.close();
});

test('after any run of changes the patched list equals a list drawn from scratch', async () => {
  const todos = [];
  for (let i = 0; i < 120; i++) {
    todos.push({ id: 'r' + i, title: '事' + (i % 17), created: 5000 - i, date: i % 3 ? '2026-03-0' + (1 + i % 9) : '', time: i % 4 ? '' : '08:00', tag: i % 5 ? '' : '甲' });
  }
  todos.push({ id: 'r7', title: '重复的编号', created: 1 });
  const { page, errors } = await open({ payload: { todos, mine: { todoTags: ['甲'], projectStyles: {} } } });
  const drawn = () => page.evaluate(() => {
    const list = document.querySelector('.todo-list');
    const patched = list.innerHTML;
    list.__ksItems = null;
    KS_MODULES.todo.refresh();
    return [patched, list.innerHTML];
  });
  const steps = [
    () => page.evaluate(() => KS_ACTIONS.addTodo({ title: '新的一条' })),
    () => page.click('.todo-list .todo-card:nth-child(3) .tc-check'),
    () => page.evaluate(() => KS_ACTIONS.updateTodo('r10', { title: '改名了', date: '2026-03-04' })),
    () => page.evaluate(() => { KS_MODULES.todo.state().sortMode = 'time'; KS_MODULES.todo.refresh(); }),
    () => page.evaluate(() => KS_ACTIONS.deleteTodo('r20')),
    () => page.click('.ts-row[data-scope="tag:甲"]'),
    () => page.evaluate(() => KS_ACTIONS.addTodo({ title: '甲的事', tag: '甲', created: 9999 })),
    () => page.click('.ts-row[data-scope="all"]'),
    () => page.evaluate(() => { KS_MODULES.todo.state().sortMode = 'title'; KS_MODULES.todo.refresh(); }),
    () => page.evaluate(() => KS_ACTIONS.toggleTodo('r1')),
    () => page.evaluate(() => KS_STORE.commit({ todos: [] })),
    () => page.evaluate(() => KS_ACTIONS.addTodo({ title: '重新开始' })),
  ];
  for (const [i, step] of steps.entries()) {
    await step();
    const [patched, fresh] = await drawn();
    assert.equal(patched, fresh, `after step ${i}`);
  }
  assert.equal(await page.$$eval('.todo-list .todo-card', (els) => els.length), 1);
  assert.deepEqual(errors, []);
  await page.close();
});
