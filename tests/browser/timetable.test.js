'use strict';
// The course timetable in Chromium on a fixed day: the term's weeks and the grid, adding a
// course through the form with a typed weeks expression, right-click delete to the trash,
// hostile colours from another client, the 100-course limit on edit, a term start on a
// Wednesday stored elsewhere, and week expressions that yield no week.
const test = require('node:test');
const assert = require('node:assert/strict');
const { useMainPage } = require('./main-page');

const { openMain } = useMainPage({ viewport: { width: 1280, height: 900 } });

const TERM = { startDate: '2026-03-02', totalWeeks: 20, items: [], tableName: '', grade: 'college', gradeYear: 2, periodsPerDay: 12, skipHolidays: false };
async function open(courses, now = '2026-03-10T10:00:00') {
  const r = await openMain({ payload: { courses }, fixedTime: now, toasts: true, ready: () => window.KS_SHELL && window.KS_MODULES.course });
  await r.page.evaluate(() => KS_SHELL.go('course'));
  await r.page.waitForSelector('.tt-grid');
  return r;
}
const title = (page) => page.textContent('.mc-head .mc-title, #mc-head [class*="title"]');
const blocks = (page) => page.$$eval('.tt-block', (bs) => bs.map((b) => b.querySelector('b').textContent));
const stored = (page) => page.evaluate(() => KS_ACTIONS.courseTable());
const course = (over) => ({ id: 'c' + Math.random().toString(36).slice(2), name: '课', teacher: '', room: '', weekday: 1, period: 1, span: 1, weeks: '', color: '', ...over });

test('week 2 of a term, adding 高等数学 on weeks 2-16双, right-click delete to the trash', async () => {
  const { page, close, lastSaid } = await open(TERM);
  assert.match(await page.textContent('#mc-head'), /课程表（第二周）/);
  assert.equal(await page.textContent('.tt-week-label'), '第二周 · 3/9-3/15');
  assert.ok(await page.$('[data-act="next"][disabled]'), 'next is off while no week is chosen');

  await page.click('#mc-head .btn.primary');
  await page.click('.tt-day[data-day="3"] [data-add="3:3"]');
  await page.fill('.modal [data-f="name"]', '高等数学');
  await page.selectOption('.modal [data-f="to"]', '4');
  await page.click('.modal [data-weeks]');
  await page.fill('.modal [data-free]', '2-16双');
  await page.click('.modal [data-ok]');
  await page.click('.modal-foot .btn.primary');
  const t = await stored(page);
  assert.deepEqual(t.items.map((c) => [c.name, c.weekday, c.period, c.span, c.weeks]), [['高等数学', 3, 3, 2, '2-16双']]);
  assert.deepEqual(await blocks(page), ['高等数学']);
  assert.deepEqual(await page.$eval('.tt-block', (b) => [b.style.top, b.style.height]), ['101px', '98px']);

  await page.evaluate(() => document.querySelector('[data-act="weeks"]').click());
  await page.click('.tt-week[data-week="3"]');
  assert.match(await page.textContent('#mc-head'), /第三周/);
  assert.deepEqual(await blocks(page), [], 'no block in an odd week');

  await page.click('[data-act="prev"]');
  await page.click('.tt-block', { button: 'right' });
  assert.equal(await page.textContent('.modal-title'), '删除课程');
  await page.click('.modal-foot .btn.danger');
  assert.equal(await lastSaid(), '已删除');
  const trash = await page.evaluate(() => KS_STORE.field('trash'));
  assert.deepEqual(trash.map((e) => [e.kind, e.title]), [['course', '高等数学']]);
  await close();
});

test('a colour from another client that is not #RRGGBB draws the default colour', async () => {
  const items = [course({ name: 'A', color: '#fff;background:url(https://x.invalid/a.png)' }), course({ name: 'B', weekday: 2, color: '#10B981' }), course({ name: 'C', weekday: 3, color: 'red' })];
  const { page, close } = await open({ ...TERM, items });
  const looks = await page.$$eval('.tt-block', (bs) => bs.map((b) => [b.textContent, b.getAttribute('style').replace(/top:\d+px;height:\d+px;/, '')]));
  assert.deepEqual(looks, [
    ['A', 'background:#5B4BDB33;color:#5B4BDB;border-left-color:#5B4BDB'],
    ['B', 'background:#10B98133;color:#10B981;border-left-color:#10B981'],
    ['C', 'background:#5B4BDB33;color:#5B4BDB;border-left-color:#5B4BDB'],
  ]);
  await close();
});

test('an edit that adds slots beyond 100 courses is refused and keeps the dialog', async () => {
  const items = Array.from({ length: 99 }, (_, i) => course({ name: 'K' + i, weekday: (i % 7) + 1, period: (i % 12) + 1 }));
  const { page, close, lastSaid } = await open({ ...TERM, items });
  await page.evaluate(() => KS_TIMETABLE_DIALOGS.openForm({ endDirect() {}, levels: () => [], periods: () => [] }, { item: KS_ACTIONS.courseTable().items[0] }));
  await page.click('.modal [data-more]');
  await page.click('.modal-foot .btn.primary');
  assert.equal((await stored(page)).items.length, 100, 'one added slot fits: 99 - 1 + 2');
  await page.evaluate(() => KS_TIMETABLE_DIALOGS.openForm({ endDirect() {}, levels: () => [], periods: () => [] }, { item: KS_ACTIONS.courseTable().items[0] }));
  await page.click('.modal [data-more]');
  await page.click('.modal-foot .btn.primary');
  assert.equal(await lastSaid(), '课程最多 100 条');
  assert.ok(await page.$('.modal [data-f="name"]'), 'dialog stays open');
  assert.equal((await stored(page)).items.length, 100);
  await close();
});

test('a term start stored on a Wednesday counts from that week\'s Monday', async () => {
  const { page, close } = await open({ ...TERM, startDate: '2026-03-04', skipHolidays: true, items: [course({ name: '周一课', weekday: 1 })] }, '2026-04-06T09:00:00');
  const heads = await page.$$eval('.tt-head-cell', (cs) => cs.map((c) => c.textContent + (c.classList.contains('today') ? '*' : '')));
  assert.deepEqual(heads, ['周一休*', '周二7', '周三8', '周四9', '周五10', '周六11', '周日12'], 'Monday 6 April is the holiday and today');
  assert.match(await page.textContent('#mc-head'), /课程表（第六周）/);
  assert.equal((await stored(page)).startDate, '2026-03-04', 'nothing written back');
  await close();
});

test('a typed week expression that yields no week is refused', async () => {
  const { page, close, said } = await open(TERM);
  await page.evaluate(() => KS_TIMETABLE_DIALOGS.openForm({ endDirect() {}, levels: () => [], periods: () => [] }, { weekday: 1, period: 1 }));
  for (const bad of ['1-16周', '20-3', '3双']) {
    await page.click('.modal [data-weeks]');
    await page.fill('.modal [data-free]', bad);
    await page.click('.modal [data-ok]');
    assert.ok(await page.$('.modal [data-free]'), bad + ': the sheet stays');
    await page.click('.modal:has([data-free]) .modal-x');
  }
  assert.deepEqual((await said()).slice(-3), Array(3).fill('周次写法不对，例如 1-16、1,3,5、2-16双、1-15单'));
  assert.match(await page.textContent('.modal [data-weeks]'), /第1-20周/, 'the slot keeps every week');
  await close();
});
