'use strict';
// The month-grid date picker's markup: six weeks from Sunday, the chosen day, today, days
// without a value, the line under a number (escaped), and weekday labels in the language set.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./harness.js');

const NOW = '2026-03-04T10:00:00'; // Wednesday
const picker = (language) => {
  const initial = language ? { kestrin_settings_v1: JSON.stringify({ language }) } : {};
  return loadPage(['js/ui.js', 'js/view.js', 'js/settings.js', 'js/date-picker.js'], { now: NOW, storage: { initial } }).window.KS_DATE_PICKER;
};

// [day of the month, classes, disabled] of every cell, read from the markup.
function cells(markup) {
  const re = /<button type="button" class="dp-cell([^"]*)" data-date="([^"]*)"( disabled)?><span class="dp-num">(\d+)<\/span>/g;
  const out = [];
  for (let m = re.exec(markup); m; m = re.exec(markup)) out.push({ cls: m[1].trim(), date: m[2], disabled: !!m[3], num: Number(m[4]) });
  return out;
}

test('a month is six weeks from the Sunday before its first day, with the chosen day and today marked', () => {
  const P = picker();
  const markup = String(P.month({ month: new Date(2026, 2, 15), selected: '2026-03-10' }));
  const grid = cells(markup);
  assert.equal(grid.length, 42);
  assert.deepEqual([grid[0].date, grid[41].date], ['2026-03-01', '2026-04-11']); // March 2026 starts on a Sunday
  const marked = grid.filter((c) => c.cls).map((c) => [c.date, c.cls]);
  assert.deepEqual(marked.slice(0, 2), [['2026-03-04', 'today'], ['2026-03-10', 'on']]);
  assert.ok(marked.slice(2).every(([date, cls]) => date >= '2026-04-01' && cls === 'other'));
  assert.match(markup, /<span class="dp-title">2026\.03<\/span>/);

  const may = cells(String(P.month({ month: new Date(2026, 4, 1), today: false })));
  assert.deepEqual([may[0].date, may[0].cls, may[5].date], ['2026-04-26', 'other', '2026-05-01']);
});

test('a day without a value is disabled; the line under a number is text, highlighted on request', () => {
  const P = picker();
  const markup = String(P.month({
    month: new Date(2026, 2, 1), today: false,
    value: (d) => (d.getDate() === 13 ? '' : 'x' + d.getDate()),
    sub: (d) => (d.getDate() === 1 ? { text: '<b>节</b>', hl: true } : 'n' + d.getDate()),
  }));
  const disabled = cells(markup).filter((c) => c.disabled).map((c) => c.num);
  assert.deepEqual(disabled, [13]);
  assert.match(markup, /<small class="dp-sub hl">&lt;b&gt;节&lt;\/b&gt;<\/small>/);
  assert.match(markup, /<small class="dp-sub">n2<\/small>/);
});

test('weekday labels come from the table of the language set and are kept from the translation', () => {
  const cases = [
    [undefined, ['日', '一', '二', '三', '四', '五', '六']],
    ['zh-CN', ['日', '一', '二', '三', '四', '五', '六']],
    ['en-US', ['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat']],
  ];
  for (const [language, want] of cases) {
    const P = picker(language);
    const head = String(P.month({ month: new Date(2026, 2, 1) }));
    const labels = Array.from(head.matchAll(/<span class="dp-wk" data-no-i18n data-weekday="(\d)">([^<]*)<\/span>/g), (m) => [Number(m[1]), m[2]]);
    assert.deepEqual(labels, want.map((w, i) => [i, w]), String(language));
    assert.equal(P.weekdayName(7), want[0], 'ISO 7 is Sunday');
  }
});
