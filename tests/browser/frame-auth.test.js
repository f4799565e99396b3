'use strict';
// The frame's follow-ups after a sign-in and before and after a sign-out, on the real main
// page against a real account service. The sign-out follow-up is driven through the frame
// functions the avatar menu calls.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { startServer, launch, openPage } = require('./harness');
const { recordToasts } = require('./main-page');
const { startService } = require(path.join(__dirname, '../service/harness'));

let server;
let browser;
let svc;
test.before(async () => {
  svc = await startService(['--limit', 'anon-per-hour=100000']);
  server = await startServer({ files: { '/js/cloud-config.js': 'fixtures/blank.js' } });
  browser = await launch();
});
test.after(async () => {
  await browser?.close();
  await server?.close();
  await svc?.close();
});

const PASSWORD = 'frame-auth-password';

// An account whose document already holds one task; answers its name and token.
async function accountWithTask(title) {
  const name = 'fa' + Date.now() + Math.floor(Math.random() * 1000);
  svc.admin(['create-account', '--username', name], PASSWORD);
  const { body } = await svc.request('POST', '/auth/login', { body: { username: name, password: PASSWORD } });
  const todo = { id: 'acc' + Date.now().toString(36), title, done: false, date: '', time: '', tag: '', note: '', created: Date.now() };
  await svc.request('PUT', '/sync/doc', { token: body.token, body: { updatedAt: Date.now(), data: { todos: [todo] } } });
  return { name, token: body.token };
}

async function openMainPage() {
  const { page, errors } = await openPage(browser, null, {
    storage: { kestrin_api_base: svc.base },
    init: recordToasts,
  });
  await page.goto(server.url('/index.html'));
  await page.waitForFunction(() => window.KS_CLOUD && KS_CLOUD.isEnabled() && KS_STORE.isHydrated());
  return { page, errors };
}

const titles = (page) => page.evaluate(() => KS_STORE.field('todos').map((t) => t.title).sort());
const synced = (page) => page.waitForFunction(() => !KS_STORE.dirtyFields().length && !KS_STORE.syncState().pending &&
  !KS_STORE.syncState().pushing);
const serviceTitles = async (token) => (await svc.request('GET', '/sync/doc', { token })).body.data.todos.map((t) => t.title).sort();

