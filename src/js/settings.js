// uses: KS_UTIL, KS_UI; optional: KS_BRIDGE, KS_CLOUD
// Local settings of this computer (never synced): font, text size and window zoom,
// interface language, work mode and floating-ball options, quick-add parsing switches,
// start at login and the two synthesised sounds.
(function () {
  'use strict';

  var KEY = 'kestrin_settings_v1';
  var BASE_FS = 14;
  var DEFAULTS = {
    ballSize: 56,
    fontFamily: 'system',
    fontSize: 14,
    language: 'zh-CN',
    workMode: 'window',
    ballNumber: 'smart',
    nlpTime: true,
    nlpStrip: true,
    autoStart: false,
    soundNotify: true,
    soundDone: true,
  };
  var SYS_FONTS = [
    { id: 'system', name: '系统默认', family: '' },
    { id: 'yahei', name: '微软雅黑', family: '"Microsoft YaHei", "PingFang SC", sans-serif' },
    { id: 'pingfang', name: '苹方 (PingFang SC)', family: '"PingFang SC", "Microsoft YaHei", sans-serif' },
    { id: 'source', name: '思源黑体', family: '"Source Han Sans SC", "Noto Sans SC", "Microsoft YaHei", sans-serif' },
    { id: 'segoe', name: 'Segoe UI', family: '"Segoe UI", system-ui, sans-serif' },
  ];
  // The emoji face (css/emoji.css) covers emoji alone and leads every stack.
  var EMOJI_FACE = '"Kestrin Emoji"';
  var BASE_STACK_ZH = '"SF Pro Text", "PingFang SC", "Microsoft YaHei", system-ui, -apple-system, "Segoe UI", sans-serif';
  var BASE_STACK_EN = '"Segoe UI", system-ui, -apple-system, "PingFang SC", "Microsoft YaHei", sans-serif';
  var SOUNDS = { notify: [784], done: [660, 990] };

  var current = null;
  var subscribers = [];
  var serverFonts = [];
  var fontsFetched = false;
  var fontsPending = null;
  var audioCtx = null;
  var resizeBound = false;

  function copy(o) { return JSON.parse(JSON.stringify(o)); }

  function load() {
    var out = copy(DEFAULTS);
    var parsed = KS_UTIL.readJson(KEY, null);
    if (parsed && typeof parsed === 'object' && !Array.isArray(parsed)) {
      Object.keys(parsed).forEach(function (k) { out[k] = parsed[k]; });
    }
    return out;
  }
  function settings() {
    if (!current) current = load();
    return current;
  }
  function get() { return copy(settings()); }
  function getOne(k) {
    var v = settings()[k];
    return v && typeof v === 'object' ? copy(v) : v;
  }

  function same(a, b) { return JSON.stringify(a) === JSON.stringify(b); }

  function set(patch) {
    var s = settings();
    var changed = [];
    Object.keys(patch || {}).forEach(function (k) {
      if (!same(s[k], patch[k])) changed.push(k);
      s[k] = patch[k];
    });
    KS_UTIL.writeJson(KEY, s); // a failed write lasts for this page only
    applyVisual();
    subscribers.slice().forEach(function (fn) {
      try { fn(get(), changed.slice()); } catch (e) { console.error('[settings] 订阅回调出错', e); }
    });
  }

  function subscribe(fn) {
    subscribers.push(fn);
    return function () { subscribers = subscribers.filter(function (f) { return f !== fn; }); };
  }

  function allFonts() { return SYS_FONTS.map(copy).concat(serverFonts.map(copy)); }

  function fontStack(s) {
    var base = s.language === 'en-US' ? BASE_STACK_EN : BASE_STACK_ZH;
    var font = allFonts().filter(function (f) { return f.id === s.fontFamily; })[0];
    return [EMOJI_FACE, font && font.family, base].filter(Boolean).join(', ');
  }

  // Text size as used for the zoom: not range-tested on reading, so a broken stored value
  // must not zoom the window into uselessness.
  function effectiveSize(v) {
    var n = Number(v);
    if (!isFinite(n) || n <= 0) return BASE_FS;
    return Math.min(18, Math.max(12, n));
  }
  function zoomFactor(size) { return Math.round(effectiveSize(size) / BASE_FS * 100) / 100; }

  function applyVisual() {
    if (typeof document === 'undefined') return;
    var s = settings();
    var root = document.documentElement;
    var size = effectiveSize(s.fontSize);
    root.style.fontFamily = fontStack(s);
    root.style.fontSize = size + 'px';
    root.setAttribute('lang', s.language === 'en-US' ? 'en-US' : 'zh-CN');
    var app = document.querySelector('.app');
    if (!app) return;
    var f = zoomFactor(size);
    if (Math.abs(f - 1) < 0.001) {
      app.style.zoom = '';
      app.style.width = '';
      app.style.height = '';
    } else {
      app.style.zoom = String(f);
      app.style.width = (window.innerWidth / f) + 'px';
      app.style.height = (window.innerHeight / f) + 'px';
    }
  }

  function cssString(s) { return '"' + String(s).replace(/[\\"\n\r\f]/g, function (c) { return '\\' + c.charCodeAt(0).toString(16) + ' '; }) + '"'; }

  function registerFaces() {
    if (typeof document === 'undefined') return;
    var style = document.getElementById('ks-font-faces');
    if (!style) {
      style = document.createElement('style');
      style.id = 'ks-font-faces';
      document.head.appendChild(style);
    }
    var ui = window.KS_UI;
    style.textContent = serverFonts.map(function (f) {
      var url = ui && ui.resolveAssetUrl ? ui.resolveAssetUrl(f.url) : f.url;
      if (!url) return '';
      return '@font-face{font-family:' + cssString(f.familyName) + ';src:url(' + cssString(url) + ');font-display:swap;}';
    }).join('\n');
  }

  function toFont(e) {
    if (!e || typeof e !== 'object') return null;
    var id = e.id == null ? '' : String(e.id).trim();
    var url = e.url == null ? '' : String(e.url).trim();
    if (!id || !url) return null;
    var familyName = e.family != null && String(e.family).trim() ? String(e.family).trim() : 'ks_' + id;
    return {
      id: id,
      name: e.name != null && String(e.name) ? String(e.name) : id,
      familyName: familyName,
      family: cssString(familyName) + ', "Microsoft YaHei", sans-serif',
      url: url,
      desc: e.desc == null ? '' : String(e.desc),
    };
  }

  function loadFonts() {
    var cloud = window.KS_CLOUD;
    var configured = false;
    try { configured = !!(cloud && cloud.isConfigured()); } catch (e) { configured = false; }
    if (!configured) return Promise.resolve(allFonts());
    if (fontsFetched) return Promise.resolve(allFonts());
    if (fontsPending) return fontsPending;
    fontsPending = Promise.resolve()
      .then(function () { return cloud.api('GET', '/catalog/fonts'); })
      .then(function (reply) {
        var list = reply && reply.ok && Array.isArray(reply.fonts) ? reply.fonts : [];
        serverFonts = list.map(toFont).filter(Boolean);
      }, function () { serverFonts = []; })
      .then(function () {
        fontsFetched = true;
        fontsPending = null;
        registerFaces();
        return allFonts();
      });
    return fontsPending;
  }

  function audio() {
    if (audioCtx) return audioCtx;
    var Ctx = window.AudioContext || window.webkitAudioContext;
    if (!Ctx) return null;
    try { audioCtx = new Ctx(); } catch (e) { audioCtx = null; }
    return audioCtx;
  }

  function playSound(kind) {
    var notes = SOUNDS[kind];
    return notes ? playTones(notes) : false;
  }
  // Plays sine tones of the given frequencies one after another on the page's one audio
  // context; `shape` may set the peak gain and the fade-out time. False when there is no audio.
  var TONE = { peak: 0.2, fade: 0.24 };
  function playTones(notes, shape) {
    var tone = Object.assign({}, TONE, shape);
    var ctx = audio();
    if (!ctx) return false;
    try {
      if (ctx.state === 'suspended' && ctx.resume) {
        var r = ctx.resume();
        if (r && r.catch) r.catch(function () {});
      }
      var t0 = ctx.currentTime;
      notes.forEach(function (freq, i) {
        var start = t0 + 0.15 * i;
        var osc = ctx.createOscillator();
        var gain = ctx.createGain();
        osc.type = 'sine';
        osc.frequency.setValueAtTime(freq, start);
        gain.gain.setValueAtTime(0.0001, start);
        gain.gain.exponentialRampToValueAtTime(tone.peak, start + 0.02);
        gain.gain.exponentialRampToValueAtTime(0.0001, start + tone.fade);
        osc.connect(gain);
        gain.connect(ctx.destination);
        osc.start(start);
        osc.stop(start + tone.fade + 0.04);
      });
      return true;
    } catch (e) {
      return false;
    }
  }
  function preview(kind) { return playSound(kind); }
  function trigger(kind) {
    var s = settings();
    if (kind === 'done' && !s.soundDone) return false;
    if (kind === 'notify' && !s.soundNotify) return false;
    return playSound(kind);
  }

  function applyAutoStart(on) {
    var auto = window.KS_BRIDGE && KS_BRIDGE.autostart;
    if (!auto || !auto.enable || !auto.disable) {
      return Promise.resolve({ ok: false, reason: 'no-plugin' });
    }
    return Promise.resolve()
      .then(function () { return on ? auto.enable() : auto.disable(); })
      .then(function () { return { ok: true }; },
        function (e) { return { ok: false, reason: (e && e.message) || String(e) }; });
  }

  function boot() {
    current = load();
    applyVisual();
    if (!resizeBound && typeof window.addEventListener === 'function') {
      // The zoomed container is sized from the viewport, so it must follow window resizes.
      resizeBound = true;
      window.addEventListener('resize', applyVisual);
    }
    loadFonts().then(applyVisual, function () {});
  }

  window.KS_SETTINGS = {
    DEFAULTS: copy(DEFAULTS),
    SYS_FONTS: SYS_FONTS.map(copy),
    BASE_FS: BASE_FS,
    get: get,
    getOne: getOne,
    set: set,
    subscribe: subscribe,
    boot: boot,
    playTones: playTones,
    applyVisual: applyVisual,
    allFonts: allFonts,
    loadFonts: loadFonts,
    playSound: playSound,
    preview: preview,
    trigger: trigger,
    applyAutoStart: applyAutoStart,
    zoomFactor: zoomFactor,
    fontStack: function () { return fontStack(settings()); },
  };
})();
