'use strict';
// The real host against hostile or stalled surroundings: a paused keyring and notification
// service, raw messages posted straight to the message handler, frames below the top one,
// oversized windows, exports outside the chosen file, and the modes of what it writes.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const {
  HostProcess, xdotool, geometry, windowsOf, waitUntil, tempDir, sleep, startNotificationServer,
} = require('./host-harness');

const PRELUDE = `
  function report(word, value) { console.log('KS_TEST ' + word + ' ' + JSON.stringify(value)); }
  function message(e) { return e && e.message; }
  var B = window.KS_BRIDGE;
  var LABEL = B ? B.currentWindow().label : null;
`;
const script = (body) => `(function () {${PRELUDE}\nif (LABEL !== 'main') return;\n${body}\n})();`;

// The process that owns a name on this test run's private session bus.
function busOwner(name) {
  const out = execFileSync('dbus-send', ['--session', '--print-reply', '--dest=org.freedesktop.DBus', '/org/freedesktop/DBus',
    'org.freedesktop.DBus.GetConnectionUnixProcessID', `string:${name}`], { encoding: 'utf8' });
  return Number(/uint32 (\d+)/.exec(out)[1]);
}

test('a paused keyring stalls only the credential call: other calls and hotkeys answer at once', async (t) => {
  const host = new HostProcess({
    script: script(`
      B.invoke('secure_get', { key: 'hardening-probe' }).then(function (v) { report('warm', v); }, function (e) { report('warm', message(e)); });
      var presses = 0;
      B.listen('ks:hotkey', function () {
        presses += 1;
        if (presses > 1) return report('hotkey', presses);
        var started = performance.now();
        B.invoke('secure_get', { key: 'hardening-probe' }).then(function (v) {
          report('credential', { value: v, ms: performance.now() - started });
        }, function (e) { report('credential', { error: message(e), ms: performance.now() - started }); });
        var asked = performance.now();
        B.version().then(function () { report('version', performance.now() - asked); });
      });
    `),
  });
  let keyring = null;
  try {
    assert.strictEqual(await host.report('warm'), null);
    keyring = busOwner('org.freedesktop.secrets');
    assert.match(fs.readFileSync(`/proc/${keyring}/comm`, 'utf8'), /gnome-keyring/);
    process.kill(keyring, 'SIGSTOP');
    xdotool('key', '--clearmodifiers', 'alt+n');
    const versionMs = await host.report('version');
    assert.ok(versionMs < 100, `version() took ${versionMs} ms while the keyring was paused`);
    const pressed = Date.now();
    xdotool('key', '--clearmodifiers', 'alt+n');
    await host.report('hotkey', (n) => n === 2, 5000);
    const hotkeyMs = Date.now() - pressed;
    assert.ok(hotkeyMs < 100, `a hotkey took ${hotkeyMs} ms to reach the page while the keyring was paused`);
    const early = host.reports.find((r) => r.word === 'credential');
    assert.ok(!early, `the credential call is still pending: ${JSON.stringify(early)}`);

    const credential = await host.report('credential', () => true, 30000);
    assert.match(credential.error || '', /^(读取安全存储失败|无法访问安全存储)：/, JSON.stringify(credential));
    assert.ok(credential.ms < 15000, `the credential call ended after ${credential.ms} ms`);
    t.diagnostic(`version ${versionMs.toFixed(1)} ms, hotkey ${hotkeyMs} ms, credential failed after ${Math.round(credential.ms)} ms: ${credential.error}`);
  } finally {
    if (keyring) process.kill(keyring, 'SIGCONT');
    await host.stop();
  }
});

