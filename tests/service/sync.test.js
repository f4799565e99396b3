'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startService } = require('./harness');

const put = (svc, token, body) => svc.request('PUT', '/sync/doc', { token, body });
const get = (svc, token, query = '') => svc.request('GET', '/sync/doc' + query, { token });

test('sync document', async (t) => {
  const svc = await startService(['--limit', 'anon-per-hour=1000']);
  t.after(() => svc.close());

  await t.test('a new identity has no document; a write comes back with its key order and unknown keys', async () => {
    const { token } = await svc.anonymous();
    const first = await get(svc, token);
    assert.deepEqual(first.body, { ok: true, data: null, updatedAt: 0 });
    const text = '{"updatedAt":123,"data":{"todos":[{"id":"x","title":"开会 \\"A\\"","q":1.5}],"zeta":null,"alpha":{"b":2,"a":1},"mine":{}}}';
    const before = Date.now();
    const w = await svc.request('PUT', '/sync/doc', { token, raw: text, headers: { 'Content-Type': 'application/json' } });
    assert.equal(w.status, 200);
    assert.equal(w.body.ok, true);
    assert.ok(w.body.updatedAt >= before && w.body.updatedAt <= Date.now(), 'service clock, not the client\'s 123');
    const r = await get(svc, token);
    assert.equal(r.text, `{"ok":true,"data":{"todos":[{"id":"x","title":"开会 \\"A\\"","q":1.5}],"zeta":null,"alpha":{"b":2,"a":1},"mine":{}},"updatedAt":${w.body.updatedAt}}`);
  });

  await t.test('a document that is not an object, or a body with wrong member types, is refused and nothing changes', async () => {
    const { token } = await svc.anonymous();
    const stored = (await put(svc, token, { updatedAt: 1, data: { keep: true } })).body.updatedAt;
    const cases = [
      [{ updatedAt: 1, data: [1, 2] }, 400, 'BAD_DOC'],
      [{ updatedAt: 1, data: 42 }, 400, 'BAD_DOC'],
      [{ updatedAt: 1, data: null }, 400, 'BAD_DOC'],
      [{ updatedAt: 1 }, 400, 'BAD_DOC'],
      [{ updatedAt: 'soon', data: {} }, 400, 'BAD_FIELD'],
      [{ baseUpdatedAt: '1', data: {} }, 400, 'BAD_FIELD'],
      [{ baseUpdatedAt: -1, data: {} }, 400, 'BAD_FIELD'],
      [[{ data: {} }], 400, 'BAD_BODY'],
      ['{"data":', 400, 'BAD_JSON'],
    ];
    for (const [body, status, error] of cases) {
      const r = await put(svc, token, body);
      assert.deepEqual([r.status, r.body.ok, r.body.error], [status, false, error], JSON.stringify(body));
      assert.match(r.body.message, /[\u4e00-\u9fff]/);
    }
    const after = await get(svc, token);
    assert.deepEqual([after.body.data, after.body.updatedAt], [{ keep: true }, stored]);
  });

  await t.test('tricky bodies: the data object is stored byte for byte and baseUpdatedAt is read wherever it stands', async () => {
    // [body, data stored]; BASE stands for the stored time (accepted) and WRONG for another (409).
    const cases = [
      [String.raw`{"data":{"path":"C:\\"},"baseUpdatedAt":BASE}`, String.raw`{"path":"C:\\"}`],
      [String.raw`{"data":{"path":"C:\\"},"baseUpdatedAt":WRONG}`, null],
      [String.raw`{"data":{"q":"say \"hi\"","r":"\\\"\\"},"baseUpdatedAt":BASE}`, String.raw`{"q":"say \"hi\"","r":"\\\"\\"}`],
      [String.raw`{"baseUpdatedAt":WRONG,"data":{"a":"\\"}}`, null],
      [String.raw`{"baseUpdatedAt":BASE,"data":{"a":"\\"}}`, String.raw`{"a":"\\"}`],
      [String.raw`{"note":"\"data\":{\"fake\":1}","data":{"real":true},"baseUpdatedAt":BASE}`, '{"real":true}'],
      [String.raw`{"meta":{"data":{"fake":1},"baseUpdatedAt":BASE},"data":{"data":{"inner":1}},"baseUpdatedAt":WRONG}`, null],
      [String.raw`{"meta":{"data":{"fake":1}},"data":{"data":{"inner":1}},"baseUpdatedAt":BASE}`, '{"data":{"inner":1}}'],
      [String.raw`{"data":{"first":1},"data":{"second":2},"baseUpdatedAt":WRONG,"baseUpdatedAt":BASE}`, '{"second":2}'],
      [String.raw`{"data":{"first":1},"baseUpdatedAt":BASE,"baseUpdatedAt":WRONG}`, null],
      [String.raw`{"d\u0061ta":{"k\u00e9":"\ud83d\ude00 \u5f00"},"base\u0055pdatedAt":BASE}`, String.raw`{"k\u00e9":"\ud83d\ude00 \u5f00"}`],
      ['{ "data" :\n { "a" : [ 1 , 2 ] ,"b":"日程"}\t, "baseUpdatedAt" : BASE }', '{ "a" : [ 1 , 2 ] ,"b":"日程"}'],
    ];
    for (const [template, stored] of cases) {
      const { token } = await svc.anonymous();
      const before = (await put(svc, token, { data: { seed: 1 } })).body.updatedAt;
      const raw = template.replaceAll('WRONG', String(before + 7)).replaceAll('BASE', String(before));
      const w = await svc.request('PUT', '/sync/doc', { token, raw, headers: { 'Content-Type': 'application/json' } });
      assert.equal(w.status, stored === null ? 409 : 200, template);
      const r = await get(svc, token);
      const expected = stored === null ? '{"seed":1}' : stored;
      assert.equal(r.text, `{"ok":true,"data":${expected},"updatedAt":${stored === null ? before : w.body.updatedAt}}`, template);
    }
  });

  await t.test('a document over 8 MB is refused with 413 in JSON', async () => {
    const { token } = await svc.anonymous();
    const big = { updatedAt: 1, data: { blob: 'x'.repeat(8 * 1024 * 1024) } };
    const r = await put(svc, token, big);
    assert.deepEqual([r.status, r.body.ok, r.body.error], [413, false, 'DOC_TOO_LARGE']);
    assert.deepEqual((await get(svc, token)).body.data, null);
  });

  await t.test('baseUpdatedAt: only a write based on the stored time is accepted', async () => {
    const { token } = await svc.anonymous();
    const cases = [
      // [base, expect status] — run in order against one document
      [5, 409], // no document yet, but the writer claims to have seen one
      [0, 200], // "I saw no document": creates it
      [0, 409], // a document exists now
      ['stored', 200],
      ['stored-1', 409],
      ['stored+1', 409], // a restored (older) document is not overwritten by a newer base either
      [undefined, 200], // without the member: last writer wins, as before
    ];
    let stored = 0;
    for (const [base, status] of cases) {
      const value = base === 'stored' ? stored : base === 'stored-1' ? stored - 1 : base === 'stored+1' ? stored + 1 : base;
      const body = { updatedAt: Date.now(), data: { step: String(base) } };
      if (value !== undefined) body.baseUpdatedAt = value;
      const r = await put(svc, token, body);
      assert.equal(r.status, status, `base ${base}`);
      if (status === 409) {
        assert.deepEqual([r.body.ok, r.body.error, r.body.updatedAt], [false, 'conflict', stored]);
        assert.match(r.body.message, /[\u4e00-\u9fff]/);
      } else {
        assert.ok(r.body.updatedAt > stored);
        stored = r.body.updatedAt;
      }
      const now = await get(svc, token);
      assert.equal(now.body.updatedAt, stored);
    }
  });

  await t.test('two writers racing with the same base: exactly one wins, the loser retries on the new base', async () => {
    const { token } = await svc.anonymous();
    const base = (await put(svc, token, { data: { memos: [], todos: [] } })).body.updatedAt;
    for (let round = 0; round < 5; round++) {
      const current = (await get(svc, token)).body;
      const writers = ['A', 'B'].map((who) =>
        put(svc, token, { baseUpdatedAt: current.updatedAt, data: { ...current.data, [`by${who}`]: round } }));
      const results = await Promise.all(writers);
      const statuses = results.map((r) => r.status).sort();
      assert.deepEqual(statuses, [200, 409], `round ${round}`);
      const loser = results.find((r) => r.status === 409).body;
      const winner = results.find((r) => r.status === 200).body;
      assert.equal(loser.updatedAt, winner.updatedAt);
      // The loser pulls, merges and writes on the new base: both edits survive.
      const fresh = (await get(svc, token)).body;
      const loserName = results[0].status === 409 ? 'A' : 'B';
      const retry = await put(svc, token, { baseUpdatedAt: fresh.updatedAt, data: { ...fresh.data, [`by${loserName}`]: round } });
      assert.equal(retry.status, 200);
      const final = (await get(svc, token)).body.data;
      assert.deepEqual([final.byA, final.byB], [round, round]);
    }
    assert.ok(base > 0);
  });

  await t.test('since: an unchanged document is answered without its data, a changed one in full', async () => {
    const { token } = await svc.anonymous();
    assert.deepEqual((await get(svc, token, '?since=0')).body, { ok: true, data: null, updatedAt: 0, unchanged: true });
    const stamp = (await put(svc, token, { data: { big: 'y'.repeat(5000) } })).body.updatedAt;
    const same = await get(svc, token, `?since=${stamp}`);
    assert.equal(same.text, `{"ok":true,"data":null,"updatedAt":${stamp},"unchanged":true}`);
    for (const since of [0, stamp - 1, stamp + 1]) {
      const changed = await get(svc, token, `?since=${since}`);
      assert.deepEqual([changed.body.data.big.length, changed.body.updatedAt, changed.body.unchanged], [5000, stamp, undefined]);
    }
    for (const bad of ['abc', '-1', '1e3', '']) {
      const r = await get(svc, token, `?since=${bad}`);
      assert.deepEqual([r.status, r.body.error], [400, 'BAD_QUERY'], bad);
    }
  });

  await t.test('documents belong to their identity', async () => {
    const a = await svc.anonymous();
    const b = await svc.anonymous();
    await put(svc, a.token, { data: { owner: 'a' } });
    assert.equal((await get(svc, b.token)).body.data, null);
  });
});

