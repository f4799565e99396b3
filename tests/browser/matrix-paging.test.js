'use strict';
// The matrix draws long quadrants in pages: the count covers every task, the rows the first
// page, and "显示更多" adds the next one.
const test = require('node:test');
const assert = require('node:assert/strict');
const { useMainPage } = require('./main-page');

const { openMain } = useMainPage({ viewport: { width: 1280, height: 860 } });

test('a quadrant of 130 tasks shows 60 rows, then 120, then all, with the count of all', async () => {
  const todos = Array.from({ length: 130 }, (_, i) => ({ id: 'q' + i, title: '任务' + i, q: 1, created: 1000 - i }));
  todos.push({ id: 'two', title: '另一格', q: 2 });
  const { page, close } = await openMain({ payload: { todos }, ready: () => window.KS_SHELL && window.KS_MODULES.matrix });
  await page.evaluate(() => KS_SHELL.go('matrix'));
  const card = (q) => page.evaluate((q) => {
    const c = document.querySelector(`.matrix-card[data-q="${q}"]`);
    return { count: c.querySelector('.matrix-count').textContent, rows: c.querySelectorAll('.matrix-row').length,
      first: c.querySelector('.matrix-row').dataset.task, more: c.querySelector('.matrix-more')?.textContent || null };
  }, q);
  assert.deepEqual(await card(1), { count: '130', rows: 60, first: 'q0', more: '显示更多（还有 70 条）' });
  assert.deepEqual(await card(2), { count: '1', rows: 1, first: 'two', more: null });
  await page.click('.matrix-card[data-q="1"] .matrix-more');
  assert.deepEqual(await card(1), { count: '130', rows: 120, first: 'q0', more: '显示更多（还有 10 条）' });
  // A store change keeps the pages already opened.
  await page.evaluate(() => KS_ACTIONS.toggleTodo('q0'));
  assert.deepEqual(await card(1), { count: '129', rows: 120, first: 'q1', more: '显示更多（还有 9 条）' });
  await page.click('.matrix-card[data-q="1"] .matrix-more');
  assert.deepEqual(await card(1), { count: '129', rows: 129, first: 'q1', more: null });
  await close();
});
