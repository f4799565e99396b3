'use strict';
// The task list in the real main page: quick add, completion, recurring tasks, the
// sidebar and project dialogs, long lists, and escaping of every text that came from data.
// The list rules themselves (scopes, counts, views, periods, search, sorting, labels, project
// renames and deletions, quick-add fields) are checked in tests/page/todo-model.test.js, and
// the next occurrence of a recurring task in tests/page/actions-tasks.test.js.
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { useMainPage } = require('./main-page');

const { openMain } = useMainPage();

// Wednesday 2026-03-04 10:00 local time.
const NOW = new Date(2026, 2, 4, 10, 0, 0);

function open({ payload, settings } = {}) {
  return openMain({
    payload,
    settings,
    clock: NOW,
    toasts: true,
    init: () => { window.__alerts = 0; window.alert = () => { window.__alerts++; }; },
    ready: () => window.KS_SHELL && KS_SHELL.getCurrent() === 'todo',
  });
}
// One task-list page for a group of tests.
function onePage(opts) {
  const ctx = {};
  before(async () => { ctx.main = await open(opts); ctx.page = ctx.main.page; });
  after(() => ctx.main.close());
  return ctx;
}

const cards = (page, sel = '.todo-list .todo-card') => page.$$eval(sel, (els) => els.map((e) => ({
  title: e.querySelector('.tc-title').textContent,
  due: e.querySelector('.tc-due') ? e.querySelector('.tc-due').textContent : '',
  chips: [...e.querySelectorAll('.tc-chip')].map((c) => c.textContent),
  done: e.classList.contains('done'),
  overdue: e.classList.contains('overdue'),
})));
const titles = async (page) => (await cards(page)).map((c) => c.title);
const todos = (page) => page.evaluate(() => KS_STORE.read().todos);
const sideRows = (page) => page.$$eval('.todo-side .ts-row', (els) => els.map((e) => e.querySelector('.ts-name').textContent));
async function quickAdd(page, text) {
  await page.fill('.todo-quick-input', text);
  await page.press('.todo-quick-input', 'Enter');
}

// One task follows the road from the quick-add box to the completed section and back.
describe('quick add and completion', () => {
  const ctx = onePage();

  test('a time phrase becomes a card with its due label and a task with its date and time', async () => {
    await quickAdd(ctx.page, '明天下午3点开会');
    assert.deepEqual(await cards(ctx.page), [{ title: '开会', due: '明天 15:00', chips: [], done: false, overdue: false }]);
    const [task] = await todos(ctx.page);
    assert.deepEqual([task.title, task.date, task.time, task.tag], ['开会', '2026-03-05', '15:00', '']);
    assert.deepEqual(await ctx.main.said(), ['已添加：2026-03-05 15:00']);
  });

  test('the box keeps the focus', async () => {
    assert.equal(await ctx.page.evaluate(() => document.activeElement.className), 'todo-quick-input');
  });

  test('the sidebar counts the new task', async () => {
    assert.deepEqual(await sideRows(ctx.page), ['智能清单(1)', '任务箱(1)', '今天要做的事(0)']);
  });

  test('Enter on the emptied box adds nothing and opens the editor', async () => {
    await ctx.page.press('.todo-quick-input', 'Enter');
    assert.equal((await todos(ctx.page)).length, 1);
    assert.equal(await ctx.page.textContent('.modal .modal-title'), '新建任务');
    await ctx.page.keyboard.press('Escape');
  });

  test('a completed task leaves the list for the completed section', async () => {
    await ctx.page.click('.todo-card .tc-check');
    assert.deepEqual(await cards(ctx.page), []);
    assert.equal(await ctx.page.textContent('.todo-list .empty-title'), '这里还没有任务');
    assert.equal(await ctx.page.textContent('.todo-done-bar'), '已经完成(1)');
    await ctx.page.click('.todo-done-bar');
    assert.deepEqual(await cards(ctx.page, '.todo-done-list .todo-card'), [{ title: '开会', due: '明天 15:00', chips: [], done: true, overdue: false }]);
    assert.equal(typeof (await todos(ctx.page))[0].doneAt, 'number');
  });

  test('the count announced for the floating ball counts open tasks only', async () => {
    assert.equal(await ctx.page.evaluate(() => KS_BALL.countFor('current')), 0);
  });

  test('reopening brings the task back to the list', async () => {
    await ctx.page.click('.todo-done-list .tc-check');
    assert.equal((await cards(ctx.page)).length, 1);
    assert.equal(await ctx.page.$('.todo-done-bar'), null);
  });
});

