'use strict';
// The floating-ball controller and the shortcut script against a stand-in bridge that keeps
// windows by label like the host: concurrent openings, quick switches, late creation
// failures, settings changed while opening, panel commands, the panel's beat and the hotkey
// reset message. The real host runs the same paths in tests/desktop/float-mode.test.js.
const test = require('node:test');
const assert = require('node:assert/strict');
const { STORE_SCRIPTS, ACTIONS_SCRIPTS, loadPage, plain } = require('./harness.js');

const flush = async (n = 20) => { for (let i = 0; i < n; i++) await new Promise(setImmediate); };

// Windows by label; creation is reported a tick later, as the host does.
function fakeBridge({ failCreate = false } = {}) {
  const windows = new Map([['main', { minimized: false, visible: true }]]);
  const log = [];
  const listeners = new Map();
  const handle = (label) => ({
    label,
    show: async () => { log.push(['show', label]); const w = windows.get(label); if (w) w.visible = true; },
    minimize: async () => { log.push(['minimize', label]); windows.get(label).minimized = true; },
    unminimize: async () => { log.push(['unminimize', label]); windows.get(label).minimized = false; },
    setFocus: async () => { log.push(['focus', label]); },
    setSize: async (s) => { log.push(['setSize', label, s.width]); },
    close: async () => { log.push(['close', label]); windows.delete(label); },
    once(name, fn) { this.handlers[name] = fn; },
    handlers: {},
  });
  const bridge = {
    windows, log, listeners, created: 0,
    emit: async (event, payload) => { log.push(['emit', event]); (listeners.get(event) || []).forEach((fn) => fn({ event, payload })); },
    listen: async (event, fn) => { listeners.set(event, (listeners.get(event) || []).concat(fn)); },
    getWindow: async (label) => (windows.has(label) ? handle(label) : null),
    allMonitors: async () => [{ position: { x: 0, y: 0 }, size: { width: 1600, height: 1000 }, scaleFactor: 1 }],
    createWindow(label, options) {
      const h = handle(label);
      if (windows.has(label)) {
        setImmediate(() => h.handlers.error && h.handlers.error(new Error('窗口已存在：' + label)));
        return h;
      }
      bridge.created++;
      log.push(['create', label, options.x, options.y]);
      setImmediate(() => {
        if (failCreate) return h.handlers.error && h.handlers.error(new Error('创建失败'));
        windows.set(label, { minimized: false, visible: true });
        if (h.handlers.created) h.handlers.created({ label });
      });
      return h;
    },
    invoke: async () => [],
  };
  return bridge;
}

async function ballPage({ bridge = fakeBridge(), payload = {}, storage = {} } = {}) {
  const toasts = [];
  const page = loadPage([...STORE_SCRIPTS, 'js/projects.js', ...ACTIONS_SCRIPTS, 'js/settings.js', 'js/theme.js', 'js/modules/checkin-model.js',
    'js/ball/ball-model.js', 'js/ball/ball.js', 'js/shortcuts.js', 'js/modules/pomodoro-model.js', 'js/modules/pomodoro-timer.js'], {
    storage: { initial: { kestrin_payload_v1: JSON.stringify(payload), ...storage } },
    globals: {
      KS_BRIDGE: bridge,
      KS_UI: { toast: (m) => toasts.push(m) },
      KS_SHELL: { go() {}, getCurrent: () => 'todo' },
      screen: { availWidth: 1600, availHeight: 1000 },
      document: { documentElement: { getAttribute: () => 'light', setAttribute() {}, style: { setProperty() {} } }, addEventListener() {}, querySelector: () => null, querySelectorAll: () => [] },
      getComputedStyle: () => ({ getPropertyValue: () => ' #41CCAE ' }),
    },
  });
  page.window.KS_BALL.init();
  await flush();   // start-up's follow of the work mode settles first
  return { page, bridge, toasts, W: page.window };
}

const balls = (bridge) => bridge.windows.has('ball') ? 1 : 0;

test('two float-mode entries at once create one ball; the main window is minimised', async () => {
  const { W, bridge } = await ballPage();
  W.KS_SETTINGS.set({ workMode: 'float' });   // its opening is still running below
  const [a, b] = await Promise.all([W.KS_BALL.enterFloat(), W.KS_BALL.enterFloat(), W.KS_BALL.sync()]);
  assert.deepEqual([a, b], [true, true]);
  assert.equal(bridge.created, 1);
  assert.equal(balls(bridge), 1);
  assert.equal(bridge.windows.get('main').minimized, true);
  const create = bridge.log.find((l) => l[0] === 'create');
  assert.deepEqual(create.slice(2), [1496, 784], 'the default corner of the available screen');
});

