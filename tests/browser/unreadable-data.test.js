'use strict';
// Stored data the page cannot read, through restarts (reloads on the same Web Storage): it is
// kept under a side key, the user is told once, the first quick add does not destroy it, and
// the kept copy can be saved as a file from the notice and from the export view.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { useMainPage } = require('./main-page');

const { openMain } = useMainPage();

const TRUNCATED = '{"todos":[{"id":"t1","title":"写周报","done":false},{"id":"t2","title":"买';
const NOTICE = '本机数据有一部分无法读取';

const noticeShown = (page) => page.locator('.modal-title', { hasText: NOTICE }).count();
const stored = (page) => page.evaluate(() => Object.fromEntries(Object.keys(localStorage).map((k) => [k, localStorage.getItem(k)])));
const sideKeys = (all) => Object.keys(all).filter((k) => k.startsWith('kestrin_unreadable_')).sort();

async function quickAdd(page, text) {
  await page.fill('.todo-quick-input', text);
  await page.press('.todo-quick-input', 'Enter');
}
async function restart(page) {
  await page.reload({ waitUntil: 'domcontentloaded' });
  await page.waitForFunction(() => window.KS_SHELL && KS_SHELL.getCurrent() !== null);
}
async function savedCopy(page, click) {
  const [download] = await Promise.all([page.waitForEvent('download'), click()]);
  return JSON.parse(fs.readFileSync(await download.path(), 'utf8'));
}

test('a truncated payload is kept aside, announced once and survives the first quick add', async () => {
  const { page, close } = await openMain({ storage: { kestrin_payload_v1: TRUNCATED } });
  await page.locator('.modal-title', { hasText: NOTICE }).waitFor();
  const [key] = sideKeys(await stored(page));
  assert.match(key, /^kestrin_unreadable_payload_\d+$/);
  assert.equal(await page.locator('.unreadable-keys li').textContent(), key);
  assert.deepEqual(await savedCopy(page, () => page.click('.modal .btn.primary')), { [key]: TRUNCATED });
  assert.equal(await noticeShown(page), 0);

  await quickAdd(page, '新任务');
  await restart(page);
  const after = await stored(page);
  assert.equal(after[key], TRUNCATED, 'the kept text is unchanged');
  assert.deepEqual(JSON.parse(after.kestrin_payload_v1).todos.map((t) => t.title), ['新任务']);
  assert.deepEqual(sideKeys(after), [key]);
  await page.waitForTimeout(50);
  assert.equal(await noticeShown(page), 0, 'told once');

  await page.evaluate(() => KS_SHELL.go('exportdata'));
  assert.deepEqual(await savedCopy(page, () => page.click('[data-act="unreadable"]')), { [key]: TRUNCATED });
  await close();
});

test('a wrong-typed field is kept beside the payload and the new task does not replace it', async () => {
  const todos = { t1: { id: 't1', title: '写周报' } };
  const { page, close } = await openMain({ payload: { todos, memos: [{ id: 'm1', title: '读书' }] } });
  await page.locator('.modal-title', { hasText: NOTICE }).waitFor();
  await page.click('.modal .btn:not(.primary)');
  const [key] = sideKeys(await stored(page));
  assert.match(key, /^kestrin_unreadable_todos_\d+$/);

  await quickAdd(page, '新任务');
  await restart(page);
  const after = await stored(page);
  assert.deepEqual(JSON.parse(after[key]), todos);
  const payload = JSON.parse(after.kestrin_payload_v1);
  assert.deepEqual(payload.todos.map((t) => t.title), ['新任务']);
  assert.deepEqual(payload.memos, [{ id: 'm1', title: '读书' }]);
  assert.equal(await noticeShown(page), 0);
  assert.equal(await page.locator('[data-act="unreadable"]').count(), 0, 'only in the export view');
  await close();
});
