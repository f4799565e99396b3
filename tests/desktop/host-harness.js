'use strict';
// Drives the real host under the private desktop of scripts/with-desktop.sh: starts the
// executable with an automation script, reads what pages print, and acts through xdotool.
const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const ROOT = path.join(__dirname, '..', '..');
const HOST = path.join(ROOT, 'build', 'host', 'kestrin');
const NOTIFICATION_SERVER = path.join(ROOT, 'build', 'tests', 'host', 'test_notification_server');
const TITLE = 'Kestrin待办';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function tempDir(prefix = 'kestrin-desktop-') {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

// Lines a page logs with console.log('KS_TEST <word> <json>') arrive as {word, value}.
function parseReport(line) {
  const m = /CONSOLE LOG KS_TEST (\S+)(?: (.*))?$/.exec(line);
  if (!m) return null;
  let value = m[2];
  try { value = m[2] === undefined ? null : JSON.parse(m[2]); } catch { /* plain text */ }
  return { word: m[1], value };
}

class HostProcess {
  constructor({ dataDir = tempDir(), script = null, args = [], env = {} } = {}) {
    this.dataDir = dataDir;
    this.lines = [];
    this.reports = [];
    this.waiters = [];
    const argv = ['--data-dir', dataDir, '--console-stdout', ...args];
    if (script) {
      const file = path.join(dataDir, 'automation.js');
      fs.writeFileSync(file, script);
      argv.push('--automation-script', file);
    }
    this.proc = spawn(HOST, argv, { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
    this.exited = new Promise((resolve) => this.proc.on('exit', (code, signal) => resolve({ code, signal })));
    this.errorLines = [];  // standard error alone
    for (const stream of [this.proc.stdout, this.proc.stderr]) {
      let buf = '';
      stream.on('data', (chunk) => {
        buf += chunk.toString('utf8');
        let i;
        while ((i = buf.indexOf('\n')) >= 0) {
          const line = buf.slice(0, i);
          buf = buf.slice(i + 1);
          if (stream === this.proc.stderr) this.errorLines.push(line);
          this.onLine(line);
        }
      });
    }
  }

  onLine(line) {
    this.lines.push(line);
    const report = parseReport(line);
    if (report) this.reports.push(report);
    this.waiters = this.waiters.filter((w) => !w.check());
  }

  // Resolves with the first report named `word` (optionally matching `pred`), waiting up to `ms`.
  report(word, pred = () => true, ms = 15000) {
    return new Promise((resolve, reject) => {
      const check = () => {
        const r = this.reports.find((x) => x.word === word && pred(x.value));
        if (r) { clearTimeout(timer); resolve(r.value); return true; }
        return false;
      };
      const timer = setTimeout(() => {
        this.waiters = this.waiters.filter((w) => w.check !== check);
        reject(new Error(`no report "${word}" within ${ms} ms; output:\n${this.lines.slice(-30).join('\n')}`));
      }, ms);
      if (!check()) this.waiters.push({ check });
    });
  }

  async stop() {
    if (this.proc.exitCode === null && this.proc.signalCode === null) this.proc.kill('SIGTERM');
    await this.exited;
  }
}

// Standard error is kept: asking about a window that has just gone makes xdotool print X errors.
function xdotool(...args) {
  return execFileSync('xdotool', args.map(String), { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] }).trim();
}

// Moves the pointer and waits until it got there (xdotool's own wait never ends when the
// pointer is already in place).
function pointTo(x, y) {
  const at = xdotool('getmouselocation', '--shell');
  if (at.includes(`X=${x}\n`) && at.includes(`Y=${y}\n`)) return;
  xdotool('mousemove', '--sync', x, y);
}

// Clicks like a hand does, holding the button for a moment: the host starts a window move on a
// press in a drag region, and that move must begin while the button is still down.
async function click(x, y, times = 1) {
  pointTo(x, y);
  for (let i = 0; i < times; i++) {
    xdotool('mousedown', 1);
    await sleep(80);
    xdotool('mouseup', 1);
    await sleep(150);
  }
}

// Presses at (x, y), moves by (dx, dy) in steps and releases there.
async function drag(x, y, dx, dy) {
  pointTo(x, y);
  xdotool('mousedown', 1);
  await sleep(150);
  for (let i = 1; i <= 6; i++) {
    xdotool('mousemove', Math.round(x + (dx * i) / 6), Math.round(y + (dy * i) / 6));
    await sleep(60);
  }
  await sleep(150);
  xdotool('mouseup', 1);
  await sleep(400);
}

// X window ids of this process's windows whose title is the product name.
function windowsOf(pid) {
  try {
    return xdotool('search', '--all', '--pid', pid, '--name', `^${TITLE}$`).split('\n').filter(Boolean);
  } catch { return []; }
}

function geometry(wid) {
  const out = execFileSync('xwininfo', ['-id', wid], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
  const num = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(out)[1]);
  return {
    x: num('Absolute upper-left X'), y: num('Absolute upper-left Y'),
    width: num('Width'), height: num('Height'),
    mapped: /Map State: IsViewable/.test(out),
  };
}

async function waitUntil(fn, ms = 10000, what = 'condition') {
  const end = Date.now() + ms;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

// The main window: the largest of the process's top-level windows with the product title.
async function mainWindow(host) {
  return waitUntil(() => {
    const ids = windowsOf(host.proc.pid).filter((w) => { try { return geometry(w).width >= 900; } catch { return false; } });
    return ids[0];
  }, 15000, 'the main window');
}

// The centres of the docked XEmbed tray icons with the product name: small square windows
// (GTK's 10 x 10 leader window carries the name too).
function dockedTrayIcons() {
  const tree = execFileSync('xwininfo', ['-root', '-tree'], { encoding: 'utf8' });
  return tree.split('\n').filter((l) => l.includes(`"${TITLE}"`))
    .map((l) => /(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)/.exec(l).slice(1).map(Number))
    .filter(([w, h]) => w === h && w >= 12 && w <= 64)
    .map(([w, h, x, y]) => ({ x: x + Math.floor(w / 2), y: y + Math.floor(h / 2) }));
}

// Answers the web view's own file chooser (titled by WebKit in English or Chinese by the locale)
// with `file`, typed into its location field.
async function answerFileChooser(file) {
  const chooser = await waitUntil(() => {
    try { return xdotool('search', '--onlyvisible', '--name', '^(Select File|选择文件)$').split('\n')[0] || null; } catch { return null; }
  }, 15000, 'the file chooser');
  xdotool('windowactivate', '--sync', chooser);
  xdotool('key', '--clearmodifiers', 'ctrl+l');
  xdotool('type', '--delay', '20', file);
  await sleep(300);
  xdotool('key', '--clearmodifiers', 'Return');
}

// The whole screen, or one window by its X id.
function screenshot(file, wid = 'root') {
  execFileSync('import', ['-window', String(wid), file]);
  return file;
}

// Starts the test notification service (NOTIFICATION_SERVER with `args`) on the session bus and
// collects what it receives; resolves once it has taken the bus name. Each entry also carries
// its arrival time as `at`, not enumerable, so entries still compare by their content.
async function startNotificationServer(args = []) {
  const server = spawn(NOTIFICATION_SERVER, args, { stdio: ['ignore', 'pipe', 'inherit'] });
  const received = [];
  server.stdout.on('data', (d) => d.toString().split('\n').filter(Boolean).forEach((line) => {
    received.push(Object.defineProperty(JSON.parse(line), 'at', { value: Date.now() }));
  }));
  await waitUntil(() => received.some((r) => r.ready), 5000, 'the notification service');
  return { server, received };
}

// The opening of an automation script that talks to a test's account service at `base`:
// `report(word, value)` for HostProcess.report, `sleep(ms)`, `until(fn, ms)` (fn may answer a
// promise; resolves true once fn holds, false after ms), and `titles()` of the tasks. It runs
// in the main window only and points the page at the service first (one reload, since the
// first load used the built-in address). Goes inside a function body.
function servicePagePrelude(base) {
  return `
  function report(word, value) { console.log('KS_TEST ' + word + ' ' + JSON.stringify(value)); }
  if (!window.KS_BRIDGE || KS_BRIDGE.currentWindow().label !== 'main') return;
  if (localStorage.getItem('kestrin_api_base') !== ${JSON.stringify(base)}) {
    KS_CLOUD.setEnv(${JSON.stringify(base)}); location.reload(); return;
  }
  var sleep = function (ms) { return new Promise(function (r) { setTimeout(r, ms); }); };
  function until(fn, ms) {
    var end = Date.now() + ms;
    return (function loop() {
      return Promise.resolve(fn()).then(function (ok) { return ok ? true : Date.now() > end ? false : sleep(200).then(loop); });
    })();
  }
  var titles = function () { return KS_STORE.field('todos').map(function (t) { return t.title; }); };
`;
}

module.exports = {
  HostProcess, xdotool, pointTo, click, drag, windowsOf, geometry, waitUntil, mainWindow, screenshot, tempDir, sleep, dockedTrayIcons,
  servicePagePrelude, startNotificationServer, answerFileChooser, HOST, NOTIFICATION_SERVER, TITLE, ROOT,
};
