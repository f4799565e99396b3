// uses: KS_UTIL, KS_CHECKIN_MODEL
// Rules of the quick panel, free of the document: tabs, date and meta labels, the timer
// remote's texts and clock, the content signature of a tab, and which picture addresses
// may be shown.
(function () {
  'use strict';

  var TABS = [
    { key: 'todo', label: '待办' },
    { key: 'focus', label: '专注' },
    { key: 'plan', label: '日程' },
    { key: 'checkin', label: '打卡' },
  ];
  var IDLE_POMO = { mode: 'focus', phase: 'idle', used: 0, total: 25 * 60000, text: '', bound: '', at: 0 };

  function isTab(key) { return TABS.some(function (t) { return t.key === key; }); }

  // "3月5日 周四" for a date string; empty when it is not one.
  function dateLabel(date) {
    var d = KS_UTIL.parseDate(date);
    return d ? (d.getMonth() + 1) + '月' + d.getDate() + '日 周' + KS_UTIL.weekdayCn(d) : '';
  }

  // "今天 15:00", "03/15", "09:30" or "" for a task item.
  function meta(item, today) {
    var day = '';
    if (item.date) day = item.date === today ? '今天' : String(item.date).slice(5, 7) + '/' + String(item.date).slice(8, 10);
    return [day, item.time || ''].filter(Boolean).join(' ');
  }

  function pomoOf(snapshot) { return (snapshot && snapshot.pomo) || IDLE_POMO; }

  function pomoTexts(pomo) {
    var p = pomo || IDLE_POMO;
    var running = p.phase === 'running', paused = p.phase === 'paused';
    var minutes = Math.floor((Number(p.total) || 0) / 60000) || 25;
    return {
      label: running ? '专注中' : paused ? '已暂停' : '准备开始',
      sub: p.bound ? '专注：' + p.bound : minutes + ' 分钟番茄钟',
      primary: running ? '暂停' : paused ? '继续' : '开始',
      resetDisabled: !running && !paused,
    };
  }

  // The clock between pushes: counted on from the state's own time stamp.
  function clockText(pomo, now) {
    var used = (Number(pomo.used) || 0) + (pomo.phase === 'running' ? Math.max(0, now - (Number(pomo.at) || now)) : 0);
    var ms = pomo.mode === 'stopwatch' ? used : Math.max((Number(pomo.total) || 0) - used, 0);
    var s = Math.floor(ms / 1000);
    return KS_UTIL.pad2(Math.floor(s / 60)) + ':' + KS_UTIL.pad2(s % 60);
  }

  function signature(tab, snapshot, quote) {
    var snap = snapshot || {};
    if (tab === 'todo') return JSON.stringify(['todo', snap.todos, snap.count]);
    if (tab === 'focus') {
      var p = snap.pomo || {};
      return JSON.stringify(['focus', p.mode, p.phase, p.total, p.bound]);
    }
    if (tab === 'plan') return JSON.stringify(['plan', snap.schedule, snap.today, quote]);
    return JSON.stringify(['checkin', snap.goals]);
  }

  // The stored daily quote, or null when it has no text.
  function quoteOf(stored) {
    if (!stored || typeof stored !== 'object' || typeof stored.text !== 'string' || !stored.text.trim()) return null;
    return { text: stored.text, author: typeof stored.author === 'string' ? stored.author : '' };
  }

  // Pictures come only from this application's own pages, https: or inline data images.
  function safeImage(url, ownBase) {
    var u = String(url == null ? '' : url).trim();
    if (!u) return '';
    if (/^data:image\//i.test(u)) return u;
    var parsed;
    try { parsed = new URL(u, ownBase); } catch (e) { return ''; }
    if (parsed.protocol === 'https:') return parsed.href;
    var base;
    try { base = new URL(ownBase); } catch (e) { return ''; }
    return parsed.protocol === base.protocol && parsed.host === base.host ? parsed.href : '';
  }

  function goalName(name) { return KS_CHECKIN_MODEL.displayName({ name: name }); }

  window.KS_PANEL_MODEL = {
    TABS: TABS, isTab: isTab, dateLabel: dateLabel, meta: meta, pomoOf: pomoOf, pomoTexts: pomoTexts,
    clockText: clockText, signature: signature, quoteOf: quoteOf, safeImage: safeImage, goalName: goalName,
  };
})();
