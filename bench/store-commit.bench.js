// Commit cost of the payload store. Evaluate inside a page of the application's origin (the
// runner bench/run-store-commit.js does this in Chromium and in the desktop host). Loads
// the store and the write operations when the page has no store yet; on a page that already runs
// the application (the host's main page) it uses a fresh blank frame of the same origin
// instead, so the application's own subscribers are not timed. Fills the payload with
// 1,000 / 5,000 / 10,000 tasks plus a full trace (600) and a full trash (500), and times, per
// size: serialising the payload, writing that text to Web Storage, both together, and a whole
// commit (write operations' commit: trash pruning, serialise, write, metadata, notification).
// Prints exactly one line: KS_BENCH_RESULT {json}. With window.KS_BENCH_EXPORT set it runs
// nothing and only publishes its payload generator as KS_BENCH_PAYLOAD (capacity calculation).
// It overwrites the local payload: run it only on a throwaway profile or data directory.
(function () {
  'use strict';

  const { pad, dateOf, stats, pause } = window.KS_BENCH_KIT;
  const SIZES = [1000, 5000, 10000];
  const RUNS = Number(window.KS_BENCH_RUNS) || 60;
  const WARMUP = 5;
  const PAYLOAD_KEY = 'kestrin_payload_v1';
  const TRACE_MAX = 600;
  const TRASH_MAX = 500;

  function loadScript(win, src) {
    return new Promise((resolve, reject) => {
      const doc = win.document;
      const el = doc.createElement('script');
      el.src = new URL(src, location.href).href;
      el.onload = resolve;
      el.onerror = () => reject(new Error('cannot load ' + src));
      (doc.head || doc.documentElement).appendChild(el);
    });
  }

  // The window whose store is timed: this page, or a blank frame when the page runs the app.
  async function storeWindow() {
    let win = window;
    if (window.KS_STORE) {
      const frame = document.createElement('iframe');
      frame.style.display = 'none';
      document.body.appendChild(frame);
      win = frame.contentWindow;
    }
    const scripts = ['util.js', 'sync-engine.js', 'store.js', 'actions-base.js', 'actions-tasks.js', 'actions-records.js',
      'actions-projects.js', 'actions-courses.js', 'actions-trash.js', 'actions.js'];
    for (const name of scripts) await loadScript(win, '/js/' + name);
    return win;
  }

  // Deterministic, realistic records: Chinese titles, some notes, sub-tasks and rules.
  const WORDS = ['准备季度汇报材料', '给客户回电话', '整理读书笔记', '预约体检', '修改论文第三章',
    '买菜做饭', '交房租水电费', '复习英语单词', '跑步五公里', '写周报并发给组长'];
  const TAGS = ['工作', '生活', '学习', ''];
  const DAY = 86400000;

  function idOf(i, base) { return (base + i).toString(36) + (i * 7919 % 1679616).toString(36).padStart(4, '0'); }

  function makeTodo(i, base) {
    const todo = {
      id: idOf(i, base), title: WORDS[i % WORDS.length] + '（第' + (i + 1) + '项）', done: i % 3 === 0,
      time: i % 4 === 0 ? pad(8 + i % 12) + ':30' : '', date: i % 5 === 4 ? '' : dateOf(base + (i % 90 - 30) * DAY),
      tag: TAGS[i % TAGS.length], note: i % 5 === 0 ? '记得带上相关资料，提前十分钟到' : '', created: base - i * 60000,
    };
    if (i % 4 === 1) todo.q = 1 + (i % 4);
    if (todo.done) todo.doneAt = base - i * 30000;
    if (i % 10 === 0) {
      todo.subtasks = [{ id: 's' + i + 'a', title: '列出要点', done: true }, { id: 's' + i + 'b', title: '找同事确认', done: false }];
    }
    if (i % 7 === 0) todo.repeat = { interval: 1, unit: 'week', mode: 'weekday', weekdays: [1, 3, 5] };
    return todo;
  }

  function makePayloadFields(tasks, base) {
    const todos = [];
    for (let i = 0; i < tasks; i++) todos.push(makeTodo(i, base));
    const trace = [];
    for (let i = 0; i < TRACE_MAX; i++) {
      trace.push({ id: idOf(i, base - DAY), ts: base - i * 600000, type: 'todo_done',
        text: '完成了待办「' + WORDS[i % WORDS.length] + '」', refId: idOf(i, base) });
    }
    const trash = [];
    for (let i = 0; i < TRASH_MAX; i++) {
      const deleted = makeTodo(tasks + i, base);
      trash.push({ id: idOf(i, base - 2 * DAY), kind: 'todo', title: deleted.title, deletedAt: base - i * 3600000, payload: deleted });
    }
    return { todos: todos, trace: trace, trash: trash };
  }

  // Commits come from user actions, seconds apart; the engine persists each write to disk in
  // the background. The pause lets that settle so each sample is one commit, not a storm.
  const PAUSE_MS = 150;

  // Smallest step of performance.now() (engines coarsen it; WebKitGTK to whole milliseconds).
  function timerResolution() {
    let best = Infinity;
    for (let i = 0; i < 20; i++) {
      const a = performance.now();
      let b = a;
      while (b === a) b = performance.now();
      best = Math.min(best, b - a);
    }
    return Math.round(best * 1000) / 1000;
  }

  // One edit per run, built like an update operation: a new list with one changed task.
  // Everything is made in the store's own realm, as the application's records are.
  function editPatch(win, todos, run, tag) {
    const next = todos.slice();
    const i = (run * 37) % next.length;
    next[i] = win.Object.assign(new win.Object(), next[i], win.JSON.parse('{"note":"第' + run + tag + '次修改"}'));
    const patch = new win.Object();
    patch.todos = next;
    return patch;
  }

  async function measure(win, tasks) {
    const store = win.KS_STORE;
    const commit = win.KS_ACTIONS.commit;
    const storage = win.localStorage;
    const base = Date.now();
    commit(win.JSON.parse(JSON.stringify(makePayloadFields(tasks, base))), { sync: false });
    const serialise = [];
    const write = [];
    const both = [];
    const whole = [];
    let text = '';
    // Each run first serialises and writes an edited payload by hand, then commits a different
    // edit: both writes replace the stored text with a changed one, as real commits do (an
    // engine may skip writing a value equal to the stored one).
    for (let run = 0; run < WARMUP + RUNS; run++) {
      const edited = win.Object.assign(new win.Object(), store.read(), editPatch(win, store.read().todos, run, 'a'));
      const patch = editPatch(win, store.read().todos, run, 'b');
      const t0 = performance.now();
      text = win.JSON.stringify(edited);
      const t1 = performance.now();
      storage.setItem(PAYLOAD_KEY, text);
      const t2 = performance.now();
      commit(patch, { sync: false });
      const t3 = performance.now();
      if (run >= WARMUP) {
        serialise.push(t1 - t0); write.push(t2 - t1); both.push(t2 - t0); whole.push(t3 - t2);
      }
      await pause(PAUSE_MS);
    }
    const persisted = storage.getItem(PAYLOAD_KEY) || '';
    const persistError = typeof store.persistError === 'function' ? store.persistError() : null;
    return {
      tasks: tasks, trace: store.read().trace.length, trash: store.read().trash.length,
      payloadChars: text.length, webkitBytes: 2 * (PAYLOAD_KEY.length + text.length),
      persisted: persisted.length === win.JSON.stringify(store.read()).length && !persistError,
      serialiseMs: stats(serialise), writeMs: stats(write), serialiseAndWriteMs: stats(both),
      commitMs: stats(whole),
    };
  }

  async function run() {
    const result = {
      engine: navigator.userAgent, runs: RUNS, pauseMs: PAUSE_MS, context: '', timerResolutionMs: 0, sizes: [],
    };
    try {
      result.context = window.KS_STORE ? 'blank frame beside the running application' : 'page';
      result.timerResolutionMs = timerResolution();
      const win = await storeWindow();
      for (const tasks of SIZES) result.sizes.push(await measure(win, tasks));
    } catch (e) {
      result.error = String((e && e.stack) || e);
    }
    console.log('KS_BENCH_RESULT ' + JSON.stringify(result));
  }

  if (window.KS_BENCH_EXPORT) window.KS_BENCH_PAYLOAD = makePayloadFields;
  else run();
})();
