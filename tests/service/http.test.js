'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const zlib = require('node:zlib');
const http = require('node:http');
const { startService } = require('./harness');

// A request through node's http module, which leaves compressed bodies and odd paths alone.
function rawRequest(svc, method, path, headers = {}, body) {
  const url = new URL(svc.origin);
  return new Promise((resolve, reject) => {
    const req = http.request({ host: url.hostname, port: url.port, method, path, headers }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
    });
    req.on('error', reject);
    req.end(body);
  });
}

test('HTTP conventions', async (t) => {
  const svc = await startService(['--cors-origin', 'kestrin://app', '--cors-origin', 'http://localhost']);
  t.after(() => svc.close());
  const anon = await svc.anonymous();

  await t.test('every refusal is a JSON object with ok false, a machine code and a Chinese message', async () => {
    const cases = [
      ['GET', '/nope', undefined, 404, 'NOT_FOUND'],
      ['GET', '/auth/login', undefined, 405, 'METHOD_NOT_ALLOWED'],
      ['DELETE', '/sync/doc', undefined, 405, 'METHOD_NOT_ALLOWED'],
      ['PUT', '/auth/anonymous', '{}', 405, 'METHOD_NOT_ALLOWED'],
      ['POST', '/auth/otp/send', 'phone=1', 400, 'BAD_JSON'],
      ['POST', '/auth/otp/send', '"13800138000"', 400, 'BAD_BODY'],
      ['POST', '/auth/otp/send', '[]', 400, 'BAD_BODY'],
      ['POST', '/auth/login', JSON.stringify({ username: 'a', password: 'p'.repeat(70 * 1024) }), 413, 'PAYLOAD_TOO_LARGE'],
      ['POST', '/upload/avatar', 'x'.repeat(9 * 1024 * 1024), 413, 'PAYLOAD_TOO_LARGE'],
      ['BREW', '/sync/doc', undefined, 400, 'BAD_REQUEST'],
    ];
    for (const [method, path, body, status, error] of cases) {
      const r = await rawRequest(svc, method, '/api' + path, { 'Content-Type': 'application/json', Origin: 'kestrin://app' }, body);
      assert.equal(r.status, status, `${method} ${path}`);
      assert.equal(r.headers['content-type'], 'application/json; charset=utf-8', `${method} ${path}`);
      const json = JSON.parse(r.body.toString('utf8'));
      assert.deepEqual([json.ok, json.error], [false, error], `${method} ${path}`);
      assert.match(json.message, /[\u4e00-\u9fff]/);
      // A method no page can send is refused before its headers are read.
      if (method !== 'BREW') assert.equal(r.headers['access-control-allow-origin'], 'kestrin://app', `${method} ${path}`);
    }
  });

  await t.test('the API answers under /api and at the root alike', async () => {
    for (const prefix of ['/api', '']) {
      const r = await rawRequest(svc, 'GET', prefix + '/auth/me', { Authorization: `Bearer ${anon.token}` });
      assert.equal(JSON.parse(r.body).uid, anon.uid, prefix || 'root');
    }
  });

  await t.test('CORS: preflights name the methods and headers the pages use; only listed origins are allowed', async () => {
    const cases = [
      ['kestrin://app', 'kestrin://app'],
      ['http://localhost:5173', 'http://localhost:5173'],
      ['https://evil.example', undefined],
      ['kestrin://app.evil', undefined],
    ];
    for (const [origin, allowed] of cases) {
      const pre = await rawRequest(svc, 'OPTIONS', '/api/sync/doc', {
        Origin: origin, 'Access-Control-Request-Method': 'PUT', 'Access-Control-Request-Headers': 'authorization,content-type',
      });
      assert.equal(pre.status, 204);
      assert.equal(pre.headers['access-control-allow-origin'], allowed, origin);
      assert.equal(pre.headers['access-control-allow-methods'], 'GET, POST, PUT, OPTIONS');
      assert.equal(pre.headers['access-control-allow-headers'], 'Authorization, Content-Type, X-Device-Id');
      assert.equal(pre.headers.vary, 'Origin');
      assert.equal(pre.headers['access-control-allow-credentials'], undefined);
      const static_ = await rawRequest(svc, 'GET', '/static/brand/logo.svg', { Origin: origin });
      assert.equal(static_.headers['access-control-allow-origin'], allowed, 'static ' + origin);
    }
  });

  await t.test('large replies are compressed by what the client accepts; small ones are not', async () => {
    const doc = { todos: Array.from({ length: 300 }, (_, i) => ({ id: `t${i}`, title: `任务 ${i}`, done: false })) };
    await svc.request('PUT', '/sync/doc', { token: anon.token, body: { data: doc } });
    const auth = { Authorization: `Bearer ${anon.token}` };
    const decoders = { br: zlib.brotliDecompressSync, gzip: zlib.gunzipSync };
    for (const [accept, coding] of [['gzip, deflate, br', 'br'], ['gzip', 'gzip'], ['identity', undefined]]) {
      const r = await rawRequest(svc, 'GET', '/api/sync/doc', { ...auth, 'Accept-Encoding': accept });
      assert.equal(r.headers['content-encoding'], coding, accept);
      const text = (coding ? decoders[coding](r.body) : r.body).toString('utf8');
      assert.deepEqual(JSON.parse(text).data, doc);
    }
    const small = await rawRequest(svc, 'GET', '/api/auth/me', { ...auth, 'Accept-Encoding': 'br, gzip' });
    assert.equal(small.headers['content-encoding'], undefined);
  });

  await t.test('asset paths with traversal or encoded separators are not found, never read from elsewhere', async () => {
    const paths = [
      '/static/../CMakeLists.txt',
      '/static/%2e%2e/CMakeLists.txt',
      '/static/brand/..%2f..%2fCMakeLists.txt',
      '/static/brand%2flogo.svg%00.png',
      '/static/.hidden',
      '/static/brand/logo.exe',
      '/uploads/avatar/..%2f..%2fetc%2fpasswd',
      '/uploads/avatar/%2e%2e',
      '/api/sync/doc/..%2f..%2fauth%2fme',
    ];
    for (const p of paths) {
      const r = await rawRequest(svc, 'GET', p, { Authorization: `Bearer ${anon.token}` });
      assert.equal(r.status, 404, p);
      assert.equal(JSON.parse(r.body).ok, false, p);
    }
    const logo = await rawRequest(svc, 'GET', '/static/brand/logo.svg');
    assert.deepEqual([logo.status, logo.headers['content-type'], logo.headers['x-content-type-options']], [200, 'image/svg+xml', 'nosniff']);
  });
});
