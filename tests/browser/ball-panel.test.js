'use strict';
// The ball and quick panel pages in Chromium with a stand-in bridge (the real host runs them
// in tests/desktop/float-mode.test.js): text from the snapshot stays text, picture
// addresses keep to the allowed kinds, the panel asks for data at its start, the tabs, the
// clock, the scroll position across pushes, and the ball's number and stopwatch.
const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, launch, openPage } = require('./harness');

let server;
let browser;
test.before(async () => {
  server = await startServer();
  browser = await launch({ viewport: { width: 348, height: 520 } });
});
test.after(async () => {
  await browser?.close();
  await server?.close();
});

// A bridge that records what the page sends and lets the test deliver events.
function standInBridge() {
  const listeners = {};
  window.__sent = [];
  window.__deliver = (event, payload) => (listeners[event] || []).forEach((fn) => fn({ event, payload }));
  const me = {
    label: 'panel', close: async () => { window.__sent.push(['close']); },
    onFocusChanged: async () => () => {}, onMoved: async () => () => {},
    scaleFactor: async () => 1, currentMonitor: async () => null, startDragging: async () => {},
  };
  window.KS_BRIDGE = {
    emit: async (event, payload) => { window.__sent.push([event, payload]); },
    listen: async (event, fn) => { (listeners[event] = listeners[event] || []).push(fn); },
    currentWindow: () => me,
    getWindow: async () => null,
    createWindow: (label, options) => { window.__sent.push(['create', label, options]); return { once() {} }; },
  };
}

const HOSTILE = '<img src=x onerror="window.__pwned=1">"\'&';
function state(over = {}) {
  return {
    count: 2, source: 'smart', size: 56, mode: 'float', brand: '#41CCAE', theme: 'light', at: Date.now(),
    panel: {
      today: '2026-03-04', count: 2,
      todos: [{ id: 'a"b', title: HOSTILE, date: '2026-03-04', time: '15:00', tag: '' },
        { id: 'c', title: '买菜', date: '2026-03-15', time: '', tag: '' }],
      schedule: [],
      goals: [
        { id: 'g1', name: HOSTILE, checked: true, streak: 3, icon: 'javascript:alert(1)', glyph: '', initial: '' },
        { id: 'g2', name: '_id_x', checked: false, streak: 0, icon: 'https://cdn.example/a.png" onload="window.__pwned=2', glyph: '', initial: '' },
        { id: 'g3', name: '读书', checked: false, streak: 0, icon: '', glyph: '📖', initial: '' },
      ],
      pomo: null,
    },
    ...over,
  };
}

async function openPanel(storage = {}) {
  const r = await openPage(browser, server.url('/panel.html'), { storage, init: standInBridge });
  return r;
}

test('panel: asks for a snapshot at its start and shows "正在连接主窗口…" until one arrives', async () => {
  const { page, errors } = await openPanel();
  assert.equal(await page.textContent('#pn-body'), '正在连接主窗口…');
  assert.deepEqual(await page.evaluate(() => window.__sent), [['ks:ball-panel', { open: true }]]);
  await page.evaluate((s) => window.__deliver('ks:ball', s), state());
  assert.deepEqual(await page.$$eval('.pn-row .pn-title', (n) => n.map((x) => x.textContent)), [HOSTILE, '买菜']);
  assert.deepEqual(await page.$$eval('.pn-row .pn-meta', (n) => n.map((x) => x.textContent)), ['今天 15:00', '03/15']);
  assert.equal(await page.textContent('#ft-count'), '未完成 2 项');
  assert.equal(await page.textContent('#pn-date'), '3月4日 周三');
  assert.deepEqual(errors, []);
  await page.close();
});

