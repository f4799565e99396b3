'use strict';
// The real host against the real account service: a sign-out while the service is frozen
// (SIGSTOP) shows that it is working and loses no edit; the sign-in dialog in light and dark
// mode with two accents, on screen.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { HostProcess, tempDir, servicePagePrelude, mainWindow, geometry, screenshot, sleep } = require('./host-harness');
const { decode } = require('../browser/png');
const { startService } = require(path.join(__dirname, '../service/harness'));

const PASSWORD = 'switch-password';

// A loopback switch the page polls: the test turns `go` on when the page may go on.
function gateDesk() {
  const desk = { go: false };
  desk.server = http.createServer((req, res) => {
    res.writeHead(200, { 'content-type': 'application/json', 'access-control-allow-origin': '*' });
    res.end(JSON.stringify({ go: desk.go }));
  });
  return new Promise((r) => desk.server.listen(0, '127.0.0.1', () => {
    desk.url = `http://127.0.0.1:${desk.server.address().port}/`;
    r(desk);
  }));
}

const signOutScript = ({ base, desk, name }) => `(function () {${servicePagePrelude(base)}
  var toasts = [];
  var toast = KS_UI.toast; KS_UI.toast = function (m) { toasts.push(m); return toast.apply(null, arguments); };
  var busy = [];
  window.addEventListener('ks:identity-busy', function (e) { busy.push(e.detail.busy); });
  var avatarBusy = false;
  var t0 = 0;
  function go() { return fetch(${JSON.stringify(desk)}).then(function (r) { return r.json(); }).then(function (j) { return j.go; }, function () { return false; }); }
  until(function () { return KS_CLOUD.isEnabled() && KS_STORE.isHydrated(); }, 40000).then(function () {
    return KS_CLOUD.signIn(${JSON.stringify(name)}, ${JSON.stringify(PASSWORD)});
  }).then(function () { return KS_SHELL.afterAuthChange('login'); }).then(function () {
    KS_ACTIONS.addTodo({ title: '账号里的任务' });
    return until(function () { return !KS_STORE.dirtyFields().length && !KS_STORE.syncState().pushing; }, 15000);
  }).then(function () {
    report('ready', { account: KS_CLOUD.getAccountUser() });
    return until(go, 30000);
  }).then(function () {
    t0 = Date.now();
    KS_AVATAR.open();
    document.querySelector('.am-account').click();
    return until(function () { return document.querySelector('.modal-foot .btn.danger'); }, 5000);
  }).then(function () {
    document.querySelector('.modal-foot .btn.danger').click();
    var watch = setInterval(function () {
      if (document.getElementById('user-avatar').classList.contains('is-busy')) avatarBusy = true;
    }, 100);
    // 18 s in: the pull before the sign-out has given up, the anonymous login waits.
    return sleep(18000).then(function () {
      KS_ACTIONS.addTodo({ title: '退出时新加的任务' });
      report('edited', { switching: KS_CLOUD.isSwitching(), at: Date.now() - t0 });
      return until(function () { return !KS_CLOUD.isSwitching(); }, 60000);
    }).then(function () {
      clearInterval(watch);
      return until(function () { return KS_CLOUD.isEnabled() && !KS_STORE.dirtyFields().length && !KS_STORE.syncState().pushing; }, 40000);
    });
  }).then(function () {
    return KS_CLOUD.pull();
  }).then(function (doc) {
    report('done', { took: Date.now() - t0, busy: busy, avatarBusy: avatarBusy, toasts: toasts, account: KS_CLOUD.getAccountUser(),
      shown: titles(), service: ((doc.data && doc.data.todos) || []).map(function (t) { return t.title; }) });
  }).catch(function (e) { report('done', { error: String(e) }); });
})();`;

