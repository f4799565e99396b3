'use strict';
// Full Web Storage with the real store and task list: the change stays in memory, the frame
// says so in the title bar and once as a toast, and the mark goes when a write succeeds again.
// The label and the announcement for every kind of failure: tests/page/sync-label.test.js.
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { useMainPage } = require('./main-page');

// Without a cloud client the label under the storage warning is the plain "no sync" one.
const { openMain } = useMainPage({ server: { files: { '/cloud.js': 'fixtures/blank.js' } } });

async function quickAdd(page, title) {
  await page.fill('.todo-quick-input', title);
  await page.press('.todo-quick-input', 'Enter');
}

// One page whose origin quota is filled, as the other keys of a long-used install would.
describe('a full Web Storage', () => {
  let main;
  let page;
  const label = () => page.textContent('#tb-sync');
  const warnings = () => page.evaluate(() => __toasts.filter((t) => t.startsWith('本机存储已满')));
  before(async () => {
    main = await openMain({ ready: () => document.querySelector('.todo-quick-input') });
    page = main.page;
    // Filler keys of halving sizes until not one more character fits.
    await page.evaluate(() => {
      let i = 0;
      for (let size = 1 << 20; size >= 1; size >>= 1) {
        for (;;) {
          try { localStorage.setItem('kt_filler_' + i, 'x'.repeat(size)); i++; } catch (e) { break; }
        }
      }
      window.__toasts = [];
      const box = document.getElementById('toast');
      new MutationObserver(() => __toasts.push(box.textContent)).observe(box, { childList: true, characterData: true, subtree: true });
    });
  });
  after(() => main.close());

  test('a task added now stays in the list and the title bar says it was not saved', async () => {
    await quickAdd(page, '买牛奶');
    assert.equal(await label(), '本机存储已满，更改未能保存到本机');
    assert.ok((await page.textContent('.todo-list')).includes('买牛奶'), 'the task is there in memory');
  });

  test('it is announced once as a toast, however many writes fail', async () => {
    await page.waitForFunction(() => document.getElementById('toast').textContent.startsWith('本机存储已满'));
    await quickAdd(page, '买面包');
    await page.waitForFunction(() => document.querySelector('.todo-list').textContent.includes('买面包'));
    await page.waitForTimeout(100);
    assert.equal((await warnings()).length, 1);
  });

  test('once there is room, the next write stores every task and the label goes back', async () => {
    await page.evaluate(() => {
      for (const key of Object.keys(localStorage)) if (key.startsWith('kt_filler_')) localStorage.removeItem(key);
    });
    await quickAdd(page, '买鸡蛋');
    assert.equal(await label(), '云同步不可用');  // back to the state without a service
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('kestrin_payload_v1')).todos.map((t) => t.title));
    assert.deepEqual(stored.slice(0, 3), ['买鸡蛋', '买面包', '买牛奶']);
  });
});
