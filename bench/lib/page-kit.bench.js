// Helpers every page bench script uses, published as window.KS_BENCH_KIT. The runners put
// this file in front of each bench script (benchSource in bench/lib/page-bench.js).
(function () {
  'use strict';

  function pad(n) { return (n < 10 ? '0' : '') + n; }

  // Local calendar date "YYYY-MM-DD" of a Date or of a time in milliseconds.
  function dateOf(time) {
    const d = time instanceof Date ? time : new Date(time);
    return d.getFullYear() + '-' + pad(d.getMonth() + 1) + '-' + pad(d.getDate());
  }

  // Median, 95th percentile, least and greatest of the samples, to a thousandth.
  function stats(samples) {
    const s = samples.slice().sort((a, b) => a - b);
    const at = (q) => s[Math.min(s.length - 1, Math.ceil(q * s.length) - 1)];
    const round = (v) => Math.round(v * 1000) / 1000;
    return { median: round(at(0.5)), p95: round(at(0.95)), min: round(s[0]), max: round(s[s.length - 1]) };
  }

  // Resolves to performance.now() once the frame after the call has been produced (its style,
  // layout and paint included): a message posted from the animation-frame callback runs after it.
  function nextPaint() {
    return new Promise((resolve) => {
      requestAnimationFrame(() => {
        const ch = new MessageChannel();
        ch.port1.onmessage = () => resolve(performance.now());
        ch.port2.postMessage(0);
      });
    });
  }

  // A timer task away (after `ms`), so queued work runs before the next sample.
  const pause = (ms = 0) => new Promise((r) => setTimeout(r, ms));

  window.KS_BENCH_KIT = Object.freeze({ pad, dateOf, stats, nextPaint, pause });
})();
