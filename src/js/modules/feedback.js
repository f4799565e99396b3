// uses: KS_UTIL, KS_UI, KS_VIEW, KS_MODULES; optional: KS_CLOUD, KS_SHELL
// The feedback form: a kind, a description and a contact, sent to the account service.
(function () {
  'use strict';

  var html = KS_VIEW.html;
  var KINDS = [['feature', '功能建议'], ['bug', 'Bug反馈'], ['other', '其他']];
  var OFFLINE = '网络不通，请检查网络后重试';

  // The form outlives a visit while a submission is in flight, so its answer can clear it.
  var form = { kind: 'feature', text: '', contact: '', submitting: false };
  var state = { view: null, api: null, composing: false };

  function readFields(root) {
    var text = root.querySelector('[data-fb="text"]');
    var contact = root.querySelector('[data-fb="contact"]');
    if (text) form.text = text.value;
    if (contact) form.contact = contact.value;
  }

  function draw(view) {
    // Never while an input method is composing: replacing the field would drop the text.
    if (state.composing) return;
    readFields(view.root);
    state.api.setTop({ title: '意见反馈' });
    KS_VIEW.setHtml(view.root, html`<div class="fb-view"><div class="fb-card">
<div class="fb-label">反馈类型</div><div class="fb-kinds">${KINDS.map(function (k) { return html`<button type="button" class="fb-kind${form.kind === k[0] ? ' active' : ''}" data-kind="${k[0]}">${k[1]}</button>`; })}</div>
<div class="fb-label">问题描述</div><textarea class="input" rows="6" maxlength="2000" data-fb="text" placeholder="请详细描述您的建议或遇到的 Bug，以便我们更好改进...">${form.text}</textarea>
<div class="fb-label">联系方式</div><input class="input" maxlength="200" data-fb="contact" placeholder="预留联系方式（微信号/邮箱），方便我们跟进解决（选填）" value="${form.contact}"></div>
<button type="button" class="btn primary block fb-submit" data-act="submit"${form.submitting ? html` disabled` : ''}>${form.submitting ? html`<span class="fb-spinner"></span>` : ''}提交反馈</button></div>`);
  }
  function redraw() { if (state.view) state.view.render(); }

  function submit(root) {
    if (form.submitting) return;
    readFields(root);
    var text = form.text.trim();
    if (!text) {
      KS_UI.toast('请先写下您的建议或遇到的问题');
      var area = root.querySelector('[data-fb="text"]');
      if (area) area.focus();
      return;
    }
    var cloud = window.KS_CLOUD;
    if (!cloud || typeof cloud.api !== 'function' || !KS_UTIL.callOptional('KS_CLOUD', 'isConfigured')) {
      KS_UI.toast(OFFLINE);
      return;
    }
    var visit = state.view;
    form.submitting = true;
    redraw();
    var sent = { kind: form.kind, text: text, contact: form.contact.trim() };
    Promise.resolve().then(function () { return cloud.api('POST', '/feedback/submit', sent); }).then(function (reply) {
      finish(visit, reply, null);
    }, function (e) { finish(visit, null, e); });
  }

  function finish(visit, reply, error) {
    form.submitting = false;
    var ok = !error && reply && reply.ok === true;
    // Sent: the form is emptied whether or not the page is still open, so a later visit
    // does not offer the same text again.
    if (ok) { form.text = ''; form.contact = ''; }
    if (!visit || state.view !== visit || !visit.mounted()) return;
    if (ok) {
      KS_UI.toast('感谢您的反馈');
      redraw();
      // To my info in the user center, loaded first if it has not been opened yet.
      var load = KS_UTIL.optional('KS_SHELL', 'loadModule');
      Promise.resolve(load ? load('usercenter') : KS_MODULES.usercenter).then(function (user) {
        if (user && typeof user.open === 'function' && state.view === visit && visit.mounted()) user.open('myinfo');
      });
      return;
    }
    redraw();
    if (error || !reply) KS_UI.toast(OFFLINE);
    else KS_UI.toast(reply.message || reply.error || '提交失败，请稍后再试');
  }

  function onClick(e, view) {
    var kind = e.target.closest('[data-kind]');
    if (kind) { readFields(view.root); form.kind = kind.getAttribute('data-kind'); view.render(); return; }
    if (e.target.closest('[data-act="submit"]')) submit(view.root);
  }
  function onInput(e) {
    if (e.target.matches('[data-fb="text"]')) form.text = e.target.value;
    else if (e.target.matches('[data-fb="contact"]')) form.contact = e.target.value;
  }

  function mount(body, api) {
    unmount();
    state.api = api;
    form.kind = 'feature';
    state.composing = false;
    state.view = KS_VIEW.mount(body, {
      render: draw, store: false,
      events: {
        click: onClick, input: onInput,
        compositionstart: function () { state.composing = true; },
        compositionend: function (e) { state.composing = false; onInput(e); },
      },
    });
  }
  function unmount() {
    if (state.view) state.view.unmount();
    state.view = null;
  }
  function open() {
    if (window.KS_SHELL) KS_SHELL.go('feedback');
  }

  window.KS_MODULES = window.KS_MODULES || {};
  window.KS_MODULES.feedback = { id: 'feedback', name: '意见反馈', icon: 'send', open: open, mount: mount, unmount: unmount };
})();
