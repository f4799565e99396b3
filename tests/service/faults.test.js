'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startService } = require('./harness');

test('reads that fail unexpectedly give their database connection back', async (t) => {
  // Twice as many failing reads as connections: a lost connection per failure would leave none.
  const svc = await startService(['--db-pool', '2'], { env: { KESTRIN_TEST_READ_FAULTS: '4' } });
  t.after(() => svc.close());
  const { token } = await svc.anonymous();
  for (let i = 0; i < 4; i++) {
    const r = await svc.request('GET', '/auth/me', { token });
    assert.deepEqual([r.status, r.body.error], [500, 'INTERNAL']);
  }
  const answered = await Promise.race([
    svc.request('GET', '/auth/me', { token }),
    new Promise((resolve) => setTimeout(() => resolve({ status: 'no answer within 5 s' }), 5000)),
  ]);
  assert.equal(answered.status, 200);
  assert.equal(answered.body.uid !== undefined, true);
});