test('notifications sent while the notification service is paused neither stall the host nor get lost', async (t) => {
  const { server, received } = await startNotificationServer(['--markup']);
  process.kill(server.pid, 'SIGSTOP');
  const host = new HostProcess({
    script: script(`
      var started = performance.now();
      Promise.all([1, 2, 3].map(function (n) { return B.invoke('notify_desktop', { title: '提醒 ' + n, body: '<i>' + n + '</i>' }); }))
        .then(function () { return B.version(); })
        .then(function () { report('answered', performance.now() - started); });
    `),
  });
  try {
    const ms = await host.report('answered');
    assert.ok(ms < 100, `three notifications and a version call took ${ms} ms`);
    t.diagnostic(`three notifications and a version call answered in ${ms.toFixed(1)} ms`);
    process.kill(server.pid, 'SIGCONT');
    await waitUntil(() => received.filter((r) => r.summary).length === 3, 10000, 'the three notifications');
    assert.deepStrictEqual(received.filter((r) => r.summary).map((r) => [r.summary, r.body]),
      [['提醒 1', '&lt;i&gt;1&lt;/i&gt;'], ['提醒 2', '&lt;i&gt;2&lt;/i&gt;'], ['提醒 3', '&lt;i&gt;3&lt;/i&gt;']]);
  } finally {
    process.kill(server.pid, 'SIGCONT');
    server.kill();
    await host.stop();
  }
});

test('raw messages nested 200,000 deep, or from a frame below the top, are refused and the host lives on', async () => {
  const host = new HostProcess({
    script: script(`
      var raw = window.webkit.messageHandlers.kestrin;
      var deep = '['.repeat(200000) + ']'.repeat(200000);
      var envelope = function (args) { return '{"kind":"command","name":"notify_desktop","args":' + args + '}'; };
      var settle = function (p) { return p.then(function (v) { return ['answered', v]; }, function (e) { return message(e) || String(e); }); };
      var frame = document.createElement('iframe');
      document.body.appendChild(frame);
      var framed = frame.contentWindow;
      Promise.all([
        settle(raw.postMessage(envelope(deep))),
        settle(raw.postMessage(envelope('{"title":"t","body":' + '['.repeat(200000) + '}'))),
        settle(raw.postMessage(envelope('{"title":"t","body":"b"}'))),
        settle(framed.webkit.messageHandlers.kestrin.postMessage('{"kind":"shell","name":"app.version"}')),
        typeof framed.KS_BRIDGE,
      ]).then(function (refusals) {
        return B.version().then(function (v) { report('after', { refusals: refusals, version: v }); });
      });
    `),
  });
  try {
    const after = await host.report('after', () => true, 30000);
    assert.deepStrictEqual(after.refusals, [
      '参数错误：参数嵌套过深', '参数错误：参数嵌套过深',
      '拒绝：调用不是来自应用页面的顶层窗口', '拒绝：调用不是来自应用页面的顶层窗口', 'undefined',
    ]);
    assert.strictEqual(after.version, '0.2.19');
    assert.strictEqual(host.proc.exitCode, null);
    assert.strictEqual(host.proc.signalCode, null);
  } finally {
    await host.stop();
  }
});

test('window sizes and positions are kept on the work area; sizes of 0 are refused', async () => {
  const host = new HostProcess({
    script: script(`
      window.__kept = 'in memory';
      var steps = {};
      var panel = B.createWindow('panel', { url: 'panel.html', width: 30000, height: 30000, x: 20000, y: -20000,
                                            decorations: false, focus: false });
      var later = function (ms) { return new Promise(function (r) { setTimeout(r, ms); }); };
      panel.once('created', function () {
        later(800)
          .then(function () { report('created', null); return later(300); })
          .then(function () { return B.currentWindow().setSize({ width: 16384, height: 16384 }); })
          .then(function () { return panel.setSize({ width: 0, height: 100 }).catch(function (e) { steps.zero = message(e); }); })
          .then(function () { return panel.setSize({ width: 300, height: 200 }); })
          .then(function () { return panel.setPosition({ x: -100000, y: 100000 }); })
          .then(function () { return later(800); })
          .then(function () { return panel.outerPosition(); }).then(function (p) { steps.position = p; })
          .then(function () { return B.createWindow('ball', { url: 'ball.html', width: -5 }).once('error', function (e) { steps.negative = message(e); }); })
          .then(function () { return later(300); })
          .then(function () { steps.kept = window.__kept; report('steps', steps); });
      });
    `),
  });
  try {
    await host.report('created', () => true, 20000);
    const big = windowsOf(host.proc.pid).map(geometry).filter((g) => g.width > 1600 || g.height > 1000);
    assert.deepStrictEqual(big, [], 'no window larger than the screen');
    const steps = await host.report('steps', () => true, 20000);
    assert.strictEqual(steps.kept, 'in memory', 'the main page was not reloaded');
    assert.strictEqual(steps.zero, '参数错误：窗口尺寸必须大于 0');
    assert.strictEqual(steps.negative, '参数错误：窗口尺寸必须大于 0');
    const sizes = windowsOf(host.proc.pid).map(geometry);
    assert.ok(sizes.every((g) => g.width <= 1600 && g.height <= 1000), JSON.stringify(sizes));
    // Pushed back onto the screen: the left edge, and the bottom above the work area's end.
    assert.strictEqual(steps.position.x, 0);
    assert.ok(steps.position.y >= 0 && steps.position.y + 200 <= 1000, JSON.stringify(steps.position));
  } finally {
    await host.stop();
  }
});

