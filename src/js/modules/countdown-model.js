// uses: KS_UTIL, KS_UI
// Rules of the anniversaries module: anniversaries and birthdays read into one shape, the
// effective date shared with other clients (yearly days move on once passed, lunar days
// recur by lunar year, 29 February falls on the 28th in common years), days left, order,
// the nearest record and the display texts.
(function () {
  'use strict';

  function withIds(list) {
    return (Array.isArray(list) ? list : []).filter(function (r) { return KS_UTIL.isPlainObject(r) && r.id != null && r.id !== ''; });
  }

  function fromAnniversary(c) {
    return {
      type: 'anniversary', id: c.id, title: KS_UTIL.text(c.title), date: KS_UTIL.text(c.date), note: KS_UTIL.text(c.note),
      lunar: c.calendar === 'lunar', yearly: c.repeat === 'yearly', pinned: c.pinned === true,
      remindDays: typeof c.remindDays === 'number' ? c.remindDays : -1, remindTime: KS_UTIL.text(c.remindTime) || '09:00',
      gender: 0, phone: '', created: Number(c.created) || 0,
    };
  }
  function fromBirthday(b) {
    return {
      type: 'birthday', id: b.id, title: KS_UTIL.text(b.person), date: KS_UTIL.text(b.date), note: '',
      lunar: b.lunar === true, yearly: true, pinned: false,
      remindDays: b.remind === true ? 0 : -1, remindTime: KS_UTIL.text(b.remindTime) || '09:00',
      gender: [1, 2].indexOf(b.gender) !== -1 ? b.gender : 0, phone: KS_UTIL.text(b.phone), created: Number(b.created) || 0,
    };
  }
  function unified(payload) {
    var p = payload || {};
    return withIds(p.countdowns).map(fromAnniversary).concat(withIds(p.birthdays).map(fromBirthday));
  }

  // {y, m, d} of the stored date; a lunar date is read by position without the Gregorian
  // test (a second lunar month has a 30th), within months 1-12 and days 1-30.
  function storedParts(rec) {
    if (!rec.lunar) {
      var g = KS_UTIL.parseDate(rec.date);
      return g ? { y: g.getFullYear(), m: g.getMonth() + 1, d: g.getDate() } : null;
    }
    var s = rec.date;
    if (s.length !== 10 || !/^\d{4}$/.test(s.slice(0, 4)) || !/^\d{2}$/.test(s.slice(5, 7)) || !/^\d{2}$/.test(s.slice(8, 10))) return null;
    var y = Number(s.slice(0, 4)), m = Number(s.slice(5, 7)), d = Number(s.slice(8, 10));
    return m >= 1 && m <= 12 && d >= 1 && d <= 30 ? { y: y, m: m, d: d } : null;
  }

  function gregorianIn(year, m, d) {
    var day = m === 2 && d === 29 && new Date(year, 1, 29).getMonth() !== 1 ? 28 : d;
    var out = new Date(2000, 0, 1);
    out.setFullYear(year, m - 1, day);
    out.setHours(0, 0, 0, 0);
    return out;
  }

  // The date the record counts towards, seen from `now`; null when there is none.
  function effectiveDate(rec, now) {
    var p = storedParts(rec);
    if (!p) return null;
    var today = KS_UTIL.dateOnly(now);
    if (rec.lunar && !rec.yearly) return KS_UI.lunarToSolar(p.y, p.m, p.d);
    if (rec.lunar) {
      var running = KS_UI.lunarDateOf(today);
      if (!running) return null;
      for (var y = running.year; y <= running.year + 1; y++) {
        var hit = KS_UI.lunarToSolar(y, p.m, p.d);
        if (hit && hit.getTime() >= today.getTime()) return hit;
      }
      return null;
    }
    if (!rec.yearly) return gregorianIn(p.y, p.m, p.d);
    var next = gregorianIn(today.getFullYear(), p.m, p.d);
    return next < today ? gregorianIn(today.getFullYear() + 1, p.m, p.d) : next;
  }

  // Records with {rec, date, days} (date and days null without an effective date).
  function withDays(records, now) {
    return records.map(function (rec) {
      var date = effectiveDate(rec, now);
      return { rec: rec, date: date, days: date ? KS_UTIL.daysBetween(now, date) : null };
    });
  }

  function group(it) {
    if (it.days === null) return 2;
    return it.days >= 0 ? 0 : 1;
  }
  function compare(a, b) {
    if (a.rec.pinned !== b.rec.pinned) return a.rec.pinned ? -1 : 1;
    var ga = group(a), gb = group(b);
    if (ga !== gb) return ga - gb;
    if (ga === 0 && a.days !== b.days) return a.days - b.days;
    if (ga === 1 && a.days !== b.days) return b.days - a.days;
    return a.rec.created - b.rec.created;
  }
  function sorted(records, now) { return withDays(records, now).sort(compare); }

  // The big card: coming dates before past ones, pins play no part; earlier in `list` wins ties.
  function nearest(list) {
    var best = null, bestKey = Infinity;
    list.forEach(function (it) {
      if (it.days === null) return;
      var key = it.days >= 0 ? it.days : 1000000 - it.days;
      if (key < bestKey) { best = it; bestKey = key; }
    });
    return best;
  }

  // ---------- texts ----------
  function birthdayName(title) {
    var s = KS_UTIL.text(title).trim();
    if (/的生日$/.test(s)) return s.slice(0, -3);
    if (/生日$/.test(s)) return s.slice(0, -2);
    return s;
  }
  function displayTitle(rec) { return rec.type === 'birthday' ? birthdayName(rec.title) + '的生日' : rec.title; }
  function avatarChar(rec) {
    var chars = Array.from(birthdayName(rec.title));
    return chars.length ? chars[chars.length - 1] : '生';
  }
  function dateLine(it) {
    if (!it.date) return it.rec.date || '日期无效';
    var p = storedParts(it.rec);
    var lunar = it.rec.lunar ? '农历' + KS_UI.lunarMonthDayCn(p.m, p.d) + ' · ' : '';
    return lunar + KS_UI.dotDate(it.date);
  }
  function reminderLine(rec) {
    if (rec.remindDays < 0) return '不提醒';
    return (rec.remindDays === 0 ? '当天' : '提前 ' + rec.remindDays + ' 天') + '（' + rec.remindTime + '）';
  }
  // {number, unit}; `big` chooses the big card's units.
  function countText(it, big) {
    if (it.days === null) return { number: '—', unit: '' };
    if (it.days === 0) return { number: '今天', unit: '' };
    if (it.days < 0) return { number: String(-it.days), unit: '天前' };
    return { number: String(it.days), unit: big ? '天后' : '天' };
  }

  window.KS_COUNTDOWN_MODEL = {
    unified: unified, storedParts: storedParts, effectiveDate: effectiveDate, sorted: sorted, nearest: nearest,
    displayTitle: displayTitle, avatarChar: avatarChar, dateLine: dateLine, reminderLine: reminderLine, countText: countText,
  };
})();
