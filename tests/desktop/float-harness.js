'use strict';
// Float mode in the real host: a watcher in every window that reports its state, a loopback
// command channel through which a test asks the main page to act, and the X windows of the
// ball and the panel.
const http = require('node:http');
const { execFileSync } = require('node:child_process');
const { xdotool, geometry } = require('./host-harness');

// Runs in every window. The main page reports its module, focus, toast, settings and tasks;
// the ball its number and tooltip; the panel its rows and footer. The main page also fetches
// commands from the test's loopback server and runs the named action.
function watchScript(port) {
  return `(function () {
  var B = window.KS_BRIDGE;
  if (!B) return;
  var LABEL = B.currentWindow().label;
  function report(word, value) { console.log('KS_TEST ' + word + ' ' + JSON.stringify(value)); }
  function $(id) { return document.getElementById(id); }
  var STATES = {
    main: function () {
      if (!window.KS_SHELL || !window.KS_STORE) return null;
      var a = document.activeElement;
      return {
        module: KS_SHELL.getCurrent(), active: a && a.id || '',
        selection: a && a.id === 'q-add' ? [a.selectionStart, a.selectionEnd, a.value.length] : null,
        toast: ($('toast') || {}).textContent || '', mode: KS_SETTINGS.get().workMode,
        avail: [screen.availWidth, screen.availHeight], ballPos: localStorage.getItem('kestrin_ball_pos'),
        todos: (KS_STORE.read().todos || []).map(function (t) { return [t.title, !!t.done]; }),
      };
    },
    ball: function () {
      var n = $('num');
      return n && { text: n.textContent, title: $('ball').title, font: n.style.fontSize };
    },
    panel: function () {
      var rows = document.querySelectorAll('.pn-row .pn-title');
      return {
        rows: Array.prototype.map.call(rows, function (r) { return r.textContent; }),
        foot: $('ft-count').textContent, date: $('pn-date').textContent,
        tabs: Array.prototype.map.call(document.querySelectorAll('.pn-tab'), function (t) { return t.textContent; }),
      };
    },
  };
  // Rest measurements would count the watchers' own polling: the "quiet" action lets every
  // window's loops sleep until the time it stores (Web Storage is shared by the windows).
  var QUIET_KEY = 'ks_test_quiet_until';
  function every(ms, step) {
    (function next() {
      var until = Number(localStorage.getItem(QUIET_KEY)) || 0;
      var wait = Math.max(ms, until - Date.now());
      setTimeout(function () { step(); next(); }, wait);
    })();
  }
  var last = '';
  every(100, function () {
    var s = STATES[LABEL] && STATES[LABEL]();
    var text = JSON.stringify(s);
    if (s && text !== last) { last = text; report(LABEL, s); }
  });
  if (LABEL !== 'main') return;
  var ACTIONS = {
    addTask: function (title) { KS_ACTIONS.addTodo({ title: title }); return true; },
    timedAdd: function (title) { report('committed', { at: Date.now() }); KS_ACTIONS.addTodo({ title: title }); return true; },
    fillQuickAdd: function (text) { $('q-add').value = text; return true; },
    doubleFloat: function () { return Promise.all([KS_BALL.enterFloat(), KS_BALL.enterFloat()]); },
    floatAndBack: function () { var a = KS_BALL.enterFloat(); var b = KS_BALL.enterWindow(); return Promise.all([a, b]); },
    enterWindow: function () { return KS_BALL.enterWindow(); },
    enterFloat: function () { return KS_BALL.enterFloat(); },
    accent: function (key) { KS_THEME.setAccent(key); return true; },
    openBall: function () { return KS_BALL.open(); },
    setStored: function (kv) { localStorage.setItem(kv[0], kv[1]); return true; },
    quiet: function (ms) { localStorage.setItem(QUIET_KEY, String(Date.now() + ms)); return true; },
    reset: function () {
      ['Alt+N', 'Alt+H', ''].forEach(function (k) {
        var cap = document.createElement('span');
        cap.setAttribute('data-hotkey', k);
        cap.title = 'old';
        document.body.appendChild(cap);
      });
      return KS_SHORTCUTS.reset().then(function () {
        return Array.prototype.map.call(document.querySelectorAll('[data-hotkey]'), function (c) {
          return [c.getAttribute('data-hotkey'), c.classList.contains('warn'), c.title];
        });
      });
    },
  };
  var busy = false;
  every(200, function () {
    if (busy) return;
    busy = true;
    fetch('http://127.0.0.1:${port}/next').then(function (r) { return r.json(); }).then(function (c) {
      if (!c || !ACTIONS[c.name]) return;
      return Promise.resolve(ACTIONS[c.name](c.arg)).then(function (v) { report('done-' + c.name, v === undefined ? null : v); },
        function (e) { report('done-' + c.name, 'error ' + e); });
    }).catch(function (e) { report('channel-error', String(e)); }).then(function () { busy = false; });
  });
})();`;
}

// The loopback server the main page takes its commands from, one at a time.
async function commandChannel() {
  const queue = [];
  const server = http.createServer((req, res) => {
    res.writeHead(200, { 'Content-Type': 'application/json', 'Access-Control-Allow-Origin': '*' });
    res.end(JSON.stringify(queue.shift() || null));
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return {
    port: server.address().port,
    // Queues the action and waits for the page's answer.
    run: (host, name, arg) => {
      const seen = host.reports.filter((r) => r.word === 'done-' + name).length;
      queue.push({ name, arg });
      return host.report('done-' + name, () => host.reports.filter((r) => r.word === 'done-' + name).length > seen, 15000)
        .then(() => host.reports.filter((r) => r.word === 'done-' + name).at(-1).value);
    },
    close: () => new Promise((r) => { server.closeAllConnections(); server.close(r); }),
  };
}

// The process's X windows with this exact title.
function windowsTitled(pid, title) {
  try {
    return xdotool('search', '--all', '--pid', pid, '--name', `^${title}$`).split('\n').filter(Boolean)
      .filter((w) => { try { return geometry(w).mapped; } catch { return false; } });
  } catch { return []; }
}
const ballWindows = (host) => windowsTitled(host.proc.pid, 'Kestrin悬浮球');
const panelWindows = (host) => windowsTitled(host.proc.pid, 'Kestrin便携窗');

const iconic = (wid) => /Iconic/.test(execFileSync('xprop', ['-id', wid, 'WM_STATE'], { encoding: 'utf8' }));

function workArea() {
  const out = execFileSync('xprop', ['-root', '_NET_WORKAREA'], { encoding: 'utf8' });
  const [x, y, width, height] = out.split('=')[1].split(',').map((v) => Number(v.trim()));
  return { x, y, width, height };
}

// The latest state a window reported.
function latest(host, word) {
  const all = host.reports.filter((r) => r.word === word);
  return all.length ? all[all.length - 1].value : null;
}

module.exports = { watchScript, commandChannel, ballWindows, panelWindows, iconic, workArea, latest };