describe('a recurring task', () => {
  const ctx = onePage({
    payload: {
      todos: [
        { id: 'r1', title: '周会', done: false, date: '2026-03-05', time: '09:30', tag: '工作', note: '带电脑', q: 2, created: 2,
          repeat: { interval: 1, unit: 'week', mode: 'weekday', weekdays: [1, 4] }, remindBefore: 15,
          subtasks: [{ id: 's1', title: '议程', done: true }, { id: 's2', title: '纪要', done: false }] },
        { id: 'late', title: '交电费', done: false, date: '2026-03-03', time: '', tag: '', created: 1 },
      ],
      mine: { todoTags: ['工作'], projectStyles: {} },
    },
  });
  before(() => ctx.page.evaluate(() => {
    window.__sounds = [];
    const t = KS_SETTINGS.trigger;
    KS_SETTINGS.trigger = (k) => { __sounds.push(k); return t(k); };
  }));

  test('cards show the due label, the overdue mark, chips for project, repeat and reminder, and sub-task progress', async () => {
    assert.deepEqual((await cards(ctx.page)).map((c) => [c.title, c.due, c.overdue, c.chips]), [
      ['周会', '明天 09:30', false, ['工作', '每周一、四', '提前 15 分钟']],
      ['交电费', '昨天', true, []],
    ]);
    assert.equal(await ctx.page.textContent('.todo-card .tc-subs'), '1/2 子任务');
  });

  test('completing it puts its next occurrence in the list with a done sound', async () => {
    await ctx.page.click('.todo-card[data-id="r1"] .tc-check');
    assert.deepEqual((await cards(ctx.page)).map((c) => [c.title, c.due]), [['周会', '3月9日 09:30'], ['交电费', '昨天']]);
    assert.equal(await ctx.page.textContent('.todo-done-bar'), '已经完成(1)');
    const next = (await todos(ctx.page)).find((t) => t.title === '周会' && !t.done);
    assert.deepEqual(next.subtasks.map((s) => [s.title, s.done]), [['议程', false], ['纪要', false]]);
    assert.deepEqual(await ctx.page.evaluate(() => window.__sounds), ['done']);
  });

  test('reopening it plays no sound and makes no further copy', async () => {
    await ctx.page.click('.todo-done-bar');
    await ctx.page.click('.todo-done-list .tc-check');
    assert.deepEqual(await ctx.page.evaluate(() => window.__sounds), ['done']);
    assert.equal((await todos(ctx.page)).filter((t) => t.title === '周会').length, 2);
  });
});

describe('sidebar, time views and search', () => {
  const ctx = onePage({
    payload: {
      todos: [
        { id: 'a', title: '今天的事', date: '2026-03-04', created: 3 },
        { id: 'b', title: '下周的事', date: '2026-03-10', created: 2 },
        { id: 'c', title: '没日期', date: '', tag: '家', created: 1 },
      ],
      mine: { todoTags: ['家'], projectStyles: { 家: { icon: 5, color: '#FF6464', parent: '', members: [{ uid: 'u1', name: '妈妈' }] } } },
    },
  });

  test('the sidebar lists the smart lists and the projects with their open counts', async () => {
    assert.deepEqual(await sideRows(ctx.page), ['智能清单(3)', '任务箱(2)', '今天要做的事(1)', '家(1)']);
  });

  test('a shared project shows how many collaborators it has', async () => {
    assert.equal(await ctx.page.getAttribute('.ts-badge', 'title'), '1 位协作者');
  });

  test('the today list shows today\'s tasks, is marked and its count reaches the floating ball', async () => {
    await ctx.page.click('.ts-row[data-scope="today"]');
    assert.deepEqual(await titles(ctx.page), ['今天的事']);
    assert.equal(await ctx.page.getAttribute('.ts-row.active', 'data-scope'), 'today');
    assert.equal(await ctx.page.evaluate(() => KS_BALL.countFor('current')), 1);
    await ctx.page.click('.ts-row[data-scope="all"]');
  });

  test('the week view shows this week and pages by a week', async () => {
    await ctx.page.click('.todo-tab[data-view="week"]');
    assert.equal(await ctx.page.textContent('.todo-period'), '2026.03.01 — 03.07');
    assert.deepEqual(await titles(ctx.page), ['今天的事']);
    await ctx.page.click('[data-act="next"]');
    assert.equal(await ctx.page.textContent('.todo-period'), '2026.03.08 — 03.14');
    assert.deepEqual(await titles(ctx.page), ['下周的事']);
  });

  test('an undated quick add in a paged week takes the anchor date and stays in view', async () => {
    await quickAdd(ctx.page, '整理照片');
    assert.deepEqual((await cards(ctx.page)).map((c) => [c.title, c.due]), [['整理照片', '3月11日'], ['下周的事', '3月10日']]);
  });

  test('the month view names its month', async () => {
    await ctx.page.click('.todo-tab[data-view="month"]');
    assert.equal(await ctx.page.textContent('.todo-period'), '2026 年 3 月');
  });

  test('the all view has no period to page', async () => {
    await ctx.page.click('.todo-tab[data-view="all"]');
    assert.equal(await ctx.page.isVisible('.todo-period'), false);
    assert.equal(await ctx.page.isDisabled('[data-act="prev"]'), true);
  });

  test('search opens empty with the focus, filters per keystroke and closes when cleared', async () => {
    await ctx.page.click('[data-act="search"]');
    assert.equal(await ctx.page.isVisible('.todo-search'), true);
    await ctx.page.keyboard.type('照片');
    assert.deepEqual(await titles(ctx.page), ['整理照片']);
    assert.equal(await ctx.page.evaluate(() => document.activeElement.className), 'todo-search-input');
    await ctx.page.click('[data-act="clear-search"]');
    assert.equal(await ctx.page.isVisible('.todo-search'), false);
    assert.equal((await cards(ctx.page)).length, 4);
  });

  test('the sort menu switches the order and says so', async () => {
    await ctx.page.click('.todo-sort');
    await ctx.page.click('.dropdown-item[data-key="title"]');
    assert.equal(await ctx.main.lastSaid(), '标题排序');
    assert.match(await ctx.page.textContent('.todo-sort'), /标题排序/);
  });
});

