'use strict';
// Memory and CPU of a process and everything it started (the host, its web and network
// processes), read from /proc. A process that ends while being read counts as nothing.
const fs = require('node:fs');

function descendants(pid) {
  const out = [pid];
  for (let i = 0; i < out.length; i++) {
    try {
      const kids = fs.readFileSync(`/proc/${out[i]}/task/${out[i]}/children`, 'utf8').trim().split(/\s+/).filter(Boolean);
      out.push(...kids.map(Number));
    } catch { /* gone */ }
  }
  return out;
}

// Proportional set size of the tree, in kB.
function pssKb(pid) {
  return descendants(pid).reduce((sum, p) => {
    try {
      const m = /^Pss:\s+(\d+) kB/m.exec(fs.readFileSync(`/proc/${p}/smaps_rollup`, 'utf8'));
      return sum + (m ? Number(m[1]) : 0);
    } catch { return sum; }
  }, 0);
}

// User plus system clock ticks of the tree.
function cpuTicks(pid) {
  return descendants(pid).reduce((sum, p) => {
    try {
      const f = fs.readFileSync(`/proc/${p}/stat`, 'utf8').split(') ')[1].split(' ');
      return sum + Number(f[11]) + Number(f[12]);
    } catch { return sum; }
  }, 0);
}

const median = (xs) => { const s = [...xs].sort((a, b) => a - b); const m = s.length >> 1; return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2; };

module.exports = { descendants, pssKb, cpuTicks, median };
