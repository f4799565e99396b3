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

test('after switching to the password mode the account field has the focus', async () => {
  const { page } = await openDialog();
  assert.equal(await page.evaluate(() => document.activeElement.className), 'login-phone');
  await page.click('.login-link:text("用密码登录")');
  assert.equal(await page.evaluate(() => document.activeElement.className), 'login-account');
  await page.click('.login-link:text("用验证码登录")');
  assert.equal(await page.evaluate(() => document.activeElement.className), 'login-phone');
});

test('the card follows the page\'s theme: light and dark, and the accent', async () => {
  const { page } = await openDialog();
  for (const [mode, accent, card, main] of [
    ['light', 'violet', 'rgb(255, 255, 255)', 'rgb(89, 0, 254)'],
    ['light', 'mint', 'rgb(255, 255, 255)', 'rgb(65, 204, 174)'],
    ['dark', 'violet', 'rgb(27, 30, 41)', 'rgb(89, 0, 254)'],
    ['dark', 'coral', 'rgb(27, 30, 41)', 'rgb(255, 100, 100)'],
  ]) {
    const seen = await page.evaluate(([m, a]) => {
      KS_THEME.setMode(m);
      KS_THEME.setAccent(a);
      const style = (sel) => getComputedStyle(document.querySelector(sel));
      return { card: style('.login-card').backgroundColor, text: style('.login-card').color,
        main: style('.login-main').backgroundColor, page: style('body').color };
    }, [mode, accent]);
    assert.deepEqual(seen, { card, text: seen.page, main, page: seen.page }, `${mode} ${accent}`);
  }
});

// Topmost at the centre of the OK button: the button itself, not the sign-in card above it.
const okOnTop = (page) => page.evaluate(() => {
  const ok = [...document.querySelectorAll('.modal-foot .btn')].pop();
  const r = ok.getBoundingClientRect();
  return document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2) === ok;
});

test('a confirm opened from any dialog is the topmost, clickable layer; Escape closes only it', async (t) => {
  await t.test('the unsynced-changes question from the sign-in dialog\'s service settings', async () => {
    const { page, errors } = await openDialog();
    // The service cannot be reached for sync: the pending change stays unsynced.
    await page.route(/\/sync\/doc/, (route) => route.abort());
    await page.evaluate(() => KS_ACTIONS.addTodo({ title: 'unsynced' }));
    await page.click('.login-gear');
    await page.fill('.login-env', 'http://127.0.0.1:9/api');
    await page.click('.login-env-save');
    await page.waitForSelector('.modal-mask .dlg-text', { timeout: 20000 });
    assert.equal(await page.textContent('.modal-title'), '还有未同步的更改');
    assert.equal(await okOnTop(page), true);
    await page.keyboard.press('Escape');
    assert.equal(await page.$('.modal-mask'), null);
    assert.equal(await page.evaluate(() => KS_LOGIN.isOpen()), true, 'the sign-in dialog stays open');
    assert.equal(await page.evaluate(() => KS_CLOUD.getEnv()), svc.base, 'the address was kept');
    assert.deepEqual(pageErrors(errors), []);
  });
  await t.test('a confirm from a general dialog opened over the sign-in dialog', async () => {
    const { page } = await openDialog();
    await page.evaluate(() => {
      KS_UI.openModal({ title: '下层', bodyHtml: '<p>x</p>' });
      window.__answer = KS_UI.confirm({ title: '上层', body: '确定吗？' });
    });
    assert.equal(await okOnTop(page), true);
    await page.click('.modal-mask:last-child .btn.primary');
    assert.equal(await page.evaluate(() => window.__answer), true);
    assert.equal(await page.textContent('.modal-title'), '下层');
  });
});

// The first check reaches the service (and uses the code) but its reply never comes back; the
// dialog sends the same code again, which the service accepts once from the same device.
for (const { name, lostReplies, refused = 0, signedIn } of [
  { name: 'a code check that timed out is sent again and signs in', lostReplies: 1, signedIn: true },
  { name: 'a repeated check that cannot reach the service is sent again a little later', lostReplies: 1, refused: 1, signedIn: true },
  { name: 'when the repeated check times out too the result is unknown and a new code is offered at once', lostReplies: 2, signedIn: false },
]) {
  test(name, async () => {
    const { page } = await openDialog();
    const phone = '135' + String(Date.now() % 1e8).padStart(8, '0');
    await page.fill('.login-phone', phone);
    await page.click('.login-send');
    await page.waitForFunction(() => window.__said.includes('验证码已发送'));
    let code = null;
    for (let i = 0; i < 200 && !code; i++) { code = svc.codesFor(phone).at(-1) || null; await new Promise((r) => setTimeout(r, 10)); }
    let lost = 0;
    const reached = [];
    await page.route(/\/auth\/otp\/verify/, async (route) => {
      const n = lost++;
      if (n < lostReplies) {
        reached.push((await route.fetch()).status());
        return;
      }
      if (n < lostReplies + refused) await route.abort('connectionrefused');
      else await route.continue();
    });
    await page.clock.install();
    await page.fill('.login-code', code);
    await page.click('.login-main');
    await page.clock.runFor(16000);
    for (let i = 0; i < refused; i++) {
      // After a refused try the next one waits a little on the page's clock.
      for (let t = 0; t < 200 && lost < lostReplies + i + 2; t++) {
        await page.clock.runFor(500);
        await new Promise((r) => setTimeout(r, 20));
      }
    }
    if (signedIn) {
      await page.waitForFunction(() => window.__said.includes('登录成功'));
      assert.equal(await page.$('.login-card'), null);
      assert.equal(await page.evaluate(() => KS_CLOUD.getAccountUser()), phone);
      assert.deepEqual(reached, [200], 'the first check was used by the service');
      return;
    }
    await page.waitForFunction(() => /正在重新校验/.test(document.querySelector('.login-note').textContent));
    await page.clock.runFor(16000);
    await page.waitForFunction(() => /校验结果未知/.test(document.querySelector('.login-note').textContent));
    const send = await page.$eval('.login-send', (b) => ({ text: b.textContent, disabled: b.disabled, focused: document.activeElement === b }));
    assert.deepEqual(send, { text: '获取验证码', disabled: false, focused: true });
    assert.equal(await page.inputValue('.login-code'), '');
    assert.ok(!(await said(page)).some((m) => m.startsWith('校验失败')), 'no "code wrong" message');
  });
}
