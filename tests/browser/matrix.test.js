'use strict';
// The four-quadrant matrix in Chromium with a fixed clock: placement, rows, the quick add
// with its chips and picker, the "+" of each quadrant, the filter panel and moving rows.
// The task list's editor is stood in for by a recorder. The rules behind the placement, the
// ranges, the quick-add fields and the picker are checked in tests/page/matrix-model.test.js.
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { useMainPage } = require('./main-page');

const { openMain } = useMainPage({ viewport: { width: 1280, height: 860 } });

const NOW = '2026-03-04T10:00:00'; // a Wednesday

async function open({ todos = [], tags = [], storage = {} } = {}) {
  const main = await openMain({
    payload: { todos, mine: { todoTags: tags } },
    storage,
    clock: NOW,
    ready: () => window.KS_SHELL && window.KS_MODULES.matrix,
  });
  await main.page.evaluate(() => {
    window.__editor = [];
    KS_MODULES.todo = {
      id: 'todo', name: '清单', icon: 'list', mount() {},
      edit(id) { __editor.push({ edit: id }); },
      create(prefill) { __editor.push({ create: prefill }); },
    };
    KS_SHELL.go('matrix');
  });
  return main;
}
// One matrix page for a group of tests.
function onePage(opts) {
  const ctx = {};
  before(async () => { ctx.main = await open(opts); ctx.page = ctx.main.page; });
  after(() => ctx.main.close());
  return ctx;
}

const quadrants = (page) => page.$$eval('.matrix-card', (cards) => cards.map((c) => ({
  head: c.querySelector('.matrix-card-head').textContent,
  rows: [...c.querySelectorAll('.matrix-row')].map((r) => [r.dataset.task, r.querySelector('.matrix-row-title').textContent,
    r.querySelector('.matrix-tag')?.textContent || '', r.querySelector('.matrix-due')?.textContent || '']),
  empty: c.querySelector('.matrix-empty')?.textContent || null,
})));
const rowIds = async (page, q) => (await quadrants(page))[q - 1].rows.map((r) => r[0]);
const stored = (page) => page.evaluate(() => KS_STORE.field('todos').map((t) => ({ ...t })));
const editorCalls = (page) => page.evaluate(() => __editor.slice());

describe('placement', () => {
  const ctx = onePage({
    todos: [
      { id: 'soon', title: '两小时后', date: '2026-03-04', time: '12:00' },
      { id: 'four', title: '<b>十分钟后</b>', date: '2026-03-04', time: '10:10', q: 4, tag: '工作' },
      { id: 'late', title: '过期了', date: '2026-03-04', time: '09:00' },
      { id: 'tmr', title: '明天', date: '2026-03-05', time: '09:00' },
      { id: 'none', title: '没日期' },
      { id: 'done', title: '做完了', q: 1, done: true },
    ],
  });

  test('a task due within two hours is in quadrant 1, counted in its head; completed ones are not shown', async () => {
    assert.deepEqual((await quadrants(ctx.page))[0], { head: 'Ⅰ重要且紧急1', rows: [['soon', '两小时后', '', '今天 12:00']], empty: null });
  });

  test('a task due tomorrow is in quadrant 2', async () => {
    assert.deepEqual((await quadrants(ctx.page))[1].rows, [['tmr', '明天', '', '明天 09:00']]);
  });

  test('an overdue task is in quadrant 3 with its due time marked overdue', async () => {
    assert.deepEqual((await quadrants(ctx.page))[2].rows, [['late', '过期了', '', '今天 09:00']]);
    assert.equal(await ctx.page.$eval('.matrix-row[data-task="late"] .matrix-due', (d) => d.classList.contains('overdue')), true);
  });

  test('an explicit quadrant wins over the due time; undated tasks are in quadrant 4', async () => {
    assert.deepEqual((await quadrants(ctx.page))[3].rows, [['four', '<b>十分钟后</b>', '工作', '今天 10:10'], ['none', '没日期', '', '']]);
  });

  test('titles are drawn as text', async () => {
    assert.equal(await ctx.page.$$eval('.matrix-row b', (b) => b.length), 0);
  });

  test('a click on a title opens the task in the editor', async () => {
    await ctx.page.click('.matrix-row[data-task="tmr"] .matrix-row-title');
    assert.deepEqual((await editorCalls(ctx.page)).at(-1), { edit: 'tmr' });
  });

  test('the completion button completes the task without opening the editor', async () => {
    const calls = (await editorCalls(ctx.page)).length;
    await ctx.page.click('.matrix-row[data-task="soon"] .matrix-check');
    assert.equal((await stored(ctx.page)).find((t) => t.id === 'soon').done, true);
    assert.equal((await editorCalls(ctx.page)).length, calls);
  });

  test('an empty quadrant says how to add to it', async () => {
    const q1 = (await quadrants(ctx.page))[0];
    assert.deepEqual([q1.rows, q1.empty, q1.head], [[], '这一格是空的，点右上角 + 加一条', 'Ⅰ重要且紧急0']);
  });
});

