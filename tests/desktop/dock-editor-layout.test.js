'use strict';
// The real host at its smallest window (960 × 640) with the largest text size, in the light
// and the dark theme: a dock of seven entries shows every one whole; the task editor keeps its
// head and "保存" in view and its date picker opens whole; a dock of every module scrolls with a
// visible bar and brings each entry whole into view. The browser's layout check
// (tests/browser/layout-check.js) as WebKitGTK lays the page out.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { HostProcess, xdotool, mainWindow, screenshot, tempDir } = require('./host-harness');
const { layoutFaults } = require('../browser/layout-check');

const SEVEN = ['todo', 'calendar', 'memo', 'matrix', 'pomodoro', 'countdown', 'checkin'];
const ALL = SEVEN.concat(['themeline', 'quote', 'trace', 'course']);
const EDITOR = ['.modal .modal-x', '.modal .modal-foot .btn.primary'];
const STEPS = [
  { name: 'dock', dock: SEVEN, regions: ['#titlebar', '.left-rail'], primary: ['#dock .dock-item'] },
  { name: 'editor', editor: true, regions: ['.modal'], primary: EDITOR },
  { name: 'date-picker', picker: 'date', regions: ['.modal-head', '.modal-foot'], primary: ['.te-bubble'].concat(EDITOR) },
  { name: 'long-dock', dock: ALL, closeEditor: true, regions: ['#titlebar', '.left-rail'], primary: [] },
];
const STEP_MS = 4000; // time for the test to take its screenshot before the next step

function script(theme, fontSize) {
  return `(function () {
  if (!window.KS_BRIDGE || KS_BRIDGE.currentWindow().label !== 'main') return;
  var layoutFaults = ${layoutFaults.toString()};
  var steps = ${JSON.stringify(STEPS)};
  KS_THEME.setMode(${JSON.stringify(theme)});
  KS_SETTINGS.set({ fontSize: ${fontSize} });
  KS_SHELL.go('todo');
  // Every entry of a scrolling dock, scrolled into view, lies whole inside the dock.
  function dockReach() {
    var dock = document.getElementById('dock');
    var box = dock.getBoundingClientRect();
    var hidden = Array.prototype.filter.call(dock.children, function (b) {
      b.scrollIntoView({ block: 'nearest' });
      var r = b.getBoundingClientRect();
      return r.top < box.top - 0.5 || r.bottom > box.bottom + 0.5 || r.left < box.left - 0.5 || r.right > box.right + 0.5;
    }).map(function (b) { return b.textContent; });
    dock.scrollTop = 0;
    return { scrolls: dock.scrollHeight > dock.clientHeight + 1, bar: dock.offsetWidth - dock.clientWidth, hidden: hidden };
  }
  var i = 0;
  function next() {
    if (innerWidth !== 960 || innerHeight !== 640) return setTimeout(next, 200);
    var step = steps[i];
    if (!step) return;
    if (step.closeEditor) document.querySelectorAll('#modal-root > *').forEach(function (m) { m.remove(); });
    if (step.dock) KS_SHELL.setDockIds(step.dock);
    if (step.editor) KS_MODULES.todo.create({});
    if (step.picker) document.querySelector('[data-act="bubble-' + step.picker + '"]').click();
    setTimeout(function () { requestAnimationFrame(function () { requestAnimationFrame(function () {
      console.log('KS_TEST layout ' + JSON.stringify({ step: i, name: step.name,
        faults: layoutFaults({ regions: step.regions, primary: step.primary }),
        dock: step.dock ? dockReach() : null }));
      i++;
      setTimeout(next, ${STEP_MS});
    }); }); }, 300);
  }
  next();
})();`;
}

for (const theme of ['light', 'dark']) {
  test(`real host at 960×640, text size 18, ${theme}: every dock entry shows whole, the task editor keeps 保存 in view and its date picker opens whole`, async (t) => {
    const dataDir = tempDir();
    const host = new HostProcess({ dataDir, script: script(theme, 18) });
    try {
      const wid = await mainWindow(host);
      xdotool('windowsize', wid, 960, 640);
      for (const [n, step] of STEPS.entries()) {
        const r = await host.report('layout', (v) => v.step === n, 30000);
        screenshot(`PNG24:${path.join(dataDir, `host-960x640-18-${theme}-${step.name}.png`)}`);
        t.diagnostic(`${step.name}: ${JSON.stringify(r.dock)}`);
        assert.deepStrictEqual(r.faults, [], `${step.name}, ${theme}`);
        if (step.dock === SEVEN) assert.deepStrictEqual(r.dock, { scrolls: false, bar: 0, hidden: [] });
        if (step.dock === ALL) {
          assert.strictEqual(r.dock.scrolls, true);
          assert.ok(r.dock.bar > 0, 'the scrolling dock shows its bar');
          assert.deepStrictEqual(r.dock.hidden, []);
        }
      }
      t.diagnostic(`host screenshots in ${dataDir}`);
    } finally {
      await host.stop();
    }
  });
}
