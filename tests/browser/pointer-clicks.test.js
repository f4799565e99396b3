'use strict';
// Clicks that do what the user meant: the calendar's time axis takes the hour under the
// pointer at every text size, and completion and open actions take one click of a double
// click, never handing the second one to the row that moved under the pointer or to the
// mask of the dialog the first one opened.
const test = require('node:test');
const assert = require('node:assert/strict');
const { useMainPage } = require('./main-page');

const { openMain } = useMainPage({ viewport: { width: 1280, height: 860 } });

const NOW = '2026-02-10T10:20:00';

async function open({ todos = [], fontSize = 14, module = 'todo', standIn = true } = {}) {
  const r = await openMain({
    payload: { todos, mine: { todoTags: [] } },
    settings: { fontSize },
    clock: NOW,
    ready: () => window.KS_SHELL && window.KS_MODULES.todo && window.KS_MODULES.calendar && window.KS_MODULES.matrix,
  });
  await r.page.evaluate(({ module, standIn }) => {
    window.__editor = [];
    if (standIn) {
      KS_MODULES.todo = Object.assign({}, KS_MODULES.todo, {
        edit(id) { __editor.push({ edit: id }); },
        create(prefill) { __editor.push({ create: prefill }); },
      });
    }
    KS_SHELL.go(module);
  }, { module, standIn });
  return r;
}

const doneIds = (page) => page.evaluate(() => KS_STORE.field('todos').filter((t) => t.done).map((t) => t.id));
const editorCalls = (page) => page.evaluate(() => __editor.slice());

// Clicks a spot of the week view's Thursday column a third of the way into the ruler's row
// of `hour`, after scrolling that row into view.
async function clickHour(page, hour) {
  const row = page.locator('.cal-ruler .cal-hour').nth(hour - 2);
  await row.scrollIntoViewIfNeeded();
  const r = await row.boundingBox();
  const c = await page.locator('.cal-col[data-col="2026-02-12"]').boundingBox();
  await page.mouse.click(c.x + c.width / 2, r.y + r.height / 3);
}

test('time axis: a click opens the editor at the hour drawn under the pointer, at every text size', async () => {
  for (const fontSize of [12, 13, 14, 15, 16, 17, 18]) {
    const { page, close } = await open({ module: 'calendar', fontSize });
    await page.click('[data-act="view"][data-view="week"]');
    for (const hour of [3, 14, 20, 23]) {
      await page.clock.runFor(1000); // each click on its own, not a double click
      await clickHour(page, hour);
      const last = (await editorCalls(page)).at(-1);
      assert.deepEqual(last, { create: { date: '2026-02-12', time: String(hour).padStart(2, '0') + ':00' } }, `size ${fontSize}, ${hour}:00`);
    }
    await close();
  }
});

test('task list: a double click on a completion circle completes one task; a later click completes the next', async () => {
  const todos = ['a', 'b', 'c'].map((id, i) => ({ id, title: '任务' + id, created: 10 - i }));
  const { page, close } = await open({ todos });
  const first = page.locator('.todo-list .todo-card').first().locator('.tc-check');
  await first.dblclick();
  assert.deepEqual(await doneIds(page), ['a']);
  // Two single clicks on one spot within the interval: the row that slid up keeps its task.
  await first.click();
  await first.click();
  assert.deepEqual((await doneIds(page)).sort(), ['a', 'b']);
  await page.clock.runFor(1000);
  await page.waitForTimeout(600);
  await first.click();
  assert.deepEqual((await doneIds(page)).sort(), ['a', 'b', 'c']);
  await close();
});

test('task list: a double click on a card opens its editor once and the editor stays open', async () => {
  const { page, close } = await open({ todos: [{ id: 'a', title: '写周报' }], standIn: false });
  await page.locator('.todo-card[data-id="a"] .tc-title').dblclick();
  await page.waitForSelector('.modal-mask');
  await page.waitForTimeout(100);
  assert.equal(await page.locator('.modal-mask').count(), 1);
  await close();
});

test('matrix: double clicks on a circle, a row and a quadrant\'s "+" act once', async () => {
  const todos = [{ id: 'x', title: '一', q: 1, created: 2 }, { id: 'y', title: '二', q: 1, created: 1 }];
  const { page, close } = await open({ todos, module: 'matrix' });
  const firstRow = page.locator('.matrix-card[data-q="1"] .matrix-row').first();
  const firstId = await firstRow.getAttribute('data-task');
  await firstRow.locator('[data-toggle]').dblclick();
  assert.deepEqual(await doneIds(page), [firstId]);
  await page.waitForTimeout(600);
  await page.locator('.matrix-card[data-q="1"] .matrix-row .matrix-row-title').first().dblclick();
  await page.waitForTimeout(600);
  await page.locator('[data-plus="2"]').dblclick();
  const calls = await editorCalls(page);
  assert.equal(calls.length, 2, JSON.stringify(calls));
  assert.ok(calls[0].edit, 'the row opened its task');
  assert.ok(calls[1].create, 'the "+" opened the editor once');
  await close();
});

test('calendar: a double click on an empty slot opens the real editor, and it stays open', async () => {
  const { page, close } = await open({ module: 'calendar', standIn: false });
  await page.click('[data-act="view"][data-view="week"]');
  const row = page.locator('.cal-ruler .cal-hour').nth(14 - 2);
  await row.scrollIntoViewIfNeeded();
  const r = await row.boundingBox();
  const c = await page.locator('.cal-col[data-col="2026-02-12"]').boundingBox();
  await page.mouse.dblclick(c.x + c.width / 2, r.y + r.height / 3);
  await page.waitForSelector('.modal-mask');
  await page.waitForTimeout(100);
  assert.equal(await page.locator('.modal-mask').count(), 1);
  assert.equal(await page.locator('.modal input[placeholder="任务名"]').count(), 1);
  await close();
});
