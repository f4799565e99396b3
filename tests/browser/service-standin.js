'use strict';
// A stand-in for the account service behind the page's real cloud client: page.route answers
// the paths a test names (a reply, optionally late, or 'abort'), an anonymous identity unless
// '*' is 'abort', and refuses everything else.
const BASE = 'http://127.0.0.1:9/api';
const IDENTITY = {
  'POST /auth/anonymous': { ok: true, token: 'kst_standin', uid: 'u_standin', type: 'anon' },
  'GET /auth/me': { ok: true, uid: 'u_standin', type: 'anon', username: null, phone: null },
};

function serviceRoute(ownReplies, seen = []) {
  const replies = ownReplies['*'] === 'abort' ? ownReplies : { ...IDENTITY, ...ownReplies };
  return {
    match: BASE + '/**',
    handler: async (route) => {
      const req = route.request();
      const url = new URL(req.url());
      const key = req.method() + ' ' + url.pathname.replace(/^\/api/, '') + url.search;
      seen.push({ key, body: req.postData(), headers: req.headers() });
      const entry = replies[key] ?? replies[key.replace(/\?.*$/, '')];
      const r = typeof entry === 'function' ? await entry(seen) : entry;
      if (r === 'abort' || r === undefined && replies['*'] === 'abort') return route.abort();
      const { delayMs = 0, body = { ok: false, error: 'NOT_HERE' } } = r && r.body !== undefined ? r : { body: r };
      if (delayMs) await new Promise((resolve) => setTimeout(resolve, delayMs));
      await route.fulfill({ status: 200, contentType: 'application/json', headers: { 'access-control-allow-origin': '*' }, body: JSON.stringify(body ?? { ok: false }) }).catch(() => {});
    },
  };
}

module.exports = { BASE, serviceRoute };
