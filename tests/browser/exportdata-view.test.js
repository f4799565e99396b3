'use strict';
// The data export view in Chromium: filters, ticking rows, the count, and saving through a
// stand-in of the host bridge (dialog answered by the test), its failures and the browser
// download without the bridge.
const test = require('node:test');
const assert = require('node:assert/strict');
const { useMainPage } = require('./main-page');

const { openMain } = useMainPage();

const NOW = '2026-03-04T10:00:00';
const PAYLOAD = {
  todos: [
    { id: 't1', title: '写 "周报"', date: '2026-03-04', time: '18:00', tag: '工作', created: 3 },
    { id: 't2', title: '买菜', done: true, created: 5 },
    { id: 't3', title: '=1+1 周末', date: '2026-03-07', created: 1 },
  ],
  memos: [{ id: 'm1', title: '周记', body: '第一周\n过得不错', created: new Date(NOW).getTime() }],
  countdowns: [{ id: 'c1', title: '周年', date: '2026-05-01' }],
};

const exportReady = () => window.KS_SHELL && window.KS_MODULES.exportdata;
// bridge: null (plain browser) or { path, writeFails, dialogFails }.
async function open(bridge) {
  const r = await openMain({
    payload: PAYLOAD,
    fixedTime: NOW,
    ready: exportReady,
    init: (b) => {
      if (!b) return;
      window.__calls = [];
      window.KS_BRIDGE = {
        invoke(cmd, args) {
          __calls.push([cmd, args]);
          return b.writeFails ? Promise.reject(new Error('写入失败：磁盘已满')) : Promise.resolve(null);
        },
        saveDialog(opts) {
          __calls.push(['dialog', opts]);
          return b.dialogFails ? Promise.reject(new Error('no dialog')) : Promise.resolve(b.path);
        },
      };
    },
    initArg: bridge,
  });
  await r.page.evaluate(() => KS_MODULES.exportdata.open());
  return r;
}
const rows = (page) => page.$$eval('.exp-row', (rs) => rs.map((r) => [r.querySelector('.exp-title').textContent, r.classList.contains('on')]));
const count = (page) => page.textContent('.exp-count');
const toast = (page) => page.$eval('#toast', (t) => t.textContent);
async function choose(page, key, label) {
  await page.click(`[data-select="${key}"]`);
  await page.locator('.dropdown-item', { hasText: label }).click();
}

test('filters, ticks and the count', async () => {
  const { page, close } = await open(null);
  assert.deepEqual(await rows(page), [['买菜', true], ['写 "周报"', true], ['=1+1 周末', true], ['周记', true], ['周年', true]]);
  assert.equal(await count(page), '5/5');

  await page.click('.exp-row:has-text("买菜")');
  assert.equal(await count(page), '4/5');
  await page.fill('.exp-kw', '周');
  assert.equal(await count(page), '4/4', 'a keyword keeps the ticks of rows still shown');
  assert.equal(await page.evaluate(() => document.activeElement.className), 'exp-kw');
  await page.fill('.exp-kw', '');
  assert.equal(await count(page), '4/5');

  await choose(page, 'done', '已完成');
  assert.equal(await count(page), '3/3', 'a filter change selects everything again');
  assert.deepEqual((await rows(page)).map((r) => r[0]), ['买菜', '周记', '周年'], 'notes and anniversaries stay');
  assert.equal(await page.textContent('[data-select="done"]'), '已完成');

  await choose(page, 'done', '全部');
  await page.click('[data-act="range"]');
  await page.fill('.exp-range-panel [data-bound="from"]', '2026-03-01');
  await page.fill('.exp-range-panel [data-bound="to"]', '2026-03-05');
  assert.deepEqual((await rows(page)).map((r) => r[0]), ['写 "周报"', '周记'], 'undated rows drop out of a range');
  assert.equal(await page.textContent('[data-act="range"]'), '03-01 至 03-05');
  await page.click('[data-act="range-clear"]');
  assert.equal(await count(page), '5/5');
  assert.equal(await page.textContent('[data-act="range"]'), '请选择', 'a cleared range reads as unset');
  await page.click('[data-act="range"]');
  await page.fill('.exp-range-panel [data-bound="to"]', '2026-03-05');
  assert.equal(await page.textContent('[data-act="range"]'), '开始 至 03-05');
  await page.click('[data-act="range-clear"]');
  assert.equal(await page.textContent('[data-act="range"]'), '请选择');

  await choose(page, 'tag', '工作');
  assert.deepEqual(await rows(page), [['写 "周报"', true], ['周记', true], ['周年', true]], 'the tag filters tasks only');
  await page.click('[data-act="all"]');
  assert.equal(await count(page), '0/3');
  await page.click('[data-act="export"]');
  assert.equal(await toast(page), '先勾选要导出的数据');
  await choose(page, 'tag', '全部标签');
  await page.fill('.exp-kw', '没有这个');
  assert.equal(await page.textContent('.empty-title'), '没有符合条件的数据');
  await close();
});

