// uses: KS_UTIL; optional: KS_BRIDGE, KS_CLOUD_CONFIG
// Cloud client: the service address, the identity (anonymous or account), the token kept in the
// operating system's credential store through the host, the one request wrapper every part uses,
// the device id and the friend code. Publishes KS_CLOUD.
(function () {
  'use strict';

  var ENV_KEY = 'kestrin_api_base';
  var OFF_KEY = 'kestrin_cloud_off';
  var LEGACY_TOKEN_KEY = 'kestrin_cloud_token';
  var DEVICE_KEY = 'kestrin_device_id';
  var SECRET_KEY = 'cloud-token';
  var REVIVE_SPACING_MS = 30000;
  // A request that never completes must not hold its caller (the store's flush guard) forever.
  var REQUEST_TIMEOUT_MS = 15000;
  var EXPIRED_TEXT = '登录已过期，请重新登录';
  var NOT_CONNECTED_TEXT = '还没有连上服务端，稍后再试';

  var config = window.KS_CLOUD_CONFIG || {};
  var DEFAULT_ENV = String(config.defaultBase || '').trim();
  var invoke = KS_UTIL.optional('KS_BRIDGE', 'invoke');

  var state = {
    token: null, uid: null, accountUser: null, profile: null,
    configured: false, enabled: false, lastError: '', pendingPhone: '',
  };
  var lastReviveAt = -Infinity;
  var initRun = null;

  // ---- address ----

  function storedBase() {
    return String(KS_UTIL.readText(ENV_KEY, '') || '').trim() || DEFAULT_ENV;
  }
  function isDisabled() { return !!KS_UTIL.readText(OFF_KEY); }
  function getEnv() { return isDisabled() ? '' : storedBase(); }
  function isConfigured() { return getEnv() !== ''; }
  function baseUrl() { return getEnv().replace(/\/+$/, ''); }

  function removeKey(key) {
    try { window.localStorage.removeItem(key); } catch (e) { /* ignored: see storage rule */ }
  }

  // Returns true when the stored address really changed (the token was then dropped).
  function setEnv(v) {
    var text = String(v == null ? '' : v).trim();
    var before = storedBase();
    removeKey(OFF_KEY);
    if (text) KS_UTIL.writeText(ENV_KEY, text); else removeKey(ENV_KEY);
    if (storedBase() === before) return false;
    dropIdentity();
    saveToken('');
    return true;
  }

  function disable() {
    KS_UTIL.writeText(OFF_KEY, '1');
    removeKey(ENV_KEY);
  }

  // ---- token in the credential store ----

  var secretChain = Promise.resolve();
  function secret(command, args) {
    var run = secretChain.then(function () {
      if (!invoke) return Promise.reject(new Error('no host'));
      return invoke(command, args);
    });
    secretChain = run.then(function () {}, function () {});
    return run;
  }

  function loadToken() {
    var legacy = String(KS_UTIL.readText(LEGACY_TOKEN_KEY, '') || '').trim();
    if (!invoke) return Promise.resolve(legacy);
    return secret('secure_get', { key: SECRET_KEY }).then(function (v) {
      return typeof v === 'string' ? v.trim() : '';
    }, function () { return ''; }).then(function (stored) {
      if (stored || !legacy) return stored;
      return secret('secure_set', { key: SECRET_KEY, value: legacy }).then(function () {
        removeKey(LEGACY_TOKEN_KEY);
        return legacy;
      }, function () { return legacy; });
    });
  }

  function saveToken(token) {
    state.token = token || null;
    removeKey(LEGACY_TOKEN_KEY);
    if (!invoke) return;
    if (token) secret('secure_set', { key: SECRET_KEY, value: token }).catch(function () {});
    else secret('secure_delete', { key: SECRET_KEY }).catch(function () {});
  }

  // Bumped whenever the identity changes, so work started for one identity can tell.
  var generation = 0;
  function dropIdentity() {
    generation++;
    state.uid = null; state.accountUser = null; state.profile = null; state.pendingPhone = '';
  }

  function expire() {
    dropIdentity();
    saveToken('');
    state.enabled = false;
    state.lastError = EXPIRED_TEXT;
  }

  // ---- request wrapper ----

  function api(method, path, body, opts) {
    var o = opts || {};
    var url = baseUrl() + path;
    var headers = {};
    var token = Object.prototype.hasOwnProperty.call(o, 'token') ? o.token : state.token;
    if (token) headers.Authorization = 'Bearer ' + token;
    if (body !== undefined) headers['Content-Type'] = 'application/json';
    Object.keys(o.headers || {}).forEach(function (name) {
      var v = o.headers[name];
      if (v !== undefined && v !== null && String(v) !== '') headers[name] = String(v);
    });
    var timeoutMs = o.timeoutMs || REQUEST_TIMEOUT_MS;
    var controller = typeof AbortController === 'function' ? new AbortController() : null;
    var timer = null;
    var timedOut = new Promise(function (resolve, reject) {
      timer = setTimeout(function () {
        if (controller) controller.abort();
        reject(Object.assign(new Error('请求超时（' + Math.round(timeoutMs / 1000) + ' 秒）'), { timedOut: true }));
      }, timeoutMs);
    });
    var sent = Promise.resolve().then(function () {
      return window.fetch(url, {
        method: method, headers: headers,
        body: body !== undefined ? JSON.stringify(body) : undefined,
        signal: controller ? controller.signal : undefined,
      });
    }).then(function (res) {
      return res.text().then(function (text) { return { status: res.status, text: text }; });
    });
    return Promise.race([sent, timedOut]).then(function (reply) {
      clearTimeout(timer);
      var parsed;
      try { parsed = JSON.parse(reply.text); } catch (e) {
        throw new Error('服务端返回了非 JSON 响应（HTTP ' + reply.status + '）');
      }
      if (parsed && typeof parsed === 'object') parsed.__status = reply.status;
      return parsed;
    }, function (e) {
      clearTimeout(timer);
      console.error('[cloud] fetch 失败:', url, e);
      // timedOut: the request may still reach the service; its outcome is unknown. Otherwise
      // no answer came at all (unreachable).
      var timedOut = !!(e && e.timedOut);
      throw Object.assign(new Error('无法连接服务端（' + url + '）· ' + ((e && (e.message || e.name)) || e)),
        { timedOut: timedOut, unreachable: !timedOut });
    });
  }

  function failureText(reply, fallback) {
    return (reply && (reply.message || reply.error)) || fallback;
  }
  function isExpired(reply) { return !!reply && reply.__status === 401; }

  // ---- identity ----

  function adoptProfile(reply) {
    state.uid = String(reply.uid);
    state.profile = Object.assign({}, reply);
    delete state.profile.__status;
    state.accountUser = reply.type === 'anon' ? null : (reply.username || reply.phone || null);
  }

  function anonymousLogin() {
    return api('POST', '/auth/anonymous', undefined, { token: null }).then(function (reply) {
      if (!reply || !reply.ok || !reply.token) {
        state.enabled = false;
        state.lastError = failureText(reply, '匿名登录失败');
        return false;
      }
      generation++;
      saveToken(reply.token);
      state.uid = String(reply.uid);
      state.accountUser = null;
      state.enabled = true;
      state.lastError = '';
      return loadProfile().then(function () { return true; });
    });
  }

  function runInit() {
    if (!isConfigured()) {
      state.configured = false; state.enabled = false;
      return Promise.resolve(status());
    }
    state.configured = true;
    // A sign-in or sign-out that completes while this run waits has the newer identity: the
    // run then leaves the state alone instead of bringing back the token it read before.
    var startedAt = generation;
    var overtaken = function () { return generation !== startedAt; };
    return loadToken().then(function (token) {
      if (overtaken()) return false;
      if (token && token !== state.token) startedAt = ++generation;
      state.token = token || null;
      if (!token) return anonymousLogin();
      return api('GET', '/auth/me').then(function (reply) {
        if (overtaken()) return false;
        if (isExpired(reply)) { expire(); return anonymousLogin(); }
        if (reply && reply.ok && reply.uid) {
          adoptProfile(reply);
          state.enabled = true;
          state.lastError = '';
          return true;
        }
        state.enabled = false;
        state.lastError = failureText(reply, '身份校验失败');
        return false;
      });
    }).catch(function (e) {
      state.enabled = false;
      state.lastError = String((e && e.message) || e);
    }).then(status);
  }

  // Callers that overlap (start-up and a lazy revive) share one run, so one start never
  // creates two anonymous identities.
  function init() {
    if (!initRun) {
      initRun = runInit().then(function (s) { initRun = null; return s; });
    }
    return initRun;
  }

  function revive() {
    if (state.enabled) return Promise.resolve(true);
    if (!isConfigured()) return Promise.resolve(false);
    var now = Date.now();
    if (now - lastReviveAt < REVIVE_SPACING_MS) return Promise.resolve(false);
    lastReviveAt = now;
    return init().then(function () { return state.enabled; });
  }

  function loadProfile() {
    if (!state.uid || !state.token) { state.profile = null; return Promise.resolve(null); }
    return api('GET', '/auth/me').then(function (reply) {
      if (isExpired(reply)) { expire(); state.profile = null; }
      else if (reply && reply.ok && reply.uid) {
        state.profile = Object.assign({}, reply);
        delete state.profile.__status;
      }
      return state.profile;
    }, function () { return state.profile; });
  }

  function status() {
    return {
      configured: state.configured, enabled: state.enabled, uid: state.uid,
      error: state.lastError, env: getEnv(), disabled: isDisabled(),
      defaultEnv: DEFAULT_ENV, account: state.accountUser,
    };
  }

  function getProfile() {
    if (state.profile) return Object.assign({}, state.profile);
    if (state.uid) return { uid: state.uid, type: '', phone: null, username: null, createdAt: 0 };
    return null;
  }

  // ---- sync document ----

  // Each result carries the identity generation it was made under; the store compares it
  // with `identity()` after every wait so an answer for one identity never lands in another.
  function syncCall(doRequest, fallback, expectIdentity) {
    return revive().then(function (ok) {
      if (!ok || !state.uid || !state.token) return { ok: false, error: 'disabled' };
      var gen = generation;
      if (typeof expectIdentity === 'number' && expectIdentity !== gen) {
        return { ok: false, error: 'identity-changed', identity: gen };
      }
      return doRequest().then(function (reply) {
        if (isExpired(reply)) {
          if (gen === generation) expire();
          return { ok: false, error: EXPIRED_TEXT, status: 401 };
        }
        if (!reply || !reply.ok) {
          var text = failureText(reply, fallback);
          if (gen === generation) state.lastError = text;
          return { ok: false, error: text, status: reply && reply.__status,
            conflict: !!reply && reply.error === 'conflict', updatedAt: reply && reply.updatedAt };
        }
        if (gen === generation) state.lastError = '';
        return { ok: true, reply: reply, identity: gen };
      }, function (e) {
        var text = String((e && e.message) || e);
        if (gen === generation) state.lastError = text;
        return { ok: false, error: text };
      });
    });
  }

  // opts.since: the watermark; an unchanged document then comes back as data null.
  function pull(opts) {
    var since = opts && opts.since;
    var path = '/sync/doc' + (since ? '?since=' + encodeURIComponent(String(since)) : '');
    return syncCall(function () { return api('GET', path); }, '读取失败').then(function (r) {
      if (!r.ok) return r;
      return { ok: true, data: r.reply.data, updatedAt: r.reply.updatedAt, unchanged: !!r.reply.unchanged,
        identity: r.identity };
    });
  }

  // opts.baseUpdatedAt: the service time the caller's merge saw; the service refuses the
  // write with "conflict" when its document moved on since. opts.identity: the generation the
  // data belongs to; nothing is sent once the identity changed.
  function push(data, savedAt, opts) {
    var o = opts || {};
    var body = { updatedAt: savedAt, data: data };
    if (typeof o.baseUpdatedAt === 'number') body.baseUpdatedAt = o.baseUpdatedAt;
    return syncCall(function () { return api('PUT', '/sync/doc', body); }, '写入失败', o.identity).then(function (r) {
      return r.ok ? { ok: true, updatedAt: r.reply.updatedAt, identity: r.identity } : r;
    });
  }

  // ---- account operations ----

  function accountCall(method, path, body, fallback, opts) {
    return api(method, path, body, opts).then(function (reply) {
      if (!reply || !reply.ok) return { ok: false, error: failureText(reply, fallback), reply: reply };
      return { ok: true, reply: reply };
    }, function (e) {
      return { ok: false, error: String((e && e.message) || e), timedOut: !!(e && e.timedOut),
        unreachable: !!(e && e.unreachable) };
    });
  }

  function adoptSignIn(reply, account) {
    generation++;
    saveToken(reply.token);
    state.uid = String(reply.uid);
    state.accountUser = account || null;
    state.profile = null;
    state.enabled = true;
    state.lastError = '';
    return loadProfile().then(function () { return { ok: true, status: status() }; });
  }

  function sendPhone(phone) {
    return accountCall('POST', '/auth/otp/send', { phone: phone }, '发送验证码失败', { token: null })
      .then(function (r) {
        if (r.ok) state.pendingPhone = String(phone);
        return r.ok ? { ok: true } : { ok: false, error: r.error };
      });
  }

  function verifyPhone(code) {
    var phone = state.pendingPhone;
    if (!phone) return Promise.resolve({ ok: false, error: '请先获取短信验证码' });
    // The device id lets the service accept this check again after a reply that never came.
    return accountCall('POST', '/auth/otp/verify', { phone: phone, code: String(code) }, '验证码校验失败',
      { token: null, headers: { 'X-Device-Id': deviceId() } }).then(function (r) {
      // unknown: the check timed out here but may have reached the service and used the code;
      // unreachable: no answer came, the dialog may try again.
      if (!r.ok || !r.reply.token) {
        return { ok: false, error: r.error || '验证码校验失败', unknown: !!r.timedOut, unreachable: !!r.unreachable };
      }
      var account = r.reply.phone || phone;
      state.pendingPhone = '';
      return adoptSignIn(r.reply, account);
    });
  }

  function signIn(username, password) {
    return accountCall('POST', '/auth/login', { username: username, password: password }, '登录失败',
      { token: null }).then(function (r) {
      if (!r.ok || !r.reply.token) return { ok: false, error: r.error || '登录失败' };
      return adoptSignIn(r.reply, username);
    });
  }

  // The logout is sent and left to itself: its outcome (a frozen service never answers) must
  // neither hold up the sign-out nor the anonymous login that follows.
  function signOutAccount() {
    var oldToken = state.token;
    if (oldToken) api('POST', '/auth/logout', {}, { token: oldToken }).catch(function () {});
    dropIdentity();
    saveToken('');
    state.enabled = false;
    return anonymousLogin().then(function (ok) {
      return ok ? { ok: true, status: status() } : { ok: false, error: state.lastError };
    }, function (e) {
      state.enabled = false;
      state.lastError = String((e && e.message) || e);
      return { ok: false, error: state.lastError };
    });
  }

  // ---- identity switch in progress ----
  // A sign-out or a change of service address runs through switchIdentity; while one runs
  // the window shows it ("ks:identity-busy" on window with detail { busy }).
  var switching = 0;
  function announceSwitch(busy) {
    if (typeof window.dispatchEvent !== 'function' || typeof CustomEvent !== 'function') return;
    window.dispatchEvent(new CustomEvent('ks:identity-busy', { detail: { busy: busy } }));
  }
  function switchIdentity(work) {
    if (++switching === 1) announceSwitch(true);
    var done = function () { if (--switching === 0) announceSwitch(false); };
    return Promise.resolve().then(work).then(function (v) { done(); return v; }, function (e) { done(); throw e; });
  }

  function requireIdentity() {
    return state.uid && state.token ? null : Promise.resolve({ ok: false, error: NOT_CONNECTED_TEXT });
  }

  // proof: { oldCode } or { password } when the account moves from another number.
  function bindPhone(phone, code, proof) {
    var body = Object.assign({}, proof || {}, { phone: phone, code: String(code) });
    return requireIdentity() || accountCall('POST', '/auth/bind-phone', body, '绑定失败').then(function (r) {
      if (!r.ok) return { ok: false, error: r.error };
      return loadProfile().then(function (p) {
        if (p) state.accountUser = p.username || p.phone || state.accountUser;
        return { ok: true, phone: r.reply.phone || phone, profile: getProfile() };
      });
    });
  }

  function changePassword(oldPassword, newPassword) {
    return requireIdentity() || api('POST', '/auth/password',
      { oldPassword: oldPassword || '', newPassword: newPassword }).then(function (reply) {
      if (isExpired(reply)) { expire(); return { ok: false, error: EXPIRED_TEXT }; }
      if (!reply || !reply.ok) return { ok: false, error: failureText(reply, '密码修改失败') };
      return loadProfile().then(function () { return { ok: true, hasPassword: reply.hasPassword !== false }; });
    }, function (e) { return { ok: false, error: String((e && e.message) || e) }; });
  }

  // ---- device id, friend code, pictures, quotes ----

  function randomChunk(n) { return Math.random().toString(36).slice(2, 2 + n); }

  function deviceId() {
    var id = String(KS_UTIL.readText(DEVICE_KEY, '') || '').trim();
    if (!id) {
      id = 'ksd-' + Date.now().toString(36) + '-' + randomChunk(8) + randomChunk(6);
      KS_UTIL.writeText(DEVICE_KEY, id);
    }
    return id.slice(0, 64);
  }

  var CODE_ALPHABET = '23456789ABCDEFGHJKMNPQRSTUVWXYZ';
  function fnv1a(text) {
    var hash = 0x811c9dc5;
    for (var i = 0; i < text.length; i++) {
      hash ^= text.charCodeAt(i);
      hash = Math.imul(hash, 0x01000193) >>> 0;
    }
    return hash >>> 0;
  }
  function encode4(hash) {
    var out = '';
    for (var i = 0; i < 4; i++) { out += CODE_ALPHABET[hash % 31]; hash = Math.floor(hash / 31); }
    return out;
  }
  function inviteCodeFor(id) {
    var seed = String(id == null ? '' : id).trim() || 'kestrin-anonymous';
    return 'KESTRIN-' + encode4(fnv1a(seed)) + encode4(fnv1a(seed + '#kiwi'));
  }

  function uploadImage(path, bytes, mime, oldPath) {
    if (!state.uid || !state.token) return Promise.resolve({ ok: false, error: NOT_CONNECTED_TEXT });
    var url = baseUrl() + path + (oldPath ? '?old=' + encodeURIComponent(oldPath) : '');
    return window.fetch(url, {
      method: 'POST', body: bytes,
      headers: { Authorization: 'Bearer ' + state.token, 'Content-Type': mime || 'application/octet-stream' },
    }).then(function (res) {
      return res.text().then(function (text) {
        var reply;
        try { reply = JSON.parse(text); } catch (e) {
          return { ok: false, error: '服务端返回了非 JSON 响应（HTTP ' + res.status + '）' };
        }
        if (res.status === 401) { expire(); return { ok: false, error: EXPIRED_TEXT }; }
        if (!res.ok || !reply || !reply.ok || !reply.path) {
          return { ok: false, error: failureText(reply, '上传失败（HTTP ' + res.status + '）') };
        }
        return { ok: true, path: reply.path };
      });
    }, function () { return { ok: false, error: '无法连接服务端，请检查网络或服务地址' }; });
  }

  function getTodayQuote() {
    return requireIdentity() || api('GET', '/catalog/quote').catch(function (e) {
      return { ok: false, error: String((e && e.message) || e) };
    });
  }

  function randomQuote() {
    return requireIdentity() || api('POST', '/catalog/quote/random', {},
      { headers: { 'X-Device-Id': deviceId() } }).then(function (reply) {
      if (isExpired(reply)) { expire(); return { ok: false, error: EXPIRED_TEXT }; }
      return reply || { ok: false, error: '换句失败' };
    }, function (e) { return { ok: false, error: String((e && e.message) || e) }; });
  }

  window.KS_CLOUD = {
    DEFAULT_ENV: DEFAULT_ENV,
    init: init,
    isConfigured: isConfigured,
    isEnabled: function () { return state.enabled; },
    getEnv: getEnv, setEnv: setEnv, disable: disable, isDisabled: isDisabled,
    status: status,
    isAccount: function () { return !!state.accountUser; },
    getAccountUser: function () { return state.accountUser; },
    getProfile: getProfile, loadProfile: loadProfile,
    // The identity generation: changes with every sign-in, sign-out, expiry, address change.
    identity: function () { return generation; },
    lastError: function () { return state.lastError; },
    api: api, pull: pull, push: push,
    sendPhone: sendPhone, verifyPhone: verifyPhone, signIn: signIn, signOutAccount: signOutAccount,
    switchIdentity: switchIdentity, isSwitching: function () { return switching > 0; },
    bindPhone: bindPhone, changePassword: changePassword,
    deviceId: deviceId, inviteCodeFor: inviteCodeFor, uploadImage: uploadImage,
    getTodayQuote: getTodayQuote, randomQuote: randomQuote,
  };
})();
