'use strict';
// The check-in module in Chromium with a fixed day: creating a goal, checking in, the note
// and photo of the success dialog (scaled in the page and uploaded through a stand-in of the
// cloud client's uploadImage), undoing with confirmation, the streak and deleting.
const test = require('node:test');
const assert = require('node:assert/strict');
const { useMainPage } = require('./main-page');
const { photoFile } = require('./png');

// The tests stand in their own cloud client (or none), so the real one is not served.
const { openMain } = useMainPage({
  server: { files: { '/cloud.js': 'fixtures/blank.js' } },
  viewport: { width: 1280, height: 900 },
});

const NOW = '2026-03-04T10:00:00';
// cloud: null (no cloud client) or { failUpload }.
async function open(payload, cloud) {
  const r = await openMain({
    payload,
    fixedTime: NOW,
    ready: () => window.KS_SHELL && window.KS_MODULES.checkin,
    init: (c) => {
      if (!c) return;
      window.__uploads = [];
      window.KS_CLOUD = {
        isConfigured: () => true,
        getEnv: () => location.origin + '/api',
        api: (method, path) => Promise.resolve(method === 'GET' && path === '/catalog/checkin-icons' ? { ok: true, icons: c.icons || [] } : { ok: false }),
        uploadImage: async (path, bytes, mime, old) => {
          const bmp = await createImageBitmap(new Blob([bytes], { type: mime }));
          __uploads.push({ path, mime, old: old || null, width: bmp.width, height: bmp.height, jpeg: bytes[0] === 0xff && bytes[1] === 0xd8 });
          return c.failUpload ? { ok: false, message: '空间不足' } : { ok: true, path: '/uploads/p' + __uploads.length + '.jpg' };
        },
      };
    },
    initArg: cloud,
  });
  await r.page.evaluate(() => KS_SHELL.go('checkin'));
  return r;
}
const toast = (page) => page.$eval('#toast', (t) => t.textContent);
const goal = (page) => page.evaluate(() => KS_STORE.field('goals')[0]);

test('create a goal, check in with a note and a photo, see the streak, undo, delete', async () => {
  const { page, close } = await open({}, {});
  assert.equal(await page.textContent('.empty-title'), '还没有打卡目标');
  assert.equal(await page.textContent('.page-sub'), '立一个目标，每天打卡积累');
  await page.click('.ck-empty-act .btn');
  assert.deepEqual(await page.$$eval('.ck-pill', (ps) => ps.map((p) => p.textContent)), ['生活习惯', '运动健康', '学习成长', '心理情绪']);
  await page.click('.modal .btn.primary');
  assert.equal(await toast(page), '先填目标名称');
  await page.fill('.ck-name-input', '晨跑');
  await page.click('.ck-pill:has-text("运动健康")');
  await page.click('.ck-icon-item:has-text("运动")');
  await page.fill('.ck-range', '7');
  assert.equal(await page.textContent('.ck-target-val'), '7 天');
  await page.click('.modal .btn.primary');
  assert.deepEqual(await goal(page).then((g) => [g.name, g.emoji, g.target]), ['晨跑', '🏃', 7]);
  assert.equal(await page.textContent('.page-sub'), '共 1 个目标，保持节奏每天进步');

  await page.evaluate(() => KS_ACTIONS.commit({ goals: KS_STORE.field('goals').map((g) => ({ ...g, checkins: ['2026-03-02', '2026-03-03'] })) }));
  assert.equal(await page.textContent('.ck-streak'), '2 天', 'checked yesterday: the streak holds');
  await page.click('[data-act="toggle"]');
  assert.equal(await page.textContent('.ck-success-title'), '打卡成功');
  assert.equal(await page.textContent('.ck-success-date'), '打卡日期：2026年03月04日');
  await page.fill('.ck-note', '  跑了五公里  ');
  await page.setInputFiles('.ck-file', photoFile(1000, 4000));
  await page.waitForSelector('.ck-thumb img');
  await page.click('[data-act="done"]');
  const uploads = await page.evaluate(() => __uploads);
  assert.deepEqual(uploads, [{ path: '/upload/checkin-photo', mime: 'image/jpeg', old: null, width: 400, height: 1600, jpeg: true }]);
  assert.deepEqual((await goal(page)).checkinLogs, [{ date: '2026-03-04', note: '跑了五公里', image: '/uploads/p1.jpg' }]);
  assert.equal(await page.textContent('.ck-streak'), '3 天');
  assert.equal(await page.textContent('.ck-state'), '今日已打卡');
  assert.equal(await page.textContent('.ck-total'), '3 / 7 天');
  assert.equal(await page.textContent('.ck-pct'), '43%');

  await page.click('[data-act="toggle"]');
  assert.equal(await page.textContent('.modal .dlg-text'), '确定要撤销今天的打卡记录吗？');
  await page.click('.modal .btn:has-text("取消")');
  assert.equal(await page.textContent('.ck-streak'), '3 天');
  await page.click('[data-act="toggle"]');
  await page.click('.modal .btn.primary');
  assert.equal(await page.textContent('.ck-streak'), '2 天');
  assert.equal(await page.locator('.ck-success').count(), 0, 'undoing opens no success dialog');

  await page.click('[data-act="toggle"]');
  assert.equal(await page.inputValue('.ck-note'), '跑了五公里', 'the note logged earlier today');
  await page.click('[data-act="done"]');
  await page.click('[data-act="delete"]');
  assert.equal(await toast(page), '已删除，可在回收站恢复');
  assert.equal(await page.evaluate(() => KS_STORE.field('trash')[0].kind), 'goal');
  await close();
});

