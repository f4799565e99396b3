'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage, plain } = require('./harness');

const DEFAULTS = {
  ballSize: 56, fontFamily: 'system', fontSize: 14, language: 'zh-CN', workMode: 'window',
  ballNumber: 'smart', nlpTime: true, nlpStrip: true, autoStart: false, soundNotify: true, soundDone: true,
};

function settingsPage(initial = {}, globals = {}) {
  return loadPage(['js/settings.js'], { storage: { initial }, globals });
}

test('settings: defaults, stored members laid over them, corrupt values ignored', () => {
  const cases = [
    [{}, DEFAULTS],
    [{ kestrin_settings_v1: 'not json' }, DEFAULTS],
    [{ kestrin_settings_v1: '[1,2]' }, DEFAULTS],
    [{ kestrin_settings_v1: '42' }, DEFAULTS],
    [{ kestrin_settings_v1: 'null' }, DEFAULTS],
    [{ kestrin_settings_v1: JSON.stringify({ fontSize: 16, soundDone: false, futureKey: 'x' }) },
      { ...DEFAULTS, fontSize: 16, soundDone: false, futureKey: 'x' }],
    // Not range-tested on reading: the stored value is kept as it is.
    [{ kestrin_settings_v1: JSON.stringify({ ballSize: 500 }) }, { ...DEFAULTS, ballSize: 500 }],
  ];
  for (const [initial, want] of cases) {
    const S = settingsPage(initial).window.KS_SETTINGS;
    assert.deepEqual(plain(S.get()), want, JSON.stringify(initial));
  }
});

test('settings: get returns copies and DEFAULTS cannot be changed through it', () => {
  const S = settingsPage().window.KS_SETTINGS;
  const a = S.get();
  a.fontSize = 99;
  assert.equal(S.getOne('fontSize'), 14);
  assert.equal(S.DEFAULTS.fontSize, 14);
  assert.equal(S.BASE_FS, 14);
  assert.deepEqual(plain(S.SYS_FONTS.map((f) => f.id)), ['system', 'yahei', 'pingfang', 'source', 'segoe']);
});

test('settings: set stores, reports changed keys, and survives a failing subscriber', () => {
  const page = settingsPage();
  const S = page.window.KS_SETTINGS;
  const calls = [];
  S.subscribe(() => { throw new Error('broken subscriber'); });
  const off = S.subscribe((s, keys) => calls.push({ size: s.fontSize, keys: plain(keys) }));
  S.set({ fontSize: 15, nlpTime: true });
  S.set({ fontSize: 15 });
  off();
  S.set({ language: 'en-US' });
  assert.deepEqual(calls, [{ size: 15, keys: ['fontSize'] }, { size: 15, keys: [] }]);
  assert.deepEqual(JSON.parse(page.storage.dump().kestrin_settings_v1), { ...DEFAULTS, fontSize: 15, language: 'en-US' });
  assert.equal(page.console.error.length, 3, 'the broken subscriber is reported on each call');
  assert.match(String(page.console.error[0][0]), /^\[settings\]/);
});

test('settings: a failing Web Storage keeps the change for the running page', () => {
  const page = settingsPage();
  page.storage.control.failWrites = 'quota';
  const S = page.window.KS_SETTINGS;
  assert.doesNotThrow(() => S.set({ workMode: 'float' }));
  assert.equal(S.getOne('workMode'), 'float');
  assert.equal(page.storage.dump().kestrin_settings_v1, undefined);
});

// A WebAudio stand-in that records every scheduled note.
function fakeAudio() {
  const log = { contexts: 0, notes: [], resumed: 0 };
  function AudioContext() {
    log.contexts++;
    this.state = 'suspended';
    this.currentTime = 10;
    this.destination = {};
    this.resume = () => { log.resumed++; this.state = 'running'; return Promise.resolve(); };
    this.createGain = () => {
      const ramps = [];
      return { gain: { setValueAtTime: (v, t) => ramps.push(['set', v, t]), exponentialRampToValueAtTime: (v, t) => ramps.push(['exp', v, t]) }, connect() {}, ramps };
    };
    this.createOscillator = () => {
      const note = { type: '', freq: 0, start: null, stop: null, gain: null };
      log.notes.push(note);
      return {
        set type(v) { note.type = v; },
        frequency: { setValueAtTime: (v) => { note.freq = v; } },
        connect: (g) => { note.gain = g.ramps; return g; },
        start: (t) => { note.start = t; },
        stop: (t) => { note.stop = t; },
      };
    };
  }
  return { AudioContext, log };
}

