'use strict';
// The profile dialogs in the real main page with the cloud client stood in: the avatar crop
// (any picture, orientation, size cap, zoom, a failed encode), the nickname's character cut, the
// phone binding's countdown and sign-in follow-up, and the password dialog's checks.
const test = require('node:test');
const assert = require('node:assert/strict');
const { useMainPage } = require('./main-page');
const { solid } = require('./png');

const { openMain } = useMainPage({
  server: { files: { '/cloud.js': 'fixtures/fake-account-cloud.js', '/js/login-modal.js': 'fixtures/fake-login.js' } },
  viewport: { width: 1200, height: 800 },
});

const SIGNED_IN = { account: true, user: '13812345678', profile: { uid: 'u-1', phone: '13812345678', hasPassword: true, createdAt: 1 } };

// The dialogs belong to the user center's scripts, which load when that module is first needed.
async function open(cloud, opts = {}) {
  const r = await openMain({ toasts: true, ...opts, init: (c) => { window.__cloud = c; window.__calls = []; }, initArg: cloud });
  await r.page.evaluate(() => KS_SHELL.loadModule('usercenter'));
  return r;
}
const calls = (page) => page.evaluate(() => window.__calls.slice());
const crop = (page) => page.evaluate(() => KS_PROFILE_AVATAR.cropState());

// Chooses `file` ({name, mimeType, buffer}) through the sheet's "选择图片".
async function choose(page, file) {
  await page.evaluate(() => KS_PROFILE_AVATAR.openAvatar());
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('.pf-choose')]);
  await chooser.setFiles(file);
}
const png = (w, h) => ({ name: 'p.png', mimeType: 'image/png', buffer: solid(w, h, [20, 120, 200, 255]) });

// A JPEG made by the page's canvas with an orientation mark of 6 (turn right) put in front.
async function rotatedJpeg(page, w, h) {
  const b64 = await page.evaluate(([cw, ch]) => {
    const c = document.createElement('canvas');
    c.width = cw; c.height = ch;
    c.getContext('2d').fillRect(0, 0, cw, ch);
    return c.toDataURL('image/jpeg').split(',')[1];
  }, [w, h]);
  const jpeg = Buffer.from(b64, 'base64');
  const tiff = Buffer.from([0x4d, 0x4d, 0, 0x2a, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0, 0, 0, 0, 0]);
  const body = Buffer.concat([Buffer.from('Exif\0\0', 'binary'), tiff]);
  const app1 = Buffer.concat([Buffer.from([0xff, 0xe1, (body.length + 2) >> 8, (body.length + 2) & 255]), body]);
  return Buffer.concat([jpeg.subarray(0, 2), app1, jpeg.subarray(2)]);
}

test('the crop takes any picture: a sliver, an orientation mark, no picture at all, an oversized file', async () => {
  const main = await open(SIGNED_IN);
  const { page } = main;
  await choose(page, png(3000, 1000));
  await page.locator('.modal-title:has-text("调整头像")').waitFor();
  let st = await crop(page);
  assert.deepEqual([st.w, st.h, st.min], [640, 213, 280 / 213], 'reduced to 640 × 213 and covered at 280 / 213');
  await page.click('.modal .modal-x');

  await choose(page, png(10000, 5));
  await page.locator('.modal-title:has-text("调整头像")').waitFor();
  st = await crop(page);
  assert.deepEqual([st.w, st.h, st.min, Number.isFinite(st.ox)], [640, 1, 280, true], 'a sliver keeps one pixel and a finite scale');
  await page.click('.modal .modal-x');

  const jpeg = await rotatedJpeg(page, 40, 20);
  const size = await page.evaluate((b) => {
    const bytes = Uint8Array.from(atob(b), (c) => c.charCodeAt(0));
    return KS_PROFILE_AVATAR.readPicture(new File([bytes], 'r.jpg', { type: 'image/jpeg' })).then((c) => [c.width, c.height]);
  }, jpeg.toString('base64'));
  assert.deepEqual(size, [20, 40], 'the orientation mark turns the picture upright');

  await choose(page, { name: 'x.png', mimeType: 'image/png', buffer: Buffer.from('not a picture') });
  await page.waitForFunction(() => window.__said.includes('读取图片失败，请换一张试试'));
  const big = await page.evaluate(() => {
    const file = new File([new Uint8Array(21 * 1024 * 1024)], 'big.png', { type: 'image/png' });
    return KS_PROFILE_AVATAR.readPicture(file).then(() => 'read', (e) => e.message);
  });
  assert.equal(big, 'too-big', 'refused before decoding');
  assert.equal(await page.locator('.modal').count(), 0);
  await main.close();
});

