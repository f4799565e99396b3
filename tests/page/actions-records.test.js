'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { STORE_SCRIPTS, ACTIONS_SCRIPTS, loadPage, plain } = require('./harness.js');

function open(payload, globals) {
  const initial = payload ? { kestrin_payload_v1: JSON.stringify(payload) } : {};
  const page = loadPage([...STORE_SCRIPTS, ...ACTIONS_SCRIPTS], { now: '2026-01-15T10:00:00', storage: { initial }, globals });
  const A = page.window.KS_ACTIONS;
  const S = page.window.KS_STORE;
  let commits = 0;
  S.subscribe(() => { commits++; });
  return { page, A, S, get: (f) => plain(S.read()[f]), commits: () => commits, now: page.clock.now() };
}

const withoutId = (r) => ({ ...r, id: '*' });
const traceOf = (get) => get('trace').map((t) => [t.type, t.text, t.refId]);

test('memos: create with trace, merge edits, pin as true-or-absent, delete to trash', () => {
  const { A, get, now, commits } = open({ memos: [{ id: 'm0', title: '旧', body: 'b', created: 1, folderRef: 'keep' }] });
  const memo = A.addMemo('  周会纪要 ', undefined);
  assert.deepEqual(get('memos')[0], { id: memo.id, title: '周会纪要', body: '', created: now });
  assert.deepEqual(traceOf(get), [['memo', '记了一条备忘录「周会纪要」', memo.id]]);
  assert.equal(A.addMemo(' ', 'body'), null);
  assert.equal(commits(), 1);

  A.updateMemo('m0', { title: '新', updated: now });
  assert.deepEqual(get('memos')[1], { id: 'm0', title: '新', body: 'b', created: 1, folderRef: 'keep', updated: now });

  A.toggleMemoPin('m0');
  assert.equal(get('memos')[1].pinned, true);
  A.toggleMemoPin('m0');
  assert.ok(!('pinned' in get('memos')[1]), 'unpinned removes the key');
  assert.equal(get('memos')[1].updated, now, 'pinning leaves updated alone');
  const before = commits();
  A.toggleMemoPin('missing');
  assert.equal(commits(), before);

  A.deleteMemo(memo.id);
  assert.deepEqual(get('memos').map((m) => m.id), ['m0']);
  assert.deepEqual([get('trash')[0].kind, get('trash')[0].title], ['memo', '周会纪要']);
});

test('goals: target rules and defaults', () => {
  const cases = [[undefined, 30], [0, 30], ['abc', 30], [5000, 3650], [-5, 1], ['12', 12], [21, 21]];
  const { A, get, now } = open();
  for (const [target, expected] of cases) assert.equal(A.addGoal({ name: 'g', target }).target, expected, String(target));
  assert.deepEqual(withoutId(plain(A.addGoal({ name: ' 早起 ', emoji: '⏰' }))), {
    id: '*', name: '早起', emoji: '⏰', target: 30, checkins: [], checkinLogs: [], created: now,
  });
  assert.equal(A.addGoal({ name: '  ' }), null);
  assert.equal(get('goals')[0].emoji, '⏰');
  assert.equal(get('goals')[1].emoji, '🔥');
});

test('toggleCheckin adds and removes only today; one trace entry per added check-in', () => {
  const { A, get } = open({
    goals: [{ id: 'g', name: '读书', checkins: ['2026-01-14'], icon: 'carried' }, { id: 'n', name: '' }],
  });
  assert.deepEqual(plain(A.toggleCheckin('g')), { ok: true, undone: false, date: '2026-01-15' });
  assert.deepEqual(get('goals')[0].checkins, ['2026-01-14', '2026-01-15']);
  assert.deepEqual(plain(A.toggleCheckin('g')), { ok: true, undone: true, date: '2026-01-15' });
  assert.deepEqual(get('goals')[0], { id: 'g', name: '读书', checkins: ['2026-01-14'], icon: 'carried' });
  assert.deepEqual(traceOf(get), [['checkin', '打卡：读书', 'g']]);

  A.toggleCheckin('n');
  assert.deepEqual(traceOf(get)[0], ['checkin', '打卡：', 'n']);
  assert.deepEqual(plain(A.toggleCheckin('missing')), { ok: false });
});

