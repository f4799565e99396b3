// Drawing cost of the calendar. Evaluate inside the main page (bench/calendar-run.js does
// this in Chromium and in the desktop host), after its scripts have loaded. It replaces the
// local payload with generated tasks: run it only on a throwaway profile or data directory.
//
// 2,000 dated tasks inside the visible range (the 42 days of this month's grid, or this
// week), drawn RUNS times per view. Each redraw is what a click on the view tab triggers
// (markup, DOM replacement). Two figures per sample: "sync", the redraw plus the style and
// layout it forces, measured in the same task; "frame", from the click until the next frame
// has been produced (painting included, plus the wait for that frame, under 17 ms at 60 Hz).
// Prints exactly one line: KS_BENCH_RESULT {json}.
(function () {
  'use strict';

  const { pad, dateOf, stats, nextPaint, pause } = window.KS_BENCH_KIT;
  const RUNS = Number(window.KS_BENCH_RUNS) || 60;
  const WARMUP = 5;
  const CAL_TASKS = 2000;
  const DAY = 86400000;
  const WORDS = ['产品评审', '给客户回电话', '整理读书笔记', '预约体检', '修改论文第三章', '买菜做饭',
    '交房租水电费', '复习英语单词', '跑步五公里', '写周报并发给组长'];
  const TAGS = ['工作', '生活', '学习', ''];

  // Tasks spread over `days`: four in five timed between 06:00 and 22:45, some done or tagged.
  function calendarTasks(days) {
    const out = [];
    const base = Date.now();
    for (let i = 0; i < CAL_TASKS; i++) {
      const t = {
        id: 'b' + i.toString(36), title: WORDS[i % WORDS.length] + ' ' + (i + 1), done: i % 7 === 0,
        date: dateOf(days[i % days.length]), time: i % 5 === 4 ? '' : pad(6 + (i * 7) % 17) + ':' + pad((i * 15) % 60),
        tag: TAGS[i % TAGS.length], note: '', created: base - i * 1000,
      };
      if (i % 6 === 0 && t.time) t.endTime = pad(7 + (i * 7) % 17) + ':00';
      out.push(t);
    }
    return out;
  }

  async function drawView(view) {
    const L = window.KS_CALENDAR_MODEL;
    const days = L.visibleDays(view, new Date());
    window.KS_STORE.commit({ todos: calendarTasks(days) }, { sync: false });
    const tab = () => document.querySelector('.cal-tab[data-view="' + view + '"]');
    tab().click();
    await nextPaint();
    const sync = [];
    const frame = [];
    let drawn = 0;
    for (let run = 0; run < WARMUP + RUNS; run++) {
      await pause();
      // The calendar patches what changed; forgetting what it drew makes the click redraw the
      // whole view, as a switch of view or day does.
      if (window.KS_VIEW) window.KS_VIEW.forget(document.querySelector('.cal'));
      const t0 = performance.now();
      tab().click();
      void document.querySelector('.cal-main').offsetHeight;
      const t1 = performance.now();
      const t2 = await nextPaint();
      if (run >= WARMUP) { sync.push(t1 - t0); frame.push(t2 - t0); }
      drawn = document.querySelectorAll('.cal-block, .cal-bar').length;
    }
    return { view: view, tasks: CAL_TASKS, days: days.length, drawnItems: drawn, syncMs: stats(sync), frameMs: stats(frame) };
  }

  async function run() {
    const result = { bench: 'calendar', engine: navigator.userAgent, runs: RUNS, viewport: [innerWidth, innerHeight], views: [] };
    try {
      if (window.KS_REMINDER) window.KS_REMINDER.stop();
      window.KS_SHELL.go('calendar');
      for (const view of ['month', 'week']) result.views.push(await drawView(view));
    } catch (e) {
      result.error = String((e && e.stack) || e);
    }
    console.log('KS_BENCH_RESULT ' + JSON.stringify(result));
  }

  run();
})();