test('the crop follows the pointer and the wheel in its own pixels under a zoom; 完成 uploads a 512 px PNG', async () => {
  const main = await open(SIGNED_IN);
  const { page } = main;
  await choose(page, png(1200, 300));
  await page.locator('.pf-crop-view').waitFor();
  // Dialogs zoomed like the window at text size 18.
  await page.evaluate(() => { document.getElementById('modal-root').style.zoom = '1.29'; });
  const st0 = await crop(page);
  const box = await page.locator('.pf-crop-view').boundingBox();
  await page.mouse.move(box.x + 100, box.y + 100);
  await page.mouse.down();
  await page.mouse.move(box.x + 140, box.y + 100, { steps: 4 });
  await page.mouse.move(box.x + 229, box.y + 100, { steps: 4 });
  await page.mouse.up();
  const st1 = await crop(page);
  assert.ok(Math.abs(st1.ox - st0.ox - 129 / 1.29) < 0.5, `moved ${st1.ox - st0.ox}, want 100 picture-viewport pixels`);

  // A notch near the bottom-right corner (inside the rounded one) keeps that point's picture point.
  await page.mouse.move(box.x + box.width - 12, box.y + box.height - 12);
  await page.mouse.wheel(0, -100);
  await page.waitForFunction((s) => KS_PROFILE_AVATAR.cropState().s > s, st1.s);
  const st2 = await crop(page);
  const corner = 280 - 12 / 1.29;  // the pointer's position in crop pixels
  const before = (corner - st1.ox) / st1.s, after = (corner - st2.ox) / st2.s;
  assert.ok(Math.abs(before - after) < 0.02, `corner point ${before} → ${after}`);
  assert.equal(await page.inputValue('.pf-zoom-range'), String(Math.round((st2.s - st2.min) / (st2.max - st2.min) * 100)));

  await page.evaluate(() => {
    window.__toBlob = HTMLCanvasElement.prototype.toBlob;
    HTMLCanvasElement.prototype.toBlob = function (cb) { setTimeout(() => cb(null), 0); };
  });
  await page.click('.modal-foot .btn.primary');
  await page.waitForFunction(() => window.__said.includes('生成头像失败'));
  assert.deepEqual(await page.$eval('.modal-foot .btn.primary', (b) => [b.textContent, b.disabled]), ['完成', false], 'a failed encode gives the button back');

  await page.evaluate(() => { HTMLCanvasElement.prototype.toBlob = window.__toBlob; window.__cloud.delayMs = 300; });
  await page.click('.modal-foot .btn.primary');
  assert.deepEqual(await page.$eval('.modal-foot .btn.primary', (b) => [b.textContent, b.disabled]), ['上传中…', true]);
  await page.waitForFunction(() => window.__said.includes('头像已更新'));
  assert.equal((await calls(page)).filter((c) => c.startsWith('cloud.upload:')).length, 1);
  const head = await page.evaluate(() => Array.from(new Uint8Array(window.__uploaded.slice(0, 24))));
  assert.deepEqual(head.slice(1, 4), [0x50, 0x4e, 0x47]);
  assert.deepEqual([head.slice(16, 20), head.slice(20, 24)].map((b) => Buffer.from(b).readUInt32BE(0)), [512, 512]);
  assert.equal(await page.evaluate(() => KS_STORE.field('mine').avatar), '/uploads/avatar/u1/a.png');
  assert.equal(await page.locator('.modal').count(), 0);
  await main.close();
});

