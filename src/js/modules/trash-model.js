// uses: KS_UTIL
// Rules of the trash view: which kinds are listed and how, the tabs with their counts, the
// entries of a tab newest first, and the texts of a row and of the confirmations.
(function () {
  'use strict';

  var KINDS = [
    { kind: 'todo', name: '待办' }, { kind: 'memo', name: '笔记' }, { kind: 'goal', name: '打卡' },
    { kind: 'countdown', name: '纪念日' }, { kind: 'birthday', name: '生日' },
    { kind: 'themeLine', name: '主题线' }, { kind: 'course', name: '课程' }, { kind: 'quote', name: '投稿' },
  ];
  var TEXT_KINDS = { memo: true, quote: true };

  function kindName(kind) {
    for (var i = 0; i < KINDS.length; i++) if (KINDS[i].kind === kind) return KINDS[i].name;
    return '';
  }
  function withId(trash) {
    return (Array.isArray(trash) ? trash : []).filter(function (e) { return KS_UTIL.isPlainObject(e) && e.id != null && e.id !== ''; });
  }
  function listed(e) { return !!kindName(e.kind); }

  // "全部" counts every entry with an id, also kinds this view does not list.
  function tabs(trash) {
    var entries = withId(trash);
    var out = [{ key: 'all', name: '全部', count: entries.length }];
    KINDS.forEach(function (k) {
      var n = entries.filter(function (e) { return e.kind === k.kind; }).length;
      if (n) out.push({ key: k.kind, name: k.name, count: n });
    });
    return out;
  }
  // The tab to show: the current one while it still has entries, else "全部".
  function currentTab(trash, tab) {
    return tabs(trash).some(function (t) { return t.key === tab; }) ? tab : 'all';
  }

  function deletedAt(e) { return typeof e.deletedAt === 'number' && e.deletedAt > 0 ? e.deletedAt : 0; }
  function entriesOf(trash, tab) {
    return withId(trash)
      .filter(function (e) { return tab === 'all' ? listed(e) : e.kind === tab; })
      .sort(function (a, b) { return deletedAt(b) - deletedAt(a); });
  }

  function payloadOf(e) { return KS_UTIL.isPlainObject(e.payload) ? e.payload : {}; }
  function title(e) { return KS_UTIL.text(e.title) || KS_UTIL.text(payloadOf(e).title) || '(无标题)'; }
  function cardTitle(e) { return KS_UTIL.text(e.title) || KS_UTIL.text(payloadOf(e).title) || KS_UTIL.text(payloadOf(e).text) || '(无标题)'; }
  function cardBody(e) {
    var p = payloadOf(e);
    return (KS_UTIL.text(p.body) || KS_UTIL.text(p.text)).replace(/\s+/g, ' ').trim();
  }
  function deletedLabel(e) {
    var at = deletedAt(e);
    return '删除时间 ' + (at ? KS_UTIL.fmtDate(at) : '--');
  }
  // {text, warn}: a task says whether it was done; other kinds their name.
  function badge(e) {
    if (e.kind !== 'todo') return { text: kindName(e.kind), warn: false };
    return payloadOf(e).done === true ? { text: '已完成', warn: false } : { text: '未完成', warn: true };
  }

  function emptyTitle(tab) { return tab === 'all' ? '回收站是空的' : '回收站里没有' + kindName(tab); }
  function clearConfirm(tab, n) {
    var all = tab === 'all';
    return {
      title: all ? '清空回收站' : '清空' + kindName(tab),
      body: '这' + (all ? '批' : '一栏') + ' ' + n + ' 条会被永久删除，无法恢复。',
    };
  }
  function kindsOf(tab) { return tab === 'all' ? KINDS.map(function (k) { return k.kind; }) : [tab]; }

  window.KS_TRASH_MODEL = {
    KINDS: KINDS, TEXT_KINDS: TEXT_KINDS, kindName: kindName, tabs: tabs, currentTab: currentTab,
    entriesOf: entriesOf, title: title, cardTitle: cardTitle, cardBody: cardBody,
    deletedLabel: deletedLabel, badge: badge, emptyTitle: emptyTitle, clearConfirm: clearConfirm, kindsOf: kindsOf,
  };
})();
