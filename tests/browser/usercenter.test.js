'use strict';
// The user center in the real main page with the cloud client stood in: its tabs, what my info
// shows of an identity, the general tab's rows, the dock editor, the shortcuts, the theme, the
// about tab's catalogue rows and dialogs, and the service address dialog.
const test = require('node:test');
const assert = require('node:assert/strict');
const { useMainPage } = require('./main-page');

const { openMain } = useMainPage({
  server: { files: { '/cloud.js': 'fixtures/fake-account-cloud.js', '/js/login-modal.js': 'fixtures/fake-login.js' } },
  viewport: { width: 1200, height: 800 },
});

const OLD_MINE = { nickname: '前任', shortId: '12345678', phoneMasked: '139****9999', avatar: '/uploads/avatar/old.png' };

// opts.bridge: a host bridge stand-in that answers the hotkey report with `hotkeys` and opens
// links, or refuses them with `refuseLinks`.
async function open(cloud, opts = {}) {
  return openMain({
    toasts: true, ...opts,
    init: ({ c, bridge }) => {
      window.__cloud = c;
      window.__calls = [];
      if (!bridge) return;
      window.KS_BRIDGE = {
        listen: () => Promise.resolve(() => {}),
        invoke: (cmd, args) => {
          window.__calls.push('host:' + cmd + (args && args.url ? ':' + args.url : ''));
          if (cmd === 'shortcut_status') return Promise.resolve(bridge.hotkeys || []);
          if (cmd === 'open_external') return bridge.refuseLinks ? Promise.reject(new Error('不支持的链接类型')) : Promise.resolve(null);
          return Promise.reject(new Error('unknown'));
        },
      };
    },
    initArg: { c: cloud, bridge: opts.bridge || null },
  });
}
async function tab(page, key) {
  await page.evaluate(async (k) => (await KS_SHELL.loadModule('usercenter')).open(k), key);
  await page.locator(`.uc-tab.on[data-tab="${key}"]`).waitFor();
}
const infoRows = (page) => page.$$eval('.uc-info-row', (rs) => rs.map((r) => Array.from(r.children, (c) => c.textContent).join(' ').trim()));
const calls = (page) => page.evaluate(() => window.__calls.slice());

test('the avatar menu opens the user center at the general tab; the tab row; my info signed in and signed out', async () => {
  const profile = { uid: 'u-1', createdAt: new Date(2025, 0, 5).getTime(), phone: '13812345678', hasPassword: true };
  const main = await open({ account: true, user: '13812345678', profile }, { payload: { mine: OLD_MINE } });
  const { page } = main;
  await page.click('#user-avatar');
  await page.click('.avatar-menu .am-item:has-text("设置中心")');
  await page.locator('.uc-tab.on[data-tab="general"]').waitFor();
  assert.deepEqual(await page.$$eval('.uc-tab', (ts) => ts.map((t) => t.textContent)),
    ['我的信息', '基本信息', '模块设置', '快捷键', '主题设置', '桌面小组件', '关于我们']);
  assert.deepEqual(await page.$eval('.uc-tab.on', (t) => { const r = t.getBoundingClientRect(); return [r.width, r.height]; }), [120, 38]);
  assert.equal(await page.$eval('#mc-head', (h) => h.hidden), true, 'no page header');

  await page.click('.uc-tab[data-tab="myinfo"]');
  assert.deepEqual(await infoRows(page), ['用户名: 前任', '账号ID: 12345678', '注册时间: 2025年01月05日',
    '手机号: 138****5678 更换', '微信: 未绑定 暂未支持', '登录密码: 已设置 修改', '邮箱: 未绑定 暂未支持']);
  assert.equal(await page.locator('.uc-camera').count(), 1);
  assert.equal(await page.textContent('.uc-account'), '退出登录');

  // A token expiry keeps the payload: the previous account's numbers must not show.
  await page.evaluate(() => { window.__cloud.account = false; window.__cloud.profile = null; KS_MODULES.usercenter.refresh(); });
  assert.deepEqual(await infoRows(page), ['用户名: 未登录', '账号ID: —', '注册时间: —',
    '手机号: 未绑定 绑定', '微信: 未绑定 暂未支持', '邮箱: 未绑定 暂未支持']);
  assert.equal(await page.locator('.uc-camera, .uc-edit, .uc-avatar img').count(), 0);
  assert.equal(await page.textContent('.uc-account'), '去登录');
  assert.equal(await page.getAttribute('.uc-info-row:nth-child(3) .uc-info-value', 'title'), '未连上服务端，读不到注册时间');
  await main.close();
});

