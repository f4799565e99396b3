'use strict';
// Every tab of the user center at the smallest window the host allows, with the smallest,
// default and largest text sizes: controls stay inside the work area and the window, keep their
// labels on one line and are not covered.
const test = require('node:test');
const assert = require('node:assert/strict');
const { useMainPage } = require('./main-page');
const { layoutFaults } = require('./layout-check');

const { openMain } = useMainPage({
  server: { files: { '/cloud.js': 'fixtures/fake-account-cloud.js' } },
  viewport: { width: 960, height: 640 },
});
const TABS = ['myinfo', 'general', 'modules', 'shortcuts', 'theme', 'widgets', 'about'];
const SUPPORT = { siteUrl: 'https://kestrin.example/a/very/long/address/for/the/site', phone: '400 800 1234', qq: '123456789', workTime: '工作日 9:00-18:00' };

for (const fontSize of [12, 14, 18]) {
  test(`every tab at 960×640, text size ${fontSize}`, async () => {
    const main = await openMain({
      settings: { fontSize },
      storage: { kestrin_dock_modules: JSON.stringify(['todo', 'calendar', 'memo', 'matrix', 'pomodoro', 'countdown', 'checkin']) },
      payload: { mine: { nickname: '一个二十个字的很长很长很长很长很长的昵称呀呀', shortId: '12345678' } },
      init: (support) => {
        window.__cloud = { account: true, user: '13812345678', support, profile: { uid: 'u1', phone: '13812345678', hasPassword: true, createdAt: 1700000000000 } };
        window.__calls = [];
      },
      initArg: SUPPORT,
    });
    const { page } = main;
    const faults = [];
    for (const key of TABS) {
      await page.evaluate(async (k) => (await KS_SHELL.loadModule('usercenter')).open(k), key);
      await page.locator(`.uc-tab.on[data-tab="${key}"]`).waitFor();
      if (key === 'about') await page.locator('.uc-contacts:not([hidden])').waitFor();
      faults.push(...(await page.evaluate(layoutFaults, ['#main-content', '.left-rail'])).map((f) => `${key}: ${f}`));
    }
    assert.deepEqual(faults, []);

    // Rows below the visible part are reached by dragging towards the bottom edge.
    await page.evaluate(() => KS_MODULES.usercenter.open('modules'));
    const first = await page.locator('.uc-dock-row[data-id="todo"]').boundingBox();
    const body = await page.locator('#mc-body').boundingBox();
    await page.mouse.move(first.x + 60, first.y + first.height / 2);
    await page.mouse.down();
    await page.mouse.move(first.x + 60, first.y + first.height / 2 + 10, { steps: 2 });
    for (let i = 0; i < 40; i++) await page.mouse.move(first.x + 60 + (i % 2), body.y + body.height - 8);
    const last = await page.locator('.uc-dock-row[data-id="checkin"]').boundingBox();
    await page.mouse.move(first.x + 60, last.y + last.height * 0.8, { steps: 3 });
    await page.mouse.up();
    assert.deepEqual(await page.evaluate(() => KS_SHELL.getDockIds()), ['calendar', 'memo', 'matrix', 'pomodoro', 'countdown', 'checkin', 'todo']);
    await main.close();
  });
}
