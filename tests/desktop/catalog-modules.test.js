'use strict';
// The update check, the timetable, the daily quote and feedback in the real host against the
// real service, whose catalogue comes from a test folder (a version 1.10.0 with notes and a
// download address; the shipped sentences and pictures).
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const net = require('node:net');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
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

// Runs `body` against a service on the test catalogue; every host it starts is stopped after.
async function withService(body) {
  const port = await freePort();
  const data = catalogue();
  const svc = await startService(['--listen', `127.0.0.1:${port}`, '--data', data]);
  const hosts = [];
  const start = (dataDir, script) => { const h = new HostProcess({ dataDir, script }); hosts.push(h); return h; };
  try {
    await body({ svc, base: `http://127.0.0.1:${port}/api`, dataDir: tempDir(), start });
  } finally {
    for (const h of hosts) await h.stop();
    await svc.close();
    fs.rmSync(data, { recursive: true, force: true });
  }
}

// The page clock: 2026-03-10 10:00 local time, running on from there.
const PAGE_CLOCK = `
  var RealDate = Date, shift = new RealDate(2026, 2, 10, 10, 0, 0).getTime() - RealDate.now();
  function PageDate() { var a = Array.prototype.slice.call(arguments); return a.length ? new (Function.prototype.bind.apply(RealDate, [null].concat(a)))() : new RealDate(RealDate.now() + shift); }
  PageDate.prototype = RealDate.prototype; PageDate.now = function () { return RealDate.now() + shift; };
  PageDate.parse = RealDate.parse; PageDate.UTC = RealDate.UTC; window.Date = PageDate;
`;