test('failed uploads and undecodable pictures leave note and picture; no cloud says so', async () => {
  const goals = [{ id: 'g', name: '读书', emoji: '📖', target: 30, checkins: [],
    checkinLogs: [{ date: '2026-03-04', note: '旧', image: '/uploads/old.jpg' }] }];
  const { page, close } = await open({ goals }, { failUpload: true });
  await page.click('[data-act="toggle"]');
  await page.setInputFiles('.ck-file', photoFile(20, 20));
  await page.waitForFunction(() => document.getElementById('toast').textContent === '图片没能上传：空间不足');
  assert.equal((await page.evaluate(() => __uploads))[0].old, '/uploads/old.jpg');
  await page.setInputFiles('.ck-file', { name: 'x.png', mimeType: 'image/png', buffer: Buffer.from('not a picture') });
  await page.waitForFunction(() => document.getElementById('toast').textContent === '图片读取失败');
  assert.equal(await page.getAttribute('.ck-thumb img', 'src'), new URL('/uploads/old.jpg', page.url()).href);
  await page.click('[data-act="done"]');
  assert.deepEqual((await goal(page)).checkinLogs, goals[0].checkinLogs, 'nothing touched, nothing written');

  const offline = await open({ goals }, null);
  await offline.page.click('[data-act="toggle"]');
  await offline.page.setInputFiles('.ck-file', photoFile(20, 20));
  await offline.page.waitForFunction(() => document.getElementById('toast').textContent === '还没连接服务端');
  await close();
  await offline.close();
});

test('the service icon pool: pictures by emoji, a broken picture falls back to the line icon', async () => {
  const icons = [{ emoji: '🏃', name: '跑步', category: 'sport', image: '/icons/run.png' },
    { emoji: '🎸', name: '吉他', category: 'hobby', image: '/icons/missing.png' }];
  const goals = [{ id: 'g', name: '练琴', emoji: '🎸', target: 30, checkins: [] }];
  const { page, close } = await open({ goals }, { icons });
  await page.waitForFunction(() => !document.querySelector('.ck-toggle img'));
  assert.equal(await page.locator('.ck-toggle svg').count(), 1, 'the failed picture became the line icon');
  await page.click('.mc-head-actions .btn.primary');
  assert.deepEqual(await page.$$eval('.ck-pill', (ps) => ps.map((p) => p.textContent)), ['运动健康', 'hobby']);
  assert.deepEqual(await page.$$eval('.ck-icon-item', (is) => is.map((i) => i.textContent)), ['跑步']);
  await page.click('.ck-pill:has-text("hobby")');
  assert.equal(await page.locator('.ck-icon-item.on').count(), 0, 'the chosen 🏃 is kept but not in this group');
  await page.click('.ck-icon-item:has-text("吉他")');
  await page.fill('.ck-name-input', '弹琴');
  await page.click('.modal .btn.primary');
  assert.equal((await page.evaluate(() => KS_STORE.field('goals')))[0].emoji, '🎸');
  await close();
});