test('entering and leaving float mode at once leaves no ball and the main window restored', async () => {
  const { W, bridge } = await ballPage();
  const entered = W.KS_BALL.enterFloat();
  const left = W.KS_BALL.enterWindow();
  await Promise.all([entered, left]);
  await flush();
  assert.equal(balls(bridge), 0);
  assert.equal(bridge.windows.get('main').minimized, false);
});

test('a creation the host reports as failed counts as a failure: no minimising, mode back to window', async () => {
  const { W, bridge, toasts, page } = await ballPage({ bridge: fakeBridge({ failCreate: true }) });
  assert.equal(await W.KS_BALL.enterFloat(), false);
  assert.equal(bridge.windows.get('main').minimized, false);
  await W.KS_SHORTCUTS.run('toggle-mode');
  assert.equal(W.KS_SETTINGS.get().workMode, 'window');
  assert.equal(toasts.at(-1), '悬浮球需要桌面端的窗口支持，当前环境没有，暂时用不了');
  assert.ok(page.console.error.some((e) => e[0] === '[ball] 悬浮球窗口创建失败'));
});

test('work-mode presses run one after another; two presses return to window mode with no ball', async () => {
  const { W, bridge, toasts } = await ballPage();
  W.KS_SHORTCUTS.run('toggle-mode');
  await W.KS_SHORTCUTS.run('toggle-mode');
  await flush();
  assert.equal(W.KS_SETTINGS.get().workMode, 'window');
  assert.equal(balls(bridge), 0);
  assert.deepEqual(toasts, ['已切到悬浮模式（主窗口已最小化，悬浮球在桌面右下角）', '已切回窗口模式']);
  assert.equal(bridge.windows.get('main').minimized, false);
});

test('a settings change made while the ball opens is applied when the opening ends', async () => {
  const { W, bridge } = await ballPage();
  W.KS_SETTINGS.set({ workMode: 'float' });   // sync starts opening
  W.KS_SETTINGS.set({ ballSize: 72 });        // arrives while it runs
  await flush();
  assert.equal(balls(bridge), 1);
  assert.deepEqual(bridge.log.filter((l) => l[0] === 'setSize'), [['setSize', 'ball', 72]]);
  W.KS_SETTINGS.set({ workMode: 'window' });
  W.KS_SETTINGS.set({ workMode: 'float' });
  W.KS_SETTINGS.set({ workMode: 'window' });
  await flush();
  assert.equal(balls(bridge), 0, 'the last mode wins');
});

test('state record: count by source, brand, theme; panel snapshot only while the panel is open', async () => {
  const payload = { todos: [{ id: 'a', title: 'A' }, { id: 'b', title: 'B', done: true }], goals: [] };
  const { W, bridge } = await ballPage({ payload, storage: { kestrin_theme_mode: 'dark' } });
  W.KS_BALL.pushState();
  let st = JSON.parse(W.localStorage.getItem('kestrin_ball_state'));
  assert.deepEqual([st.count, st.source, st.size, st.mode, st.brand, st.theme, 'panel' in st], [1, 'smart', 56, 'window', '#41CCAE', 'dark', false]);
  W.KS_BALL.setExtra({ timer: { on: true, text: '00:05', running: true } });
  st = JSON.parse(W.localStorage.getItem('kestrin_ball_state'));
  assert.deepEqual(plain(st.timer), { on: true, text: '00:05', running: true });
  await bridge.emit('ks:ball-panel', { open: true });
  st = JSON.parse(W.localStorage.getItem('kestrin_ball_state'));
  assert.deepEqual(st.panel.todos.map((t) => t.id), ['a']);
  await bridge.emit('ks:ball-panel', { open: false });
  W.KS_BALL.pushState();
  assert.equal('panel' in JSON.parse(W.localStorage.getItem('kestrin_ball_state')), false);
});

test('panel beat pushes every second and stops within ten seconds once the panel window is gone', async () => {
  const { W, bridge, page } = await ballPage();
  bridge.windows.set('panel', {});
  await bridge.emit('ks:ball-panel', { open: true });
  const pushes = () => bridge.log.filter((l) => l[1] === 'ks:ball').length;
  const before = pushes();
  page.clock.advance(3000);
  assert.equal(pushes() - before, 3);
  bridge.windows.delete('panel');        // closed from outside, without its message
  page.clock.advance(7000);
  await flush();
  const stopped = pushes();
  page.clock.advance(5000);
  assert.equal(pushes(), stopped, 'no pushes after the tenth beat found no panel');
});

