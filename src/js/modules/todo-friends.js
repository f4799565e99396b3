// uses: KS_UTIL, KS_STORE, KS_UI, KS_VIEW, KS_SHELL; optional: KS_CLOUD, KS_LOGIN
// The friend list as the task list's dialogs use it: one page-wide cache of the account's
// friends, the names and account numbers shown for them, the user's own uid and name, the
// friend checklist of the invite dialogs, and the sign-in prompt. Publishes KS_TODO_FRIENDS.
(function () {
  'use strict';

  var TTL_MS = 60000;
  var cache = { list: null, at: 0, pending: null };

  function trim(v) { return KS_UTIL.text(v).trim(); }

  // The cloud client is optional; a call that throws answers "no".
  function cloudCall(name, arg) {
    var fn = KS_UTIL.optional('KS_CLOUD', name);
    if (!fn) return undefined;
    try { return fn(arg); } catch (e) { return undefined; }
  }
  function signedIn() { return !!cloudCall('isAccount'); }
  function cloudUsable() { return !!KS_UTIL.optional('KS_CLOUD', 'api') && !!cloudCall('isConfigured'); }

  function mine() { var m = KS_STORE.field('mine'); return KS_UTIL.isPlainObject(m) ? m : {}; }
  function ownUid() {
    if (trim(mine().uid)) return trim(mine().uid);
    var status = cloudCall('status');
    return status && trim(status.uid) ? trim(status.uid) : '';
  }
  function ownName() { return trim(mine().nickname) || trim(cloudCall('getAccountUser')) || '我'; }

  // ---------- display ----------
  function label(f) {
    if (!KS_UTIL.isPlainObject(f)) return '好友';
    var keys = ['remark', 'nickname', 'username', 'phoneMasked'];
    for (var i = 0; i < keys.length; i++) if (trim(f[keys[i]])) return trim(f[keys[i]]);
    return '好友';
  }

  function sub(f) {
    if (!KS_UTIL.isPlainObject(f)) return '';
    if (trim(f.shortId)) return '账号ID: ' + trim(f.shortId);
    var n = trim(f.uid) ? KS_UI.numericShortId(trim(f.uid)) : '';
    return n ? '账号ID: ' + n : '';
  }

  function byUid(uid) {
    var list = cache.list || [];
    for (var i = 0; i < list.length; i++) if (trim(list[i].uid) === uid) return list[i];
    return null;
  }
  function memberLabel(uid) { var f = byUid(uid); return f ? label(f) : '好友'; }
  function assigneeName(uid) {
    if (!uid) return '';
    if (uid === ownUid()) return ownName();
    var f = byUid(uid);
    return f ? label(f) : '协作者';
  }

  // ---------- the cache ----------
  function request() {
    return Promise.resolve()
      .then(function () { return KS_CLOUD.api('GET', '/invite/friends'); })
      .then(function (r) {
        if (!r || !r.ok) throw new Error((r && (r.message || r.error)) || 'friends');
        return Array.isArray(r.friends) ? r.friends.filter(KS_UTIL.isPlainObject) : [];
      });
  }

  // Kept 60 s after a success; a fetch in flight is shared; a failure yields the previous
  // list (null when there is none). `fresh` skips the age check. Null when signed out.
  function load(opts) {
    if (!signedIn() || !KS_UTIL.optional('KS_CLOUD', 'api')) return Promise.resolve(null);
    if (!(opts && opts.fresh) && recent()) return Promise.resolve(cache.list);
    if (cache.pending) return cache.pending;
    cache.pending = request().then(function (list) {
      cache.list = list;
      cache.at = Date.now();
      return list;
    }, function () {
      return cache.list;
    }).then(function (list) {
      cache.pending = null;
      return list;
    });
    return cache.pending;
  }

  // The cached list while it is recent, else null.
  function recent() { return cache.list && Date.now() - cache.at < TTL_MS ? cache.list : null; }

  // ---------- the invite checklist ----------
  // One checkbox per friend; `texts` gives the hint shown while loading, after a failure and
  // with no friend (`{loading, failed, none}`).
  function checklistHtml(list, ticked, failed, texts) {
    if (list === null) return '<div class="hint">' + (failed ? texts.failed : texts.loading) + '</div>';
    if (!list.length) return '<div class="hint">' + texts.none + '</div>';
    return String(KS_VIEW.html`${list.map(function (f) {
      var uid = trim(f.uid);
      return KS_VIEW.join([
        KS_VIEW.html`<label class="te-friend"><input type="checkbox" value="${uid}"${ticked.indexOf(uid) !== -1 && KS_VIEW.html` checked`}>`,
        KS_VIEW.html`<span class="te-friend-name">${label(f)}</span><span class="te-friend-sub">${sub(f)}</span></label>`,
      ]);
    })}`);
  }

  // Keeps `ticked` (uids) in step with a checkbox change inside a checklist.
  function toggleTicked(ticked, box) {
    var v = box.value;
    if (box.checked) return ticked.indexOf(v) === -1 ? ticked.concat([v]) : ticked;
    return ticked.filter(function (u) { return u !== v; });
  }

  // ---------- sign-in ----------
  function openLogin() {
    var open = KS_UTIL.optional('KS_LOGIN', 'open');
    if (!open) { KS_UI.toast('请先登录账号'); return; }
    open({
      onSuccess: function () { return KS_SHELL.afterAuthChange('login'); },
      onEnvChange: function () { return KS_SHELL.afterAuthChange('env'); },
    });
  }

  window.KS_TODO_FRIENDS = {
    load: load, recent: recent,
    label: label, sub: sub, memberLabel: memberLabel, assigneeName: assigneeName,
    ownUid: ownUid, ownName: ownName, signedIn: signedIn, cloudUsable: cloudUsable, cloudCall: cloudCall,
    checklistHtml: checklistHtml, toggleTicked: toggleTicked, openLogin: openLogin,
  };
})();