test('saveCheckinLog keeps one log per date, sorted, taking missing values from the old log', () => {
  const logs = [{ date: '2026-01-10', note: 'n10', image: 'i10', mood: 'carried' }, { date: '2026-01-03', note: '', image: '' }];
  const { A, get } = open({ goals: [{ id: 'g', name: '跑步', checkins: ['2026-01-10'], checkinLogs: logs }] });
  const cases = [
    [['g', '2026/01/10', 'x', null], false, logs],
    [['nope', '2026-01-10', 'x', null], false, logs],
    [['g', ' 2026-01-10 ', null, ''], true, [logs[1], { date: '2026-01-10', note: 'n10', image: '', mood: 'carried' }]],
    [['g', '2026-01-05', 'mid', undefined], true, [logs[1], { date: '2026-01-05', note: 'mid', image: '' },
      { date: '2026-01-10', note: 'n10', image: '', mood: 'carried' }]],
    [['g', '2026-01-10', '', 'p.png'], true, [logs[1], { date: '2026-01-05', note: 'mid', image: '' },
      { date: '2026-01-10', note: '', image: 'p.png', mood: 'carried' }]],
  ];
  for (const [args, result, expected] of cases) {
    assert.equal(A.saveCheckinLog(...args), result, JSON.stringify(args));
    assert.deepEqual(get('goals')[0].checkinLogs, expected, JSON.stringify(args));
  }
  assert.deepEqual(get('goals')[0].checkins, ['2026-01-10'], 'check-ins untouched');
});

test('deleteGoal reports whether it found the goal', () => {
  const { A, get } = open({ goals: [{ id: 'g', name: '冥想' }] });
  assert.equal(A.deleteGoal('x'), false);
  assert.equal(A.deleteGoal('g'), true);
  assert.deepEqual(get('goals'), []);
  assert.deepEqual([get('trash')[0].kind, get('trash')[0].title], ['goal', '冥想']);
});

test('anniversaries and birthdays are created with their own layouts', () => {
  const { A, get, now } = open();
  const cases = [
    ['anniversary', { title: ' 结婚纪念日 ', date: '2020-05-20', yearly: true, pinned: 1, lunar: true, remindDays: 0 },
      { id: '*', title: '结婚纪念日', date: '2020-05-20', note: '', repeat: 'yearly', pinned: true, created: now,
        calendar: 'lunar', remindDays: 0, remindTime: '09:00' }],
    ['anniversary', { title: '考试', note: '带证件', remindDays: -1, remindTime: '08:00' },
      { id: '*', title: '考试', date: '', note: '带证件', repeat: 'none', pinned: false, created: now }],
    ['anniversary', { title: '交车', remindDays: 3, remindTime: '20:00' },
      { id: '*', title: '交车', date: '', note: '', repeat: 'none', pinned: false, created: now,
        remindDays: 3, remindTime: '20:00' }],
    ['birthday', { title: ' 妈妈 ', date: '1965-08-02', lunar: 1, gender: 2, remind: true },
      { id: '*', person: '妈妈', date: '1965-08-02', gender: 2, lunar: true, remind: true, remindTime: '09:00',
        phone: '', created: now }],
  ];
  for (const [type, patch, expected] of cases) assert.deepEqual(withoutId(plain(A.addRecord(type, patch))), expected);
  assert.equal(get('countdowns').length, 3);
  assert.equal(get('birthdays').length, 1);
  assert.equal(A.addRecord('birthday', { title: ' ' }), null);
});

