'use strict';
// The user center in the real host under Xvfb against the real account service: every general
// row takes effect (text size zooms at once and survives a restart, dark mode, accent, start at
// login writes and removes the desktop entry, float mode from the pills, the sounds), the dock
// editor (the two modules nobody could reach, real drags, the order after a restart), the
// hotkeys with one grabbed by another program, the about tab with and without the service; then
// the profile signed in: avatar through the host's file chooser, nickname, phone, password,
// sign-out and sign-in with the password. Screenshots of every tab at 960 × 640, text size 18,
// go to KS_UC_SHOTS (default: a temporary folder, printed).
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { xdotool, pointTo, waitUntil, tempDir, sleep, answerFileChooser, ROOT } = require('./host-harness');
const { commandChannel, ballWindows } = require('./float-harness');
const { startService, newPhone } = require('../service/harness');
const { solid, decode } = require('../browser/png');
const { startHost, elementAt, pressMoveRelease, shot } = require('./usercenter-harness');

const GRABBER = path.join(ROOT, 'build', 'tests', 'host', 'test_key_grabber');
const SHOTS = process.env.KS_UC_SHOTS || fs.mkdtempSync(path.join(os.tmpdir(), 'ks-usercenter-shots-'));
const TABS = ['myinfo', 'general', 'modules', 'shortcuts', 'theme', 'widgets', 'about'];
const AUTOSTART = () => path.join(process.env.XDG_CONFIG_HOME, 'autostart', 'com.kestrintodo.app.desktop');

// A copy of the service's catalogue folder with support contacts filled in.
function catalogueWithSupport() {
  const dir = tempDir('kestrin-catalogue-');
  fs.cpSync(path.join(ROOT, 'service', 'data'), dir, { recursive: true });
  fs.writeFileSync(path.join(dir, 'support.json'), JSON.stringify({ siteUrl: '', phone: '400 800 1234', qq: '', workTime: '工作日 9:00-18:00', qrImage: '', termsUrl: '', privacyUrl: '' }));
  return dir;
}
const until = (channel, host, pred, what, ms = 10000) => waitUntil(async () => { const s = await channel.run(host, 'state'); return pred(s) && s; }, ms, what);
const saidLast = (text) => (s) => s.said.includes(text);

