'use strict';
// The calendar module in Chromium with a fixed clock: the month grid with lunar labels and
// rest/work marks, the time axes, creating and editing through the task list's module
// object (stood in for here), the settings and project panels, paging and the CSV download.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startServer, launch, openPage } = require('./harness');

let server;
let browser;

test.before(async () => {
  server = await startServer();
  browser = await launch({ viewport: { width: 1280, height: 860 } });
});
test.after(async () => {
  await browser?.close();
  await server?.close();
});

// Opens the main page at `now` with these tasks and projects, switches to the calendar and
// puts a recording stand-in for the task list's editor in place of the real one.
async function open({ now, todos = [], tags = [], storage = {} }) {
  const r = await openPage(browser, null, {
    storage: { kestrin_payload_v1: JSON.stringify({ todos, mine: { todoTags: tags } }), ...storage },
  });
  await r.page.clock.install({ time: new Date(now) });
  await r.page.goto(server.url('/index.html'));
  await r.page.waitForFunction(() => window.KS_SHELL && window.KS_MODULES.calendar && window.KS_CALENDAR_VIEWS);
  await r.page.evaluate(() => {
    window.__editor = [];
    KS_MODULES.todo = {
      id: 'todo', name: '清单', icon: 'list', mount() {},
      edit(id) { __editor.push({ edit: id }); },
      create(prefill) {
        __editor.push({ create: prefill });
        KS_ACTIONS.addTodo(Object.assign({ title: '新日程' }, prefill));
      },
    };
    KS_SHELL.go('calendar');
  });
  return r;
}

const cell = (page, date) => page.$eval(`.cal-cell[data-day="${date}"]`, (c) => ({
  cls: c.className.replace('cal-cell', '').trim().split(/\s+/).filter(Boolean),
  num: c.querySelector('.cal-num').textContent,
  sub: c.querySelector('.cal-sub').textContent,
  subHl: c.querySelector('.cal-sub').classList.contains('hl'),
  rest: c.querySelector('.cal-rest') ? [c.querySelector('.cal-rest').textContent, c.querySelector('.cal-rest').className] : null,
  bars: [...c.querySelectorAll('.cal-bar')].map((b) => b.textContent),
  more: c.querySelector('.cal-more')?.textContent || null,
  title: c.title,
}));
const toast = (page) => page.$eval('#toast', (t) => t.textContent);

test('month grid of February 2026: Spring Festival, rest and work days, week numbers, bars and escaping', async () => {
  const spring = (i, extra = {}) => ({ id: 's' + i, title: '拜年' + i, date: '2026-02-17', created: i, ...extra });
  const { page, errors } = await open({
    now: '2026-02-10T10:20:00',
    todos: [spring(1, { time: '10:00' }), spring(2), spring(3, { time: '08:00' }), spring(4, { title: '<img src=x onerror=alert(1)>' })],
  });
  assert.equal(await page.$eval('.cal-title', (t) => t.textContent), '2026-02');
  assert.equal(await page.$$eval('.cal-cell', (c) => c.length), 42);
  assert.deepEqual(await page.$$eval('.cal-wk', (w) => w.map((x) => x.textContent + (x.classList.contains('weekend') ? '!' : ''))),
    ['日!', '一', '二', '三', '四', '五', '六!']);

  const festival = await cell(page, '2026-02-17');
  assert.deepEqual([festival.sub, festival.subHl, festival.rest], ['春节', true, ['休', 'cal-rest off']]);
  // Items: timed by time, then untimed by creation; three bars and the rest counted.
  assert.deepEqual(festival.bars, ['拜年3', '拜年1', '拜年2']);
  assert.equal(festival.more, '还有 1 条…');
  assert.equal(festival.title, '2026-02-17 春节');

  const work = await cell(page, '2026-02-14');
  assert.deepEqual(work.rest, ['班', 'cal-rest work']);
  assert.equal(work.sub, '情人节');
  assert.deepEqual((await cell(page, '2026-02-16')).sub, '除夕');
  const sunday = await cell(page, '2026-02-08');
  assert.deepEqual([sunday.num, sunday.sub, sunday.rest], ['08', '第7周', null]);
  assert.deepEqual((await cell(page, '2026-02-10')).cls, ['selected', 'today']);
  assert.deepEqual((await cell(page, '2026-03-03')).cls, ['other']);
  assert.equal((await cell(page, '2026-02-11')).sub, '廿四');

  // The fourth task's markup stays text when it is the only one left on the day.
  await page.evaluate(() => KS_ACTIONS.deleteTodo('s1') || KS_ACTIONS.deleteTodo('s2') || KS_ACTIONS.deleteTodo('s3'));
  assert.deepEqual((await cell(page, '2026-02-17')).bars, ['<img src=x onerror=alert(1)>']);
  assert.equal(await page.$$eval('.cal-bar img', (i) => i.length), 0);

  // A cell of the next month selects it and shows that month.
  await page.click('.cal-cell[data-day="2026-03-03"]');
  assert.equal(await page.$eval('.cal-title', (t) => t.textContent), '2026-03');
  assert.deepEqual((await cell(page, '2026-03-03')).cls, ['selected']);
  assert.deepEqual(errors, []);
  await page.close();
});

