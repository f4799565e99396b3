'use strict';
// The frame with its service-side collaborators stood in: avatar rendering, sync status
// label, refresh button, auth-change follow-up, the shared-task watch and server fonts.
// The label's text for each sync state is checked in tests/page/sync-label.test.js.
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { useMainPage } = require('./main-page');

const { openMain } = useMainPage({
  server: {
    files: {
      '/cloud.js': 'fixtures/fake-cloud.js',
      '/js/store.js': 'fixtures/fake-store.js',
      '/js/task-share.js': 'fixtures/fake-task-share.js',
      '/js/avatar-menu.js': 'fixtures/fake-avatar-menu.js',
    },
  },
});

// `state` becomes window.__cloud/__mine/__sync/__shares/... before any page script runs.
// Announcements are collected from the toast and from desktop notifications alike, since
// which of the two is used depends on the window having the focus.
function standIns(state) {
  Object.assign(window, state);
  window.__notified = [];
  window.KS_BRIDGE = Object.freeze({
    invoke: async (cmd, args) => { if (cmd === 'notify_desktop') window.__notified.push(args.title + '|' + args.body); return null; },
  });
}
const open = (state, opts = {}) => openMain({
  ...opts,
  toasts: true,
  init: standIns,
  initArg: state,
  ready: () => window.KS_SHELL && KS_SHELL.getCurrent() === 'todo' && window.__calls && __calls.includes('hydrate'),
});

const avatar = (page) => page.$eval('#user-avatar', (a) => ({
  title: a.title,
  text: a.textContent,
  icon: !!a.querySelector('svg.ic'),
  img: a.querySelector('img') ? a.querySelector('img').getAttribute('src') : null,
}));
const calls = (page) => page.evaluate(() => __calls.slice());
const pulls = (page) => page.evaluate(() => __calls.filter((c) => c === 'pull:true').length);

describe('avatar of a signed-in account', () => {
  let main;
  before(async () => { main = await open({ __cloud: { account: true, user: 'alice' }, __mine: { nickname: '  小明同学' } }); });
  after(() => main.close());

  test('shows the first letter of the nickname and the account user as its title', async () => {
    assert.deepEqual(await avatar(main.page), { title: 'alice', text: '小', icon: false, img: null });
  });

  test('shows the picture from the service address', async () => {
    // Read at once: the address does not resolve here, so the picture is removed on its error.
    const src = await main.page.evaluate(() => {
      __mine = { avatar: '/uploads/a.png', nickname: '小明' };
      KS_STORE.notify();
      return document.querySelector('#user-avatar img').getAttribute('src');
    });
    assert.equal(src, 'https://svc.example/uploads/a.png');
  });

  test('a click opens the avatar menu', async () => {
    await main.page.click('#user-avatar');
    assert.ok((await calls(main.page)).includes('avatar.toggle:user-avatar'));
  });

  test('signing out resets and reloads the data, refreshes the menu, clears the badge and shows the user icon', async () => {
    const { page } = main;
    await page.evaluate(() => { __calls.length = 0; __cloud = { account: false }; __mine = { nickname: '小明' }; });
    await page.evaluate(() => KS_SHELL.afterAuthChange('logout'));
    assert.deepEqual(await avatar(page), { title: '未登录 · 点击登录', text: '', icon: true, img: null });
    assert.deepEqual(await calls(page), ['reset', 'hydrate', 'avatar.labels', 'badge:0']);
  });
});

describe('avatar of an account without a user name', () => {
  let main;
  before(async () => { main = await open({ __cloud: { account: true }, __mine: { avatar: 'data:image/png;base64,AAAA' } }); });
  after(() => main.close());

  test('a picture that fails to load is removed', async () => {
    await main.page.waitForFunction(() => !document.querySelector('#user-avatar img'));
  });

  test('the title is 账号', async () => {
    assert.equal((await avatar(main.page)).title, '账号');
  });
});