const PRELUDE = (base) => `${servicePagePrelude(base)}
  window.__errors = [];
  window.addEventListener('error', function (e) { window.__errors.push(String(e.message)); });
  window.addEventListener('unhandledrejection', function (e) { window.__errors.push(String(e.reason)); });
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
  await withService(async ({ base, dataDir, start }) => {
    const host = start(dataDir, firstRun(base));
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
  });
});

// A restart after "稍后再说": the silent check runs (its moment is cleared first, so it asks the
// service) and stays quiet, while "检测更新" shows the dialog again. Then "换一句" eleven times,
// feedback while the service runs, and feedback and the quote once it has stopped.
const postpone = (base) => `(function () {${PRELUDE(base)}
  ready().then(function () {
    return until(function () { return !!$('.upd-dialog'); }, 15000);
  }).then(function (shown) {
    if (shown) $('[data-upd="later"]').click();
    report('postponed', { shown: shown, ignored: localStorage.getItem('kestrin_update_ignored') });
  });
})();`;

// Presses "换一句" n times, each after the last has finished, collecting the sentences.
const press = `function press(n, texts) {
    if (!n) return Promise.resolve(texts);
    $('[data-act="another"]').click();
    return sleep(100).then(function () {
      return until(function () { var b = $('[data-act="another"]'); return b && !b.disabled && !$('.qt-sentence.fading'); }, 20000);
    }).then(function () {
      texts.push($('.qt-text') && $('.qt-text').textContent);
      return sleep(650).then(function () { return press(n - 1, texts); });
    });
  }`;

const restart = (base) => `(function () {${PRELUDE(base)}
  localStorage.removeItem('kestrin_update_checked');
  ${press}
  function submitFeedback(text) {
    $('[data-fb="text"]').value = text;
    $('[data-fb="text"]').dispatchEvent(new Event('input', { bubbles: true }));
    $('[data-act="submit"]').click();
  }
  ready().then(function () {
    return until(function () { return !!localStorage.getItem('kestrin_update_checked'); }, 20000);
  }).then(function (checked) {
    return sleep(1500).then(function () {
      report('silent', { checked: checked, shown: !!$('.upd-dialog') });
      KS_MODULES.usercenter.open('about');
      return until(function () { return !!$('[data-about="update"]'); }, 5000);
    });
  }).then(function () {
    $('[data-about="update"]').click();
    return until(function () { return !!$('.upd-dialog'); }, 15000);
  }).then(function (shown) {
    report('manual', { shown: shown, version: $('.upd-version') && $('.upd-version').textContent });
    return sleep(1500);
  }).then(function () {
    $('[data-upd="later"]').click();
    KS_SHELL.go('quote');
    return until(function () { return $('.qt-text') && $('[data-act="another"]'); }, 15000);
  }).then(function (shown) {
    report('quote-open', { shown: shown, loading: !!$('.qt-spinner') });
    window.__said = [];
    return press(11, []);
  }).then(function (texts) {
    report('quota', { said: window.__said.slice(), texts: texts });
    return sleep(1500);
  }).then(function () {
    KS_SHELL.go('feedback');
    window.__said = [];
    submitFeedback('   ');
    return sleep(300);
  }).then(function () {
    report('blank', { said: window.__said.slice() });
    submitFeedback('导出按钮找不到');
    return until(function () { return window.__said.indexOf('感谢您的反馈') >= 0; }, 20000);
  }).then(function (thanked) {
    report('sent', { thanked: thanked, uid: KS_CLOUD.status().uid, now: KS_SHELL.getCurrent() });
    return until(function () {
      return fetch(${JSON.stringify(base)} + '/catalog/quote').then(function () { return false; }, function () { return true; });
    }, 30000);
  }).then(function (stopped) {
    KS_SHELL.go('feedback');
    window.__said = [];
    submitFeedback('第二条建议');
    return until(function () { return window.__said.length > 0; }, 20000).then(function () {
      report('offline-feedback', { stopped: stopped, said: window.__said.slice(), text: $('[data-fb="text"]').value });
      return sleep(1500);
    });
  }).then(function () {
    localStorage.removeItem('kestrin_last_quote');
    window.__said = [];
    KS_SHELL.go('quote');
    return until(function () { return !!$('.qt-text'); }, 20000);
  }).then(function (shown) {
    return sleep(1000).then(function () {
      report('offline-quote', {
        shown: shown, builtin: KS_QUOTE_MODEL.BUILTIN.some(function (b) { return b.text === $('.qt-text').textContent; }),
        loading: !!$('.qt-spinner'), said: window.__said.slice(), errors: window.__errors.slice(),
      });
    });
  });
})();`;

function feedbackRows(svc) {
  const file = svc.database.slice('sqlite:'.length);
  const out = execFileSync('sqlite3', ['-separator', '\t', file, 'SELECT uid, kind, text FROM feedback ORDER BY id'], { encoding: 'utf8' }).trim();
  return out ? out.split('\n').map((l) => l.split('\t')) : [];
}

test('postponed update across a restart, the quote\'s quota, feedback, and both with the service stopped', { timeout: 400000 }, async (t) => {
  await withService(async ({ svc, base, dataDir, start }) => {
    const first = start(dataDir, postpone(base));
    assert.deepStrictEqual(await first.report('postponed', () => true, 60000), { shown: true, ignored: '1.10.0' });
    await first.stop();

    const host = start(dataDir, restart(base));
    assert.deepStrictEqual(await host.report('silent', () => true, 60000), { checked: true, shown: false });
    const manual = await host.report('manual', () => true, 30000);
    t.diagnostic('manual check: ' + screenshot(path.join(dataDir, 'manual-update.png')));
    assert.deepStrictEqual(manual, { shown: true, version: '1.10.0' });

    const opened = await host.report('quote-open', () => true, 30000);
    t.diagnostic('quote: ' + screenshot(path.join(dataDir, 'quote-open.png')));
    assert.deepStrictEqual(opened, { shown: true, loading: false });
    const quota = await host.report('quota', () => true, 120000);
    t.diagnostic('quota: ' + screenshot(path.join(dataDir, 'quota.png')));
    assert.deepStrictEqual(quota.said, ['今日在线换句已用完（每天 10 次），先送你一句精选']);
    assert.equal(quota.texts.length, 11);
    assert.ok(quota.texts.every((x, i) => x && x.trim() && x !== quota.texts[i - 1]), 'every press shows another sentence');

    assert.deepStrictEqual(await host.report('blank', () => true, 20000), { said: ['请先写下您的建议或遇到的问题'] });
    const sent = await host.report('sent', () => true, 30000);
    assert.equal(sent.thanked, true);
    assert.ok(sent.uid, 'the page has an identity');
    assert.deepStrictEqual(feedbackRows(svc), [[sent.uid, 'feature', '导出按钮找不到']]);

    await svc.stop();
    const offline = await host.report('offline-feedback', () => true, 60000);
    t.diagnostic('feedback offline: ' + screenshot(path.join(dataDir, 'feedback-offline.png')));
    assert.deepStrictEqual(offline, { stopped: true, said: ['网络不通，请检查网络后重试'], text: '第二条建议' });
    const quote = await host.report('offline-quote', () => true, 60000);
    t.diagnostic('quote offline: ' + screenshot(path.join(dataDir, 'quote-offline.png')));
    assert.deepStrictEqual(quote, { shown: true, builtin: true, loading: false, said: [], errors: [] });
  });
});
