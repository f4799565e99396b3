// uses: KS_UTIL
// Rules of the data export: candidate rows of tasks, notes and anniversaries under the
// filters, their order, the selection, and the CSV file.
(function () {
  'use strict';

  var KIND_NAMES = { todo: '任务', memo: '笔记', countdown: '纪念日' };
  var HEADER = ['类型', '标题', '日期', '时刻', '状态', '标签', '备注'];

  function initialFilter() {
    return { done: 'all', list: 'all', from: '', to: '', tag: 'all', sort: 'manual', kind: 'all', kw: '' };
  }

  function records(list) {
    return (Array.isArray(list) ? list : []).filter(function (r) { return KS_UTIL.isPlainObject(r) && r.id != null && r.id !== ''; });
  }
  function createdDate(ts) { return typeof ts === 'number' && ts > 0 ? KS_UTIL.fmtDate(ts) : ''; }

  function taskRow(t) {
    return { key: 'todo:' + t.id, kind: 'todo', title: KS_UTIL.text(t.title) || '(无标题)', date: KS_UTIL.text(t.date), time: KS_UTIL.text(t.time),
      status: t.done === true ? '已完成' : '未完成', tag: KS_UTIL.text(t.tag), note: KS_UTIL.text(t.note), src: t };
  }
  function memoRow(m) {
    return { key: 'memo:' + m.id, kind: 'memo', title: KS_UTIL.text(m.title) || '(无标题)', date: createdDate(m.created), time: '',
      status: '笔记', tag: '', note: KS_UTIL.text(m.body).replace(/\s+/g, ' ').trim(), src: m };
  }
  function countdownRow(c) {
    return { key: 'countdown:' + c.id, kind: 'countdown', title: KS_UTIL.text(c.title) || '(无标题)', date: KS_UTIL.text(c.date), time: '',
      status: '纪念日', tag: '', note: KS_UTIL.text(c.note), src: c };
  }

  // Every distinct non-empty trimmed tag of any task, in character-code order.
  function tags(todos) {
    var seen = {};
    records(todos).forEach(function (t) { var s = KS_UTIL.text(t.tag).trim(); if (s) seen[s] = true; });
    return Object.keys(seen).sort(function (a, b) { return a < b ? -1 : a > b ? 1 : 0; });
  }

  function inRange(date, f) {
    if (!f.from && !f.to) return true;
    if (!date) return false;
    return !(f.from && date < f.from) && !(f.to && date > f.to);
  }
  function hasKeyword(f, texts) {
    return !f.kw || texts.some(function (s) { return KS_UTIL.text(s).toLowerCase().indexOf(f.kw) !== -1; });
  }
  function keepTask(t, f, today) {
    if (f.done === 'done' && t.done !== true) return false;
    if (f.done === 'undone' && t.done === true) return false;
    if (f.list === 'inbox' && KS_UTIL.text(t.tag).trim()) return false;
    if (f.list === 'today' && KS_UTIL.text(t.date) !== today) return false;
    if (f.tag !== 'all' && KS_UTIL.text(t.tag).trim() !== f.tag) return false;
    return inRange(KS_UTIL.text(t.date), f) && hasKeyword(f, [t.title, t.note]);
  }

  var collator = null;
  function zhCompare(a, b) {
    if (!collator) collator = new Intl.Collator('zh-Hans-CN');
    return collator.compare(a, b);
  }
  function qRank(t) { var q = Number(t.q); return q ? q : 9; }
  var TASK_ORDER = {
    manual: function (a, b) { return (Number(b.src.created) || 0) - (Number(a.src.created) || 0); },
    time: function (a, b) { var x = a.date + a.time, y = b.date + b.time; return x < y ? -1 : x > y ? 1 : 0; },
    title: function (a, b) { return zhCompare(a.title, b.title); },
    priority: function (a, b) { return qRank(a.src) - qRank(b.src); },
  };
  function byDateDesc(a, b) { return a.date < b.date ? 1 : a.date > b.date ? -1 : 0; }

  // The candidate rows in list order: tasks (by the sort mode), notes, anniversaries.
  function candidates(payload, f, today) {
    var p = payload || {};
    var out = [];
    if (f.kind === 'all' || f.kind === 'todo') {
      out = out.concat(records(p.todos).filter(function (t) { return keepTask(t, f, today); }).map(taskRow)
        .sort(TASK_ORDER[f.sort] || TASK_ORDER.manual));
    }
    if (f.kind === 'all' || f.kind === 'memo') {
      out = out.concat(records(p.memos).map(memoRow).filter(function (r) {
        return inRange(r.date, f) && hasKeyword(f, [r.src.title, r.src.body]);
      }).sort(byDateDesc));
    }
    if (f.kind === 'all' || f.kind === 'countdown') {
      out = out.concat(records(p.countdowns).map(countdownRow).filter(function (r) {
        return inRange(r.date, f) && hasKeyword(f, [r.src.title, r.src.note]);
      }).sort(byDateDesc));
    }
    return out;
  }

  // ---------- selection: until touched, every candidate counts as picked ----------
  function newSelection() { return { touched: false, picked: new Set() }; }
  function isPicked(sel, key) { return !sel.touched || sel.picked.has(key); }
  function toggle(sel, rows, key) {
    if (!sel.touched) {
      sel.touched = true;
      sel.picked = new Set(rows.map(function (r) { return r.key; }));
    }
    if (sel.picked.has(key)) sel.picked.delete(key); else sel.picked.add(key);
  }
  function selectAll(sel, rows) {
    var all = rows.length > 0 && rows.every(function (r) { return isPicked(sel, r.key); });
    if (!sel.touched) sel.picked = new Set();
    sel.touched = true;
    if (all) sel.picked = new Set();
    else rows.forEach(function (r) { sel.picked.add(r.key); });
  }
  function pickedRows(sel, rows) { return rows.filter(function (r) { return isPicked(sel, r.key); }); }

  // ---------- file ----------
  function fileName(today) { return 'kestrin-export-' + today + '.csv'; }
  function csvText(rows) {
    return KS_UTIL.csv([HEADER].concat(rows.map(function (r) {
      return [KIND_NAMES[r.kind], r.title, r.date, r.time, r.status, r.tag, r.note];
    })));
  }

  window.KS_EXPORT_MODEL = {
    KIND_NAMES: KIND_NAMES, initialFilter: initialFilter, tags: tags, candidates: candidates,
    newSelection: newSelection, isPicked: isPicked, toggle: toggle, selectAll: selectAll, pickedRows: pickedRows,
    fileName: fileName, csvText: csvText,
  };
})();