test('every general row, the dock editor, the hotkeys and the about tab in the real host', async () => {
  const catalogue = catalogueWithSupport();
  const svc = await startService(['--data', catalogue]);
  const channel = await commandChannel();
  const dataDir = tempDir();
  const grabber = spawn(GRABBER, ['n', 'alt'], { stdio: ['ignore', 'pipe', 'inherit'] });
  await new Promise((resolve, reject) => { grabber.stdout.once('data', resolve); grabber.once('exit', (c) => reject(new Error('key grabber ended ' + c))); });
  let run = await startHost(svc, channel, dataDir);
  try {
    let { host, wid } = run;
    let s = await channel.run(host, 'open', 'general');
    assert.equal(s.tab, 'general');

    // Text size: a real click at the right end of the slider gives 18 and zooms at once.
    const slider = await elementAt(channel, host, wid, '[data-setting="fontSize"]');
    await pressMoveRelease({ x: slider.left + 4, y: slider.y }, { x: slider.right - 1, y: slider.y }, 8);
    s = await until(channel, host, (v) => v.settings.fontSize === 18, 'text size 18');
    assert.equal(s.zoom, '1.29');

    s = await channel.run(host, 'click', '.switch:has([data-setting="autoStart"]) input');
    s = await until(channel, host, saidLast('已加入开机启动项'), 'start at login on');
    assert.ok(fs.existsSync(AUTOSTART()), 'the desktop entry is written');
    assert.equal(s.settings.autoStart, true);
    await channel.run(host, 'click', '.switch:has([data-setting="autoStart"]) input');
    await until(channel, host, saidLast('已从开机启动项移除'), 'start at login off');
    assert.ok(!fs.existsSync(AUTOSTART()), 'and removed');

    await channel.run(host, 'click', '[data-setting="workMode"] [data-value="float"]');
    s = await until(channel, host, saidLast('已进入悬浮模式，主窗口已最小化'), 'float mode');
    assert.equal(s.settings.workMode, 'float');
    await waitUntil(() => ballWindows(host).length === 1, 10000, 'the ball window');
    await channel.run(host, 'click', '[data-setting="workMode"] [data-value="window"]');
    await until(channel, host, saidLast('已回到窗口模式'), 'window mode');
    await waitUntil(() => ballWindows(host).length === 0, 10000, 'the ball closes');
    assert.equal(await channel.run(host, 'preview', 'done'), true, 'the completion sound plays');
    assert.equal(await channel.run(host, 'preview', 'notify'), true, 'the notification sound plays');

    await channel.run(host, 'open', 'theme');
    s = await channel.run(host, 'click', '[data-mode="dark"]');
    assert.equal(s.theme, 'dark');
    s = await channel.run(host, 'click', '[data-accent="mint"]');
    assert.equal(s.brand, '#41CCAE');

    // The dock editor: the two modules nobody could reach, then real drags.
    await channel.run(host, 'open', 'modules');
    await channel.run(host, 'click', '[data-add="countdown"]');
    s = await channel.run(host, 'click', '[data-add="checkin"]');
    assert.deepEqual(s.dock, ['清单', '日历', '笔记', '四象限', '番茄', '纪念日', '打卡']);
    for (const id of ['countdown', 'checkin']) {
      s = await channel.run(host, 'click', `#dock [data-dock="${id}"]`);
      assert.equal(s.module, id);
    }
    await channel.run(host, 'open', 'modules');
    const first = await elementAt(channel, host, wid, '.uc-dock-row[data-id="todo"] .uc-row-label');
    await pressMoveRelease(first, { x: first.x, y: first.y + 3 }, 3);
    s = await channel.run(host, 'state');
    assert.equal(s.dockIds[0], 'todo', 'a 3 px drag changes nothing');
    // At 960 × 640 and text size 18 the last rows lie below the card: dragging towards its
    // bottom edge scrolls them up.
    const card = await elementAt(channel, host, wid, '#mc-body');
    const bottom = card.top + Math.round(card.height) - 10;
    pointTo(first.x, first.y);
    xdotool('mousedown', 1);
    await sleep(150);
    for (let i = 0; i <= 40; i++) {
      xdotool('mousemove', first.x + (i % 2), i === 0 ? first.y + 10 : bottom);
      await sleep(40);
    }
    const lastRow = await elementAt(channel, host, wid, '.uc-dock-row[data-id="checkin"]');
    xdotool('mousemove', first.x, lastRow.top + Math.round(lastRow.height * 0.8));
    await sleep(200);
    xdotool('mouseup', 1);
    await sleep(400);
    s = await channel.run(host, 'state');
    assert.deepEqual(s.dockIds, ['calendar', 'memo', 'matrix', 'pomodoro', 'countdown', 'checkin', 'todo'], 'dragged to the end');
    assert.equal(s.dock.at(-1), '清单', 'the dock follows at once');

    s = await channel.run(host, 'open', 'shortcuts');
    s = await until(channel, host, (v) => v.caps.some((c) => c[1]), 'the grabbed key marked');
    assert.deepEqual(s.caps, [['Alt+N', true], ['Alt+B', false], ['Alt+H', false], ['Alt+P', false], ['Ctrl+M', false]]);

    await channel.run(host, 'open', 'about');
    s = await until(channel, host, (v) => v.contacts.length > 0, 'the support rows');
    assert.deepEqual(s.contacts, ['电话400 800 1234', '工作时间工作日 9:00-18:00']);
    s = await channel.run(host, 'click', '[data-about="privacy"]');
    s = await until(channel, host, (v) => v.doc.length > 0, 'the privacy text');
    const legal = JSON.parse(fs.readFileSync(path.join(catalogue, 'legal.json'), 'utf8'));
    assert.deepEqual(s.doc, legal.privacyBody.split('\n').map((l) => l.trim()).filter(Boolean));
    await channel.run(host, 'click', '.modal-foot .btn');

    // Screenshots of every tab at 960 × 640 with text size 18 (theme back to light for them).
    await channel.run(host, 'open', 'theme');
    await channel.run(host, 'click', '[data-mode="light"]');
    await channel.run(host, 'click', '[data-accent="violet"]');
    for (const tab of TABS) {
      await channel.run(host, 'open', tab);
      await sleep(600);
      shot(wid, SHOTS, 'usercenter-' + tab);
    }
    console.log('screenshots in ' + SHOTS);

    // The FAQ with the service stopped: the built-in three.
    await svc.stop('SIGKILL');
    await channel.run(host, 'click', '[data-about="faq"]');
    s = await until(channel, host, (v) => v.faq.length > 0, 'the FAQ', 20000);
    assert.deepEqual(s.faq, ['数据会丢吗？', '断网还能用吗？', '忘了密码怎么办？']);

    // A restart keeps the text size and the dock order.
    await host.stop();
    await svc.start();
    run = await startHost(svc, channel, dataDir);
    ({ host, wid } = run);
    s = await channel.run(host, 'state');
    assert.equal(s.zoom, '1.29');
    assert.deepEqual(s.dockIds, ['calendar', 'memo', 'matrix', 'pomodoro', 'countdown', 'checkin', 'todo']);
  } finally {
    await run.host.stop();
    grabber.kill();
    await channel.close();
    await svc.close();
    fs.rmSync(catalogue, { recursive: true, force: true });
    fs.rmSync(dataDir, { recursive: true, force: true });
  }
});