describe('projects', () => {
  const ctx = onePage({ payload: { todos: [{ id: 'old', title: '旧任务', tag: '' }], mine: { nickname: '我', todoTags: [], projectStyles: {} } } });
  const menu = async (scope, key) => {
    await ctx.page.click(`.ts-row[data-scope="${scope}"] .ts-more`);
    await ctx.page.click(`.dropdown-item[data-key="${key}"]`);
  };
  const mine = () => ctx.page.evaluate(() => KS_STORE.read().mine);

  test('a new project needs a name', async () => {
    await ctx.page.click('.ts-new');
    assert.equal(await ctx.page.textContent('.modal-title'), '新建项目');
    await ctx.page.click('.modal .btn.primary');
    assert.equal(await ctx.main.lastSaid(), '先写个项目名');
  });

  test('a created project with its icon and colour becomes the current list', async () => {
    if (!(await ctx.page.$('.modal'))) await ctx.page.click('.ts-new');
    await ctx.page.fill('.pd-name', '装修');
    await ctx.page.click('.pd-icon[data-icon="4"]');
    await ctx.page.click('.pd-swatch[title="珊瑚"]');
    await ctx.page.click('.modal .btn.primary');
    assert.equal(await ctx.main.lastSaid(), '已创建');
    assert.equal(await ctx.page.$('.modal'), null);
    assert.equal(await ctx.page.getAttribute('.ts-row.active', 'data-scope'), 'tag:装修');
    assert.equal(await ctx.page.getAttribute('.ts-row.active .ts-ic', 'style'), 'color:#FF6464');
  });

  test('a sub-list cannot take a name already used', async () => {
    await quickAdd(ctx.page, '买瓷砖');
    await quickAdd(ctx.page, '量尺寸');
    await ctx.page.click('.todo-card:has-text("量尺寸") .tc-check');
    await menu('tag:装修', 'sub');
    assert.equal(await ctx.page.textContent('.modal-title'), '添加子清单');
    assert.equal(await ctx.page.inputValue('.pd-parent'), '装修');
    await ctx.page.fill('.pd-name', '装修');
    await ctx.page.click('.modal .btn.primary');
    assert.equal(await ctx.main.lastSaid(), '这个项目已经有了');
  });

  test('a sub-list is drawn under its parent', async () => {
    await ctx.page.fill('.pd-name', '厨房');
    await ctx.page.click('.modal .btn.primary');
    assert.deepEqual(await ctx.page.$$eval('.ts-project', (els) => els.map((e) => [e.textContent, e.classList.contains('child')])), [['装修(1)', false], ['厨房(0)', true]]);
  });

  test('a project with children cannot get a parent', async () => {
    await ctx.page.click('.ts-row[data-scope="tag:装修"]');
    await menu('tag:装修', 'edit');
    assert.equal(await ctx.page.textContent('.modal-title'), '编辑项目');
    assert.equal(await ctx.page.isDisabled('.pd-parent'), true);
  });

  test('renaming moves its open and done tasks, its child and the current list', async () => {
    await ctx.page.fill('.pd-name', '新家');
    await ctx.page.click('.modal .btn.primary');
    assert.equal(await ctx.main.lastSaid(), '已保存');
    assert.deepEqual((await todos(ctx.page)).map((t) => t.title + ':' + t.tag).sort(), ['买瓷砖:新家', '旧任务:', '量尺寸:新家']);
    const m = await mine();
    assert.deepEqual(m.todoTags, ['新家', '厨房']);
    assert.equal(m.projectStyles['厨房'].parent, '新家');
    assert.deepEqual(m.projectStyles['新家'], { icon: 4, color: '#FF6464', parent: '', members: [] });
    assert.equal(await ctx.page.getAttribute('.ts-row.active', 'data-scope'), 'tag:新家');
  });

  test('deleting asks with the counts of its tasks, open and done, and of its children', async () => {
    await menu('tag:新家', 'delete');
    assert.equal(await ctx.page.innerText('.modal .dlg-text'), '有 2 条任务挂在这个项目上，删除后它们会变成「默认」。\n它下面还有 1 个子清单，删除后会一并升为顶级项目。');
  });

  test('deleting leaves its tasks in the inbox and lifts its children to the top', async () => {
    if (!(await ctx.page.$('.modal .btn.danger'))) await menu('tag:新家', 'delete');
    await ctx.page.click('.modal .btn.danger');
    assert.equal(await ctx.main.lastSaid(), '已删除');
    assert.deepEqual((await todos(ctx.page)).map((t) => t.tag), ['', '', '']);
    const m = await mine();
    assert.deepEqual(m.todoTags, ['厨房']);
    assert.equal(m.projectStyles['厨房'].parent, '');
    assert.equal(await ctx.page.getAttribute('.ts-row.active', 'data-scope'), 'all');
    assert.deepEqual(await sideRows(ctx.page), ['智能清单(2)', '任务箱(2)', '今天要做的事(0)', '厨房(0)']);
  });

  test('the system lists\' menus are all disabled, each saying why', async () => {
    await ctx.page.click('.ts-row[data-scope="inbox"] .ts-more');
    assert.deepEqual(await ctx.page.$$eval('.dropdown-item', (els) => els.map((e) => [e.textContent, e.classList.contains('disabled'), e.title])), [
      ['添加子清单', true, '「任务箱」是系统按规则算出来的，不能挂子清单'],
      ['编辑', true, '「任务箱」是系统清单，不能改名或删除'],
      ['共享', true, '系统清单不支持协同共享'],
    ]);
  });
});

