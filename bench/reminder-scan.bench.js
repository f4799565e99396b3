// Cost of one reminder scan. Evaluate inside the main page (bench/calendar-run.js does this
// in Chromium and in the desktop host). It replaces the local payload and the shown-reminder
// memory: run it only on a throwaway profile or data directory.
//
// 10,000 tasks dated from 30 days back to 30 days ahead, a third with a reminder, none due
// at the moment of the scan (the common case), and a full memory of 300 keys; RUNS scans.
// Prints exactly one line: KS_BENCH_RESULT {json}.
(function () {
  'use strict';

  const { pad, dateOf, stats, pause } = window.KS_BENCH_KIT;
  const RUNS = Number(window.KS_BENCH_RUNS) || 60;
  const WARMUP = 5;
  const SCAN_TASKS = 10000;
  const DAY = 86400000;
  const WORDS = ['产品评审', '给客户回电话', '整理读书笔记', '预约体检', '修改论文第三章', '买菜做饭',
    '交房租水电费', '复习英语单词', '跑步五公里', '写周报并发给组长'];
  const TAGS = ['工作', '生活', '学习', ''];

  function scanTasks() {
    const out = [];
    const now = new Date();
    for (let i = 0; i < SCAN_TASKS; i++) {
      // Today's tasks sit at least two hours away, so nothing is due.
      const day = new Date(now.getTime() + ((i % 61) - 30) * DAY);
      const hour = (i % 61) === 30 ? (now.getHours() + 2 + i % 3) % 24 : 6 + i % 16;
      const t = {
        id: 's' + i.toString(36), title: WORDS[i % WORDS.length], done: i % 9 === 0, date: dateOf(day),
        time: i % 4 === 3 ? '' : pad(hour) + ':' + pad((i * 5) % 60), tag: TAGS[i % TAGS.length], created: i,
      };
      if (i % 3 === 0) t.remindBefore = [0, 5, 15, 30][i % 4];
      out.push(t);
    }
    return out;
  }

  async function scanBench() {
    const R = window.KS_REMINDER;
    window.KS_STORE.commit({ todos: scanTasks() }, { sync: false });
    const memory = [];
    for (let i = 0; i < 300; i++) memory.push('old' + i + '|2020-01-01|08:00');
    localStorage.setItem('ks_reminded_v1', JSON.stringify(memory));
    const samples = [];
    let delivered = 0;
    let first = 0;
    for (let run = 0; run < WARMUP + RUNS; run++) {
      const t0 = performance.now();
      delivered += R.scan();
      const t1 = performance.now();
      if (run === 0) first = t1 - t0;
      if (run >= WARMUP) samples.push(t1 - t0);
      await pause();
    }
    // The first scan over fresh records computes every due instant; later ones reuse them.
    return {
      tasks: SCAN_TASKS, withReminder: Math.ceil(SCAN_TASKS / 3), delivered: delivered,
      firstScanMs: Math.round(first * 1000) / 1000, scanMs: stats(samples),
    };
  }

  async function run() {
    const result = { bench: 'reminder', engine: navigator.userAgent, runs: RUNS };
    try {
      window.KS_REMINDER.stop();
      Object.assign(result, await scanBench());
    } catch (e) {
      result.error = String((e && e.stack) || e);
    }
    console.log('KS_BENCH_RESULT ' + JSON.stringify(result));
  }

  run();
})();
