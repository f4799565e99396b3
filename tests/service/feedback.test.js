'use strict';
// POST /feedback/submit on the real service: stored with the uid behind the token, unknown
// kinds as "other", texts cut at 2000 and 200 characters, empty text refused, 20 a day.
const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const { startService } = require('./harness');

// The stored rows, read straight from the database the service writes.
function rows(svc, uid) {
  const sql = `SELECT kind, length(text), length(contact), text FROM feedback WHERE uid = '${uid}' ORDER BY id`;
  const out = svc.database.startsWith('sqlite:')
    ? execFileSync('sqlite3', ['-separator', '\t', svc.database.slice('sqlite:'.length), sql], { encoding: 'utf8' })
    : execFileSync('psql', ['-qAt', '-F', '\t', '-d', svc.database, '-c', sql], { encoding: 'utf8' });
  return out.trim() ? out.trim().split('\n').map((l) => l.split('\t')) : [];
}

test('feedback', async (t) => {
  const svc = await startService(['--limit', 'feedback-per-day=3']);
  t.after(() => svc.close());
  const send = (token, body) => svc.request('POST', '/feedback/submit', { token, body });

  await t.test('stored with the sender\'s uid; kinds and lengths as the rules say', async () => {
    const me = await svc.anonymous();
    const long = '意'.repeat(2100);
    const table = [
      [{ kind: 'bug', text: '  导出失败  ', contact: ' a@b.c ' }, ['bug', '4', '5', '导出失败']],
      [{ kind: 'constructor', text: long, contact: 'c'.repeat(300) }, ['other', '2000', '200', '意'.repeat(2000)]],
      [{ kind: 7, text: 'x' }, ['other', '1', '0', 'x']],
    ];
    for (const [body] of table) {
      const r = await send(me.token, body);
      assert.deepEqual([r.status, r.body], [200, { ok: true }], JSON.stringify(body).slice(0, 40));
    }
    assert.deepEqual(rows(svc, me.uid), table.map((c) => c[1]));
  });

  await t.test('refusals: no token, empty text, the daily limit', async () => {
    const none = await svc.request('POST', '/feedback/submit', { body: { kind: 'bug', text: 'x' } });
    assert.equal(none.status, 401);
    const me = await svc.anonymous();
    const empty = await send(me.token, { kind: 'bug', text: '   ', contact: '' });
    assert.deepEqual([empty.status, empty.body.ok, empty.body.error], [400, false, 'EMPTY_FEEDBACK']);
    for (let i = 0; i < 3; i++) assert.equal((await send(me.token, { kind: 'feature', text: 'n' + i })).status, 200);
    const over = await send(me.token, { kind: 'feature', text: 'one more' });
    assert.deepEqual([over.status, over.body.ok, over.body.error], [429, false, 'FEEDBACK_LIMIT']);
    assert.equal(rows(svc, me.uid).length, 3);
    const other = await svc.anonymous();
    assert.equal((await send(other.token, { kind: 'other', text: 'mine' })).status, 200, 'the limit is per identity');
  });
});
