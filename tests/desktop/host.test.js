'use strict';
// The real host under Xvfb: windows, page serving, bridge, Web Storage, tray and hotkeys.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const {
  HostProcess, xdotool, geometry, waitUntil, mainWindow, tempDir, sleep, startNotificationServer, dockedTrayIcons,
} = require('./host-harness');

// Every automation script starts with this: report(word, value) prints a line the harness reads.
const PRELUDE = `
  function report(word, value) { console.log('KS_TEST ' + word + ' ' + JSON.stringify(value)); }
  var B = window.KS_BRIDGE;
  var LABEL = B ? B.currentWindow().label : null;
`;
const script = (body) => `(function () {${PRELUDE}\n${body}\n})();`;

function trayIcon() {
  const icons = dockedTrayIcons();
  assert.strictEqual(icons.length, 1, 'the tray icon is docked');
  return icons[0];
}

test('main window, pages from the table and a bridge round trip', async () => {
  const host = new HostProcess({
    script: script(`
      if (LABEL !== 'main') return;
      report('page', { href: location.href, title: document.title, frozen: Object.isFrozen(B),
                       scripts: document.scripts.length });
      Promise.all([
        B.version(),
        B.invoke('shortcut_status'),
        B.invoke('format_disk').catch(function (e) { return e.message; }),
        B.invoke('secure_get', {}).catch(function (e) { return e.message; }),
        B.invoke('open_external', { url: 'HTTPS://x' }).catch(function (e) { return e.message; }),
        B.currentWindow().setSize({ width: 'wide' }).catch(function (e) { return e.message; }),
        fetch('/js/../../CMakeLists.txt').then(function (r) { return r.status; }, function () { return 'refused'; }),
        fetch('/no-such-page.html').then(function (r) { return r.status; }, function () { return 'refused'; }),
      ]).then(function (r) { report('bridge', r); });
    `),
  });
  try {
    const page = await host.report('page');
    assert.strictEqual(page.href, 'kestrin://app/index.html');
    assert.strictEqual(page.frozen, true);
    const [version, status, unknown, missing, link, badSize, traversal, absent] = await host.report('bridge');
    assert.strictEqual(version, '0.2.19');
    assert.deepStrictEqual(status.map((s) => Object.keys(s)), Array(5).fill(['key', 'ok', 'reason']));
    assert.deepStrictEqual(status.map((s) => s.key), ['Alt+H', 'Alt+P', 'Alt+N', 'Alt+B', 'Ctrl+M']);
    assert.ok(status.every((s) => s.ok && s.reason === ''), JSON.stringify(status));
    assert.strictEqual(unknown, '未知命令：format_disk');
    assert.strictEqual(missing, '参数错误：缺少参数 key');
    assert.strictEqual(link, '不支持的链接类型');
    assert.strictEqual(badSize, '参数错误：参数 width 应为数字');
    assert.notStrictEqual(traversal, 200);
    assert.notStrictEqual(absent, 200);

    const wid = await mainWindow(host);
    assert.strictEqual(xdotool('getwindowname', wid), 'Kestrin待办');
    const icon = execFileSync('xprop', ['-id', wid, '-notype', '_NET_WM_ICON'], { encoding: 'utf8', maxBuffer: 1 << 26 });
    assert.match(icon, /Icon \(128 x 128\)/, 'the window carries the application icon');
    const g = geometry(wid);
    assert.deepStrictEqual([g.width, g.height], [1200, 800]);
    xdotool('windowsize', wid, 500, 400);
    await sleep(500);
    const small = geometry(wid);
    assert.ok(small.width >= 960 && small.height >= 640, `shrunk to ${small.width}x${small.height}`);
  } finally {
    await host.stop();
  }
});

test('a start prints no warnings on standard error', async () => {
  const host = new HostProcess({ script: script(`if (LABEL === 'main') setTimeout(function () { report('ready', true); }, 1000);`) });
  try {
    await host.report('ready');
    await mainWindow(host);
  } finally {
    await host.stop();
  }
  // Page console lines (printed because of --console-stdout) are the pages' business, not the host's.
  const noise = host.errorLines.filter((l) => l.trim() && !/\bCONSOLE (LOG|INFO|WARN|ERROR|DEBUG|SECURITY|JS)/.test(l));
  assert.deepStrictEqual(noise, [], noise.join('\n'));
});

