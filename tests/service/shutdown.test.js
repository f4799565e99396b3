// A stop signal while the clean-up is deleting: the service waits for it, exits 0, and the
// database is whole for the next start. Run under ThreadSanitizer by scripts/test-sanitized.sh.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startService } = require('./harness');

test('SIGTERM while housekeeping removes idle identities stops cleanly and loses nothing', async (t) => {
  const T = 1797000000000;
  const later = T + 200 * 86400000;
  const limits = ['--limit', 'anon-per-hour=100000', '--limit', 'anon-per-day=100000'];
  const svc = await startService(['--fixed-clock', String(T), ...limits]);
  t.after(() => svc.close());
  const idle = [];
  for (let i = 0; i < 8; i++) idle.push(...(await Promise.all(Array.from({ length: 50 }, () => svc.anonymous()))));
  const account = await svc.signInByCode('13900000000');
  await svc.request('PUT', '/sync/doc', { token: account.token, body: { data: { kept: true } } });
  assert.equal(await (svc.stop('SIGTERM'), svc.exited), 0);

  // The first clean-up pass starts with the service: stop it as soon as it listens.
  svc.args = ['--fixed-clock', String(later), ...limits];
  await svc.start();
  assert.equal(await (svc.stop('SIGTERM'), svc.exited), 0, 'exits cleanly mid clean-up:\n' + svc.log);
  assert.match(svc.log, /\[housekeeping\] removed 0 unreferenced pictures and 400 idle anonymous identities/,
    'the pass under way was finished, not cut off');

  await svc.start();
  const me = async (token) => (await svc.request('GET', '/auth/me', { token })).status;
  assert.deepEqual([await me(idle[0].token), await me(idle.at(-1).token), await me(account.token)], [401, 401, 200]);
  const doc = await svc.request('GET', '/sync/doc', { token: account.token });
  assert.deepEqual(doc.body.data, { kept: true });
});