test('week view: a click in a time slot opens the editor for that day and whole hour; blocks open their task', async () => {
  const { page } = await open({
    now: '2026-02-10T10:20:00',
    todos: [{ id: 'm', title: '周会', date: '2026-02-09', time: '09:30' }],
  });
  await page.click('[data-act="view"][data-view="week"]');
  assert.equal(await page.$eval('.cal-title', (t) => t.textContent), '2026-02-08 ~ 2026-02-14');
  assert.deepEqual(await page.$$eval('.cal-col-head .cal-col-date', (h) => h.map((x) => x.textContent)),
    ['02/08', '02/09', '02/10', '02/11', '02/12', '02/13', '02/14']);

  // 14:40 on Thursday: (14 - 2) hours and 40 minutes below the top of the column.
  const col = await page.$('.cal-col[data-col="2026-02-12"]');
  await col.scrollIntoViewIfNeeded();
  await page.evaluate(() => { document.querySelector('.cal-axis-scroll').scrollTop = 12 * 70 - 100; });
  await col.click({ position: { x: 20, y: 12 * 70 + 40 } });
  assert.deepEqual(await page.evaluate(() => __editor), [{ create: { date: '2026-02-12', time: '14:00' } }]);
  const stored = await page.evaluate(() => KS_STORE.field('todos')[0]);
  assert.deepEqual([stored.title, stored.date, stored.time], ['新日程', '2026-02-12', '14:00']);
  const block = await page.$eval('.cal-col[data-col="2026-02-12"] .cal-block', (b) => [b.title, b.style.top, b.style.height]);
  assert.deepEqual(block, ['14:00 新日程', '840px', '35px']);
  assert.deepEqual(await page.$eval('.cal-mini-cell.selected', (c) => c.dataset.mini), '2026-02-12');

  await page.click('.cal-block[data-task="m"]');
  assert.deepEqual((await page.evaluate(() => __editor)).at(-1), { edit: 'm' });
  await page.click('[data-act="add"]');
  assert.deepEqual((await page.evaluate(() => __editor)).at(-1), { create: { date: '2026-02-12' } });

  await page.evaluate(() => { delete KS_MODULES.todo; });
  await page.click('[data-act="add"]');
  assert.equal(await toast(page), '清单模块未就绪');
  await page.close();
});

// With the task list's real editor, once it is in src/: the slot's date and time reach the saved task.
const REAL_EDITOR = fs.existsSync(path.join(__dirname, '..', '..', 'src', 'js', 'modules', 'todo.js'));
test('week view with the real task editor: a task saved from a time slot keeps its date and time',
  { skip: !REAL_EDITOR && 'the task list module is not built yet' }, async () => {
    const r = await openPage(browser, null, { storage: { kestrin_payload_v1: JSON.stringify({ todos: [] }) } });
    const { page } = r;
    await page.clock.install({ time: new Date('2026-02-10T10:20:00') });
    await page.goto(server.url('/index.html'));
    await page.waitForFunction(() => window.KS_MODULES.todo && typeof KS_MODULES.todo.create === 'function');
    await page.evaluate(() => KS_SHELL.go('calendar'));
    await page.click('[data-act="view"][data-view="week"]');
    await page.evaluate(() => { document.querySelector('.cal-axis-scroll').scrollTop = 14 * 70 - 200; });
    await page.click('.cal-col[data-col="2026-02-13"]', { position: { x: 20, y: 14 * 70 + 10 } });
    await page.waitForSelector('.modal input[placeholder="任务名"]');
    await page.fill('.modal input[placeholder="任务名"]', '客户回访');
    await page.click('.modal .btn.primary');
    const saved = await page.evaluate(() => KS_STORE.field('todos').map((t) => [t.title, t.date, t.time]));
    assert.deepEqual(saved, [['客户回访', '2026-02-13', '16:00']]);
    assert.equal(await page.$eval('.cal-col[data-col="2026-02-13"] .cal-block', (b) => b.title), '16:00 客户回访');
    await page.close();
  });

