'use strict';
// The check-in photo in the real host against the real service: a real click on the success
// dialog's picture tile opens the host's file chooser, the test answers it through xdotool,
// and the chosen picture arrives on the service scaled and re-encoded as JPEG.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { HostProcess, xdotool, mainWindow, geometry, tempDir, answerFileChooser } = require('./host-harness');
const { startService } = require('../service/harness');
const { solid } = require('../browser/png');

// Width and height from a JPEG's start-of-frame segment.
function jpegSize(buf) {
  for (let i = 2; i + 9 < buf.length;) {
    if (buf[i] !== 0xff) return null;
    const marker = buf[i + 1];
    const len = buf.readUInt16BE(i + 2);
    if (marker >= 0xc0 && marker <= 0xc3) return { width: buf.readUInt16BE(i + 7), height: buf.readUInt16BE(i + 5) };
    i += 2 + len;
  }
  return null;
}

// Once the cloud client has an identity: checks in on a goal, then reports where the picture
// tile of the success dialog is (viewport pixels, the text-size zoom applied), and reports the
// check-in log once the picture is uploaded and "完成" pressed.
const script = (base) => `(function () {
  function report(word, value) { console.log('KS_TEST ' + word + ' ' + JSON.stringify(value)); }
  if (!window.KS_BRIDGE || KS_BRIDGE.currentWindow().label !== 'main') return;
  if (localStorage.getItem('kestrin_api_base') !== ${JSON.stringify(base)}) {
    KS_CLOUD.setEnv(${JSON.stringify(base)}); location.reload(); return;
  }
  function until(fn, then) { if (fn()) then(); else setTimeout(function () { until(fn, then); }, 100); }
  until(function () { return KS_CLOUD.isEnabled(); }, function () {
    KS_STORE.commit({ goals: [{ id: 'g1', name: '跑步', emoji: '🏃', target: 30, checkins: [] }] }, { sync: false });
    KS_SHELL.go('checkin').then(function () { document.querySelector('.ck-toggle').click(); });
    until(function () { return document.querySelector('.ck-slot.add'); }, function () {
      var tile = document.querySelector('.ck-slot.add');
      var z = parseFloat(getComputedStyle(document.querySelector('.app')).zoom) || 1;
      var r = tile.getBoundingClientRect();
      var k = Math.abs(r.height / tile.offsetHeight - z) < Math.abs(r.height / tile.offsetHeight - 1) ? 1 : z;
      report('tile', { x: Math.round((r.left + r.width / 2) * k), y: Math.round((r.top + r.height / 2) * k) });
      until(function () { return document.querySelector('.ck-slot.has') || /图片/.test(document.getElementById('toast').textContent); }, function () {
        var done = document.querySelector('.ck-done');
        if (done) done.click();
        report('logged', { log: (KS_STORE.field('goals')[0].checkinLogs || [])[0] || null, toast: document.getElementById('toast').textContent });
      });
    });
  });
})();`;

test('the check-in photo goes through the host\'s file chooser to the real service', async () => {
  const svc = await startService();
  const dir = tempDir('kestrin-photo-');
  const picture = path.join(dir, 'run.png');
  fs.writeFileSync(picture, solid(2000, 500, [30, 120, 200, 255]));
  const host = new HostProcess({ script: script(svc.base) });
  try {
    const wid = await mainWindow(host);
    const tile = await host.report('tile', () => true, 30000);
    const g = geometry(wid);
    xdotool('mousemove', '--sync', g.x + tile.x, g.y + tile.y);
    xdotool('click', 1);
    await answerFileChooser(picture);

    const { log, toast } = await host.report('logged', () => true, 30000);
    assert.ok(log, 'a log was written; toast: ' + toast);
    assert.match(log.image, /^\/uploads\/checkin\/[^/]+\.jpg$/);
    const got = await svc.request('GET', log.image, { base: svc.origin });
    assert.strictEqual(got.status, 200);
    assert.strictEqual(got.headers.get('content-type'), 'image/jpeg');
    assert.deepStrictEqual(jpegSize(got.bytes), { width: 1600, height: 400 });
  } finally {
    await host.stop();
    await svc.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
