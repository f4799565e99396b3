'use strict';
// The pomodoro page in Chromium with a controllable clock: a focus session with a pause,
// a timing under a minute, a session that finishes while another module is shown, the
// statistics of a week with its pager and midnight, the settings panel, the task picker
// and the ball switch without a ball.
const test = require('node:test');
const assert = require('node:assert/strict');
const { useMainPage } = require('./main-page');

const { openMain } = useMainPage({ viewport: { width: 1280, height: 900 } });

const NOW = '2026-03-05T10:00:00';
const MIN = 60000;
const at = (s) => new Date(s).getTime();
const START_MS = 30000;

async function open(payload = {}, clock = NOW, storage = {}) {
  const r = await openMain({ payload, storage, clock, toasts: true });
  await r.page.evaluate(() => KS_SHELL.go('pomodoro'));
  await r.page.waitForSelector('.pomo-dial');
  // Time stands still from here on unless the test moves it; the margin covers a slow start
  // on a busy machine (the page clock runs from `clock` while the page loads).
  await r.page.clock.pauseAt(new Date(at(clock) + START_MS));
  return r;
}
const sessions = (page) => page.evaluate(() => (KS_STORE.field('pomodoro') || { sessions: [] }).sessions);
const dialText = (page) => page.textContent('.pomo-time');

test('start, pause 30 s, resume and run to the end: one 25-minute session and its pause record', async () => {
  const { page, close, said } = await open();
  assert.equal(await dialText(page), '25:00');
  await page.click('.pomo-primary');
  assert.equal(await page.textContent('.pomo-primary'), '暂停');
  await page.clock.runFor(5 * MIN);
  assert.equal(await dialText(page), '20:00');
  await page.click('.pomo-primary');
  assert.equal(await page.textContent('.pomo-primary'), '继续');
  await page.clock.runFor(30000);
  assert.equal(await dialText(page), '20:00');
  await page.click('.pomo-primary');
  await page.clock.runFor(20 * MIN + 1000);
  const list = await sessions(page);
  assert.equal(list.length, 1);
  assert.deepEqual([list[0].min, list[0].type], [25, 'focus']);
  const local = await page.evaluate(() => JSON.parse(localStorage.getItem('kestrin_pomodoro_local')));
  assert.deepEqual(local[list[0].id], { pauseCount: 1, pauseMs: 30000 });
  assert.deepEqual(await said(), ['番茄完成 · 25 分钟']);
  assert.equal(await page.textContent('.pomo-primary'), '开始');
  assert.equal(await dialText(page), '25:00');
  await close();
});

test('a timing under a minute is not recorded; finishing while idle says so', async () => {
  const { page, close, said } = await open();
  await page.click('.pomo-finish');
  await page.click('.pomo-primary');
  await page.clock.runFor(29000);
  await page.click('.pomo-finish');
  assert.deepEqual(await said(), ['还没开始计时', '不足 1 分钟，没有记录']);
  assert.deepEqual(await sessions(page), []);
  await close();
});

test('leaving the page: a timing started there is dropped unrecorded; one the quick panel started finishes on time, once', async () => {
  const { page, close, said } = await open();
  for (const paused of [false, true]) {
    await page.click('.pomo-primary');
    await page.clock.runFor(3 * MIN);
    if (paused) await page.click('.pomo-primary');
    await page.evaluate(() => KS_SHELL.go('todo'));
    await page.clock.runFor(25 * MIN);
    await page.evaluate(() => KS_SHELL.go('pomodoro'));
    assert.deepEqual([await page.textContent('.pomo-primary'), await dialText(page)], ['开始', '25:00'], `paused: ${paused}`);
  }
  assert.deepEqual(await sessions(page), []);
  assert.deepEqual(await page.evaluate(() => JSON.parse(localStorage.getItem('kestrin_pomodoro_local') || '{}')), {});

  // The quick panel and the ball call the transitions without the page.
  await page.evaluate(() => KS_POMODORO.start());
  await page.evaluate(() => KS_SHELL.go('todo'));
  await page.clock.runFor(25 * MIN + 500);
  assert.equal((await sessions(page)).length, 1);
  assert.equal((await sessions(page))[0].at, at(NOW) + START_MS + (56 + 25) * MIN);
  await page.clock.runFor(10 * MIN);
  assert.equal((await sessions(page)).length, 1);
  await page.evaluate(() => KS_SHELL.go('pomodoro'));
  assert.equal(await page.textContent('.pomo-primary'), '开始');
  assert.deepEqual(await said(), ['番茄完成 · 25 分钟']);

  // Paused from the panel and left: still there when the page comes back.
  await page.evaluate(() => { KS_POMODORO.start(); });
  await page.clock.runFor(2 * MIN);
  await page.evaluate(() => { KS_POMODORO.pause(); });
  await page.evaluate(() => KS_SHELL.go('todo'));
  await page.evaluate(() => KS_SHELL.go('pomodoro'));
  assert.equal(await page.textContent('.pomo-primary'), '继续');
  assert.equal(await dialText(page), '23:00');
  await close();
});