test('day view: axis range, overlapping blocks, end before start, empty-day text, first scroll and the time line', async () => {
  const { page } = await open({
    now: '2026-02-10T10:20:00',
    todos: [
      { id: 'n', title: '夜里', date: '2026-02-10', time: '01:00' },
      { id: 'a', title: '九点', date: '2026-02-10', time: '09:00' },
      { id: 'b', title: '九点一刻', date: '2026-02-10', time: '09:15', done: true },
      { id: 'c', title: '倒挂', date: '2026-02-10', time: '11:00', endTime: '10:00' },
    ],
  });
  await page.click('[data-act="view"][data-view="day"]');
  const geo = await page.evaluate(() => {
    const scroller = document.querySelector('.cal-axis-scroll');
    const rect = (id) => document.querySelector(`.cal-block[data-task="${id}"]`)?.getBoundingClientRect();
    const a = rect('a'), b = rect('b');
    const hit = document.elementFromPoint(a.left + 30, a.top + a.height * 0.75).closest('.cal-block');
    return {
      scrollTop: scroller.scrollTop,
      firstLabel: document.querySelector('.cal-hour-label').textContent,
      drawn: [...document.querySelectorAll('.cal-block')].map((x) => x.dataset.task),
      halfCovered: Math.abs(b.top - (a.top + a.height / 2)) < 0.6,
      fullWidth: Math.abs(a.width - b.width) < 0.5 && Math.abs(a.left - b.left) < 0.5,
      hit: hit.dataset.task,
      dots: [...document.querySelectorAll('.cal-block')].map((x) => getComputedStyle(x, '::after').backgroundColor),
      back: document.querySelector('.cal-block[data-task="c"]').style.height,
      empty: !!document.querySelector('.cal-empty-day'),
      now: document.querySelector('.cal-now').style.top,
      marks: [...document.querySelectorAll('.cal-hour')].map((h) => [...h.querySelectorAll('.cal-hour-mark')].map((m) => m.textContent)).filter((m) => m.length),
    };
  });
  assert.equal(geo.scrollTop, 490, 'the first axis opens with 09:00 as its top row');
  assert.equal(geo.firstLabel, '02:00');
  assert.deepEqual(geo.drawn, ['a', 'b', 'c'], 'the 01:00 item is outside the axis');
  assert.ok(geo.halfCovered && geo.fullWidth, 'the 09:15 block covers the lower half of the 09:00 block');
  assert.equal(geo.hit, 'b');
  assert.deepEqual(geo.dots, ['rgb(254, 0, 0)', 'rgba(0, 0, 0, 0)', 'rgb(254, 0, 0)'], 'the red dot only on open tasks');
  assert.equal(geo.back, '35px', 'an end before the start gets the default length');
  assert.equal(geo.empty, false, 'a day whose only early item is off the axis is not empty');
  assert.ok(Math.abs(parseFloat(geo.now) - (10 + 20 / 60 - 2) * 70) < 0.01, geo.now);
  assert.deepEqual(geo.marks, [['09:15', '09:30'], ['11:30']], 'at most two per hour: 09:45 is left out');

  // Re-renders keep the scroll position; "今天" scrolls back to the current time.
  await page.evaluate(() => { document.querySelector('.cal-axis-scroll').scrollTop = 100; });
  await page.evaluate(() => KS_ACTIONS.updateTodo('a', { title: '九点整' }));
  assert.equal(await page.$eval('.cal-axis-scroll', (s) => s.scrollTop), 100);
  await page.click('[data-act="next"]');
  assert.equal(await page.$eval('.cal-title', (t) => t.textContent), '2026-02-11');
  assert.equal(await page.$eval('.cal-empty-day', (e) => [e.textContent, getComputedStyle(e).pointerEvents].join()), '这一天还没有安排,none');
  assert.equal(await page.$$eval('.cal-now', (n) => n.length), 0, 'no time line on another day');
  await page.click('[data-act="today"]');
  assert.equal(await page.$eval('.cal-axis-scroll', (s) => s.scrollTop), 490);
  await page.close();
});

