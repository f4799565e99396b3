'use strict';
// Full Web Storage with the real store and task list: the change stays in memory, the frame
// says so in the title bar and once as a toast, and the mark goes when a write succeeds again.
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

async function quickAdd(page, title) {
  await page.fill('.todo-quick-input', title);
  await page.press('.todo-quick-input', 'Enter');
}

test('a full Web Storage is shown in the title bar and announced once; a later write clears it', async () => {
  const { page, errors } = await openPage(browser, server.url('/index.html'));
  await page.waitForSelector('.todo-quick-input');
  // Fill the origin's quota with one filler value, as other keys of a long-used install would.
  await page.evaluate(() => {
    let size = 1 << 22;
    while (size >= 1) {
      try { localStorage.setItem('kt_filler', (localStorage.getItem('kt_filler') || '') + 'x'.repeat(size)); }
      catch (e) { size >>= 1; }
    }
  });
  await page.evaluate(() => {
    window.__toasts = [];
    const box = document.getElementById('toast');
    new MutationObserver(() => __toasts.push(box.textContent)).observe(box, { childList: true, characterData: true, subtree: true });
  });
  const warnings = () => page.evaluate(() => __toasts.filter((t) => t.startsWith('本机存储已满')));
  await quickAdd(page, '买牛奶');
  const label = () => page.textContent('#tb-sync');
  assert.equal(await label(), '本机存储已满，更改未能保存到本机');
  await page.waitForFunction(() => document.getElementById('toast').textContent.startsWith('本机存储已满'));
  assert.ok((await page.textContent('.todo-list')).includes('买牛奶'), 'the task is there in memory');

  await quickAdd(page, '买面包');  // still full: same episode, no second toast
  await page.waitForFunction(() => document.querySelector('.todo-list').textContent.includes('买面包'));
  await page.waitForTimeout(100);
  assert.equal((await warnings()).length, 1);

  await page.evaluate(() => localStorage.removeItem('kt_filler'));
  await quickAdd(page, '买鸡蛋');
  assert.equal(await label(), '云同步不可用');  // back to the state without a service
  const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('kestrin_payload_v1')).todos.map((t) => t.title));
  assert.deepEqual(stored.slice(0, 3), ['买鸡蛋', '买面包', '买牛奶']);
  assert.deepEqual(errors, []);
  await page.close();
});
