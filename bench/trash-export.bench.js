// Mount and keystroke cost of the trash and export views. Evaluate inside the main page
// (bench/run-trash-export.js does this in Chromium) after its scripts have loaded. It
// replaces the local payload with generated records: run it only on a throwaway profile.
//
// Trash: 500 entries of all listed kinds; the view is mounted RUNS times (a switch from the
// task list), timed from the switch to the frame that first shows it, and to the frame after
// every entry is in the document (the view draws the first rows at once and the rest in
// slices, one per later frame). Export: 10,000 tasks, 2,000
// notes and 500 anniversaries; mounted RUNS times the same way, then RUNS keyword keystrokes
// (an input event on the keyword box, alternating between a keyword and none so that every
// keystroke changes the row list), each timed to the next frame.
// Prints exactly one line: KS_BENCH_RESULT {json}.
(function () {
  'use strict';

  const { pad, stats, nextPaint, pause } = window.KS_BENCH_KIT;
  const RUNS = Number(window.KS_BENCH_RUNS) || 40;
  const WARMUP = 3;
  const KINDS = ['todo', 'memo', 'goal', 'countdown', 'birthday', 'themeLine', 'course', 'quote'];
  const WORDS = ['产品评审', '给客户回电话', '整理读书笔记', '预约体检', '修改论文第三章', '买菜做饭'];

  function dateAt(i) { return (2020 + i % 7) + '-' + pad(1 + i % 12) + '-' + pad(1 + i % 28); }

  function trash() {
    const now = Date.now();
    return Array.from({ length: 500 }, (_, i) => ({
      id: 'e' + i, kind: KINDS[i % KINDS.length], title: WORDS[i % WORDS.length] + ' ' + i, deletedAt: now - i * 60000,
      payload: { id: 'r' + i, title: WORDS[i % WORDS.length] + ' ' + i, done: i % 3 === 0, body: '正文 '.repeat(i % 20) },
    }));
  }
  function exportPayload() {
    const now = Date.now();
    return {
      todos: Array.from({ length: 10000 }, (_, i) => ({ id: 't' + i, title: WORDS[i % WORDS.length] + ' ' + i, done: i % 4 === 0,
        date: i % 5 ? dateAt(i) : '', time: i % 3 ? pad(i % 24) + ':00' : '', tag: ['工作', '生活', ''][i % 3], note: i % 9 ? '' : '备注', created: now - i })),
      memos: Array.from({ length: 2000 }, (_, i) => ({ id: 'm' + i, title: '笔记 ' + i, body: '内容 ' + i, created: now - i * 3600000 })),
      countdowns: Array.from({ length: 500 }, (_, i) => ({ id: 'c' + i, title: '纪念日 ' + i, date: dateAt(i), note: '' })),
    };
  }

  // Runs `act` and resolves after the frame that first shows its result: the frame callback
  // is registered before `act`, and the timer it starts runs once that frame is painted. (A
  // callback registered after `act` runs behind the view's own frame callbacks, and in
  // WebKitGTK a message posted from it arrives only after the timers those queued, so it
  // would also count work the view deliberately leaves for later frames.)
  function actThenFrame(act) {
    const painted = new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    act();
    return painted;
  }

  // Mount to the frame that first shows the view; with `complete`, also to the frame after
  // `complete()` holds.
  async function timeMounts(id, complete) {
    const samples = [];
    const full = [];
    for (let run = 0; run < WARMUP + RUNS; run++) {
      window.KS_SHELL.go('todo');
      await nextPaint();
      await pause();
      const t0 = performance.now();
      await actThenFrame(() => window.KS_SHELL.go(id));
      const t1 = performance.now();
      if (complete) {
        while (!complete()) await pause();
        await nextPaint();
      }
      if (run >= WARMUP) { samples.push(t1 - t0); full.push(performance.now() - t0); }
    }
    return complete ? { first: stats(samples), complete: stats(full) } : stats(samples);
  }

  async function timeKeystrokes() {
    const samples = [];
    for (let run = 0; run < WARMUP + RUNS; run++) {
      await pause();
      const input = document.querySelector('.exp-kw');
      const t0 = performance.now();
      input.value = run % 2 ? '' : '评审';
      input.dispatchEvent(new Event('input', { bubbles: true }));
      await nextPaint();
      if (run >= WARMUP) samples.push(performance.now() - t0);
    }
    return stats(samples);
  }

  async function run() {
    const result = { bench: 'trash-export', engine: navigator.userAgent, runs: RUNS };
    try {
      if (window.KS_REMINDER) window.KS_REMINDER.stop();
      window.KS_STORE.commit({ trash: trash() }, { sync: false });
      const trashMount = await timeMounts('trash', () => document.querySelectorAll('.trash-row, .trash-card').length === 500);
      result.trashMountMs = trashMount.first;
      result.trashCompleteMs = trashMount.complete;
      result.trashRows = document.querySelectorAll('.trash-row, .trash-card').length;
      window.KS_STORE.commit(Object.assign({ trash: [] }, exportPayload()), { sync: false });
      result.exportMountMs = await timeMounts('exportdata');
      result.exportRows = document.querySelectorAll('.exp-row').length;
      result.exportKeystrokeMs = await timeKeystrokes();
    } catch (e) {
      result.error = String((e && e.stack) || e);
    }
    console.log('KS_BENCH_RESULT ' + JSON.stringify(result));
  }

  run();
})();
