// Runs in the main page as soon as it has loaded: opens the module window.KS_BENCH_MODULE
// through the frame and times the switch to the frame after its mount. Prints one
// "KS_BENCH_RESULT {...}" line.
(async function () {
  'use strict';
  const K = window.KS_BENCH_KIT;
  const id = window.KS_BENCH_MODULE;
  try {
    await K.nextPaint();
    const loadedBefore = !!(window.KS_MODULES && window.KS_MODULES[id]);
    const t0 = performance.now();
    await KS_SHELL.go(id);
    const t1 = await K.nextPaint();
    const mounted = KS_SHELL.getCurrent() === id && !!window.KS_MODULES[id] &&
      !document.querySelector('#mc-body .module-load-failed');
    console.log('KS_BENCH_RESULT ' + JSON.stringify({ id, loadedBefore, mounted, toPaintMs: t1 - t0 }));
  } catch (e) {
    console.log('KS_BENCH_RESULT ' + JSON.stringify({ id, error: String(e && e.message || e) }));
  }
})();
