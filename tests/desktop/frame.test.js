'use strict';
// The main page's frame and title bar in the real host: what WebKitGTK paints, and what the
// title bar's drag region and buttons do to the real window under the test window manager.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { HostProcess, xdotool, pointTo, click, drag, geometry, waitUntil, mainWindow, tempDir, sleep } = require('./host-harness');
const { decode, distinctColours } = require('../browser/png');

// The main page reports the title bar's state whenever it changes: window-button and pin
// looks, the stored pin flag, the theme, and the centres of the controls in page pixels.
const WATCH = `(function () {
  var B = window.KS_BRIDGE;
  if (!B || B.currentWindow().label !== 'main') return;
  function el(id) { return document.getElementById(id); }
  function iconOf(node, names, size) {
    var drawn = document.createElement('span');
    for (var i = 0; i < names.length; i++) {
      drawn.innerHTML = KS_UI.icon(names[i], size);
      if (node.innerHTML === drawn.innerHTML) return names[i];
    }
    return node.innerHTML ? 'other' : '';
  }
  function centre(node) {
    var r = node.getBoundingClientRect();
    return r.width ? [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)] : null;
  }
  var POINTS = ['win-min', 'win-max', 'win-close', 'tb-pin', 'tb-refresh', 'tb-appearance', 'tb-sync', 'mac-close'];
  function state() {
    var max = el('win-max'), pin = el('tb-pin'), bar = el('titlebar').getBoundingClientRect();
    var points = {};
    POINTS.forEach(function (id) { points[id] = centre(el(id)); });
    return {
      theme: document.documentElement.getAttribute('data-theme'),
      platform: document.body.className.match(/platform-\\w+/g),
      maxIcon: iconOf(max, ['winMax', 'winRestore'], 14), maxTitle: max.title,
      pinned: pin.classList.contains('active'), pinTitle: pin.title,
      stored: localStorage.getItem('kestrin_win_pinned'),
      appearance: el('tb-appearance').title,
      points: points, bar: [Math.round(bar.width), Math.round(bar.height)],
      view: [innerWidth, innerHeight],
    };
  }
  var last = '';
  setInterval(function () {
    if (!window.KS_UI || !/platform-/.test(document.body.className)) return;
    var s = JSON.stringify(state());
    if (s !== last) { last = s; console.log('KS_TEST state ' + s); }
  }, 100);
})();`;

async function start(dataDir = tempDir(), extra = '') {
  const host = new HostProcess({ dataDir, script: WATCH + extra });
  await host.report('state');
  const wid = await mainWindow(host);
  return { host, wid, dataDir };
}

function current(host) {
  const all = host.reports.filter((r) => r.word === 'state');
  return all[all.length - 1].value;
}

// Waits until the page's latest reported state satisfies `pred`.
function stateWhere(host, pred, what, ms = 5000) {
  return waitUntil(() => { const s = current(host); return pred(s) && s; }, ms, what);
}

// Screen position of a control, from the page's report and the window's current position.
function screenPoint(host, wid, id) {
  const p = current(host).points[id];
  assert.ok(p, `${id} is laid out`);
  const g = geometry(wid);
  return [g.x + p[0], g.y + p[1]];
}

function netState(wid) {
  const out = execFileSync('xprop', ['-id', wid, '_NET_WM_STATE'], { encoding: 'utf8' });
  return new Set(out.match(/_NET_WM_STATE_\w+/g) || []);
}
const maximised = (wid) => netState(wid).has('_NET_WM_STATE_MAXIMIZED_VERT') && netState(wid).has('_NET_WM_STATE_MAXIMIZED_HORZ');
const above = (wid) => netState(wid).has('_NET_WM_STATE_ABOVE');
const iconic = (wid) => /Iconic/.test(execFileSync('xprop', ['-id', wid, 'WM_STATE'], { encoding: 'utf8' }));

// A picture of the window as X shows it. Paint lags the page's state a little (the first
// paint after the load, a repaint after a theme switch), so this retakes the picture until
// `settled` holds or time runs out, and hands back the last one for the checks.
async function capture(wid, file, settled) {
  xdotool('windowraise', wid);
  const g = geometry(wid);
  pointTo(g.x + g.width + 20, g.y + 300);  // no hover look and no tooltip in the picture
  const end = Date.now() + 15000;
  for (;;) {
    execFileSync('import', ['-window', wid, `PNG24:${file}`]);
    const img = decode(fs.readFileSync(file));
    if (settled(img) || Date.now() > end) return img;
    await sleep(200);
  }
}

