'use strict';
// The update check, the timetable and the daily quote in the real host against the real
// service, whose catalogue comes from a test folder (a version 1.10.0 with notes and a download
// address; the shipped sentences and pictures).
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const net = require('node:net');
const path = require('node:path');
const { HostProcess, tempDir, servicePagePrelude, mainWindow, geometry, xdotool, screenshot } = require('./host-harness');
const { startService } = require(path.join(__dirname, '../service/harness'));

const freePort = () => new Promise((resolve) => {
  const s = net.createServer().listen(0, '127.0.0.1', () => { const p = s.address().port; s.close(() => resolve(p)); });
});

function catalogue() {
  const dir = tempDir('kestrin-catalogue-');
  fs.cpSync(path.join(__dirname, '../../service/data'), dir, { recursive: true });
  fs.writeFileSync(path.join(dir, 'version.json'), JSON.stringify({
    desktop: { latest: { version: '1.10.0', build: '', notes: '课程表与每日一句\n\n修复了若干问题' }, downloadUrl: 'https://example.invalid/kestrin.deb', forceUpdate: false },
  }));
  return dir;
}

// The page clock: 2026-03-10 10:00 local time, running on from there.
const PAGE_CLOCK = `
  var RealDate = Date, shift = new RealDate(2026, 2, 10, 10, 0, 0).getTime() - RealDate.now();
  function PageDate() { var a = Array.prototype.slice.call(arguments); return a.length ? new (Function.prototype.bind.apply(RealDate, [null].concat(a)))() : new RealDate(RealDate.now() + shift); }
  PageDate.prototype = RealDate.prototype; PageDate.now = function () { return RealDate.now() + shift; };
  PageDate.parse = RealDate.parse; PageDate.UTC = RealDate.UTC; window.Date = PageDate;
`;

const PRELUDE = (base) => `${servicePagePrelude(base)}
  window.__said = [];
  var toast = KS_UI.toast; KS_UI.toast = function (m) { window.__said.push(m); return toast(m); };
  var $ = function (s) { return document.querySelector(s); };
  var ready = function () { return until(function () { return KS_CLOUD.isEnabled() && KS_STORE.isHydrated(); }, 20000); };
`;

const firstRun = (base) => `(function () {${PRELUDE(base)}${PAGE_CLOCK}
  ready().then(function () {
    return until(function () { return !!$('.upd-dialog'); }, 15000);
  }).then(function (shown) {
    report('update', { shown: shown, notes: shown ? Array.from(document.querySelectorAll('.upd-notes p')).map(function (p) { return p.textContent; }) : [],
      buttons: shown ? Array.from(document.querySelectorAll('.upd-acts button')).map(function (b) { return b.textContent; }) : [] });
    return sleep(500);
  }).then(function () {
    $('[data-upd="later"]').click();
    KS_ACTIONS.setCourseTerm({ startDate: '2026-03-04' });
    KS_ACTIONS.setCourseConfig({ grade: 'college', gradeYear: 1 });
    return KS_SHELL.go('course').then(function () { return sleep(300); });
  }).then(function () {
    report('timetable', { title: $('#mc-head').textContent, heads: Array.from(document.querySelectorAll('.tt-head-cell')).map(function (c) { return c.textContent; }) });
    $('#mc-head .btn.primary').click();
    $('[data-add="3:3"]').click();
    $('.modal [data-f="name"]').value = '高等数学';
    var to = $('.modal [data-f="to"]'); to.value = '4';
    $('.modal [data-weeks]').click();
    $('.modal [data-free]').value = '2-16双';
    $('.modal [data-ok]').click();
    return sleep(200);
  }).then(function () {
    document.querySelector('.modal-foot .btn.primary').click();
    return sleep(300);
  }).then(function () {
    var week2 = Array.from(document.querySelectorAll('.tt-block')).map(function (b) { return b.textContent; });
    $('[data-act="weeks"]').click();
    $('.tt-week[data-week="3"]').click();
    return sleep(300).then(function () {
      var week3 = Array.from(document.querySelectorAll('.tt-block')).map(function (b) { return b.textContent; });
      $('[data-act="prev"]').click();
      return sleep(300).then(function () {
        var r = $('.tt-block').getBoundingClientRect();
        report('blocks', { week2: week2, week3: week3, x: r.left + r.width / 2, y: r.top + r.height / 2, dpr: devicePixelRatio });
      });
    });
  }).then(function () {
    return until(function () { return !!$('.modal-foot .btn.danger'); }, 20000);
  }).then(function (asked) {
    var title = $('.modal-title') && $('.modal-title').textContent;
    if (asked) $('.modal-foot .btn.danger').click();
    return sleep(300).then(function () {
      report('deleted', { asked: asked, title: title, said: window.__said.slice(), trash: KS_STORE.field('trash').map(function (e) { return e.kind + ':' + e.title; }) });
    });
  }).then(function () {
    return KS_SHELL.go('quote').then(function () { return fetch(${JSON.stringify(base)} + '/catalog/quote').then(function (r) { return r.json(); }); });
  }).then(function (daily) {
    return until(function () {
      var img = $('.qt-pic img');
      return $('.qt-text') && $('.qt-text').textContent === daily.quote.text && img && img.complete && img.naturalWidth > 0;
    }, 15000).then(function (ok) {
      report('quote', { ok: ok, text: $('.qt-text') && $('.qt-text').textContent, src: $('.qt-pic img') && $('.qt-pic img').getAttribute('src').slice(0, 5) });
    });
  });
})();`;

test('update dialog, timetable with a real right click, and the quote with the service\'s picture', { timeout: 300000 }, async (t) => {
  const port = await freePort();
  const data = catalogue();
  const svc = await startService(['--listen', `127.0.0.1:${port}`, '--data', data]);
  const base = `http://127.0.0.1:${port}/api`;
  const dataDir = tempDir();
  let host = null;
  try {
    host = new HostProcess({ dataDir, script: firstRun(base) });
    const update = await host.report('update', () => true, 60000);
    t.diagnostic('update dialog: ' + screenshot(path.join(dataDir, 'update.png')));
    assert.deepStrictEqual(update, { shown: true, notes: ['课程表与每日一句', '修复了若干问题'], buttons: ['稍后再说', '立即更新'] });

    const table = await host.report('timetable', () => true, 20000);
    assert.match(table.title, /课程表（第二周）/);
    assert.deepStrictEqual(table.heads.map((h) => h.replace(/\D/g, '')), ['9', '10', '11', '12', '13', '14', '15']);
    const blocks = await host.report('blocks', () => true, 20000);
    assert.deepStrictEqual([blocks.week2, blocks.week3], [['高等数学'], []]);
    t.diagnostic('timetable: ' + screenshot(path.join(dataDir, 'timetable.png')));
    // A real right click on the block: the frame's context-menu filter must let it through.
    const win = geometry(await mainWindow(host));
    xdotool('mousemove', '--sync', Math.round(win.x + blocks.x * blocks.dpr), Math.round(win.y + blocks.y * blocks.dpr));
    xdotool('click', 3);
    const deleted = await host.report('deleted', () => true, 30000);
    assert.deepStrictEqual([deleted.asked, deleted.title, deleted.said.at(-1), deleted.trash], [true, '删除课程', '已删除', ['course:高等数学']]);

    const quote = await host.report('quote', () => true, 30000);
    t.diagnostic('quote: ' + screenshot(path.join(dataDir, 'quote.png')));
    assert.deepStrictEqual([quote.ok, quote.src], [true, 'blob:']);
  } finally {
    await host?.stop();
    await svc.close();
    fs.rmSync(data, { recursive: true, force: true });
  }
});