test('CSV of the month includes the neighbouring months\' days shown in the grid', async () => {
  const { page } = await open({
    now: '2026-04-10T08:00:00',
    todos: [
      { id: '1', title: '三月 28', date: '2026-03-28', time: '09:00' },
      { id: '2', title: '三月 "29"', date: '2026-03-29', time: '09:00', tag: '工作' },
      { id: '3', title: '四月', date: '2026-04-15', done: true },
      { id: '4', title: '五月 9', date: '2026-05-09', time: '20:00' },
      { id: '5', title: '五月 10', date: '2026-05-10' },
    ],
  });
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('[data-act="export"]')]);
  assert.equal(download.suggestedFilename(), 'kestrin-calendar-2026-04-10.csv');
  const bytes = fs.readFileSync(await download.path());
  assert.deepEqual([...bytes.subarray(0, 3)], [0xEF, 0xBB, 0xBF]);
  assert.equal(bytes.subarray(3).toString('utf8'), [
    '"日期","时刻","标题","标签","状态"',
    '"2026-03-29","09:00","三月 ""29""","工作","未完成"',
    '"2026-04-15","","四月","","已完成"',
    '"2026-05-09","20:00","五月 9","","未完成"',
  ].join('\r\n'));
  assert.equal(await toast(page), '已导出 3 条');

  await page.click('[data-act="view"][data-view="day"]');
  await page.click('[data-act="export"]');
  assert.equal(await toast(page), '这一屏没有可导出的日程');
  await page.close();
});

test('settings panel: switches and range picks save, redraw and keep the panel open; colour mode closes it', async () => {
  const { page } = await open({
    now: '2026-02-10T10:20:00',
    tags: ['工作'],
    todos: [{ id: 'w', title: '评审', date: '2026-02-10', time: '15:00', tag: '工作' }],
  });
  await page.click('[data-act="settings"]');
  assert.equal(await page.$$eval('.cal-panel .cal-sel[data-sel="taskFilter"] .cal-sel-opt.disabled', (o) => o.map((x) => x.textContent).join()), '仅我的任务');
  await page.click('.cal-panel input[data-switch="showLunar"] + .track');
  assert.ok(await page.$('.cal-panel'), 'the panel is open again after the change');
  assert.equal((await cell(page, '2026-02-11')).sub, '', 'plain lunar labels are blank');
  assert.equal((await cell(page, '2026-02-17')).sub, '春节', 'festivals stay');
  await page.click('.cal-panel input[data-switch="highlightToday"] + .track');
  assert.deepEqual((await cell(page, '2026-02-10')).cls, ['selected']);

  // A start at or after the end pushes the end; opening one small list closes the other.
  await page.click('.cal-sel[data-sel="hourStart"] .cal-sel-btn');
  assert.deepEqual(await page.$$eval('.cal-sel[data-sel="hourStart"] .cal-sel-opt', (o) => o.map((x) => x.textContent)), ['00:00', '02:00', '06:00']);
  await page.click('.cal-sel[data-sel="hourEnd"] .cal-sel-btn');
  assert.deepEqual(await page.$$eval('.cal-sel-list', (l) => l.map((x) => x.hidden)), [true, true, false, true]);
  await page.click('.cal-sel[data-sel="hourEnd"] .cal-sel-opt[data-val="22"]');
  await page.click('.cal-sel[data-sel="hourStart"] .cal-sel-btn');
  await page.click('.cal-sel[data-sel="hourStart"] .cal-sel-opt[data-val="6"]');
  assert.equal(await page.$eval('.cal-sel[data-sel="hourEnd"] .cal-sel-btn', (b) => b.textContent), '22:00');
  await page.click('.cal-sel[data-sel="defaultMinutes"] .cal-sel-btn');
  await page.click('.cal-sel[data-sel="defaultMinutes"] .cal-sel-opt[data-val="60"]');
  await page.click('.cal-pill[data-color="tag"]');
  assert.equal(await page.$$eval('.cal-panel', (p) => p.length), 0);

  const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('kestrin_calendar_prefs')));
  assert.deepEqual([stored.showLunar, stored.highlightToday, stored.hourStart, stored.hourEnd, stored.defaultMinutes, stored.colorMode],
    [false, false, 6, 22, 60, 'tag']);
  const expected = await page.evaluate(() => {
    let h = 0;
    for (const c of '工作') h = (h * 31 + c.charCodeAt(0)) % 4294967296;
    return KS_THEME.ACCENT_LIST[h % 10].color;
  });
  assert.equal(await page.$eval('.cal-bar[data-task="w"]', (b) => b.style.getPropertyValue('--tag')), expected);

  // Preferences come back after a reload; the view state does not.
  await page.reload();
  await page.waitForFunction(() => window.KS_SHELL);
  await page.evaluate(() => KS_SHELL.go('calendar'));
  await page.click('[data-act="view"][data-view="day"]');
  assert.equal(await page.$eval('.cal-hour-label', (l) => l.textContent), '06:00');
  assert.equal(await page.$eval('.cal-block[data-task="w"]', (b) => [b.style.top, b.style.height].join()), `${9 * 70}px,70px`);
  await page.close();
});

