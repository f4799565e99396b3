'use strict';
// Every module at the smallest window the host allows and a common larger one, with the
// smallest, default and largest text sizes, in the light and the dark theme and in every
// interface language: toolbar controls stay inside their bars and the window, keep their
// labels on one line and are not covered; each module's primary actions and every entry of
// a dock of seven are fully visible without scrolling; short labels never wrap; nothing runs out of its card sideways; selected
// and active states keep a 4.5:1 text contrast (the checks of layout-check.js). The data is
// chosen to be awkward: the task list with its widest toolbar (a week period, a
// 20-character project as tag filter and "优先级排序"), long titles beside badges, a long
// unbroken note title, a goal with a streak, export rows with dates and statuses.
// Screenshots of every combination go to KS_LAYOUT_SHOTS (default: the system temp folder).
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { useMainPage } = require('./main-page');
const { layoutFaults } = require('./layout-check');

const SHOTS = process.env.KS_LAYOUT_SHOTS || fs.mkdtempSync(path.join(os.tmpdir(), 'ks-layout-'));
const VIEWPORTS = [{ width: 960, height: 640 }, { width: 1200, height: 800 }];
const TEXT_SIZES = [12, 14, 18];
const THEMES = ['light', 'dark'];
// The English interface joins with one more entry here: 'en-US'.
const LANGUAGES = ['zh-CN', 'en-US'];
const LONG_PROJECT = '季度产品规划与跨部门协作推进事项汇总整理';
const LONG_TITLE = '把第三季度所有客户回访记录整理成一份完整的汇总报告并发给团队';
const LINK_TITLE = 'https://example.com/reports/2026/quarterly-review-of-customer-visits-and-follow-ups-final-version';
const FRAME = ['#titlebar', '.left-rail', '#sub-sidebar'];
// The five default modules and the two a user may add in the user center.
const SEVEN_DOCK = ['todo', 'calendar', 'memo', 'matrix', 'pomodoro', 'countdown', 'checkin'];

// Regions of each module whose controls are checked, its primary actions, cards and texts
// that must stay on one line, and how to bring up its variants. A module without an entry
// (added later) is checked over its whole work area.
const MODULES = {
  todo: {
    variants: {
      all: () => {
        Object.assign(KS_MODULES.todo.state(), { view: 'all', scope: 'all', tagFilter: '', sortMode: 'manual' });
        KS_MODULES.todo.refresh();
      },
      'week, priority, long tag filter': (name) => {
        Object.assign(KS_MODULES.todo.state(), { view: 'week', scope: 'tag:' + name, tagFilter: name, sortMode: 'priority' });
        KS_MODULES.todo.refresh();
      },
    },
    regions: ['.todo-toolbar', '.todo-quick', '.todo-list'],
  },
  editor: {
    module: 'todo',
    variants: { 'new task': () => KS_MODULES.todo.create({}) },
    regions: ['.modal'],
    primary: ['.modal .modal-x', '.modal .modal-foot .btn.primary'],
    frameCovered: true, // the frame lies under the dialog's mask
  },
  calendar: {
    variants: {
      month: () => document.querySelector('[data-act="view"][data-view="month"]').click(),
      week: () => document.querySelector('[data-act="view"][data-view="week"]').click(),
      day: () => document.querySelector('[data-act="view"][data-view="day"]').click(),
    },
    regions: ['.cal-head', '.cal-cols-head'],
  },
  matrix: {
    variants: { quadrants: () => document.querySelector('.matrix-input').focus() },
    regions: ['.matrix-head', '.matrix-card-head'],
    primary: ['.matrix-input'],
  },
  pomodoro: {
    variants: {
      timer: () => {},
      stopwatch: () => document.querySelector('.pomo-mode[data-mode="stopwatch"]').click(),
      statistics: () => { document.querySelector('.pomo-mode[data-mode="focus"]').click(); document.querySelector('.pomo-open-stats').click(); },
    },
    regions: ['#main-content'],
    primary: ['.pomo-primary', '.pomo-finish', '.pomo-mode', '.pomo-back', '.pomo-settings'],
    cards: ['.pomo-metric', '.pomo-chart-card'],
    only: { timer: ['.pomo-primary', '.pomo-finish', '.pomo-mode'], stopwatch: ['.pomo-primary', '.pomo-finish', '.pomo-mode'], statistics: ['.pomo-back', '.pomo-settings'] },
  },
  memo: {
    variants: { notes: () => {} },
    regions: ['#main-content'],
    primary: ['.mq-add', '.mcat-new'],
    cards: ['.mcard', '.mcat-item'],
  },
  trash: {
    variants: { all: () => {} },
    regions: ['#main-content'],
    primary: ['[data-act="clear"]'],
    cards: ['.trash-row', '.trash-card'],
    oneLine: ['.trash-badge', '.trash-date'],
  },
  exportdata: {
    variants: { rows: () => {} },
    regions: ['#main-content'],
    primary: ['[data-act="export"]', '[data-act="all"]'],
    cards: ['.exp-row', '.exp-list-head'],
    oneLine: ['.exp-date', '.exp-status', '.exp-title'],
  },
  countdown: {
    variants: { list: () => {}, editor: () => KS_COUNTDOWN_EDITOR.open(null) },
    regions: { list: ['#main-content'], editor: ['.modal'] },
    cards: ['.cd-big', '.cd-row'],
    only: { list: ['.mc-head-actions .btn.primary'], editor: ['.modal .modal-foot .btn.primary'] },
    frameCovered: { editor: true },
  },
  checkin: {
    variants: { goals: () => {}, 'new goal': () => document.querySelector('.mc-head-actions .btn.primary').click() },
    regions: { goals: ['#main-content'], 'new goal': ['.modal'] },
    cards: ['.ck-card'],
    oneLine: ['.ck-streak', '.ck-target-val', '.ck-total'],
    only: { goals: ['.mc-head-actions .btn.primary', '.ck-toggle'], 'new goal': ['.modal .modal-foot .btn.primary'] },
    frameCovered: { 'new goal': true },
  },
  quote: {
    variants: { sentence: () => {} },
    regions: ['#main-content'],
    primary: ['[data-act="like"]', '[data-act="share"]', '[data-act="another"]'],
  },
};

