// Mount and week-switch cost of the course timetable, and mount cost of the daily quote.
// Evaluate inside the main page after its scripts have loaded; it replaces the local payload
// with generated records: run it only on a throwaway profile.
//
// Timetable: 100 courses over seven days and twelve periods with mixed week expressions; the
// view is mounted RUNS times (a switch from the task list) and the week is switched RUNS times
// (the previous-week button, alternating with the next one), each timed to the frame that
// first shows the result. Quote: 500 comments on the sentence shown and 200 submissions;
// mounted RUNS times the same way. Prints exactly one line: KS_BENCH_RESULT {json}.
(function () {
  'use strict';

  const { stats, pause, dateOf } = window.KS_BENCH_KIT;
  const RUNS = Number(window.KS_BENCH_RUNS) || 40;
  const WARMUP = 3;
  const NAMES = ['高等数学', '大学英语', '线性代数', '大学物理', '程序设计', '思想政治', '体育', '概率论'];
  const WEEKS = ['', '1-16', '2-16双', '1-15单', '1,3,5,7', '3-12'];
  const COLORS = ['#5B4BDB', '#EF4444', '#10B981', '', 'bad;value'];

  function courses() {
    const monday = new Date();
    monday.setDate(monday.getDate() - ((monday.getDay() + 6) % 7) - 14);
    return {
      startDate: dateOf(monday), totalWeeks: 20, tableName: '', grade: 'college', gradeYear: 2, periodsPerDay: 12, skipHolidays: true,
      items: Array.from({ length: 100 }, (_, i) => ({
        id: 'c' + i, name: NAMES[i % NAMES.length] + i, teacher: '老师' + i, room: 'A' + (100 + i), weekday: 1 + (i % 7),
        period: 1 + (i % 11), span: 1 + (i % 2), weeks: WEEKS[i % WEEKS.length], color: COLORS[i % COLORS.length],
      })),
    };
  }
  function quotes() {
    const text = '千里之行，始于足下。';
    const now = Date.now();
    return {
      quoteComments: { [text]: Array.from({ length: 500 }, (_, i) => ({ id: 'q' + i, text: '留言 ' + i + ' '.repeat(i % 5) + '写得真好', at: now - i * 600000 })) },
      userQuotes: Array.from({ length: 200 }, (_, i) => ({ id: 'u' + i, text: '我的句子第 ' + i + ' 条，写给明天的自己。', author: i % 3 ? '作者' + i : '', at: now - i * 3600000 })),
      quoteLikes: { [text]: 3 }, quoteLiked: { [text]: true },
    };
  }

  // Runs `act` and resolves after the frame that first shows its result (the frame callback
  // is registered before `act`; the timer it starts runs once that frame is painted).
  function actThenFrame(act) {
    const painted = new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    act();
    return painted;
  }
  async function timed(act) {
    const t0 = performance.now();
    await actThenFrame(act);
    return performance.now() - t0;
  }
  async function mounts(id) {
    const samples = [];
    for (let run = 0; run < WARMUP + RUNS; run++) {
      window.KS_SHELL.go('todo');
      await pause(30);
      const ms = await timed(() => window.KS_SHELL.go(id));
      if (run >= WARMUP) samples.push(ms);
      await pause(30);
    }
    return stats(samples);
  }

  async function main() {
    const out = { engine: navigator.userAgent, runs: RUNS, viewport: innerWidth + 'x' + innerHeight };
    try {
      localStorage.setItem('kestrin_last_quote', JSON.stringify({ text: '千里之行，始于足下。', author: '老子', image: '' }));
      window.KS_STORE.commit(Object.assign({ courses: courses() }, quotes()), { sync: false });
      out.timetableMount = await mounts('course');
      out.blocksShown = document.querySelectorAll('.tt-block').length;
      const weekSamples = [];
      for (let run = 0; run < WARMUP + RUNS; run++) {
        // Previous, then next: the displayed week moves between two teaching weeks.
        const button = document.querySelector(run % 2 ? '[data-act="next"]' : '[data-act="prev"]');
        const ms = await timed(() => button.click());
        if (run >= WARMUP) weekSamples.push(ms);
        await pause(30);
      }
      out.weekSwitch = stats(weekSamples);
      out.quoteMount = await mounts('quote');
      out.commentsShown = document.querySelectorAll('.qt-comments li').length;
      out.submissionsShown = document.querySelectorAll('.qt-mine li').length;
    } catch (e) {
      out.error = String(e && e.stack || e);
    }
    console.log('KS_BENCH_RESULT ' + JSON.stringify(out));
  }
  main();
})();