test('statistics of a week: range line, metrics, charts, pager, and today moving on at midnight', async () => {
  const payload = { pomodoro: { focusMin: 25, sessions: [
    { id: 'a', at: at('2026-03-05T09:00:00'), min: 25, type: 'focus' },
    { id: 'b', at: at('2026-03-03T09:00:00'), min: 65, type: 'focus' },
    { id: 'c', at: at('2026-03-03T10:00:00'), min: 10, type: 'focus' },
    { id: 'd', at: at('2026-03-03T11:00:00'), min: 30, type: 'break' },
    { id: 'e', at: at('2026-02-20T11:00:00'), min: 25, type: 'focus' },
  ] } };
  const storage = { kestrin_pomodoro_local: JSON.stringify({ a: { pauseCount: 0, pauseMs: 0 }, b: { pauseCount: 2, pauseMs: 4 * MIN } }) };
  const { page, close, lastSaid } = await open(payload, '2026-03-05T23:59:00', storage);
  await page.click('.pomo-open-stats');
  const metrics = () => page.$$eval('.pomo-metric-value', (ns) => ns.map((n) => n.textContent));
  assert.equal(await page.textContent('.pomo-range'), '2.27 – 3.5');
  assert.deepEqual(await metrics(), ['3', '1h40m', '67%', '33%', '1', '2m']);
  assert.equal(await page.locator('svg[data-chart="counts"] circle').count(), 7);
  await page.hover('svg[data-chart="minutes"]', { position: { x: 5, y: 50 } });
  assert.equal(await page.textContent('svg[data-chart="minutes"] .pomo-tip-label'), '2.27');

  await page.click('[data-page="-1"]');
  assert.equal(await page.textContent('.pomo-range'), '2.20 – 2.26 · 暂无本机暂停记录');
  assert.equal((await metrics())[0], '1');
  await page.click('.pomo-today');
  await page.click('[data-range="日"]');
  assert.equal(await page.textContent('.pomo-range'), '00:00 – 21:00');
  await page.click('[data-range="周"]');
  await page.clock.runFor(2 * MIN);
  assert.equal(await page.textContent('.pomo-range'), '2.28 – 3.6', 'today moved on at midnight');

  await page.click('.pomo-tags');
  assert.equal(await lastSaid(), '番茄统计里没有标签维度，先在「清单」里用标签组织任务');
  await page.click('.pomo-back');
  assert.ok(await page.$('.pomo-dial'));
  await close();
});

test('settings panel: a choice is stored here and all five settings go into the record; the panel stays open', async () => {
  // A session in range: a new length changes the figures under the panel.
  const inRange = { id: 's1', at: at(NOW) - 3600000, min: 25, type: 'focus' };
  const { page, close, lastSaid } = await open({ pomodoro: { sessions: [inRange], focusMin: 25, shortBreakMin: 10, theirs: 1 } }, NOW,
    { kestrin_pomodoro_prefs: JSON.stringify({ focusMin: 45 }) });
  await page.click('.pomo-open-stats');
  await page.click('.pomo-settings');
  await page.click('.pomo-set-row[data-key="shortBreakMin"] .pomo-sel-btn');
  await page.click('.pomo-set-row[data-key="shortBreakMin"] .pomo-sel-opt[data-value="3"]');
  assert.equal(await lastSaid(), '已保存');
  let rec = await page.evaluate(() => KS_STORE.field('pomodoro'));
  assert.deepEqual([rec.focusMin, rec.shortBreakMin, rec.longBreakMin, rec.roundsPerLong, rec.focusPresets, rec.theirs],
    [45, 3, 15, 4, [15, 25, 45, 60], 1], 'the length timed here, not the old synced one');
  await page.click('.pomo-set-row[data-key="focusMin"] .pomo-sel-btn');
  await page.click('.pomo-set-row[data-key="focusMin"] .pomo-sel-opt[data-value="20"]');
  assert.equal(await page.textContent('.pomo-set-row[data-key="focusMin"] .pomo-sel-btn'), '20 分钟');
  assert.ok(await page.isVisible('.pomo-set-panel'), 'the panel stays open');
  assert.equal(await page.textContent('.pomo-metric:nth-child(3) .pomo-metric-value'), '100%', 'the figures follow the new length');
  rec = await page.evaluate(() => KS_STORE.field('pomodoro'));
  assert.deepEqual([rec.focusMin, rec.shortBreakMin], [20, 3]);
  await page.click('.pomo-back');
  assert.equal(await dialText(page), '20:00');
  await close();
});

test('task picker and the ball switch without a ball', async () => {
  const empty = await open();
  await empty.page.click('.pomo-bind');
  assert.equal(await empty.lastSaid(), '没有未完成的任务可以绑定');
  await empty.page.click('[data-mode="stopwatch"]');
  await empty.page.click('.pomo-float-switch');
  await empty.page.waitForFunction(() => window.__said.length > 1);
  assert.equal(await empty.lastSaid(), '当前环境不支持悬浮球');
  assert.equal(await empty.page.isChecked('.pomo-float-switch'), false);
  await empty.close();

  const { page, close } = await open({ todos: [{ id: 't1', title: '写周报', done: false, created: 1 }] });
  await page.click('.pomo-bind');
  await page.click('.dropdown-item:has-text("写周报")');
  assert.equal(await page.textContent('.pomo-bind'), '专注：写周报');
  await close();
});