const { openMain } = useMainPage();

const DAY = 86400000;
const NOW = Date.parse('2026-03-04T10:00:00');
const todos = [
  { id: 'a', title: '写周报并发给团队所有成员确认', date: '2026-03-04', time: '09:00', tag: LONG_PROJECT, q: 1 },
  { id: 'b', title: '买菜', date: '2026-03-05', tag: '生活', q: 2 },
  { id: 'c', title: '整理照片', q: 3 },
  { id: 'd', title: LONG_TITLE, date: '2026-12-16', q: 4 },
];
const payload = {
  todos,
  mine: { todoTags: ['工作', LONG_PROJECT, '生活'] },
  memos: [
    { id: 'm1', title: LINK_TITLE, body: LINK_TITLE, created: NOW - DAY },
    { id: 'm2', title: '读书笔记', body: '第一章讲了很多事情', created: NOW - 2 * DAY },
  ],
  countdowns: [
    { id: 'c1', title: LONG_TITLE, date: '2026-12-16', repeat: 'yearly' },
    { id: 'c2', title: '结婚纪念日', date: '2020-05-20', repeat: 'yearly' },
  ],
  goals: [
    { id: 'g1', name: LONG_TITLE, emoji: '📚', target: 30, checkins: ['2026-03-03', '2026-03-04'] },
    { id: 'g2', name: '早起', emoji: '⏰', target: 100, checkins: [] },
  ],
  trash: [
    { id: 't1', kind: 'todo', title: LONG_TITLE, deletedAt: NOW - DAY, payload: { title: LONG_TITLE, done: false } },
    { id: 't2', kind: 'countdown', title: LONG_TITLE, deletedAt: NOW - 2 * DAY, payload: { title: LONG_TITLE } },
    { id: 't3', kind: 'memo', title: LINK_TITLE, deletedAt: NOW - 3 * DAY, payload: { title: LINK_TITLE, body: LINK_TITLE } },
  ],
  pomodoro: { sessions: [{ id: 's1', at: NOW - 3600000, min: 25, type: 'focus' }] },
  // A timetable whose grade was chosen, so the first-visit grade question does not cover the view.
  courses: { grade: 'college', gradeYear: 2, startDate: '2026-03-02', items: [
    { id: 'c1', name: LONG_TITLE, weekday: 3, period: 3, span: 2, weeks: '1-16', room: 'A101' },
  ] },
};
const noteFolders = [{ id: 'c_my', name: '我的笔记', parent: '' }, { id: 'c_read', name: '读书与学习的长期积累', parent: '' }];

function openAt(viewport, fontSize, theme = 'light', language = 'zh-CN') {
  return openMain({
    payload,
    settings: { fontSize, language },
    storage: { kestrin_theme_mode: theme, kestrin_note_cats: JSON.stringify(noteFolders), kestrin_dock_modules: JSON.stringify(SEVEN_DOCK) },
    viewport,
    clock: '2026-03-04T10:00:00',
    ready: () => window.KS_SHELL && KS_SHELL.getCurrent() === 'todo',
  });
}

