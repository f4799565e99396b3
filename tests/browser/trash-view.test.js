'use strict';
// The trash view in Chromium: records deleted through the write operations appear under
// their tabs with their deletion date; restore, purge and empty through the "···" menu and
// the "清空" button, with their confirmations and toasts.
const test = require('node:test');
const assert = require('node:assert/strict');
const { useMainPage } = require('./main-page');

const { openMain } = useMainPage();

const NOW = '2026-03-04T10:00:00';

async function open(payload) {
  return openMain({ payload, clock: NOW, ready: () => window.KS_SHELL && window.KS_MODULES.trash });
}
const tabs = (page) => page.$$eval('.trash-tab', (ts) => ts.map((t) => [t.textContent, t.classList.contains('on')]));
const rows = (page) => page.$$eval('.trash-row, .trash-card', (rs) => rs.map((r) => [
  r.querySelector('.trash-title').textContent, r.querySelector('.trash-date').textContent,
  r.querySelector('.trash-badge')?.textContent || '']));
const toast = (page) => page.$eval('#toast', (t) => t.textContent);
async function menu(page, title, item) {
  const entry = page.locator('.trash-row, .trash-card').filter({ hasText: title });
  await entry.locator('.trash-more').click();
  await page.locator('.dropdown-item', { hasText: item }).click();
}

test('deleted task, note and anniversary: tabs, rows, restore, purge and empty', async () => {
  const { page, close } = await open({
    todos: [{ id: 't1', title: '买牛奶', done: true, extra: { keep: 1 } }, { id: 't2', title: '写周报' }],
    memos: [{ id: 'm1', title: '读书笔记', body: '第一章\n\n  讲了 很多' }],
    countdowns: [{ id: 'c1', title: '结婚纪念日', date: '2020-05-20', repeat: 'yearly' }],
    trash: [{ id: 'other', kind: 'future-kind', title: '别的客户端', deletedAt: Date.parse(NOW) - 1000, payload: {} }],
  });
  await page.evaluate(() => {
    KS_ACTIONS.deleteTodo('t1');
    KS_ACTIONS.deleteTodo('t2');
    KS_ACTIONS.deleteMemo('m1');
    KS_ACTIONS.deleteRecord('anniversary', 'c1');
    KS_SHELL.go('trash');
  });
  assert.deepEqual(await tabs(page), [['全部5', true], ['待办2', false], ['笔记1', false], ['纪念日1', false]]);
  const all = await rows(page);
  assert.equal(all.length, 4, 'an unknown kind is counted but not listed');
  assert.deepEqual(all.find((r) => r[0] === '买牛奶'), ['买牛奶', '删除时间 2026-03-04', '已完成']);
  assert.deepEqual(all.find((r) => r[0] === '写周报'), ['写周报', '删除时间 2026-03-04', '未完成']);
  assert.deepEqual(all.find((r) => r[0] === '结婚纪念日'), ['结婚纪念日', '删除时间 2026-03-04', '纪念日']);
  assert.equal(await page.textContent('.trash-card-body'), '第一章 讲了 很多');

  await page.click('.trash-tab:has-text("纪念日")');
  assert.deepEqual((await rows(page)).map((r) => r[0]), ['结婚纪念日']);
  await menu(page, '结婚纪念日', '恢复');
  assert.equal(await toast(page), '已恢复');
  assert.deepEqual(await page.evaluate(() => KS_STORE.field('countdowns')),
    [{ id: 'c1', title: '结婚纪念日', date: '2020-05-20', repeat: 'yearly' }]);
  assert.equal((await tabs(page)).find((t) => t[1])[0], '全部4', 'the emptied kind falls back to 全部');

  await menu(page, '写周报', '彻底删除');
  assert.equal(await page.textContent('.modal .dlg-text'), '「写周报」将无法再恢复。');
  await page.click('.modal .btn.danger');
  assert.equal(await toast(page), '已彻底删除');
  assert.deepEqual((await rows(page)).map((r) => r[0]).sort(), ['买牛奶', '读书笔记'].sort());

  await page.click('[data-act="clear"]');
  assert.equal(await page.textContent('.modal .modal-title'), '清空回收站');
  assert.equal(await page.textContent('.modal .dlg-text'), '这批 2 条会被永久删除，无法恢复。');
  await page.click('.modal .btn.danger');
  assert.equal(await toast(page), '已清空');
  assert.equal(await page.textContent('.empty-title'), '回收站是空的');
  assert.deepEqual(await tabs(page), [['全部1', true]], 'the entry of an unknown kind stays');
  await page.click('[data-act="clear"]');
  assert.equal(await toast(page), '这一栏已经是空的');
  await close();
});

test('restoring a task whose id was taken meanwhile keeps both and says so', async () => {
  const { page, close } = await open({
    todos: [{ id: 'same', title: '新建的' }],
    trash: [{ id: 'e1', kind: 'todo', title: '旧的', deletedAt: Date.parse(NOW) - 5000,
      payload: { id: 'same', title: '旧的', done: false, fromElsewhere: [1, 2] } }],
  });
  await page.evaluate(() => KS_SHELL.go('trash'));
  await menu(page, '旧的', '恢复');
  assert.equal(await toast(page), '已恢复：原编号已被新记录占用，恢复为一条新记录');
  const todos = await page.evaluate(() => KS_STORE.field('todos'));
  assert.equal(todos.length, 2);
  assert.deepEqual(todos[1], { id: 'same', title: '新建的' });
  assert.deepEqual({ ...todos[0], id: 'x' }, { id: 'x', title: '旧的', done: false, fromElsewhere: [1, 2] });
  assert.equal(await page.textContent('.empty-title'), '回收站是空的');
  await close();
});

test('a full trash draws its first rows at once and the rest right after, newest first', async () => {
  const now = Date.parse(NOW);
  const trash = Array.from({ length: 120 }, (_, i) => ({ id: 'e' + i, kind: i % 2 ? 'todo' : 'memo', title: '条目 ' + i,
    deletedAt: now - i * 1000, payload: { title: '条目 ' + i } }));
  const { page, close } = await open({ trash });
  await page.evaluate(() => KS_SHELL.go('trash'));
  await page.waitForFunction(() => document.querySelectorAll('.trash-row, .trash-card').length === 120);
  const titles = await page.$$eval('.trash-title', (ts) => ts.map((t) => t.textContent));
  assert.deepEqual([titles[0], titles[40], titles[119]], ['条目 0', '条目 40', '条目 119']);
  await page.click('.trash-tab:has-text("待办")');
  await page.waitForFunction(() => document.querySelectorAll('.trash-row').length === 60);
  assert.equal(await page.locator('.trash-card').count(), 0);
  await close();
});