test('saving a partial selection through the save dialog writes the CSV text', async () => {
  const { page, close } = await open({ path: '/home/u/out.csv' });
  await page.click('.exp-row:has-text("买菜")');
  await page.click('.exp-row:has-text("周年")');
  await page.click('[data-act="export"]');
  await page.waitForFunction(() => __calls.length === 2);
  const calls = await page.evaluate(() => __calls);
  assert.deepEqual(calls[0], ['dialog', { defaultPath: 'kestrin-export-2026-03-04.csv', filters: [{ name: 'CSV', extensions: ['csv'] }] }]);
  assert.equal(calls[1][0], 'write_export_file');
  assert.equal(calls[1][1].path, '/home/u/out.csv');
  assert.equal(calls[1][1].contents, '\uFEFF' + [
    '"类型","标题","日期","时刻","状态","标签","备注"',
    '"任务","写 ""周报""","2026-03-04","18:00","未完成","工作",""',
    '"任务","\'=1+1 周末","2026-03-07","","未完成","",""',
    '"笔记","周记","2026-03-04","","笔记","","第一周 过得不错"',
  ].join('\r\n'));
  assert.equal(await toast(page), '已导出 3 条');
  await close();
});

test('a cancelled dialog shows nothing; a failed write falls back to a download', async () => {
  const cancelled = await open({ path: null });
  await cancelled.page.click('[data-act="export"]');
  await cancelled.page.waitForFunction(() => __calls.length === 1);
  assert.equal(await cancelled.page.evaluate(() => KS_MODULES.exportdata.exportPicked()), 'cancelled');
  assert.equal(await toast(cancelled.page), '');

  const failing = await open({ path: '/x.csv', writeFails: true });
  const [download] = await Promise.all([failing.page.waitForEvent('download'), failing.page.click('[data-act="export"]')]);
  assert.equal(download.suggestedFilename(), 'kestrin-export-2026-03-04.csv');
  const bytes = require('node:fs').readFileSync(await download.path());
  assert.deepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf]);
  assert.equal(bytes.toString('utf8').split('\r\n').length, 6);
  await failing.page.waitForFunction(() => document.getElementById('toast').textContent !== '');
  assert.equal(await toast(failing.page), '已导出 5 条');
  await cancelled.close();
  await failing.close();
});

test('without the bridge the file is downloaded; when nothing can save, no success toast', async () => {
  const { page, close } = await open(null);
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('[data-act="export"]')]);
  assert.equal(download.suggestedFilename(), 'kestrin-export-2026-03-04.csv');
  assert.equal(await toast(page), '已导出 5 条');

  const broken = await open({ dialogFails: true });
  await broken.page.evaluate(() => { URL.createObjectURL = () => { throw new Error('no blobs'); }; });
  assert.equal(await broken.page.evaluate(() => KS_MODULES.exportdata.exportPicked()), 'failed');
  assert.equal(await toast(broken.page), '导出失败');
  await close();
  await broken.close();
});

test('a long list draws only the rows in view and follows scrolling', async () => {
  const todos = Array.from({ length: 3000 }, (_, i) => ({ id: 'n' + i, title: '任务 ' + i, created: 3000 - i }));
  const r = await openMain({ payload: { todos }, ready: exportReady });
  await r.page.evaluate(() => KS_MODULES.exportdata.open());
  assert.equal(await r.page.textContent('.exp-count'), '3000/3000');
  const drawn = await r.page.$$eval('.exp-row', (rs) => rs.length);
  assert.ok(drawn > 5 && drawn < 100, `${drawn} rows drawn`);
  await r.page.$eval('.exp-rows', (box) => { box.scrollTop = box.scrollHeight; });
  await r.page.waitForSelector('.exp-row[data-key="todo:n2999"]');
  await r.page.click('.exp-row[data-key="todo:n2999"]');
  assert.equal(await r.page.textContent('.exp-count'), '2999/3000');
  assert.equal(await r.page.$eval('.exp-rows', (box) => box.scrollHeight >= 3000 * 38), true);
  await r.close();
});
