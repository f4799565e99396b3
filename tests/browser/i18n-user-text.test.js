'use strict';
// User text is never translated: with every dictionary key used as a task title, project,
// note, anniversary, birthday, goal and trash entry, switching to English translates exactly
// as many texts as it does with the same records under names that are no key.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { useMainPage } = require('./main-page');
const { payloadNamed } = require('./i18n-scan');

const { openMain } = useMainPage({ viewport: { width: 1200, height: 800 } });
const TODAY = '2026-03-04';
const VIEWS = ['todo', 'calendar', 'matrix', 'memo', 'countdown', 'checkin', 'trash', 'exportdata', 'course', 'quote', 'usercenter'];

function dictionaryKeys() {
  const sandbox = { window: {} };
  vm.runInNewContext(fs.readFileSync(path.join(__dirname, '../../src/js/i18n-dict.js'), 'utf8'), sandbox);
  return Object.keys(sandbox.window.KS_I18N_DICT.rows);
}

// Long lists draw in slices over several frames: wait until the page stops growing.
async function settled(page) {
  await page.evaluate(async () => {
    const frame = () => new Promise((r) => requestAnimationFrame(r));
    let last = -1;
    for (let still = 0; still < 5;) {
      await frame();
      const n = document.getElementsByTagName('*').length;
      still = n === last ? still + 1 : 0;
      last = n;
    }
  });
}

// Per view, how many texts and attributes equal to a key change when English is switched on.
async function translatedCounts(names, keys) {
  const main = await openMain({
    payload: payloadNamed(names, TODAY), clock: TODAY + 'T10:00:00',
    // The sentence on screen (and so its comments) is named too.
    storage: { kestrin_last_quote: JSON.stringify({ text: names[0], author: names[1], image: '' }) },
  });
  const counts = {};
  for (const id of VIEWS) {
    await main.page.evaluate((m) => KS_SHELL.go(m), id);
    await settled(main.page);
    counts[id] = await main.page.evaluate((keyList) => {
      const keys = new Set(keyList);
      const found = () => {
        const seen = [];
        const w = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
        for (let n = w.nextNode(); n; n = w.nextNode()) if (keys.has(n.data.trim())) seen.push(n.data.trim());
        for (const el of document.body.querySelectorAll('[title],[aria-label]')) {
          for (const a of ['title', 'aria-label']) if (keys.has((el.getAttribute(a) || '').trim())) seen.push(a + ':' + el.getAttribute(a).trim());
        }
        return seen;
      };
      const before = found();
      KS_I18N.setLang('en-US');
      const after = found();
      KS_I18N.setLang('zh-CN');
      const tally = {};
      for (const k of before) tally[k] = (tally[k] || 0) + 1;
      for (const k of after) tally[k] = (tally[k] || 0) - 1;
      return Object.fromEntries(Object.entries(tally).filter(([, v]) => v !== 0));
    }, keys);
  }
  await main.close();
  return counts;
}

test('titles and names equal to dictionary keys stay as typed in every view', async () => {
  const keys = dictionaryKeys().filter((k) => /[\u4e00-\u9fff]/.test(k));
  const neutral = keys.map((_, i) => 'n' + i);
  const withKeys = await translatedCounts(keys, keys);
  const withoutKeys = await translatedCounts(neutral, keys);
  for (const id of VIEWS) assert.deepEqual(withKeys[id], withoutKeys[id], `${id}: only the interface's own texts turn English`);
});
