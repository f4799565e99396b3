'use strict';
// With English on, every view and dialog of the main page shows no Chinese outside the areas
// that hold user text, apart from the allow-list below.
const test = require('node:test');
const assert = require('node:assert/strict');
const { useMainPage } = require('./main-page');
const { payloadNamed, chineseLeft } = require('./i18n-scan');
const { BASE, serviceRoute } = require('./service-standin');

const { openMain } = useMainPage({ viewport: { width: 1200, height: 800 } });
const TODAY = '2026-03-04';

// Texts the English interface keeps in Chinese on purpose.
const ALLOWED = [
  // The lunar calendar's own names: lunar days and months, solar terms and festivals, in the
  // month grid and in each day's tooltip.
  (where, text, cls) => /\bcal-sub\b/.test(cls) && where === 'text',
  (where, text) => where === 'title' && /^\d{4}-\d{2}-\d{2} \S+$/.test(text),
  // The language row names Chinese in its own language.
  (where, text) => text === '简体中文',
  // The week expressions' 单 (odd) and 双 (even), which the weeks field reads as typed.
  (where, text) => !/[\u4e00-\u9fff]/.test(text.replace(/\d[单双]/g, '')),
  // English sentences quoting a user's name: 'Delete "甲"?'.
  (where, text) => !/[\u4e00-\u9fff]/.test(text.replace(/"[^"]*"/g, '')),
];

// The walk checks texts, not pointer handling: when a redraw or a leftover layer keeps the
// pointer from reaching the control, the control is clicked directly.
const click = (sel) => (page) => page.click(sel, { timeout: 5000 }).catch(() => page.$eval(sel, (el) => el.click()));
const VIEWS = [
  ['todo'],
  ['todo', 'task editor', (page) => page.evaluate(() => KS_MODULES.todo.create({ date: '2026-03-06', q: 2 }))],
  ['todo', 'new project', click('.ts-new')],
  ['calendar'],
  ['calendar', 'settings', click('.cal-gear')],
  ['matrix'],
  ['matrix', 'filter', click('.matrix-funnel')],
  ['pomodoro'],
  ['pomodoro', 'statistics', click('.pomo-open-stats')],
  ['memo'],
  ['memo', 'card menu', click('.mcard-more')],
  ['countdown'],
  ['countdown', 'new', click('.mc-head-actions .btn.primary')],
  ['checkin'],
  ['checkin', 'new goal', click('.mc-head-actions .btn.primary')],
  ['trash'],
  ['exportdata'],
  ['todo', 'avatar menu', click('#user-avatar')],
  ['todo', 'service address', (page) => page.evaluate(() => KS_AVATAR.showServiceSettings())],
  ['todo', 'sign-in', (page) => page.evaluate(() => KS_LOGIN.open())],
  ...['myinfo', 'general', 'modules', 'shortcuts', 'theme', 'widgets', 'about'].map((tab) =>
    ['usercenter', tab, (page) => page.evaluate((t) => KS_MODULES.usercenter.open(t), tab)]),
  ['usercenter', 'nickname', (page) => page.evaluate(() => KS_PROFILE.editNickname())],
  ['usercenter', 'phone', (page) => page.evaluate(() => KS_PROFILE.bindPhone())],
  ['usercenter', 'password', (page) => page.evaluate(() => KS_PROFILE.changePassword())],
  ['usercenter', 'questions', (page) => page.evaluate(() => KS_MODULES.usercenter.openFaq())],
  ['usercenter', 'update', (page) => page.evaluate(() => KS_UPDATE.check())],
  ['course'],
  ['course', 'direct add', click('.mc-head-actions .btn.primary')],
  ['course', 'course form', click('.tt-block')],
  ['course', 'course weeks', async (page) => { await page.click('.tt-block'); await page.click('.tt-slot [data-weeks]'); }],
  ['course', 'week picker', click('[data-act="weeks"]')],
  ['course', 'grade', async (page) => { await page.click('.mc-head-actions .btn:nth-child(3)'); await page.click('[data-set="manage"]'); await page.click('.modal [data-m]'); }],
  ['course', 'share', click('.mc-head-actions .btn:nth-child(2)')],
  ['course', 'settings', click('.mc-head-actions .btn:nth-child(3)')],
  ...['name', 'start', 'weeks', 'periods', 'times', 'manage'].map((row) =>
    ['course', 'settings / ' + row, async (page) => { await page.click('.mc-head-actions .btn:nth-child(3)'); await page.click(`[data-set="${row}"]`); }]),
  ['quote'],
  ['quote', 'submission', (page) => page.evaluate(() => KS_QUOTE_DIALOGS.openSubmission(null))],
  ['quote', 'share', click('[data-act="share"]')],
  ['quote', 'submission menu', click('.qt-mine [data-act="more"]')],
  ['quote', 'delete submission', async (page) => { await page.click('.qt-mine [data-act="more"]'); await page.click('.dropdown-menu .danger, .dd-item.danger'); }],
  ['feedback'],
];
// The stood-in service: a signed-in account, the catalogues and a newer version.
const SERVICE = {
  'GET /auth/me': { ok: true, uid: 'u_standin', type: 'user', username: 'standin', phone: '13800000000', nickname: '甲', createdAt: Date.parse(TODAY) },
  'GET /catalog/quote': { ok: true, quote: { text: '乙', author: '丙', image: '' }, source: 'service', date: TODAY },
  'GET /catalog/version': { ok: true, latest: { version: '99.0.0', build: '甲', notes: '乙\n丙' }, downloadUrl: 'https://example.com/d', forceUpdate: false },
  'GET /catalog/grade-levels': { ok: true, levels: [{ key: 'college', label: '甲', years: 4 }] },
};

test('every view and dialog reads in English, user text aside', async () => {
  const main = await openMain({
    payload: payloadNamed(['甲', '乙', '丙'], TODAY), settings: { language: 'en-US' }, clock: TODAY + 'T10:00:00',
    storage: { kestrin_api_base: BASE }, route: serviceRoute(SERVICE),
  });
  const { page } = main;
  const left = new Map(); // text -> where it was first seen
  for (const [id, what, open] of VIEWS) {
    await page.keyboard.press('Escape');
    await page.evaluate(() => document.querySelectorAll('#modal-root > *, .dropdown-menu').forEach((m) => m.remove()));
    await page.evaluate((m) => KS_SHELL.go(m), id);
    if (open) await open(page).catch((e) => { throw new Error(`${id} / ${what}: ${e.message.split('\n')[0]}`); });
    // A redraw from the stood-in service's late replies is translated one frame later: what is
    // left must still be there after a short wait.
    let found = [];
    for (let look = 0; look < 3; look++) {
      await page.waitForTimeout(look ? 250 : 0);
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      found = await page.evaluate(chineseLeft);
      if (!found.length) break;
    }
    for (const [where, text, cls] of found) {
      if (ALLOWED.some((ok) => ok(where, text, cls)) || left.has(text)) continue;
      left.set(text, `${id}${what ? ' / ' + what : ''}: ${where} "${text}" (.${cls})`);
    }
  }
  assert.deepEqual([...left.values()], []);
  await main.close();
});