test('exports write only the file the save dialog chose, keep its mode, and the data folders are private', async () => {
  const downloads = tempDir('kestrin-downloads-');
  const outside = tempDir('kestrin-outside-');
  // The host's own configuration folder names the download folder the dialog answers in.
  const config = tempDir('kestrin-config-');
  fs.writeFileSync(path.join(config, 'user-dirs.dirs'), `XDG_DOWNLOAD_DIR="${downloads}"\n`);
  const autostart = path.join(config, 'autostart', 'hardening-probe.desktop');
  fs.writeFileSync(path.join(downloads, 'kept.csv'), 'old');
  fs.chmodSync(path.join(downloads, 'kept.csv'), 0o600);
  const host = new HostProcess({
    args: ['--accept-save-dialogs'],
    env: { XDG_CONFIG_HOME: config },
    script: script(`
      var write = function (p, text) {
        return B.invoke('write_export_file', { path: p, contents: text }).then(function () { return 'written'; }, message);
      };
      var chosen;
      B.saveDialog({ defaultPath: 'kept.csv' }).then(function (p) { chosen = p; })
        .then(function () {
          return Promise.all([
            write(${JSON.stringify(autostart)}, '[Desktop Entry]'),
            write('relative.csv', 'x'),
            write(chosen.replace('kept.csv', '../kept.csv'), 'x'),
            write(${JSON.stringify(path.join(outside, 'other.csv'))}, 'x'),
          ]);
        })
        .then(function (refused) {
          return write(chosen, 'new').then(function (first) {
            return write(chosen, 'again').then(function (second) { report('export', { chosen: chosen, refused: refused, first: first, second: second }); });
          });
        });
    `),
  });
  try {
    const r = await host.report('export', () => true, 20000);
    assert.strictEqual(r.chosen, path.join(downloads, 'kept.csv'));
    assert.deepStrictEqual(r.refused, [
      '写入失败：只能写入刚在保存对话框中选定的文件', '写入失败：路径必须是完整的绝对路径',
      '写入失败：只能写入刚在保存对话框中选定的文件', '写入失败：只能写入刚在保存对话框中选定的文件',
    ]);
    assert.deepStrictEqual([r.first, r.second], ['written', '写入失败：只能写入刚在保存对话框中选定的文件']);
    assert.strictEqual(fs.readFileSync(r.chosen, 'utf8'), 'new');
    assert.strictEqual(fs.statSync(r.chosen).mode & 0o777, 0o600, 'the replaced export keeps its mode');
    assert.ok(!fs.existsSync(autostart) && fs.readdirSync(outside).length === 0, 'nothing written outside');
    for (const folder of ['webdata', 'cache']) {
      assert.strictEqual(fs.statSync(path.join(host.dataDir, folder)).mode & 0o777, 0o700, folder);
    }
  } finally {
    await host.stop();
    for (const dir of [downloads, outside, config]) fs.rmSync(dir, { recursive: true, force: true });
  }
});
