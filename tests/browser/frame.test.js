'use strict';
// The main page's frame in Chromium: dock, module switching, page header, context menu,
// the title bar with and without the host bridge, and start-up with scripts missing.
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { useMainPage } = require('./main-page');
const { version: PRODUCT_VERSION } = require('../../package.json');

const { openMain } = useMainPage();

const DEFAULT_DOCK = ['清单', '日历', '笔记', '四象限', '番茄'];
const dockLabels = (page) => page.$$eval('#dock .dock-item', (els) => els.map((e) => e.textContent.trim()));

describe('first start with empty storage', () => {
  let main;
  before(async () => { main = await openMain(); });
  after(() => main.close());

  test('the dock shows the five default modules', async () => {
    assert.deepEqual(await dockLabels(main.page), DEFAULT_DOCK);
  });

  test('the task list is mounted, lit in the dock, with its sidebar and body', async () => {
    const state = await main.page.evaluate(() => ({
      current: KS_SHELL.getCurrent(),
      active: [...document.querySelectorAll('#dock .dock-item.active')].map((b) => b.dataset.dock),
      sidebarShown: !document.getElementById('sub-sidebar').hidden && document.getElementById('sub-sidebar').children.length > 0,
      body: document.querySelector('#main-content > #mc-body') !== null && document.getElementById('mc-body').children.length > 0,
    }));
    assert.deepEqual(state, { current: 'todo', active: ['todo'], sidebarShown: true, body: true });
  });

  test('the document is in Chinese and titled Kestrin待办', async () => {
    const doc = await main.page.evaluate(() => [document.documentElement.lang, document.title]);
    assert.deepEqual(doc, ['zh-CN', 'Kestrin待办']);
  });

  const appVersion = () => main.page.$eval('meta[name="app-version"]', (m) => m.content);
  test('the document carries an app version', async () => {
    assert.match(await appVersion(), /^v\d+\.\d+\.\d+$/);
  });

  test('the app version is the product\'s version', async () => {
    assert.equal(await appVersion(), 'v' + PRODUCT_VERSION);
  });

  test('the server sends the host CSP header and the page carries the same policy', async () => {
    const csp = await main.page.evaluate(async () => (await fetch('/index.html')).headers.get('content-security-policy'));
    assert.match(csp, /script-src 'self';/);
    const meta = await main.page.$eval('meta[http-equiv="Content-Security-Policy"]', (m) => m.content);
    assert.equal(meta, csp, 'the page carries the same policy for plain browsers');
  });

  test('the context menu is suppressed except in text fields and custom-menu areas', async () => {
    const { page } = main;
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
  });
});

test('start-up survives the frame\'s helper scripts missing', async () => {
  const main = await openMain({
    // Scripts the frame relies on, taken away: the window must still come up.
    route: {
      match: /\/js\/(theme|settings|titlebar|shortcuts|ball\/ball)\.js$/,
      handler: (route) => route.fulfill({ status: 404, body: '' }),
    },
    ready: () => window.KS_SHELL && KS_SHELL.getCurrent() === 'todo',
  });
  assert.equal(await main.page.evaluate(() => typeof window.KS_THEME), 'undefined');
  assert.deepEqual(await dockLabels(main.page), DEFAULT_DOCK);
  await main.close();
});

// Which stored lists are usable is decided in tests/page/dock-order.test.js; here the dock
// draws what the stored order yields.
test('the dock draws the stored order without unknown ids', async () => {
  const main = await openMain({ storage: { kestrin_dock_modules: '["countdown","noSuchModule"]' } });
  assert.deepEqual(await dockLabels(main.page), ['纪念日']);
  await main.close();
});

