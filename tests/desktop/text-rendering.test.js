'use strict';
// Chinese text in the real host is drawn with real glyphs, not with missing-glyph boxes.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { HostProcess, mainWindow, screenshot, tempDir, sleep } = require('./host-harness');

// The main page draws each Chinese character of its visible text on a canvas in the font its
// element uses. Missing glyphs are all drawn as the same box, so fewer distinct drawings than
// distinct characters means boxes.
const GLYPHS = `(function () {
  var B = window.KS_BRIDGE;
  if (!B || B.currentWindow().label !== 'main') return;
  function cjkTextNodes() {
    var walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT), out = [], node;
    while ((node = walker.nextNode())) {
      if (/[\\u4e00-\\u9fff]/.test(node.nodeValue) && node.parentElement.getClientRects().length) out.push(node);
    }
    return out;
  }
  function drawing(ch, font) {
    var canvas = document.createElement('canvas');
    canvas.width = 64; canvas.height = 64;
    var g = canvas.getContext('2d');
    g.font = font;
    g.fillText(ch, 8, 44);
    return Array.prototype.join.call(g.getImageData(0, 0, 64, 64).data, '');
  }
  setTimeout(function check() {
    var nodes = cjkTextNodes();
    if (!nodes.length) return setTimeout(check, 200);
    var chars = {}, drawings = {};
    nodes.forEach(function (n) {
      var font = '16px ' + getComputedStyle(n.parentElement).fontFamily;  // one size: boxes then match
      Array.from(n.nodeValue).forEach(function (ch) {
        if (!/[\\u4e00-\\u9fff]/.test(ch) || chars[ch] || Object.keys(chars).length >= 24) return;
        chars[ch] = true;
        drawings[drawing(ch, font)] = true;
      });
    });
    console.log('KS_TEST glyphs ' + JSON.stringify({ chars: Object.keys(chars).join(''),
      distinct: Object.keys(drawings).length, family: getComputedStyle(document.body).fontFamily }));
  }, 300);
})();`;

test('fontconfig has a font for Chinese', () => {
  const families = execFileSync('fc-list', [':lang=zh-cn', 'family'], { encoding: 'utf8' }).trim();
  assert.ok(families, 'no installed font covers Chinese (scripts/setup.sh installs fonts-noto-cjk)');
});

test('the main window draws its Chinese text with real glyphs', async (t) => {
  const host = new HostProcess({ script: GLYPHS });
  try {
    const glyphs = await host.report('glyphs');
    t.diagnostic(`${glyphs.chars.length} characters, ${glyphs.distinct} distinct drawings; body font ${glyphs.family}`);
    assert.ok(glyphs.chars.length >= 4, `too little Chinese text found: ${glyphs.chars}`);
    assert.strictEqual(glyphs.distinct, glyphs.chars.length, `characters drawn alike (boxes): ${glyphs.chars}`);
    await mainWindow(host);
    await sleep(500);
    const file = screenshot(path.join(process.env.KESTRIN_SCREENSHOT_DIR || tempDir(), 'host-chinese-text.png'));
    t.diagnostic(`screenshot: ${file}`);
  } finally {
    await host.stop();
  }
});