describe('quick add', () => {
  const ctx = onePage({ tags: ['工作', '生活'] });

  test('the chip row opens when the box takes the focus', async () => {
    assert.equal(await ctx.page.$eval('.matrix-chips', (c) => c.hidden), true);
    await ctx.page.click('.matrix-input');
    assert.equal(await ctx.page.$eval('.matrix-chips', (c) => c.hidden), false);
  });

  test('a phrase becomes a task with its date, time and title, in the quadrant its time implies', async () => {
    await ctx.page.click('.matrix-input');
    await ctx.page.keyboard.type('明天下午3点开会');
    await ctx.page.keyboard.press('Enter');
    const [t] = await stored(ctx.page);
    assert.deepEqual([t.title, t.date, t.time, t.tag, t.q], ['开会', '2026-03-05', '15:00', '', undefined]);
    assert.equal(await ctx.main.toast(), '已添加 · 自动判定');
    assert.deepEqual(await rowIds(ctx.page, 2), [t.id]);
  });

  test('the box keeps the focus and is emptied, so a second Enter adds nothing', async () => {
    assert.deepEqual(await ctx.page.evaluate(() => [document.activeElement.className, document.activeElement.value]), ['matrix-input', '']);
    await ctx.page.keyboard.press('Enter');
    assert.equal((await stored(ctx.page)).length, 1);
  });

  test('choosing the chosen quadrant again clears it', async () => {
    await ctx.page.click('.matrix-input');
    await ctx.page.click('[data-chip="q"]');
    await ctx.page.click('.dropdown-item[data-key="2"]');
    await ctx.page.click('[data-chip="q"]');
    assert.equal(await ctx.page.$eval('.dropdown-item[data-key="2"]', (i) => i.classList.contains('active')), true);
    await ctx.page.click('.dropdown-item[data-key="2"]');
    assert.equal(await ctx.page.$eval('[data-chip="q"]', (c) => c.textContent), '优先级');
  });

  test('the project chip offers 默认 and every project', async () => {
    await ctx.page.click('.matrix-input');
    await ctx.page.click('[data-chip="tag"]');
    assert.deepEqual(await ctx.page.$$eval('.dropdown-item', (i) => i.map((x) => x.textContent)), ['默认（不指定）', '工作', '生活']);
    await ctx.page.keyboard.press('Escape');
  });

  test('the chosen quadrant and project go into the task and are reset afterwards; typed text survives choosing', async () => {
    await ctx.page.click('.matrix-input');
    await ctx.page.keyboard.type('写周报');
    await ctx.page.click('[data-chip="q"]');
    await ctx.page.click('.dropdown-item[data-key="3"]');
    await ctx.page.click('[data-chip="tag"]');
    await ctx.page.click('.dropdown-item[data-key="生活"]');
    assert.deepEqual(await ctx.page.$$eval('.matrix-chip.on', (c) => c.map((x) => x.textContent)), ['紧急不重要', '生活']);
    assert.equal(await ctx.page.$eval('.matrix-input', (i) => i.value), '写周报');
    await ctx.page.click('[data-act="send"]');
    const [t] = await stored(ctx.page);
    assert.deepEqual([t.title, t.q, t.tag], ['写周报', 3, '生活']);
    assert.equal(await ctx.main.toast(), '已添加 · 紧急不重要');
    assert.deepEqual(await ctx.page.$$eval('.matrix-chip.on', (c) => c.length), 0);
  });

  test('the chip row closes shortly after the box loses the focus with nothing pending', async () => {
    await ctx.page.click('.matrix-input');
    await ctx.page.click('.matrix-title');
    await ctx.page.clock.runFor(150);
    assert.equal(await ctx.page.$eval('.matrix-chips', (c) => c.hidden), true);
  });
});