// A rail too short for the dock (small window, large text): the spacing tightens first; a
// dock that still does not fit scrolls, and every entry scrolls whole into view (its bar,
// hidden in headless Chromium, is checked in the real host). The fit follows the window.
describe('a dock in a short rail', () => {
  const SEVEN = ['todo', 'calendar', 'memo', 'matrix', 'pomodoro', 'countdown', 'checkin'];
  const ALL = SEVEN.concat(['themeline', 'quote', 'trace', 'course']);
  const SMALL = { width: 960, height: 640 };
  const dockFit = (page) => page.evaluate(() => {
    const dock = document.getElementById('dock');
    const box = dock.getBoundingClientRect();
    const hidden = [...dock.children].filter((b) => {
      b.scrollIntoView({ block: 'nearest' });
      const r = b.getBoundingClientRect();
      return r.top < box.top - 0.5 || r.bottom > box.bottom + 0.5 || r.left < box.left - 0.5 || r.right > box.right + 0.5;
    }).map((b) => b.textContent);
    return { compact: dock.classList.contains('dock-compact'), scrolls: dock.scrollHeight > dock.clientHeight + 1, hidden };
  });
  const CASES = [
    { ids: SEVEN.slice(0, 5), fontSize: 18, want: { compact: false, scrolls: false, hidden: [] } },
    { ids: SEVEN, fontSize: 14, want: { compact: false, scrolls: false, hidden: [] } },
    { ids: SEVEN, fontSize: 18, want: { compact: true, scrolls: false, hidden: [] } },
    { ids: ALL, fontSize: 14, want: { compact: true, scrolls: true, hidden: [] } },
    { ids: ALL, fontSize: 18, want: { compact: true, scrolls: true, hidden: [] } },
  ];
  for (const { ids, fontSize, want } of CASES) {
    test(`${ids.length} entries at 960×640, text size ${fontSize}`, async () => {
      const main = await openMain({ viewport: SMALL, settings: { fontSize }, storage: { kestrin_dock_modules: JSON.stringify(ids) } });
      assert.deepEqual(await dockFit(main.page), want);
      await main.close();
    });
  }

  test('the spacing tightens and loosens as the window changes', async () => {
    const main = await openMain({ viewport: SMALL, settings: { fontSize: 18 }, storage: { kestrin_dock_modules: JSON.stringify(SEVEN) } });
    const compact = () => main.page.evaluate(() => document.getElementById('dock').classList.contains('dock-compact'));
    assert.equal(await compact(), true);
    await main.page.setViewportSize({ width: 1200, height: 800 });
    await main.page.waitForFunction(() => !document.getElementById('dock').classList.contains('dock-compact'));
    await main.page.setViewportSize(SMALL);
    await main.page.waitForFunction(() => document.getElementById('dock').classList.contains('dock-compact'));
    await main.close();
  });
});

describe('modules in the frame', () => {
  let main;
  let page;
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
  before(async () => {
    main = await openMain();
    page = main.page;
    // An off-dock view that draws its own top bar, and one with a full page header.
    await page.evaluate(() => {
      window.__unmounted = [];
      KS_MODULES.testview = {
        id: 'testview', name: '测试', icon: 'trash',
        mount(body, api) { api.setTop({}); body.textContent = '<b>plain</b>'; },
        unmount() { window.__unmounted.push('testview'); },
      };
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
    });
  });
  after(() => main.close());

  test('a module without a sidebar hides it and the main card takes its room', async () => {
    await page.click('#dock .dock-item[data-dock="todo"]');
    const todo = await snap();
    assert.deepEqual([todo.sidebar, todo.sidebarWidth], [true, 248]);
    await page.click('#dock .dock-item[data-dock="calendar"]');
    const cal = await snap();
    assert.deepEqual([cal.current, cal.sidebar, cal.active], ['calendar', false, ['calendar']]);
    // Without the sidebar the main card moves left by the sidebar and its gap.
    assert.equal(todo.mainLeft - cal.mainLeft, 248 + 16);
  });

  test('going back to the task list mounts it afresh with its sidebar', async () => {
    await page.click('#dock .dock-item[data-dock="todo"]');
    await page.evaluate(() => { document.querySelector('#mc-body .todo-list').dataset.old = '1'; });
    await page.click('#dock .dock-item[data-dock="calendar"]');
    await page.click('#dock .dock-item[data-dock="todo"]');
    assert.equal((await snap()).sidebar, true);
    assert.ok(await page.$('#sub-sidebar .todo-side'), 'the sidebar is drawn again');
    assert.equal(await page.$eval('#mc-body .todo-list', (l) => l.dataset.old), undefined, 'a new list, not the old one');
  });

  test('an off-dock view lights no dock item and draws its own top bar', async () => {
    await page.evaluate(() => KS_SHELL.go('testview'));
    const off = await snap();
    assert.deepEqual([off.current, off.sidebar, off.active, off.head], ['testview', false, [], null]);
    assert.equal(await page.$eval('#mc-body', (b) => b.innerHTML), '&lt;b&gt;plain&lt;/b&gt;');
  });

  test('an unknown module id is ignored', async () => {
    await page.evaluate(() => KS_SHELL.go('testview'));
    await page.evaluate(() => KS_SHELL.go('notRegistered'));
    assert.equal((await snap()).current, 'testview');
  });

  test('leaving a module calls its unmount', async () => {
    await page.evaluate(() => { KS_SHELL.go('testview'); window.__unmounted.length = 0; KS_SHELL.go('calendar'); });
    assert.deepEqual(await page.evaluate(() => window.__unmounted), ['testview']);
  });

  test('setTop draws the title, sub-title and action buttons, the title as text', async () => {
    await page.evaluate(() => KS_SHELL.go('headtest'));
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
  });

  test('an action button of the header runs its onClick', async () => {
    await page.evaluate(() => { KS_SHELL.go('headtest'); window.__clicks = 0; });
    await page.click('#mc-head .btn.primary');
    assert.equal(await page.evaluate(() => window.__clicks), 1);
  });
});

