'use strict';
// The English interface in the real host: switching through the language setting turns the
// dock and the frame English while a task titled like a dock entry keeps its title, a relative
// time reads the English way, Chinese comes back whole, and the choice survives a restart with
// no Chinese left after the first paint. A screenshot at the smallest window with the largest
// text is kept for looking at.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { HostProcess, xdotool, mainWindow, screenshot, tempDir } = require('./host-harness');
const { chineseLeft } = require('../browser/i18n-scan');

const SHOT_MS = 3000; // time for the test to take its screenshot

const PRELUDE = `
  if (!window.KS_BRIDGE || KS_BRIDGE.currentWindow().label !== 'main') return;
  var chineseLeft = ${chineseLeft.toString()};
  function report(word, value) { console.log('KS_TEST ' + word + ' ' + JSON.stringify(value)); }
  function frames(fn) { requestAnimationFrame(function () { requestAnimationFrame(fn); }); }
  function look() {
    return {
      lang: KS_I18N.lang,
      dock: Array.from(document.querySelectorAll('#dock .dock-label'), function (x) { return x.textContent; }),
      task: (document.querySelector('.tc-title') || {}).textContent,
      toast: document.getElementById('toast').textContent,
      left: chineseLeft().map(function (x) { return x[0] + ' ' + x[1]; }),
    };
  }`;

function switching() {
  return `(function () {${PRELUDE}
  KS_SETTINGS.set({ fontSize: 18 });
  KS_ACTIONS.commit({ todos: [{ id: 'k', title: '清单', date: KS_UTIL.fmtDate(new Date()), created: Date.now() }] }, { sync: false });
  KS_SHELL.go('todo');
  function start() {
    if (innerWidth !== 960 || innerHeight !== 640) return setTimeout(start, 200);
    frames(function () {
      report('zh', look());
      KS_SETTINGS.set({ language: 'en-US' });
      KS_UI.toast(KS_UI.friendlyTime(Date.now() - 5 * 60000));
      frames(function () {
        report('en', look());
        setTimeout(function () {
          KS_SETTINGS.set({ language: 'zh-CN' });
          frames(function () {
            report('back', look());
            KS_SETTINGS.set({ language: 'en-US' });
            report('kept', KS_SETTINGS.getOne('language'));
          });
        }, ${SHOT_MS});
      });
    });
  }
  start();
})();`;
}

function restarted() {
  return `(function () {${PRELUDE}
  (function wait() {
    if (!KS_SHELL.getCurrent()) return setTimeout(wait, 20);
    // Read what the first frame painted: a task queued from its animation-frame work runs once
    // that frame's callbacks (translation included) are done.
    requestAnimationFrame(function () { setTimeout(function () { report('restart', look()); }, 0); });
  })();
})();`;
}

test('real host: English through the language setting, back to Chinese, kept over a restart', async (t) => {
  const dataDir = tempDir();
  let host = new HostProcess({ dataDir, script: switching() });
  try {
    const wid = await mainWindow(host);
    xdotool('windowsize', wid, 960, 640);
    const zh = await host.report('zh', () => true, 30000);
    const en = await host.report('en', () => true, 30000);
    const shot = path.join(dataDir, 'host-960x640-18-en-US-todo.png');
    screenshot(`PNG24:${shot}`);
    t.diagnostic(`screenshot: ${shot}`);
    const back = await host.report('back', () => true, 30000);
    await host.report('kept');

    assert.strictEqual(zh.lang, 'zh-CN');
    assert.deepStrictEqual(en.dock.slice(0, 5), ['Tasks', 'Calendar', 'Notes', 'Matrix', 'Pomodoro']);
    assert.strictEqual(en.task, '清单', 'a task titled like the dock entry keeps its title');
    assert.strictEqual(en.toast, '5m ago');
    assert.deepStrictEqual(en.left, [], 'no Chinese outside user text');
    assert.deepStrictEqual(back.dock, zh.dock);
    assert.strictEqual(back.task, '清单');
    assert.strictEqual(back.toast, '5 分钟前');
  } finally {
    await host.stop();
  }

  host = new HostProcess({ dataDir, script: restarted() });
  try {
    const r = await host.report('restart', () => true, 30000);
    assert.strictEqual(r.lang, 'en-US');
    assert.deepStrictEqual(r.dock.slice(0, 5), ['Tasks', 'Calendar', 'Notes', 'Matrix', 'Pomodoro']);
    assert.deepStrictEqual(r.left, [], 'the first frame after start shows no Chinese outside user text');
  } finally {
    await host.stop();
  }
});