test('general tab: each row changes its setting; work mode and start at login fall back without the host', async () => {
  const main = await open({ account: false });
  const { page } = main;
  await page.evaluate(() => { window.__previews = []; KS_SETTINGS.preview = (k) => { window.__previews.push(k); return true; }; });
  await tab(page, 'general');
  const setting = (k) => page.evaluate((key) => KS_SETTINGS.get()[key], k);
  assert.deepEqual(await page.$$eval('.uc-general .uc-row-label', (ls) => ls.map((l) => l.textContent)),
    ['悬浮球大小', '设置字体', '字体大小', '语言', '工作模式', '悬浮球数字', '当前版本', '开机自启动', '通知音效', '完成音效',
      '识别时间输入', '移除匹配文字', '服务地址']);
  await page.fill('[data-setting="ballSize"]', '70');
  assert.equal(await setting('ballSize'), 70);
  assert.equal(await page.$eval('[data-setting="ballSize"]', (r) => r.style.getPropertyValue('--fill')), '75%');
  await page.fill('[data-setting="fontSize"]', '18');
  assert.equal(await setting('fontSize'), 18);
  assert.equal(await page.$eval('.app', (a) => a.style.zoom), '1.29', 'the window zooms at once');
  assert.equal(await page.textContent('.uc-range-value >> nth=1'), '18px');
  await page.selectOption('[data-setting="language"]', 'en-US');
  assert.deepEqual([await setting('language'), await main.lastSaid()], ['en-US', 'Language switched to English']);
  await page.selectOption('[data-setting="language"]', 'zh-CN');
  assert.deepEqual([await setting('language'), await main.lastSaid()], ['zh-CN', '已切换为简体中文']);
  await page.selectOption('[data-setting="fontFamily"]', 'source');
  assert.deepEqual([await setting('fontFamily'), await main.lastSaid()], ['source', '字体已应用']);

  await page.click('[data-setting="workMode"] [data-value="float"]');
  await page.waitForFunction(() => window.__said.includes('悬浮球需要桌面端的窗口支持，当前环境没有，暂时用不了'));
  assert.equal(await setting('workMode'), 'window', 'back to window mode');
  assert.equal(await page.textContent('[data-setting="workMode"] .on'), '窗口模式');
  await page.click('[data-setting="ballNumber"] [data-value="current"]');
  assert.equal(await setting('ballNumber'), 'current');
  assert.equal(await page.textContent('[data-setting="ballNumber"] .on'), '当前清单');

  await page.click('.switch:has([data-setting="autoStart"])');
  await page.waitForFunction(() => window.__said.includes('开机自启动需要桌面端的开机启动支持，当前环境没有'));
  assert.equal(await page.isChecked('[data-setting="autoStart"]'), false, 'the switch flips back');
  assert.equal(await setting('autoStart'), false);

  for (const key of ['soundNotify', 'soundDone', 'nlpTime', 'nlpStrip']) {
    await page.click(`.switch:has([data-setting="${key}"])`);
    assert.equal(await setting(key), false, key);
  }
  await page.click('[data-preview="done"]');
  await page.click('[data-preview="notify"]');
  assert.deepEqual(await page.evaluate(() => window.__previews), ['done', 'notify'], 'the listen links play with the switches off');
  assert.equal(await page.textContent('.uc-env-text'), 'https://svc.example/api');
  await page.click('.uc-env .uc-link');
  assert.equal(await page.textContent('.modal-title'), '服务设置');
  await main.close();
});