test('the sync label follows the store\'s sync notifications', async () => {
  const main = await open({ __cloud: { account: false } });
  const label = () => main.page.$eval('#tb-sync', (n) => [n.textContent, n.className, n.hidden]);
  await main.page.evaluate(() => { __sync = { at: 5, ok: false, reason: 'HTTP 500' }; KS_STORE.notifySync(); });
  assert.deepEqual(await label(), ['同步失败：HTTP 500', 'tb-sync bad', false]);
  await main.page.evaluate(() => { __sync = { at: 5, ok: true }; KS_STORE.notifySync(); });
  assert.deepEqual(await label(), ['', 'tb-sync', true]);
  await main.close();
});

describe('refresh button', () => {
  let main;
  before(async () => {
    main = await open({ __cloud: { account: false } }, { clock: true });
    await main.page.evaluate(() => { __calls.length = 0; __said.length = 0; });
  });
  after(() => main.close());

  test('spins for 620 ms while it forces a pull', async () => {
    const { page } = main;
    await page.click('#tb-refresh');
    assert.equal(await page.$eval('#tb-refresh', (b) => b.classList.contains('spin')), true);
    await page.clock.runFor(700);
    assert.equal(await page.$eval('#tb-refresh', (b) => b.classList.contains('spin')), false);
    assert.deepEqual(await page.evaluate(() => __calls.filter((c) => c.startsWith('hydrate'))), ['hydrate:force']);
  });

  test('says when the pull starts and whether it succeeded or failed', async () => {
    const { page } = main;
    await page.evaluate(() => { __said.length = 0; __hydrate = true; });
    await page.click('#tb-refresh');
    await page.waitForFunction(() => __said.length === 2);
    await page.evaluate(() => { __hydrate = 'reject'; });
    await page.click('#tb-refresh');
    await page.waitForFunction(() => __said.length === 4);
    assert.deepEqual(await main.said(), ['正在拉取云端数据…', '已与云端对齐', '正在拉取云端数据…', '云端读取失败，稍后再试']);
    assert.equal(await page.evaluate(() => __calls.filter((c) => c === 'hydrate:force').length), 3, 'every click forces a pull');
  });
});

const pending = (id, title) => ({ id, state: 'pending', task: { title } });