const rgb = (hex) => [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
// Points of the 1200 x 800 window in padding areas, so module content never covers them,
// and clear of the dock's shadow (WebKit's blur reaches a little further than Chromium's).
const PROBES = {
  'title bar': [600, 10], 'title bar bottom row': [600, 71], 'workspace below the title bar': [600, 74],
  'workspace left padding': [12, 600], 'dock capsule left edge': [33, 240], 'dock capsule right edge': [94, 240],
  'card or sidebar padding': [126, 700], 'main card right padding': [1175, 700],
};
const TOKENS = {
  light: { card: '#FFFFFF', window: '#F2F4F7' },
  dark: { card: '#1B1E29', window: '#13151C' },
};
const ACCENT = '#5900FE';
function expected(mode) {
  const t = TOKENS[mode];
  return {
    'title bar': t.card, 'title bar bottom row': t.card, 'workspace below the title bar': t.window,
    'workspace left padding': t.window, 'dock capsule left edge': ACCENT, 'dock capsule right edge': ACCENT,
    'card or sidebar padding': t.card, 'main card right padding': t.card,
  };
}

// Makes the secondary sidebar overflow so that its scroll bar shows, once start-up has
// re-mounted the task list.
const OVERFLOWING_SIDEBAR = `(function () {
  if (!window.KS_BRIDGE || KS_BRIDGE.currentWindow().label !== 'main') return;
  KS_SHELL.started.then(function () {
    var side = document.getElementById('sub-sidebar');
    side.hidden = false;
    for (var i = 0; i < 80; i++) side.appendChild(document.createElement('div')).textContent = '行 ' + i;
  });
})();`;

test('WebKitGTK paints the frame in light mode and, after the appearance button, in dark mode', async () => {
  const { host, wid, dataDir } = await start(tempDir(), OVERFLOWING_SIDEBAR);
  try {
    const s = current(host);
    assert.deepStrictEqual(s.platform, ['platform-win']);
    assert.strictEqual(s.points['mac-close'], null, 'the macOS buttons are not shown');
    assert.deepStrictEqual(s.bar, [1200, 72]);
    for (const mode of ['light', 'dark']) {
      if (mode === 'dark') {
        await click(...screenPoint(host, wid, 'tb-appearance'));
        await stateWhere(host, (v) => v.theme === 'dark' && v.appearance === '切换到浅色模式', 'dark mode');
      }
      const want = Object.entries(expected(mode)).map(([name, hex]) => [name, PROBES[name], rgb(hex)]);
      const img = await capture(wid, path.join(dataDir, `frame-${mode}.png`),
        (shot) => want.every(([, at, colour]) => shot.pixel(...at).slice(0, 3).join() === colour.join()));
      assert.deepStrictEqual([img.width, img.height], [1200, 800]);
      assert.ok(distinctColours(img) > 20, `${mode}: the window is not blank`);
      for (const [name, at, colour] of want) {
        assert.deepStrictEqual(img.pixel(...at).slice(0, 3), colour, `${mode}: ${name} at ${at}`);
      }
      // The dock capsule is 62 px wide: just outside it the shadow shows, not the accent.
      assert.notDeepStrictEqual(img.pixel(96, 240).slice(0, 3), rgb(ACCENT), `${mode}: the dock ends at x 95`);
      // The sidebar's scroll bar runs along its right edge but stays inside the rounded corner.
      assert.notDeepStrictEqual(img.pixel(365, 200).slice(0, 3), rgb(TOKENS[mode].card), `${mode}: the scroll bar shows`);
      assert.deepStrictEqual(img.pixel(366, 90).slice(0, 3), rgb(TOKENS[mode].window), `${mode}: the sidebar's corner stays round`);
    }
  } finally {
    await host.stop();
  }
});

test('the drag region moves the window; presses on buttons do not', async () => {
  const { host, wid } = await start();
  try {
    xdotool('windowmove', '--sync', wid, 200, 40);
    const before = geometry(wid);
    // The empty middle of the title bar, then the sync label's text: both are drag regions.
    await drag(before.x + 600, before.y + 36, -150, 70);
    const moved = await waitUntil(() => {
      const g = geometry(wid);
      return g.x !== before.x && g;
    }, 3000, 'the window to follow the drag');
    assert.deepStrictEqual([moved.x - before.x, moved.y - before.y], [-150, 70]);
    assert.deepStrictEqual([moved.width, moved.height], [1200, 800]);

    const label = screenPoint(host, wid, 'tb-sync');
    await drag(label[0], label[1], 60, -50);
    const again = await waitUntil(() => {
      const g = geometry(wid);
      return g.x !== moved.x && g;
    }, 3000, 'a drag on the sync label to move the window');
    assert.deepStrictEqual([again.x - moved.x, again.y - moved.y], [60, -50]);

    // A press on a button, moved off and released elsewhere: no move and no click.
    const themeBefore = current(host).theme;
    for (const id of ['tb-appearance', 'tb-pin', 'win-max']) {
      const [x, y] = screenPoint(host, wid, id);
      await drag(x, y, 120, 80);
      assert.deepStrictEqual(geometry(wid), again, `pressing ${id} leaves the window in place`);
    }
    await sleep(300);
    const s = current(host);
    assert.deepStrictEqual([s.theme, s.pinned, s.maxTitle], [themeBefore, false, '最大化']);
    assert.ok(!maximised(wid));
  } finally {
    await host.stop();
  }
});

test('window buttons and a double click on the title bar minimise, maximise and restore', async () => {
  const { host, wid } = await start();
  try {
    const normal = geometry(wid);
    const isMax = (v) => v.maxIcon === 'winRestore' && v.maxTitle === '还原';
    const isNormal = (v) => v.maxIcon === 'winMax' && v.maxTitle === '最大化';
    assert.ok(isNormal(current(host)), JSON.stringify(current(host)));

    await click(...screenPoint(host, wid, 'win-max'));
    await waitUntil(() => maximised(wid), 5000, 'the maximise button to maximise');
    await stateWhere(host, isMax, 'the restore icon and title');
    const big = geometry(wid);
    assert.ok(big.width > normal.width && big.height > normal.height, `maximised to ${big.width}x${big.height}`);

    await click(...screenPoint(host, wid, 'win-max'));
    await waitUntil(() => !maximised(wid), 5000, 'the restore button to restore');
    await stateWhere(host, isNormal, 'the maximise icon and title');
    assert.deepStrictEqual([geometry(wid).width, geometry(wid).height], [normal.width, normal.height]);

    // One double click toggles exactly once, each way: the host's drag handler and the
    // title bar's own handler must not both act on it.
    for (const [want, look] of [[true, isMax], [false, isNormal]]) {
      const g = geometry(wid);
      await click(g.x + 600, g.y + 36, 2);
      await waitUntil(() => maximised(wid) === want, 5000, `a double click to ${want ? 'maximise' : 'restore'}`);
      await stateWhere(host, look, 'the maximise button to follow the double click');
      await sleep(800);
      assert.strictEqual(maximised(wid), want, 'still toggled once after the double click settled');
    }

    await click(...screenPoint(host, wid, 'win-min'));
    await waitUntil(() => iconic(wid), 5000, 'the minimise button to minimise');
    assert.strictEqual(host.proc.exitCode, null);
    xdotool('windowactivate', '--sync', wid);
    await waitUntil(() => !iconic(wid) && geometry(wid).mapped, 5000, 'the window to come back');
  } finally {
    await host.stop();
  }
});

test('the pin keeps the window on top across a restart; close hides to the tray', async () => {
  const dataDir = tempDir();
  let run = await start(dataDir);
  try {
    assert.ok(!above(run.wid));
    assert.deepStrictEqual([current(run.host).pinned, current(run.host).pinTitle], [false, '窗口置顶']);
    await click(...screenPoint(run.host, run.wid, 'tb-pin'));
    await stateWhere(run.host, (v) => v.pinned && v.pinTitle === '取消置顶' && v.stored === '1', 'the pin to be drawn active');
    await waitUntil(() => above(run.wid), 5000, 'the window to be kept above');
    process.kill(run.host.proc.pid, 'SIGTERM');
    assert.strictEqual((await run.host.exited).code, 0);

    run = await start(dataDir);
    await stateWhere(run.host, (v) => v.pinned && v.pinTitle === '取消置顶', 'the pin restored at start');
    await waitUntil(() => above(run.wid), 5000, 'the restarted window to be kept above');

    await click(...screenPoint(run.host, run.wid, 'tb-pin'));
    await stateWhere(run.host, (v) => !v.pinned && v.pinTitle === '窗口置顶' && v.stored === '0', 'the pin to be released');
    await waitUntil(() => !above(run.wid), 5000, 'the window to leave the top layer');

    await click(...screenPoint(run.host, run.wid, 'win-close'));
    await waitUntil(() => !geometry(run.wid).mapped, 5000, 'the close button to hide the window');
    await sleep(500);
    assert.strictEqual(run.host.proc.exitCode, null, 'the process keeps running');
    xdotool('key', 'alt+h');
    await waitUntil(() => geometry(run.wid).mapped, 5000, 'Alt+H to bring the window back');
  } finally {
    await run.host.stop();
  }
});

test('a press and release with no pause on the title bar leaves the next click to the page', async () => {
  const { host, wid } = await start();
  try {
    const g = geometry(wid);
    pointTo(g.x + 600, g.y + 36);
    xdotool('click', 1);
    await sleep(1000);
    await click(...screenPoint(host, wid, 'tb-appearance'));
    await stateWhere(host, (v) => v.theme === 'dark', 'the next click to reach the appearance button');
  } finally {
    await host.stop();
  }
});
