'use strict';
// The main page's frame in Chromium: dock, module switching, page header, context menu,
// the title bar with and without the host bridge, and start-up with scripts missing.
const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, launch, openPage } = require('./harness');

const FALLBACKS = { '/js/modules/todo.js': 'fixtures/todo.js', '/js/modules/calendar.js': 'fixtures/calendar.js' };
let server;
let browser;

test.before(async () => {
  server = await startServer({ fallbacks: FALLBACKS });
  browser = await launch();
});
test.after(async () => {
  await browser?.close();
  await server?.close();
});

async function open(opts) {
  const r = await openPage(browser, server.url('/index.html'), opts);
  await r.page.waitForFunction(() => window.KS_SHELL && KS_SHELL.getCurrent() !== null);
  return r;
}

const dockLabels = (page) => page.$$eval('#dock .dock-item', (els) => els.map((e) => e.textContent.trim()));

test('first start with empty storage: default dock, task list mounted with its sidebar', async () => {
  const { page, errors } = await open();
  assert.deepEqual(await dockLabels(page), ['清单', '日历', '笔记', '四象限', '番茄']);
  const state = await page.evaluate(() => ({
    current: KS_SHELL.getCurrent(),
    active: [...document.querySelectorAll('#dock .dock-item.active')].map((b) => b.dataset.dock),
    sidebarShown: !document.getElementById('sub-sidebar').hidden && document.getElementById('sub-sidebar').children.length > 0,
    body: document.querySelector('#main-content > #mc-body') !== null && document.getElementById('mc-body').children.length > 0,
    lang: document.documentElement.lang,
    title: document.title,
    version: document.querySelector('meta[name="app-version"]').content,
  }));
  assert.deepEqual(state, {
    current: 'todo', active: ['todo'], sidebarShown: true, body: true,
    lang: 'zh-CN', title: 'Kestrin待办', version: 'v0.2.19',
  });
  assert.deepEqual(errors, [], 'no page errors and no CSP violations');
  await page.close();
});

test('start-up survives missing scripts; the server sends the host CSP header', async () => {
  const context = browser.context;
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  // Scripts the frame relies on, taken away: the window must still come up.
  await page.route(/\/js\/(theme|settings|titlebar|shortcuts|ball\/ball)\.js$/, (route) => route.fulfill({ status: 404, body: '' }));
  await page.goto(server.url('/index.html'));
  await page.waitForFunction(() => window.KS_SHELL && KS_SHELL.getCurrent() === 'todo');
  assert.equal(await page.evaluate(() => typeof window.KS_THEME), 'undefined');
  assert.deepEqual(await dockLabels(page), ['清单', '日历', '笔记', '四象限', '番茄']);
  assert.deepEqual(errors, []);
  const csp = await page.evaluate(async () => (await fetch('/index.html')).headers.get('content-security-policy'));
  assert.match(csp, /script-src 'self';/);
  const meta = await page.$eval('meta[http-equiv="Content-Security-Policy"]', (m) => m.content);
  assert.equal(meta, csp, 'the page carries the same policy for plain browsers');
  await page.close();
});

test('stored dock order: unknown ids are dropped, only-unknown lists give the default', async () => {
  const cases = [
    ['["countdown","noSuchModule"]', ['纪念日']],
    ['["oldModule","another"]', ['清单', '日历', '笔记', '四象限', '番茄']],
  ];
  for (const [stored, want] of cases) {
    const { page } = await open({ storage: { kestrin_dock_modules: stored } });
    assert.deepEqual(await dockLabels(page), want, stored);
    await page.close();
  }
});

