'use strict';
// Every module at the smallest window the host allows and a common larger one, with the
// smallest, default and largest text sizes: toolbar controls stay inside their bars and the
// window, keep their labels on one line and are not covered. The task list is loaded with
// its widest toolbar: a week period, a 20-character project as tag filter and "优先级排序".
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
const LONG_PROJECT = '季度产品规划与跨部门协作推进事项汇总整理';
const FRAME = ['#titlebar', '.left-rail', '#sub-sidebar'];

// Regions of each module whose controls are checked, and how to bring up its variants.
// A module without an entry (added later) is checked over its whole work area.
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
  },
};

const { openMain } = useMainPage();

const todos = [
  { id: 'a', title: '写周报并发给团队所有成员确认', date: '2026-03-04', time: '09:00', tag: LONG_PROJECT, q: 1 },
  { id: 'b', title: '买菜', date: '2026-03-05', tag: '生活', q: 2 },
  { id: 'c', title: '整理照片', q: 3 },
];

function openAt(viewport, fontSize) {
  return openMain({
    payload: { todos, mine: { todoTags: ['工作', LONG_PROJECT, '生活'] } },
    settings: { fontSize },
    viewport,
    clock: '2026-03-04T10:00:00',
    ready: () => window.KS_SHELL && KS_SHELL.getCurrent() === 'todo',
  });
}

for (const viewport of VIEWPORTS) {
  for (const fontSize of TEXT_SIZES) {
    test(`every module at ${viewport.width}×${viewport.height}, text size ${fontSize}: controls fit, stay on one line, are not covered`, async () => {
      const { page, close } = await openAt(viewport, fontSize);
      const registered = await page.evaluate(() => Object.keys(KS_MODULES));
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
          const found = await page.evaluate(layoutFaults, (spec.frameCovered ? [] : FRAME).concat(spec.regions));
          faults.push(...found.map((f) => `${key}/${variant}: ${f}`));
          await page.screenshot({ path: path.join(SHOTS, `${viewport.width}x${viewport.height}-${fontSize}-${key}-${variant.replace(/\s+/g, '-')}.png`) });
        }
      }
      assert.deepEqual([...new Set(faults)], []);
      await close();
    });
  }
}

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
