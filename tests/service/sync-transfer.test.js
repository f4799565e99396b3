// A sync write is read where it lies in the request body when the body arrives with its length,
// and from a copy when it arrives in chunks; documents above a megabyte get parsers of their own.
// Each way must store the very bytes sent.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const http = require('node:http');
const { startService } = require('./harness');

// PUT with the body in two writes and no Content-Length: sent chunked.
function putChunked(svc, token, text) {
  return new Promise((resolve, reject) => {
    const req = http.request(svc.base + '/sync/doc', {
      method: 'PUT', headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
    }, (res) => {
      let reply = '';
      res.setEncoding('utf8');
      res.on('data', (d) => (reply += d));
      res.on('end', () => resolve({ status: res.statusCode, body: JSON.parse(reply) }));
    });
    req.on('error', reject);
    const half = Math.floor(text.length / 2);
    req.write(text.slice(0, half));
    req.end(text.slice(half));
  });
}

test('sync writes by length and in chunks, small and above a megabyte, are stored byte for byte', async (t) => {
  const svc = await startService();
  t.after(() => svc.close());
  const doc = (bytes) => `{ "note" : "a\\\\\\"b",  "fill":"${'字'.repeat(Math.ceil(bytes / 3))}" ,"z":[1, 2.5]}`;
  const cases = [
    ['small, by length', doc(100), false],
    ['small, chunked', doc(100), true],
    ['2 MB, by length', doc(2 << 20), false],
    ['2 MB, chunked', doc(2 << 20), true],
  ];
  for (const [name, data, chunked] of cases) {
    const { token } = await svc.anonymous();
    const text = `{"baseUpdatedAt":0,"data":${data},"updatedAt":5}`;
    const w = chunked ? await putChunked(svc, token, text)
      : await svc.request('PUT', '/sync/doc', { token, raw: text, headers: { 'Content-Type': 'application/json' } });
    assert.equal(w.status, 200, name);
    const r = await svc.request('GET', '/sync/doc', { token, headers: { 'Accept-Encoding': 'identity' } });
    assert.equal(r.text, `{"ok":true,"data":${data},"updatedAt":${w.body.updatedAt}}`, name);
    const stale = await svc.request('PUT', '/sync/doc', { token, raw: text, headers: { 'Content-Type': 'application/json' } });
    assert.equal(stale.status, 409, `${name}: baseUpdatedAt was read`);
  }
});