// Modules outside the start path are loaded on their first open (or once the page is idle):
// a switch waits for the load, a later switch wins, and a failed load can be tried again.
describe('modules loaded on first open', () => {
  const bodyState = (page) => page.evaluate(() => ({
    current: KS_SHELL.getCurrent(),
    failed: document.querySelector('#mc-body .module-load-failed')?.textContent.trim() ?? null,
    drawn: document.getElementById('mc-body').children.length > 0,
  }));

  test('every listed module opens through the frame and mounts', async () => {
    const main = await openMain();
    const ids = await main.page.evaluate(() => Object.keys(KS_MODULE_SCRIPTS));
    for (const id of ids) {
      const registered = await main.page.evaluate(async (m) => (await KS_SHELL.go(m)) === KS_MODULES[m], id);
      assert.equal(registered, true, id);
      assert.deepEqual(await bodyState(main.page), { current: id, failed: null, drawn: true }, id);
    }
    await main.close();
  });

  // Opens the main page with the daily quote's scripts held back until release().
  async function withQuoteHeld() {
    let release;
    const held = new Promise((r) => { release = r; });
    const main = await openMain({
      route: { match: /\/js\/modules\/quote[^/]*\.js$/, handler: async (route) => { await held; await route.continue(); } },
    });
    return { main, page: main.page, release };
  }

  test('a switch waits for the load and a later switch wins', async () => {
    const { main, page, release } = await withQuoteHeld();
    await page.evaluate(() => { window.__quote = KS_SHELL.go('quote'); });
    assert.deepEqual(await bodyState(page), { current: 'quote', failed: null, drawn: false }, 'an empty work area meanwhile');
    await page.evaluate(() => KS_SHELL.go('todo'));
    release();
    assert.equal(await page.evaluate(() => window.__quote), null, 'the earlier switch does not mount');
    assert.equal(await page.evaluate(() => typeof KS_MODULES.quote), 'object');
    assert.equal(await page.evaluate(() => KS_SHELL.getCurrent()), 'todo');
    assert.ok(await page.$('#mc-body .todo-list'), 'the task list stays');
    await main.close();
  });

  test('a remount while the module loads answers the first caller with the module too', async () => {
    const { main, page, release } = await withQuoteHeld();
    await page.evaluate(() => { window.__quote = KS_SHELL.go('quote'); KS_SHELL.go('quote'); });
    release();
    assert.equal(await page.evaluate(async () => (await window.__quote) === KS_MODULES.quote), true);
    assert.deepEqual(await bodyState(page), { current: 'quote', failed: null, drawn: true });
    await main.close();
  });

  test('a failed load says so and its button loads the module again', async () => {
    let failing = true;
    const main = await openMain({
      route: {
        match: /\/js\/modules\/quote\.js$/,
        handler: (route) => (failing ? route.fulfill({ status: 404, body: '' }) : route.continue()),
      },
    });
    const { page } = main;
    assert.equal(await page.evaluate(() => KS_SHELL.go('quote')), null);
    assert.deepEqual(await bodyState(page), { current: 'quote', failed: '页面加载失败重试', drawn: true });
    failing = false;
    await page.click('#mc-body .module-load-failed .btn');
    await page.waitForFunction(() => !!window.KS_MODULES.quote);
    await page.waitForFunction(() => !document.querySelector('#mc-body .module-load-failed'));
    assert.deepEqual(await bodyState(page), { current: 'quote', failed: null, drawn: true });
    await main.close();
  });
});

