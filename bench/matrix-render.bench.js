// Drawing cost of the four-quadrant matrix with 8,000 and 10,000 open tasks. Evaluate inside
// the main page (bench/run-matrix.js does this in Chromium and in the desktop host); it
// replaces the local payload with generated tasks: run it only on a throwaway profile or data
// directory.
// Three figures per size, each from just before the action to a message posted from the next
// animation frame (so painting is included):
//   open      switching to the matrix from the task list (mount and first draw);
//   redraw    a full redraw of the four quadrants, with what was drawn forgotten;
//   complete  a click on the completion circle of the first row of quadrant I.
// Prints exactly one line: KS_BENCH_RESULT {json}.
(function () {
  'use strict';

  const { pad, dateOf, stats, nextPaint, pause } = window.KS_BENCH_KIT;
  const SIZES = window.KS_BENCH_SIZES || [8000, 10000];
  const RUNS = Number(window.KS_BENCH_RUNS) || 30;
  const WARMUP = 3;
  const DAY = 86400000;
  const WORDS = ['准备季度汇报材料', '给客户回电话', '整理读书笔记', '预约体检', '修改论文第三章',
    '买菜做饭', '交房租水电费', '复习英语单词', '跑步五公里', '写周报并发给组长'];

  // A mix that fills every quadrant: a quarter with an explicit quadrant, the rest placed by
  // due date (today, the next days, later, none).
  function tasks(n) {
    const base = Date.now();
    const out = [];
    for (let i = 0; i < n; i++) {
      const t = {
        id: 'm' + i.toString(36), title: WORDS[i % WORDS.length] + '（第' + (i + 1) + '项）', done: false,
        date: i % 6 === 5 ? '' : dateOf(base + (i % 40 - 5) * DAY), time: i % 3 === 0 ? pad(8 + i % 12) + ':30' : '',
        tag: i % 5 === 0 ? '' : '项目' + pad(i % 30 + 1), created: base - i * 60000,
      };
      if (i % 4 === 1) t.q = 1 + (i >> 2) % 4;
      out.push(t);
    }
    return out;
  }

  async function timed(prepare, act) {
    const out = [];
    for (let run = 0; run < WARMUP + RUNS; run++) {
      await prepare(run);
      await pause(30);
      const t0 = performance.now();
      act(run);
      const t1 = await nextPaint();
      if (run >= WARMUP) out.push(t1 - t0);
    }
    return stats(out);
  }

  const lists = () => document.querySelectorAll('.matrix-list');

  async function measure(n) {
    window.KS_STORE.commit({ todos: tasks(n), trace: [], trash: [] }, { sync: false });
    const open = await timed(async () => { window.KS_SHELL.go('todo'); await nextPaint(); }, () => window.KS_SHELL.go('matrix'));
    const redraw = await timed(() => lists().forEach((l) => window.KS_VIEW.forget(l)), () => window.KS_STORE.commit({}, { sync: false }));
    const complete = await timed(() => {}, () => document.querySelector('.matrix-card[data-q="1"] [data-toggle]').click());
    const rows = document.querySelectorAll('.matrix-row').length;
    return { openTasks: n, rowsDrawn: rows, openMs: open, redrawMs: redraw, completeMs: complete };
  }

  async function run() {
    const result = { bench: 'matrix', engine: navigator.userAgent, runs: RUNS, viewport: [innerWidth, innerHeight], sizes: [] };
    try {
      if (window.KS_REMINDER) window.KS_REMINDER.stop();
      for (const n of SIZES) result.sizes.push(await measure(n));
    } catch (e) {
      result.error = String((e && e.stack) || e);
    }
    console.log('KS_BENCH_RESULT ' + JSON.stringify(result));
  }

  run();
})();
