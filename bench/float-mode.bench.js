'use strict';
// Float mode in the real host: memory the ball and the panel add (PSS of the whole process
// tree; they share the main page's web process), time from a click on the ball to the panel
// painted with data, from a commit in the main page to the ball's number painted, and CPU of
// all processes at rest over a minute.
//   bash scripts/with-desktop.sh node bench/float-mode.bench.js [rounds]
const fs = require('node:fs');
const path = require('node:path');
const { HostProcess, xdotool, geometry, waitUntil, mainWindow, sleep } = require('../tests/desktop/host-harness');
const { ballWindows, panelWindows, commandChannel, watchScript, click } = require('../tests/desktop/float-harness');
const { pssKb, cpuTicks, median } = require('./lib/process-tree');

const ROUNDS = Number(process.argv[2]) || 15;
const REST_MS = 60000;

// Paint times: the ball and the panel report Date.now() two frames after they drew new data.
const TIMING = `(function () {
  var B = window.KS_BRIDGE;
  if (!B) return;
  var LABEL = B.currentWindow().label;
  function report(word, value) { console.log('KS_TEST ' + word + ' ' + JSON.stringify(value)); }
  function painted(word, value) {
    requestAnimationFrame(function () { requestAnimationFrame(function () { report(word, { at: Date.now(), value: value }); }); });
  }
  if (LABEL === 'ball') {
    document.getElementById('ball').addEventListener('mouseup', function () { report('ball-up', { at: Date.now() }); });
    B.listen('ks:ball', function (e) { setTimeout(function () { painted('ball-painted', document.getElementById('num').textContent); }, 0); });
  }
  if (LABEL === 'panel') {
    var n = performance.getEntriesByType('navigation')[0] || {};
    report('panel-stages', { nav: Math.round(performance.timeOrigin), loaded: Date.now(), resp: Math.round(n.responseEnd), dcl: Math.round(n.domContentLoadedEventEnd), load: Math.round(n.loadEventEnd),
      fcp: (performance.getEntriesByType('paint').map(function (e) { return e.name + ':' + Math.round(e.startTime); })).join(',') });
    B.listen('ks:ball', function () { report('panel-got', { at: Date.now() }); });
    var seen = false;
    var obs = new MutationObserver(function () {
      if (seen || !document.querySelector('.pn-row')) return;
      seen = true;
      painted('panel-painted', document.querySelectorAll('.pn-row').length);
    });
    obs.observe(document.getElementById('pn-body'), { childList: true, subtree: true });
    if (document.querySelector('.pn-row')) { seen = true; painted('panel-painted', -1); }
  }
})();`;

const pssMB = (pid) => pssKb(pid) / 1024;
const load = () => fs.readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 2).join(' / ');

async function restCpu(host, ms) {
  const ticksPerSecond = 100;
  const before = cpuTicks(host.proc.pid);
  await sleep(ms);
  return ((cpuTicks(host.proc.pid) - before) / ticksPerSecond) / (ms / 1000) * 100;
}

// The test watchers poll every 100-200 ms in each window; at rest they sleep, so that only
// the application's own work is counted.
async function quiet(channel, host, ms) {
  await channel.run(host, 'quiet', ms + 2000);
  await sleep(1000);
}

async function main() {
  const channel = await commandChannel();
  const host = new HostProcess({ script: watchScript(channel.port) + TIMING });
  const out = { load: { before: load() }, rounds: ROUNDS };
  try {
    await host.report('main', (s) => s.module === 'todo');
    const wid = await mainWindow(host);
    for (let i = 0; i < 20; i++) await channel.run(host, 'addTask', '任务 ' + i);
    await sleep(3000);
    const base = pssMB(host.proc.pid);
    await quiet(channel, host, REST_MS / 4);
    out.restCpuWindowMode = +(await restCpu(host, REST_MS / 4)).toFixed(2);

    // The ball alone first: minimising the main window makes WebKit give memory back, which
    // would hide what the ball costs.
    await channel.run(host, 'openBall');
    const ball = await waitUntil(() => ballWindows(host)[0], 8000, 'the ball');
    await sleep(3000);
    const ballCost = pssMB(host.proc.pid) - base;
    xdotool('windowactivate', '--sync', wid);
    xdotool('key', 'ctrl+m');
    await waitUntil(() => host.reports.some((r) => r.word === 'main' && r.value.mode === 'float'), 8000, 'float mode');
    await sleep(3000);
    const withBall = pssMB(host.proc.pid);

    // Click to panel painted; Alt+P closes it between rounds.
    const g = geometry(ball);
    const clicks = [];
    for (let i = 0; i < ROUNDS; i++) {
      const ups = host.reports.filter((r) => r.word === 'ball-up').length;
      const paints = host.reports.filter((r) => r.word === 'panel-painted').length;
      await click(g.x + 28 + (i % 2), g.y + 28, 30);
      await waitUntil(() => host.reports.filter((r) => r.word === 'panel-painted').length > paints, 5000,
        `the panel painted (panel windows: ${panelWindows(host).length}, ups: ${host.reports.filter((r) => r.word === 'ball-up').length - ups})`);
      const up = host.reports.filter((r) => r.word === 'ball-up')[ups].value.at;
      clicks.push(host.reports.filter((r) => r.word === 'panel-painted')[paints].value.at - up);
      if (i === 0) { await sleep(3000); out.pssMB = { base: +base.toFixed(1), ball: +ballCost.toFixed(1), minimised: +withBall.toFixed(1), panel: +(pssMB(host.proc.pid) - withBall).toFixed(1) }; }
      xdotool('key', 'alt+p');
      await waitUntil(() => !panelWindows(host).length, 5000, 'the panel closed');
      await sleep(400);
    }
    out.clickToPanelMs = { median: median(clicks), max: Math.max(...clicks), samples: clicks };

    // Commit to ball painted.
    const commits = [];
    for (let i = 0; i < ROUNDS; i++) {
      const n = host.reports.filter((r) => r.word === 'committed').length;
      const paints = host.reports.filter((r) => r.word === 'ball-painted').length;
      await channel.run(host, 'timedAdd', 'bench ' + i);
      await waitUntil(() => host.reports.filter((r) => r.word === 'ball-painted').length > paints, 5000, 'the ball painted');
      const at = host.reports.filter((r) => r.word === 'committed')[n].value.at;
      commits.push(host.reports.filter((r) => r.word === 'ball-painted')[paints].value.at - at);
      await sleep(300);
    }
    out.commitToBallMs = { median: median(commits), max: Math.max(...commits), samples: commits };

    await sleep(2000);
    await quiet(channel, host, REST_MS + 2000 + REST_MS / 2);
    out.restCpuFloatPanelClosed = +(await restCpu(host, REST_MS)).toFixed(2);
    xdotool('key', 'alt+p');
    await waitUntil(() => panelWindows(host).length, 5000, 'the panel open');
    await sleep(2000);
    out.restCpuFloatPanelOpen = +(await restCpu(host, REST_MS / 2)).toFixed(2);
  } finally {
    out.load.after = load();
    await host.stop();
    await channel.close();
  }
  console.log(JSON.stringify(out, null, 2));
  fs.writeFileSync(path.join(__dirname, 'float-mode-results.json'), JSON.stringify(out, null, 2) + '\n');
}

main().catch((e) => { console.error(e); process.exit(1); });
