'use strict';
// Feedback and the update check in Chromium with the service stood in. Feedback: refusals
// keep the text, a success that lands after the user left still clears the form, and no
// redraw happens during input-method composition. Update: the dialog and its buttons, the
// host's refusal to open an address, a last check in the future, and the daily re-check.
const test = require('node:test');
const assert = require('node:assert/strict');
const { useMainPage } = require('./main-page');
const { BASE, serviceRoute } = require('./service-standin');

const { openMain } = useMainPage({ viewport: { width: 1280, height: 900 } });

async function open(replies, opts = {}) {
  const seen = [];
  const r = await openMain({
    storage: { kestrin_api_base: BASE, ...opts.storage }, toasts: true, init: opts.init, clock: opts.clock,
    route: serviceRoute(replies, seen),
    ready: () => window.KS_SHELL && KS_SHELL.getCurrent() === 'todo',
  });
  return { ...r, seen };
}
const fb = (page) => page.evaluate(() => [document.querySelector('[data-fb="text"]').value, document.querySelector('[data-fb="contact"]').value]);

test('feedback: blank text, refusals and failures keep the form; kinds keep what was typed', async () => {
  let answer = 'abort';
  const { page, close, said, seen } = await open({ 'POST /feedback/submit': () => answer });
  await page.evaluate(() => KS_SHELL.go('feedback'));
  await page.fill('[data-fb="text"]', '   ');
  await page.click('[data-act="submit"]');
  assert.equal((await said()).at(-1), '请先写下您的建议或遇到的问题');
  assert.equal(seen.filter((s) => s.key === 'POST /feedback/submit').length, 0, 'nothing sent');
  await page.fill('[data-fb="text"]', '导出按钮找不到');
  await page.fill('[data-fb="contact"]', 'a@b.c');
  await page.click('[data-kind="bug"]');
  assert.deepEqual(await fb(page), ['导出按钮找不到', 'a@b.c']);
  await page.click('[data-act="submit"]');
  await page.waitForFunction(() => window.__said.at(-1) === '网络不通，请检查网络后重试');
  assert.deepEqual(await fb(page), ['导出按钮找不到', 'a@b.c']);
  answer = { ok: false, error: 'EMPTY_FEEDBACK' };
  await page.click('[data-act="submit"]');
  await page.waitForFunction(() => window.__said.at(-1) === 'EMPTY_FEEDBACK');
  assert.deepEqual(await fb(page), ['导出按钮找不到', 'a@b.c']);
  const sent = seen.filter((s) => s.key === 'POST /feedback/submit').map((s) => JSON.parse(s.body));
  assert.deepEqual(sent.at(-1), { kind: 'bug', text: '导出按钮找不到', contact: 'a@b.c' });
  await close();
});

test('feedback: a success that lands after leaving clears the form silently', async () => {
  const { page, close, said } = await open({ 'POST /feedback/submit': { delayMs: 800, body: { ok: true } } });
  await page.evaluate(() => KS_SHELL.go('feedback'));
  await page.fill('[data-fb="text"]', '希望加深色图标');
  await page.click('[data-act="submit"]');
  assert.ok(await page.$('[data-act="submit"][disabled] .fb-spinner'));
  await page.evaluate(() => KS_SHELL.go('todo'));
  await page.waitForTimeout(1200);
  assert.ok(!(await said()).includes('感谢您的反馈'), 'nothing said after leaving');
  await page.evaluate(() => KS_SHELL.go('feedback'));
  assert.deepEqual(await fb(page), ['', '']);
  assert.equal(await page.getAttribute('[data-kind="feature"]', 'class'), 'fb-kind active');
  await close();
});

test('feedback: no redraw while an input method composes', async () => {
  const { page, close } = await open({});
  await page.evaluate(() => KS_SHELL.go('feedback'));
  const same = await page.evaluate(() => {
    const area = document.querySelector('[data-fb="text"]');
    area.value = '拼音';
    area.dispatchEvent(new CompositionEvent('compositionstart', { bubbles: true }));
    document.querySelector('[data-kind="other"]').click();
    const kept = document.querySelector('[data-fb="text"]') === area;
    area.dispatchEvent(new CompositionEvent('compositionend', { bubbles: true }));
    return kept;
  });
  assert.equal(same, true, 'the composing field is not replaced');
  await page.click('[data-kind="other"]');
  assert.deepEqual(await fb(page), ['拼音', '']);
  await close();
});

const VERSION = (over) => ({ ok: true, latest: { version: '1.10.0', build: '', notes: '第一条\n\n第二条' }, downloadUrl: 'https://dl.example/kestrin.deb', forceUpdate: false, ...over });

test('update: without an address there is no 立即更新; a refused address is not loaded in the window', async () => {
  let reply = VERSION({ downloadUrl: '' });
  const { page, close, said } = await open({ 'GET /catalog/version?platform=desktop': () => reply }, {
    init: () => {
      window.__opened = [];
      window.KS_BRIDGE = Object.freeze({
        version: async () => '0.2.19',
        invoke: async (cmd, args) => { window.__opened.push(cmd + ' ' + args.url); throw new Error('打开失败：no handler'); },
      });
    },
  });
  await page.evaluate(() => KS_UPDATE.check());
  await page.waitForSelector('.upd-dialog');
  assert.deepEqual(await page.$$eval('.upd-notes p', (ps) => ps.map((p) => p.textContent)), ['第一条', '第二条']);
  assert.equal(await page.textContent('.upd-current'), '当前版本：v0.2.19');
  assert.deepEqual(await page.$$eval('.upd-acts button', (bs) => bs.map((b) => b.textContent)), ['稍后再说']);
  await page.click('[data-upd="later"]');
  assert.equal(await page.evaluate(() => localStorage.kestrin_update_ignored), '1.10.0');
  reply = VERSION();
  await page.evaluate(() => KS_UPDATE.check());
  const pagesBefore = page.context().pages().length;
  await page.click('[data-upd="now"]');
  await page.waitForFunction(() => window.__said.at(-1) === '无法打开下载地址');
  assert.deepEqual(await page.evaluate(() => window.__opened.filter((o) => o.startsWith('open_external'))), ['open_external https://dl.example/kestrin.deb']);
  assert.match(page.url(), /index\.html$/);
  assert.equal(page.context().pages().length, pagesBefore, 'no other window');
  await close();
});

test('update: a last check in the future counts as due; the running page checks again a day later', async () => {
  const future = String(Date.parse('2026-03-10T10:00:00') + 5 * 86400000);
  const { page, close, seen } = await open({ 'GET /catalog/version?platform=desktop': VERSION() }, {
    clock: '2026-03-10T10:00:00', storage: { kestrin_update_checked: future, kestrin_update_ignored: '1.10.0' },
  });
  const checks = () => seen.filter((s) => s.key.startsWith('GET /catalog/version')).length;
  await page.clock.runFor(3000);
  await page.waitForFunction(() => localStorage.kestrin_update_checked !== undefined && Number(localStorage.kestrin_update_checked) < Date.now() + 1);
  assert.equal(checks(), 1);
  assert.equal(await page.$('.upd-dialog'), null, 'the postponed version does not prompt');
  await page.clock.fastForward(86400000);
  await page.waitForFunction((n) => Number(localStorage.kestrin_update_checked) > n, Date.parse('2026-03-11T09:00:00'));
  assert.equal(checks(), 2);
  await close();
});
