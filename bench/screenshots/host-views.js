'use strict';
// Pictures of every built view as the real host paints it, at the smallest window (960 × 640)
// with the largest text size (18) and at 1200 × 800 with the default (14), for a look by eye:
// Chinese text drawn with real glyphs, nothing cut off or overlapping. Run inside the private
// desktop:
//   bash scripts/with-desktop.sh node bench/screenshots/host-views.js [output folder]
// Also prints the layout check's faults per view (the same check as the layout tests).
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { HostProcess, xdotool, mainWindow, tempDir } = require('../../tests/desktop/host-harness');
const { layoutFaults } = require('../../tests/browser/layout-check');

const out = path.resolve(process.argv[2] || 'host-screenshots');
const VIEWS = ['todo', 'calendar', 'memo', 'matrix', 'pomodoro', 'checkin', 'countdown', 'trash', 'exportdata'];
// Overlays cover the frame by design, so the layout check is not run on them.
const OVERLAYS = {
  'avatar-menu': 'function () { KS_AVATAR.open(); }',
  login: 'function () { KS_AVATAR.close(); KS_LOGIN.open(); }',
  'memo-details': 'function () { KS_LOGIN.close(); KS_SHELL.go("memo"); document.querySelector(".me-details").click(); }',
};
const REGIONS = ['#titlebar', '.left-rail', '#sub-sidebar', '#main'];
const SIZES = [[960, 640, 18], [1200, 800, 14]];

// Waits for the frame, seeds a few tasks, then shows each view and overlay in turn: it reports
// one (with the layout faults) once painted and settled, and moves on after a pause long enough
// for the picture to be taken.
const STEPS = [...VIEWS, ...Object.keys(OVERLAYS)];
const pageScript = (fontSize) => `(function () {
  if (!window.KS_BRIDGE || KS_BRIDGE.currentWindow().label !== 'main') return;
  var layoutFaults = ${layoutFaults.toString()};
  var steps = ${JSON.stringify(STEPS)};
  var overlays = { ${Object.entries(OVERLAYS).map(([k, f]) => `${JSON.stringify(k)}: ${f}`).join(', ')} };
  function show(i) {
    if (i >= steps.length) return;
    var what = steps[i];
    KS_SHELL.go(overlays[what] ? 'todo' : what);
    if (overlays[what]) overlays[what]();
    requestAnimationFrame(function () { requestAnimationFrame(function () { setTimeout(function () {
      console.log('KS_TEST shown ' + JSON.stringify({ what: what, faults: overlays[what] ? null : layoutFaults(${JSON.stringify(REGIONS)}) }));
      setTimeout(function () { show(i + 1); }, 1500);
    }, 400); }); });
  }
  KS_SHELL.started.then(function () {
    KS_SETTINGS.set({ fontSize: ${fontSize} });
    var today = KS_UTIL.fmtDate(new Date());
    KS_ACTIONS.commit({ todos: [
      { id: 's1', title: '整理季度计划并发给团队确认', date: today, time: '09:30', priority: 'high' },
      { id: 's2', title: '买菜：西红柿、鸡蛋、青菜', date: today },
      { id: 's3', title: '给妈妈打电话', done: true, date: today },
    ], memos: [{ id: 'n1', title: '周会记录', created: Date.now(), body: Array.from({ length: 300 }, function (_, i) {
      return '第' + (i + 1) + '条：讨论下季度的发布节奏，确认测试与文档的负责人。';
    }).join('\\n') }] }, { sync: false });
    setTimeout(function () { show(0); }, 1500);  // the window gets its size meanwhile
  });
})();`;

async function shootAll(width, height, fontSize) {
  const host = new HostProcess({ dataDir: tempDir(), script: pageScript(fontSize) });
  const summary = [];
  try {
    const wid = await mainWindow(host);
    xdotool('windowmove', '--sync', wid, 0, 0);
    xdotool('windowsize', '--sync', wid, width, height);
    for (const what of STEPS) {
      const shown = await host.report('shown', (v) => v.what === what, 30000);
      const file = path.join(out, `host-${what}-${width}x${height}-${fontSize}.png`);
      execFileSync('import', ['-window', wid, `PNG24:${file}`]);
      const faults = shown.faults === null ? 'overlay' : shown.faults.length ? JSON.stringify(shown.faults) : 'no layout faults';
      summary.push(`${path.basename(file)}: ${faults}`);
    }
  } finally {
    await host.stop();
  }
  return summary;
}

(async () => {
  fs.mkdirSync(out, { recursive: true });
  for (const [w, h, size] of SIZES) for (const line of await shootAll(w, h, size)) console.log(line);
})().catch((e) => { console.error(e); process.exit(1); });