test('redraws from the store never end a slider drag or a dock drag', async () => {
  const main = await open({ account: false }, { storage: { kestrin_dock_modules: JSON.stringify(['todo', 'calendar', 'memo']) } });
  const { page } = main;
  await tab(page, 'general');
  const slider = await page.locator('[data-setting="ballSize"]').boundingBox();
  const y = slider.y + slider.height / 2;
  await page.mouse.move(slider.x + 8, y);
  await page.mouse.down();
  await page.mouse.move(slider.x + slider.width * 0.3, y, { steps: 3 });
  await page.evaluate(() => KS_ACTIONS.addTodo({ title: '别处来的改动' }));
  await page.mouse.move(slider.x + slider.width - 4, y, { steps: 3 });
  await page.mouse.up();
  assert.equal(await page.evaluate(() => KS_SETTINGS.get().ballSize), 80, 'the drag went on to the end');

  await tab(page, 'modules');
  const rows = page.locator('.uc-dock-row');
  const first = await rows.nth(0).boundingBox();
  const last = await rows.nth(2).boundingBox();
  await page.mouse.move(first.x + 40, first.y + first.height / 2);
  await page.mouse.down();
  await page.mouse.move(first.x + 40, first.y + first.height / 2 + 20, { steps: 3 });
  await page.evaluate(() => KS_ACTIONS.addTodo({ title: '又一个改动' }));
  await page.mouse.move(last.x + 40, last.y + last.height * 0.8, { steps: 3 });
  await page.mouse.up();
  assert.deepEqual(await page.evaluate(() => KS_SHELL.getDockIds()), ['calendar', 'memo', 'todo']);
  assert.deepEqual(await page.$$eval('.uc-dock-row', (rs) => rs.map((r) => r.dataset.id)), ['calendar', 'memo', 'todo'], 'redrawn after the drop');
  await main.close();
});

test('module tab: add and remove, the last one stays, a 3 px drag changes nothing, Esc cancels, the added modules open', async () => {
  const main = await open({ account: false });
  const { page } = main;
  await tab(page, 'modules');
  const dock = () => page.$$eval('#dock .dock-item', (bs) => bs.map((b) => b.dataset.dock));
  assert.deepEqual(await page.$$eval('.uc-dock-row', (rs) => rs.map((r) => r.textContent)), ['清单', '日历', '笔记', '四象限', '番茄钟']);
  await page.click('[data-add="countdown"]');
  assert.equal(await main.lastSaid(), '已加入 Dock');
  await page.click('[data-add="checkin"]');
  assert.deepEqual(await dock(), ['todo', 'calendar', 'memo', 'matrix', 'pomodoro', 'countdown', 'checkin']);

  const move = async (from, dy, opts = {}) => {
    const b = await page.locator(`.uc-dock-row[data-id="${from}"]`).boundingBox();
    await page.mouse.move(b.x + 40, b.y + b.height / 2);
    await page.mouse.down();
    await page.mouse.move(b.x + 40, b.y + b.height / 2 + dy, { steps: 3 });
    if (opts.esc) await page.keyboard.press('Escape');
    await page.mouse.up();
  };
  await move('todo', 3);
  assert.deepEqual((await dock())[0], 'todo', 'a 3 px drag is a click');
  const h = (await page.locator('.uc-dock-row').first().boundingBox()).height;
  await move('todo', h * 6.35, { esc: true });
  assert.deepEqual((await dock())[0], 'todo', 'Esc cancels');
  assert.equal(await page.locator('.drop-before, .drop-after, .dragging').count(), 0);
  await move('todo', h * 6.35);
  assert.deepEqual(await dock(), ['calendar', 'memo', 'matrix', 'pomodoro', 'countdown', 'checkin', 'todo']);

  for (const id of ['countdown', 'checkin']) {
    await page.click(`#dock [data-dock="${id}"]`);
    assert.equal(await page.evaluate(() => KS_SHELL.getCurrent()), id);
    await tab(page, 'modules');
  }
  for (const id of ['calendar', 'memo', 'matrix', 'pomodoro', 'countdown', 'checkin']) await page.click(`[data-remove="${id}"]`);
  assert.equal(await main.lastSaid(), '已从 Dock 移除');
  await page.click('[data-remove="todo"]');
  assert.equal(await main.lastSaid(), '至少要留一个模块在 Dock 上');
  assert.deepEqual(await dock(), ['todo']);
  await main.close();
});

