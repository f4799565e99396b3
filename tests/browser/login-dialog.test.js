'use strict';
// The sign-in dialog on the real main page, talking to a real account service.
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
  svc = await startService();
  server = await startServer({ files: { '/js/cloud-config.js': 'fixtures/blank.js' } });
  browser = await launch();
});
test.after(async () => {
  await browser?.close();
  await server?.close();
  await svc?.close();
});

async function openDialog() {
  const { page, errors } = await openPage(browser, null, {
    storage: { kestrin_api_base: svc.base },
    init: recordToasts,
  });
  await page.goto(server.url('/index.html'));
  await page.waitForFunction(() => window.KS_CLOUD && KS_CLOUD.isEnabled());
  await page.evaluate(() => KS_SHELL.openLogin());
  await page.waitForSelector('.login-card');
  return { page, errors };
}

// The page's image policy admits https and its own origin only, so a brand logo served over
// plain http by a loopback service is refused and the built-in logo stays.
const pageErrors = (errors) => errors.filter((e) => !/Loading the image .*\/static\/brand\//.test(e));

const said = (page) => page.evaluate(() => window.__said.slice());
const texts = (page) => page.$eval('.login-card', (c) => ({
  title: c.querySelector('#login-title').textContent,
  sub: c.querySelector('.login-sub').textContent,
  phone: c.querySelector('.login-phone').placeholder,
  code: c.querySelector('.login-code').placeholder,
  send: c.querySelector('.login-send').textContent,
  sendDisabled: c.querySelector('.login-send').disabled,
  main: c.querySelector('.login-main').textContent,
  mainDisabled: c.querySelector('.login-main').disabled,
  role: c.getAttribute('role'),
}));

test('texts and button states; pasted digits only; a code never requested is refused without a request', async () => {
  const { page, errors } = await openDialog();
  assert.deepEqual(await texts(page), {
    title: '登录', sub: '掌控时间，开启高效生活', phone: '输入手机号', code: '输入验证码',
    send: '获取验证码', sendDisabled: true, main: '登录 / 注册', mainDisabled: true, role: 'dialog',
  });
  await page.fill('.login-phone', '+86 138-0013-8000');
  assert.equal(await page.inputValue('.login-phone'), '86138001380');
  assert.equal((await texts(page)).sendDisabled, true, '86… is not a phone number');
  await page.fill('.login-phone', '13800138000');
  await page.fill('.login-code', '12ab34');
  assert.equal(await page.inputValue('.login-code'), '1234');
  assert.equal((await texts(page)).mainDisabled, false);
  await page.press('.login-code', 'Enter');
  await page.waitForFunction(() => window.__said.length > 0);
  assert.deepEqual(await said(page), ['校验失败：请先获取短信验证码']);
  await page.click('.login-link:text("用密码登录")');
  assert.equal(await page.$eval('.login-main', (b) => b.textContent), '登录');
  assert.equal(await page.$eval('.login-account', (i) => i.placeholder), '手机号或用户名');
  await page.fill('.login-account', 'nobody');
  await page.fill('.login-password', 'wrong-password');
  await page.click('.login-main');
  await page.waitForFunction(() => window.__said.length > 1);
  assert.equal((await said(page))[1], '登录失败：账号或密码错误');
  assert.deepEqual(pageErrors(errors), []);
});

test('a code sent, the number edited: refused; the right code signs in and runs the login follow-up', async () => {
  const { page, errors } = await openDialog();
  const phone = '136' + String(Date.now() % 1e8).padStart(8, '0');
  await page.fill('.login-phone', phone);
  await page.click('.login-send');
  await page.waitForFunction(() => window.__said.includes('验证码已发送'));
  const cooling = await page.$eval('.login-send', (b) => ({ text: b.textContent, cls: b.classList.contains('is-cooling'), disabled: b.disabled }));
  assert.deepEqual(cooling, { text: '60s 后重发', cls: true, disabled: true });
  let code = null;
  for (let i = 0; i < 200 && !code; i++) { code = svc.codesFor(phone).at(-1) || null; await new Promise((r) => setTimeout(r, 10)); }
  await page.fill('.login-phone', '13900000000');
  await page.fill('.login-code', code);
  await page.click('.login-main');
  assert.equal((await said(page)).at(-1), '手机号已修改，请重新获取验证码');
  await page.fill('.login-phone', phone);
  await page.click('.login-main');
  await page.waitForFunction(() => window.__said.includes('登录成功'));
  assert.equal(await page.$('.login-card'), null, 'the dialog closed');
  assert.equal(await page.evaluate(() => KS_CLOUD.getAccountUser()), phone);
  await page.waitForFunction(() => KS_STORE.isHydrated(), null, { timeout: 5000 });
  assert.deepEqual(pageErrors(errors), []);
});

test('Escape closes only the sign-in dialog; the mask closes it too', async () => {
  const { page } = await openDialog();
  await page.keyboard.press('Escape');
  assert.equal(await page.evaluate(() => KS_LOGIN.isOpen()), false);
  await page.evaluate(() => KS_SHELL.openLogin());
  await page.mouse.click(5, 5);
  assert.equal(await page.evaluate(() => KS_LOGIN.isOpen()), false);
});