test('module switching: sidebar and header follow the module; off-dock views light no dock item', async () => {
  const { page } = await open();
  const snap = () => page.evaluate(() => {
    const side = document.getElementById('sub-sidebar');
    const main = document.getElementById('main-content');
    const head = document.getElementById('mc-head');
    return {
      current: KS_SHELL.getCurrent(),
      sidebar: !side.hidden,
      sidebarWidth: side.getBoundingClientRect().width,
      mainLeft: Math.round(main.getBoundingClientRect().left),
      active: [...document.querySelectorAll('#dock .dock-item.active')].map((b) => b.dataset.dock),
      head: head.hidden ? null : head.textContent.trim(),
    };
  });
  const todo = await snap();
  assert.equal(todo.sidebar, true);
  assert.equal(todo.sidebarWidth, 248);

  await page.click('#dock .dock-item[data-dock="calendar"]');
  const cal = await snap();
  assert.deepEqual([cal.current, cal.sidebar, cal.active], ['calendar', false, ['calendar']]);
  // Without the sidebar the main card moves left by the sidebar and its gap.
  assert.equal(todo.mainLeft - cal.mainLeft, 248 + 16);

  await page.click('#dock .dock-item[data-dock="todo"]');
  assert.deepEqual((await snap()).sidebar, true);
  const mounts = await page.$eval('.fixture-body, #mc-body > *', (e) => e.getAttribute('data-mounts'));
  if (mounts !== null) assert.equal(mounts, '2', 'the task list is mounted afresh');

  // An off-dock view that draws its own top bar.
  await page.evaluate(() => {
    window.__unmounted = [];
    KS_MODULES.testview = {
      id: 'testview', name: '测试', icon: 'trash',
      mount(body, api) { api.setTop({}); body.textContent = '<b>plain</b>'; },
      unmount() { window.__unmounted.push('testview'); },
    };
    KS_SHELL.go('testview');
  });
  const off = await snap();
  assert.deepEqual([off.current, off.sidebar, off.active, off.head], ['testview', false, [], null]);
  assert.equal(await page.$eval('#mc-body', (b) => b.innerHTML), '&lt;b&gt;plain&lt;/b&gt;');

  await page.evaluate(() => KS_SHELL.go('notRegistered'));
  assert.equal((await snap()).current, 'testview', 'unknown ids are ignored');
  await page.evaluate(() => KS_SHELL.go('calendar'));
  assert.deepEqual(await page.evaluate(() => window.__unmounted), ['testview']);
  await page.close();
});

test('page header: title, sub-title and actions from setTop, escaped', async () => {
  const { page } = await open();
  await page.evaluate(() => {
    window.__clicks = 0;
    KS_MODULES.headtest = {
      id: 'headtest', name: 'h', icon: 'note',
      mount(body, api) {
        api.setTop({
          title: '<i>标题</i>', sub: '副标题', headCls: 'wide',
          actions: [{ label: '新建', icon: 'plus', primary: true, cls: 'x1', onClick: () => { window.__clicks++; } }, { label: '导出' }],
        });
      },
    };
    KS_SHELL.go('headtest');
  });
  const head = await page.$eval('#mc-head', (h) => ({
    cls: h.className,
    title: h.querySelector('.page-title').firstChild.textContent,
    sub: h.querySelector('.page-sub').textContent,
    buttons: [...h.querySelectorAll('button')].map((b) => [b.className, b.textContent, !!b.querySelector('svg.ic')]),
  }));
  assert.deepEqual(head, {
    cls: 'mc-head wide', title: '<i>标题</i>', sub: '副标题',
    buttons: [['btn primary x1', '新建', true], ['btn', '导出', false]],
  });
  await page.click('#mc-head .btn.primary');
  assert.equal(await page.evaluate(() => window.__clicks), 1);
  await page.close();
});

test('context menu is suppressed except in text fields and custom-menu areas', async () => {
  const { page } = await open();
  await page.evaluate(() => {
    const body = document.getElementById('mc-body');
    body.insertAdjacentHTML('beforeend', '<input id="t-in"><textarea id="t-ta"></textarea>' +
      '<div contenteditable="true"><p id="t-ce">x</p></div><div data-custom-context-menu><span id="t-cm">y</span></div>' +
      '<p id="t-plain">z</p>');
    window.__menu = {};
    window.addEventListener('contextmenu', (e) => { window.__menu[e.target.id || (e.target.closest('.dock-item') ? 'dock' : '?')] = e.defaultPrevented; });
  });
  for (const sel of ['#t-in', '#t-ta', '#t-ce', '#t-cm', '#t-plain', '#dock .dock-item']) {
    await page.click(sel, { button: 'right' });
  }
  assert.deepEqual(await page.evaluate(() => window.__menu), {
    't-in': false, 't-ta': false, 't-ce': false, 't-cm': false, 't-plain': true, dock: true,
  });
  await page.close();
});

