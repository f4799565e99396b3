'use strict';
// The user center in the real main page with the cloud client stood in: its tabs, what my info
// shows of an identity, the general tab's rows, the dock editor, the shortcuts, the theme, the
// about tab's catalogue rows and dialogs, and the service address dialog.
const test = require('node:test');
const assert = require('node:assert/strict');
const { useMainPage } = require('./main-page');

const { openMain } = useMainPage({
  server: { files: { '/cloud.js': 'fixtures/fake-account-cloud.js', '/js/login-modal.js': 'fixtures/fake-login.js' } },
  viewport: { width: 1200, height: 800 },
});

const OLD_MINE = { nickname: '前任', shortId: '12345678', phoneMasked: '139****9999', avatar: '/uploads/avatar/old.png' };

async function open(cloud, opts = {}) {
  const main = await openMain({
    toasts: true, ...opts,
    init: (c) => { window.__cloud = c; window.__calls = []; }, initArg: cloud,
  });
  return main;
}
async function tab(page, key) {
  await page.evaluate((k) => KS_MODULES.usercenter.open(k), key);
  await page.locator(`.uc-tab.on[data-tab="${key}"]`).waitFor();
}
const infoRows = (page) => page.$$eval('.uc-info-row', (rs) => rs.map((r) => Array.from(r.children, (c) => c.textContent).join(' ').trim()));
const calls = (page) => page.evaluate(() => window.__calls.slice());

test('the avatar menu opens the user center at the general tab; the tab row; my info signed in and signed out', async () => {
  const profile = { uid: 'u-1', createdAt: new Date(2025, 0, 5).getTime(), phone: '13812345678', hasPassword: true };
  const main = await open({ account: true, user: '13812345678', profile }, { payload: { mine: OLD_MINE } });
  const { page } = main;
  await page.click('#user-avatar');
  await page.click('.avatar-menu .am-item:has-text("设置中心")');
  await page.locator('.uc-tab.on[data-tab="general"]').waitFor();
  assert.deepEqual(await page.$$eval('.uc-tab', (ts) => ts.map((t) => t.textContent)),
    ['我的信息', '基本信息', '模块设置', '快捷键', '主题设置', '桌面小组件', '关于我们']);
  assert.deepEqual(await page.$eval('.uc-tab.on', (t) => { const r = t.getBoundingClientRect(); return [r.width, r.height]; }), [120, 38]);
  assert.equal(await page.$eval('#mc-head', (h) => h.hidden), true, 'no page header');

  await page.click('.uc-tab[data-tab="myinfo"]');
  assert.deepEqual(await infoRows(page), ['用户名: 前任', '账号ID: 12345678', '注册时间: 2025年01月05日',
    '手机号: 138****5678 更换', '微信: 未绑定 暂未支持', '登录密码: 已设置 修改', '邮箱: 未绑定 暂未支持']);
  assert.equal(await page.locator('.uc-camera').count(), 1);
  assert.equal(await page.textContent('.uc-account'), '退出登录');

  // A token expiry keeps the payload: the previous account's numbers must not show.
  await page.evaluate(() => { window.__cloud.account = false; window.__cloud.profile = null; KS_MODULES.usercenter.refresh(); });
  assert.deepEqual(await infoRows(page), ['用户名: 未登录', '账号ID: —', '注册时间: —',
    '手机号: 未绑定 绑定', '微信: 未绑定 暂未支持', '邮箱: 未绑定 暂未支持']);
  assert.equal(await page.locator('.uc-camera, .uc-edit, .uc-avatar img').count(), 0);
  assert.equal(await page.textContent('.uc-account'), '去登录');
  assert.equal(await page.getAttribute('.uc-info-row:nth-child(3) .uc-info-value', 'title'), '未连上服务端，读不到注册时间');
  await main.close();
});
