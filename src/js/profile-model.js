// uses: no other page object
// Rules of the profile dialogs, free of the page: text cuts by characters, the phone and code
// patterns, the picture's reduction before cropping, the circular crop's scale and offsets, and
// the resend countdown. Publishes KS_PROFILE_MODEL.
(function () {
  'use strict';

  var VIEW = 280;          // crop viewport side in pixels
  var MAX_SIDE = 640;      // longer side of a picture before cropping
  var MAX_ZOOM = 3;        // maximum scale as a multiple of the minimum
  var RESEND_MS = 60000;

  // The first n characters (code points): never half of a surrogate pair.
  function cutCodePoints(text, n) {
    var chars = Array.from(String(text == null ? '' : text));
    return chars.length > n ? chars.slice(0, n).join('') : chars.join('');
  }
  function digitsOnly(text, n) { return String(text == null ? '' : text).replace(/\D+/g, '').slice(0, n); }
  function isPhone(s) { return /^1[3-9]\d{9}$/.test(String(s)); }
  function isCode(s) { return /^\d{6}$/.test(String(s)); }

  // The picture's size once its longer side is at most 640 px; each side at least 1 px, so a
  // sliver of a picture still gives a finite crop scale.
  function fitWithin(width, height, max) {
    var limit = max || MAX_SIDE;
    var w = Math.max(1, Number(width) || 0), h = Math.max(1, Number(height) || 0);
    var k = Math.max(w, h) > limit ? limit / Math.max(w, h) : 1;
    return { width: Math.max(1, Math.round(w * k)), height: Math.max(1, Math.round(h * k)) };
  }

  // The crop state: scale s (viewport pixels per picture pixel) and the offset of the picture's
  // top-left corner in the viewport. It starts at the smallest scale that covers the viewport,
  // with the picture centred.
  function cropStart(width, height) {
    var w = Math.max(1, width), h = Math.max(1, height);
    var min = Math.max(VIEW / w, VIEW / h);
    var st = { w: w, h: h, min: min, max: min * MAX_ZOOM, s: min, ox: 0, oy: 0 };
    st.ox = (VIEW - w * min) / 2;
    st.oy = (VIEW - h * min) / 2;
    return clamp(st);
  }

  // The picture always covers the whole viewport (and so the circle).
  function clamp(st) {
    var s = Math.min(st.max, Math.max(st.min, st.s));
    var lowX = VIEW - st.w * s, lowY = VIEW - st.h * s;
    return Object.assign({}, st, {
      s: s,
      ox: Math.min(0, Math.max(lowX, st.ox)),
      oy: Math.min(0, Math.max(lowY, st.oy)),
    });
  }

  function moveBy(st, dx, dy) { return clamp(Object.assign({}, st, { ox: st.ox + dx, oy: st.oy + dy })); }

  // A new scale that keeps the viewport point (ax, ay) over the same picture point.
  function zoomAt(st, scale, ax, ay) {
    var s = Math.min(st.max, Math.max(st.min, scale));
    var k = s / st.s;
    return clamp(Object.assign({}, st, { s: s, ox: ax - (ax - st.ox) * k, oy: ay - (ay - st.oy) * k }));
  }
  // One wheel notch: in when scrolling up.
  function wheel(st, deltaY, ax, ay) { return zoomAt(st, deltaY < 0 ? st.s * 1.08 : st.s / 1.08, ax, ay); }

  function sliderValue(st) {
    return st.max === st.min ? 0 : Math.round((st.s - st.min) / (st.max - st.min) * 100);
  }
  function fromSlider(st, value) {
    var v = Math.min(100, Math.max(0, Number(value) || 0));
    return zoomAt(st, st.min + (st.max - st.min) * v / 100, VIEW / 2, VIEW / 2);
  }

  // The picture square under the circle, in picture pixels.
  function sourceSquare(st) {
    var half = VIEW / 2 / st.s;
    return { x: (VIEW / 2 - st.ox) / st.s - half, y: (VIEW / 2 - st.oy) / st.s - half, side: 2 * half };
  }

  // Whole seconds left before a new code may be asked for; 0 once the deadline has passed.
  // Counted from the deadline, so timers slowed in a hidden window do not stretch the wait.
  function secondsLeft(deadline, now) { return Math.max(0, Math.ceil((deadline - now) / 1000)); }

  window.KS_PROFILE_MODEL = {
    VIEW: VIEW, MAX_SIDE: MAX_SIDE, RESEND_MS: RESEND_MS,
    cutCodePoints: cutCodePoints, digitsOnly: digitsOnly, isPhone: isPhone, isCode: isCode,
    fitWithin: fitWithin, cropStart: cropStart, clamp: clamp, moveBy: moveBy, zoomAt: zoomAt, wheel: wheel,
    sliderValue: sliderValue, fromSlider: fromSlider, sourceSquare: sourceSquare, secondsLeft: secondsLeft,
  };
})();
