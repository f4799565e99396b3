// uses: KS_UTIL
// Chinese date and time phrases in quick-add text ("明天下午3点开会" → tomorrow, 15:00, "开会").
// One date and one time of day per phrase, from a fixed set of patterns; it never invents a
// time the user did not say. Stateless; all arithmetic in local time.
(function () {
  'use strict';

  // Minute part after the hour mark: "半" (30) or one or two digits, optionally "分".
  const MINUTES = '(?:\\s*(?:(半)|(\\d{1,2})(?!\\d)(?:\\s*分)?))?';
  const HOUR_MARK = '[点时時]';
  const MORNING_WORDS = ['上午', '早上', '早晨', '凌晨'];
  const AFTERNOON_WORDS = ['下午', '晚上', '傍晚', '夜里', '夜间'];
  const NOON_WORDS = ['中午', '正午'];
  const NIGHT_WORDS = ['晚上', '夜里', '夜间'];
  const MORNING = MORNING_WORDS.join('|');
  const AFTERNOON = AFTERNOON_WORDS.join('|');
  const NOON = NOON_WORDS.join('|');

  const WEEKDAYS = { 一: 1, 二: 2, 三: 3, 四: 4, 五: 5, 六: 6, 日: 7, 天: 7 };

  const addDays = (day, n) => new Date(day.getFullYear(), day.getMonth(), day.getDate() + n);

  function monthDay(m, today) {
    const month = Number(m[1]);
    const day = Number(m[2]);
    if (month < 1 || month > 12 || day < 1 || day > 31) return null;
    const passed = month < today.getMonth() + 1 || (month === today.getMonth() + 1 && day < today.getDate());
    const year = today.getFullYear() + (passed ? 1 : 0);
    const date = new Date(year, month - 1, day);
    // A day the month does not have (2月30日) is no date at all.
    return date.getMonth() === month - 1 ? date : null;
  }

  function weekday(m, today) {
    const current = today.getDay() || 7;
    let delta = WEEKDAYS[m[2]] - current;
    if (delta <= 0) delta += 7;
    if (m[1]) delta += 7;
    return addDays(today, delta);
  }

  // Tried in order; the first pattern that yields a date decides.
  const DATE_PATTERNS = [
    [/大后天/g, (m, today) => addDays(today, 3)],
    [/后天/g, (m, today) => addDays(today, 2)],
    [/明天|明日/g, (m, today) => addDays(today, 1)],
    [/今天|今日/g, (m, today) => today],
    [/(?<!\d)(\d{1,2})\s*天后/g, (m, today) => addDays(today, Number(m[1]))],
    [/(?<!\d)(\d{1,2})\s*月\s*(\d{1,2})\s*[日号]/g, monthDay],
    [/(下)?\s*(?:周|星期|礼拜)\s*([一二三四五六日天])/g, weekday],
  ];

  const minutesOf = (half, digits) => (half ? 30 : digits ? Number(digits) : 0);

  // Hour of a clock reading after a word for the part of the day. `nextDay` marks the
  // midnight that ends an evening ("晚上12点"), which belongs to the following day.
  function hourAfter(word, h) {
    if (!word) return { hour: h, nextDay: false };
    if (MORNING_WORDS.includes(word)) return { hour: h === 12 ? 0 : h, nextDay: false };
    if (NIGHT_WORDS.includes(word) && h === 12) return { hour: 0, nextDay: true };
    // Noon: 11 and 12 are midday hours as written; "中午1点" is 13:00.
    if (NOON_WORDS.includes(word)) return { hour: h < 11 ? h + 12 : h, nextDay: false };
    return { hour: h < 12 ? h + 12 : h, nextDay: false };
  }

  // Tried in order on what the date left; each gives {hour, minute, nextDay} or null.
  const TIME_PATTERNS = [
    // H:MM, with the word for the part of the day when one stands directly before it.
    [new RegExp('(' + MORNING + '|' + AFTERNOON + '|' + NOON + ')?\\s*(?<!\\d)(\\d{1,2})\\s*[:：]\\s*(\\d{2})(?!\\d)', 'g'),
      (m) => ({ ...hourAfter(m[1], Number(m[2])), minute: Number(m[3]) })],
    [new RegExp('(' + MORNING + ')\\s*(\\d{1,2})\\s*' + HOUR_MARK + MINUTES, 'g'),
      (m) => ({ ...hourAfter(m[1], Number(m[2])), minute: minutesOf(m[3], m[4]) })],
    [new RegExp('(' + AFTERNOON + ')\\s*(\\d{1,2})\\s*' + HOUR_MARK + MINUTES, 'g'),
      (m) => ({ ...hourAfter(m[1], Number(m[2])), minute: minutesOf(m[3], m[4]) })],
    [new RegExp('(' + NOON + ')(?:\\s*(\\d{1,2}))?(?:\\s*' + HOUR_MARK + ')?' + MINUTES, 'g'),
      (m) => ({
        ...(m[2] === undefined ? { hour: 12, nextDay: false } : hourAfter(m[1], Number(m[2]))),
        minute: minutesOf(m[3], m[4]),
      })],
    [new RegExp('(?<!\\d)(\\d{1,2})\\s*' + HOUR_MARK + MINUTES, 'g'),
      (m) => ({ hour: Number(m[1]), nextDay: false, minute: minutesOf(m[2], m[3]) })],
  ];
  // First match of `re` in `text` that overlaps no consumed interval; the search resumes
  // after a match that does.
  function firstFree(re, text, consumed) {
    re.lastIndex = 0;
    let m;
    while ((m = re.exec(text))) {
      const start = m.index;
      const end = start + m[0].length;
      if (!consumed.some(([s, e]) => start < e && end > s)) return m;
      re.lastIndex = end > start ? end : start + 1;
    }
    return null;
  }

  function findDate(text, today, consumed) {
    for (const [re, toDate] of DATE_PATTERNS) {
      const m = firstFree(re, text, consumed);
      const date = m && toDate(m, today);
      if (date) {
        consumed.push([m.index, m.index + m[0].length]);
        return date;
      }
    }
    return null;
  }

  function findTime(text, consumed) {
    for (const [re, read] of TIME_PATTERNS) {
      const m = firstFree(re, text, consumed);
      if (!m) continue;
      const time = read(m);
      if (time.hour > 23 || time.minute > 59) continue;
      consumed.push([m.index, m.index + m[0].length]);
      return time;
    }
    return null;
  }

  function cleanTitle(raw, consumed) {
    let t = raw;
    for (const [s, e] of consumed.slice().sort((a, b) => b[0] - a[0])) t = t.slice(0, s) + ' ' + t.slice(e);
    t = t.replace(/[，,。、；;：:!！?？]+/g, ' ').replace(/\s+/g, ' ').trim();
    t = t.replace(/^[在于是和跟与的]+/, '').replace(/[在于是和跟与的]+$/, '');
    t = t.replace(/[\s，,。、；;：:]+$/, '').trim();
    return t || raw;
  }


  function currentInstant(now) {
    const d = now === undefined || now === null ? new Date() : new Date(now);
    return isFinite(d.getTime()) ? d : new Date();
  }

  // {date, time, title, raw} for a phrase with a date or a time of day, else null.
  function parse(phrase, now) {
    const raw = phrase === undefined || phrase === null ? '' : String(phrase).trim();
    if (!raw) return null;
    const instant = currentInstant(now);
    const today = new Date(instant.getFullYear(), instant.getMonth(), instant.getDate());
    const consumed = [];
    let date = findDate(raw, today, consumed);
    const time = findTime(raw, consumed);
    if (!date && !time) return null;
    if (time && date && time.nextDay) date = addDays(date, 1);
    if (time && !date) {
      const at = new Date(today.getFullYear(), today.getMonth(), today.getDate(), time.hour, time.minute, 0);
      date = at.getTime() > instant.getTime() ? today : addDays(today, 1);
    }
    return {
      date: KS_UTIL.fmtDate(date),
      time: time ? KS_UTIL.pad2(time.hour) + ':' + KS_UTIL.pad2(time.minute) : '',
      title: cleanTitle(raw, consumed),
      raw,
    };
  }

  window.KS_NLP = Object.freeze({ parse });
})();