test('nickname: cut to 20 characters, never half an emoji; empty refused', async () => {
  const main = await open(SIGNED_IN, { payload: { mine: { nickname: '旧名', todoTags: ['工作'] } } });
  const { page } = main;
  await page.evaluate(() => KS_PROFILE.editNickname());
  assert.equal(await page.inputValue('.pf-nick'), '旧名');
  await page.fill('.pf-nick', '');
  await page.click('.modal-foot .btn.primary');
  assert.equal(await main.lastSaid(), '昵称不能为空');
  await page.locator('.pf-nick').pressSequentially('😀'.repeat(19) + '好😀😀');
  const typed = await page.inputValue('.pf-nick');
  assert.equal(typed, '😀'.repeat(19) + '好');
  await page.click('.modal-foot .btn.primary');
  assert.equal(await main.lastSaid(), '已保存');
  const mine = await page.evaluate(() => KS_STORE.field('mine'));
  assert.deepEqual([mine.nickname, mine.todoTags], ['😀'.repeat(19) + '好', ['工作']], 'the other members stay');
  await main.close();
});

test('phone: digits only, the countdown runs from its deadline, binding an anonymous identity runs the sign-in follow-up', async () => {
  const main = await open({ account: false, profile: { uid: 'anon-1' } }, { clock: true });
  const { page } = main;
  await page.evaluate(() => {
    const orig = KS_SHELL.afterAuthChange;
    KS_SHELL.afterAuthChange = (r, o) => { window.__calls.push('auth:' + r); return orig(r, o); };
  });
  await page.evaluate(() => KS_PROFILE.bindPhone());
  await page.fill('.pf-phone-input', '');
  await page.locator('.pf-phone-input').pressSequentially('1a38-1234 5678 999');
  assert.equal(await page.inputValue('.pf-phone-input'), '13812345678');
  const t0 = await page.evaluate(() => Date.now());
  await page.clock.pauseAt(t0 + 1000);
  await page.click('.pf-send');
  await page.clock.runFor(10);
  assert.ok(await page.evaluate(() => window.__said.includes('验证码已发送，请查收短信')));
  assert.equal(await page.textContent('.pf-send'), '60 秒后重发');
  // A hidden window's timers barely run: 30 s pass with no tick, then one tick.
  await page.clock.setSystemTime(t0 + 1000 + 10 + 30000);
  await page.clock.runFor(300);
  assert.equal(await page.textContent('.pf-send'), '30 秒后重发');
  await page.clock.runFor(30000);
  assert.deepEqual(await page.$eval('.pf-send', (b) => [b.textContent, b.disabled]), ['获取验证码', false]);
  await page.clock.resume();

  await page.fill('.pf-code', '12a3');
  await page.click('.pf-bind');
  assert.equal(await main.lastSaid(), '验证码是 6 位数字');
  await page.fill('.pf-code', '123456');
  await page.click('.pf-bind');
  await page.waitForFunction(() => window.__said.includes('已绑定 138****5678'));
  assert.equal(await page.evaluate(() => KS_STORE.field('mine').phoneMasked), '138****5678');
  assert.ok((await calls(page)).includes('auth:login'), 'the frame\'s sign-in follow-up ran');
  assert.equal(await page.getAttribute('#user-avatar', 'title'), '13812345678', 'the rail shows the account');
  await main.close();
});

