// The C++ load generator and floor server (kestrin-service-load), as the service benchmarks use them.
'use strict';
const { spawn, execFileSync } = require('node:child_process');
const path = require('node:path');

const LOAD = path.resolve(__dirname, '../../build/bench/service/kestrin-service-load');

function load(args) {
  return JSON.parse(execFileSync(LOAD, args, { encoding: 'utf8', maxBuffer: 1 << 20 }));
}

// A bare server answering the bytes of bodyFile to every GET and swallowing every PUT or POST.
function startFloorServer(bodyFile) {
  const child = spawn(LOAD, ['floor-server', bodyFile], { stdio: ['pipe', 'pipe', 'inherit'] });
  return new Promise((resolve) => child.stdout.once('data', (d) => resolve({ child, url: `http://127.0.0.1:${String(d).trim()}` })));
}

module.exports = { LOAD, load, startFloorServer };
