'use strict';
// The avatar menu in the real main page, with the cloud client and the sign-in dialog stood
// in: its header and entries, the views it opens, the quiet answer of views not built, the
// message badge, closing, and signing out through the frame's follow-up.
const test = require('node:test');
const assert = require('node:assert/strict');
const { useMainPage } = require('./main-page');

const { openMain } = useMainPage({
  server: { files: { '/cloud.js': 'fixtures/fake-cloud.js', '/js/login-modal.js': 'fixtures/fake-login.js' } },
});

const ENTRIES = [['设置中心', '消息中心', '数据统计', '导出数据', '回收站', '好友管理'], ['常见问题', '意见反馈', '邀请好友']];

async function open(cloud, payload) {
  return openMain({ toasts: true, payload, init: (c) => { window.__cloud = c; window.__calls = []; }, initArg: cloud });
}
const menuOpen = (page) => page.locator('.avatar-menu').count();
const calls = (page) => page.evaluate(() => window.__calls.slice());
async function pick(page, label) {
  if (!(await menuOpen(page))) await page.click('#user-avatar');
  await page.click(`.avatar-menu .am-item:has-text("${label}")`);
  assert.equal(await menuOpen(page), 0, `the menu closes after ${label}`);
}

test('signed out: header, entries, views that exist open, the others say they are not loaded', async () => {
  const main = await open({ account: false });
  const { page } = main;
  await page.click('#user-avatar');
  assert.deepEqual(await page.$$eval('.avatar-menu .am-group', (gs) => gs.map((g) => Array.from(g.querySelectorAll('.am-label'), (l) => l.textContent))), ENTRIES);
  assert.equal(await page.textContent('.am-user-label'), '未登录');
  assert.equal(await page.textContent('.am-account'), '去登录');
  assert.equal(await page.$eval('.avatar-menu', (m) => [m.parentElement.className, m.getBoundingClientRect().width].join()), 'left-rail,170');

  await pick(page, '回收站');
  assert.equal(await page.evaluate(() => KS_SHELL.getCurrent()), 'trash');
  await pick(page, '导出数据');
  assert.equal(await page.evaluate(() => KS_SHELL.getCurrent()), 'exportdata');
  for (const [label, said] of [['消息中心', '消息中心未加载'], ['数据统计', '数据统计未加载'], ['邀请好友', '邀请好友未加载']]) {
    await pick(page, label);
    assert.equal(await main.lastSaid(), said);
  }
  assert.equal(await page.evaluate(() => KS_SHELL.getCurrent()), 'exportdata', 'no view switch for a missing one');
  await pick(page, '意见反馈');
  assert.equal(await page.evaluate(() => KS_SHELL.getCurrent()), 'feedback');
  await pick(page, '常见问题');
  await page.locator('.modal-title:has-text("常见问题")').waitFor();
  await page.click('.modal-foot .btn');
  await pick(page, '设置中心');
  assert.deepEqual(await page.evaluate(() => [KS_SHELL.getCurrent(), KS_MODULES.usercenter.tab()]), ['usercenter', 'general']);
  await page.click('#user-avatar');
  await page.click('.am-user');
  assert.equal(await page.evaluate(() => KS_MODULES.usercenter.tab()), 'myinfo');

  await pick(page, '好友管理');
  await page.click('#user-avatar');
  await page.click('.am-account');
  assert.deepEqual((await calls(page)).filter((c) => c.startsWith('login.open')),
    ['login.open:onEnvChange,onSuccess', 'login.open:onEnvChange,onSuccess'], 'friends and 去登录 open the sign-in dialog with the frame\'s follow-ups');
  await main.close();
});

