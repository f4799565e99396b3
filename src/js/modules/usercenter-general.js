// uses: KS_UTIL, KS_UI, KS_VIEW, KS_SETTINGS, KS_BALL, KS_USERCENTER_MODEL; optional: KS_CLOUD, KS_AVATAR
// The user center's general tab (KS_UC_GENERAL): every local setting as a row whose control
// writes through KS_SETTINGS at once.
(function () {
  'use strict';

  var h = KS_VIEW.h;
  var TEXT = {
    noBall: '悬浮球需要桌面端的窗口支持，当前环境没有，暂时用不了',
    floatOn: '已进入悬浮模式，主窗口已最小化',
    floatOff: '已回到窗口模式',
    noAutoStart: '开机自启动需要桌面端的开机启动支持，当前环境没有',
  };

  function settings() { return KS_SETTINGS.get(); }
  function row(label, control) {
    return h('div', { class: 'uc-row' }, h('span', { class: 'uc-row-label' }, label), h('div', { class: 'uc-row-control' }, control));
  }

  // A slider that repaints its filled part and value on every movement. While the pointer holds
  // it, the page's redraws wait (ctx.hold), so a store change cannot end the drag.
  function slider(ctx, key, min, max, step, fmt) {
    var value = h('span', { class: 'uc-range-value' });
    var input = h('input', { type: 'range', class: 'uc-range', min: min, max: max, step: step, data: { setting: key } });
    input.value = String(settings()[key]);
    function paint() {
      input.style.setProperty('--fill', KS_USERCENTER_MODEL.sliderFill(input.value, min, max) + '%');
      value.textContent = fmt(Number(input.value));
    }
    input.addEventListener('input', function () {
      paint();
      var patch = {};
      patch[key] = Number(input.value);
      KS_SETTINGS.set(patch);
    });
    input.addEventListener('pointerdown', function () {
      ctx.hold();
      var done = function () {
        window.removeEventListener('pointerup', done, true);
        window.removeEventListener('pointercancel', done, true);
        ctx.release();
      };
      window.addEventListener('pointerup', done, true);
      window.addEventListener('pointercancel', done, true);
    });
    paint();
    return h('div', { class: 'uc-range-wrap' }, input, value);
  }

  function select(options, current, onChange, key) {
    var node = h('select', { class: 'uc-select', data: { setting: key } }, options.map(function (o) {
      return h('option', { value: o.value }, o.label);
    }));
    node.value = current;
    node.addEventListener('change', function () { onChange(node.value); });
    return node;
  }

  function fontOptions() { return KS_SETTINGS.allFonts().map(function (f) { return { value: f.id, label: f.name }; }); }
  // When the service's fonts arrive while the tab is shown, the list is replaced, the choice kept.
  function fontSelect() {
    var node = select(fontOptions(), settings().fontFamily, function (id) {
      KS_SETTINGS.set({ fontFamily: id });
      KS_UI.toast('字体已应用');
    }, 'fontFamily');
    Promise.resolve(KS_SETTINGS.loadFonts()).then(function () {
      if (!node.isConnected || node.options.length === KS_SETTINGS.allFonts().length) return;
      KS_UI.clear(node);
      fontOptions().forEach(function (o) { node.appendChild(h('option', { value: o.value }, o.label)); });
      node.value = settings().fontFamily;
    }, function () {});
    return node;
  }

  function pills(key, choices, onPick) {
    var now = settings()[key];
    return h('div', { class: 'uc-pills', data: { setting: key } }, choices.map(function (c) {
      return h('button', { type: 'button', class: 'uc-pill' + (now === c[0] ? ' on' : ''), data: { value: c[0] },
        on: { click: function () { onPick(c[0]); } } }, c[1]);
    }));
  }

  function setWorkMode(ctx, mode) {
    if (settings().workMode === mode) return;
    KS_SETTINGS.set({ workMode: mode });
    var run = mode === 'float'
      ? Promise.resolve().then(function () { return KS_BALL.enterFloat(); }).catch(function () { return false; }).then(function (ok) {
        if (ok) { KS_UI.toast(TEXT.floatOn); return; }
        KS_SETTINGS.set({ workMode: 'window' });
        KS_UI.toast(TEXT.noBall);
      })
      : Promise.resolve().then(function () { return KS_BALL.enterWindow(); }).catch(function () {}).then(function () { KS_UI.toast(TEXT.floatOff); });
    return run.then(ctx.redraw);
  }

  function toggle(key, onChange) {
    var input = h('input', { type: 'checkbox', data: { setting: key } });
    input.checked = !!settings()[key];
    input.addEventListener('change', function () { onChange(input); });
    return h('label', { class: 'switch' }, input, h('span', { class: 'track' }));
  }
  function plainToggle(key) {
    return toggle(key, function (input) { var p = {}; p[key] = input.checked; KS_SETTINGS.set(p); });
  }

  function autoStart() {
    return toggle('autoStart', function (input) {
      var on = input.checked;
      input.disabled = true;
      KS_SETTINGS.applyAutoStart(on).then(function (r) {
        input.disabled = false;
        if (!r || !r.ok) {
          input.checked = !on;
          KS_UI.toast(r && r.reason === 'no-plugin' ? TEXT.noAutoStart : '设置失败：' + ((r && r.reason) || '未知错误'));
          return;
        }
        KS_SETTINGS.set({ autoStart: on });
        KS_UI.toast(on ? '已加入开机启动项' : '已从开机启动项移除');
      });
    });
  }

  function sound(key, kind) {
    return h('div', { class: 'uc-inline' }, plainToggle(key),
      h('button', { type: 'button', class: 'uc-link', data: { preview: kind }, on: { click: function () { KS_SETTINGS.preview(kind); } } }, '试听 ›'));
  }

  function version() {
    var meta = document.querySelector('meta[name="app-version"]');
    return (meta && meta.getAttribute('content')) || '—';
  }
  function serviceAddress() {
    var cloud = window.KS_CLOUD;
    var env = '';
    try { env = (cloud && cloud.getEnv()) || (cloud && cloud.DEFAULT_ENV) || ''; } catch (e) { env = ''; }
    return h('div', { class: 'uc-inline uc-env' }, h('span', { class: 'uc-env-text', title: env }, env || '—'),
      h('button', { type: 'button', class: 'uc-link', on: { click: function () { KS_UTIL.callOptional('KS_AVATAR', 'showServiceSettings'); } } }, '修改'));
  }

  function build(ctx) {
    var s = settings();
    var left = h('div', { class: 'uc-col' },
      row('悬浮球大小', slider(ctx, 'ballSize', 40, 80, 1, function (v) { return v + 'px'; })),
      row('设置字体', fontSelect()),
      row('字体大小', slider(ctx, 'fontSize', 12, 18, 0.5, function (v) { return v + 'px'; })),
      row('语言', select([{ value: 'zh-CN', label: '简体中文' }, { value: 'en-US', label: 'English' }], s.language === 'en-US' ? 'en-US' : 'zh-CN', function (v) {
        KS_SETTINGS.set({ language: v });
        KS_UI.toast(v === 'en-US' ? 'Language switched to English' : '已切换为简体中文');
      }, 'language')),
      row('工作模式', pills('workMode', [['float', '悬浮模式'], ['window', '窗口模式']], function (m) { setWorkMode(ctx, m); })),
      row('悬浮球数字', pills('ballNumber', [['smart', '智能清单'], ['current', '当前清单']], function (v) {
        KS_SETTINGS.set({ ballNumber: v });
        ctx.redraw();
      })),
      row('当前版本', h('span', { class: 'uc-version' }, version())),
      row('开机自启动', autoStart()),
      row('通知音效', sound('soundNotify', 'notify')),
      row('完成音效', sound('soundDone', 'done')));
    var right = h('div', { class: 'uc-col' },
      row('识别时间输入', plainToggle('nlpTime')),
      row('移除匹配文字', plainToggle('nlpStrip')),
      row('服务地址', serviceAddress()));
    return h('div', { class: 'uc-general' }, left, right);
  }

  window.KS_UC_GENERAL = { build: build };
})();
