'use strict';
// With English on, every view and dialog of the main page shows no Chinese outside the areas
// that hold user text, apart from the allow-list below.
const test = require('node:test');
const assert = require('node:assert/strict');
const { useMainPage } = require('./main-page');
const { payloadNamed, chineseLeft } = require('./i18n-scan');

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
];

const click = (sel) => (page) => page.click(sel);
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
];

test('every view and dialog reads in English, user text aside', async () => {
  const main = await openMain({
    payload: payloadNamed(['甲', '乙', '丙'], TODAY), settings: { language: 'en-US' }, clock: TODAY + 'T10:00:00',
  });
  const { page } = main;
  const left = new Map(); // text -> where it was first seen
  for (const [id, what, open] of VIEWS) {
    await page.keyboard.press('Escape');
    await page.evaluate((m) => KS_SHELL.go(m), id);
    if (open) await open(page);
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    for (const [where, text, cls] of await page.evaluate(chineseLeft)) {
      if (ALLOWED.some((ok) => ok(where, text, cls)) || left.has(text)) continue;
      left.set(text, `${id}${what ? ' / ' + what : ''}: ${where} "${text}" (.${cls})`);
    }
  }
  assert.deepEqual([...left.values()], []);
  await main.close();
});
