'use strict';
// Positional astronomy for the calendar tables: the Sun's apparent ecliptic longitude, the
// instants of new moons, and time-scale conversion. Instants are Julian Ephemeris Days (JDE,
// dynamical time) unless a name says UT. Accuracy: a few tenths of an arcsecond in solar
// longitude (a few seconds of time) and seconds for new moons within 1900-2100; the larger
// uncertainty is ΔT far from the present, which no theory removes.

const { L: SERIES_L, R: SERIES_R } = require('./vsop87-earth');

const DEG = Math.PI / 180;
const J2000 = 2451545.0;
const MS_PER_DAY = 86400000;
const JD_UNIX_EPOCH = 2440587.5;
const CST_OFFSET_DAYS = 8 / 24;

const mod360 = (x) => ((x % 360) + 360) % 360;
const wrap180 = (x) => mod360(x + 180) - 180;

// Julian Day of a Gregorian calendar date and time (UT or TT, as the caller means it).
function julianDay(year, month, day, hours = 0) {
  return Date.UTC(year, month - 1, day) / MS_PER_DAY + JD_UNIX_EPOCH + hours / 24;
}

// ΔT = TT − UT in seconds, from the polynomial fits of Espenak and Meeus for 1860-2150.
function deltaT(year) {
  let t;
  if (year < 1900) {
    t = year - 1860;
    return 7.62 + 0.5737 * t - 0.251754 * t ** 2 + 0.01680668 * t ** 3
      - 0.0004473624 * t ** 4 + t ** 5 / 233174;
  }
  if (year < 1920) {
    t = year - 1900;
    return -2.79 + 1.494119 * t - 0.0598939 * t ** 2 + 0.0061966 * t ** 3 - 0.000197 * t ** 4;
  }
  if (year < 1941) {
    t = year - 1920;
    return 21.2 + 0.84493 * t - 0.0761 * t ** 2 + 0.0020936 * t ** 3;
  }
  if (year < 1961) {
    t = year - 1950;
    return 29.07 + 0.407 * t - t ** 2 / 233 + t ** 3 / 2547;
  }
  if (year < 1986) {
    t = year - 1975;
    return 45.45 + 1.067 * t - t ** 2 / 260 - t ** 3 / 718;
  }
  if (year < 2005) {
    t = year - 2000;
    return 63.86 + 0.3345 * t - 0.060374 * t ** 2 + 0.0017275 * t ** 3
      + 0.000651814 * t ** 4 + 0.00002373599 * t ** 5;
  }
  if (year < 2050) {
    t = year - 2000;
    return 62.92 + 0.32217 * t + 0.005589 * t ** 2;
  }
  return -20 + 32 * ((year - 1820) / 100) ** 2 - 0.5628 * (2150 - year);
}

const decimalYear = (jd) => 2000 + (jd - J2000) / 365.25;
const jdeToUT = (jde) => jde - deltaT(decimalYear(jde)) / 86400;

// The civil date in China Standard Time (UTC+8) of an instant, as a Julian Day Number.
const cstDayNumber = (jde) => Math.floor(jdeToUT(jde) + 0.5 + CST_OFFSET_DAYS);

// Gregorian {year, month, day} of a Julian Day Number.
function dateOfDayNumber(jdn) {
  const d = new Date((jdn - 0.5 - JD_UNIX_EPOCH) * MS_PER_DAY);
  return { year: d.getUTCFullYear(), month: d.getUTCMonth() + 1, day: d.getUTCDate() };
}

const dayNumberOf = (year, month, day) => Math.round(julianDay(year, month, day) + 0.5);

function sumSeries(series, tau) {
  let total = 0;
  for (let n = series.length - 1; n >= 0; n--) {
    let s = 0;
    for (const [a, b, c] of series[n]) s += a * Math.cos(b + c * tau);
    total = total * tau + s;
  }
  return total * 1e-8;
}