test('editing an anniversary switches off every optional key it does not send', () => {
  const stored = {
    id: 'a', title: '恋爱', date: '2019-02-14', note: '花', repeat: 'yearly', pinned: true, calendar: 'lunar',
    remindDays: 1, remindTime: '09:00', created: 5, photo: 'carried',
  };
  const { A, get } = open({ countdowns: [stored], birthdays: [{ id: 'b', person: '爸', phone: '1', extra: 1 }] });
  A.updateRecord('anniversary', 'a', { title: '恋爱纪念', calendar: 'lunar', repeat: 'yearly', pinned: null, note: null });
  assert.deepEqual(get('countdowns')[0], {
    id: 'a', title: '恋爱纪念', date: '2019-02-14', created: 5, photo: 'carried', calendar: 'lunar', repeat: 'yearly',
  });
  A.updateRecord('birthday', 'b', { phone: null, person: '爸爸' });
  assert.deepEqual(get('birthdays')[0], { id: 'b', person: '爸爸', extra: 1 });

  A.toggleCountdownPin('a');
  assert.equal(get('countdowns')[0].pinned, true);
  A.toggleCountdownPin('a');
  assert.ok(!('pinned' in get('countdowns')[0]));

  A.deleteRecord('anniversary', 'a');
  A.deleteRecord('birthday', 'b');
  A.deleteRecord('birthday', 'missing');
  assert.deepEqual(get('trash').map((e) => [e.kind, e.title]), [['birthday', '爸爸'], ['countdown', '恋爱纪念']]);
});

test('theme lines: create with trace, status changes, delete unlinks tasks for good', () => {
  const { A, get, now, commits } = open({
    todos: [{ id: 't1', title: 'a', themeLineId: 'other' }, { id: 't2', title: 'b' }],
  });
  const line = A.addThemeLine({ name: ' 学日语 ', color: '#112233', category: '' });
  assert.deepEqual(withoutId(plain(line)), {
    id: '*', name: '学日语', description: '', icon: '🚀', color: '#112233', category: '生活', status: 'active',
    start: '', end: '', created: now,
  });
  A.updateTodo('t2', { themeLineId: line.id });

  for (const [status, traced] of [['bogus', 0], ['done', 1], ['done', 1], ['paused', 1], ['done', 2]]) {
    A.setThemeLineStatus(line.id, status);
    assert.equal(get('trace').filter((t) => t.type === 'tl_done').length, traced, status);
  }
  assert.deepEqual(traceOf(get).at(-1), ['tl_new', '开启了新旅程「学日语」', line.id]);
  assert.deepEqual(traceOf(get)[0], ['tl_done', '完成了旅程「学日语」', line.id]);

  const before = commits();
  A.setThemeLineStatus('missing', 'done');
  A.setTlFilter('everything');
  assert.equal(commits(), before);
  A.setTlFilter('paused');
  assert.equal(get('tlFilter'), 'paused');

  A.deleteThemeLine(line.id);
  assert.deepEqual(get('themeLines'), []);
  assert.deepEqual(get('todos'), [{ id: 't1', title: 'a', themeLineId: 'other' }, { id: 't2', title: 'b' }]);
  assert.equal(A.restoreTrash(get('trash')[0].id).ok, true);
  assert.equal(get('themeLines')[0].id, line.id);
  assert.ok(!('themeLineId' in get('todos')[1]), 'restoring does not relink');
});

test('quote likes toggle per sentence; counters never go below zero', () => {
  const s = '路漫漫其修远兮';
  const cases = [
    [{}, {}, { [s]: 1 }, { [s]: true }],
    [{ [s]: 4 }, { [s]: true }, { [s]: 3 }, {}],
    [{}, { [s]: true }, { [s]: 0 }, {}],
    [{ [s]: 0 }, { [s]: true }, { [s]: 0 }, {}],
    [{ [s]: 2 }, { [s]: 'yes' }, { [s]: 3 }, { [s]: true }],
  ];
  for (const [likes, liked, expLikes, expLiked] of cases) {
    const { A, get } = open({ quoteLikes: likes, quoteLiked: { other: true, ...liked } });
    A.toggleQuoteLike(s);
    assert.deepEqual(get('quoteLikes'), expLikes);
    assert.deepEqual(get('quoteLiked'), { other: true, ...expLiked });
  }
  const { A, commits } = open();
  A.toggleQuoteLike('  ');
  A.addQuoteComment('x', ' ');
  assert.equal(commits(), 0);
});