describe('time picker', () => {
  const ctx = onePage({});
  const chip = () => ctx.page.$eval('[data-chip="time"]', (c) => c.textContent);

  test('opens on the current month, the time button disabled until a date and the switch are set', async () => {
    await ctx.page.click('.matrix-input');
    await ctx.page.click('[data-chip="time"]');
    assert.equal(await ctx.page.$eval('.matrix-picker .dp-title', (b) => b.textContent), '2026.03');
    assert.equal(await ctx.page.$eval('.matrix-pk-btn[data-open="time"]', (b) => [b.disabled, b.textContent].join()), 'true,选择时间');
  });

  test('the time list offers the 48 half hours of a day', async () => {
    await ctx.page.click('.matrix-picker .dp-cell[data-date="2026-03-08"]');
    await ctx.page.click('.matrix-picker input[data-pk="switch"] + .track');
    await ctx.page.click('.matrix-pk-btn[data-open="time"]');
    assert.equal(await ctx.page.$$eval('.matrix-pk-list[data-list="time"] .matrix-pk-opt', (o) => [o.length, o[0].textContent, o[47].textContent].join()), '48,00:00,23:30');
  });

  test('the picked date stays through the other picks', async () => {
    await ctx.page.click('.matrix-pk-opt[data-opt="09:30"]');
    await ctx.page.click('.matrix-pk-btn[data-open="repeat"]');
    await ctx.page.click('.matrix-pk-opt[data-opt="每周"]');
    assert.equal(await ctx.page.$eval('.matrix-picker .dp-cell.on', (c) => c.dataset.date), '2026-03-08');
  });

  test('OK closes the picker and shows the choice on the chip', async () => {
    await ctx.page.click('[data-pk="ok"]');
    assert.equal(await ctx.page.$$eval('.matrix-picker', (p) => p.length), 0);
    assert.equal(await chip(), '时间：3月8日 09:30');
  });

  test('the task gets the date, the time, a weekly repeat on that weekday and a reminder at the due time', async () => {
    await ctx.page.fill('.matrix-input', '周复盘');
    await ctx.page.press('.matrix-input', 'Enter');
    const [t] = await stored(ctx.page);
    assert.deepEqual([t.date, t.time, t.remindBefore, t.repeat], ['2026-03-08', '09:30',
      0, { interval: 1, unit: 'week', mode: 'weekday', weekdays: [7] }]);
  });

  test('reopened, the picker keeps its last choices', async () => {
    await ctx.page.click('.matrix-input');
    await ctx.page.click('[data-chip="time"]');
    assert.equal(await ctx.page.$eval('.matrix-pk-btn[data-open="repeat"]', (b) => b.textContent), '每周');
  });

  test('取消 changes nothing', async () => {
    if (!(await ctx.page.$('.matrix-picker'))) await ctx.page.click('[data-chip="time"]');
    await ctx.page.click('.matrix-pk-clear');
    await ctx.page.click('[data-pk="cancel"]');
    assert.equal(await chip(), '时间');
  });
});

describe('with a directory chosen', () => {
  const ctx = onePage({ tags: ['工作'], storage: { kestrin_quadrant_prefs: JSON.stringify({ dir: '工作' }) } });

  test('a quick-added task without a project goes into it and stays in view', async () => {
    await ctx.page.fill('.matrix-input', '整理合同');
    await ctx.page.press('.matrix-input', 'Enter');
    const [t] = await stored(ctx.page);
    assert.deepEqual([t.title, t.tag], ['整理合同', '工作']);
    assert.deepEqual((await quadrants(ctx.page))[3].rows.map((r) => r[1]), ['整理合同']);
  });

  test('a quadrant\'s + opens the editor prefilled with that quadrant and the directory\'s project', async () => {
    await ctx.page.evaluate(() => { __editor.length = 0; });
    await ctx.page.click('.matrix-plus[data-plus="3"]');
    assert.deepEqual(await editorCalls(ctx.page), [{ create: { q: 3, tag: '工作' } }]);
  });

  test('Enter on an empty quick add opens the editor prefilled with the chosen quadrant', async () => {
    await ctx.page.evaluate(() => { __editor.length = 0; });
    await ctx.page.click('.matrix-input');
    await ctx.page.click('[data-chip="q"]');
    await ctx.page.click('.dropdown-item[data-key="1"]');
    await ctx.page.click('.matrix-input');
    await ctx.page.press('.matrix-input', 'Enter');
    assert.deepEqual(await editorCalls(ctx.page), [{ create: { q: 1, tag: '工作' } }]);
  });

  test('without the task list a quadrant\'s + says the dialog is unavailable', async () => {
    await ctx.page.evaluate(() => { delete KS_MODULES.todo; });
    await ctx.page.click('.matrix-plus[data-plus="1"]');
    assert.equal(await ctx.main.toast(), '新建弹窗不可用');
  });
});