test('panel in English: its own texts turn English, task titles stay as typed', async () => {
  const { page, errors } = await openPanel({ kestrin_settings_v1: JSON.stringify({ language: 'en-US' }) });
  const s = state();
  s.panel.todos[1].title = '清单';
  await page.evaluate((x) => window.__deliver('ks:ball', x), s);
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  assert.deepEqual(await page.$$eval('.pn-row .pn-title', (n) => n.map((x) => x.textContent)), [HOSTILE, '清单']);
  assert.deepEqual(await page.$$eval('.pn-row .pn-meta', (n) => n.map((x) => x.textContent)), ['Today 15:00', '03/15']);
  assert.equal(await page.textContent('#ft-count'), '2 open');
  assert.equal(await page.textContent('#pn-date'), 'Mar 4, Wed');
  assert.equal(await page.textContent('#ft-open'), 'Open main window');
  assert.deepEqual(errors, []);
  await page.close();
});

test('panel: snapshot text stays text, ids stay whole, pictures keep to the allowed kinds', async () => {
  const { page, errors } = await openPanel({ kestrin_panel_tab: 'checkin' });
  await page.evaluate((s) => window.__deliver('ks:ball', s), state());
  assert.deepEqual(await page.$$eval('.pn-goal .pn-title', (n) => n.map((x) => x.textContent)), [HOSTILE, '未命名目标', '读书']);
  assert.equal(await page.$$eval('.pn-face img', (n) => n.length), 1);
  assert.equal(await page.getAttribute('.pn-face img', 'src'), 'https://cdn.example/a.png%22%20onload=%22window.__pwned=2');
  assert.deepEqual(await page.$$eval('.pn-face', (n) => n.map((x) => x.textContent)), ['·', '', '📖'], 'a refused picture falls back to the dot');
  assert.deepEqual(await page.$$eval('.pn-mark', (n) => n.map((x) => x.textContent)), ['✓', '', '']);
  assert.equal(await page.textContent('.pn-goal .pn-meta'), '连续 3 天');
  await page.click('.pn-tab[data-tab="todo"]');
  await page.click('.pn-row >> nth=0');
  assert.deepEqual((await page.evaluate(() => window.__sent)).at(-1), ['ks:ball-cmd', { cmd: 'todo:toggle', args: { id: 'a"b' } }]);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  assert.equal(await page.evaluate(() => localStorage.getItem('kestrin_panel_tab')), 'todo');
  assert.deepEqual(errors, []);
  await page.close();
});

test('panel: Enter sends a trimmed title and keeps the cursor; pushes keep the scroll position', async () => {
  const { page } = await openPanel();
  const many = state();
  many.panel.todos = Array.from({ length: 30 }, (_, i) => ({ id: 't' + i, title: '任务 ' + i, date: '', time: '', tag: '' }));
  await page.evaluate((s) => window.__deliver('ks:ball', s), many);
  await page.fill('#quick-input', '   ');
  await page.press('#quick-input', 'Enter');
  await page.fill('#quick-input', '  开会  ');
  await page.press('#quick-input', 'Enter');
  const sent = await page.evaluate(() => window.__sent.filter((m) => m[0] === 'ks:ball-cmd'));
  assert.deepEqual(sent, [['ks:ball-cmd', { cmd: 'todo:add', args: { title: '开会' } }]]);
  assert.equal(await page.inputValue('#quick-input'), '');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'quick-input');
  await page.evaluate(() => { document.getElementById('pn-body').scrollTop = 300; });
  await page.evaluate((s) => { s.at = Date.now(); window.__deliver('ks:ball', s); }, many);
  assert.equal(await page.evaluate(() => document.getElementById('pn-body').scrollTop), 300);
  await page.close();
});

