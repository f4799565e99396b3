// uses: KS_UTIL, KS_UI, KS_CLOUD; optional: KS_SHELL
// Sign-in dialog: phone and one-time code, or account and password, plus the service address
// panel. Publishes KS_LOGIN.
(function () {
  'use strict';

  var SETTINGS_OPEN_KEY = 'kestrin_login_settings_open';
  var RESEND_SECONDS = 60;
  // The service takes a repeated check for a minute after the first; that one was sent up to
  // a request time-out (15 s) before it timed out here.
  var RETRY_WINDOW_MS = 40000;
  var RETRY_SPACING_MS = 2000;
  var PHONE_RULE = /^1[3-9]\d{9}$/;
  var DEFAULT_LOGO = 'data:image/svg+xml,' + encodeURIComponent(
    '<svg xmlns="http://www.w3.org/2000/svg" width="48" height="48"><rect width="48" height="48" rx="10" fill="#5900FE"/>' +
    '<text x="24" y="32" font-size="24" font-weight="bold" text-anchor="middle" fill="#fff" font-family="sans-serif">K</text></svg>');

  var s = null; // the open dialog's state, null when closed

  function el(tag, cls, text) { return KS_UI.el(tag, cls, text); }
  function digits(v, max) { return String(v || '').replace(/\D+/g, '').slice(0, max); }

  function input(cls, placeholder, attrs) {
    var node = el('input', cls);
    node.placeholder = placeholder;
    Object.keys(attrs || {}).forEach(function (k) { node.setAttribute(k, attrs[k]); });
    return node;
  }

  function link(text, onClick) {
    var a = el('button', 'login-link', text);
    a.type = 'button';
    a.addEventListener('click', onClick);
    return a;
  }

  function build() {
    var card = s.card;
    card.textContent = '';
    var tools = el('div', 'login-tools');
    s.gear = el('button', 'login-gear', '⚙');
    s.gear.type = 'button';
    s.gear.title = '服务设置';
    s.gear.addEventListener('click', toggleSettings);
    var closeBtn = el('button', 'login-close', '×');
    closeBtn.type = 'button';
    closeBtn.title = '关闭';
    closeBtn.setAttribute('aria-label', '关闭登录弹窗');
    closeBtn.addEventListener('click', close);
    tools.append(s.gear, closeBtn);

    var brand = el('div', 'login-brand');
    s.logo = el('img', 'login-logo');
    s.logo.alt = 'App Logo';
    s.logo.src = DEFAULT_LOGO;
    s.logo.addEventListener('error', function () { if (s && s.logo.src !== DEFAULT_LOGO) s.logo.src = DEFAULT_LOGO; });
    var title = el('h2', 'login-title', '登录');
    title.id = 'login-title';
    brand.append(s.logo, title, el('p', 'login-sub', '掌控时间，开启高效生活'));

    var fields = el('div', 'login-fields');
    if (s.mode === 'otp') {
      s.phone = input('login-phone', '输入手机号', { inputmode: 'numeric' });
      s.clear = el('button', 'login-clear', '×');
      s.clear.type = 'button';
      s.clear.title = '清空';
      s.clear.addEventListener('click', function () { s.phone.value = ''; update(); s.phone.focus(); });
      s.code = input('login-code', '输入验证码', { inputmode: 'numeric', autocomplete: 'one-time-code' });
      s.send = el('button', 'login-send', '获取验证码');
      s.send.type = 'button';
      s.send.addEventListener('click', sendCode);
      s.phone.addEventListener('input', function () { s.phone.value = digits(s.phone.value, 11); update(); });
      s.code.addEventListener('input', function () { s.code.value = digits(s.code.value, 6); update(); });
      s.phone.addEventListener('keydown', function (e) { if (e.key === 'Enter') s.code.focus(); });
      s.code.addEventListener('keydown', function (e) { if (e.key === 'Enter') submit(); });
      var phoneRow = el('div', 'login-row');
      phoneRow.append(s.phone, s.clear);
      var codeRow = el('div', 'login-row');
      codeRow.append(s.code, s.send);
      fields.append(phoneRow, codeRow);
    } else {
      s.account = input('login-account', '手机号或用户名');
      s.password = input('login-password', '密码');
      s.password.type = 'password';
      s.account.addEventListener('input', update);
      s.password.addEventListener('input', update);
      s.account.addEventListener('keydown', function (e) { if (e.key === 'Enter') s.password.focus(); });
      s.password.addEventListener('keydown', function (e) { if (e.key === 'Enter') submit(); });
      fields.append(s.account, s.password);
    }
    s.note = el('p', 'login-note');
    s.note.setAttribute('role', 'status');
    s.note.hidden = true;
    s.main = el('button', 'login-main');
    s.main.type = 'button';
    s.main.addEventListener('click', submit);

    var alt = el('div', 'login-alt');
    alt.append(link('微信登录', function () { KS_UI.toast('微信登录尚未接入，请先用手机号验证码登录'); }),
      el('span', 'login-sep', '|'),
      link(s.mode === 'otp' ? '用密码登录' : '用验证码登录', switchMode));
    var terms = el('div', 'login-terms', '登录即代表同意');
    terms.append(link('《用户协议》', function () { KS_UI.toast('《用户协议》页面待接入'); }), document.createTextNode('与'),
      link('《隐私政策》', function () { KS_UI.toast('《隐私政策》页面待接入'); }));

    s.settings = el('div', 'login-settings');
    s.env = input('login-env', KS_CLOUD.DEFAULT_ENV, { spellcheck: 'false' });
    var save = el('button', 'login-env-save', '保存');
    save.type = 'button';
    save.addEventListener('click', saveEnv);
    s.settings.append(el('label', 'login-env-label', '服务地址'), s.env, save,
      el('p', 'login-hint', '默认连线上后端；改成本机地址即可做本地联调，改完自动重连。'));
    card.append(tools, brand, fields, s.note, s.main, alt, terms, s.settings);
    showSettings(KS_UTIL.readText(SETTINGS_OPEN_KEY) === '1');
    update();
    (s.mode === 'otp' ? s.phone : s.account).focus();
  }

  function update() {
    if (!s) return;
    var busy = s.submitting;
    if (s.mode === 'otp') {
      var phoneOk = PHONE_RULE.test(s.phone.value);
      s.clear.hidden = !s.phone.value;
      s.send.disabled = s.countdown > 0 || s.sending || !phoneOk;
      s.send.textContent = s.sending ? '发送中…' : s.countdown > 0 ? s.countdown + 's 后重发' : '获取验证码';
      s.send.classList.toggle('is-cooling', s.countdown > 0);
      s.main.disabled = busy || !phoneOk || s.code.value.length < 4;
      s.main.textContent = busy ? '登录中…' : '登录 / 注册';
    } else {
      s.main.disabled = busy || !s.account.value.trim() || !s.password.value;
      s.main.textContent = busy ? '登录中…' : '登录';
    }
    s.main.classList.toggle('is-loading', busy);
  }

  function tick() {
    if (!s) return;
    s.countdown -= 1;
    if (s.countdown <= 0) { s.countdown = 0; clearInterval(s.timer); s.timer = null; }
    update();
  }

  function sendCode() {
    if (!s || s.sending || s.countdown > 0) return;
    if (!PHONE_RULE.test(s.phone.value)) { KS_UI.toast('请输入正确的 11 位手机号'); return; }
    var mine = s;
    var phone = s.phone.value;
    s.sending = true;
    s.note.hidden = true;
    update();
    KS_CLOUD.sendPhone(phone).then(function (r) {
      if (s !== mine) return;
      s.sending = false;
      if (!r.ok) { KS_UI.toast('发送失败：' + (r.error || '请稍后重试')); update(); return; }
      s.sentTo = phone;
      s.countdown = RESEND_SECONDS;
      s.timer = setInterval(tick, 1000);
      KS_UI.toast('验证码已发送');
      update();
      s.code.focus();
    });
  }

  function submit() {
    if (!s || s.submitting) return;
    var request;
    var mine = s;
    if (s.mode === 'otp') {
      if (!PHONE_RULE.test(s.phone.value)) { KS_UI.toast('请输入正确的 11 位手机号'); return; }
      if (s.code.value.length < 4) { KS_UI.toast('请输入验证码'); return; }
      if (s.sentTo && s.sentTo !== s.phone.value) { KS_UI.toast('手机号已修改，请重新获取验证码'); return; }
      request = verifyWithRetry(mine, s.code.value).then(function (r) {
        if (s === mine) s.note.hidden = true;
        if (r.unknown && s === mine && s.mode === 'otp') checkUnknown();
        return r.unknown ? [{ ok: false, quiet: true }] : [r, '校验失败：', '验证码错误'];
      });
    } else {
      var account = s.account.value.trim();
      if (!account || !s.password.value) { KS_UI.toast('请输入账号和密码'); return; }
      request = KS_CLOUD.signIn(account, s.password.value).then(function (r) { return [r, '登录失败：', '账号或密码错误']; });
    }
    // Kept apart from the dialog: a sign-in that completes after the dialog was closed has
    // switched the identity all the same, so the follow-up must still run.
    var onSuccess = s.onSuccess;
    s.submitting = true;
    update();
    request.then(function (out) {
      var r = out[0];
      if (!r.ok) {
        if (s === mine) {
          s.submitting = false;
          if (!r.quiet) KS_UI.toast(out[1] + (r.error || out[2]));
          update();
        }
        return;
      }
      if (s === mine) close();
      KS_UI.toast('登录成功');
      if (typeof onSuccess === 'function') onSuccess();
    });
  }

  // A code check that timed out may still have reached the service and used the code. The
  // service accepts the same code once more from this device within a minute, so the check is
  // sent again as soon as the service answers (while it cannot be reached, every few seconds).
  function verifyWithRetry(mine, code) {
    return KS_CLOUD.verifyPhone(code).then(function (r) {
      if (!r.unknown) return r;
      var until = Date.now() + RETRY_WINDOW_MS;
      if (s === mine) {
        s.note.textContent = '校验请求超时，正在重新校验…';
        s.note.hidden = false;
      }
      var again = function () {
        return KS_CLOUD.verifyPhone(code).then(function (next) {
          if (!next.unreachable) return next;
          if (s !== mine || Date.now() >= until) return { ok: false, unknown: true };
          return new Promise(function (go) { setTimeout(go, RETRY_SPACING_MS); }).then(again);
        });
      };
      return again();
    });
  }

  // When even the repeated check cannot tell, the dialog says the result is unknown and
  // offers a new code at once, without waiting out the resend countdown.
  function checkUnknown() {
    if (s.timer) { clearInterval(s.timer); s.timer = null; }
    s.countdown = 0;
    s.code.value = '';
    s.note.textContent = '校验结果未知：请求超时，这个验证码可能已被使用。请重新获取验证码。';
    s.note.hidden = false;
    update();
    s.send.focus();
  }

  function switchMode() {
    s.mode = s.mode === 'otp' ? 'password' : 'otp';
    s.sentTo = '';
    build();
    loadLogo();
  }

  function showSettings(open) {
    s.settings.hidden = !open;
    s.gear.classList.toggle('is-on', open);
    if (open) s.env.value = KS_CLOUD.getEnv() || KS_CLOUD.DEFAULT_ENV;
  }

  function toggleSettings() {
    var open = s.settings.hidden;
    showSettings(open);
    KS_UTIL.writeText(SETTINGS_OPEN_KEY, open ? '1' : '0');
  }

  function saveEnv() {
    var text = s.env.value.trim();
    if (!/^https?:\/\/./.test(text)) { KS_UI.toast('请输入完整地址，如 ' + KS_CLOUD.DEFAULT_ENV); return; }
    var mine = s;
    var onEnvChange = s.onEnvChange;
    // Through the frame's identity switch: unsynced changes first, busy state meanwhile.
    var change = function () {
      var changed = KS_CLOUD.setEnv(text);
      if (s === mine) s.env.value = KS_CLOUD.getEnv();
      return KS_CLOUD.init().then(function (st) {
        KS_UI.toast(st && st.enabled ? '服务地址已保存并连接' : '已保存，但连接失败');
        verifiedLogo = null;
        if (s === mine) loadLogo();
        if (typeof onEnvChange === 'function') return onEnvChange({ changed: changed });
      });
    };
    var run = KS_UTIL.optional('KS_SHELL', 'runIdentitySwitch');
    Promise.resolve(run ? run(change) : change());
  }

  var verifiedLogo = null;
  function loadLogo() {
    if (!s) return;
    var cached = KS_UTIL.readText('kestrin_desktop_brand_logo');
    s.logo.src = verifiedLogo || cached || DEFAULT_LOGO;
    var base = KS_CLOUD.getEnv();
    if (verifiedLogo || !base) return;
    var root = base.replace(/\/+$/, '');
    fetch(root + '/catalog/branding').then(function (res) { return res.json(); }).then(function (reply) {
      var logo = reply && reply.ok ? String(reply.pcLogo || reply.logo || '').trim() : '';
      if (!logo) throw new Error('no logo');
      var url = /^https?:\/\//.test(logo) ? logo : root.replace(/\/api\/?$/, '') + logo;
      var probe = new Image();
      probe.onload = function () {
        verifiedLogo = url;
        KS_UTIL.writeText('kestrin_desktop_brand_logo', url);
        if (s) s.logo.src = url;
      };
      probe.src = url;
    }).catch(function (e) { console.warn('[login] 拉取品牌 Logo 失败，使用本地/缓存 Logo：', e); });
  }

  // Before any other Escape handler, but only while no dialog opened from this one is on top.
  function onKey(e) {
    if (e.key !== 'Escape' || !s || !KS_UI.isTopLayer(s.mask)) return;
    e.stopPropagation();
    e.preventDefault();
    close();
  }

  function open(opts) {
    if (s) return;
    var o = opts || {};
    s = { mode: 'otp', countdown: 0, sending: false, submitting: false, sentTo: '', timer: null,
      onSuccess: o.onSuccess, onEnvChange: o.onEnvChange };
    s.mask = el('div', 'login-mask');
    s.card = el('div', 'login-card');
    s.card.setAttribute('role', 'dialog');
    s.card.setAttribute('aria-modal', 'true');
    s.card.setAttribute('aria-labelledby', 'login-title');
    s.mask.appendChild(s.card);
    s.mask.addEventListener('mousedown', function (e) { if (e.target === s.mask) close(); });
    s.unlayer = KS_UI.pushLayer(s.mask, close);
    document.addEventListener('keydown', onKey, true);
    build();
    loadLogo();
  }

  function close() {
    if (!s) return;
    if (s.timer) clearInterval(s.timer);
    document.removeEventListener('keydown', onKey, true);
    s.unlayer();
    s = null;
  }

  window.KS_LOGIN = { open: open, close: close, isOpen: function () { return !!s; } };
})();
