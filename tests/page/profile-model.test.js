'use strict';
// Profile rules: cuts by characters, the phone and code patterns, the picture's reduction, the
// crop's scale and offsets, and the resend countdown.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage, plain } = require('./harness.js');

const page = loadPage(['js/profile-model.js']);
const P = page.window.KS_PROFILE_MODEL;

test('cuts count characters and never split a surrogate pair; digits only', () => {
  const emoji = '😀'.repeat(25);
  const cut = P.cutCodePoints(emoji, 20);
  assert.equal(Array.from(cut).length, 20);
  assert.equal(cut, '😀'.repeat(20), 'whole pairs only');
  assert.equal(P.cutCodePoints('a😀b', 2), 'a😀');
  assert.equal(P.cutCodePoints('短名', 20), '短名');
  assert.equal(P.digitsOnly('138-1234 abc 5678 99', 11), '13812345678');
  for (const [s, ok] of [['13812345678', true], ['12812345678', false], ['1381234567', false], ['138123456789', false]]) {
    assert.equal(P.isPhone(s), ok, s);
  }
  for (const [s, ok] of [['123456', true], ['12345', false], ['12345a', false]]) assert.equal(P.isCode(s), ok, s);
});

test('a picture is reduced to 640 px on its longer side, each side at least 1 px', () => {
  for (const [w, h, want] of [
    [3000, 1000, [640, 213]],
    [500, 300, [500, 300]],
    [1000, 3000, [213, 640]],
    [10000, 5, [640, 1]],
    [5, 10000, [1, 640]],
  ]) assert.deepEqual(plain(P.fitWithin(w, h)), { width: want[0], height: want[1] }, `${w}×${h}`);
});

test('the crop starts centred at the covering scale and never uncovers the circle', () => {
  const st = P.cropStart(640, 213);
  assert.equal(st.min, 280 / 213);
  assert.equal(st.max, 3 * 280 / 213);
  assert.equal(st.oy, 0);
  assert.ok(Math.abs(st.ox - (280 - 640 * st.min) / 2) < 1e-9);
  assert.equal(P.moveBy(st, 10000, 0).ox, 0, 'dragging right stops at the left edge');
  assert.ok(Math.abs(P.moveBy(st, -10000, 0).ox - (280 - 640 * st.min)) < 1e-9, 'and left at the right edge');
  assert.equal(P.moveBy(st, 0, 50).oy, 0, 'no room vertically at the minimum scale');

  const sliver = P.cropStart(640, 1);
  assert.ok(Number.isFinite(sliver.min) && Number.isFinite(sliver.ox), 'a 1 px high picture still crops');
  assert.equal(sliver.min, 280);
});

test('zooming keeps the anchor fixed and stays within the limits; the slider maps both ways', () => {
  const st = P.cropStart(400, 400);
  const corner = P.wheel(st, -100, 280, 280);
  assert.ok(Math.abs(corner.s - st.s * 1.08) < 1e-9);
  // The picture point under the corner before and after.
  const before = (280 - st.ox) / st.s, after = (280 - corner.ox) / corner.s;
  assert.ok(Math.abs(before - after) < 1e-9, 'the corner keeps its picture point');
  assert.equal(P.wheel(st, 100, 140, 140).s, st.min, 'not below the minimum');
  let z = st;
  for (let i = 0; i < 40; i++) z = P.wheel(z, -1, 140, 140);
  assert.equal(z.s, st.max, 'not above the maximum');
  assert.equal(P.sliderValue(z), 100);
  const half = P.fromSlider(st, 50);
  assert.ok(Math.abs(half.s - (st.min + (st.max - st.min) / 2)) < 1e-9);
  assert.equal(P.sliderValue(half), 50);
  const sq = P.sourceSquare(st);
  assert.deepEqual([sq.x, sq.y, sq.side].map((v) => Math.round(v * 1e6) / 1e6), [0, 0, 400], 'the whole picture at the start');
});

test('the resend countdown runs from its deadline', () => {
  const deadline = 1000000 + P.RESEND_MS;
  for (const [now, left] of [[1000000, 60], [1000001, 60], [1000999 + 29000, 31], [1030000, 30], [1059001, 1], [1060000, 0], [2000000, 0]]) {
    assert.equal(P.secondsLeft(deadline, now), left, String(now));
  }
});
