// uses: KS_UTIL, KS_STORE, KS_UI, KS_VIEW, KS_ACTIONS, KS_PROFILE_MODEL; optional: KS_CLOUD, KS_SHELL, KS_MODULES
// The nickname, phone-binding and password dialogs of the user center's my-info tab
// (KS_PROFILE). Nickname and masked phone are members of the synced `mine` record; the phone
// binding and the password live only on the service, and passwords are never kept here.
(function () {
  'use strict';

  var html = KS_VIEW.html;
  var P = KS_PROFILE_MODEL;
  var NICK_MAX = 20;
  var BAD_PHONE = '手机号格式不对（11 位大陆手机号）';

  function cloud(name) {
    var fn = KS_UTIL.optional('KS_CLOUD', name);
    try { return fn ? fn() : undefined; } catch (e) { return undefined; }
  }
  function configured() { return !!cloud('isConfigured'); }
  function redrawCenter() {
    var uc = window.KS_MODULES && KS_MODULES.usercenter;
    if (uc && typeof uc.refresh === 'function') uc.refresh();
  }
  function failure(r, fallback) { return (r && r.error) || fallback; }
  function trimmed(v) { return typeof v === 'string' ? v.trim() : ''; }

  // Keeps a field to its rule while typing; the caret stays at the end of what was kept.
  function limitInput(input, rule) {
    input.addEventListener('input', function () {
      var next = rule(input.value);
      if (next !== input.value) input.value = next;
    });
  }

  // ---------- nickname ----------
  function editNickname() {
    var mine = KS_STORE.field('mine') || {};
    KS_UI.openModal({
      title: '编辑昵称', okLabel: '保存',
      bodyHtml: String(html`<div class="field"><label for="pf-nick">昵称</label><input id="pf-nick" class="pf-nick" type="text" autocomplete="off" value="${P.cutCodePoints(trimmed(mine.nickname), NICK_MAX)}"></div><p class="hint">昵称是同步字段，改完手机端也会跟着变。</p>`),
      onReady: function (box) {
        var input = box.querySelector('.pf-nick');
        limitInput(input, function (v) { return P.cutCodePoints(v, NICK_MAX); });
        input.addEventListener('keydown', function (e) { if (e.key === 'Enter' && !e.isComposing) box.querySelector('.modal-foot .btn.primary').click(); });
      },
      onOk: function (box) {
        var name = P.cutCodePoints(box.querySelector('.pf-nick').value.trim(), NICK_MAX);
        if (!name) { KS_UI.toast('昵称不能为空'); return false; }
        KS_ACTIONS.setProfileField('nickname', name);
        KS_UI.toast('已保存');
        return undefined;
      },
    });
  }

  // ---------- phone ----------
  // Moving an account to another number takes a proof that the old one is the user's: a code
  // sent to the old number, or the login password when there is one.
  function proofHtml(oldPhone, hasPassword) {
    return html`<div class="pf-proof"><p class="pf-proof-title"><span>验证原手机号</span> <span class="pf-proof-phone">${KS_UI.maskPhone(oldPhone)}</span></p>${hasPassword ? html`<div class="pf-proof-ways" role="group"><button type="button" class="btn pf-proof-way is-on" data-way="code">原手机号验证码</button><button type="button" class="btn pf-proof-way" data-way="password">登录密码</button></div>` : ''}<div class="field pf-proof-by-code"><div class="pf-code-row"><input class="pf-proof-code" type="text" inputmode="numeric" placeholder="原手机号收到的 6 位验证码" aria-label="原手机号验证码" autocomplete="off"><button type="button" class="btn pf-proof-send">发送到原手机号</button></div></div>${hasPassword ? html`<div class="field pf-proof-by-password" hidden><input class="pf-proof-password" type="password" maxlength="64" placeholder="请输入现在的登录密码" aria-label="登录密码" autocomplete="current-password"></div>` : ''}</div>`;
  }

  function bindPhone() {
    if (!configured()) { KS_UI.toast('还没连接服务端，先在「服务地址」里配一下'); return; }
    var profile = cloud('getProfile') || {};
    var oldPhone = trimmed(profile.phone);
    var way = 'code';
    var resends = [];
    var dialog = KS_UI.openModal({
      title: oldPhone ? '更换手机号' : '绑定手机号', width: 420, hideFoot: true, cls: 'pf-phone',
      bodyHtml: String(html`${oldPhone ? proofHtml(oldPhone, !!profile.hasPassword) : ''}<div class="field"><label for="pf-phone">${oldPhone ? '新手机号' : '手机号'}</label><input id="pf-phone" class="pf-phone-input" type="tel" inputmode="numeric" placeholder="11 位手机号" autocomplete="off"></div><div class="field"><label for="pf-code">验证码</label><div class="pf-code-row"><input id="pf-code" class="pf-code" type="text" inputmode="numeric" placeholder="6 位验证码" autocomplete="one-time-code"><button type="button" class="btn pf-send">获取验证码</button></div></div><p class="pf-error" role="alert" hidden></p><button type="button" class="btn primary block pf-bind">确认绑定</button>`),
      onCancel: function () { resends.forEach(function (r) { r.stop(); }); },
      onReady: function (box) {
        var phone = box.querySelector('.pf-phone-input');
        var code = box.querySelector('.pf-code');
        var bind = box.querySelector('.pf-bind');
        var error = box.querySelector('.pf-error');
        var show = function (t) { error.textContent = t; error.hidden = !t; };
        limitInput(phone, function (v) { return P.digitsOnly(v, 11); });
        limitInput(code, function (v) { return P.digitsOnly(v, 6); });
        wireSend(box.querySelector('.pf-send'), function () { return phone.value; }, code);
        if (oldPhone) wireProof(box);
        bind.addEventListener('click', function () {
          confirmBind(phone.value, code.value, proofOf(box, phone.value), bind, show);
        });
      },
    });

    function wireSend(send, phoneOf, focusAfter) {
      var resend = resendButton(send);
      resends.push(resend);
      send.addEventListener('click', function () { sendCode(phoneOf(), send, focusAfter, resend); });
    }

    function wireProof(box) {
      var proofCode = box.querySelector('.pf-proof-code');
      limitInput(proofCode, function (v) { return P.digitsOnly(v, 6); });
      wireSend(box.querySelector('.pf-proof-send'), function () { return oldPhone; }, proofCode);
      Array.prototype.forEach.call(box.querySelectorAll('.pf-proof-way'), function (button) {
        button.addEventListener('click', function () {
          way = button.getAttribute('data-way');
          Array.prototype.forEach.call(box.querySelectorAll('.pf-proof-way'), function (b) {
            b.classList.toggle('is-on', b === button);
          });
          box.querySelector('.pf-proof-by-code').hidden = way !== 'code';
          box.querySelector('.pf-proof-by-password').hidden = way !== 'password';
          (way === 'code' ? proofCode : box.querySelector('.pf-proof-password')).focus();
        });
      });
    }

    // What proves the old number for this binding: nothing when there is none or it stays.
    function proofOf(box, phone) {
      if (!oldPhone || phone === oldPhone) return {};
      if (way === 'password') return { password: box.querySelector('.pf-proof-password').value };
      return { oldCode: box.querySelector('.pf-proof-code').value };
    }

    function sendCode(phone, send, focusAfter, resend) {
      if (!P.isPhone(phone)) { KS_UI.toast(BAD_PHONE); return; }
      send.disabled = true;
      send.textContent = '发送中…';
      Promise.resolve(KS_UTIL.callOptional('KS_CLOUD', 'sendPhone', phone)).then(function (r) {
        if (!r || !r.ok) {
          resend.reset();
          KS_UI.toast(failure(r, '发送失败'));
          return;
        }
        KS_UI.toast('验证码已发送，请查收短信');
        focusAfter.focus();
        resend.start();
      });
    }

    function confirmBind(phone, code, proof, bind, show) {
      if (!P.isPhone(phone)) { KS_UI.toast(BAD_PHONE); return; }
      if (!P.isCode(code)) { KS_UI.toast('验证码是 6 位数字'); return; }
      if (proof.oldCode !== undefined && !P.isCode(proof.oldCode)) { show('请输入原手机号收到的 6 位验证码'); return; }
      if (proof.password !== undefined && !proof.password) { show('请输入现在的登录密码'); return; }
      show('');
      var wasAccount = !!cloud('isAccount');
      bind.disabled = true;
      bind.textContent = '绑定中…';
      Promise.resolve(KS_UTIL.callOptional('KS_CLOUD', 'bindPhone', phone, code, proof)).then(function (r) {
        if (!r || !r.ok) {
          bind.disabled = false;
          bind.textContent = '确认绑定';
          show(failure(r, '绑定失败'));
          return;
        }
        var masked = KS_UI.maskPhone(r.phone || phone);
        KS_ACTIONS.setProfileField('phoneMasked', masked);
        resends.forEach(function (rs) { rs.stop(); });
        dialog.close();
        KS_UI.toast('已绑定 ' + masked);
        // An anonymous identity has just become an account: the frame's sign-in follow-up
        // (rail, share watch, re-mount) runs as for any sign-in.
        if (!wasAccount && cloud('isAccount') && KS_UTIL.optional('KS_SHELL', 'afterAuthChange')) {
          KS_SHELL.afterAuthChange('login');
        } else redrawCenter();
      });
    }
  }

  // A "send code" button's resend countdown. It runs from a deadline: a hidden window's slowed
  // timers only repaint later.
  function resendButton(send) {
    var label = send.textContent;
    var timer = null;
    function stop() {
      if (timer !== null) clearInterval(timer);
      timer = null;
    }
    function reset() {
      stop();
      send.disabled = false;
      send.textContent = label;
    }
    function start() {
      stop();
      var deadline = Date.now() + P.RESEND_MS;
      var paint = function () {
        var left = P.secondsLeft(deadline, Date.now());
        if (left > 0) { send.disabled = true; send.textContent = left + ' 秒后重发'; return; }
        reset();
      };
      paint();
      timer = setInterval(paint, 250);
    }
    return { start: start, stop: stop, reset: reset };
  }

  // ---------- password ----------
  function changePassword() {
    var profile = cloud('getProfile') || {};
    var has = !!profile.hasPassword;
    var phone = trimmed(profile.phone);
    var busy = false;
    var dialog = KS_UI.openModal({
      title: has ? '修改登录密码' : '设置登录密码', okLabel: has ? '确认修改' : '确认设置', cls: 'pf-password',
      bodyHtml: String(html`${phone ? html`<p class="pf-login">登录账号：${KS_UI.maskPhone(phone)}</p>` : ''}${has ? html`<div class="field"><label for="pf-old">当前密码</label><input id="pf-old" class="pf-old" type="password" maxlength="64" placeholder="请输入现在的登录密码" autocomplete="current-password"></div>` : ''}<div class="field"><label for="pf-new">新密码</label><input id="pf-new" class="pf-new" type="password" maxlength="64" placeholder="不少于 6 位" autocomplete="new-password"></div><div class="field"><label for="pf-again">确认新密码</label><input id="pf-again" class="pf-again" type="password" maxlength="64" placeholder="再输一次" autocomplete="new-password"></div><p class="pf-error" role="alert" hidden></p><p class="hint">${has ? '设置后可以用「手机号 + 密码」登录，也可以继续用验证码登录。' : '还没设过密码：设置后除了验证码，也能用「手机号 + 密码」登录。'}</p>`),
      onOk: function (box) {
        if (busy) return false;
        var err = box.querySelector('.pf-error');
        var show = function (t) { err.textContent = t; err.hidden = !t; };
        var old = has ? box.querySelector('.pf-old').value : '';
        var next = box.querySelector('.pf-new').value;
        if (has && !old) { show('请输入当前密码'); return false; }
        if (next.length < 6) { show('新密码长度不少于 6 位'); return false; }
        if (next !== box.querySelector('.pf-again').value) { show('两次输入的新密码不一致'); return false; }
        show('');
        var ok = box.querySelector('.modal-foot .btn.primary');
        var label = ok.textContent;
        busy = true;
        ok.disabled = true;
        ok.textContent = '提交中…';
        Promise.resolve(KS_UTIL.callOptional('KS_CLOUD', 'changePassword', old, next)).then(function (r) {
          busy = false;
          if (!r || !r.ok) {
            ok.disabled = false;
            ok.textContent = label;
            show(failure(r, '提交失败'));
            return;
          }
          KS_UI.toast(has ? '密码已修改' : '密码已设置');
          dialog.close();
          redrawCenter();
        });
        return false;
      },
    });
  }

  window.KS_PROFILE = { editNickname: editNickname, bindPhone: bindPhone, changePassword: changePassword };
})();