test('project panel filters the items; horizontal wheel and drag page the view', async () => {
  const { page } = await open({
    now: '2026-02-10T10:20:00',
    tags: ['工作', '生活'],
    todos: [
      { id: 'w', title: '评审', date: '2026-02-10', tag: '工作' },
      { id: 'l', title: '买菜', date: '2026-02-10', tag: ' 生活 ' },
    ],
  });
  await page.click('[data-act="tags"]');
  await page.click('.cal-chip[data-tag="生活"]');
  assert.ok(await page.$('.cal-panel .cal-chip.active[data-tag="生活"]'), 'the panel reopens with the choice marked');
  assert.deepEqual((await cell(page, '2026-02-10')).bars, ['买菜']);
  assert.equal(await page.$eval('[data-act="tags"]', (b) => b.textContent), '标签(1)');
  await page.click('.cal-panel [data-clear]');
  assert.deepEqual((await cell(page, '2026-02-10')).bars, ['评审', '买菜']);
  await page.mouse.click(5, 5);

  const title = () => page.$eval('.cal-title', (t) => t.textContent);
  const box = await page.$eval('.cal-grid', (g) => { const r = g.getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + 200 }; });
  // Wheel events dispatched in the page (real input may be merged or dropped by the
  // browser); the accumulator works on the events' own time stamps, so pauses are real.
  const wheel = (steps) => page.evaluate(async (list) => {
    const target = document.querySelector('.cal-cell[data-day="2026-02-18"]') || document.querySelector('.cal-cell');
    for (const [dx, dy, wait] of list) {
      if (wait) await new Promise((r) => setTimeout(r, wait));
      target.dispatchEvent(new WheelEvent('wheel', { deltaX: dx, deltaY: dy, bubbles: true }));
    }
    return document.querySelector('.cal-title').textContent;
  }, steps);
  await page.clock.resume();
  assert.equal(await wheel([[30, 2]]), '2026-02', 'below the threshold');
  assert.equal(await wheel([[20, 2, 400], [20, 2, 50]]), '2026-01', 'a positive horizontal distance goes back');
  assert.equal(await wheel([[-30, 0, 400], [-30, 0, 400]]), '2026-01', 'a pause restarts the accumulator');
  assert.equal(await wheel([[-30, 0, 400], [0, 40, 50], [-30, 0, 50]]), '2026-01', 'vertical movement restarts it too');
  assert.equal(await wheel([[-30, 0, 400], [-10, 1, 50]]), '2026-02', 'a negative one goes forward');

  await page.mouse.move(box.x, box.y);
  await page.mouse.down();
  await page.mouse.move(box.x - 120, box.y + 10, { steps: 4 });
  await page.mouse.up();
  assert.equal(await title(), '2026-03', 'dragging to the left goes forward');
  assert.equal(await page.$eval('.cal-cell.selected', (c) => c.dataset.day), '2026-03-01', 'the drag is not a click on a cell');
  await page.mouse.move(box.x, box.y);
  await page.mouse.down();
  await page.mouse.move(box.x + 90, box.y + 100, { steps: 4 });
  await page.mouse.up();
  assert.equal(await title(), '2026-03', 'a drag that is more vertical than horizontal does not page');
  await page.close();
});
