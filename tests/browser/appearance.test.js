'use strict';
// Appearance in Chromium: dark mode and accents recolour the window through the tokens,
// the appearance button, text size zoom, the language font stack and the frame geometry.
// Which stored values are valid is decided in tests/page/settings-theme.test.js.
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { useMainPage } = require('./main-page');

const { openMain } = useMainPage();

// A primary button and a checkbox in the module body, so their colours can be read.
async function open(opts) {
  const main = await openMain({ ...opts, ready: () => window.KS_SHELL && KS_SHELL.getCurrent() === 'todo' });
  await main.page.evaluate(() => {
    document.getElementById('mc-body').insertAdjacentHTML('beforeend',
      '<button class="btn primary" id="p-btn">主要</button><input id="p-in" type="checkbox">');
  });
  return main;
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

describe('theme changes while the window is open', () => {
  let main;
  before(async () => { main = await open(); });
  after(() => main.close());

  test('the light theme with the violet accent colours the surfaces, text, dock and buttons', async () => {
    assert.deepEqual(await colours(main.page), {
      window: 'rgb(242, 244, 247)', text: 'rgb(39, 38, 54)', card: 'rgb(255, 255, 255)',
      sidebar: 'rgb(255, 255, 255)', titlebar: 'rgb(255, 255, 255)', dock: 'rgb(89, 0, 254)',
      primaryBg: 'rgb(89, 0, 254)', primaryText: 'rgb(255, 255, 255)', scheme: 'light',
    });
  });

  test('the appearance button switches to dark mode and says so', async () => {
    await main.page.click('#tb-appearance');
    assert.equal(await main.toast(), '已切换到深色模式');
    assert.equal(await main.page.$eval('#tb-appearance', (b) => b.title), '切换到浅色模式');
  });

  test('dark mode with the mint accent recolours everything and is stored', async () => {
    await main.page.evaluate(() => { KS_THEME.setMode('dark'); KS_THEME.setAccent('mint'); });
    assert.deepEqual(await colours(main.page), {
      window: 'rgb(19, 21, 28)', text: 'rgb(233, 235, 242)', card: 'rgb(27, 30, 41)',
      sidebar: 'rgb(27, 30, 41)', titlebar: 'rgb(27, 30, 41)', dock: 'rgb(65, 204, 174)',
      primaryBg: 'rgb(65, 204, 174)', primaryText: 'rgb(16, 19, 26)', scheme: 'dark',
    });
    assert.deepEqual(await main.page.evaluate(() => [localStorage.getItem('kestrin_theme_mode'), localStorage.getItem('kestrin_accent')]),
      ['dark', 'mint']);
  });
});

test('a stored dark mode and accent are applied at start', async () => {
  const main = await open({ storage: { kestrin_theme_mode: 'dark', kestrin_accent: 'coral' } });
  const got = await main.page.evaluate(() => [document.documentElement.dataset.theme,
    getComputedStyle(document.getElementById('dock')).backgroundColor,
    getComputedStyle(document.body).backgroundColor]);
  assert.deepEqual(got, ['dark', 'rgb(255, 100, 100)', 'rgb(19, 21, 28)']);
  await main.close();
});

describe('text size', () => {
  let main;
  let page;
  const zoom = () => page.evaluate(() => {
    const app = document.querySelector('.app');
    return [app.style.zoom, app.style.width, app.style.height, document.documentElement.style.fontSize];
  });
  before(async () => { main = await open(); page = main.page; });
  after(() => main.close());

  test('14 px, the default, leaves the application container unzoomed', async () => {
    assert.deepEqual(await zoom(), ['', '', '', '14px']);
  });

  test('a larger size zooms the container and shrinks it to fill the window exactly', async () => {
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
  });

  test('the zoomed container follows a window resize', async () => {
    await page.evaluate(() => KS_SETTINGS.set({ fontSize: 15 }));
    await page.setViewportSize({ width: 1000, height: 700 });
    await page.waitForFunction(() => Math.abs(parseFloat(document.querySelector('.app').style.height) - 700 / 1.07) < 0.1);
  });

  test('going back to 14 px removes the zoom', async () => {
    await page.evaluate(() => KS_SETTINGS.set({ fontSize: 14 }));
    assert.deepEqual(await zoom(), ['', '', '', '14px']);
  });
});

describe('root font stack', () => {
  let main;
  before(async () => { main = await open(); });
  after(() => main.close());
  const cases = [
    ['Chinese with the system font', { language: 'zh-CN', fontFamily: 'system' }, /^"Kestrin Emoji", "SF Pro Text", "PingFang SC"/, 'zh-CN'],
    ['English', { language: 'en-US', fontFamily: 'system' }, /^"Kestrin Emoji", "Segoe UI", system-ui, -apple-system, "PingFang SC"/, 'en-US'],
    ['Chinese with 微软雅黑 chosen', { language: 'zh-CN', fontFamily: 'yahei' }, /^"Kestrin Emoji", "Microsoft YaHei", "PingFang SC", sans-serif, "SF Pro Text"/, 'zh-CN'],
    ['a font no longer offered falls back to the system stack', { language: 'zh-CN', fontFamily: 'removedFont' }, /^"Kestrin Emoji", "SF Pro Text"/, 'zh-CN'],
  ];
  test('the stack at start is the Chinese system stack', async () => {
    const [family, lang] = await main.page.evaluate(() => [document.documentElement.style.fontFamily, document.documentElement.lang]);
    assert.match(family, cases[0][2]);
    assert.equal(lang, 'zh-CN');
  });
  for (const [name, settings, family, lang] of cases) {
    test(name, async () => {
      const got = await main.page.evaluate((s) => {
        KS_SETTINGS.set(s);
        return [document.documentElement.style.fontFamily, document.documentElement.lang];
      }, settings);
      assert.match(got[0], family);
      assert.equal(got[1], lang);
    });
  }
});

describe('frame geometry at 1200 x 800', () => {
  let main;
  before(async () => { main = await open(); });
  after(() => main.close());
  const box = (sel) => main.page.$eval(sel, (e) => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.width, r.height].map(Math.round); });
  // [element, what is measured, picks [left, top, width, height] or derived values, expected]
  const cases = [
    ['#titlebar', 'spans the top, 72 px high', (b) => b, [0, 0, 1200, 72]],
    ['.left-rail', 'rail at 24, 88, 80 px wide', (b) => b.slice(0, 3), [24, 88, 80]],
    ['#dock', 'dock capsule at the top of the rail, 62 px wide', (b) => [b[1], b[2]], [88, 62]],
    ['.dock-item', 'dock items are 48 px squares', (b) => [b[2], b[3]], [48, 48]],
    ['#user-avatar', 'avatar 52 px, 16 px above the bottom', (b) => [b[2], b[3], b[1] + b[3]], [52, 52, 800 - 16]],
    ['#sub-sidebar', 'sidebar after the rail and a gap, 248 px wide', (b) => [b[0], b[2]], [24 + 80 + 16, 248]],
    ['#main-content', 'main card fills the rest to a 16 px margin', (b) => [b[0], b[0] + b[2], b[1] + b[3]], [120 + 248 + 16, 1200 - 16, 800 - 16]],
  ];
  for (const [sel, name, pick, want] of cases) {
    test(`${sel}: ${name}`, async () => {
      assert.deepEqual(pick(await box(sel)), want);
    });
  }
});