test('changing the number: a code to the old number or the password first, the refusal kept in the dialog', async () => {
  const main = await open({ ...SIGNED_IN, bindFails: '原手机号验证码错误' });
  const { page } = main;
  await page.evaluate(() => KS_PROFILE.bindPhone());
  assert.equal(await page.textContent('.modal-title'), '更换手机号');
  assert.equal(await page.textContent('.pf-proof-phone'), '138****5678');
  const err = () => page.textContent('.pf-error');
  await page.fill('.pf-phone-input', '13900001111');
  await page.fill('.pf-code', '123456');
  await page.click('.pf-bind');
  assert.equal(await err(), '请输入原手机号收到的 6 位验证码');
  await page.click('.pf-proof-send');
  await page.waitForFunction(() => window.__calls.includes('cloud.sendPhone:13812345678'));
  // The button reads "发送中…" until the reply arrives, then counts down.
  await page.waitForFunction(() => /^\d+ 秒后重发$/.test(document.querySelector('.pf-proof-send').textContent));
  assert.equal(await page.textContent('.pf-send'), '获取验证码', 'the new number\'s button keeps its own countdown');
  await page.fill('.pf-proof-code', '654321');
  await page.click('.pf-bind');
  await page.waitForFunction(() => document.querySelector('.pf-error').textContent === '原手机号验证码错误');
  assert.ok(await page.isVisible('.modal-title'), 'the dialog stays open');

  await page.click('.pf-proof-way[data-way="password"]');
  assert.deepEqual([await page.isVisible('.pf-proof-code'), await page.isVisible('.pf-proof-password')], [false, true]);
  await page.evaluate(() => { window.__cloud.bindFails = ''; });
  await page.fill('.pf-proof-password', 'my-secret');
  await page.click('.pf-bind');
  await page.waitForFunction(() => window.__said.includes('已绑定 139****1111'));
  const binds = (await calls(page)).filter((c) => c.startsWith('cloud.bindPhone'));
  assert.deepEqual(binds, [
    'cloud.bindPhone:13900001111:123456:{"oldCode":"654321"}',
    'cloud.bindPhone:13900001111:123456:{"password":"my-secret"}',
  ]);
  await main.close();
});

test('password: checks inside the dialog, the request once, the error text kept in the dialog', async () => {
  const main = await open({ ...SIGNED_IN, passwordFails: '当前密码不对' });
  const { page } = main;
  await page.evaluate(() => KS_PROFILE.changePassword());
  assert.equal(await page.textContent('.modal-title'), '修改登录密码');
  assert.equal(await page.textContent('.pf-login'), '登录账号：138****5678');
  const err = () => page.textContent('.pf-error');
  await page.click('.modal-foot .btn.primary');
  assert.equal(await err(), '请输入当前密码');
  await page.fill('.pf-old', 'old-pass');
  await page.fill('.pf-new', '12345');
  await page.click('.modal-foot .btn.primary');
  assert.equal(await err(), '新密码长度不少于 6 位');
  await page.fill('.pf-new', '123456');
  await page.fill('.pf-again', '123457');
  await page.click('.modal-foot .btn.primary');
  assert.equal(await err(), '两次输入的新密码不一致');
  assert.ok(!(await calls(page)).some((c) => c.startsWith('cloud.changePassword')), 'nothing sent yet');
  await page.fill('.pf-again', '123456');
  await page.click('.modal-foot .btn.primary');
  await page.waitForFunction(() => document.querySelector('.pf-error').textContent === '当前密码不对');
  assert.equal(await page.textContent('.modal-foot .btn.primary'), '确认修改');
  await page.evaluate(() => { window.__cloud.passwordFails = ''; });
  await page.click('.modal-foot .btn.primary');
  await page.waitForFunction(() => window.__said.includes('密码已修改'));
  assert.deepEqual((await calls(page)).filter((c) => c.startsWith('cloud.changePassword')),
    ['cloud.changePassword:old-pass:123456', 'cloud.changePassword:old-pass:123456']);
  assert.equal(await page.locator('.modal').count(), 0);
  await main.close();
});