test('shortcuts, theme and widgets tabs', async () => {
  const main = await open({ account: false }, { bridge: { hotkeys: [{ key: 'Alt+N', ok: true }, { key: 'Alt+H', ok: false, reason: '被别的程序占用' }] } });
  const { page } = main;
  await tab(page, 'shortcuts');
  assert.deepEqual(await page.$$eval('.uc-keycap[data-hotkey]', (cs) => cs.map((c) => c.dataset.hotkey)), ['Alt+N', 'Alt+B', 'Alt+H', 'Alt+P', 'Ctrl+M']);
  await page.waitForFunction(() => document.querySelector('[data-hotkey="Alt+H"]').classList.contains('warn'));
  assert.equal(await page.getAttribute('[data-hotkey="Alt+H"]', 'title'), '这条没注册上：被别的程序占用');
  assert.equal(await page.locator('.uc-keycap.warn').count(), 1);

  await tab(page, 'theme');
  await page.click('[data-mode="dark"]');
  assert.equal(await page.getAttribute('html', 'data-theme'), 'dark');
  assert.equal(await page.textContent('.uc-seg-btn.on'), '深色');
  assert.deepEqual(await page.$$eval('.uc-swatch', (ss) => ss.map((s) => s.title)), ['紫', '珊瑚', '薄荷', '琥珀', '金', '玫红', '靛蓝', '粉', '天蓝', '青玉']);
  await page.click('[data-accent="mint"]');
  assert.equal(await page.evaluate(() => document.documentElement.style.getPropertyValue('--brand')), '#41CCAE');
  assert.equal(await page.locator('.uc-swatch.on[data-accent="mint"] .uc-swatch-check').count(), 1);

  await tab(page, 'widgets');
  await page.click('.uc-panel .uc-link:has-text("去设置")');
  await page.locator('.uc-tab.on[data-tab="general"]').waitFor();
  await main.close();
});

test('about tab: the service\'s contact rows, the policy texts and links, the FAQ; a refused link stays out of the window', async () => {
  const support = { phone: '400 800 1234', siteUrl: '', qq: '', workTime: '' };
  const main = await open({ account: false, support, legal: { privacyTitle: '隐私说明', privacyBody: ' 第一条 \n\n第二条 ', faq: [{ id: 'a', q: '怎么同步？', a: '登录即可。' }] } },
    { bridge: { refuseLinks: true } });
  const { page } = main;
  const url = page.url();
  const pages = page.context().pages().length;
  await tab(page, 'about');
  await page.locator('.uc-contacts:not([hidden])').waitFor();
  assert.deepEqual(await page.$$eval('.uc-contacts .uc-row-label', (ls) => ls.map((l) => l.textContent)), ['电话'], 'only the rows with a value');
  assert.equal(await page.locator('.uc-qr').isHidden(), true);
  await page.click('[data-about="phone"]');
  await page.waitForFunction(() => window.__said.includes('没能打开链接：不支持的链接类型'));
  assert.ok((await calls(page)).includes('host:open_external:tel:4008001234'));
  assert.ok(main.consoleErrors.some((t) => t.includes('链接没有打开')), 'logged');

  await page.click('[data-about="privacy"]');
  await page.locator('.uc-policy').waitFor();
  assert.equal(await page.textContent('.uc-policy .modal-title'), '隐私说明');
  assert.deepEqual(await page.$$eval('.uc-policy .uc-doc p', (ps) => ps.map((p) => p.textContent)), ['第一条', '第二条']);
  assert.deepEqual(await page.$$eval('.uc-policy .modal-foot .btn', (bs) => bs.map((b) => b.textContent)), ['关闭']);
  await page.click('.uc-policy .modal-foot .btn');

  // No terms text: the support's address, opened through the host; refused, it stays out of the window.
  await page.evaluate(() => { window.__cloud.support = { termsUrl: 'javascript:alert(1)' }; });
  await page.click('[data-about="terms"]');
  await page.waitForFunction(() => window.__said.includes('内容以线上页面为准，已在浏览器打开'));
  await page.waitForFunction(() => window.__calls.includes('host:open_external:javascript:alert(1)'));
  await page.waitForFunction(() => window.__said.filter((t) => t.startsWith('没能打开链接')).length === 2);
  assert.equal(page.url(), url, 'the window stays on the application');
  assert.equal(page.context().pages().length, pages, 'no other browsing context');
  await page.evaluate(() => { window.__cloud.support = {}; });
  await page.click('[data-about="terms"]');
  await page.waitForFunction(() => window.__said.includes('后端还没有配置《用户协议》的正文与链接'));

  await page.click('[data-about="faq"]');
  await page.locator('.uc-faq').waitFor();
  assert.equal(await page.textContent('.uc-faq-head'), '大家都在搜');
  assert.deepEqual(await page.$$eval('.uc-faq-q', (qs) => qs.map((q) => q.textContent)), ['怎么同步？']);
  await page.click('.uc-faq .modal-foot .btn');
  await page.evaluate(() => { window.__cloud.apiFails = true; });
  await page.evaluate(() => KS_MODULES.usercenter.openFaq());
  await page.locator('.uc-faq').waitFor();
  assert.deepEqual(await page.$$eval('.uc-faq-q', (qs) => qs.map((q) => q.textContent)), ['数据会丢吗？', '断网还能用吗？', '忘了密码怎么办？']);
  await main.close();
});

