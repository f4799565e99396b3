'use strict';
// Weekday labels in English in the real main page: the calendar's week header and its small
// month, the task editor's date picker and weekly repeat, and the timetable's day buttons read
// as the weekday table says (the dictionary's row for a lone "日" is "Day"), and follow the
// language setting both ways.
const test = require('node:test');
const assert = require('node:assert/strict');
const { useMainPage } = require('./main-page');

const { openMain } = useMainPage({ viewport: { width: 1280, height: 860 } });
const frames = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
const texts = (page, sel) => page.$$eval(sel, (els) => els.map((e) => e.textContent.trim()));

const EN = ['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat'];
const ZH = ['日', '一', '二', '三', '四', '五', '六'];

test('calendar: the week header and the small month read English weekdays and switch back to Chinese', async () => {
  const main = await openMain({
    settings: { language: 'en-US' }, clock: '2026-02-10T10:20:00',
    ready: () => window.KS_SHELL && window.KS_MODULES.calendar,
  });
  const { page } = main;
  await page.evaluate(() => KS_SHELL.go('calendar'));
  await frames(page);
  assert.deepEqual(await texts(page, '.cal-wk'), EN);
  await page.click('.cal-tab[data-view="week"]');
  await frames(page);
  assert.deepEqual(await texts(page, '.cal-mini .dp-wk'), EN);
  await page.evaluate(() => KS_SETTINGS.set({ language: 'zh-CN' }));
  await frames(page);
  assert.deepEqual(await texts(page, '.cal-mini .dp-wk'), ZH);
  await page.click('.cal-tab[data-view="month"]');
  await page.evaluate(() => KS_SETTINGS.set({ language: 'en-US' }));
  await frames(page);
  assert.deepEqual(await texts(page, '.cal-wk'), EN);
  await main.close();
});

test('task editor: the date picker and the weekly repeat read English weekdays', async () => {
  const main = await openMain({
    settings: { language: 'en-US' }, clock: '2026-03-04T10:00:00',
    payload: { todos: [{ id: 't1', title: '体检', date: '2026-03-04', done: false }] },
  });
  const { page } = main;
  await page.click('.todo-card[data-id="t1"] .tc-title');
  await page.click('[data-act="bubble-date"]');
  await frames(page);
  assert.deepEqual(await texts(page, '.te-date-bubble .dp-wk'), EN);
  await page.click('.te-date-bubble .dp-cell[data-date="2026-03-05"]');
  assert.equal(await page.textContent('[data-act="bubble-date"]'), '2026-03-05');
  await page.click('.te-preset[data-kind="week"]');
  await frames(page);
  assert.deepEqual(await texts(page, '.te-day'), EN.slice(1).concat(EN[0]));
  await main.close();
});

test('timetable: the day buttons of a course form read English weekdays, the chosen one marked', async () => {
  const term = { startDate: '2026-03-02', totalWeeks: 20, items: [], tableName: '', grade: 'college', gradeYear: 2, periodsPerDay: 12, skipHolidays: false };
  const main = await openMain({
    settings: { language: 'en-US' }, payload: { courses: term }, fixedTime: '2026-03-10T10:00:00',
    ready: () => window.KS_SHELL && window.KS_MODULES.course,
  });
  const { page } = main;
  await page.evaluate(() => KS_SHELL.go('course'));
  await page.waitForSelector('.tt-grid');
  await page.click('#mc-head .btn.primary');
  await page.click('.tt-day[data-day="3"] [data-add="3:3"]');
  await frames(page);
  assert.deepEqual(await texts(page, '.modal .tt-daybtn'), EN.slice(1).concat(EN[0]));
  assert.equal(await page.textContent('.modal .tt-daybtn.on'), 'Wed');
  await main.close();
});
