'use strict';
// Chinese calendar data from astronomy, in China Standard Time: the solar-term day table in
// the page's packed form, and lunar years in the page's 17-bit form, built by the rules of
// the modern calendar: a month begins on the day of a new moon; the winter solstice falls in
// the eleventh month; in a span of thirteen months between two eleventh months the first
// month without a principal term is the leap month and repeats the previous month's number.

const astro = require('./astro');

const TERM_COUNT = 24;

// Longitude of term n (1 = 小寒 at 285° … 24 = 冬至 at 270°).
const termLongitude = (n) => (285 + 15 * (n - 1)) % 360;

// CST day numbers of the 24 terms of a Gregorian year, in term order.
function termDayNumbers(year) {
  const days = [];
  for (let n = 1; n <= TERM_COUNT; n++) {
    const month = Math.floor((n - 1) / 2) + 1;
    const guess = astro.julianDay(year, month, n % 2 ? 6 : 21);
    const jde = astro.solarLongitudeInstant(termLongitude(n), guess);
    const day = astro.cstDayNumber(jde);
    const date = astro.dateOfDayNumber(day);
    if (date.year !== year || date.month !== month) {
      throw new Error(`term ${n} of ${year} fell on ${date.year}-${date.month}-${date.day}`);
    }
    days.push(day);
  }
  return days;
}

// Days of the month of the 24 terms of a year.
const termDays = (year) => termDayNumbers(year).map((n) => astro.dateOfDayNumber(n).day);

// Packs 24 term days into 30 hex digits: per month pair the digits "d dd d dd" as a decimal
// number, written as five hex digits.
function packTermDays(days) {
  let text = '';
  for (let i = 0; i < TERM_COUNT; i += 4) {
    const [a, b, c, d] = days.slice(i, i + 4);
    if (a > 9 || c > 9) throw new Error(`first term of a month on day ${Math.max(a, c)}`);
    const decimal = `${a}${String(b).padStart(2, '0')}${c}${String(d).padStart(2, '0')}`;
    text += Number(decimal).toString(16).padStart(5, '0');
  }
  return text;
}

function unpackTermDays(text) {
  const days = [];
  for (let i = 0; i < 30; i += 5) {
    const digits = String(parseInt(text.slice(i, i + 5), 16)).padStart(6, '0');
    days.push(+digits[0], +digits.slice(1, 3), +digits[3], +digits.slice(4, 6));
  }
  return days;
}

const termRow = (year) => packTermDays(termDays(year));

// CST day numbers of the new moons from the one on or before day `from` up to day `to`.
function newMoonDays(from, to) {
  let k = astro.newMoonIndexAfter(astro.julianDay(2000, 1, 1) + (from - 2451545) - 40);
  const days = [];
  for (;; k++) {
    const day = astro.cstDayNumber(astro.newMoon(k));
    if (day > to) return days;
    days.push(day);
  }
}

// The lunar months that start between the eleventh month before the winter solstice of
// `fromYear - 1` and the eleventh month of `toYear`'s solstice (exclusive), in order:
// {start (CST day number), month (1-12), leap}.
function lunarMonths(fromYear, toYear) {
  const solstice = {};
  const principal = [];
  for (let y = fromYear - 1; y <= toYear; y++) {
    const days = termDayNumbers(y);
    solstice[y] = days[TERM_COUNT - 1];
    days.forEach((d, i) => { if (i % 2 === 1) principal.push(d); });
  }
  const moons = newMoonDays(solstice[fromYear - 1] - 40, solstice[toYear] + 1);
  const lastOnOrBefore = (day) => moons.filter((m) => m <= day).pop();
  const months = [];
  for (let y = fromYear; y <= toYear; y++) {
    const first = lastOnOrBefore(solstice[y - 1]);
    const next = lastOnOrBefore(solstice[y]);
    const starts = moons.filter((m) => m >= first && m <= next);
    const spanLength = starts.length - 1;
    if (spanLength !== 12 && spanLength !== 13) throw new Error(`${spanLength} months before ${y}`);
    let leapSeen = spanLength === 12;
    let number = 10;
    for (let i = 0; i < spanLength; i++) {
      const hasPrincipal = principal.some((d) => d >= starts[i] && d < starts[i + 1]);
      const leap = !leapSeen && !hasPrincipal;
      if (leap) leapSeen = true; else number = number % 12 + 1;
      months.push({ start: starts[i], end: starts[i + 1], month: number, leap });
    }
  }
  return months;
}

// A lunar year in the page's 17-bit form: bits 15..4 mark 30-day months 1..12, bits 3..0
// the leap month's number, bit 16 a 30-day leap month.
function encodeLunarYear(yearMonths) {
  let info = 0;
  for (const m of yearMonths) {
    const long = m.end - m.start === 30;
    if (m.leap) {
      info |= m.month;
      if (long) info |= 0x10000;
    } else if (long) {
      info |= 1 << (16 - m.month);
    }
  }
  return info;
}

// Lunar years `from`..`to` as {year, start (CST day number of 正月初一), info}.
function lunarYears(from, to) {
  const months = lunarMonths(from, to + 2);
  const newYears = months.filter((m) => m.month === 1 && !m.leap);
  const years = [];
  for (let y = from; y <= to; y++) {
    const begin = newYears.find((m) => astro.dateOfDayNumber(m.start).year === y);
    const end = newYears.find((m) => m.start > begin.start);
    const inYear = months.filter((m) => m.start >= begin.start && m.start < end.start);
    years.push({ year: y, start: begin.start, info: encodeLunarYear(inYear) });
  }
  return years;
}

module.exports = {
  termLongitude, termDayNumbers, termDays, packTermDays, unpackTermDays, termRow,
  lunarMonths, lunarYears, encodeLunarYear,
};