describe('texts from data', () => {
  const evil = '<img src=x onerror=alert(1)>';
  const ctx = onePage({
    payload: {
      todos: [{ id: '"><b id=inj>', title: evil, note: '<script>alert(2)</script>', tag: evil, date: '2026-03-04', created: 1,
        subtasks: [{ id: 's', title: '<i>x</i>' }] }],
      mine: { todoTags: [evil], projectStyles: { [evil]: { icon: 1, color: 'red;background:url(x)' } } },
    },
  });

  test('the card shows title, note and project as text', async () => {
    assert.equal(await ctx.page.textContent('.tc-title'), evil);
    assert.equal(await ctx.page.textContent('.tc-note'), '<script>alert(2)</script>');
    assert.deepEqual((await cards(ctx.page))[0].chips, [evil]);
  });

  test('the sidebar shows the project name as text and drops a colour that is not a colour', async () => {
    assert.equal(await ctx.page.textContent('.ts-project .ts-name'), evil + '(1)');
    assert.equal(await ctx.page.getAttribute('.ts-project .ts-ic', 'style'), null);
  });

  test('the editor shows title, project and sub-task as text', async () => {
    await ctx.page.click('.tc-title');
    assert.equal(await ctx.page.inputValue('.te-title'), evil);
    assert.equal(await ctx.page.inputValue('.te-tag'), evil);
    assert.equal(await ctx.page.textContent('.te-sub-title'), '<i>x</i>');
  });

  test('no markup from data was ever run', async () => {
    await ctx.page.waitForTimeout(200);
    const injected = await ctx.page.evaluate(() => ({
      imgs: document.querySelectorAll('#main-content img, .todo-side img, .modal img').length,
      bold: document.getElementById('inj'),
      alerts: window.__alerts,
    }));
    assert.deepEqual(injected, { imgs: 0, bold: null, alerts: 0 });
  });
});