test('Web Storage is shared live between windows and survives a restart', async () => {
  const dataDir = tempDir();
  const first = new HostProcess({
    dataDir,
    script: script(`
      if (LABEL === 'main') {
        localStorage.setItem('kt_shared', 'from-main-1');
        B.listen('kt:ball-read', function (e) {
          report('ball-read', e.payload);
          if (e.payload === 'from-main-1') {
            localStorage.setItem('kt_shared', 'from-main-2 令');
            B.emit('kt:check', null);
          }
        });
        // The ball controller closes any ball at start in window mode: create it after that.
        KS_BALL.sync().then(function () {
          B.createWindow('ball', { url: 'ball.html', width: 64, height: 64, transparent: true,
                                   alwaysOnTop: true, skipTaskbar: true, decorations: false, focus: false })
            .once('created', function () { report('ball-created', true); });
        });
      } else if (LABEL === 'ball') {
        B.listen('kt:check', function () { B.emit('kt:ball-read', localStorage.getItem('kt_shared')); });
        B.emit('kt:ball-read', localStorage.getItem('kt_shared'));
      }
    `),
  });
  try {
    await first.report('ball-created');
    await first.report('ball-read', (v) => v === 'from-main-1');
    await first.report('ball-read', (v) => v === 'from-main-2 令');
    process.kill(first.proc.pid, 'SIGTERM');  // ends like a session logout
    assert.strictEqual((await first.exited).code, 0);
  } finally {
    await first.stop();
  }
  const second = new HostProcess({
    dataDir,
    script: script(`if (LABEL === 'main') report('stored', localStorage.getItem('kt_shared'));`),
  });
  try {
    assert.strictEqual(await second.report('stored'), 'from-main-2 令');
  } finally {
    await second.stop();
  }
});

test('closing hides the main window; Alt+H and the tray toggle it; quit exits with 0', async () => {
  const host = new HostProcess({ script: script(`if (LABEL === 'main') report('ready', true);`) });
  try {
    await host.report('ready');
    const wid = await mainWindow(host);
    const mapped = () => geometry(wid).mapped;
    xdotool('windowactivate', '--sync', wid);
    xdotool('key', '--clearmodifiers', 'alt+F4');  // the window manager's close request
    await waitUntil(() => !mapped(), 5000, 'the main window to hide on close');
    assert.strictEqual(host.proc.exitCode, null, 'the process keeps running');

    xdotool('key', 'alt+h');
    await waitUntil(mapped, 5000, 'Alt+H to show the main window');
    xdotool('key', 'alt+h');
    await waitUntil(() => !mapped(), 5000, 'Alt+H to hide the main window');

    const icon = trayIcon();
    xdotool('mousemove', icon.x, icon.y, 'click', 1);
    await waitUntil(mapped, 5000, 'a tray click to show the main window');
    xdotool('mousemove', icon.x, icon.y, 'click', 1);
    await waitUntil(() => !mapped(), 5000, 'a tray click to hide the main window');

    xdotool('mousemove', icon.x, icon.y, 'click', 3);  // the menu: 显示主窗口, 退出
    await sleep(500);
    xdotool('key', 'Down', 'Down', 'Return');
    const { code } = await Promise.race([host.exited, sleep(5000).then(() => ({ code: 'still running' }))]);
    assert.strictEqual(code, 0);
  } finally {
    await host.stop();
  }
});