test('a sign-out while the service is frozen shows progress and keeps the edit made meanwhile', async (t) => {
  const svc = await startService(['--limit', 'anon-per-hour=100000']);
  const desk = await gateDesk();
  const name = 'frozen' + Date.now().toString(36);
  svc.admin(['create-account', '--username', name], PASSWORD);
  const dataDir = tempDir();
  const host = new HostProcess({ dataDir, script: signOutScript({ base: svc.base, desk: desk.url, name }) });
  try {
    assert.strictEqual((await host.report('ready', () => true, 120000)).account, name);
    svc.child.kill('SIGSTOP');
    desk.go = true;
    const edited = await host.report('edited', () => true, 40000);
    assert.strictEqual(edited.switching, true, 'the edit landed while the sign-out ran');
    await sleep(500);
    const file = screenshot(path.join(process.env.KESTRIN_SCREENSHOT_DIR || dataDir, 'host-sign-out-frozen.png'));
    t.diagnostic(`screenshot while frozen: ${file}`);
    svc.child.kill('SIGCONT');
    const done = await host.report('done', () => true, 120000);
    t.diagnostic(JSON.stringify(done));
    assert.ok(!done.error, done.error);
    assert.deepStrictEqual(done.busy, [true, false]);
    assert.strictEqual(done.avatarBusy, true);
    assert.ok(done.toasts.includes('正在切换身份，请稍候…'), done.toasts.join(' | '));
    assert.strictEqual(done.account, null, 'signed out');
    assert.deepStrictEqual(done.shown, ['退出时新加的任务']);
    assert.deepStrictEqual(done.service, ['退出时新加的任务'], 'the edit reached the new identity');
    const login = await svc.request('POST', '/auth/login', { body: { username: name, password: PASSWORD } });
    const account = await svc.request('GET', '/sync/doc', { token: login.body.token });
    assert.deepStrictEqual(account.body.data.todos.map((x) => x.title), ['账号里的任务'], 'the account keeps its own');
  } finally {
    try { svc.child.kill('SIGCONT'); } catch { /* already gone */ }
    await host.stop();
    desk.server.close();
    await svc.close();
    fs.rmSync(dataDir, { recursive: true, force: true });
  }
});

const dialogScript = ({ base, desk, looks }) => `(function () {${servicePagePrelude(base)}
  var looks = ${JSON.stringify(looks)};
  var step = 0;
  function go() { return fetch(${JSON.stringify(desk)}).then(function (r) { return r.json(); }).then(function (j) { return j.go === step; }, function () { return false; }); }
  until(function () { return KS_CLOUD.isEnabled(); }, 15000).then(function next() {
    if (step >= looks.length) return;
    KS_THEME.setMode(looks[step].mode);
    KS_THEME.setAccent(looks[step].accent);
    KS_SHELL.openLogin();
    // Filled in, so the main button shows the accent at full strength.
    [['.login-phone', '13800138000'], ['.login-code', '1234']].forEach(function (f) {
      var el = document.querySelector(f[0]); el.value = f[1]; el.dispatchEvent(new Event('input', { bubbles: true }));
    });
    document.querySelector('.login-phone').focus();
    return sleep(600).then(function () {
      var rect = function (sel) { var r = document.querySelector(sel).getBoundingClientRect(); return { x: r.left, y: r.top, w: r.width, h: r.height }; };
      report('look' + step, { card: rect('.login-card'), main: rect('.login-main'), focused: document.activeElement.className });
      return until(go, 30000);
    }).then(function () { KS_LOGIN.close(); step++; return next(); });
  });
})();`;

test('the sign-in dialog on screen in light and dark mode with two accents', async (t) => {
  const svc = await startService();
  const desk = await gateDesk();
  desk.go = -1;
  const dataDir = tempDir();
  const looks = [
    { mode: 'light', accent: 'violet', card: [255, 255, 255], main: [89, 0, 254] },
    { mode: 'light', accent: 'mint', card: [255, 255, 255], main: [65, 204, 174] },
    { mode: 'dark', accent: 'violet', card: [27, 30, 41], main: [89, 0, 254] },
    { mode: 'dark', accent: 'coral', card: [27, 30, 41], main: [255, 100, 100] },
  ];
  const host = new HostProcess({ dataDir, script: dialogScript({ base: svc.base, desk: desk.url, looks }) });
  const dir = process.env.KESTRIN_SCREENSHOT_DIR || dataDir;
  try {
    const win = geometry(await mainWindow(host));
    for (let i = 0; i < looks.length; i++) {
      const look = await host.report('look' + i, () => true, 40000);
      assert.strictEqual(look.focused, 'login-phone');
      await sleep(400);
      const file = screenshot(path.join(dir, `host-sign-in-${looks[i].mode}-${looks[i].accent}.png`));
      t.diagnostic(`screenshot: ${file}`);
      const image = decode(fs.readFileSync(file));
      // A spot inside the card beside the title, and the middle of the main button.
      const at = (r, fx, fy) => image.pixel(Math.round(win.x + r.x + r.w * fx), Math.round(win.y + r.y + r.h * fy)).slice(0, 3);
      const near = (a, b) => a.every((v, k) => Math.abs(v - b[k]) <= 6);
      const card = at(look.card, 0.1, 0.3);
      const main = at(look.main, 0.08, 0.5);
      assert.ok(near(card, looks[i].card), `${looks[i].mode} card ${card} vs ${looks[i].card}`);
      assert.ok(near(main, looks[i].main), `${looks[i].accent} button ${main} vs ${looks[i].main}`);
      desk.go = i;
    }
  } finally {
    await host.stop();
    desk.server.close();
    await svc.close();
    if (!process.env.KESTRIN_SCREENSHOT_DIR) t.diagnostic(`screenshots kept in ${dataDir}`);
  }
});
