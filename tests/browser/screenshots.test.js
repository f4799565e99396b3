'use strict';
// Screenshots of the main window in light and dark mode, checked against the design tokens
// at known points of the frame. Set KS_SHOTS_DIR to keep the pictures for a look by eye:
//   KS_SHOTS_DIR=/tmp/shots node --test tests/browser/screenshots.test.js
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { useMainPage } = require('./main-page');
const { decode, distinctColours } = require('./png');

const { openMain } = useMainPage();

const hex = (h) => [1, 3, 5].map((i) => parseInt(h.slice(i, i + 2), 16));
// Points of a 1200 x 800 window and the token each must show; each lies in a padding
// area, so whatever a module draws does not cover it.
const PROBES = {
  window: [12, 400],        // workspace left padding
  titlebar: [600, 10],      // above the title bar's buttons
  sidebar: [126, 700],      // left padding of the secondary sidebar card
  card: [390, 700],         // left padding of the main card
  dock: [36, 240],          // left padding of the dock capsule
};
const EXPECT = {
  light: { window: '#F2F4F7', titlebar: '#FFFFFF', sidebar: '#FFFFFF', card: '#FFFFFF' },
  dark: { window: '#13151C', titlebar: '#1B1E29', sidebar: '#1B1E29', card: '#1B1E29' },
};

for (const [mode, accent, dockHex] of [['light', 'violet', '#5900FE'], ['dark', 'sky', '#5BC0FF']]) {
  test(`screenshot in ${mode} mode matches the tokens`, async () => {
    const main = await openMain({
      storage: { kestrin_theme_mode: mode, kestrin_accent: accent },
      ready: () => window.KS_SHELL && KS_SHELL.getCurrent() === 'todo',
    });
    const { page } = main;
    await page.waitForTimeout(300);
    const png = await page.screenshot();
    if (process.env.KS_SHOTS_DIR) {
      fs.mkdirSync(process.env.KS_SHOTS_DIR, { recursive: true });
      fs.writeFileSync(path.join(process.env.KS_SHOTS_DIR, `main-${mode}.png`), png);
    }
    const img = decode(png);
    assert.deepEqual([img.width, img.height], [1200, 800]);
    assert.ok(distinctColours(img) > 20, 'the window is not blank');
    const want = { ...EXPECT[mode], dock: dockHex };
    for (const [name, [x, y]] of Object.entries(PROBES)) {
      assert.deepEqual(img.pixel(x, y).slice(0, 3), hex(want[name]), `${mode} ${name} at ${x},${y}`);
    }
    await main.close();
  });
}
