// uses: KS_UTIL
// Light/dark mode and the accent colour of this computer. Both live in Web Storage only,
// never in the synced payload. The accent is written on the root element as four custom
// properties from which the style sheet derives every accent-coloured surface.
(function () {
  'use strict';

  var MODE_KEY = 'kestrin_theme_mode';
  var ACCENT_KEY = 'kestrin_accent';
  var DEFAULT_MODE = 'light';
  var DEFAULT_ACCENT = 'violet';

  var ACCENT_LIST = [
    { key: 'violet', name: '紫', color: '#5900FE' },
    { key: 'coral', name: '珊瑚', color: '#FF6464' },
    { key: 'mint', name: '薄荷', color: '#41CCAE' },
    { key: 'amber', name: '琥珀', color: '#FBAE43' },
    { key: 'gold', name: '金', color: '#C0A116' },
    { key: 'rose', name: '玫红', color: '#F33BA0' },
    { key: 'indigo', name: '靛蓝', color: '#544BC7' },
    { key: 'pink', name: '粉', color: '#E389B4' },
    { key: 'sky', name: '天蓝', color: '#5BC0FF' },
    { key: 'jade', name: '青玉', color: '#2FA681' },
  ];
  var ACCENTS = {};
  var ACCENT_NAMES = {};
  ACCENT_LIST.forEach(function (a) { ACCENTS[a.key] = a.color; ACCENT_NAMES[a.key] = a.name; });

  var storedMode = KS_UTIL.readText(MODE_KEY);
  var storedAccent = KS_UTIL.readText(ACCENT_KEY);
  var state = {
    mode: storedMode === 'dark' || storedMode === 'light' ? storedMode : DEFAULT_MODE,
    accent: Object.prototype.hasOwnProperty.call(ACCENTS, storedAccent) ? storedAccent : DEFAULT_ACCENT,
  };

  // The four accent properties computed from one "#RRGGBB" colour.
  function derive(hex) {
    var m = /^#?([0-9a-f]{6})$/i.exec(String(hex || ''));
    var n = parseInt(m ? m[1] : ACCENTS[DEFAULT_ACCENT].slice(1), 16);
    var r = (n >> 16) & 255, g = (n >> 8) & 255, b = n & 255;
    var lum = (0.299 * r + 0.587 * g + 0.114 * b) / 255;
    return {
      brand: m ? hex : ACCENTS[DEFAULT_ACCENT],
      dark: 'rgb(' + Math.round(r * 0.85) + ', ' + Math.round(g * 0.85) + ', ' + Math.round(b * 0.85) + ')',
      soft: 'rgba(' + r + ', ' + g + ', ' + b + ', 0.16)',
      on: lum > 0.62 ? '#10131A' : '#FFFFFF',
    };
  }

  function apply() {
    if (typeof document === 'undefined') return;
    var root = document.documentElement;
    root.setAttribute('data-theme', state.mode);
    var c = derive(ACCENTS[state.accent] || ACCENTS[DEFAULT_ACCENT]);
    root.style.setProperty('--brand', c.brand);
    root.style.setProperty('--brand-dark', c.dark);
    root.style.setProperty('--brand-soft', c.soft);
    root.style.setProperty('--brand-on', c.on);
  }

  // Told on the page's 'theme' event: the floating ball draws in the accent and mode it was
  // last sent, so a change must reach it now, not with the next data change.
  function changed() {
    apply();
    KS_UTIL.emit('theme', { mode: state.mode, accent: state.accent });
  }

  function setMode(next) {
    state.mode = next === 'dark' ? 'dark' : 'light';
    KS_UTIL.writeText(MODE_KEY, state.mode);
    changed();
  }
  function toggleMode() { setMode(state.mode === 'dark' ? 'light' : 'dark'); }
  function setAccent(key) {
    if (!Object.prototype.hasOwnProperty.call(ACCENTS, key)) return;
    state.accent = key;
    KS_UTIL.writeText(ACCENT_KEY, key);
    changed();
  }

  window.KS_THEME = {
    ACCENTS: ACCENTS,
    ACCENT_NAMES: ACCENT_NAMES,
    ACCENT_LIST: ACCENT_LIST,
    DEFAULT_ACCENT: DEFAULT_ACCENT,
    DEFAULT_MODE: DEFAULT_MODE,
    accent: function () { return state.accent; },
    mode: function () { return state.mode; },
    derive: derive,
    apply: apply,
    setMode: setMode,
    toggleMode: toggleMode,
    setAccent: setAccent,
  };
})();
