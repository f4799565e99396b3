'use strict';
// The user center in the real host: an automation script for the main page that points it at a
// test's account service, records every toast, and runs the actions a test queues on the
// loopback command channel; helpers to click and drag page elements with the real pointer.
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { HostProcess, xdotool, geometry, mainWindow, pointTo, sleep, servicePagePrelude } = require('./host-harness');

function script(base, port) {
  return `(function () {
  ${servicePagePrelude(base)}
  window.__said = [];
  var toast = KS_UI.toast;
  KS_UI.toast = function (m) { window.__said.push(String(m)); return toast(m); };
  function q(sel) { return document.querySelector(sel); }
  function texts(sel) { return Array.prototype.map.call(document.querySelectorAll(sel), function (n) { return n.textContent.trim(); }); }
  // The element's centre in window pixels (the text-size zoom applied).
  function where(sel) {
    var el = q(sel);
    if (!el) return null;
    var r = el.getBoundingClientRect();
    var z = 1;
    for (var a = el; a && a.nodeType === 1; a = a.parentElement) z *= parseFloat(getComputedStyle(a).zoom) || 1;
    var s = el.offsetHeight && r.height ? r.height / el.offsetHeight : 1;
    var k = Math.abs(z - 1) < 0.001 || Math.abs(s - z) < Math.abs(s - 1) ? 1 : z;
    return { x: Math.round((r.left + r.width / 2) * k), y: Math.round((r.top + r.height / 2) * k),
      left: Math.round(r.left * k), right: Math.round(r.right * k), top: Math.round(r.top * k), height: Math.round(r.height * k) };
  }
  function state() {
    var app = q('.app');
    var img = q('#user-avatar img');
    var ok = q('.modal-foot .btn.primary');
    return {
      module: KS_SHELL.getCurrent(), tab: KS_MODULES.usercenter ? KS_MODULES.usercenter.tab() : null, said: window.__said.slice(),
      zoom: app && app.style.zoom, theme: document.documentElement.getAttribute('data-theme'),
      brand: document.documentElement.style.getPropertyValue('--brand'), settings: KS_SETTINGS.get(),
      dock: texts('#dock .dock-label'), dockIds: KS_SHELL.getDockIds(), rows: texts('.uc-dock-row'),
      info: Array.prototype.map.call(document.querySelectorAll('.uc-info-row'), function (r) {
        return Array.prototype.map.call(r.children, function (c) { return c.textContent.trim(); }).join(' ').trim();
      }),
      caps: Array.prototype.map.call(document.querySelectorAll('.uc-keycap[data-hotkey]'), function (c) { return [c.getAttribute('data-hotkey'), c.classList.contains('warn')]; }),
      contacts: texts('.uc-contacts:not([hidden]) .uc-row'), doc: texts('.modal .uc-doc p'), faq: texts('.modal .uc-faq-q'),
      modal: texts('.modal-title'), ok: ok ? [ok.textContent, ok.disabled] : null,
      avatar: img ? img.getAttribute('src') : '', mine: KS_STORE.field('mine'), account: KS_CLOUD.isAccount(),
      profile: KS_CLOUD.getProfile(), error: (q('.pf-error:not([hidden])') || {}).textContent || '',
    };
  }
  function fill(sel, value) {
    var el = q(sel);
    el.value = value;
    el.dispatchEvent(new Event('input', { bubbles: true }));
  }
  var ACTIONS = {
    state: state,
    where: where,
    open: function (tab) { return KS_SHELL.loadModule('usercenter').then(function (uc) { uc.open(tab); return state(); }); },
    click: function (sel) { var el = q(sel); if (!el) return 'missing ' + sel; el.click(); return state(); },
    // Clicks OK and reads the button at once, while the request runs.
    clickOk: function () { var b = q('.modal-foot .btn.primary'); b.click(); return [b.textContent, b.disabled]; },
    fill: function (a) { fill(a[0], a[1]); return true; },
    preview: function (kind) { return KS_SETTINGS.preview(kind); },
    sendCode: function (phone) { return KS_CLOUD.sendPhone(phone); },
    verify: function (code) { return KS_CLOUD.verifyPhone(code).then(function (r) { return KS_SHELL.afterAuthChange('login').then(function () { return r.ok; }); }); },
    signIn: function (a) { return KS_CLOUD.signIn(a[0], a[1]).then(function (r) { return KS_SHELL.afterAuthChange('login').then(function () { return r.ok || r.error; }); }); },
    synced: function () { return KS_STORE.dirtyFields().length === 0; },
  };
  var busy = false;
  setInterval(function () {
    if (busy) return;
    busy = true;
    fetch('http://127.0.0.1:${port}/next').then(function (r) { return r.json(); }).then(function (c) {
      if (!c || !ACTIONS[c.name]) return;
      return Promise.resolve().then(function () { return ACTIONS[c.name](c.arg); }).then(function (v) { report('done-' + c.name, v === undefined ? null : v); },
        function (e) { report('done-' + c.name, 'error ' + e); });
    }).catch(function () {}).then(function () { busy = false; });
  }, 150);
  until(function () { return KS_CLOUD.isEnabled(); }, 20000).then(function (ok) { report('ready', ok); });
})();`;
}

// A running host with the script, its main window resized to 960 × 640.
async function startHost(svc, channel, dataDir) {
  const host = new HostProcess({ script: script(svc.base, channel.port), dataDir });
  await host.report('ready', (ok) => ok === true, 40000);
  const wid = await mainWindow(host);
  xdotool('windowsize', '--sync', wid, 960, 640);
  await sleep(500);
  return { host, wid };
}

// Real pointer actions on a page element (`sel`) of the host's main window.
async function elementAt(channel, host, wid, sel) {
  const at = await channel.run(host, 'where', sel);
  if (!at) throw new Error('no element ' + sel);
  const g = geometry(wid);
  return { ...at, x: g.x + at.x, y: g.y + at.y, left: g.x + at.left, right: g.x + at.right, top: g.y + at.top };
}
async function pressMoveRelease(from, to, steps = 6) {
  pointTo(from.x, from.y);
  xdotool('mousedown', 1);
  await sleep(150);
  for (let i = 1; i <= steps; i++) {
    xdotool('mousemove', Math.round(from.x + ((to.x - from.x) * i) / steps), Math.round(from.y + ((to.y - from.y) * i) / steps));
    await sleep(60);
  }
  await sleep(150);
  xdotool('mouseup', 1);
  await sleep(400);
}

function shot(wid, dir, name) {
  fs.mkdirSync(dir, { recursive: true });
  const file = path.join(dir, name + '.png');
  execFileSync('import', ['-window', String(wid), file]);
  return file;
}

module.exports = { startHost, elementAt, pressMoveRelease, shot };