for (const language of LANGUAGES) {
  for (const theme of THEMES) {
    for (const viewport of VIEWPORTS) {
      for (const fontSize of TEXT_SIZES) {
        const combo = `${viewport.width}x${viewport.height}-${fontSize}-${theme}-${language}`;
        test(`every module at ${viewport.width}×${viewport.height}, text size ${fontSize}, ${theme}, ${language}: controls fit and stay on one line, primary actions show without scrolling, cards hold their content, selected states are legible`, async () => {
          const { page, close } = await openAt(viewport, fontSize, theme, language);
          assert.equal(await page.evaluate(() => document.documentElement.getAttribute('data-theme')), theme);
          // Modules registered at start and those loaded on their first open.
          const registered = await page.evaluate(() => [...new Set([...Object.keys(KS_MODULES), ...Object.keys(KS_MODULE_SCRIPTS)])]);
          const plan = Object.assign({}, MODULES);
          for (const id of registered) if (!plan[id] && !Object.values(plan).some((m) => m.module === id)) plan[id] = { variants: { default: () => {} }, regions: ['#main-content'] };
          const faults = [];
          for (const [key, spec] of Object.entries(plan)) {
            const id = spec.module || key;
            if (!registered.includes(id)) continue;
            for (const [variant, prepare] of Object.entries(spec.variants)) {
              await page.evaluate(() => document.querySelectorAll('#modal-root > *').forEach((m) => m.remove()));
              await page.evaluate((mod) => KS_SHELL.go(mod), id);
              await page.evaluate(prepare, LONG_PROJECT);
              await page.waitForTimeout(50);
              const covered = spec.frameCovered === true || (spec.frameCovered && spec.frameCovered[variant]);
              const primary = (spec.only ? spec.only[variant] : spec.primary) || [];
              const found = await page.evaluate(layoutFaults, {
                regions: (covered ? [] : FRAME).concat(Array.isArray(spec.regions) ? spec.regions : spec.regions[variant]),
                primary: covered ? primary : ['#dock .dock-item'].concat(primary),
                cards: spec.cards,
                oneLine: spec.oneLine,
              });
              faults.push(...found.map((f) => `${key}/${variant}: ${f}`));
              await page.screenshot({ path: path.join(SHOTS, `${combo}-${key}-${variant.replace(/\s+/g, '-')}.png`) });
            }
          }
          assert.deepEqual([...new Set(faults)], []);
          await close();
        });
      }
    }
  }
}

test('every module that can stand on the dock keeps its whole label inside its entry, in both languages, at the largest text size', async () => {
  for (const language of LANGUAGES) {
    const { page, close } = await openAt(VIEWPORTS[0], 18, 'light', language);
    const faults = await page.evaluate(async () => {
      KS_SHELL.setDockIds(KS_SHELL.CATALOG.map((e) => e.id));
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      return [...document.querySelectorAll('#dock .dock-item')]
        .filter((b) => b.scrollWidth > b.clientWidth + 1 || b.querySelector('.dock-label').getClientRects().length !== 1)
        .map((b) => b.textContent);
    });
    assert.deepEqual(faults, [], language);
    await close();
  }
});

test('sidebar: a 20-character project name shortens and its count stays visible', async () => {
  for (const fontSize of [12, 18]) {
    const { page, close } = await openAt(VIEWPORTS[0], fontSize);
    const row = await page.evaluate((name) => {
      const el = [...document.querySelectorAll('.ts-row')].find((r) => r.getAttribute('data-scope') === 'tag:' + name);
      const count = el.querySelector('.ts-count');
      const label = el.querySelector('.ts-label');
      const inRow = (a, b) => a.left >= b.left - 0.5 && a.right <= b.right + 0.5;
      return {
        count: count.textContent,
        countShown: inRow(count.getBoundingClientRect(), el.getBoundingClientRect()) && inRow(count.getBoundingClientRect(), el.querySelector('.ts-name').getBoundingClientRect()),
        labelCut: label.scrollWidth > label.clientWidth,
        text: el.querySelector('.ts-name').textContent,
      };
    }, LONG_PROJECT);
    assert.deepEqual(row, { count: '(1)', countShown: true, labelCut: true, text: LONG_PROJECT + '(1)' }, `text size ${fontSize}`);
    await close();
  }
});

test.after(() => { console.log(`layout screenshots in ${SHOTS}`); });
