'use strict';
// Appearance in Chromium: dark mode and accents recolour the window through the tokens,
// the appearance button, text size zoom, the language font stack and the frame geometry.
const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, launch, openPage } = require('./harness');

let server;
let browser;

test.before(async () => {
  server = await startServer({ fallbacks: { '/js/modules/todo.js': 'fixtures/todo.js' } });
  browser = await launch();
});
test.after(async () => {
  await browser?.close();
  await server?.close();
});

async function open(opts) {
  const r = await openPage(browser, server.url('/index.html'), opts);
  await r.page.waitForFunction(() => window.KS_SHELL && KS_SHELL.getCurrent() === 'todo');
  await r.page.evaluate(() => {
    document.getElementById('mc-body').insertAdjacentHTML('beforeend',
      '<button class="btn primary" id="p-btn">主要</button><input id="p-in" type="checkbox">');
  });
  return r;
}

// Computed colours of the surfaces the tokens drive; transitions are skipped so the
// values are final.
function colours(page) {
  return page.evaluate(() => {
    const css = (sel, prop) => getComputedStyle(document.querySelector(sel))[prop];
    document.querySelectorAll('*').forEach((n) => { n.style.transition = 'none'; });
    return {
      window: css('body', 'backgroundColor'),
      text: css('body', 'color'),
      card: css('#main-content', 'backgroundColor'),
      sidebar: css('#sub-sidebar', 'backgroundColor'),
      titlebar: css('#titlebar', 'backgroundColor'),
      dock: css('#dock', 'backgroundColor'),
      primaryBg: css('#p-btn', 'backgroundColor'),
      primaryText: css('#p-btn', 'color'),
      scheme: css('#p-in', 'colorScheme'),
    };
  });
}

test('dark mode and accent changes recolour surfaces, text, dock and primary buttons', async () => {
  const { page } = await open();
  assert.deepEqual(await colours(page), {
    window: 'rgb(242, 244, 247)', text: 'rgb(39, 38, 54)', card: 'rgb(255, 255, 255)',
    sidebar: 'rgb(255, 255, 255)', titlebar: 'rgb(255, 255, 255)', dock: 'rgb(89, 0, 254)',
    primaryBg: 'rgb(89, 0, 254)', primaryText: 'rgb(255, 255, 255)', scheme: 'light',
  });
  await page.click('#tb-appearance');
  assert.equal(await page.textContent('#toast'), '已切换到深色模式');
  assert.equal(await page.$eval('#tb-appearance', (b) => b.title), '切换到浅色模式');
  await page.evaluate(() => KS_THEME.setAccent('mint'));
  assert.deepEqual(await colours(page), {
    window: 'rgb(19, 21, 28)', text: 'rgb(233, 235, 242)', card: 'rgb(27, 30, 41)',
    sidebar: 'rgb(27, 30, 41)', titlebar: 'rgb(27, 30, 41)', dock: 'rgb(65, 204, 174)',
    primaryBg: 'rgb(65, 204, 174)', primaryText: 'rgb(16, 19, 26)', scheme: 'dark',
  });
  assert.deepEqual(await page.evaluate(() => [localStorage.getItem('kestrin_theme_mode'), localStorage.getItem('kestrin_accent')]),
    ['dark', 'mint']);
  await page.close();
});

test('stored appearance is applied at start; invalid values fall back', async () => {
  const cases = [
    [{ kestrin_theme_mode: 'dark', kestrin_accent: 'coral' }, ['dark', 'rgb(255, 100, 100)', 'rgb(19, 21, 28)']],
    [{ kestrin_theme_mode: 'Dark', kestrin_accent: 'neon' }, ['light', 'rgb(89, 0, 254)', 'rgb(242, 244, 247)']],
  ];
  for (const [storage, want] of cases) {
    const { page } = await open({ storage });
    const got = await page.evaluate(() => [document.documentElement.dataset.theme,
      getComputedStyle(document.getElementById('dock')).backgroundColor,
      getComputedStyle(document.body).backgroundColor]);
    assert.deepEqual(got, want, JSON.stringify(storage));
    await page.close();
  }
});

