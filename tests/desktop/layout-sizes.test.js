'use strict';
// The frame and the task list in the real host at the smallest window it allows and at
// 1200 × 800, with text sizes 12, 14 and 18: the same layout check as the browser's
// (tests/browser/layout-check.js) run by WebKitGTK, with the task list's widest toolbar
// (week period, "优先级排序", a 20-character project as tag filter).
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { HostProcess, xdotool, mainWindow, screenshot, tempDir } = require('./host-harness');
const { layoutFaults } = require('../browser/layout-check');

const SIZES = [[960, 640], [1200, 800]];
const LONG_PROJECT = '季度产品规划与跨部门协作推进事项汇总整理';
const REGIONS = ['#titlebar', '.left-rail', '#sub-sidebar', '.todo-toolbar', '.todo-quick', '.todo-list'];

// Seeds the data and the text size once, then reports the check's faults whenever the window
// has a new size (after two frames, once the layout has settled).
function script(fontSize) {
  return `(function () {
  if (!window.KS_BRIDGE || KS_BRIDGE.currentWindow().label !== 'main') return;
  var layoutFaults = ${layoutFaults.toString()};
  var name = ${JSON.stringify(LONG_PROJECT)};
  KS_SETTINGS.set({ fontSize: ${fontSize} });
  KS_ACTIONS.commit({
    todos: [{ id: 'a', title: '写周报并发给团队所有成员确认', date: KS_UTIL.fmtDate(new Date()), time: '09:00', tag: name },
      { id: 'b', title: '买菜', tag: '生活' }],
    mine: Object.assign({}, KS_STORE.field('mine'), { todoTags: ['工作', name, '生活'] }),
  }, { sync: false });
  KS_SHELL.go('todo');
  Object.assign(KS_MODULES.todo.state(), { view: 'week', scope: 'tag:' + name, tagFilter: name, sortMode: 'priority' });
  KS_MODULES.todo.refresh();
  var last = '';
  setInterval(function () {
    requestAnimationFrame(function () { requestAnimationFrame(function () {
      var size = innerWidth + 'x' + innerHeight;
      if (size === last) return;
      last = size;
      console.log('KS_TEST layout ' + JSON.stringify({ view: [innerWidth, innerHeight], zoom: KS_SETTINGS.zoomFactor(${fontSize}), faults: layoutFaults(${JSON.stringify(REGIONS)}) }));
    }); });
  }, 300);
})();`;
}

for (const fontSize of [12, 14, 18]) {
  test(`real host, text size ${fontSize}: frame and task list controls fit at 960×640 and 1200×800`, async () => {
    const dataDir = tempDir();
    const host = new HostProcess({ dataDir, script: script(fontSize) });
    try {
      const wid = await mainWindow(host);
      for (const [w, h] of SIZES) {
        xdotool('windowsize', wid, w, h);
        const r = await host.report('layout', (v) => v.view[0] === w && v.view[1] === h);
        screenshot(path.join(dataDir, `host-${w}x${h}-${fontSize}.png`));
        assert.deepStrictEqual(r.faults, [], `${w}×${h}, text size ${fontSize}`);
      }
      console.log(`host screenshots in ${dataDir}`);
    } finally {
      await host.stop();
    }
  });
}
