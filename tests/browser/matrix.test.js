'use strict';
// The four-quadrant matrix in Chromium with a fixed clock: placement, rows, the quick add
// with its chips and picker, the "+" of each quadrant, the filter panel and moving rows.
// The task list's editor is stood in for by a recorder.
const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, launch, openPage } = require('./harness');

let server;
let browser;

test.before(async () => {
  server = await startServer();
  browser = await launch({ viewport: { width: 1280, height: 860 } });
});
test.after(async () => {
  await browser?.close();
  await server?.close();
});

const NOW = '2026-03-04T10:00:00'; // a Wednesday

async function open({ todos = [], tags = [], storage = {}, editor = true } = {}) {
  const r = await openPage(browser, null, {
    storage: { kestrin_payload_v1: JSON.stringify({ todos, mine: { todoTags: tags } }), ...storage },
  });
  await r.page.clock.install({ time: new Date(NOW) });
  await r.page.goto(server.url('/index.html'));
  await r.page.waitForFunction(() => window.KS_SHELL && window.KS_MODULES.matrix && window.KS_MATRIX_MODEL);
  await r.page.evaluate((withEditor) => {
    window.__editor = [];
    if (withEditor) {
      KS_MODULES.todo = {
        id: 'todo', name: '清单', icon: 'list', mount() {},
        edit(id) { __editor.push({ edit: id }); },
        create(prefill) { __editor.push({ create: prefill }); },
      };
    } else {
      delete KS_MODULES.todo;
    }
    KS_SHELL.go('matrix');
  }, editor);
  return r;
}

const quadrants = (page) => page.$$eval('.matrix-card', (cards) => cards.map((c) => ({
  head: c.querySelector('.matrix-card-head').textContent,
  rows: [...c.querySelectorAll('.matrix-row')].map((r) => [r.dataset.task, r.querySelector('.matrix-row-title').textContent,
    r.querySelector('.matrix-tag')?.textContent || '', r.querySelector('.matrix-due')?.textContent || '']),
  empty: c.querySelector('.matrix-empty')?.textContent || null,
})));
const toast = (page) => page.$eval('#toast', (t) => t.textContent);
const stored = (page) => page.evaluate(() => KS_STORE.field('todos').map((t) => ({ ...t })));

test('placement: due in 2 hours in quadrant 1, q 4 in quadrant 4; rows, counts, completion and editing', async () => {
  const { page, errors } = await open({
    todos: [
      { id: 'soon', title: '两小时后', date: '2026-03-04', time: '12:00' },
      { id: 'four', title: '<b>十分钟后</b>', date: '2026-03-04', time: '10:10', q: 4, tag: '工作' },
      { id: 'late', title: '过期了', date: '2026-03-04', time: '09:00' },
      { id: 'tmr', title: '明天', date: '2026-03-05', time: '09:00' },
      { id: 'none', title: '没日期' },
      { id: 'done', title: '做完了', q: 1, done: true },
    ],
  });
  const [q1, q2, q3, q4] = await quadrants(page);
  assert.deepEqual(q1, { head: 'Ⅰ重要且紧急1', rows: [['soon', '两小时后', '', '今天 12:00']], empty: null });
  assert.deepEqual(q2.rows, [['tmr', '明天', '', '明天 09:00']]);
  assert.deepEqual(q3.rows, [['late', '过期了', '', '今天 09:00']]);
  assert.equal(await page.$eval('.matrix-row[data-task="late"] .matrix-due', (d) => d.classList.contains('overdue')), true);
  assert.deepEqual(q4.rows, [['four', '<b>十分钟后</b>', '工作', '今天 10:10'], ['none', '没日期', '', '']]);
  assert.equal(await page.$$eval('.matrix-row b', (b) => b.length), 0, 'titles are text');

  await page.click('.matrix-row[data-task="tmr"] .matrix-row-title');
  assert.deepEqual(await page.evaluate(() => __editor), [{ edit: 'tmr' }]);
  await page.click('.matrix-row[data-task="soon"] .matrix-check');
  const soon = (await stored(page)).find((t) => t.id === 'soon');
  assert.equal(soon.done, true);
  const after = await quadrants(page);
  assert.deepEqual([after[0].rows, after[0].empty, after[0].head], [[], '这一格是空的，点右上角 + 加一条', 'Ⅰ重要且紧急0']);
  assert.equal((await page.evaluate(() => __editor)).length, 1, 'the completion button does not open the editor');
  assert.deepEqual(errors, []);
  await page.close();
});

