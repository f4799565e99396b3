'use strict';
// Host start-up and memory against a bare GTK window with one web view, run alternately.
// Run inside the private desktop:  bash scripts/with-desktop.sh node bench/host/startup-memory.js [pairs]
const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { descendants, pssKb, median } = require('../lib/process-tree');

const ROOT = path.join(__dirname, '..', '..');
const HOST = path.join(ROOT, 'build', 'host', 'kestrin');
const BARE = path.join(ROOT, 'build', 'bench', 'host', 'bare_webview');
const PAIRS = Number(process.argv[2] || 12);

const PAINTED = `requestAnimationFrame(function () { requestAnimationFrame(function () {
  console.log('KS_BENCH_FIRST_PAINT');
}); });`;
// With the main page painted, open the ball and the panel like float mode does, then report.
const OPEN_SMALL_WINDOWS = `(function () {
  var B = window.KS_BRIDGE;
  if (!B || B.currentWindow().label !== 'main') { console.log('KS_BENCH_WINDOW_READY'); return; }
  ${PAINTED}
  B.createWindow('ball', { url: 'ball.html', width: 64, height: 64, transparent: true, alwaysOnTop: true,
                           skipTaskbar: true, decorations: false, focus: false });
  B.createWindow('panel', { url: 'panel.html', width: 360, height: 560, alwaysOnTop: true,
                            skipTaskbar: true, decorations: false, focus: false });
})();`;

function start(cmd, args, readyLines) {
  const t0 = process.hrtime.bigint();
  const proc = spawn(cmd, args, { stdio: ['ignore', 'pipe', 'pipe'] });
  return new Promise((resolve, reject) => {
    let seen = 0, firstPaintMs = null, buf = '';
    const timer = setTimeout(() => { proc.kill('SIGKILL'); reject(new Error(`${cmd} did not get ready`)); }, 30000);
    const onData = (d) => {
      buf += d.toString();
      let i;
      while ((i = buf.indexOf('\n')) >= 0) {
        const line = buf.slice(0, i); buf = buf.slice(i + 1);
        if (line.includes('KS_BENCH_FIRST_PAINT') && firstPaintMs === null)
          firstPaintMs = Number(process.hrtime.bigint() - t0) / 1e6;
        if (line.includes('KS_BENCH_FIRST_PAINT') || line.includes('KS_BENCH_WINDOW_READY')) seen++;
        if (seen >= readyLines) { clearTimeout(timer); resolve({ proc, firstPaintMs }); }
      }
    };
    proc.stdout.on('data', onData);
    proc.stderr.on('data', onData);
  });
}

async function stop(proc) {
  proc.kill('SIGTERM');
  await new Promise((r) => proc.once('exit', r));
}

async function runHost(withSmallWindows) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'ks-bench-'));
  const script = path.join(dir, 'bench.js');
  fs.writeFileSync(script, withSmallWindows ? OPEN_SMALL_WINDOWS : PAINTED);
  const r = await start(HOST, ['--data-dir', dir, '--console-stdout', '--automation-script', script],
    withSmallWindows ? 3 : 1);
  return { ...r, dir };
}

async function main() {
  const host = [], bare = [];
  for (let i = 0; i < PAIRS; i++) {
    // Alternate which one goes first so neither always gets the warmer cache.
    const order = i % 2 ? ['bare', 'host'] : ['host', 'bare'];
    for (const which of order) {
      if (which === 'host') {
        const r = await runHost(false);
        host.push(r.firstPaintMs);
        await stop(r.proc);
        fs.rmSync(r.dir, { recursive: true, force: true });
      } else {
        const r = await start(BARE, ['--console-stdout'], 1);
        bare.push(r.firstPaintMs);
        await stop(r.proc);
      }
    }
  }

  const settle = () => new Promise((r) => setTimeout(r, 3000));
  const h = await runHost(true);
  await settle();
  const hostPss = pssKb(h.proc.pid);
  const hostProcs = descendants(h.proc.pid).length;
  await stop(h.proc);
  const b = await start(BARE, ['--console-stdout'], 1);
  await settle();
  const barePss = pssKb(b.proc.pid);
  await stop(b.proc);

  const stripped = path.join(os.tmpdir(), 'kestrin-stripped');
  execFileSync('strip', ['-o', stripped, HOST]);
  const result = {
    pairs: PAIRS,
    startMedianMs: { host: +median(host).toFixed(1), bare: +median(bare).toFixed(1) },
    startRatio: +(median(host) / median(bare)).toFixed(3),
    pssMB: { hostWithMainBallPanel: +(hostPss / 1024).toFixed(1), bare: +(barePss / 1024).toFixed(1),
             difference: +((hostPss - barePss) / 1024).toFixed(1), hostProcesses: hostProcs },
    strippedExecutableKB: Math.round(fs.statSync(stripped).size / 1024),
    samplesMs: { host: host.map((x) => +x.toFixed(0)), bare: bare.map((x) => +x.toFixed(0)) },
  };
  console.log(JSON.stringify(result, null, 2));
}

main().catch((e) => { console.error(e); process.exit(1); });