test('Esc, a click outside and the avatar close the menu; clicks inside stay inside; the badge', async () => {
  const main = await open({ account: false });
  const { page } = main;
  await page.click('#user-avatar');
  await page.keyboard.press('Escape');
  assert.equal(await menuOpen(page), 0);
  await page.click('#user-avatar');
  await page.click('.am-head', { position: { x: 150, y: 2 } });
  assert.equal(await menuOpen(page), 1, 'a click inside the popover but on no entry keeps it');
  await page.click('#main-content', { position: { x: 400, y: 300 } });
  assert.equal(await menuOpen(page), 0);
  await page.click('#user-avatar');
  await page.click('#user-avatar');
  assert.equal(await menuOpen(page), 0);

  await page.evaluate(() => KS_AVATAR.refreshBadges(120));
  assert.equal(await page.$eval('#user-avatar', (a) => a.classList.contains('has-badge')), true, 'the avatar dot');
  await page.click('#user-avatar');
  assert.equal(await page.textContent('.am-badge'), '99+');
  await page.evaluate(() => KS_AVATAR.refreshBadges(3));
  assert.equal(await page.textContent('.am-badge'), '3');
  await page.evaluate(() => KS_AVATAR.refreshBadges(0));
  assert.equal(await page.$eval('.am-badge', (b) => b.hidden), true);
  assert.equal(await page.$eval('#user-avatar', (a) => a.classList.contains('has-badge')), false);
  await main.close();
});

test('signed in: the user label, and signing out asks, then asks about unsynced changes', async () => {
  const main = await open({ account: true, user: '138****0000' }, { mine: { nickname: '  小鹰 ' }, todos: [{ id: 't1', title: '旧任务' }] });
  const { page } = main;
  await page.click('#user-avatar');
  assert.equal(await page.textContent('.am-user-label'), '小鹰');
  await page.evaluate(() => KS_ACTIONS.addTodo({ title: '还没同步的任务' }));

  await page.click('.am-account');
  assert.equal(await page.textContent('.modal .modal-title'), '退出登录');
  assert.equal(await page.textContent('.modal .dlg-text'), '退出后回到本机匿名身份，云端数据不会被删除，重新登录即可恢复。');
  await page.click('.modal .btn.danger');
  await page.locator('.modal .modal-title', { hasText: '还有未同步的更改' }).waitFor();
  await page.click('.modal .btn:not(.danger)');
  await page.waitForTimeout(100);
  assert.ok(!(await calls(page)).includes('cloud.signOut'), 'kept: nothing is signed out');
  assert.equal((await page.evaluate(() => KS_STORE.field('todos'))).length, 2);

  await page.click('#user-avatar');
  await page.click('.am-account');
  await page.click('.modal .btn.danger');
  await page.locator('.modal .modal-title', { hasText: '还有未同步的更改' }).waitFor();
  await page.click('.modal .btn.danger');
  await page.waitForFunction(() => window.__said.includes('已退出，回到本机匿名'));
  assert.ok((await calls(page)).includes('cloud.signOut'));
  assert.deepEqual(await page.evaluate(() => KS_STORE.field('todos')), [], 'the local copy of the account is cleared');
  await page.click('#user-avatar');
  assert.equal(await page.textContent('.am-user-label'), '未登录');
  await main.close();
});

test('the service address dialog: a complete address is required, an unchanged one does nothing', async () => {
  const main = await open({ account: false }, { todos: [{ id: 't1', title: '旧服务的任务' }] });
  const { page } = main;
  await page.evaluate(() => KS_AVATAR.showServiceSettings());
  assert.equal(await page.textContent('.modal .modal-title'), '服务设置');
  assert.equal(await page.inputValue('.am-env'), 'https://svc.example/api');
  assert.equal(await page.textContent('.modal .hint'), '默认连线上后端；改成本机地址即可做本地联调。改完自动重连，并清掉本机镜像后重拉。');
  assert.deepEqual(await page.$$eval('.modal-foot .btn', (bs) => bs.map((b) => b.textContent)), ['完成']);

  await page.fill('.am-env', 'svc.example/api');
  await page.press('.am-env', 'Enter');
  assert.equal(await main.lastSaid(), '请输入完整地址，如 https://svc.example/api');
  await page.fill('.am-env', ' https://svc.example/api ');
  await page.click('.modal-foot .btn');
  assert.equal(await page.locator('.modal').count(), 0);

  await page.evaluate(() => KS_AVATAR.showServiceSettings());
  await page.fill('.am-env', 'http://127.0.0.1:9/api');
  await page.click('.modal-foot .btn');
  await page.waitForFunction(() => window.__said.includes('服务地址已保存并连接'));
  assert.deepEqual((await calls(page)).filter((c) => c.startsWith('cloud.setEnv')), ['cloud.setEnv:http://127.0.0.1:9/api']);
  assert.deepEqual(await page.evaluate(() => KS_STORE.field('todos')), [], 'the old service\'s copy is cleared');
  await main.close();
});
