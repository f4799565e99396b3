'use strict';
// The anniversaries module in Chromium with a fixed day: adding a yearly anniversary and a
// lunar birthday through the editor and its month-grid picker, the days-left texts and the
// big card, the row menu (pin, delete), and editing a lunar anniversary.
const test = require('node:test');
const assert = require('node:assert/strict');
const { useMainPage } = require('./main-page');

const { openMain } = useMainPage({ viewport: { width: 1280, height: 900 } });

const NOW = '2026-03-04T10:00:00';
async function open(payload = {}) {
  const r = await openMain({ payload, fixedTime: NOW, ready: () => window.KS_SHELL && window.KS_MODULES.countdown });
  await r.page.evaluate(() => KS_SHELL.go('countdown'));
  return r;
}
const rows = (page) => page.$$eval('.cd-row', (rs) => rs.map((r) => [r.querySelector('.cd-title').textContent,
  r.querySelector('.cd-line').textContent, r.querySelector('.cd-num').textContent]));
const toast = (page) => page.$eval('#toast', (t) => t.textContent);
const seg = (page, label) => page.click(`.cde-dialog .cde-seg button:has-text("${label}")`);

test('add a yearly anniversary and a lunar birthday; days left, big card and header', async () => {
  const { page, close } = await open();
  assert.equal(await page.textContent('.empty-title'), '还没有纪念日');
  await page.click('.mc-head-actions .btn.primary');
  assert.equal(await page.textContent('.cde-dialog .modal-title'), '新建记录');
  await page.click('.cde-dialog .modal-foot .btn.primary');
  assert.equal(await toast(page), '先把名称写上');
  await page.fill('.cde-title', '结婚纪念日');
  await page.click('.cde-dialog .modal-foot .btn.primary');
  assert.equal(await toast(page), '请选择日期');
  await page.click('[data-pick="date"]');
  assert.equal(await page.textContent('.cde-picker .dp-title'), '2026.03');
  assert.equal(await page.locator('.cde-picker .dp-cell').count(), 42);
  await page.click('.cde-picker [data-dp-nav="-1"]');
  assert.equal(await page.textContent('.cde-picker .dp-title'), '2026.02');
  await page.click('.cde-picker [data-dp-nav="1"]');
  await page.click('.cde-picker .dp-cell[data-date="2026-03-10"]');
  await seg(page, '每年');
  await page.click('[data-pick="remind"]');
  await page.click('.dropdown-item:has-text("提前 3 天")');
  await page.click('.cde-dialog .modal-foot .btn.primary');
  assert.equal(await toast(page), '已创建');

  await page.click('.mc-head-actions .btn.primary');
  await seg(page, '生日');
  await page.fill('.cde-title', '奶奶');
  await seg(page, '农历');
  await page.click('[data-pick="date"]');
  assert.equal(await page.textContent('.cde-picker .dp-title'), '农历 2026年正月');
  assert.equal(await page.textContent('.cde-picker .dp-cell[data-date="2026-02-02"] small'), '初二');
  await page.click('.cde-picker .dp-cell[data-date="2026-02-02"]');
  assert.equal(await page.textContent('[data-pick="date"]'), '2026-02-02');
  await page.click('[data-pick="time"]');
  await page.click('.dropdown-item:has-text("20:30")');
  await page.click('.cde-dialog .modal-foot .btn.primary');

  assert.deepEqual(await rows(page), [
    ['结婚纪念日', '2026.03.10', '6天'],
    ['奶奶的生日', '农历二月初二 · 2026.03.20', '16天'],
  ]);
  assert.deepEqual(await page.$$eval('.cd-meta', (ms) => ms.map((m) => m.textContent)), ['提前 3 天（09:00）', '不提醒']);
  assert.equal(await page.textContent('.cd-big-num'), '6');
  assert.equal(await page.textContent('.cd-big-unit'), '天后');
  assert.equal(await page.textContent('.page-sub'), '共 2 条');
  assert.match(await page.textContent('.cd-foot'), /桌面端暂不提供提醒排期/);
  const stored = await page.evaluate(() => [KS_STORE.field('countdowns')[0], KS_STORE.field('birthdays')[0]]);
  assert.deepEqual([stored[0].repeat, stored[0].date, stored[0].remindDays, stored[0].calendar], ['yearly', '2026-03-10', 3, undefined]);
  assert.deepEqual([stored[1].person, stored[1].date, stored[1].lunar, stored[1].remind, stored[1].remindTime], ['奶奶', '2026-02-02', true, false, '20:30']);
  await close();
});

test('row menu pins and deletes; editing a lunar anniversary keeps it lunar; today on the big card', async () => {
  const { page, close } = await open({
    countdowns: [
      { id: 'c1', title: '农历节日', date: '2026-02-02', calendar: 'lunar', repeat: 'yearly', created: 1 },
      { id: 'c2', title: '相识', date: '2019-03-04', repeat: 'yearly', created: 2 },
      { id: 'c3', title: '旧事', date: '2026-02-22', created: 3 },
    ],
  });
  assert.deepEqual(await rows(page), [
    ['相识', '2026.03.04', '今天'], ['农历节日', '农历二月初二 · 2026.03.20', '16天'], ['旧事', '2026.02.22', '10天前'],
  ]);
  assert.equal(await page.textContent('.cd-big-num'), '今天');

  await page.locator('.cd-row', { hasText: '旧事' }).locator('.cd-more').click();
  await page.click('.dropdown-item:has-text("置顶")');
  assert.equal(await toast(page), '已置顶');
  assert.equal((await rows(page))[0][0], '旧事');
  assert.equal(await page.textContent('.cd-big-num'), '今天', 'pinning does not move the big card');

  await page.locator('.cd-row', { hasText: '旧事' }).locator('.cd-more').click();
  await page.click('.dropdown-item:has-text("删除")');
  assert.equal(await page.textContent('.modal .dlg-text'), '「旧事」会先进回收站，30 天内可以恢复。');
  await page.click('.modal .btn.danger');
  assert.equal(await toast(page), '已删除');
  assert.equal(await page.evaluate(() => KS_STORE.field('trash')[0].kind), 'countdown');

  await page.click('.cd-row:has-text("农历节日")');
  assert.equal(await page.textContent('.cde-dialog .modal-title'), '编辑记录');
  assert.equal(await page.textContent('.cde-hint'), '类型创建后不可更改（换类型请删掉重建）。');
  await page.fill('.cde-note', '吃面');
  await page.click('.cde-dialog .modal-foot .btn.primary');
  assert.equal(await toast(page), '已保存');
  const c1 = await page.evaluate(() => KS_STORE.field('countdowns').find((c) => c.id === 'c1'));
  assert.deepEqual([c1.calendar, c1.repeat, c1.note, c1.remindDays], ['lunar', 'yearly', '吃面', -1]);

  await page.click('.cd-row:has-text("农历节日")');
  await seg(page, '公历');
  assert.equal(await page.textContent('[data-pick="date"]'), '2026-03-20', 'switching converts the chosen date');
  await seg(page, '农历');
  assert.equal(await page.textContent('[data-pick="date"]'), '2026-02-02');
  await close();
});
