'use strict';
// Two real hosts, each with its own data folder, sign in to one account by phone code through
// the real sign-in dialog (the code is read from the service log) and see each other's tasks.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { HostProcess, tempDir, servicePagePrelude } = require('./host-harness');
const { startService } = require(path.join(__dirname, '../service/harness'));

// A loopback helper the pages ask for the code the service logged for their number.
function codeDesk(svc) {
  const server = http.createServer((req, res) => {
    const phone = new URL(req.url, 'http://x').searchParams.get('phone');
    res.writeHead(200, { 'content-type': 'application/json', 'access-control-allow-origin': '*' });
    res.end(JSON.stringify({ code: svc.codesFor(phone).at(-1) || null }));
  });
  return new Promise((r) => server.listen(0, '127.0.0.1', () => r(server)));
}

const script = ({ base, desk, phone, mine, theirs, addFirst }) => `(function () {${servicePagePrelude(base)}
  function type(sel, value) {
    var el = document.querySelector(sel); el.value = value; el.dispatchEvent(new Event('input', { bubbles: true }));
  }
  var toasts = [];
  var toast = KS_UI.toast; KS_UI.toast = function (m) { toasts.push(m); return toast.apply(null, arguments); };
  until(function () { return KS_CLOUD.isEnabled() && KS_STORE.isHydrated(); }, 15000).then(function () {
    if (${addFirst}) KS_ACTIONS.addTodo({ title: ${JSON.stringify(mine)} });
    KS_SHELL.openLogin();
    type('.login-phone', ${JSON.stringify(phone)});
    document.querySelector('.login-send').click();
    return until(function () { return toasts.indexOf('验证码已发送') !== -1; }, 10000);
  }).then(function () {
    return fetch(${JSON.stringify(desk)} + '/?phone=' + ${JSON.stringify(phone)}).then(function (r) { return r.json(); });
  }).then(function (reply) {
    type('.login-code', reply.code);
    document.querySelector('.login-main').click();
    return until(function () { return toasts.indexOf('登录成功') !== -1 && KS_STORE.isHydrated(); }, 15000);
  }).then(function () {
    return until(function () { return !KS_STORE.dirtyFields().length; }, 15000);
  }).then(function () {
    report('signed', { account: KS_CLOUD.getAccountUser(), titles: titles() });
    if (!${addFirst}) KS_ACTIONS.addTodo({ title: ${JSON.stringify(mine)} });
    // Presses the refresh button until the other host's task shows up.
    return until(function () {
      if (titles().indexOf(${JSON.stringify(theirs)}) !== -1) return true;
      document.getElementById('tb-refresh').click();
      return false;
    }, 150000);
  }).then(function (seen) {
    report('seen', { seen: seen, titles: titles() });
  }).catch(function (e) { report('seen', { error: String(e) }); });
})();`;

test('two hosts sign in by code to one account and see each other’s tasks after refresh', async () => {
  const svc = await startService();
  const desk = await codeDesk(svc);
  const deskUrl = `http://127.0.0.1:${desk.address().port}`;
  const phone = '135' + String(Date.now() % 1e8).padStart(8, '0');
  const dirs = [tempDir(), tempDir()];
  const hosts = [];
  try {
    const a = new HostProcess({ dataDir: dirs[0], script: script({ base: svc.base, desk: deskUrl, phone, mine: '甲的任务', theirs: '乙的任务', addFirst: true }) });
    hosts.push(a);
    const signedA = await a.report('signed', () => true, 40000);
    assert.strictEqual(signedA.account, phone);
    assert.ok(signedA.titles.includes('甲的任务'), 'the anonymous task stays after sign-in');
    // The second number send waits out the service's one-per-minute rule for this phone.
    await new Promise((r) => setTimeout(r, 61000));
    const b = new HostProcess({ dataDir: dirs[1], script: script({ base: svc.base, desk: deskUrl, phone, mine: '乙的任务', theirs: '甲的任务', addFirst: false }) });
    hosts.push(b);
    const signedB = await b.report('signed', () => true, 40000);
    assert.deepStrictEqual(signedB.titles, ['甲的任务'], 'the second host shows the first host\'s task');
    const seenB = await b.report('seen', () => true, 30000);
    assert.strictEqual(seenB.seen, true);
    const seenA = await a.report('seen', () => true, 120000);
    assert.strictEqual(seenA.seen, true, JSON.stringify(seenA));
  } finally {
    for (const h of hosts) await h.stop();
    desk.close();
    await svc.close();
    for (const d of dirs) fs.rmSync(d, { recursive: true, force: true });
  }
});
