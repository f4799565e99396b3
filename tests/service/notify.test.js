'use strict';
// The message center's service side: operator notices from the catalogue folder, personal
// messages with their limit and read state.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { startService } = require('./harness');
const { account, befriend, caller } = require('./social');

const DATA = path.resolve(__dirname, '../../service/data');

// A copy of the shipped catalogue folder with the given notices.json text.
function dataFolder(t, noticesText) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kestrin-notices-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  fs.cpSync(DATA, dir, { recursive: true });
  fs.writeFileSync(path.join(dir, 'notices.json'), noticesText);
  return dir;
}

test('notices come from the catalogue folder, newest first, inside their window', async (t) => {
  const now = Date.now();
  const notice = (id, timestamp, extra = {}) => ({ id, type: 'system', title: id, summary: '', content: ['一', 2, '二'], timestamp, route: '', ...extra });
  const notices = [
    notice('old', now - 5000),
    notice('new', now - 1000, { type: 'habit' }),
    notice('later', now, { from: now + 3600000 }),
    notice('over', now, { until: now - 1 }),
    { title: 'no id' },
  ];
  const svc = await startService(['--data', dataFolder(t, JSON.stringify({ notices }))]);
  t.after(() => svc.close());
  const anon = await svc.anonymous();
  const r = await svc.request('GET', '/notify/list', { token: anon.token });
  assert.deepEqual(r.body.items.map((i) => [i.id, i.type, i.content]), [['new', 'habit', ['一', '二']], ['old', 'system', ['一', '二']]]);
});

test('a broken notices file stops the start naming it', async (t) => {
  await assert.rejects(startService(['--data', dataFolder(t, '{"notices": [')]), /notices\.json/);
});

test('personal messages: limit, anonymous callers, read only by the recipient', async (t) => {
  const svc = await startService(['--limit', 'otp-ip-per-day=1000']);
  t.after(() => svc.close());
  const as = caller(svc);
  const me = await account(svc);
  const friends = [];
  for (let i = 0; i < 3; i++) {
    friends.push(await account(svc, `好友${i}`));
    await befriend(svc, friends[i], me);
  }
  const [, all] = await as(me, 'GET', '/notify/messages');
  assert.deepEqual(all.items.map((m) => [m.type, m.read]), [['friend_added', false], ['friend_added', false], ['friend_added', false]]);
  assert.deepEqual(Object.keys(all.items[0]).sort(), ['body', 'createdAt', 'id', 'read', 'title', 'type']);
  for (const [query, count] of [['?limit=2', 2], ['?limit=0', 1], ['?limit=x', 3], ['', 3]]) {
    assert.equal((await as(me, 'GET', `/notify/messages${query}`))[1].items.length, count, query);
  }
  const id = all.items[1].id;
  const [status, refused] = await as(friends[0], 'POST', `/notify/messages/${id}/read`);
  assert.deepEqual([status, refused.error], [404, 'MESSAGE_NOT_FOUND'], 'only the recipient marks it');
  for (let i = 0; i < 2; i++) assert.deepEqual(await as(me, 'POST', `/notify/messages/${id}/read`), [200, { ok: true }]);
  assert.deepEqual((await as(me, 'GET', '/notify/messages'))[1].items.map((m) => m.read), [false, true, false]);
  const anon = await svc.anonymous();
  assert.deepEqual(await as(anon, 'GET', '/notify/messages'), [200, { ok: true, items: [] }]);
});