test('sounds: notes, envelope, switches and preview', () => {
  const audio = fakeAudio();
  const S = settingsPage({ kestrin_settings_v1: JSON.stringify({ soundDone: false }) }, { AudioContext: audio.AudioContext }).window.KS_SETTINGS;

  assert.equal(S.trigger('done'), false);
  assert.equal(audio.log.notes.length, 0);
  assert.equal(S.preview('done'), true);
  assert.deepEqual(audio.log.notes.map((n) => [n.type, n.freq, n.start, +n.stop.toFixed(3)]), [['sine', 660, 10, 10.28], ['sine', 990, 10.15, 10.43]]);
  assert.deepEqual(audio.log.notes[1].gain.map((r) => [r[0], r[1], +r[2].toFixed(3)]), [['set', 0.0001, 10.15], ['exp', 0.2, 10.17], ['exp', 0.0001, 10.39]]);
  assert.equal(audio.log.resumed, 1);

  assert.equal(S.trigger('notify'), true);
  assert.deepEqual(audio.log.notes.slice(2).map((n) => n.freq), [784]);
  assert.equal(audio.log.contexts, 1, 'one audio context is reused');
  assert.equal(S.playSound('unknown'), false);

  const silent = settingsPage().window.KS_SETTINGS;
  assert.equal(silent.playSound('notify'), false, 'no audio support plays nothing');
});

test('start at login goes through the bridge and reports failures', async () => {
  const calls = [];
  const bridge = (fail) => ({
    autostart: {
      enable: async () => { calls.push('enable'); if (fail) throw new Error('注册表写入失败：拒绝访问'); },
      disable: async () => { calls.push('disable'); },
    },
  });
  const none = settingsPage().window.KS_SETTINGS;
  assert.deepEqual(plain(await none.applyAutoStart(true)), { ok: false, reason: 'no-plugin' });
  const good = settingsPage({}, { KS_BRIDGE: bridge(false) }).window.KS_SETTINGS;
  assert.deepEqual(plain(await good.applyAutoStart(true)), { ok: true });
  assert.deepEqual(plain(await good.applyAutoStart(false)), { ok: true });
  const bad = settingsPage({}, { KS_BRIDGE: bridge(true) }).window.KS_SETTINGS;
  assert.deepEqual(plain(await bad.applyAutoStart(true)), { ok: false, reason: '注册表写入失败：拒绝访问' });
  assert.deepEqual(calls, ['enable', 'disable', 'enable']);
  assert.equal(bad.getOne('autoStart'), false, 'the caller stores the switch, not applyAutoStart');
});

test('server fonts: fetched once when configured, bad entries dropped, failures quiet', async () => {
  let requests = 0;
  const cloud = (reply) => ({
    isConfigured: () => true,
    api: async (method, path) => { requests++; assert.equal(`${method} ${path}`, 'GET /catalog/fonts'); if (reply instanceof Error) throw reply; return reply; },
  });
  const off = settingsPage({}, { KS_CLOUD: { isConfigured: () => false, api: async () => { requests++; } } }).window.KS_SETTINGS;
  assert.equal((await off.loadFonts()).length, 5);
  assert.equal(requests, 0);

  const S = settingsPage({}, {
    KS_CLOUD: cloud({ ok: true, fonts: [
      { id: 'lxgw', name: '霞鹜文楷', family: 'LXGW WenKai', url: '/uploads/fonts/lxgw.woff2', desc: '手写风' },
      { id: 'plain', url: 'https://cdn.example/p.woff2' },
      { id: 'nourl', name: '无地址', family: 'X' },
      { name: '无编号', url: '/x.woff2' },
    ] }),
  }).window.KS_SETTINGS;
  const fonts = plain(await S.loadFonts());
  assert.deepEqual(fonts.slice(5).map((f) => [f.id, f.name, f.family, f.url, f.desc]), [
    ['lxgw', '霞鹜文楷', '"LXGW WenKai", "Microsoft YaHei", sans-serif', '/uploads/fonts/lxgw.woff2', '手写风'],
    ['plain', 'plain', '"ks_plain", "Microsoft YaHei", sans-serif', 'https://cdn.example/p.woff2', ''],
  ]);
  await S.loadFonts();
  assert.equal(requests, 1, 'the list is fetched once per page');

  const failed = settingsPage({}, { KS_CLOUD: cloud(new Error('offline')) }).window.KS_SETTINGS;
  assert.equal((await failed.loadFonts()).length, 5);
  await failed.loadFonts();
  assert.equal(requests, 2, 'a failed fetch is not repeated either');
});

