'use strict';
// Helpers of the English-interface tests: a payload whose titles and names are given texts,
// and, inside the page, the Chinese texts left outside the areas that hold user text.

// One record of each kind a view shows, titled from `names` (cycled).
function payloadNamed(names, today) {
  const at = (i) => names[i % names.length];
  const day = (n) => today.slice(0, 8) + String(n).padStart(2, '0');
  const todos = names.map((n, i) => ({
    id: 't' + i, title: n, tag: at(i + 1), date: day(1 + (i % 27)), time: i % 3 ? '' : '09:00',
    q: 1 + (i % 4), done: i % 5 === 4, created: 1, note: n,
  }));
  return {
    todos,
    memos: names.map((n, i) => ({ id: 'm' + i, title: n, body: at(i + 1), created: 1 + i })),
    countdowns: names.map((n, i) => ({ id: 'c' + i, title: n, date: day(1 + (i % 27)) })),
    birthdays: names.map((n, i) => ({ id: 'b' + i, title: n, date: day(1 + (i % 27)) })),
    goals: names.map((n, i) => ({ id: 'g' + i, name: n, emoji: '📖', target: 30, checkins: [], checkinLogs: [] })),
    trash: names.map((n, i) => ({ id: 'e' + i, kind: 'todo', title: n, deletedAt: Date.parse(today) - 5000,
      payload: { id: 'x' + i, title: n } })),
    mine: { nickname: at(0), todoTags: names.slice(0, 6), projectStyles: {} },
    courses: { grade: 'college', gradeYear: 1, startDate: today, tableName: at(0), items: names.map((n, i) => ({
      id: 'k' + i, name: n, teacher: at(i + 1), room: at(i + 2), weekday: 1 + (i % 7), period: 1 + (i % 10), span: 1, weeks: '',
    })) },
    // The sentence on screen is the service's (or a built-in one): comments and likes are keyed
    // by every name, so whichever sentence shows has some.
    userQuotes: names.map((n, i) => ({ id: 'q' + i, text: n, author: at(i + 1), created: 1 + i })),
    quoteComments: Object.fromEntries(names.map((n) => [n, names.slice(0, 3).map((c, j) => ({ text: c, at: Date.parse(today) - j * 86400000 }))])),
  };
}

// Runs in the page: texts with a Chinese character outside excluded areas, as [where, text].
function chineseLeft() {
  const HAN = /[\u4e00-\u9fff]/;
  const excluded = (el) => !!el.closest('[data-no-i18n],input,textarea,select,script,style,[contenteditable=""],[contenteditable=true]');
  const out = [];
  const shown = (el) => el.getClientRects().length > 0;
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    const el = n.parentElement;
    if (HAN.test(n.data) && !excluded(el) && shown(el)) out.push(['text', n.data.trim(), el.className]);
  }
  for (const el of document.body.querySelectorAll('[title],[aria-label],[placeholder]')) {
    for (const a of ['title', 'aria-label', 'placeholder']) {
      const v = el.getAttribute(a);
      if (v && HAN.test(v) && (a === 'placeholder' || !excluded(el))) out.push([a, v, String(el.className)]);
    }
  }
  return out;
}

module.exports = { payloadNamed, chineseLeft };