// Nutation in longitude (arcseconds): the IAU 1980 terms above 0.0005″.
// Columns: multiples of D, M, M', F, Ω; then the coefficient and its rate per century, in 0.0001″.
const NUTATION = [
  [0, 0, 0, 0, 1, -171996, -174.2], [-2, 0, 0, 2, 2, -13187, -1.6], [0, 0, 0, 2, 2, -2274, -0.2],
  [0, 0, 0, 0, 2, 2062, 0.2], [0, 1, 0, 0, 0, 1426, -3.4], [0, 0, 1, 0, 0, 712, 0.1],
  [-2, 1, 0, 2, 2, -517, 1.2], [0, 0, 0, 2, 1, -386, -0.4], [0, 0, 1, 2, 2, -301, 0],
  [-2, -1, 0, 2, 2, 217, -0.5], [-2, 0, 1, 0, 0, -158, 0], [-2, 0, 0, 2, 1, 129, 0.1],
  [0, 0, -1, 2, 2, 123, 0], [2, 0, 0, 0, 0, 63, 0], [0, 0, 1, 0, 1, 63, 0.1],
  [2, 0, -1, 2, 2, -59, 0], [0, 0, -1, 0, 1, -58, -0.1], [0, 0, 1, 2, 1, -51, 0],
  [-2, 0, 2, 0, 0, 48, 0], [0, 0, -2, 2, 1, 46, 0], [2, 0, 0, 2, 2, -38, 0],
  [0, 0, 2, 2, 2, -31, 0], [0, 0, 2, 0, 0, 29, 0], [-2, 0, 1, 2, 2, 29, 0],
  [0, 0, 0, 2, 0, 26, 0], [-2, 0, 0, 2, 0, -22, 0], [0, 0, -1, 2, 1, 21, 0],
  [0, 2, 0, 0, 0, 17, -0.1], [2, 0, -1, 0, 1, 16, 0], [-2, 2, 0, 2, 2, -16, 0.1],
  [0, 1, 0, 0, 1, -15, 0], [-2, 0, 1, 0, 1, -13, 0], [0, -1, 0, 0, 1, -12, 0],
  [0, 0, 2, -2, 0, 11, 0], [2, 0, -1, 2, 1, -10, 0], [2, 0, 1, 2, 2, -8, 0],
  [0, 1, 0, 2, 2, 7, 0], [-2, 1, 1, 0, 0, -7, 0], [0, -1, 0, 2, 2, -7, 0],
  [2, 0, 0, 2, 1, -7, 0], [2, 0, 1, 0, 0, 6, 0], [-2, 0, 2, 2, 2, 6, 0],
  [-2, 0, 1, 2, 1, 6, 0], [2, 0, -2, 0, 1, -6, 0], [2, 0, 0, 0, 1, -6, 0],
  [0, -1, 1, 0, 0, 5, 0], [-2, -1, 0, 2, 1, -5, 0], [-2, 0, 0, 0, 1, -5, 0],
  [0, 0, 2, 2, 1, -5, 0],
];

function nutationInLongitude(jde) {
  const T = (jde - J2000) / 36525;
  const D = 297.85036 + 445267.11148 * T - 0.0019142 * T * T + T ** 3 / 189474;
  const M = 357.52772 + 35999.05034 * T - 0.0001603 * T * T - T ** 3 / 300000;
  const Mp = 134.96298 + 477198.867398 * T + 0.0086972 * T * T + T ** 3 / 56250;
  const F = 93.27191 + 483202.017538 * T - 0.0036825 * T * T + T ** 3 / 327270;
  const O = 125.04452 - 1934.136261 * T + 0.0020708 * T * T + T ** 3 / 450000;
  let sum = 0;
  for (const [d, m, mp, f, o, a, b] of NUTATION) {
    sum += (a + b * T) * Math.sin((d * D + m * M + mp * Mp + f * F + o * O) * DEG);
  }
  return sum * 1e-4;
}

// The Sun's apparent geocentric longitude in degrees [0, 360) at an instant (JDE):
// geometric longitude from the series, reduced to the FK5 frame, plus nutation and aberration.
function apparentSolarLongitude(jde) {
  const tau = (jde - J2000) / 365250;
  const L = sumSeries(SERIES_L, tau) / DEG;
  const R = sumSeries(SERIES_R, tau);
  const geometric = L + 180;
  const fk5 = -0.09033;
  const aberration = -20.4898 / R;
  return mod360(geometric + (fk5 + nutationInLongitude(jde) + aberration) / 3600);
}

