'use strict';
// Pictures of the main window as the real host paints it, in light and in dark mode, for a
// look by eye against the design tokens. Run inside the private desktop:
//   bash bench/screenshots/take-host-screenshots.sh [output folder]
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { HostProcess, xdotool, mainWindow, waitUntil, tempDir, sleep } = require('../../tests/desktop/host-harness');
const { decode, distinctColours } = require('../../tests/browser/png');

const out = path.resolve(process.argv[2] || 'host-screenshots');

// Puts the page into the wanted mode the way a restart would (stored mode, fresh load),
// then reports once the frame has started.
const pageScript = (mode) => `(function () {
  var B = window.KS_BRIDGE;
  if (!B || B.currentWindow().label !== 'main') return;
  if (KS_THEME.mode() !== ${JSON.stringify(mode)}) { KS_THEME.setMode(${JSON.stringify(mode)}); location.reload(); return; }
  var wait = setInterval(function () {
    if (!/platform-/.test(document.body.className)) return;
    clearInterval(wait);
    console.log('KS_TEST ready ' + JSON.stringify(document.documentElement.getAttribute('data-theme')));
  }, 100);
})();`;

async function shoot(mode) {
  const host = new HostProcess({ dataDir: tempDir(), script: pageScript(mode) });
  try {
    const theme = await host.report('ready');
    if (theme !== mode) throw new Error(`page came up in ${theme} mode`);
    const wid = await mainWindow(host);
    xdotool('windowmove', '--sync', wid, 0, 0);
    xdotool('windowraise', wid);
    const file = path.join(out, `host-main-${mode}.png`);
    await waitUntil(() => {
      execFileSync('import', ['-window', wid, `PNG24:${file}`]);
      return distinctColours(decode(fs.readFileSync(file))) > 20;
    }, 15000, 'the window to be painted');
    await sleep(500);  // let the entrance transitions finish
    execFileSync('import', ['-window', wid, `PNG24:${file}`]);
    console.log(file);
  } finally {
    await host.stop();
  }
}

(async () => {
  fs.mkdirSync(out, { recursive: true });
  for (const mode of ['light', 'dark']) await shoot(mode);
})().catch((e) => { console.error(e); process.exit(1); });