test('page timers keep running while the main window is hidden or minimised', async (t) => {
  const host = new HostProcess({
    script: script(`
      if (LABEL !== 'main') return;
      var ticks = 0;
      setInterval(function () { ticks++; }, 100);
      setInterval(function () { report('ticks', { ticks: ticks, at: Date.now() }); }, 500);
    `),
  });
  // Ticks per second of the 100 ms timer over three seconds, as the page itself counted them.
  const rateOver = async (ms) => {
    const start = Date.now();
    await sleep(ms);
    const seen = host.reports.filter((r) => r.word === 'ticks' && r.value.at >= start).map((r) => r.value);
    assert.ok(seen.length >= 2, `only ${seen.length} reports while waiting ${ms} ms`);
    const [a, b] = [seen[0], seen[seen.length - 1]];
    return (b.ticks - a.ticks) / ((b.at - a.at) / 1000);
  };
  try {
    await host.report('ticks');
    const wid = await mainWindow(host);
    xdotool('key', 'alt+h');
    await waitUntil(() => !geometry(wid).mapped, 5000, 'the window to hide');
    const hiddenRate = await rateOver(3000);
    xdotool('key', 'alt+h');
    await waitUntil(() => geometry(wid).mapped, 5000, 'the window to come back');
    xdotool('windowminimize', '--sync', wid);
    const minimisedRate = await rateOver(3000);
    t.diagnostic(`100 ms timer: ${hiddenRate.toFixed(1)}/s hidden, ${minimisedRate.toFixed(1)}/s minimised`);
    assert.ok(hiddenRate > 8, `hidden: ${hiddenRate.toFixed(1)} ticks/s`);
    assert.ok(minimisedRate > 8, `minimised: ${minimisedRate.toFixed(1)} ticks/s`);
  } finally {
    await host.stop();
  }
});

test('a copy with another data folder runs independently and reports every hotkey as not registered', async () => {
  const statusScript = script(`if (LABEL === 'main') B.invoke('shortcut_status').then(function (s) { report('status', s); });`);
  const first = new HostProcess({ script: statusScript });
  let second;
  try {
    assert.ok((await first.report('status')).every((s) => s.ok));
    second = new HostProcess({ script: statusScript });
    const status = await second.report('status');
    assert.deepStrictEqual(status.map((s) => [s.key, s.ok, s.reason]),
      ['Alt+H', 'Alt+P', 'Alt+N', 'Alt+B', 'Ctrl+M'].map((k) => [k, false, '']));
    assert.strictEqual(first.proc.exitCode, null);
  } finally {
    if (second) await second.stop();
    await first.stop();
  }
});

test('navigation away from the origin and new windows are refused', async () => {
  const host = new HostProcess({
    script: script(`
      if (LABEL !== 'main') return;
      if (sessionStorage.getItem('kt_tried')) { report('reloaded', location.href); return; }
      sessionStorage.setItem('kt_tried', '1');
      var opened = window.open('https://example.org/', '_blank');
      report('window-open', opened === null);
      var a = document.createElement('a');
      a.href = 'https://example.org/'; a.target = '_blank'; document.body.appendChild(a); a.click();
      location.href = 'https://example.org/';
      setTimeout(function () { report('still-here', location.href); }, 1500);
    `),
  });
  try {
    assert.strictEqual(await host.report('window-open'), true);
    assert.strictEqual(await host.report('still-here'), 'kestrin://app/index.html');
    assert.ok(!host.reports.some((r) => r.word === 'reloaded'));
  } finally {
    await host.stop();
  }
});