test('signed in: avatar through the file chooser, nickname, phone, password, sign-out, sign-in with the password', async () => {
  const svc = await startService();
  const channel = await commandChannel();
  const dir = tempDir('kestrin-avatar-');
  const picture = path.join(dir, 'wide.png');
  fs.writeFileSync(picture, solid(3000, 1000, [200, 60, 90, 255]));
  const { host, wid } = await startHost(svc, channel, tempDir());
  const code = async (phone) => {
    const before = svc.codesFor(phone).length;
    const sent = await channel.run(host, 'sendCode', phone);
    assert.equal(sent.ok, true, JSON.stringify(sent));
    await waitUntil(() => svc.codesFor(phone).length > before, 5000, 'the code in the log');
    return svc.codesFor(phone).at(-1);
  };
  try {
    const phoneA = newPhone();
    assert.equal(await channel.run(host, 'verify', await code(phoneA)), true, 'signed in with a code');
    let s = await channel.run(host, 'open', 'myinfo');
    assert.ok(s.account);

    // Avatar: the sheet, a real click on "选择图片", the host's chooser, the crop, "完成".
    await channel.run(host, 'click', '.uc-camera');
    const choose = await elementAt(channel, host, wid, '.pf-choose');
    xdotool('mousemove', '--sync', choose.x, choose.y);
    xdotool('click', 1);
    await answerFileChooser(picture);
    s = await until(channel, host, (v) => v.modal.includes('调整头像'), 'the crop dialog', 15000);
    const view = await elementAt(channel, host, wid, '.pf-crop-view');
    await pressMoveRelease(view, { x: view.x + 60, y: view.y }, 4);
    assert.deepEqual(await channel.run(host, 'clickOk'), ['上传中…', true]);
    s = await until(channel, host, saidLast('头像已更新'), 'the upload', 15000);
    assert.match(s.mine.avatar, /^\/uploads\/avatar\//);
    s = await until(channel, host, (v) => v.avatar.endsWith(v.mine.avatar), 'the rail shows it');
    const got = await svc.request('GET', s.mine.avatar, { base: svc.origin });
    const pic = decode(got.bytes);
    assert.deepEqual([got.status, pic.width, pic.height], [200, 512, 512]);

    // Nickname.
    await channel.run(host, 'click', '.uc-edit');
    await channel.run(host, 'fill', ['.pf-nick', '小鹰😀']);
    await channel.run(host, 'click', '.modal-foot .btn.primary');
    s = await until(channel, host, (v) => v.info[0] === '用户名: 小鹰😀', 'the nickname');

    // Password: none yet, so "设置".
    s = await channel.run(host, 'click', '.uc-info-row:nth-child(3) .uc-link');
    assert.deepEqual(s.modal, ['设置登录密码']);
    await channel.run(host, 'fill', ['.pf-new', 'kestrin-pass']);
    await channel.run(host, 'fill', ['.pf-again', 'kestrin-pass']);
    await channel.run(host, 'click', '.modal-foot .btn.primary');
    s = await until(channel, host, saidLast('密码已设置'), 'the password');
    assert.equal(s.info[5], '登录密码: 已设置 修改');

    // Another phone: the account has one, so the dialog asks for a proof first. A wrong
    // password is refused by the service in the dialog; the right one moves the number.
    const phoneB = newPhone();
    s = await channel.run(host, 'click', '.uc-info-row:nth-child(1) .uc-link');
    assert.deepEqual(s.modal, ['更换手机号']);
    await channel.run(host, 'fill', ['.pf-phone-input', phoneB]);
    const before = svc.codesFor(phoneB).length;
    await channel.run(host, 'click', '.pf-send');
    await waitUntil(() => svc.codesFor(phoneB).length > before, 5000, 'the code for the new phone');
    s = await until(channel, host, (v) => v.said.includes('验证码已发送，请查收短信'), 'sent');
    await channel.run(host, 'fill', ['.pf-code', svc.codesFor(phoneB).at(-1)]);
    await channel.run(host, 'click', '.pf-proof-way[data-way="password"]');
    await channel.run(host, 'fill', ['.pf-proof-password', 'wrong-pass']);
    await channel.run(host, 'click', '.pf-bind');
    s = await until(channel, host, (v) => v.error === '密码不正确', 'the refusal in the dialog');
    assert.equal(s.profile.phone, phoneA);
    await channel.run(host, 'fill', ['.pf-proof-password', 'kestrin-pass']);
    await channel.run(host, 'click', '.pf-bind');
    const masked = phoneB.slice(0, 3) + '****' + phoneB.slice(-4);
    s = await until(channel, host, saidLast('已绑定 ' + masked), 'bound');
    assert.equal(s.mine.phoneMasked, masked);
    await waitUntil(() => channel.run(host, 'synced'), 10000, 'the profile pushed');

    // Sign out, then back in with the phone and the password.
    await channel.run(host, 'click', '.uc-account');
    await channel.run(host, 'click', '.modal .btn.danger');
    s = await until(channel, host, saidLast('已退出，回到本机匿名'), 'signed out', 15000);
    s = await until(channel, host, (v) => v.info[0] === '用户名: 未登录', 'my info signed out');
    assert.equal(s.info[1], '账号ID: —');
    assert.equal(await channel.run(host, 'signIn', [phoneB, 'kestrin-pass']), true);
    s = await until(channel, host, (v) => v.info[0] === '用户名: 小鹰😀', 'the account\'s profile back', 15000);
    assert.equal(s.mine.avatar.startsWith('/uploads/avatar/'), true);
    shot(wid, SHOTS, 'usercenter-myinfo-signed-in');
  } finally {
    await host.stop();
    await channel.close();
    await svc.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