test('title bar in a plain browser: window buttons only explain, drag regions are marked', async () => {
  const { page } = await open();
  for (const id of ['#win-min', '#win-max', '#win-close', '#tb-pin']) {
    await page.evaluate(() => { document.getElementById('toast').textContent = ''; });
    await page.click(id);
    assert.equal(await page.textContent('#toast'), '窗口控制只在桌面端生效（浏览器里预览时用不到）', id);
  }
  const marks = await page.evaluate(() => {
    const bar = document.getElementById('titlebar');
    const all = [bar, ...bar.querySelectorAll('*')];
    const interactive = (n) => !!n.closest('button, input, textarea, a, select, [data-no-drag]') && n !== bar;
    return {
      wrong: all.filter((n) => interactive(n) === n.hasAttribute('data-ks-drag-region')).map((n) => n.id || n.tagName),
      marked: all.filter((n) => n.hasAttribute('data-ks-drag-region')).length,
      macVisible: getComputedStyle(document.getElementById('macTrafficLights')).display !== 'none',
      winVisible: getComputedStyle(document.querySelector('.tb-win')).display !== 'none',
      pinStored: localStorage.getItem('kestrin_win_pinned'),
    };
  });
  assert.deepEqual(marks.wrong, []);
  assert.ok(marks.marked >= 4);
  assert.deepEqual([marks.macVisible, marks.winVisible, marks.pinStored], [false, true, null]);
  await page.close();
});

// A host bridge stand-in that records window operations.
function fakeBridge() {
  const calls = [];
  let max = false;
  window.__calls = calls;
  const win = {
    label: 'main',
    minimize: async () => { calls.push('minimize'); },
    toggleMaximize: async () => { max = !max; calls.push('toggleMaximize'); },
    isMaximized: async () => max,
    close: async () => { calls.push('close'); },
    setAlwaysOnTop: async (on) => { calls.push('onTop:' + on); },
  };
  window.KS_BRIDGE = Object.freeze({ currentWindow: () => win, invoke: async () => null });
}

test('title bar with the bridge: buttons drive the window, pin survives a reload', async () => {
  const { page } = await open({ init: fakeBridge });
  await page.click('#win-min');
  await page.click('#win-max');
  await page.waitForFunction(() => document.getElementById('win-max').title === '还原');
  assert.match(await page.innerHTML('#win-max'), /M8 8h11v11H8z/, 'restore icon');
  await page.click('#win-max');
  await page.waitForFunction(() => document.getElementById('win-max').title === '最大化');
  await page.click('#win-close');
  await page.click('#tb-pin');
  await page.waitForFunction(() => localStorage.getItem('kestrin_win_pinned') === '1');
  assert.deepEqual(await page.evaluate(() => window.__calls),
    ['minimize', 'toggleMaximize', 'toggleMaximize', 'close', 'onTop:true']);
  assert.equal(await page.textContent('#toast'), '已置顶主窗口');
  assert.deepEqual(await page.$eval('#tb-pin', (b) => [b.classList.contains('active'), b.title]), [true, '取消置顶']);

  await page.reload();
  await page.waitForFunction(() => window.__calls && window.__calls.includes('onTop:true'));
  assert.deepEqual(await page.$eval('#tb-pin', (b) => [b.classList.contains('active'), b.title]), [true, '取消置顶']);
  await page.click('#tb-pin');
  await page.waitForFunction(() => localStorage.getItem('kestrin_win_pinned') === '0');
  assert.equal(await page.textContent('#toast'), '已取消置顶');
  await page.close();
});

test('double click on the title bar is left to the host; the maximise button follows', async () => {
  const { page } = await open({ init: fakeBridge });
  await page.dblclick('#titlebar', { position: { x: 600, y: 30 } });
  await page.dblclick('#tb-refresh');
  await page.waitForTimeout(300);
  // The host's drag-region handler toggles on a marked element; the page must not toggle
  // a second time, and a double click on a button toggles nothing.
  assert.deepEqual(await page.evaluate(() => window.__calls.filter((c) => c === 'toggleMaximize')), []);
  await page.close();
});

test('title bar on a Mac user agent shows the round buttons instead', async () => {
  const { page } = await open({
    init: () => { Object.defineProperty(navigator, 'userAgent', { get: () => 'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)' }); },
  });
  const vis = await page.evaluate(() => [document.body.className,
    getComputedStyle(document.getElementById('macTrafficLights')).display,
    getComputedStyle(document.querySelector('.tb-win')).display]);
  assert.deepEqual(vis, ['platform-mac', 'flex', 'none']);
  await page.close();
});
