'use strict';
// A task stored with done "false" by another client shows as open in the task list, and
// loading the page leaves the stored value as it was.
const test = require('node:test');
const assert = require('node:assert/strict');
const { useMainPage } = require('./main-page');

const { openMain } = useMainPage();

test('a task with done "false" is drawn open and stored unchanged', async () => {
  const todos = [{ id: 't1', title: '写周报', done: 'false' }, { id: 't2', title: '买牛奶', done: true }];
  const { page, close } = await openMain({ payload: { todos } });
  const open = await page.$$eval('.todo-card:not(.done) .tc-title', (ts) => ts.map((t) => t.textContent));
  assert.deepEqual(open, ['写周报']);
  const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('kestrin_payload_v1')));
  assert.equal(stored.todos[0].done, 'false');
  await close();
});
