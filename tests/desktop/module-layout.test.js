'use strict';
// The real host at its smallest window (960 × 640) with the largest text size, in the light
// and the dark theme: the frame, the pomodoro timer and the notes pass the browser's layout
// check (tests/browser/layout-check.js) as WebKitGTK lays them out, primary actions included;
// and an emoji that the text fonts also draw as a monochrome outline (😀) is drawn in colour.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { HostProcess, xdotool, mainWindow, geometry, screenshot, tempDir } = require('./host-harness');
const { layoutFaults } = require('../browser/layout-check');
const { decode } = require('../browser/png');

const FRAME = ['#titlebar', '.left-rail'];
const STEPS = [
  { module: 'pomodoro', regions: FRAME.concat(['#main-content']), primary: ['.pomo-primary', '.pomo-finish', '.pomo-mode'] },
  { module: 'memo', regions: FRAME.concat(['#main-content']), primary: ['.mq-add', '.mcat-new'], cards: ['.mcard', '.mcat-item'] },
];
const STEP_MS = 4000; // time for the test to take its screenshot before the next module shows
const LINK_TITLE = 'https://example.com/reports/2026/quarterly-review-of-customer-visits-final';

// Seeds notes and the look, then shows each module in turn and reports the check's faults.
function script(theme, fontSize) {
  return `(function () {
  if (!window.KS_BRIDGE || KS_BRIDGE.currentWindow().label !== 'main') return;
  var layoutFaults = ${layoutFaults.toString()};
  var steps = ${JSON.stringify(STEPS)};
  KS_THEME.setMode(${JSON.stringify(theme)});
  KS_SETTINGS.set({ fontSize: ${fontSize} });
  var now = Date.now();
  KS_ACTIONS.commit({ memos: [
    { id: 'e1', title: '😀 周会 🎉', body: '😀😀😀', created: now, updated: now },
    { id: 'e2', title: ${JSON.stringify(LINK_TITLE)}, body: '', created: now - 1000, updated: now - 1000 },
  ] }, { sync: false });
  function emojiBox() {
    var span = document.querySelector('.mcard[data-id="e1"] .mcard-title span');
    if (!span || !span.firstChild) return null;
    var range = document.createRange();
    range.setStart(span.firstChild, 0);
    range.setEnd(span.firstChild, 2);
    var r = range.getBoundingClientRect();
    // Under the text-size zoom an engine may report boxes in the zoomed subtree's own pixels.
    var z = KS_SETTINGS.zoomFactor(${fontSize}), s = span.getBoundingClientRect().width / span.offsetWidth;
    var k = Math.abs(z - 1) < 0.001 || Math.abs(s - z) < Math.abs(s - 1) ? 1 : z;
    return { left: r.left * k, top: r.top * k, width: r.width * k, height: r.height * k };
  }
  var i = 0;
  function next() {
    if (innerWidth !== 960 || innerHeight !== 640) return setTimeout(next, 200);
    var step = steps[i % steps.length];
    KS_SHELL.go(step.module).then(function () { setTimeout(function () { requestAnimationFrame(function () { requestAnimationFrame(function () {
      console.log('KS_TEST layout ' + JSON.stringify({ step: i, module: step.module,
        faults: layoutFaults({ regions: step.regions, primary: step.primary, cards: step.cards }),
        emoji: step.module === 'memo' ? emojiBox() : null }));
      i++;
      setTimeout(next, ${STEP_MS});
    }); }); }, 300); });
  }
  next();
})();`;
}

// Pixels of a warm colour (the emoji's yellow face) in a box of the screenshot.
function colourPixels(img, box) {
  let n = 0;
  for (let y = Math.floor(box.top); y < box.top + box.height; y++) {
    for (let x = Math.floor(box.left); x < box.left + box.width; x++) {
      const [r, g, b] = img.pixel(x, y);
      if (r > 180 && g > 120 && b < 110 && r - b > 100) n++;
    }
  }
  return n;
}

for (const theme of ['light', 'dark']) {
  test(`real host at 960×640, text size 18, ${theme}: frame, pomodoro and notes pass the layout check; 😀 is drawn in colour`, async (t) => {
    const dataDir = tempDir();
    const host = new HostProcess({ dataDir, script: script(theme, 18) });
    try {
      const wid = await mainWindow(host);
      xdotool('windowsize', wid, 960, 640);
      for (const [n, step] of STEPS.entries()) {
        const r = await host.report('layout', (v) => v.step === n, 30000);
        const shot = path.join(dataDir, `host-960x640-18-${theme}-${step.module}.png`);
        screenshot(`PNG24:${shot}`);
        assert.deepStrictEqual(r.faults, [], `${step.module}, ${theme}`);
        if (r.emoji) {
          const g = geometry(wid);
          const box = { left: g.x + r.emoji.left, top: g.y + r.emoji.top, width: r.emoji.width, height: r.emoji.height };
          const warm = colourPixels(decode(fs.readFileSync(shot)), box);
          t.diagnostic(`😀 box ${JSON.stringify(box)}: ${warm} warm pixels`);
          assert.ok(warm >= 20, `😀 is drawn without colour (${warm} warm pixels in its box)`);
        }
      }
      t.diagnostic(`host screenshots in ${dataDir}`);
    } finally {
      await host.stop();
    }
  });
}