test('text size zooms the application container to fill the window', async () => {
  const { page } = await open();
  const zoom = () => page.evaluate(() => {
    const app = document.querySelector('.app');
    return [app.style.zoom, app.style.width, app.style.height, document.documentElement.style.fontSize];
  });
  assert.deepEqual(await zoom(), ['', '', '', '14px']);
  await page.evaluate(() => KS_SETTINGS.set({ fontSize: 15 }));
  const [z, w, h, fs] = await zoom();
  assert.deepEqual([z, fs], ['1.07', '15px']);
  assert.ok(Math.abs(parseFloat(w) - 1200 / 1.07) < 0.1, w);
  assert.ok(Math.abs(parseFloat(h) - 800 / 1.07) < 0.1, h);
  // The zoomed frame still ends at the window's edges: the main card reaches to its 16 px
  // margin (zoomed) from the right edge, and no further.
  const hits = await page.evaluate(() => [1200 - 16 * 1.07 - 3, 1200 - 16 * 1.07 + 3].map((x) =>
    !!document.elementFromPoint(x, 400).closest('#main-content')));
  assert.deepEqual(hits, [true, false]);
  await page.setViewportSize({ width: 1000, height: 700 });
  await page.waitForFunction(() => Math.abs(parseFloat(document.querySelector('.app').style.height) - 700 / 1.07) < 0.1);
  await page.evaluate(() => KS_SETTINGS.set({ fontSize: 14 }));
  assert.deepEqual(await zoom(), ['', '', '', '14px']);
  await page.close();
});

test('language and font choose the root font stack', async () => {
  const { page } = await open();
  const stack = () => page.evaluate(() => [document.documentElement.style.fontFamily, document.documentElement.lang]);
  let [family, lang] = await stack();
  assert.match(family, /^"SF Pro Text", "PingFang SC"/);
  assert.equal(lang, 'zh-CN');
  await page.evaluate(() => KS_SETTINGS.set({ language: 'en-US' }));
  [family, lang] = await stack();
  assert.match(family, /^"Segoe UI", system-ui, -apple-system, "PingFang SC"/);
  assert.equal(lang, 'en-US');
  await page.evaluate(() => KS_SETTINGS.set({ language: 'zh-CN', fontFamily: 'yahei' }));
  [family] = await stack();
  assert.match(family, /^"Microsoft YaHei", "PingFang SC", sans-serif, "SF Pro Text"/);
  await page.evaluate(() => KS_SETTINGS.set({ fontFamily: 'removedFont' }));
  [family] = await stack();
  assert.match(family, /^"SF Pro Text"/);
  await page.close();
});

test('frame geometry at 1200 x 800', async () => {
  const { page } = await open();
  const box = (sel) => page.$eval(sel, (e) => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.width, r.height].map(Math.round); });
  assert.deepEqual(await box('#titlebar'), [0, 0, 1200, 72]);
  const rail = await box('.left-rail');
  assert.deepEqual([rail[0], rail[1], rail[2]], [24, 88, 80]);
  const dock = await box('#dock');
  assert.deepEqual([dock[1], dock[2]], [88, 62], 'dock capsule at the top of the rail, 62 px wide');
  const item = await box('.dock-item');
  assert.deepEqual([item[2], item[3]], [48, 48]);
  const avatar = await box('#user-avatar');
  assert.deepEqual([avatar[2], avatar[3], avatar[1] + avatar[3]], [52, 52, 800 - 16]);
  const side = await box('#sub-sidebar');
  assert.deepEqual([side[0], side[2]], [24 + 80 + 16, 248]);
  const main = await box('#main-content');
  assert.deepEqual([main[0], main[0] + main[2], main[1] + main[3]], [120 + 248 + 16, 1200 - 16, 800 - 16]);
  await page.close();
});
