'use strict';
// The calendar module in Chromium with a fixed clock: the month grid with lunar labels and
// rest/work marks, the time axes, creating and editing through the task list's module
// object (stood in for here), the settings and project panels, paging and the CSV download.
// The layout rules behind these views (ranges, item order, block geometry, ruler marks,
// colours, CSV text) are checked in tests/page/calendar-model.test.js.
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { useMainPage } = require('./main-page');

const { openMain } = useMainPage({ viewport: { width: 1280, height: 860 } });

const NOW = '2026-02-10T10:20:00'; // a Tuesday, a week before the Spring Festival

// Opens the main page at `now` with these tasks and projects, switches to the calendar and
// puts a recording stand-in for the task list's editor in place of the real one.
async function open({ now = NOW, todos = [], tags = [], storage = {} }) {
  const main = await openMain({
    payload: { todos, mine: { todoTags: tags } },
    storage,
    clock: now,
    ready: () => window.KS_SHELL && window.KS_MODULES.calendar,
  });
  await main.page.evaluate(() => {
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
  return main;
}
// One calendar page for a group of tests.
function onePage(opts) {
  const ctx = {};
  before(async () => { ctx.main = await open(opts); ctx.page = ctx.main.page; });
  after(() => ctx.main.close());
  return ctx;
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
const title = (page) => page.$eval('.cal-title', (t) => t.textContent);
const editorCalls = (page) => page.evaluate(() => __editor.slice());

describe('month grid of February 2026', () => {
  const spring = (i, extra = {}) => ({ id: 's' + i, title: '拜年' + i, date: '2026-02-17', created: i, ...extra });
  const ctx = onePage({
    todos: [spring(1, { time: '10:00' }), spring(2), spring(3, { time: '08:00' }), spring(4, { title: '<img src=x onerror=alert(1)>' })],
  });

  test('six weeks of cells under the month title, weekends marked in the heads', async () => {
    assert.equal(await title(ctx.page), '2026-02');
    assert.equal(await ctx.page.$$eval('.cal-cell', (c) => c.length), 42);
    assert.deepEqual(await ctx.page.$$eval('.cal-wk', (w) => w.map((x) => x.textContent + (x.classList.contains('weekend') ? '!' : ''))),
      ['日!', '一', '二', '三', '四', '五', '六!']);
  });

  // [date, what the cell shows]
  const labels = [
    ['2026-02-17', 'the Spring Festival is highlighted and a day off', (c) => [c.sub, c.subHl, c.rest, c.title], ['春节', true, ['休', 'cal-rest off'], '2026-02-17 春节']],
    ['2026-02-14', 'a make-up working day is marked 班 beside its festival', (c) => [c.sub, c.rest], ['情人节', ['班', 'cal-rest work']]],
    ['2026-02-16', 'the eve of the lunar new year is 除夕', (c) => c.sub, '除夕'],
    ['2026-02-08', 'a Sunday shows its week number and no rest mark', (c) => [c.num, c.sub, c.rest], ['08', '第7周', null]],
    ['2026-02-11', 'a plain day shows its lunar day', (c) => c.sub, '廿四'],
    ['2026-02-10', 'today is selected and marked', (c) => c.cls, ['selected', 'today']],
    ['2026-03-03', 'a day of the next month is marked as other', (c) => c.cls, ['other']],
  ];
  for (const [date, name, pick, want] of labels) {
    test(`${date}: ${name}`, async () => {
      assert.deepEqual(pick(await cell(ctx.page, date)), want);
    });
  }

  test('a day shows three bars, timed by time then untimed by creation, and counts the rest', async () => {
    const c = await cell(ctx.page, '2026-02-17');
    assert.deepEqual([c.bars, c.more], [['拜年3', '拜年1', '拜年2'], '还有 1 条…']);
  });

  test('a title with markup is drawn as text', async () => {
    await ctx.page.evaluate(() => KS_ACTIONS.deleteTodo('s1') || KS_ACTIONS.deleteTodo('s2') || KS_ACTIONS.deleteTodo('s3'));
    assert.deepEqual((await cell(ctx.page, '2026-02-17')).bars, ['<img src=x onerror=alert(1)>']);
    assert.equal(await ctx.page.$$eval('.cal-bar img', (i) => i.length), 0);
  });

  test('a click on a day of the next month selects it and shows that month', async () => {
    await ctx.page.click('.cal-cell[data-day="2026-03-03"]');
    assert.equal(await title(ctx.page), '2026-03');
    assert.deepEqual((await cell(ctx.page, '2026-03-03')).cls, ['selected']);
  });
});

describe('week view', () => {
  const ctx = onePage({ todos: [{ id: 'm', title: '周会', date: '2026-02-09', time: '09:30' }] });
  before(() => ctx.page.click('[data-act="view"][data-view="week"]'));

  test('the title and the column heads run from Sunday to Saturday', async () => {
    assert.equal(await title(ctx.page), '2026-02-08 ~ 2026-02-14');
    assert.deepEqual(await ctx.page.$$eval('.cal-col-head .cal-col-date', (h) => h.map((x) => x.textContent)),
      ['02/08', '02/09', '02/10', '02/11', '02/12', '02/13', '02/14']);
  });

  test('a click in a time slot opens the editor for that day and whole hour', async () => {
    // 14:40 on Thursday: (14 - 2) hours and 40 minutes below the top of the column.
    const col = await ctx.page.$('.cal-col[data-col="2026-02-12"]');
    await col.scrollIntoViewIfNeeded();
    await ctx.page.evaluate(() => { document.querySelector('.cal-axis-scroll').scrollTop = 12 * 70 - 100; });
    await col.click({ position: { x: 20, y: 12 * 70 + 40 } });
    assert.deepEqual(await editorCalls(ctx.page), [{ create: { date: '2026-02-12', time: '14:00' } }]);
  });

  test('the task created from the slot is drawn as a block at its hour with the default length', async () => {
    const stored = await ctx.page.evaluate(() => KS_STORE.field('todos')[0]);
    assert.deepEqual([stored.title, stored.date, stored.time], ['新日程', '2026-02-12', '14:00']);
    const block = await ctx.page.$eval('.cal-col[data-col="2026-02-12"] .cal-block', (b) => [b.title, b.style.top, b.style.height]);
    assert.deepEqual(block, ['14:00 新日程', '840px', '35px']);
  });

  test('the clicked day becomes the selected day of the small month', async () => {
    assert.equal(await ctx.page.$eval('.cal-mini .dp-cell.on', (c) => c.dataset.date), '2026-02-12');
  });

  test('a click on a block opens its task in the editor', async () => {
    await ctx.page.click('.cal-block[data-task="m"]');
    assert.deepEqual((await editorCalls(ctx.page)).at(-1), { edit: 'm' });
  });

  test('the add button opens the editor for the selected day', async () => {
    await ctx.page.click('[data-act="add"]');
    assert.deepEqual((await editorCalls(ctx.page)).at(-1), { create: { date: '2026-02-12' } });
  });

  test('without the task list the add button says it is not ready', async () => {
    await ctx.page.evaluate(() => { delete KS_MODULES.todo; });
    await ctx.page.click('[data-act="add"]');
    assert.equal(await ctx.main.toast(), '清单模块未就绪');
  });
});

// With the task list's real editor, once it is in src/: the slot's date and time reach the saved task.
const REAL_EDITOR = fs.existsSync(path.join(__dirname, '..', '..', 'src', 'js', 'modules', 'todo.js'));
test('a task saved in the real editor from a week-view slot keeps the slot\'s date and hour',
  { skip: !REAL_EDITOR && 'the task list module is not built yet' }, async () => {
    const main = await openMain({
      payload: { todos: [] },
      clock: NOW,
      ready: () => window.KS_MODULES.todo && typeof KS_MODULES.todo.create === 'function',
    });
    const { page } = main;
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
    await main.close();
  });

describe('day view', () => {
  const ctx = onePage({
    todos: [
      { id: 'n', title: '夜里', date: '2026-02-10', time: '01:00' },
      { id: 'a', title: '九点', date: '2026-02-10', time: '09:00' },
      { id: 'b', title: '九点一刻', date: '2026-02-10', time: '09:15', done: true },
      { id: 'c', title: '倒挂', date: '2026-02-10', time: '11:00', endTime: '10:00' },
    ],
  });
  let geo;
  before(async () => {
    await ctx.page.click('[data-act="view"][data-view="day"]');
    geo = await ctx.page.evaluate(() => {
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
  });

  test('the axis starts at 02:00 and first opens with 09:00 as its top row', () => {
    assert.equal(geo.firstLabel, '02:00');
    assert.equal(geo.scrollTop, 490);
  });

  test('an item before the axis start is not drawn', () => {
    assert.deepEqual(geo.drawn, ['a', 'b', 'c']);
  });

  test('a block starting inside another covers its lower half at full width and takes the clicks there', () => {
    assert.ok(geo.halfCovered && geo.fullWidth, 'the 09:15 block covers the lower half of the 09:00 block');
    assert.equal(geo.hit, 'b');
  });

  test('only open tasks carry the red dot', () => {
    assert.deepEqual(geo.dots, ['rgb(254, 0, 0)', 'rgba(0, 0, 0, 0)', 'rgb(254, 0, 0)']);
  });

  test('an end before the start gets the default length', () => {
    assert.equal(geo.back, '35px');
  });

  test('a day whose only early item is off the axis is not empty', () => {
    assert.equal(geo.empty, false);
  });

  test('the current-time line stands at 10:20', () => {
    assert.ok(Math.abs(parseFloat(geo.now) - (10 + 20 / 60 - 2) * 70) < 0.01, geo.now);
  });

  test('the ruler marks at most two times per hour', () => {
    assert.deepEqual(geo.marks, [['09:15', '09:30'], ['11:30']], '09:45 is left out');
  });

  test('a redraw keeps the scroll position', async () => {
    await ctx.page.evaluate(() => { document.querySelector('.cal-axis-scroll').scrollTop = 100; });
    await ctx.page.evaluate(() => KS_ACTIONS.updateTodo('a', { title: '九点整' }));
    assert.equal(await ctx.page.$eval('.cal-axis-scroll', (s) => s.scrollTop), 100);
  });

  test('a day without items says so, lets clicks through and has no time line', async () => {
    await ctx.page.click('[data-act="next"]');
    assert.equal(await title(ctx.page), '2026-02-11');
    assert.equal(await ctx.page.$eval('.cal-empty-day', (e) => [e.textContent, getComputedStyle(e).pointerEvents].join()), '这一天还没有安排,none');
    assert.equal(await ctx.page.$$eval('.cal-now', (n) => n.length), 0, 'no time line on another day');
  });

  test('今天 goes back to today and scrolls to the current time', async () => {
    await ctx.page.click('[data-act="today"]');
    assert.equal(await title(ctx.page), '2026-02-10');
    assert.equal(await ctx.page.$eval('.cal-axis-scroll', (s) => s.scrollTop), 490);
  });
});

describe('CSV export', () => {
  const ctx = onePage({
    now: '2026-04-10T08:00:00',
    todos: [
      { id: '1', title: '三月 28', date: '2026-03-28', time: '09:00' },
      { id: '2', title: '三月 "29"', date: '2026-03-29', time: '09:00', tag: '工作' },
      { id: '3', title: '四月', date: '2026-04-15', done: true },
      { id: '4', title: '五月 9', date: '2026-05-09', time: '20:00' },
      { id: '5', title: '五月 10', date: '2026-05-10' },
    ],
  });

  test('the month downloads the days shown in its grid, neighbouring months included', async () => {
    const [download] = await Promise.all([ctx.page.waitForEvent('download'), ctx.page.click('[data-act="export"]')]);
    assert.equal(download.suggestedFilename(), 'kestrin-calendar-2026-04-10.csv');
    const bytes = fs.readFileSync(await download.path());
    assert.deepEqual([...bytes.subarray(0, 3)], [0xEF, 0xBB, 0xBF]);
    assert.equal(bytes.subarray(3).toString('utf8'), [
      '"日期","时刻","标题","标签","状态"',
      '"2026-03-29","09:00","三月 ""29""","工作","未完成"',
      '"2026-04-15","","四月","","已完成"',
      '"2026-05-09","20:00","五月 9","","未完成"',
    ].join('\r\n'));
    assert.equal(await ctx.main.toast(), '已导出 3 条');
  });

  test('a screen without items exports nothing and says so', async () => {
    await ctx.page.click('[data-act="view"][data-view="day"]');
    await ctx.page.click('[data-act="export"]');
    assert.equal(await ctx.main.toast(), '这一屏没有可导出的日程');
  });
});

describe('settings panel', () => {
  const ctx = onePage({ tags: ['工作'], todos: [{ id: 'w', title: '评审', date: '2026-02-10', time: '15:00', tag: '工作' }] });
  before(() => ctx.page.click('[data-act="settings"]'));
  const sel = (name) => `.cal-sel[data-sel="${name}"]`;

  test('the task filter offers 仅我的任务 only disabled', async () => {
    assert.equal(await ctx.page.$$eval(`.cal-panel ${sel('taskFilter')} .cal-sel-opt.disabled`, (o) => o.map((x) => x.textContent).join()), '仅我的任务');
  });

  test('switching lunar labels off blanks plain days, keeps festivals and keeps the panel open', async () => {
    await ctx.page.click('.cal-panel input[data-switch="showLunar"] + .track');
    assert.ok(await ctx.page.$('.cal-panel'), 'the panel is open again after the change');
    assert.equal((await cell(ctx.page, '2026-02-11')).sub, '', 'plain lunar labels are blank');
    assert.equal((await cell(ctx.page, '2026-02-17')).sub, '春节', 'festivals stay');
  });

  test('switching today\'s highlight off drops the today mark', async () => {
    await ctx.page.click('.cal-panel input[data-switch="highlightToday"] + .track');
    assert.deepEqual((await cell(ctx.page, '2026-02-10')).cls, ['selected']);
  });

  const openList = async (name) => {
    if (await ctx.page.$eval(`${sel(name)} .cal-sel-list`, (l) => l.hidden)) await ctx.page.click(`${sel(name)} .cal-sel-btn`);
  };

  test('the axis start offers 00:00, 02:00 and 06:00', async () => {
    await openList('hourStart');
    assert.deepEqual(await ctx.page.$$eval(`${sel('hourStart')} .cal-sel-opt`, (o) => o.map((x) => x.textContent)), ['00:00', '02:00', '06:00']);
  });

  test('opening one small list closes the other', async () => {
    await openList('hourStart');
    await ctx.page.click(`${sel('hourEnd')} .cal-sel-btn`);
    assert.deepEqual(await ctx.page.$$eval('.cal-sel-list', (l) => l.map((x) => x.hidden)), [true, true, false, true]);
  });

  test('picked axis hours and default length are shown on their buttons', async () => {
    await openList('hourEnd');
    await ctx.page.click(`${sel('hourEnd')} .cal-sel-opt[data-val="22"]`);
    await openList('hourStart');
    await ctx.page.click(`${sel('hourStart')} .cal-sel-opt[data-val="6"]`);
    await openList('defaultMinutes');
    await ctx.page.click(`${sel('defaultMinutes')} .cal-sel-opt[data-val="60"]`);
    const shown = await ctx.page.$$eval(`${sel('hourStart')} .cal-sel-btn, ${sel('hourEnd')} .cal-sel-btn`, (b) => b.map((x) => x.textContent));
    assert.deepEqual(shown, ['06:00', '22:00']);
  });

  test('the project colour mode closes the panel and colours bars by project', async () => {
    await ctx.page.click('.cal-pill[data-color="tag"]');
    assert.equal(await ctx.page.$$eval('.cal-panel', (p) => p.length), 0);
    const expected = await ctx.page.evaluate(() => {
      let h = 0;
      for (const c of '工作') h = (h * 31 + c.charCodeAt(0)) % 4294967296;
      return KS_THEME.ACCENT_LIST[h % 10].color;
    });
    assert.equal(await ctx.page.$eval('.cal-bar[data-task="w"]', (b) => b.style.getPropertyValue('--tag')), expected);
  });

  test('every choice is stored', async () => {
    const stored = await ctx.page.evaluate(() => JSON.parse(localStorage.getItem('kestrin_calendar_prefs')));
    assert.deepEqual([stored.showLunar, stored.highlightToday, stored.hourStart, stored.hourEnd, stored.defaultMinutes, stored.colorMode],
      [false, false, 6, 22, 60, 'tag']);
  });
});

test('stored preferences shape the day view at start', async () => {
  const main = await open({
    todos: [{ id: 'w', title: '评审', date: '2026-02-10', time: '15:00' }],
    storage: { kestrin_calendar_prefs: JSON.stringify({ hourStart: 6, hourEnd: 22, defaultMinutes: 60 }) },
  });
  await main.page.click('[data-act="view"][data-view="day"]');
  assert.equal(await main.page.$eval('.cal-hour-label', (l) => l.textContent), '06:00');
  assert.equal(await main.page.$eval('.cal-block[data-task="w"]', (b) => [b.style.top, b.style.height].join()), `${9 * 70}px,70px`);
  await main.close();
});

describe('project panel', () => {
  const ctx = onePage({
    tags: ['工作', '生活'],
    todos: [
      { id: 'w', title: '评审', date: '2026-02-10', tag: '工作' },
      { id: 'l', title: '买菜', date: '2026-02-10', tag: ' 生活 ' },
    ],
  });

  test('a chosen project filters the items, stays marked and is counted on the button', async () => {
    await ctx.page.click('[data-act="tags"]');
    await ctx.page.click('.cal-chip[data-tag="生活"]');
    assert.ok(await ctx.page.$('.cal-panel .cal-chip.active[data-tag="生活"]'), 'the panel reopens with the choice marked');
    assert.deepEqual((await cell(ctx.page, '2026-02-10')).bars, ['买菜']);
    assert.equal(await ctx.page.$eval('[data-act="tags"]', (b) => b.textContent), '标签(1)');
  });

  test('clearing the choice shows every item again', async () => {
    if (!(await ctx.page.$('.cal-panel'))) await ctx.page.click('[data-act="tags"]');
    await ctx.page.click('.cal-panel [data-clear]');
    assert.deepEqual((await cell(ctx.page, '2026-02-10')).bars, ['评审', '买菜']);
    await ctx.page.mouse.click(5, 5);
  });
});

describe('paging the month by gestures', () => {
  const ctx = onePage({});
  before(() => ctx.page.clock.resume());
  const month = async () => {
    const [y, m] = (await title(ctx.page)).split('-').map(Number);
    return y * 12 + m;
  };
  // Wheel events dispatched in the page (real input may be merged or dropped by the
  // browser); the accumulator works on the events' own time stamps, so pauses are real.
  // [name, [deltaX, deltaY, pause before in ms], months moved]
  const wheels = [
    ['a horizontal wheel below the threshold does nothing', [[30, 2]], 0],
    ['a positive horizontal distance goes back', [[20, 2, 400], [20, 2, 50]], -1],
    ['a pause restarts the accumulator', [[-30, 0, 400], [-30, 0, 400]], 0],
    ['vertical movement restarts it too', [[-30, 0, 400], [0, 40, 50], [-30, 0, 50]], 0],
    ['a negative horizontal distance goes forward', [[-30, 0, 400], [-10, 1, 50]], 1],
  ];
  for (const [name, steps, moved] of wheels) {
    test(name, async () => {
      const before = await month();
      await ctx.page.evaluate(async (list) => {
        const target = document.querySelector('.cal-cell[data-day="2026-02-18"]') || document.querySelector('.cal-cell');
        for (const [dx, dy, wait] of list) {
          if (wait) await new Promise((r) => setTimeout(r, wait));
          target.dispatchEvent(new WheelEvent('wheel', { deltaX: dx, deltaY: dy, bubbles: true }));
        }
      }, steps);
      assert.equal(await month() - before, moved);
    });
  }

  const drag = async (dx, dy) => {
    const box = await ctx.page.$eval('.cal-grid', (g) => { const r = g.getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + 200 }; });
    await ctx.page.mouse.move(box.x, box.y);
    await ctx.page.mouse.down();
    await ctx.page.mouse.move(box.x + dx, box.y + dy, { steps: 4 });
    await ctx.page.mouse.up();
  };

  test('dragging to the left goes forward and is not a click on a cell', async () => {
    const before = await month();
    await drag(-120, 10);
    assert.equal(await month() - before, 1);
    assert.equal(await ctx.page.$eval('.cal-cell.selected', (c) => c.dataset.day), `${await title(ctx.page)}-01`,
      'the new month selects its first day, not the cell under the pointer');
  });

  test('a drag more vertical than horizontal does not page', async () => {
    const before = await month();
    await drag(90, 100);
    assert.equal(await month(), before);
  });
});
