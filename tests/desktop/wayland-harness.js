'use strict';
// The real host natively under Wayland: a headless weston on the private desktop's runtime
// folder and session bus, helper programs on that bus (a StatusNotifierWatcher, a stand-in
// GlobalShortcuts portal), and the host started without any X display.
const { spawn, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { HostProcess, HOST, waitUntil } = require('./host-harness');

const PYTHON = '/usr/bin/python3';  // Debian's, which has python3-dbus and python3-gi

// The headless compositor has no input devices, so GTK (in the host and in WebKit's web
// process) warns that the seat has no keyboard; a real session always has one.
const SEATLESS = /gdk_seat_get_keyboard: assertion 'GDK_IS_SEAT \(seat\)' failed/;

async function startWeston() {
  const runtime = process.env.XDG_RUNTIME_DIR;
  if (!runtime) throw new Error('XDG_RUNTIME_DIR is not set: run inside scripts/with-desktop.sh');
  const socket = `kestrin-wl-${process.pid}-${Date.now() % 100000}`;
  const proc = spawn('weston', ['--backend=headless-backend.so', `--socket=${socket}`, '--idle-time=0', '--no-config'],
    { stdio: ['ignore', 'ignore', 'pipe'] });
  let log = '';
  proc.stderr.on('data', (c) => { log += c; });
  const exited = new Promise((resolve) => proc.on('exit', resolve));
  // A test that dies on an exception must neither hang on the compositor nor leave it running.
  proc.unref();
  proc.stderr.unref();
  process.on('exit', () => proc.kill('SIGKILL'));
  await waitUntil(() => fs.existsSync(path.join(runtime, socket)) || proc.exitCode !== null, 10000, 'weston');
  if (proc.exitCode !== null) throw new Error(`weston ended: ${log}`);
  return {
    socket,
    // The host's environment: Wayland only; nothing may reach for an X display.
    env: { WAYLAND_DISPLAY: socket, DISPLAY: undefined, GDK_BACKEND: undefined, XDG_SESSION_TYPE: 'wayland',
      G_MESSAGES_DEBUG: 'kestrin' },
    async stop() {
      proc.ref();  // keeps the test alive until the compositor has gone
      if (proc.exitCode === null) proc.kill('SIGTERM');
      await exited;
    },
  };
}

// A helper program speaking lines: `prefix word rest` on standard output, commands on standard input.
class LineHelper {
  constructor(script, args, prefix) {
    this.prefix = prefix;
    this.lines = [];
    this.waiters = [];
    this.proc = spawn(PYTHON, [path.join(__dirname, script), ...args], { stdio: ['pipe', 'pipe', 'pipe'] });
    this.exited = new Promise((resolve) => this.proc.on('exit', resolve));
    let buf = '';
    const onData = (c) => {
      buf += c;
      let i;
      while ((i = buf.indexOf('\n')) >= 0) {
        this.lines.push(buf.slice(0, i));
        buf = buf.slice(i + 1);
        this.waiters = this.waiters.filter((w) => !w());
      }
    };
    this.proc.stdout.on('data', onData);
    this.proc.stderr.on('data', onData);
  }

  // The rest of the first line `prefix word ...` after line number `from`, parsed as JSON where it is.
  next(word, from = 0, ms = 15000) {
    return new Promise((resolve, reject) => {
      const check = () => {
        for (let i = from; i < this.lines.length; i++) {
          const m = new RegExp(`^${this.prefix} ${word}(?: (.*))?$`).exec(this.lines[i]);
          if (!m) continue;
          clearTimeout(timer);
          let value = m[1];
          try { value = JSON.parse(m[1]); } catch { /* plain text */ }
          resolve(value);
          return true;
        }
        return false;
      };
      const timer = setTimeout(() => {
        this.waiters = this.waiters.filter((w) => w !== check);
        reject(new Error(`no "${this.prefix} ${word}" within ${ms} ms:\n${this.lines.join('\n')}`));
      }, ms);
      if (!check()) this.waiters.push(check);
    });
  }

  async send(command) {
    const from = this.lines.length;
    this.proc.stdin.write(command + '\n');
    await this.next('done', from);
  }

  async stop() {
    this.proc.stdin.end();
    if (this.proc.exitCode === null) setTimeout(() => this.proc.kill('SIGTERM'), 2000).unref();
    await this.exited;
  }
}

// The main page reports its window's state on every change: shown (the host's answer), the
// page's visibility (the compositor's mapping as WebKit sees it) and the focused element's id;
// and each "ks:hotkey" it receives.
const MAIN_PAGE_PROBE = `(function () {
  var B = window.KS_BRIDGE;
  if (!B || B.currentWindow().label !== 'main') return;
  var n = 0, last = '';
  B.listen('ks:hotkey', function (e) { console.log('KS_TEST hotkey ' + JSON.stringify(e.payload)); });
  setInterval(function () {
    B.currentWindow().isVisible().then(function (shown) {
      var s = { shown: shown, page: document.visibilityState, focus: document.activeElement && document.activeElement.id,
        loaded: !!window.KS_SHELL, shortcutsBuilt: !!window.KS_SHORTCUTS && !/^function\\s*\\(\\)\\s*\\{\\s*\\}$/.test(String(KS_SHORTCUTS.run)) };
      var key = JSON.stringify(s);
      if (key === last) return;
      last = key;
      s.n = ++n;
      console.log('KS_TEST state ' + JSON.stringify(s));
    });
  }, 100);
})();`;

// Waits for a state report after `after` (a previous report) that matches `want`.
function stateAfter(host, after, want, ms = 10000) {
  const from = after ? after.n : 0;
  return host.report('state', (s) => s.n > from && Object.keys(want).every((k) => s[k] === want[k]), ms);
}

function runAction(weston, dataDir, action) {
  const env = { ...process.env, ...weston.env };
  for (const k of Object.keys(env)) if (env[k] === undefined) delete env[k];
  return spawnSync(HOST, ['--data-dir', dataDir, action], { env, encoding: 'utf8', timeout: 15000 });
}

function startHost(weston, opts = {}) {
  return new HostProcess({ script: MAIN_PAGE_PROBE, ...opts, env: { ...weston.env, ...(opts.env || {}) } });
}

// Standard-error lines that show a fault: GTK/GLib criticals and warnings, or anything about X.
function faultLines(host) {
  return host.errorLines.filter((l) => !SEATLESS.test(l) && (/CRITICAL|WARNING|\bX11\b|Xlib|cannot open display/i.test(l)));
}

module.exports = { startWeston, LineHelper, startHost, stateAfter, runAction, faultLines, MAIN_PAGE_PROBE };