test('signing in through the dialog adds the anonymous tasks to the account and redraws the frame', async () => {
  const account = await accountWithTask('账号里的任务');
  const { page, errors } = await openMainPage();
  await page.evaluate(() => KS_ACTIONS.addTodo({ title: '匿名时的任务' }));
  await synced(page);
  await page.evaluate(() => KS_SHELL.openLogin());
  await page.click('.login-link:text("用密码登录")');
  await page.fill('.login-account', account.name);
  await page.fill('.login-password', PASSWORD);
  await page.click('.login-main');
  await page.waitForFunction(() => window.__said.includes('登录成功'));
  await page.waitForFunction(() => KS_STORE.field('todos').length === 2);
  await synced(page);
  assert.deepEqual(await titles(page), ['匿名时的任务', '账号里的任务']);
  const shown = await page.textContent('#main-content');
  assert.ok(shown.includes('匿名时的任务') && shown.includes('账号里的任务'), 'the task list was drawn again');
  assert.equal(await page.getAttribute('#user-avatar', 'title'), account.name);
  assert.deepEqual(await serviceTitles(account.token), ['匿名时的任务', '账号里的任务']);
  assert.deepEqual(errors.filter((e) => !/\/static\/brand\//.test(e)), []);
});

// What the avatar menu's sign-out runs: one identity switch (local changes released first),
// the sign-out and its follow-up.
const signOut = (page) => page.evaluate(() => KS_SHELL.runIdentitySwitch(
  () => KS_CLOUD.signOutAccount().then(() => KS_SHELL.afterAuthChange('logout'))));

async function signedIn(page, account) {
  await page.evaluate(({ name, password }) => KS_CLOUD.signIn(name, password).then(() => KS_SHELL.afterAuthChange('login')),
    { name: account.name, password: PASSWORD });
  await page.waitForFunction(() => KS_CLOUD.isAccount() && KS_STORE.isHydrated());
}

test('signing out keeps the account\'s data on the service and leaves an empty anonymous page', async () => {
  const account = await accountWithTask('账号里的任务');
  const { page } = await openMainPage();
  await signedIn(page, account);
  const accountUid = await page.evaluate(() => KS_CLOUD.status().uid);
  await page.evaluate(() => KS_ACTIONS.addTodo({ title: '登录后加的任务' }));
  await synced(page);
  assert.equal(await signOut(page), true);
  assert.deepEqual(await titles(page), []);
  const after = await page.evaluate(() => ({ account: KS_CLOUD.isAccount(), uid: KS_CLOUD.status().uid }));
  assert.equal(after.account, false);
  assert.ok(after.uid && after.uid !== accountUid, 'a fresh anonymous identity');
  assert.equal(await page.getAttribute('#user-avatar', 'title'), '未登录 · 点击登录');
  assert.deepEqual(await serviceTitles(account.token), ['登录后加的任务', '账号里的任务']);
});

test('signing out with changes the service cannot take asks first; declining keeps them and the account', async () => {
  const account = await accountWithTask('账号里的任务');
  const { page } = await openMainPage();
  await signedIn(page, account);
  await page.route('**/sync/doc**', (route) => route.abort());
  await page.evaluate(() => KS_ACTIONS.addTodo({ title: '未同步的任务' }));
  const answer = signOut(page);
  await page.waitForSelector('.dlg-text');
  assert.match(await page.textContent('.dlg-text'), /^还有未同步的更改尚未上传到云端。继续将丢弃这台电脑上的这些更改/);
  await page.click('.modal-foot .btn:text("取消")');
  assert.equal(await answer, false);
  assert.deepEqual(await titles(page), ['未同步的任务', '账号里的任务']);
  assert.equal(await page.evaluate(() => KS_CLOUD.isAccount()), true);
});

test('a slow sign-out from the avatar menu shows that it works, and an edit made meanwhile moves to the new identity', async () => {
  const account = await accountWithTask('账号里的任务');
  const { page, errors } = await openMainPage();
  await signedIn(page, account);
  await synced(page);
  await page.evaluate(() => {
    window.__busy = [];
    window.addEventListener('ks:identity-busy', (e) => window.__busy.push(e.detail.busy));
  });
  // The anonymous login after the sign-out waits until the test lets it through.
  let letThrough;
  const held = new Promise((r) => { letThrough = r; });
  await page.route('**/auth/anonymous', async (route) => { await held; await route.continue(); });
  await page.click('#user-avatar');
  await page.click('.am-account');
  await page.click('.modal-foot .btn.danger');
  await page.waitForFunction(() => window.__said.includes('正在切换身份，请稍候…'));
  const during = await page.evaluate(() => ({
    switching: KS_CLOUD.isSwitching(), avatar: document.getElementById('user-avatar').classList.contains('is-busy'),
  }));
  assert.deepEqual(during, { switching: true, avatar: true });
  await page.click('#user-avatar');
  assert.deepEqual(await page.$eval('.am-account', (b) => [b.textContent, b.disabled]), ['处理中…', true]);
  await page.evaluate(() => KS_ACTIONS.addTodo({ title: '退出时新加的任务' }));
  letThrough();
  await page.waitForFunction(() => !KS_CLOUD.isSwitching() && window.__said.includes('已退出，回到本机匿名'));
  await synced(page);
  assert.deepEqual(await page.evaluate(() => window.__busy), [true, false]);
  assert.equal(await page.evaluate(() => document.getElementById('user-avatar').classList.contains('is-busy')), false);
  assert.deepEqual(await titles(page), ['退出时新加的任务']);
  const anon = await page.evaluate(() => KS_CLOUD.pull().then((r) => r.data.todos.map((t) => t.title)));
  assert.deepEqual(anon, ['退出时新加的任务']);
  assert.deepEqual(await serviceTitles(account.token), ['账号里的任务']);
  assert.deepEqual(errors.filter((e) => !/\/static\/brand\//.test(e)), []);
});