test('open_external hands the exact URL as one argument to the default handler', async () => {
  // A recording "browser" registered as the default handler of https links in the private desktop.
  const dir = tempDir();
  const record = path.join(dir, 'argv.json');
  const handler = path.join(dir, 'record-args.js');
  fs.writeFileSync(handler, `#!${process.execPath}\nrequire('fs').writeFileSync(${JSON.stringify(record)}, JSON.stringify(process.argv.slice(2)));\n`, { mode: 0o755 });
  const apps = path.join(process.env.XDG_DATA_HOME, 'applications');
  fs.mkdirSync(apps, { recursive: true });
  fs.writeFileSync(path.join(apps, 'kestrin-test-browser.desktop'),
    `[Desktop Entry]\nType=Application\nName=Recorder\nExec=${handler} %u\nMimeType=x-scheme-handler/https;\n`);
  fs.mkdirSync(process.env.XDG_CONFIG_HOME, { recursive: true });
  fs.writeFileSync(path.join(process.env.XDG_CONFIG_HOME, 'mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/https=kestrin-test-browser.desktop\n');
  const url = 'https://example.org/a?q="x"&b=1;c=$(touch ' + path.join(dir, 'pwned') + ')';
  const host = new HostProcess({
    script: script(`
      if (LABEL !== 'main') return;
      B.invoke('open_external', { url: ${JSON.stringify(url)} }).then(
        function (v) { report('opened', v); }, function (e) { report('opened', e.message); });
    `),
  });
  try {
    assert.strictEqual(await host.report('opened'), null);
    await waitUntil(() => fs.existsSync(record), 5000, 'the handler to run');
    assert.deepStrictEqual(JSON.parse(fs.readFileSync(record, 'utf8')), [url]);
    assert.ok(!fs.existsSync(path.join(dir, 'pwned')), 'nothing in the URL ran');
  } finally {
    await host.stop();
  }
});

test('notify_desktop reaches the notification service, escaped where the server renders markup', async () => {
  const { server, received } = await startNotificationServer(['--markup']);
  const host = new HostProcess({
    script: script(`
      if (LABEL !== 'main') return;
      B.invoke('notify_desktop', { title: '任务提醒', body: '开会 <b>&</b> 15:00' }).then(function (v) { report('notified', v); });
    `),
  });
  try {
    assert.strictEqual(await host.report('notified'), null);
    const note = await waitUntil(() => received.find((r) => r.summary), 5000, 'the notification');
    assert.deepStrictEqual(note, { app: 'Kestrin待办', summary: '任务提醒', body: '开会 &lt;b&gt;&amp;&lt;/b&gt; 15:00' });
  } finally {
    await host.stop();
    server.kill();
  }
});

test('window operations through the bridge', async () => {
  const host = new HostProcess({
    script: script(`
      if (LABEL !== 'main') return;
      var steps = [];
      function step(name, v) { steps.push([name, v]); }
      var panel = B.createWindow('panel', { url: 'panel.html', width: 300, height: 400, x: 100, y: 120,
                                             decorations: false, alwaysOnTop: true, skipTaskbar: true, focus: false });
      panel.once('created', function () {
        var moved = [];
        panel.onMoved(function (p) { moved.push(p); });
        Promise.resolve()
          .then(function () { return B.createWindow('panel', {}).once('error', function (e) { step('duplicate', e.message); }); })
          .then(function () { return panel.setSize({ width: 320, height: 420 }); })
          .then(function () { return panel.setPosition({ x: 400, y: 300 }); })
          .then(function () { return new Promise(function (r) { setTimeout(r, 500); }); })
          .then(function () { return panel.outerPosition(); }).then(function (p) { step('position', p); })
          .then(function () { step('moved', moved.length > 0 ? moved[moved.length - 1] : null); })
          .then(function () { return panel.scaleFactor(); }).then(function (s) { step('scale', s); })
          .then(function () { return B.allMonitors(); }).then(function (m) { step('monitors', m); })
          .then(function () { return panel.currentMonitor(); }).then(function (m) { step('current', m); })
          .then(function () { return B.currentWindow().toggleMaximize(); })
          .then(function () { return new Promise(function (r) { setTimeout(r, 500); }); })
          .then(function () { return B.currentWindow().isMaximized(); }).then(function (v) { step('maximized', v); })
          .then(function () { return B.currentWindow().toggleMaximize(); })
          .then(function () { return panel.close(); })
          .then(function () { return new Promise(function (r) { setTimeout(r, 300); }); })
          .then(function () { return B.getWindow('panel'); }).then(function (w) { step('panel-after-close', w); })
          .then(function () { return B.autostart.enable(); })
          .then(function () { return B.autostart.isEnabled(); }).then(function (v) { step('autostart-on', v); })
          .then(function () { return B.autostart.disable(); })
          .then(function () { return B.autostart.isEnabled(); }).then(function (v) { step('autostart-off', v); })
          .then(function () { return B.currentWindow().close(); })
          .then(function () { return new Promise(function (r) { setTimeout(r, 300); }); })
          .then(function () { return B.currentWindow().isVisible(); }).then(function (v) { step('main-visible', v); })
          .then(function () { report('steps', steps); }, function (e) { report('steps', String(e)); });
      });
    `),
  });
  try {
    const steps = Object.fromEntries(await host.report('steps', () => true, 20000));
    assert.strictEqual(steps.duplicate, '窗口已存在：panel');
    assert.deepStrictEqual(steps.position, { x: 400, y: 300 });
    assert.deepStrictEqual(steps.moved, { x: 400, y: 300 });
    assert.strictEqual(steps.scale, 1);
    assert.deepStrictEqual(steps.monitors, [{ position: { x: 0, y: 0 }, size: { width: 1600, height: 1000 }, scaleFactor: 1 }]);
    assert.deepStrictEqual(steps.current, steps.monitors[0]);
    assert.strictEqual(steps.maximized, true);
    assert.strictEqual(steps['panel-after-close'], null);
    assert.strictEqual(steps['autostart-on'], true);
    assert.strictEqual(steps['autostart-off'], false);
    assert.strictEqual(steps['main-visible'], false, 'closing the main window only hides it');
    assert.strictEqual(host.proc.exitCode, null);
  } finally {
    await host.stop();
  }
});

// New windows other than the main one appear once their page has loaded; a hide the page asks
// for meanwhile must not be undone by that late show.
test('a new window appears when its page has loaded, unless it was hidden meanwhile', async () => {
  const host = new HostProcess({
    script: script(`
      if (LABEL === 'ball') report('ball-loaded', true);
      if (LABEL !== 'main') return;
      // The ball controller closes ball and panel at start in window mode: create them after that.
      KS_BALL.sync().then(createBoth);
      function createBoth() {
        var hidden = B.createWindow('panel', { url: 'panel.html', title: '藏起的窗口', width: 300, height: 400, focus: false });
        hidden.once('created', function () {
          hidden.hide().then(function () {
            return new Promise(function (r) { setTimeout(r, 1500); });
          }).then(function () { return hidden.isVisible(); }).then(function (v) { report('hidden-visible', v); });
        });
        var shown = B.createWindow('ball', { url: 'ball.html', title: '出现的窗口', width: 64, height: 64, focus: false });
        shown.once('created', function () { shown.isVisible().then(function (v) { report('shown-visible', v); }); });
      }
    `),
  });
  const mapped = (title) => {
    try {
      return xdotool('search', '--all', '--pid', host.proc.pid, '--name', `^${title}$`).split('\n').filter(Boolean)
        .some((w) => geometry(w).mapped);
    } catch { return false; }
  };
  try {
    assert.strictEqual(await host.report('shown-visible'), true, 'a window waiting for its page counts as shown');
    await host.report('ball-loaded');
    await waitUntil(() => mapped('出现的窗口'), 5000, 'the loaded window on screen');
    assert.strictEqual(await host.report('hidden-visible', () => true, 10000), false);
    assert.strictEqual(mapped('藏起的窗口'), false, 'the hidden window stays off screen');
  } finally {
    await host.stop();
  }
});

test('a failed start says so on standard error and exits non-zero', () => {
  const { HOST } = require('./host-harness');
  const cases = [
    { env: { ...process.env, DISPLAY: '', WAYLAND_DISPLAY: '' }, args: [] },
    { env: process.env, args: ['--no-such-option'] },
  ];
  for (const { env, args } of cases) {
    let failure;
    try {
      execFileSync(HOST, ['--data-dir', tempDir(), ...args], { env, stdio: ['ignore', 'pipe', 'pipe'], timeout: 10000 });
    } catch (e) { failure = e; }
    assert.ok(failure && failure.status !== 0, `exit status for ${args}`);
    assert.match(failure.stderr.toString(), /^启动Kestrin待办时出错：.+/m);
  }
});

test('a small window can close itself and be opened again under its label', async () => {
  const host = new HostProcess({
    script: script(`
      if (LABEL === 'ball') {
        B.currentWindow().close().then(function (v) { report('closed-self', v); });
        return;
      }
      if (LABEL !== 'main') return;
      var open = function () { return B.createWindow('ball', { url: 'ball.html', width: 64, height: 64, focus: false }); };
      open();
      var poll = setInterval(function () {
        B.getWindow('ball').then(function (w) {
          if (w) return;
          clearInterval(poll);
          report('gone', true);
          open().once('created', function () { report('reopened', true); });
        });
      }, 200);
    `),
  });
  try {
    assert.strictEqual(await host.report('gone'), true);
    assert.strictEqual(await host.report('reopened'), true);
    assert.strictEqual(host.proc.exitCode, null);
  } finally {
    await host.stop();
  }
});