test('updatedAt strictly increases when every write lands in the same millisecond', async (t) => {
  const T = 1797000000000;
  const svc = await startService(['--fixed-clock', String(T)]);
  t.after(() => svc.close());
  const { token } = await svc.anonymous();
  const stamps = [(await put(svc, token, { baseUpdatedAt: 0, data: { n: 0 } })).body.updatedAt];
  assert.equal(stamps[0], T);
  // Each way of writing: no base (upsert), and a base equal to the stored time (conditional update).
  for (let i = 1; i < 4; i++) stamps.push((await put(svc, token, { data: { n: i } })).body.updatedAt);
  for (let i = 4; i < 7; i++) stamps.push((await put(svc, token, { baseUpdatedAt: stamps.at(-1), data: { n: i } })).body.updatedAt);
  const parallel = await Promise.all([1, 2, 3, 4].map((p) => put(svc, token, { data: { p } })));
  stamps.push(...parallel.map((r) => r.body.updatedAt).sort((a, b) => a - b));
  assert.deepEqual(stamps, Array.from({ length: 11 }, (_, i) => T + i));
  assert.equal((await get(svc, token)).body.updatedAt, T + 10);
});

test('an acknowledged write survives a killed service', async (t) => {
  const svc = await startService();
  t.after(() => svc.close());
  const { token } = await svc.anonymous();
  const acks = [];
  for (let i = 0; i < 5; i++) acks.push((await put(svc, token, { data: { version: i, text: '不会丢'.repeat(100) } })).body.updatedAt);
  await svc.stop('SIGKILL');
  await svc.start();
  const r = await get(svc, token);
  assert.equal(r.body.data.version, 4);
  assert.equal(r.body.updatedAt, acks[4]);
  // The token survives too, and the next write still moves forward.
  assert.ok((await put(svc, token, { data: { version: 5 } })).body.updatedAt > acks[4]);
});