// One signed-in session whose watch runs every 90 s on the page's clock.
describe('shared-task watch', () => {
  let main;
  let page;
  const announced = () => page.evaluate(() => {
    const out = [...__notified.map((n) => n.split('|')[1]), ...__said];
    __notified.length = 0; __said.length = 0;
    return out;
  });
  before(async () => {
    main = await open({
      __cloud: { account: true, user: 'bob' },
      __shares: { received: [pending('s1', '周报'), pending('s2', '旅行')], sent: [] },
    }, { clock: true });
    page = main.page;
  });
  after(() => main.close());

  test('invitations waiting at start are announced together and counted on the badge', async () => {
    await page.waitForFunction(() => __calls.includes('badge:2'));
    assert.deepEqual(await announced(), ['有 2 条新的好友共享任务，去消息中心查看']);
  });

  test('invitations already announced stay quiet on the next round', async () => {
    await page.clock.runFor(90000);
    await page.waitForFunction(() => __calls.filter((c) => c === 'pull:true').length === 2);
    assert.deepEqual(await announced(), []);
  });

  test('a new invitation and a completion request are announced each by name', async () => {
    // s1 was accepted, s3 arrived, and one of my shares waits for my confirmation.
    await page.evaluate(() => {
      __shares = {
        received: [{ id: 's1', state: 'accepted', task: { title: '周报' } }, { id: 's2', state: 'pending', task: { title: '旅行' } },
          { id: 's3', state: 'pending', task: { title: '' } }],
        sent: [{ id: 'm1', task: { title: '装修' }, done: { state: 'pending', at: 77 } }],
      };
    });
    const before = await pulls(page);
    await page.clock.runFor(90000);
    await page.waitForFunction((n) => __calls.filter((c) => c === 'pull:true').length === n + 1, before);
    assert.deepEqual(await announced(), ['「装修」的协作者申请完成，去消息中心确认', '好友邀请你协作「未命名任务」，去消息中心查看']);
    assert.equal(await page.evaluate(() => __calls[__calls.length - 1]), 'badge:3');
  });

  test('events of the task synchronisation go out as desktop notifications', async () => {
    const before = await pulls(page);
    await page.evaluate(() => {
      __notified.length = 0;
      __events = { assignedToMe: ['买票', '订酒店'], allDone: ['搬家'], doneResults: [{ title: '报销', state: 'rejected' }], removedFrom: ['聚餐'] };
      document.dispatchEvent(new CustomEvent('ks:share-changed'));
    });
    await page.waitForFunction((n) => __calls.filter((c) => c === 'pull:true').length === n + 1, before);
    await page.waitForFunction(() => __said.length >= 4);
    assert.deepEqual(await page.evaluate(() => __notified.slice()), [
      '新的子任务|好友给你分配了 2 个子任务', '协作任务完成|协作任务「搬家」已全部完成',
      '完成申请被驳回|「报销」的完成申请被驳回', '协作已解除|「聚餐」已不再与你协作，任务已保留为普通任务',
    ]);
  });

  test('signing out stops the watch and clears the badge', async () => {
    await page.evaluate(() => { __cloud = { account: false }; return KS_SHELL.afterAuthChange('logout'); });
    const before = await pulls(page);
    await page.clock.runFor(200000);
    assert.equal(await pulls(page), before);
    assert.ok((await calls(page)).includes('badge:0'));
  });
});

test('signing in adopts the identity and starts the watch without resetting local data', async () => {
  const main = await open({ __cloud: { account: false }, __shares: { received: [], sent: [] } });
  const { page } = main;
  await page.evaluate(() => { __calls.length = 0; __cloud = { account: true, user: 'carol' }; return KS_SHELL.afterAuthChange('login'); });
  await page.waitForFunction(() => __calls.includes('pull:true'));
  const log = await calls(page);
  assert.equal(log[0], 'adoptIdentity');
  assert.ok(!log.includes('reset'));
  assert.equal((await avatar(page)).title, 'carol');
  await main.close();
});

describe('a stored server font', () => {
  let main;
  before(async () => {
    main = await open({
      __cloud: { account: false },
      __fonts: [{ id: 'kai', name: '楷体', family: 'Kai Web', url: '/uploads/fonts/kai.woff2' }, { id: 'nourl', name: '坏' }],
    }, { settings: { fontFamily: 'kai' } });
    await main.page.waitForFunction(() => document.getElementById('ks-font-faces'));
  });
  after(() => main.close());

  test('is declared from the service address and heads the root font stack', async () => {
    const got = await main.page.evaluate(() => ({
      faces: document.getElementById('ks-font-faces').textContent,
      family: document.documentElement.style.fontFamily,
    }));
    assert.equal(got.faces, '@font-face{font-family:"Kai Web";src:url("https://svc.example/uploads/fonts/kai.woff2");font-display:swap;}');
    assert.match(got.family, /^"Kestrin Emoji", "Kai Web", "Microsoft YaHei", sans-serif, "SF Pro Text"/);
  });

  test('the font list offers the built-in fonts and the usable server ones, fetched once', async () => {
    const got = await main.page.evaluate(async () => ({
      offered: (await KS_SETTINGS.loadFonts()).map((f) => f.id),
      fetches: __calls.filter((c) => c === 'api:GET /catalog/fonts').length,
    }));
    assert.deepEqual(got, { offered: ['system', 'yahei', 'pingfang', 'source', 'segoe', 'kai'], fetches: 1 });
  });
});
