// Accounts and friendships for the friends, sharing and message tests.
'use strict';
const { newPhone } = require('./harness');

// A signed-in account with its derived ids; nickname goes into its synced profile.
async function account(svc, nickname) {
  const phone = newPhone();
  const { token, uid } = await svc.signInByCode(phone);
  const me = (await svc.request('GET', '/auth/me', { token })).body;
  const who = { token, uid, phone, code: me.friendCode, shortId: me.shortId };
  if (nickname) await svc.request('PUT', '/sync/doc', { token, body: { data: { mine: { nickname, avatar: '/uploads/avatar/x.png' } } } });
  return who;
}

async function befriend(svc, a, b) {
  const r = await svc.request('POST', '/invite/bind', { token: a.token, body: { code: b.code } });
  if (!r.body?.bound) throw new Error('bind failed: ' + r.text);
}

// A POST or GET as this person; returns [status, body].
function caller(svc) {
  return async (who, method, path, body) => {
    const r = await svc.request(method, path, { token: who.token, body });
    return [r.status, r.body];
  };
}

module.exports = { account, befriend, caller };