test('theme: stored values are validated and derived accent shades match the palette', () => {
  const cases = [
    [{}, 'light', 'violet'],
    [{ kestrin_theme_mode: 'dark', kestrin_accent: 'mint' }, 'dark', 'mint'],
    [{ kestrin_theme_mode: 'Dark', kestrin_accent: 'purple' }, 'light', 'violet'],
    [{ kestrin_accent: 'toString' }, 'light', 'violet'],
  ];
  for (const [initial, mode, accent] of cases) {
    const T = loadPage(['js/theme.js'], { storage: { initial } }).window.KS_THEME;
    assert.equal(T.mode(), mode, JSON.stringify(initial));
    assert.equal(T.accent(), accent, JSON.stringify(initial));
  }
  const T = loadPage(['js/theme.js']).window.KS_THEME;
  const palette = [
    ['violet', '#5900FE', '#FFFFFF', 'rgb(76, 0, 216)', 'rgba(89, 0, 254, 0.16)'],
    ['coral', '#FF6464', '#FFFFFF', 'rgb(217, 85, 85)', 'rgba(255, 100, 100, 0.16)'],
    ['mint', '#41CCAE', '#10131A', 'rgb(55, 173, 148)', 'rgba(65, 204, 174, 0.16)'],
    ['amber', '#FBAE43', '#10131A', 'rgb(213, 148, 57)', 'rgba(251, 174, 67, 0.16)'],
    ['gold', '#C0A116', '#FFFFFF', 'rgb(163, 137, 19)', 'rgba(192, 161, 22, 0.16)'],
    ['rose', '#F33BA0', '#FFFFFF', 'rgb(207, 50, 136)', 'rgba(243, 59, 160, 0.16)'],
    ['indigo', '#544BC7', '#FFFFFF', 'rgb(71, 64, 169)', 'rgba(84, 75, 199, 0.16)'],
    ['pink', '#E389B4', '#10131A', 'rgb(193, 116, 153)', 'rgba(227, 137, 180, 0.16)'],
    ['sky', '#5BC0FF', '#10131A', 'rgb(77, 163, 217)', 'rgba(91, 192, 255, 0.16)'],
    ['jade', '#2FA681', '#FFFFFF', 'rgb(40, 141, 110)', 'rgba(47, 166, 129, 0.16)'],
  ];
  assert.deepEqual(plain(T.ACCENT_LIST.map((a) => a.key)), palette.map((p) => p[0]));
  for (const [key, color, on, dark, soft] of palette) {
    assert.equal(T.ACCENTS[key], color);
    assert.deepEqual(plain(T.derive(color)), { brand: color, on, dark, soft }, key);
  }
});

test('theme: changes are stored, unknown accents ignored, storage failures tolerated', () => {
  const page = loadPage(['js/theme.js']);
  const T = page.window.KS_THEME;
  T.setMode('DARK');
  assert.equal(T.mode(), 'light');
  T.toggleMode();
  T.setAccent('sky');
  T.setAccent('neon');
  assert.deepEqual([T.mode(), T.accent()], ['dark', 'sky']);
  assert.equal(page.storage.dump().kestrin_theme_mode, 'dark');
  assert.equal(page.storage.dump().kestrin_accent, 'sky');
  page.storage.control.failWrites = 'unavailable';
  assert.doesNotThrow(() => T.setAccent('jade'));
  assert.equal(T.accent(), 'jade');
});

test('zoom factor per text size, with broken stored sizes kept usable', () => {
  const S = settingsPage().window.KS_SETTINGS;
  const sizes = [12, 12.5, 13, 13.5, 14, 14.5, 15, 15.5, 16, 16.5, 17, 17.5, 18];
  const factors = [0.86, 0.89, 0.93, 0.96, 1, 1.04, 1.07, 1.11, 1.14, 1.18, 1.21, 1.25, 1.29];
  assert.deepEqual(sizes.map((s) => S.zoomFactor(s)), factors);
  for (const [bad, want] of [['abc', 1], [null, 1], [-3, 1], [40, 1.29], [2, 0.86]]) {
    assert.equal(S.zoomFactor(bad), want, String(bad));
  }
});