describe('title bar in a plain browser', () => {
  let main;
  before(async () => { main = await openMain(); });
  after(() => main.close());

  for (const id of ['#win-min', '#win-max', '#win-close', '#tb-pin']) {
    test(`${id} only explains that window control needs the desktop`, async () => {
      await main.page.evaluate(() => { document.getElementById('toast').textContent = ''; });
      await main.page.click(id);
      assert.equal(await main.toast(), '窗口控制只在桌面端生效（浏览器里预览时用不到）');
    });
  }

  test('every non-interactive element of the bar is a drag region, and only those', async () => {
    const marks = await main.page.evaluate(() => {
      const bar = document.getElementById('titlebar');
      const all = [bar, ...bar.querySelectorAll('*')];
      const interactive = (n) => !!n.closest('button, input, textarea, a, select, [data-no-drag]') && n !== bar;
      return {
        wrong: all.filter((n) => interactive(n) === n.hasAttribute('data-ks-drag-region')).map((n) => n.id || n.tagName),
        marked: all.filter((n) => n.hasAttribute('data-ks-drag-region')).length,
      };
    });
    assert.deepEqual(marks.wrong, []);
    assert.ok(marks.marked >= 4);
  });

  test('the Windows buttons show, the round ones do not, and pinning stores nothing', async () => {
    const got = await main.page.evaluate(() => [
      getComputedStyle(document.getElementById('macTrafficLights')).display !== 'none',
      getComputedStyle(document.querySelector('.tb-win')).display !== 'none',
      localStorage.getItem('kestrin_win_pinned'),
    ]);
    assert.deepEqual(got, [false, true, null]);
  });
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
const pinState = (page) => page.$eval('#tb-pin', (b) => [b.classList.contains('active'), b.title]);

describe('title bar with the host bridge', () => {
  let main;
  let page;
  before(async () => { main = await openMain({ init: fakeBridge }); page = main.page; });
  after(() => main.close());
  const calls = () => page.evaluate(() => window.__calls.splice(0));

  test('minimise, maximise and close drive the window; the maximise button follows the state', async () => {
    await calls();
    await page.click('#win-min');
    await page.click('#win-max');
    await page.waitForFunction(() => document.getElementById('win-max').title === '还原');
    assert.match(await page.innerHTML('#win-max'), /M8 8h11v11H8z/, 'restore icon');
    await page.click('#win-max');
    await page.waitForFunction(() => document.getElementById('win-max').title === '最大化');
    await page.click('#win-close');
    assert.deepEqual(await calls(), ['minimize', 'toggleMaximize', 'toggleMaximize', 'close']);
  });

  test('a double click on the bar is left to the host and one on a button toggles nothing', async () => {
    await calls();
    await page.dblclick('#titlebar', { position: { x: 600, y: 30 } });
    await page.dblclick('#tb-refresh');
    await page.waitForTimeout(300);
    // The host's drag-region handler toggles on a marked element; the page must not toggle
    // a second time.
    assert.deepEqual((await calls()).filter((c) => c === 'toggleMaximize'), []);
  });

  test('the pin keeps the window on top, is stored and says so', async () => {
    await calls();
    await page.click('#tb-pin');
    await page.waitForFunction(() => localStorage.getItem('kestrin_win_pinned') === '1');
    assert.deepEqual(await calls(), ['onTop:true']);
    assert.equal(await main.toast(), '已置顶主窗口');
    assert.deepEqual(await pinState(page), [true, '取消置顶']);
  });
});

test('a stored pin is applied at start and can be taken off', async () => {
  const main = await openMain({ init: fakeBridge, storage: { kestrin_win_pinned: '1' } });
  await main.page.waitForFunction(() => window.__calls.includes('onTop:true'));
  assert.deepEqual(await pinState(main.page), [true, '取消置顶']);
  await main.page.click('#tb-pin');
  await main.page.waitForFunction(() => localStorage.getItem('kestrin_win_pinned') === '0');
  assert.equal(await main.toast(), '已取消置顶');
  await main.close();
});

test('on a Mac user agent the title bar shows the round buttons instead', async () => {
  const { page, close } = await openMain({
    init: () => { Object.defineProperty(navigator, 'userAgent', { get: () => 'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)' }); },
  });
  const vis = await page.evaluate(() => [document.body.className,
    getComputedStyle(document.getElementById('macTrafficLights')).display,
    getComputedStyle(document.querySelector('.tb-win')).display]);
  assert.deepEqual(vis, ['platform-mac', 'flex', 'none']);
  await close();
});