test('panel commands: add trimmed titles, complete only open tasks, push 40 ms later', async () => {
  const payload = { todos: [{ id: 'a', title: 'A' }, { id: 'b', title: 'B', done: true, doneAt: 5 }] };
  const { W, bridge, page } = await ballPage({ payload });
  const send = (cmd, args) => bridge.emit('ks:ball-cmd', { cmd, args });
  await send('todo:add', { title: '   ' });
  await send('todo:add', { title: '  买牛奶 ' });
  await send('todo:toggle', { id: 'b' });   // a finished task stays finished
  await send('todo:toggle', { id: 'a' });
  await send('todo:toggle', { id: 'a' });   // the second click of a double click
  await send('nope');
  await send('todo:toggle');
  const todos = W.KS_STORE.read().todos;
  assert.deepEqual(plain(todos.map((t) => [t.title, !!t.done])), [['买牛奶', false], ['A', true], ['B', true]]);
  assert.equal(todos.find((t) => t.id === 'b').doneAt, 5);
  const pushes = bridge.log.filter((l) => l[1] === 'ks:ball').length;
  page.clock.advance(40);
  assert.ok(bridge.log.filter((l) => l[1] === 'ks:ball').length > pushes, 'pushed after the commands');
});

test('hotkey reset message: all, some, and an answer with no records is a failure', async () => {
  const { W } = await ballPage();
  const ok = (k) => ({ key: k, ok: true, reason: '' });
  const five = ['Alt+H', 'Alt+P', 'Alt+N', 'Alt+B', 'Ctrl+M'].map(ok);
  const cases = [
    [five, '已恢复默认键位，5 条全局热键全部注册成功'],
    [five.map((s) => (s.key === 'Alt+N' ? { key: 'Alt+N', ok: false, reason: '该组合键已被其他程序占用' } : s)),
      '已恢复默认键位：4/5 条注册成功，其余的键位被别的程序占用了'],
    [[], '重置热键失败：桌面端没有返回注册结果'],
    [null, '重置热键失败：桌面端没有返回注册结果'],
    [{ ok: true }, '重置热键失败：桌面端没有返回注册结果'],
  ];
  for (const [answer, text] of cases) assert.equal(W.KS_SHORTCUTS.resetMessage(answer), text);
  assert.deepEqual(plain(W.KS_SHORTCUTS.list()).map((e) => e.badge),
    ['Alt + N', 'Alt + B', 'Alt + H', 'Alt + P', 'Ctrl + M', 'Ctrl + Tab', 'Alt Alt U']);
});

test('a theme or accent change reaches the ball at once, with no data change', async () => {
  const { W, bridge } = await ballPage();
  const sent = [];
  await bridge.listen('ks:ball', (e) => sent.push(e.payload));
  W.KS_THEME.setMode('dark');
  assert.equal(sent.at(-1)?.theme, 'dark');
  W.KS_THEME.setAccent(W.KS_THEME.ACCENT_LIST[1].key);
  assert.equal(sent.length, 2);
});

test('start-up follows the stored work mode', async () => {
  for (const [workMode, expected] of [['float', 1], ['window', 0]]) {
    const { bridge } = await ballPage({ storage: { kestrin_settings_v1: JSON.stringify({ workMode }) } });
    assert.equal(balls(bridge), expected, workMode);
  }
});

test('the pomodoro stopwatch and the task list\'s count reach the ball through their events', async () => {
  const payload = { todos: [{ id: 'a', title: 'A' }, { id: 'b', title: 'B' }] };
  const { W, bridge, page } = await ballPage({ payload });
  const sent = [];
  await bridge.listen('ks:ball', (e) => sent.push(e.payload));
  const T = W.KS_POMODORO;
  T.setMode('stopwatch');
  assert.equal(await T.setFloat(true), true);
  assert.equal(balls(bridge), 1);
  T.start();
  page.clock.advance(1100);
  assert.deepEqual(plain(sent.at(-1).timer), { on: true, text: '00:01', running: true });
  await T.setFloat(false);
  await flush();
  assert.equal('timer' in sent.at(-1), false);
  assert.equal(balls(bridge), 0, 'in window mode the ball goes with the stopwatch');

  W.KS_UTIL.emit('todo-scope', { key: 'today', label: '今天', count: 7 });
  assert.equal(sent.at(-1).count, 2, 'the smart count ignores the list shown');
  W.KS_SETTINGS.set({ ballNumber: 'current' });
  W.KS_UTIL.emit('todo-scope', { key: 'week', label: '最近7天', count: 5 });
  assert.equal(sent.at(-1).count, 5);
});