describe('a long list', () => {
  const list = [];
  for (let i = 0; i < 300; i++) list.push({ id: 'k' + i, title: '任务' + i, created: 1000 - i, tag: i % 2 ? '单' : '' });
  const ctx = onePage({ payload: { todos: list, mine: { todoTags: ['单'], projectStyles: {} } } });
  const shown = () => ctx.page.$$eval('.todo-list .todo-card', (els) => els.map((e) => e.getAttribute('data-id')));

  test('draws a first page and offers the rest', async () => {
    const first = await shown();
    assert.ok(first.length > 0 && first.length < 300, `a first page only (${first.length})`);
    assert.match(await ctx.page.textContent('.todo-more'), /^显示更多（还有 \d+ 条）$/);
    assert.equal(await ctx.page.evaluate(() => KS_BALL.countFor('current')), 300);
  });

  test('scrolling draws the rest, in the order a full drawing has', async () => {
    for (let i = 0; i < 20 && (await ctx.page.$('.todo-more')); i++) {
      await ctx.page.evaluate(() => { const b = document.getElementById('mc-body'); b.scrollTop = b.scrollHeight; });
      await ctx.page.waitForTimeout(100);
    }
    assert.deepEqual(await shown(), list.map((t) => t.id));
  });

  test('a change keeps the depth reached', async () => {
    await ctx.page.evaluate(() => KS_ACTIONS.updateTodo('k5', { title: '改过' }));
    assert.equal((await shown()).length, 300);
  });

  test('another list starts again at the first page', async () => {
    await ctx.page.click('.ts-row[data-scope="tag:单"]');
    assert.ok((await shown()).length < 150);
  });
});

// The list is patched card by card; after each step it must equal the list drawn afresh when
// the frame mounts the module again.
describe('the patched list after a run of changes', () => {
  const list = [];
  for (let i = 0; i < 120; i++) {
    list.push({ id: 'r' + i, title: '事' + (i % 17), created: 5000 - i, date: i % 3 ? '2026-03-0' + (1 + i % 9) : '', time: i % 4 ? '' : '08:00', tag: i % 5 ? '' : '甲' });
  }
  list.push({ id: 'r7', title: '重复的编号', created: 1 });
  const ctx = onePage({ payload: { todos: list, mine: { todoTags: ['甲'], projectStyles: {} } } });
  const sortBy = async (key) => {
    await ctx.page.click('.todo-sort');
    await ctx.page.click(`.dropdown-item[data-key="${key}"]`);
  };
  const steps = [
    ['adding a task', () => ctx.page.evaluate(() => KS_ACTIONS.addTodo({ title: '新的一条' }))],
    ['completing a card', () => ctx.page.click('.todo-list .todo-card:nth-child(3) .tc-check')],
    ['renaming and dating a task', () => ctx.page.evaluate(() => KS_ACTIONS.updateTodo('r10', { title: '改名了', date: '2026-03-04' }))],
    ['sorting by time', () => sortBy('time')],
    ['deleting a task', () => ctx.page.evaluate(() => KS_ACTIONS.deleteTodo('r20'))],
    ['switching to a project', () => ctx.page.click('.ts-row[data-scope="tag:甲"]')],
    ['adding to the project', () => ctx.page.evaluate(() => KS_ACTIONS.addTodo({ title: '甲的事', tag: '甲', created: 9999 }))],
    ['switching back to the smart list', () => ctx.page.click('.ts-row[data-scope="all"]')],
    ['sorting by title', () => sortBy('title')],
    ['toggling a task by id', () => ctx.page.evaluate(() => KS_ACTIONS.toggleTodo('r1'))],
    ['emptying the list', () => ctx.page.evaluate(() => KS_STORE.commit({ todos: [] }))],
    ['adding to the empty list', () => ctx.page.evaluate(() => KS_ACTIONS.addTodo({ title: '重新开始' }))],
  ];
  for (const [name, step] of steps) {
    test(`after ${name} it equals a fresh drawing`, async () => {
      await step();
      const [patched, fresh] = await ctx.page.evaluate(() => {
        const patched = document.querySelector('.todo-list').innerHTML;
        KS_SHELL.go('todo');
        return [patched, document.querySelector('.todo-list').innerHTML];
      });
      assert.equal(patched, fresh);
    });
  }

  test('the run ends with the one task added last', async () => {
    assert.equal(await ctx.page.$$eval('.todo-list .todo-card', (els) => els.length), 1);
  });
});
