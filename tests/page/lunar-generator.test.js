'use strict';
// The generated calendar data (solar terms 1900-2100, lunar years after 2061) against
// published values and against a fresh run of the generator.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { loadPage, SRC } = require('./harness.js');
const astro = require('../../tools/lunar/astro.js');
const calendar = require('../../tools/lunar/calendar.js');
const generator = require('../../tools/lunar/generate.js');

const TELLING_ROWS = [
  [1900, '9778397bd097c36b0b6fc9274c91aa', '6 20 4 19 6 21 5 20 6 21 6 22 7 23 8 23 8 23 9 24 8 23 7 22'],
  [2025, '7f07e7f0e47f531b0723b0b6fb0721', '5 20 3 18 5 20 4 20 5 21 5 21 7 22 7 23 7 23 8 23 7 22 7 21'],
  [2026, '7f0e27f1487f531b0b0bb0b6fb0722', '5 20 4 18 5 20 5 20 5 21 5 21 7 23 7 23 7 23 8 23 7 22 7 22'],
];

// The fixed lunar year table of the page, read from its source.
function fixedLunarTable() {
  const source = fs.readFileSync(path.join(SRC, 'js', 'lunar.js'), 'utf8');
  const block = /const LUNAR_INFO = \[([\s\S]*?)\];/.exec(source)[1];
  return block.match(/0x[0-9a-f]+/g).map(Number);
}

test('the committed term table carries the telling rows and the page decodes them', () => {
  const page = loadPage(['js/lunar-data.js', 'js/lunar.js']).window;
  const { terms, termsFrom } = page.KS_LUNAR_DATA;
  assert.equal(termsFrom, 1900);
  assert.equal(terms.length, 201);
  for (const [year, text, days] of TELLING_ROWS) {
    assert.equal(terms[year - 1900], text, `row ${year}`);
    const decoded = Array.from({ length: 24 }, (_, i) => page.KS_LUNAR.getTermDay(year, i + 1));
    assert.equal(decoded.join(' '), days, `days ${year}`);
    assert.equal(calendar.unpackTermDays(text).join(' '), days);
  }
});

test('the generator computes the telling rows from the Sun\'s position', () => {
  for (const [year, text] of TELLING_ROWS) assert.equal(calendar.termRow(year), text, `row ${year}`);
});

test('solar longitude and new moons match reference instants', () => {
  // Apparent longitude on 1992-10-13.0 TD: 199°54′21.818″.
  const lambda = astro.apparentSolarLongitude(2448908.5);
  assert.ok(Math.abs(lambda - (199 + 54 / 60 + 21.818 / 3600)) * 3600 < 0.1, `λ = ${lambda}`);
  const ut = (jde) => new Date((astro.jdeToUT(jde) - 2440587.5) * 86400000);
  // Equinoxes and solstices in UT, to the minute.
  const seasons = [
    [2000, 3, 0, '2000-03-20T07:35'], [2000, 12, 270, '2000-12-21T13:37'],
    [2025, 6, 90, '2025-06-21T02:42'], [2025, 9, 180, '2025-09-22T18:19'],
  ];
  for (const [y, m, lon, expected] of seasons) {
    const at = ut(astro.solarLongitudeInstant(lon, astro.julianDay(y, m, 21)));
    assert.ok(Math.abs(at - new Date(expected + 'Z')) < 60000, `${expected}: ${at.toISOString()}`);
  }
  // New moon of the total solar eclipse of 2024-04-08, 18:21 UT.
  const k = astro.newMoonIndexAfter(astro.julianDay(2024, 4, 1));
  assert.ok(Math.abs(ut(astro.newMoon(k)) - new Date('2024-04-08T18:21Z')) < 60000);
});

test('lunar years built from new moons and principal terms agree with the fixed table', () => {
  const fixed = fixedLunarTable();
  assert.equal(fixed.length, 162);
  const computed = calendar.lunarYears(1900, 2062);
  // Years where the fixed table differs from the astronomical calendar in China Standard
  // Time: before 1929 it follows Beijing local time; 1933 and 2057 have a new moon within
  // minutes of midnight.
  const differing = [1914, 1915, 1916, 1920, 1933, 2057];
  let start = computed[0].start;
  for (let i = 0; i < fixed.length; i++) {
    const y = computed[i];
    assert.equal(y.start, start, `new year of ${y.year}`);
    if (!differing.includes(y.year)) assert.equal(y.info, fixed[i], `lunar ${y.year}`);
    start = computed[i + 1].start;
  }
  assert.equal(astro.dateOfDayNumber(computed[0].start).day, 31);
  // The computed years continue the fixed table without a gap.
  const page = loadPage(['js/lunar-data.js', 'js/lunar.js']).window;
  const newYear2062 = astro.dateOfDayNumber(computed[162].start);
  const fromTable = page.KS_LUNAR.lunarToSolar(2062, 1, 1);
  assert.deepEqual([fromTable.getFullYear(), fromTable.getMonth() + 1, fromTable.getDate()],
    [newYear2062.year, newYear2062.month, newYear2062.day]);
});

test('a fresh run of the generator reproduces the committed data file', () => {
  const committed = fs.readFileSync(path.join(SRC, 'js', 'lunar-data.js'), 'utf8');
  assert.equal(generator.build(), committed);
  const page = loadPage(['js/lunar-data.js']).window;
  assert.equal(page.KS_LUNAR_DATA.years.length, 2100 - 2062 + 1);
});