test('quote comments append; submissions are created, rewritten whole and deleted with trace', () => {
  const { A, get, now } = open({ quoteComments: { a: [{ id: 'c0', text: '早', at: 1 }] } });
  A.addQuoteComment('a', ' 说得好 ');
  A.addQuoteComment('b', '同感');
  const comments = get('quoteComments');
  assert.deepEqual(comments.a.map((c) => c.text), ['早', '说得好']);
  assert.deepEqual(withoutId(comments.a[1]), { id: '*', text: '说得好', at: now });
  assert.equal(comments.b.length, 1);

  const quote = A.addUserQuote(' 行胜于言 ', '佚名');
  assert.deepEqual(withoutId(plain(quote)), { id: '*', text: '行胜于言', author: '佚名', at: now });
  assert.deepEqual(traceOf(get)[0], ['quote', '投稿了每日一句', quote.id]);
  assert.equal(A.addUserQuote('  '), null);

  A.updateTodo('x', {}); // any commit; the rewrite below must still keep the first moment
  assert.equal(A.updateUserQuote(quote.id, ' ', 'a'), false);
  assert.equal(A.updateUserQuote('missing', 'text', 'a'), false);
  assert.equal(A.updateUserQuote(quote.id, ' 知行合一 ', undefined), true);
  assert.deepEqual(get('userQuotes')[0], { id: quote.id, text: '知行合一', author: '', at: now });

  const long = '一二三四五六七八九十一二三四五六七八九十一二三四五';
  const q2 = A.addUserQuote(long, '');
  A.deleteUserQuote(q2.id);
  assert.equal(get('trash')[0].title, '一二三四五六七八九十一二三四五六七八九十…');
  assert.deepEqual(traceOf(get)[0], ['quote', '删掉了一条投稿', '']);
});

test('setTodoTags replaces only the project names', () => {
  const cases = [
    [{ nickname: '小林', todoTags: ['old'], projectStyles: { a: { icon: 1 } } }, [' 工作 ', '', null, 3, '学习'],
      { nickname: '小林', todoTags: ['工作', '3', '学习'], projectStyles: { a: { icon: 1 } } }],
    [null, ['家'], { ...open().S.defaults().mine, todoTags: ['家'] }],
  ];
  for (const [mine, tags, expected] of cases) {
    const { A, get } = open({ mine });
    A.setTodoTags(tags);
    assert.deepEqual(get('mine'), plain(expected));
  }
});

test('ensureInviteCode stores a changed code, keeps the counters and always claims it', () => {
  const posted = [];
  const cloud = (uid, api) => ({
    status: () => ({ uid }),
    inviteCodeFor: (id) => 'KESTRIN-' + id.toUpperCase().padEnd(8, 'X').slice(0, 8),
    api: api || ((...args) => { posted.push(args); return Promise.resolve({ ok: true }); }),
  });
  assert.equal(open().A.ensureInviteCode(), '', 'no cloud client');
  assert.equal(open(null, { KS_CLOUD: cloud('') }).A.ensureInviteCode(), '', 'no uid');

  const { A, get, commits } = open({ invite: { code: '', count: 3, days: 'x', note: 'kept' } }, { KS_CLOUD: cloud('ab12') });
  assert.equal(A.ensureInviteCode(), 'KESTRIN-AB12XXXX');
  assert.deepEqual(get('invite'), { code: 'KESTRIN-AB12XXXX', count: 3, days: 0, note: 'kept' });
  assert.equal(A.ensureInviteCode(), 'KESTRIN-AB12XXXX');
  assert.equal(commits(), 1, 'an unchanged code is not committed again');
  assert.deepEqual(posted.map((p) => plain(p)), [
    ['POST', '/invite/claim', { code: 'KESTRIN-AB12XXXX' }], ['POST', '/invite/claim', { code: 'KESTRIN-AB12XXXX' }],
  ]);

  for (const api of [() => { throw new Error('offline'); }, () => Promise.reject(new Error('500'))]) {
    const page = open(null, { KS_CLOUD: cloud('zz', api) });
    assert.equal(page.A.ensureInviteCode(), 'KESTRIN-ZZXXXXXX');
  }
});