test('a failed support fetch is asked again the next time the tab shows', async () => {
  const main = await open({ account: false, apiFails: true });
  const { page } = main;
  await tab(page, 'about');
  await page.waitForFunction(() => window.__calls.includes('api:GET /catalog/support'));
  assert.equal(await page.locator('.uc-contacts').isHidden(), true);
  await page.evaluate(() => { window.__cloud.apiFails = false; window.__cloud.support = { siteUrl: 'https://site.example', qq: '12345' }; });
  await tab(page, 'theme');
  await tab(page, 'about');
  await page.locator('.uc-contacts:not([hidden])').waitFor();
  assert.deepEqual(await page.$$eval('.uc-contacts .uc-row-value', (ls) => ls.map((l) => l.textContent)), ['https://site.example', '12345']);
  const fetched = (await calls(page)).filter((c) => c === 'api:GET /catalog/support').length;
  await tab(page, 'theme');
  await tab(page, 'about');
  assert.equal((await calls(page)).filter((c) => c === 'api:GET /catalog/support').length, fetched, 'kept once fetched');
  await main.close();
});

test('service address: disconnected, the default is offered and saving it reconnects', async () => {
  const main = await open({ account: false, env: '' });
  const { page } = main;
  await tab(page, 'general');
  assert.equal(await page.textContent('.uc-env-text'), 'https://svc.example/api', 'the default is shown');
  await page.click('.uc-env .uc-link');
  assert.equal(await page.inputValue('.am-env'), 'https://svc.example/api');
  await page.click('.modal-foot .btn');
  await page.waitForFunction(() => window.__said.includes('服务地址已保存并连接'));
  assert.deepEqual((await calls(page)).filter((c) => c.startsWith('cloud.setEnv')), ['cloud.setEnv:https://svc.example/api']);

  // Connected, the same address again changes nothing; while an identity change runs, it waits.
  await page.evaluate(() => KS_AVATAR.showServiceSettings());
  await page.click('.modal-foot .btn');
  assert.equal((await calls(page)).filter((c) => c.startsWith('cloud.setEnv')).length, 1);
  await page.evaluate(() => window.dispatchEvent(new CustomEvent('ks:identity-busy', { detail: { busy: true } })));
  await page.evaluate(() => { window.__cloud.account = true; KS_AVATAR.showServiceSettings(); KS_MODULES.usercenter.open('myinfo'); });
  assert.deepEqual(await page.$$eval('[data-identity-action]', (bs) => bs.map((b) => b.disabled)), [true, true]);
  await page.evaluate(() => window.dispatchEvent(new CustomEvent('ks:identity-busy', { detail: { busy: false } })));
  assert.deepEqual(await page.$$eval('[data-identity-action]', (bs) => bs.map((b) => b.disabled)), [false, false]);
  await main.close();
});