test('quick add: parsed phrase, quadrant and project chips, the directory as project, Enter twice adds once', async () => {
  const { page } = await open({ tags: ['工作', '生活'] });
  assert.equal(await page.$eval('.matrix-chips', (c) => c.hidden), true);
  await page.click('.matrix-input');
  assert.equal(await page.$eval('.matrix-chips', (c) => c.hidden), false, 'the chip row opens with the focus');
  await page.keyboard.type('明天下午3点开会');
  await page.keyboard.press('Enter');
  await page.keyboard.press('Enter');
  let todos = await stored(page);
  assert.equal(todos.length, 1);
  assert.deepEqual([todos[0].title, todos[0].date, todos[0].time, todos[0].tag, todos[0].q], ['开会', '2026-03-05', '15:00', '', undefined]);
  assert.equal(await toast(page), '已添加 · 自动判定');
  assert.deepEqual(await page.evaluate(() => [document.activeElement.className, document.activeElement.value]), ['matrix-input', '']);
  assert.deepEqual((await quadrants(page))[1].rows.map((r) => r[0]), [todos[0].id]);

  // Chips: a quadrant, then the same one again clears it; a project; the text survives.
  await page.keyboard.type('写周报');
  await page.click('[data-chip="q"]');
  await page.click('.dropdown-item[data-key="2"]');
  await page.click('[data-chip="q"]');
  assert.equal(await page.$eval('.dropdown-item[data-key="2"]', (i) => i.classList.contains('active')), true);
  await page.click('.dropdown-item[data-key="2"]');
  assert.equal(await page.$eval('[data-chip="q"]', (c) => c.textContent), '优先级');
  await page.click('[data-chip="q"]');
  await page.click('.dropdown-item[data-key="3"]');
  await page.click('[data-chip="tag"]');
  assert.deepEqual(await page.$$eval('.dropdown-item', (i) => i.map((x) => x.textContent)), ['默认（不指定）', '工作', '生活']);
  await page.click('.dropdown-item[data-key="生活"]');
  assert.deepEqual(await page.$$eval('.matrix-chip.on', (c) => c.map((x) => x.textContent)), ['紧急不重要', '生活']);
  assert.equal(await page.$eval('.matrix-input', (i) => i.value), '写周报');
  await page.click('[data-act="send"]');
  todos = await stored(page);
  assert.deepEqual([todos[0].title, todos[0].q, todos[0].tag], ['写周报', 3, '生活']);
  assert.equal(await toast(page), '已添加 · 紧急不重要');
  assert.deepEqual(await page.$$eval('.matrix-chip.on', (c) => c.length), 0, 'the pending attributes are reset');

  // With a directory chosen, a task without a project goes there and stays visible.
  await page.evaluate(() => { localStorage.setItem('kestrin_quadrant_prefs', JSON.stringify({ dir: '工作' })); });
  await page.reload();
  await page.evaluate(() => KS_SHELL.go('matrix'));
  await page.fill('.matrix-input', '整理合同');
  await page.press('.matrix-input', 'Enter');
  todos = await stored(page);
  assert.deepEqual([todos[0].title, todos[0].tag], ['整理合同', '工作']);
  assert.deepEqual((await quadrants(page))[3].rows.map((r) => r[1]), ['整理合同']);

  // The chip row closes shortly after the input loses the focus when nothing is pending.
  await page.click('.matrix-title');
  await page.clock.runFor(150);
  assert.equal(await page.$eval('.matrix-chips', (c) => c.hidden), true);
  await page.close();
});

test('time picker: a Sunday with a time and a weekly repeat; the reminder defaults to the due time', async () => {
  const { page } = await open();
  await page.click('.matrix-input');
  await page.click('[data-chip="time"]');
  assert.equal(await page.$eval('.matrix-picker .matrix-pk-head b', (b) => b.textContent), '2026.03');
  assert.equal(await page.$eval('.matrix-pk-btn[data-open="time"]', (b) => [b.disabled, b.textContent].join()), 'true,选择时间');
  await page.click('.matrix-pk-cell[data-date="2026-03-08"]');
  await page.click('.matrix-picker input[data-pk="switch"] + .track');
  await page.click('.matrix-pk-btn[data-open="time"]');
  assert.equal(await page.$$eval('.matrix-pk-list[data-list="time"] .matrix-pk-opt', (o) => [o.length, o[0].textContent, o[47].textContent].join()), '48,00:00,23:30');
  await page.click('.matrix-pk-opt[data-opt="09:30"]');
  await page.click('.matrix-pk-btn[data-open="repeat"]');
  await page.click('.matrix-pk-opt[data-opt="每周"]');
  assert.equal(await page.$eval('.matrix-pk-cell.picked', (c) => c.dataset.date), '2026-03-08', 'the picked date stays through other picks');
  await page.click('[data-pk="ok"]');
  assert.equal(await page.$$eval('.matrix-picker', (p) => p.length), 0);
  assert.equal(await page.$eval('[data-chip="time"]', (c) => c.textContent), '时间：3月8日 09:30');

  await page.fill('.matrix-input', '周复盘');
  await page.press('.matrix-input', 'Enter');
  const [t] = await stored(page);
  assert.deepEqual([t.date, t.time, t.remindBefore, t.repeat], ['2026-03-08', '09:30',
    0, { interval: 1, unit: 'week', mode: 'weekday', weekdays: [7] }]);

  // The picker keeps its choices for the page; "取消" changes nothing.
  await page.click('.matrix-input');
  await page.click('[data-chip="time"]');
  assert.equal(await page.$eval('.matrix-pk-btn[data-open="repeat"]', (b) => b.textContent), '每周');
  await page.click('.matrix-pk-clear');
  await page.click('[data-pk="cancel"]');
  assert.equal(await page.$eval('[data-chip="time"]', (c) => c.textContent), '时间');
  await page.close();
});

