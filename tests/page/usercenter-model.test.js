'use strict';
// User center rules: the dock edits, what my info shows of an identity, the support rows and
// the policy and FAQ texts.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage, plain } = require('./harness.js');

const page = loadPage(['js/modules/usercenter-model.js']);
const M = page.window.KS_USERCENTER_MODEL;

test('dock edits: remove keeps one, add appends once, move before or after a row', () => {
  assert.deepEqual(plain(M.removeFromDock(['todo'], 'todo')), { ok: false, ids: ['todo'] });
  assert.deepEqual(plain(M.removeFromDock(['todo', 'memo'], 'todo')), { ok: true, ids: ['memo'] });
  assert.deepEqual(plain(M.addToDock(['todo'], 'countdown')), ['todo', 'countdown']);
  assert.deepEqual(plain(M.addToDock(['todo', 'countdown'], 'countdown')), ['todo', 'countdown']);
  const ids = ['a', 'b', 'c', 'd'];
  for (const [id, target, after, want] of [
    ['a', 'd', true, 'b,c,d,a'],
    ['a', 'd', false, 'b,c,a,d'],
    ['d', 'a', false, 'd,a,b,c'],
    ['b', 'c', true, 'a,c,b,d'],
    ['b', 'b', true, 'a,b,c,d'],
    ['x', 'a', true, 'a,b,c,d'],
  ]) assert.equal(M.moveInDock(ids, id, target, after).join(), want, `${id} ${after ? 'after' : 'before'} ${target}`);
  const list = M.modules([{ id: 'todo', label: '清单', icon: 'list' }, { id: 'pomodoro', label: '番茄', icon: 'clock' },
    { id: 'countdown', label: '纪念日', icon: 'cake' }]);
  assert.deepEqual(plain(list.map((m) => m.name)), ['清单', '番茄钟', '纪念日']);
  assert.deepEqual(plain(M.unusedModules(list, ['todo', 'pomodoro']).map((m) => m.id)), ['countdown']);
  assert.deepEqual(plain(M.moduleInfo(list, 'other')), { id: 'other', name: 'other', icon: 'grid' });
});

test('identity: signed out never shows the synced record; signed in falls back field by field', () => {
  const short = (uid) => 'S-' + uid;
  const mask = (p) => p.slice(0, 3) + '****' + p.slice(-4);
  const date = (ms) => 'D' + ms;
  const mine = { nickname: ' 旧 ', shortId: '111', phoneMasked: '139****0000', avatar: '/a.png' };
  const out = M.identity(false, { uid: 'u1', phone: '13800001111', createdAt: 5, hasPassword: true }, mine, short, mask, date);
  assert.deepEqual([out.name, out.shortId, out.created, out.phone, out.avatar, out.hasPassword, out.phoneKnown],
    ['未登录', '—', '—', '未绑定', '', false, false]);
  const cases = [
    // profile, mine, [name, shortId, phone, created]
    [{ uid: 'u1', phone: '13800001111', createdAt: 5 }, mine, ['旧', '111', '138****1111', 'D5']],
    [{ uid: 'u1' }, {}, ['已登录', 'S-u1', '未绑定', '—']],
    [{ uid: 'u1' }, { phoneMasked: '139****0000' }, ['已登录', 'S-u1', '139****0000', '—']],
    [null, {}, ['已登录', '—', '未绑定', '—']],
  ];
  for (const [profile, m, want] of cases) {
    const r = M.identity(true, profile, m, short, mask, date);
    assert.deepEqual([r.name, r.shortId, r.phone, r.created], want, JSON.stringify([profile, m]));
  }
});

test('support rows only with a value; policy and FAQ texts', () => {
  assert.deepEqual(plain(M.supportRows({ phone: ' 400 800 ', siteUrl: '', qq: null })), [{ key: 'phone', label: '电话', value: '400 800' }]);
  assert.equal(M.supportRows({ siteUrl: 'https://x', phone: '1', qq: '2', workTime: '9-18' }).length, 4);
  assert.equal(M.telAddress('400 800 1234'), 'tel:4008001234');
  assert.deepEqual(plain(M.policy('privacy', { privacyBody: ' 第一段 \n\n  第二段\r\n' })), { title: '隐私政策', lines: ['第一段', '第二段'] });
  assert.deepEqual(plain(M.policy('terms', { termsTitle: '协议', termsBody: '  ' })), { title: '协议', lines: [] });
  assert.deepEqual(plain(M.faqEntries({ faq: [{ id: 1, q: ' 问 ', a: ' 答 ' }, { q: '  ' }, null] })), [{ id: '1', q: '问', a: '答' }]);
  for (const legal of [null, {}, { faq: [{ q: '' }] }, { faq: 'x' }]) {
    assert.deepEqual(plain(M.faqEntries(legal).map((e) => e.q)), ['数据会丢吗？', '断网还能用吗？', '忘了密码怎么办？']);
  }
  assert.equal(M.sliderFill(15, 12, 18), 50);
});