test('panel: the focus tab counts down between pushes', async () => {
  const { page } = await openPanel({ kestrin_panel_tab: 'focus' });
  const s = state();
  s.panel.pomo = { mode: 'focus', phase: 'running', used: 60000, total: 1500000, text: '24:00', bound: '写周报', at: Date.now() };
  await page.evaluate((v) => window.__deliver('ks:ball', v), s);
  assert.equal(await page.textContent('.pn-focus-sub'), '专注：写周报');
  assert.equal(await page.textContent('.pn-primary'), '暂停');
  const first = await page.textContent('#pn-clock');
  await page.waitForFunction((t) => document.getElementById('pn-clock').textContent !== t, first, { timeout: 3000 });
  assert.match(await page.textContent('#pn-clock'), /^23:5\d$/);
  await page.close();
});

test('panel: a theme changed in another window reaches it without a push', async () => {
  const { page, context, errors } = await openPanel({ kestrin_theme_mode: 'light' });
  await page.evaluate((s) => window.__deliver('ks:ball', s), state());
  assert.equal(await page.getAttribute('html', 'data-theme'), 'light');
  const other = await context.newPage();
  await other.goto(server.url('/ball.html'));
  await other.evaluate(() => localStorage.setItem('kestrin_theme_mode', 'dark'));
  await page.waitForFunction(() => document.documentElement.getAttribute('data-theme') === 'dark', null, { timeout: 3000 });
  assert.deepEqual(errors, []);
  await other.close();
  await page.close();
});

test('ball: number, 99+, stopwatch font, stale stopwatch at load, click opens the panel', async () => {
  const stale = { count: 4, at: Date.now() - 20000, timer: { on: true, text: '10:00', running: true } };
  const { page, errors } = await openPage(browser, null, { storage: { kestrin_ball_state: JSON.stringify(stale) }, init: standInBridge });
  await page.setViewportSize({ width: 56, height: 56 });
  await page.goto(server.url('/ball.html'));
  assert.equal(await page.textContent('#num'), '4');
  await page.evaluate(() => window.__deliver('ks:ball', { count: 120 }));
  assert.equal(await page.textContent('#num'), '99+');
  assert.equal(await page.evaluate(() => document.getElementById('num').style.fontSize), '20px');
  await page.evaluate(() => window.__deliver('ks:ball', { count: 1, timer: { on: true, text: '01:05', running: false } }));
  assert.equal(await page.textContent('#num'), '01:05');
  assert.equal(await page.evaluate(() => document.getElementById('num').style.fontSize), '13px');
  assert.equal(await page.getAttribute('#ball', 'title'), '正时钟计时 01:05（已暂停 / 已归零）\n按住可以拖走，点一下展开便携窗');
  await page.mouse.move(28, 28);
  await page.mouse.down();
  await page.mouse.move(31, 28);
  await page.mouse.up();
  await page.waitForFunction(() => window.__sent.some((m) => m[0] === 'create'));
  const [, label, options] = await page.evaluate(() => window.__sent.find((m) => m[0] === 'create'));
  assert.equal(label, 'panel');
  assert.equal(options.url, 'panel.html');
  assert.deepEqual([options.width, options.height, options.focus, options.alwaysOnTop], [348, 520, true, true]);
  assert.deepEqual(errors, []);
  await page.close();
});

test('panel: dimmed without the focus unless the pointer is over it', async () => {
  const { page } = await openPanel();
  const dim = () => page.evaluate(() => document.body.classList.contains('dim'));
  await page.evaluate(() => window.dispatchEvent(new Event('blur')));
  await page.mouse.move(1, 1);
  await page.evaluate(() => document.documentElement.dispatchEvent(new MouseEvent('mouseleave')));
  assert.equal(await dim(), true);
  await page.evaluate(() => document.documentElement.dispatchEvent(new MouseEvent('mouseenter')));
  assert.equal(await dim(), false);
  await page.evaluate(() => { document.documentElement.dispatchEvent(new MouseEvent('mouseleave')); window.dispatchEvent(new Event('focus')); });
  assert.equal(await dim(), false);
  assert.equal(await page.evaluate(() => getComputedStyle(document.body).transitionDuration), '0.16s');
  await page.close();
});
