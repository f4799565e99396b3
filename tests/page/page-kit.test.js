'use strict';
// The page kit's shared rules (KS_UTIL) and the markup template of the view helper
// (KS_VIEW.html): escaping that cannot be forgotten, preferences that survive broken
// storage, CSV cells, the lookup of optional page objects.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage, createStorage, plain } = require('./harness.js');

const NOW = '2026-03-04T10:00:00'; // Wednesday
const kit = (opts = {}) => loadPage(['js/ui.js', 'js/view.js'], { now: NOW, ...opts });

test('html`` escapes every value put in, keeps its own markup and the kit\'s, skips null and false', () => {
  const { KS_VIEW: V } = kit().window;
  const evil = '<img src=x onerror="alert(1)">&\'';
  const cases = [
    [V.html`<b title="${evil}">${evil}</b>`, '<b title="&lt;img src=x onerror=&quot;alert(1)&quot;&gt;&amp;&#39;">&lt;img src=x onerror=&quot;alert(1)&quot;&gt;&amp;&#39;</b>'],
    [V.html`<ul>${['<a>', V.html`<li>${'<b>'}</li>`]}</ul>`, '<ul>&lt;a&gt;<li>&lt;b&gt;</li></ul>'],
    [V.html`<p>${null}${undefined}${false}${0}${''}</p>`, '<p>0</p>'],
    [V.join([V.html`<i>`, '<x>', V.kitMarkup('<hr>'), V.html`</i>`]), '<i>&lt;x&gt;<hr></i>'],
  ];
  for (const [got, want] of cases) assert.equal(String(got), want);
  assert.match(String(V.iconHtml('plus', 12)), /^<svg class="ic" width="12"/);
  // Joined with + the pieces are plain text again: put into html`` they would be escaped.
  assert.equal(String(V.html`${V.html`<i></i>` + V.html`<b></b>`}`), '&lt;i&gt;&lt;/i&gt;&lt;b&gt;&lt;/b&gt;');
});

test('local preferences: broken, missing or refused storage gives the fallback; a refused write says so', () => {
  const broken = loadPage([], { storage: { initial: { a: '{not json', b: '[1,2]' } } }).window.KS_UTIL;
  assert.deepEqual([broken.readJson('a', 'fb'), plain(broken.readJson('b', null)), broken.readJson('none', 7)], ['fb', [1, 2], 7]);
  assert.equal(broken.writeJson('c', { x: 1 }), true);
  assert.deepEqual(plain(broken.readJson('c')), { x: 1 });

  const storage = createStorage();
  storage.control.failReads = true;
  const refused = loadPage([], { storageControl: storage }).window.KS_UTIL;
  assert.equal(refused.readText('a'), null);
  storage.control.failWrites = 'quota';
  assert.equal(refused.writeText('a', 'x'), false);
});

test('CSV: quoted cells, doubled quotes, formula-like cells defused, BOM and CR LF', () => {
  const U = loadPage([]).window.KS_UTIL;
  assert.equal(U.csv([['a"b', '=1+1', '-2', '@x', 'plain', null], ['', '+3', '\tx']]),
    '\uFEFF"a""b","\'=1+1","\'-2","\'@x","plain",""\r\n"","\'+3","\'\tx"');
});

test('CSV: a formula behind blanks, line breaks or zero-width characters, or in full-width signs, is defused too', () => {
  const U = loadPage([]).window.KS_UTIL;
  const guarded = [' =1+1', '  @SUM(A1)', '\n=cmd', '\r\n+1', '\u200B=1', '\uFEFF-1', '\u00A0=1', '\u3000=1',
    '\u200B \n@x', '＝1+1', '＋1', '－1', '＠x', ' ＝1', '\r'];
  for (const cell of guarded) assert.equal(U.csvCell(cell), '"\'' + cell + '"', JSON.stringify(cell));
  const plain = ['a=1', ' 1', '\u200Bx', '1-2', 'Ｘ＝1', '', ' '];
  for (const cell of plain) assert.equal(U.csvCell(cell), '"' + cell + '"', JSON.stringify(cell));
});

test('optional page objects: a missing object or member is null, a present one is called bound', () => {
  const U = loadPage([], { globals: { KS_THING: { n: 2, twice(x) { return this.n * x; }, notFn: 1 } } }).window.KS_UTIL;
  assert.equal(U.optional('KS_NONE', 'x'), null);
  assert.equal(U.optional('KS_THING', 'notFn'), null);
  assert.equal(U.callOptional('KS_THING', 'twice', 21), 42);
  assert.equal(U.callOptional('KS_NONE', 'twice', 21), undefined);
});

test('forward-looking date labels and the ISO weekday', () => {
  const U = loadPage([], { now: NOW }).window.KS_UTIL;
  const now = new Date(2026, 2, 4, 10);
  const cases = [
    [new Date(2026, 2, 3), '昨天', '昨天'],
    [new Date(2026, 2, 6), '后天', '后天'],
    [new Date(2026, 8, 19), '9月19日', '9 月 19 日 周六'],
    [new Date(2027, 0, 2), '2027-01-02', '2027 年 1 月 2 日 周六'],
  ];
  for (const [d, short, long] of cases) assert.deepEqual([U.shortDate(d, now), U.longDate(d, now)], [short, long]);
  assert.deepEqual([0, 1, 6].map((i) => U.isoWeekday(new Date(2026, 2, 1 + i))), [7, 1, 6]);
});
