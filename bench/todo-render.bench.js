// Task list: time from a quick add (or a completion) to the next painted frame, with 1,000 and
// 10,000 open tasks spread over 30 projects. Evaluate inside the main page (index.html) once
// the task list is mounted; the runner bench/run-todo.js does this in Chromium and in the
// desktop host. Each operation goes through the real controls: the quick-add box receives an
// Enter key event, the completion button of the first card a click. The operation's time is
// taken from just before the event to a message posted from the next animation frame, which
// runs after that frame has been painted.
// Also times the parts on their own, to say what dominates: serialising and writing the
// payload (the store's persist), a rebuild of the task list alone (KS_MODULES.todo.refresh),
// and that rebuild up to the painted frame.
// Prints exactly one line: KS_BENCH_RESULT {json}. It overwrites the local payload: run it
// only on a throwaway profile or data directory.
(function () {
  'use strict';

  const { pad, dateOf, stats, nextPaint, pause } = window.KS_BENCH_KIT;
  const SIZES = window.KS_BENCH_SIZES || [1000, 10000];
  const RUNS = Number(window.KS_BENCH_RUNS) || 40;
  const WARMUP = 4;
  const PROJECTS = 30;
  const DAY = 86400000;
  const WORDS = ['准备季度汇报材料', '给客户回电话', '整理读书笔记', '预约体检', '修改论文第三章',
    '买菜做饭', '交房租水电费', '复习英语单词', '跑步五公里', '写周报并发给组长'];

  const project = (i) => '项目' + pad(i + 1);

  function makeTodo(i, base) {
    const t = {
      id: 'b' + i.toString(36), title: WORDS[i % WORDS.length] + '（第' + (i + 1) + '项）', done: false,
      time: i % 4 === 0 ? pad(8 + i % 12) + ':30' : '', date: i % 5 === 4 ? '' : dateOf(base + (i % 90 - 30) * DAY),
      tag: i % 8 === 0 ? '' : project(i % PROJECTS), note: i % 5 === 0 ? '记得带上相关资料，提前十分钟到' : '',
      created: base - i * 60000,
    };
    if (i % 4 === 1) t.q = 1 + (i % 4);
    if (i % 10 === 0) t.subtasks = [{ id: 's' + i + 'a', title: '列出要点', done: true }, { id: 's' + i + 'b', title: '找同事确认', done: false }];
    if (i % 7 === 0) t.repeat = { interval: 1, unit: 'week', mode: 'weekday', weekdays: [1, 3, 5] };
    if (i % 9 === 0) t.remindBefore = 15;
    return t;
  }

  function seed(n) {
    const base = Date.now();
    const todos = [];
    for (let i = 0; i < n; i++) todos.push(makeTodo(i, base));
    const names = [];
    const styles = {};
    for (let i = 0; i < PROJECTS; i++) {
      names.push(project(i));
      styles[project(i)] = { icon: i % 8, color: '', parent: i % 6 === 5 ? project(i - 1) : '', members: [] };
    }
    const mine = Object.assign({}, window.KS_STORE.field('mine'), { todoTags: names, projectStyles: styles });
    window.KS_ACTIONS.commit({ todos: todos, mine: mine, trace: [], trash: [] }, { sync: false });
  }

  const settle = () => pause(30);

  function quickAddEvent(run) {
    const input = document.querySelector('.todo-quick-input');
    input.value = '基准新任务' + run;
    return () => input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
  }

  function completeEvent() {
    const btn = document.querySelector('.todo-list .todo-card .tc-check');
    return () => btn.click();
  }

  async function timeOps(prepare) {
    const total = [];
    const sync = [];
    for (let run = 0; run < WARMUP + RUNS; run++) {
      const fire = prepare(run);
      await settle();
      const t0 = performance.now();
      fire();
      const t1 = performance.now();
      const t2 = await nextPaint();
      if (run >= WARMUP) { total.push(t2 - t0); sync.push(t1 - t0); }
    }
    return { toPaintMs: stats(total), scriptMs: stats(sync) };
  }

  // The store's persist as it happens on a commit: a changed payload serialised and written
  // (an unchanged value may be short-circuited by the engine); a rebuild of the list alone;
  // and a frame with no work at all, the floor of every figure.
  async function timeParts() {
    const persist = [];
    const persistPaint = [];
    const rebuild = [];
    const rebuildPaint = [];
    const empty = [];
    const mod = window.KS_MODULES.todo;
    for (let run = 0; run < WARMUP + RUNS; run++) {
      await settle();
      const t0 = performance.now();
      const changed = Object.assign({}, window.KS_STORE.read(), { benchRun: run });
      localStorage.setItem('kestrin_payload_v1', JSON.stringify(changed));
      const t1 = performance.now();
      const t1p = await nextPaint();
      await settle();
      // Unchanged markup is not rewritten; forget it so the whole list is drawn anew.
      document.querySelectorAll('.todo-list, .todo-side').forEach((n) => { n.__ksItems = null; n.__ksParts = null; });
      const t2 = performance.now();
      mod.refresh();
      const t3 = performance.now();
      const t4 = await nextPaint();
      await settle();
      const t5 = performance.now();
      const t6 = await nextPaint();
      if (run >= WARMUP) {
        persist.push(t1 - t0); persistPaint.push(t1p - t0);
        rebuild.push(t3 - t2); rebuildPaint.push(t4 - t2); empty.push(t6 - t5);
      }
    }
    return {
      persistMs: stats(persist), persistToPaintMs: stats(persistPaint),
      rebuildScriptMs: stats(rebuild), rebuildToPaintMs: stats(rebuildPaint), emptyFrameMs: stats(empty),
    };
  }

  async function measure(n) {
    seed(n);
    await settle();
    await nextPaint();
    const cards = document.querySelectorAll('.todo-list .todo-card').length;
    const add = await timeOps(quickAddEvent);
    const complete = await timeOps(completeEvent);
    const parts = await timeParts();
    return { openTasks: n, cardsShown: cards, quickAdd: add, complete: complete, parts: parts,
      payloadChars: JSON.stringify(window.KS_STORE.read()).length };
  }

  async function waitForList() {
    for (let i = 0; i < 200; i++) {
      if (window.KS_SHELL && window.KS_SHELL.getCurrent() === 'todo' && document.querySelector('.todo-quick-input')) return;
      await pause(50);
    }
    throw new Error('the task list did not mount');
  }

  async function run() {
    const result = { engine: navigator.userAgent, runs: RUNS, viewport: [innerWidth, innerHeight], sizes: [] };
    try {
      await waitForList();
      // No completion sound during the runs.
      if (window.KS_SETTINGS) window.KS_SETTINGS.set({ soundDone: false });
      // The interface language under test (English adds the translation pass to every redraw).
      if (window.KS_SETTINGS && window.KS_BENCH_LANGUAGE) window.KS_SETTINGS.set({ language: window.KS_BENCH_LANGUAGE });
      for (const n of SIZES) result.sizes.push(await measure(n));
    } catch (e) {
      result.error = String((e && e.stack) || e);
    }
    console.log('KS_BENCH_RESULT ' + JSON.stringify(result));
  }

  // The host runs automation scripts in every window; only the main page has the list.
  if (document.getElementById('main-content')) run();
})();