// The instant (JDE) near `guessJde` at which the apparent solar longitude equals `target`°.
function solarLongitudeInstant(target, guessJde) {
  let jde = guessJde;
  for (let i = 0; i < 30; i++) {
    const step = wrap180(target - apparentSolarLongitude(jde)) * (365.2422 / 360);
    jde += step;
    if (Math.abs(step) < 1e-8) return jde;
  }
  throw new Error(`solar longitude ${target}° did not converge near JD ${guessJde}`);
}

// The instant (JDE) of new moon number k, counted from the new moon of 2000-01-06
// (the lunar phase theory of Meeus, with its periodic and planetary corrections).
function newMoon(k) {
  const T = k / 1236.85;
  let jde = 2451550.09766 + 29.530588861 * k + 0.00015437 * T * T
    - 0.00000015 * T ** 3 + 0.00000000073 * T ** 4;
  const E = 1 - 0.002516 * T - 0.0000074 * T * T;
  const M = (2.5534 + 29.1053567 * k - 0.0000014 * T * T - 0.00000011 * T ** 3) * DEG;
  const Mp = (201.5643 + 385.81693528 * k + 0.0107582 * T * T + 0.00001238 * T ** 3
    - 0.000000058 * T ** 4) * DEG;
  const F = (160.7108 + 390.67050284 * k - 0.0016118 * T * T - 0.00000227 * T ** 3
    + 0.000000011 * T ** 4) * DEG;
  const O = (124.7746 - 1.56375588 * k + 0.0020672 * T * T + 0.00000215 * T ** 3) * DEG;
  const s = Math.sin;
  jde += -0.4072 * s(Mp) + 0.17241 * E * s(M) + 0.01608 * s(2 * Mp) + 0.01039 * s(2 * F)
    + 0.00739 * E * s(Mp - M) - 0.00514 * E * s(Mp + M) + 0.00208 * E * E * s(2 * M)
    - 0.00111 * s(Mp - 2 * F) - 0.00057 * s(Mp + 2 * F) + 0.00056 * E * s(2 * Mp + M)
    - 0.00042 * s(3 * Mp) + 0.00042 * E * s(M + 2 * F) + 0.00038 * E * s(M - 2 * F)
    - 0.00024 * E * s(2 * Mp - M) - 0.00017 * s(O) - 0.00007 * s(Mp + 2 * M)
    + 0.00004 * s(2 * Mp - 2 * F) + 0.00004 * s(3 * M) + 0.00003 * s(Mp + M - 2 * F)
    + 0.00003 * s(2 * Mp + 2 * F) - 0.00003 * s(Mp + M + 2 * F) + 0.00003 * s(Mp - M + 2 * F)
    - 0.00002 * s(Mp - M - 2 * F) - 0.00002 * s(3 * Mp + M) + 0.00002 * s(4 * Mp);
  const planetary = [
    [325, 299.77, 0.107408, -0.009173], [165, 251.88, 0.016321], [164, 251.83, 26.651886],
    [126, 349.42, 36.412478], [110, 84.66, 18.206239], [62, 141.74, 53.303771],
    [60, 207.14, 2.453732], [56, 154.84, 7.30686], [47, 34.52, 27.261239],
    [42, 207.19, 0.121824], [40, 291.34, 1.844379], [37, 161.72, 24.198154],
    [35, 239.56, 25.513099], [23, 331.55, 3.592518],
  ];
  for (const [amp, a0, rate, t2 = 0] of planetary) {
    jde += amp * 1e-6 * s((a0 + rate * k + t2 * T * T) * DEG);
  }
  return jde;
}

// The number k of the first new moon at or after an instant (JDE).
function newMoonIndexAfter(jde) {
  let k = Math.floor((jde - 2451550.09766) / 29.530588861) - 1;
  while (newMoon(k) < jde) k++;
  return k;
}

module.exports = {
  julianDay, deltaT, jdeToUT, cstDayNumber, dateOfDayNumber, dayNumberOf,
  apparentSolarLongitude, solarLongitudeInstant, nutationInLongitude,
  newMoon, newMoonIndexAfter, wrap180,
};