describe('filter panel, range and moving rows', () => {
  const ctx = onePage({
    tags: ['工作'],
    todos: [
      { id: 'x', title: '后天', date: '2026-03-06', time: '09:00' },
      { id: 'w', title: '工作', date: '2026-03-01', tag: '工作', q: 2 },
      { id: 'd', title: '完成的', q: 2, done: true },
    ],
  });
  const sel = (name) => `.matrix-sel[data-sel="${name}"]`;
  const openPanel = async () => { if (!(await ctx.page.$('.matrix-filter-panel'))) await ctx.page.click('[data-act="filter"]'); };

  test('a wider window for other days brings later tasks into quadrant 2; the panel reopens', async () => {
    await openPanel();
    await ctx.page.click(`.matrix-filter-panel ${sel('smartOther')} .matrix-sel-btn`);
    await ctx.page.click(`${sel('smartOther')} .matrix-sel-opt[data-val="本周"]`);
    assert.ok(await ctx.page.$('.matrix-filter-panel'), 'the panel reopens');
    assert.deepEqual(await rowIds(ctx.page, 2), ['x', 'w']);
  });

  test('showing completed tasks adds them after the open ones', async () => {
    await openPanel();
    await ctx.page.click('.matrix-filter-panel input[data-f="showDone"] + .track');
    assert.deepEqual(await rowIds(ctx.page, 2), ['x', 'w', 'd']);
  });

  test('the today window offers 1 to 12 hours', async () => {
    await openPanel();
    await ctx.page.click(`${sel('smartToday')} .matrix-sel-btn`);
    assert.deepEqual(await ctx.page.$$eval(`${sel('smartToday')} .matrix-sel-opt`, (o) => o.map((x) => x.textContent)),
      ['1小时', '2小时', '3小时', '6小时', '12小时']);
    await ctx.page.click(`${sel('smartToday')} .matrix-sel-opt[data-val="6"]`);
  });

  test('a directory limits the quadrants to its project', async () => {
    await openPanel();
    await ctx.page.click(`${sel('dir')} .matrix-sel-btn`);
    await ctx.page.click(`${sel('dir')} .matrix-sel-opt[data-val="工作"]`);
    assert.deepEqual(await rowIds(ctx.page, 2), ['w']);
    await ctx.page.click('.matrix-title');
  });

  test('every filter choice is stored', async () => {
    assert.deepEqual(await ctx.page.evaluate(() => JSON.parse(localStorage.getItem('kestrin_quadrant_prefs'))),
      { range: '全部', showDone: true, dir: '工作', taskFilter: 'all', smartToday: 6, smartOther: '本周' });
  });

  test('the range menu offers eight ranges; the next 30 days leave out earlier days of the month', async () => {
    await ctx.page.click('[data-act="range"]');
    assert.equal(await ctx.page.$$eval('.dropdown-item', (i) => i.length), 8);
    await ctx.page.click('.dropdown-item[data-key="未来30天"]');
    assert.equal(await ctx.page.$eval('[data-act="range"]', (b) => b.textContent), '未来30天');
    assert.deepEqual((await quadrants(ctx.page))[1].rows, []);
  });

  test('this month includes its earlier days', async () => {
    await ctx.page.click('[data-act="range"]');
    await ctx.page.click('.dropdown-item[data-key="本月"]');
    assert.deepEqual(await rowIds(ctx.page, 2), ['w']);
  });

  test('dragging a row into another quadrant moves the task there without opening the editor', async () => {
    const { page } = ctx;
    const from = await page.$eval('.matrix-row[data-task="w"]', (r) => { const b = r.getBoundingClientRect(); return { x: b.left + 60, y: b.top + b.height / 2 }; });
    const to = await page.$eval('.matrix-card[data-q="4"] .matrix-list', (l) => { const b = l.getBoundingClientRect(); return { x: b.left + 80, y: b.top + 60 }; });
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(to.x, to.y, { steps: 6 });
    assert.equal(await page.$eval('.matrix-card[data-q="4"]', (c) => c.classList.contains('drop')), true, 'the target is marked');
    await page.mouse.up();
    assert.equal((await stored(page)).find((t) => t.id === 'w').q, 4);
    assert.equal(await ctx.main.toast(), '已移到「不重要不紧急」');
    assert.deepEqual(await editorCalls(page), []);
  });
});
