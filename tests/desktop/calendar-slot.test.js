'use strict';
// The calendar's time axis in the real host: a real click on the row of an hour opens the
// editor at that hour at every text size (the host zooms the frame for the text size).
const test = require('node:test');
const assert = require('node:assert');
const { HostProcess, xdotool, mainWindow, geometry, tempDir, sleep } = require('./host-harness');

// Once start-up is over, shows the week view, scrolls the hour into view and reports a point
// a third of the way into the ruler's row of that hour, over Wednesday's column, in viewport
// pixels; the page's own hit test of that point confirms it. Every editor request is reported.
function script(fontSize, hour) {
  return `(function () {
  if (!window.KS_BRIDGE || KS_BRIDGE.currentWindow().label !== 'main') return;
  KS_SHELL.started.then(function () {
  KS_SETTINGS.set({ fontSize: ${fontSize} });
  KS_MODULES.todo = Object.assign({}, KS_MODULES.todo, {
    create: function (prefill) { console.log('KS_TEST create ' + JSON.stringify(prefill)); },
  });
  return KS_SHELL.go('calendar');
  }).then(function () {
  document.querySelector('[data-act="view"][data-view="week"]').click();
  var row = document.querySelectorAll('.cal-ruler .cal-hour')[${hour} - KS_CALENDAR_MODEL.DEFAULT_PREFS.hourStart];
  row.scrollIntoView({ block: 'center' });
  setTimeout(function () {
    var col = document.querySelectorAll('.cal-col')[3];
    var z = parseFloat(getComputedStyle(document.querySelector('.app')).zoom) || 1;
    function viewport(el) {
      var r = el.getBoundingClientRect();
      var k = Math.abs(r.height / el.offsetHeight - z) < Math.abs(r.height / el.offsetHeight - 1) ? 1 : z;
      return { left: r.left * k, top: r.top * k, width: r.width * k, height: r.height * k };
    }
    var rr = viewport(row), cr = viewport(col);
    var x = Math.round(cr.left + cr.width / 2), y = Math.round(rr.top + rr.height / 3);
    var hit = document.elementFromPoint(Math.round(rr.left + rr.width / 2), y);
    console.log('KS_TEST point ' + JSON.stringify({ x: x, y: y, date: col.getAttribute('data-col'), onRow: hit === row || row.contains(hit) }));
  }, 500);
  });
})();`;
}

for (const fontSize of [12, 16, 18]) {
  test(`real host, text size ${fontSize}: a click on the 20:00 row opens the editor at 20:00`, async () => {
    const host = new HostProcess({ dataDir: tempDir(), script: script(fontSize, 20) });
    try {
      const wid = await mainWindow(host);
      const p = await host.report('point');
      assert.strictEqual(p.onRow, true, 'the reported point lies on the 20:00 row');
      const g = geometry(wid);
      xdotool('mousemove', '--sync', g.x + p.x, g.y + p.y);
      xdotool('click', 1);
      const prefill = await host.report('create');
      assert.deepStrictEqual(prefill, { date: p.date, time: '20:00' });
      await sleep(100);
    } finally {
      await host.stop();
    }
  });
}
