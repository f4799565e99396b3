// uses: KS_UTIL, KS_LUNAR_DATA
// Chinese lunar calendar by table lookup: conversion both ways, month and day names,
// festivals, the 24 solar terms and the public-holiday arrangement. No clock, no network.
// Lunar years 1900-2061 come from the fixed table below (other clients share it); the
// solar-term days and the lunar years after 2061 come from the generated KS_LUNAR_DATA
// (lunar-data.js, loaded before this script) and are looked up when used.
(function () {
  'use strict';

  // One 17-bit number per lunar year from 1900: bits 15..4 mark the 30-day months 1..12,
  // bits 3..0 give the leap month (0 = none), bit 16 marks a 30-day leap month.
  const LUNAR_INFO = [
    0x04bd8, 0x04ae0, 0x0a570, 0x054d5, 0x0d260, 0x0d950, 0x16554, 0x056a0, 0x09ad0, 0x055d2,
    0x04ae0, 0x0a5b6, 0x0a4d0, 0x0d250, 0x1d255, 0x0b540, 0x0d6a0, 0x0ada2, 0x095b0, 0x14977,
    0x04970, 0x0a4b0, 0x0b4b5, 0x06a50, 0x06d40, 0x1ab54, 0x02b60, 0x09570, 0x052f2, 0x04970,
    0x06566, 0x0d4a0, 0x0ea50, 0x06e95, 0x05ad0, 0x02b60, 0x186e3, 0x092e0, 0x1c8d7, 0x0c950,
    0x0d4a0, 0x1d8a6, 0x0b550, 0x056a0, 0x1a5b4, 0x025d0, 0x092d0, 0x0d2b2, 0x0a950, 0x0b557,
    0x06ca0, 0x0b550, 0x15355, 0x04da0, 0x0a5b0, 0x14573, 0x052b0, 0x0a9a8, 0x0e950, 0x06aa0,
    0x0aea6, 0x0ab50, 0x04b60, 0x0aae4, 0x0a570, 0x05260, 0x0f263, 0x0d950, 0x05b57, 0x056a0,
    0x096d0, 0x04dd5, 0x04ad0, 0x0a4d0, 0x0d4d4, 0x0d250, 0x0d558, 0x0b540, 0x0b6a0, 0x195a6,
    0x095b0, 0x049b0, 0x0a974, 0x0a4b0, 0x0b27a, 0x06a50, 0x06d40, 0x0af46, 0x0ab60, 0x09570,
    0x04af5, 0x04970, 0x064b0, 0x074a3, 0x0ea50, 0x06b58, 0x05ac0, 0x0ab60, 0x096d5, 0x092e0,
    0x0c960, 0x0d954, 0x0d4a0, 0x0da50, 0x07552, 0x056a0, 0x0abb7, 0x025d0, 0x092d0, 0x0cab5,
    0x0a950, 0x0b4a0, 0x0baa4, 0x0ad50, 0x055d9, 0x04ba0, 0x0a5b0, 0x15176, 0x052b0, 0x0a930,
    0x07954, 0x06aa0, 0x0ad50, 0x05b52, 0x04b60, 0x0a6e6, 0x0a4e0, 0x0d260, 0x0ea65, 0x0d530,
    0x05aa0, 0x076a3, 0x096d0, 0x04afb, 0x04ad0, 0x0a4d0, 0x1d0b6, 0x0d250, 0x0d520, 0x0dd45,
    0x0b5a0, 0x056d0, 0x055b2, 0x049b0, 0x0a577, 0x0a4b0, 0x0aa50, 0x1b255, 0x06d20, 0x0ada0,
    0x14b63, 0x09370, 0x049f8, 0x04970, 0x064b0, 0x168a6, 0x0ea50, 0x06b20, 0x1a6c4, 0x0aae0,
    0x092e0, 0x0d2e3,
  ];
  const FIRST_YEAR = 1900;
  const LAST_YEAR = 2100;
  // Lunar 1900-1-1 is Gregorian 1900-01-31.
  const BASE_DAY = Date.UTC(1900, 0, 31) / 86400000;

  const SOLAR_TERMS = Object.freeze([
    '小寒', '大寒', '立春', '雨水', '惊蛰', '春分', '清明', '谷雨', '立夏', '小满', '芒种', '夏至',
    '小暑', '大暑', '立秋', '处暑', '白露', '秋分', '寒露', '霜降', '立冬', '小雪', '大雪', '冬至',
  ]);
  const LUNAR_MONTH_CN = Object.freeze(['正', '二', '三', '四', '五', '六', '七', '八', '九', '十', '冬', '腊']);
  const LUNAR_MONTH_FULL_CN = Object.freeze(LUNAR_MONTH_CN.map((c) => c + '月'));
  const LUNAR_DAY_CN = Object.freeze([
    '初一', '初二', '初三', '初四', '初五', '初六', '初七', '初八', '初九', '初十',
    '十一', '十二', '十三', '十四', '十五', '十六', '十七', '十八', '十九', '二十',
    '廿一', '廿二', '廿三', '廿四', '廿五', '廿六', '廿七', '廿八', '廿九', '三十',
  ]);

  function festivals(type, rows) {
    const table = {};
    for (const [key, name, weight] of rows) table[key] = Object.freeze({ name, type, weight });
    return Object.freeze(table);
  }
  const LUNAR_FESTIVALS = festivals('lunar', [
    ['1-1', '春节', 'major'], ['1-15', '元宵节', 'major'], ['2-2', '龙抬头', 'normal'],
    ['5-5', '端午节', 'major'], ['7-7', '七夕节', 'normal'], ['7-15', '中元节', 'normal'],
    ['8-15', '中秋节', 'major'], ['9-9', '重阳节', 'normal'], ['12-8', '腊八节', 'normal'],
  ]);
  const SOLAR_FESTIVALS = festivals('solar', [
    ['1-1', '元旦', 'major'], ['2-14', '情人节', 'normal'], ['3-8', '妇女节', 'normal'],
    ['3-12', '植树节', 'normal'], ['4-1', '愚人节', 'normal'], ['5-1', '劳动节', 'major'],
    ['5-4', '青年节', 'normal'], ['6-1', '儿童节', 'normal'], ['7-1', '建党节', 'normal'],
    ['8-1', '建军节', 'normal'], ['9-10', '教师节', 'normal'], ['10-1', '国庆节', 'major'],
    ['10-31', '万圣节', 'normal'], ['11-11', '光棍节', 'normal'], ['12-24', '平安夜', 'normal'],
    ['12-25', '圣诞节', 'normal'],
  ]);
  const CHUXI = Object.freeze({ name: '除夕', type: 'chuxi', weight: 'major' });

  // Public holidays per year: days off as [first, last, name] (inclusive, "MM-DD") and the
  // make-up working days. A new year is added here when its arrangement is published.
  function holidayYear(year, daysOff, workDays) {
    const map = {};
    for (const [first, last, name] of daysOff) {
      const [m, d] = first.split('-').map(Number);
      for (let day = new Date(Date.UTC(year, m - 1, d)); ; day.setUTCDate(day.getUTCDate() + 1)) {
        const key = KS_UTIL.pad2(day.getUTCMonth() + 1) + '-' + KS_UTIL.pad2(day.getUTCDate());
        map[key] = Object.freeze({ t: name, k: '休' });
        if (key === last) break;
      }
    }
    for (const key of workDays) map[key] = Object.freeze({ t: '班', k: '班' });
    return Object.freeze(map);
  }
  const HOLIDAYS = Object.freeze({
    2025: holidayYear(2025, [
      ['01-01', '01-01', '元旦'], ['01-28', '02-04', '春节'], ['04-04', '04-06', '清明'],
      ['05-01', '05-05', '劳动'], ['05-31', '06-02', '端午'], ['10-01', '10-05', '国庆'],
      ['10-06', '10-06', '中秋'], ['10-07', '10-08', '国庆'],
    ], ['01-26', '02-08', '04-27']),
    2026: holidayYear(2026, [
      ['01-01', '01-03', '元旦'], ['02-15', '02-23', '春节'], ['04-04', '04-06', '清明'],
      ['05-01', '05-05', '劳动'], ['06-19', '06-21', '端午'], ['09-25', '09-27', '中秋'],
      ['10-01', '10-07', '国庆'],
    ], ['01-04', '02-14', '02-28', '05-09', '09-20', '10-10']),
  });

  function generated() {
    const data = window.KS_LUNAR_DATA;
    return data && typeof data === 'object' ? data : null;
  }

  function yearInfo(year) {
    if (year >= FIRST_YEAR && year < FIRST_YEAR + LUNAR_INFO.length) return LUNAR_INFO[year - FIRST_YEAR];
    const data = generated();
    if (!data || year > LAST_YEAR || !Array.isArray(data.years)) return null;
    const info = data.years[year - data.yearsFrom];
    return typeof info === 'number' ? info : null;
  }

  const leapMonthOf = (info) => info & 0xf;
  const leapLength = (info) => (leapMonthOf(info) ? (info & 0x10000 ? 30 : 29) : 0);
  const monthLength = (info, month) => (info & (0x10000 >> month) ? 30 : 29);

  function yearLength(info) {
    let days = 348;
    for (let bit = 0x8000; bit > 0x8; bit >>= 1) if (info & bit) days++;
    return days + leapLength(info);
  }

  const isInt = (v) => typeof v === 'number' && Number.isInteger(v);

  // {year, month, day} of the local calendar day of a Date, an epoch-ms number or a
  // "YYYY-MM-DD" text; null when it is none of these or not a real date.
  function dateParts(value) {
    if (typeof value === 'string') {
      const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(value.trim());
      if (!m) return null;
      const d = new Date(+m[1], +m[2] - 1, +m[3]);
      if (d.getMonth() !== +m[2] - 1) return null;
      return { year: +m[1], month: +m[2], day: +m[3] };
    }
    let d = null;
    if (Object.prototype.toString.call(value) === '[object Date]') d = value;
    else if (typeof value === 'number') d = new Date(value);
    if (!d || !isFinite(d.getTime())) return null;
    return { year: d.getFullYear(), month: d.getMonth() + 1, day: d.getDate() };
  }

  const dayIndex = (p) => Date.UTC(p.year, p.month - 1, p.day) / 86400000 - BASE_DAY;

  // Lunar date of a day index (days since 1900-01-31), or null beyond the tables.
  function lunarOfIndex(index) {
    if (index < 0) return null;
    let offset = index;
    let year = FIRST_YEAR;
    let info = yearInfo(year);
    while (offset >= yearLength(info)) {
      offset -= yearLength(info);
      year++;
      info = yearInfo(year);
      if (info === null) return null;
    }
    const leap = leapMonthOf(info);
    let month = 1;
    let isLeap = false;
    for (;;) {
      const length = isLeap ? leapLength(info) : monthLength(info, month);
      if (offset < length) break;
      offset -= length;
      if (!isLeap && month === leap) isLeap = true;
      else { isLeap = false; month++; }
    }
    return { year, month, day: offset + 1, isLeap };
  }

  // An invalid date gives lunar 1900-1-1; a date outside the tables gives null.
  function solarToLunar(date) {
    const parts = dateParts(date);
    if (!parts) return { year: FIRST_YEAR, month: 1, day: 1, isLeap: false };
    return lunarOfIndex(dayIndex(parts));
  }

  // Local midnight of a lunar date; a leap month is not addressable (its regular month is used).
  function lunarToSolar(year, month, day) {
    const y = Number(year);
    const m = Number(month);
    const d = Number(day);
    if (!isInt(y) || !isInt(m) || !isInt(d)) return null;
    if (y < FIRST_YEAR || y > LAST_YEAR || m < 1 || m > 12 || d < 1 || d > 31) return null;
    const info = yearInfo(y);
    if (info === null || d > monthLength(info, m)) return null;
    let offset = 0;
    for (let yy = FIRST_YEAR; yy < y; yy++) offset += yearLength(yearInfo(yy));
    for (let mm = 1; mm < m; mm++) offset += monthLength(info, mm);
    const leap = leapMonthOf(info);
    if (leap && leap < m) offset += leapLength(info);
    return new Date(1900, 0, 31 + offset + d - 1);
  }

  function lunarYearOf(date) {
    const lunar = solarToLunar(date);
    return lunar ? lunar.year : null;
  }

  const validLunar = (l) => !!l && isInt(l.month) && l.month >= 1 && l.month <= 12
    && isInt(l.day) && l.day >= 1 && l.day <= 30;

  function lunarLabel(lunar) {
    if (!validLunar(lunar)) return '';
    if (lunar.day === 1) return (lunar.isLeap ? '闰' : '') + LUNAR_MONTH_CN[lunar.month - 1] + '月';
    return LUNAR_DAY_CN[lunar.day - 1];
  }

  function lunarFullText(lunar) {
    if (!validLunar(lunar)) return '';
    return (lunar.isLeap ? '闰' : '') + LUNAR_MONTH_FULL_CN[lunar.month - 1] + LUNAR_DAY_CN[lunar.day - 1];
  }

  function isChuXi(date) {
    const parts = dateParts(date);
    if (!parts) return false;
    const index = dayIndex(parts);
    const today = lunarOfIndex(index);
    const tomorrow = lunarOfIndex(index + 1);
    return !!(today && tomorrow && today.month === 12 && !today.isLeap
      && tomorrow.month === 1 && tomorrow.day === 1 && !tomorrow.isLeap);
  }

  // Festival entries of a day, major ones first; Gregorian festivals also outside the lunar tables.
  function getDayFestivals(date) {
    const parts = dateParts(date);
    if (!parts) return [];
    const list = [];
    const lunar = lunarOfIndex(dayIndex(parts));
    if (lunar && !lunar.isLeap) {
      const entry = LUNAR_FESTIVALS[lunar.month + '-' + lunar.day];
      if (entry) list.push(entry);
    }
    if (isChuXi(date)) list.unshift(CHUXI);
    const solar = SOLAR_FESTIVALS[parts.month + '-' + parts.day];
    if (solar) list.push(solar);
    const copies = list.map((f) => ({ name: f.name, type: f.type, weight: f.weight }));
    return copies.filter((f) => f.weight === 'major').concat(copies.filter((f) => f.weight !== 'major'));
  }

  function getHoliday(year, month, day) {
    const table = HOLIDAYS[Number(year)];
    if (!table) return null;
    return table[KS_UTIL.pad2(Number(month)) + '-' + KS_UTIL.pad2(Number(day))] || null;
  }

  // Day of the month of term n (1 = 小寒 … 24 = 冬至) in a Gregorian year, or −1.
  function getTermDay(year, n) {
    const y = Number(year);
    const t = Number(n);
    const data = generated();
    if (!isInt(y) || !isInt(t) || t < 1 || t > 24 || y < FIRST_YEAR || y > LAST_YEAR) return -1;
    const row = data && Array.isArray(data.terms) ? data.terms[y - data.termsFrom] : null;
    if (typeof row !== 'string' || row.length !== 30) return -1;
    // Five hex digits per month pair, read as six decimal digits "d dd d dd".
    const start = 5 * Math.floor((t - 1) / 4);
    const digits = String(parseInt(row.slice(start, start + 5), 16)).padStart(6, '0');
    const [from, to] = [[0, 1], [1, 3], [3, 4], [4, 6]][(t - 1) % 4];
    return Number(digits.slice(from, to));
  }

  function getTerm(year, month, day) {
    const m = Number(month);
    if (!isInt(m) || m < 1 || m > 12) return null;
    for (const n of [2 * m - 1, 2 * m]) {
      if (getTermDay(year, n) === Number(day)) return SOLAR_TERMS[n - 1];
    }
    return null;
  }

  window.KS_LUNAR = Object.freeze({
    solarToLunar, lunarToSolar, lunarYearOf, lunarLabel, lunarFullText, isChuXi,
    getDayFestivals, getHoliday, getTerm, getTermDay,
    HOLIDAYS, LUNAR_FESTIVALS, SOLAR_FESTIVALS, SOLAR_TERMS,
    LUNAR_MONTH_CN, LUNAR_MONTH_FULL_CN, LUNAR_DAY_CN,
  });
})();