test('"+" of a quadrant and an empty quick add open the editor prefilled; without the task list a toast', async () => {
  const { page } = await open({ tags: ['工作'], storage: { kestrin_quadrant_prefs: JSON.stringify({ dir: '工作' }) } });
  await page.click('.matrix-plus[data-plus="3"]');
  await page.click('.matrix-input');
  await page.click('[data-chip="q"]');
  await page.click('.dropdown-item[data-key="1"]');
  await page.click('.matrix-input');
  await page.press('.matrix-input', 'Enter');
  assert.deepEqual(await page.evaluate(() => __editor), [
    { create: { q: 3, tag: '工作' } },
    { create: { q: 1, tag: '工作' } },
  ]);
  await page.close();

  const bare = await open({ editor: false });
  await bare.page.click('.matrix-plus[data-plus="1"]');
  assert.equal(await toast(bare.page), '新建弹窗不可用');
  await bare.page.close();
});

test('filter panel and range: each change saves and redraws; rows move between quadrants by dragging', async () => {
  const { page } = await open({
    tags: ['工作'],
    todos: [
      { id: 'x', title: '后天', date: '2026-03-06', time: '09:00' },
      { id: 'w', title: '工作', date: '2026-03-01', tag: '工作', q: 2 },
      { id: 'd', title: '完成的', q: 2, done: true },
    ],
  });
  await page.click('[data-act="filter"]');
  await page.click('.matrix-filter-panel .matrix-sel[data-sel="smartOther"] .matrix-sel-btn');
  await page.click('.matrix-sel[data-sel="smartOther"] .matrix-sel-opt[data-val="本周"]');
  assert.ok(await page.$('.matrix-filter-panel'), 'the panel reopens');
  assert.deepEqual((await quadrants(page))[1].rows.map((r) => r[0]), ['x', 'w']);
  await page.click('.matrix-filter-panel input[data-f="showDone"] + .track');
  assert.deepEqual((await quadrants(page))[1].rows.map((r) => r[0]), ['x', 'w', 'd']);
  await page.click('.matrix-sel[data-sel="smartToday"] .matrix-sel-btn');
  assert.deepEqual(await page.$$eval('.matrix-sel[data-sel="smartToday"] .matrix-sel-opt', (o) => o.map((x) => x.textContent)),
    ['1小时', '2小时', '3小时', '6小时', '12小时']);
  await page.click('.matrix-sel[data-sel="smartToday"] .matrix-sel-opt[data-val="6"]');
  await page.click('.matrix-sel[data-sel="dir"] .matrix-sel-btn');
  await page.click('.matrix-sel[data-sel="dir"] .matrix-sel-opt[data-val="工作"]');
  assert.deepEqual((await quadrants(page))[1].rows.map((r) => r[0]), ['w']);
  await page.click('.matrix-title');
  assert.deepEqual(await page.evaluate(() => JSON.parse(localStorage.getItem('kestrin_quadrant_prefs'))),
    { range: '全部', showDone: true, dir: '工作', taskFilter: 'all', smartToday: 6, smartOther: '本周' });

  await page.click('[data-act="range"]');
  assert.equal(await page.$$eval('.dropdown-item', (i) => i.length), 8);
  await page.click('.dropdown-item[data-key="未来30天"]');
  assert.equal(await page.$eval('[data-act="range"]', (b) => b.textContent), '未来30天');
  assert.deepEqual((await quadrants(page))[1].rows, [], 'earlier days of the month are not in the next 30 days');
  await page.click('[data-act="range"]');
  await page.click('.dropdown-item[data-key="本月"]');
  assert.deepEqual((await quadrants(page))[1].rows.map((r) => r[0]), ['w']);

  // Drag the row into quadrant 4: it gets q 4 and no editor opens.
  const from = await page.$eval('.matrix-row[data-task="w"]', (r) => { const b = r.getBoundingClientRect(); return { x: b.left + 60, y: b.top + b.height / 2 }; });
  const to = await page.$eval('.matrix-card[data-q="4"] .matrix-list', (l) => { const b = l.getBoundingClientRect(); return { x: b.left + 80, y: b.top + 60 }; });
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps: 6 });
  assert.equal(await page.$eval('.matrix-card[data-q="4"]', (c) => c.classList.contains('drop')), true);
  await page.mouse.up();
  assert.equal((await stored(page)).find((t) => t.id === 'w').q, 4);
  assert.equal(await toast(page), '已移到「不重要不紧急」');
  assert.deepEqual(await page.evaluate(() => __editor), []);
  await page.close();
});
