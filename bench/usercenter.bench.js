// The user center: opening it (mount and first draw of the my-info tab) and each movement of a
// general-tab slider (the ball size and the text size, which zooms the whole window), each from
// just before the action to a message posted from the next animation frame. Evaluate inside
// the main page (bench/run-usercenter.js does this in Chromium and in the desktop host); it
// changes the local settings: run it only on a throwaway profile or data directory.
// Prints exactly one line: KS_BENCH_RESULT {json}.
(function () {
  'use strict';

  const { stats, nextPaint, pause } = window.KS_BENCH_KIT;
  const RUNS = Number(window.KS_BENCH_RUNS) || 40;
  const WARMUP = 3;

  async function openTimes() {
    const out = [];
    for (let run = 0; run < RUNS + WARMUP; run++) {
      window.KS_SHELL.go('todo');
      await nextPaint();
      await pause(20);
      const t0 = performance.now();
      window.KS_MODULES.usercenter.open('myinfo');
      const t1 = await nextPaint();
      if (run >= WARMUP) out.push(t1 - t0);
    }
    return stats(out);
  }

  // A drag as the slider sees it: one input event per movement, back and forth over its range.
  async function dragTimes(key, values) {
    window.KS_MODULES.usercenter.open('general');
    await nextPaint();
    const slider = document.querySelector('[data-setting="' + key + '"]');
    const out = [];
    const handler = [];
    for (let i = 0; i < RUNS + WARMUP; i++) {
      slider.value = String(values[i % values.length]);
      const t0 = performance.now();
      slider.dispatchEvent(new Event('input', { bubbles: true }));
      const th = performance.now();
      const t1 = await nextPaint();
      if (i >= WARMUP) { out.push(t1 - t0); handler.push(th - t0); }
    }
    return { toFrame: stats(out), handler: stats(handler) };
  }

  // A frame with nothing to do: what every figure above costs at least on this machine now.
  async function idleTimes() {
    const out = [];
    for (let i = 0; i < RUNS; i++) {
      const t0 = performance.now();
      out.push((await nextPaint()) - t0);
    }
    return stats(out);
  }

  function sweep(min, max, step) {
    const up = [];
    for (let v = min; v <= max; v += step) up.push(v);
    return up.concat(up.slice(1, -1).reverse());
  }

  async function run() {
    const result = { bench: 'usercenter', engine: navigator.userAgent, runs: RUNS, viewport: [innerWidth, innerHeight] };
    const before = window.KS_SETTINGS.get();
    try {
      if (window.KS_REMINDER) window.KS_REMINDER.stop();
      result.idleFrameMs = await idleTimes();
      result.openMs = await openTimes();
      const ball = await dragTimes('ballSize', sweep(40, 80, 1));
      const text = await dragTimes('fontSize', sweep(12, 18, 0.5));
      result.ballSizeDragMs = ball.toFrame;
      result.ballSizeHandlerMs = ball.handler;
      result.fontSizeDragMs = text.toFrame;
      result.fontSizeHandlerMs = text.handler;
    } catch (e) {
      result.error = String((e && e.stack) || e);
    }
    window.KS_SETTINGS.set({ ballSize: before.ballSize, fontSize: before.fontSize });
    console.log('KS_BENCH_RESULT ' + JSON.stringify(result));
  }

  run();
})();
