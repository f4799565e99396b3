'use strict';
// In-page layout check, run through page.evaluate: every visible control inside the given
// regions must lie within its region and the window, must not be cut by an ancestor that
// hides overflow, must keep its label on one line, and must be the element the pointer
// reaches at its centre. Controls that lie outside the visible part of a scrolling
// ancestor are reachable by scrolling and are skipped; sideways overflow counts as cut.
//
// Called with the list of regions, or (one argument, as page.evaluate passes it) with
// { regions, primary, cards, oneLine }. The optional members add what a user needs of a module:
// - `primary`: selectors of the module's primary actions; each must match, and every match
//   must be fully visible without scrolling anything, show its whole label and reach the
//   pointer;
// - `cards`: selectors of cards; nothing inside a card may run past its left or right edge
//   (content inside an element of the card that cuts it off does not count);
// - `oneLine`: selectors of texts that must never wrap.
// In every region, texts of one to four characters stay whole on one line, and the text of
// selected and active elements (and of what they hold) has a contrast of at least 4.5:1
// against the colour painted behind it.
// Returns a list of fault texts. Self-contained: the real-host test injects its source.
function layoutFaults(arg, more) {
  const opts = Array.isArray(arg) ? more || {} : arg;
  const regions = Array.isArray(arg) ? arg : arg.regions;
  const CONTROLS = 'button, input, select, [data-act], .ts-row';
  const SELECTED = '.active, .on, .selected, [aria-selected="true"], [aria-pressed="true"], [aria-current]:not([aria-current="false"])';
  const EPS = 0.5;
  const describe = (el) => {
    if (!el) return 'nothing';
    const label = (el.getAttribute('title') || el.textContent || el.getAttribute('placeholder') || '').trim().slice(0, 24);
    return `${el.tagName.toLowerCase()}.${[...el.classList].join('.')}${label ? ` "${label}"` : ''}`;
  };
  // Boxes in viewport pixels: under a zoom some engines report an element's box in the zoomed
  // subtree's own pixels (the pointer and elementFromPoint use viewport pixels).
  const zoomOf = (el) => {
    let z = 1;
    for (let a = el; a && a.nodeType === 1; a = a.parentElement) z *= parseFloat(getComputedStyle(a).zoom) || 1;
    return z;
  };
  const scaleOf = (node) => {
    // SVG elements have no offset sizes; they share the scale of the HTML element holding them.
    let el = node;
    while (el.parentElement && !(el instanceof HTMLElement)) el = el.parentElement;
    const r = el.getBoundingClientRect();
    const z = zoomOf(el);
    const s = el.offsetHeight && r.height ? r.height / el.offsetHeight : el.offsetWidth && r.width ? r.width / el.offsetWidth : 1;
    return Math.abs(z - 1) < 0.001 || Math.abs(s - z) < Math.abs(s - 1) ? 1 : z;
  };
  const scaled = (r, k) => ({ left: r.left * k, right: r.right * k, top: r.top * k, bottom: r.bottom * k, width: r.width * k, height: r.height * k });
  const rectOf = (el) => scaled(el.getBoundingClientRect(), scaleOf(el));
  const inside = (r, box) => r.left >= box.left - EPS && r.right <= box.right + EPS && r.top >= box.top - EPS && r.bottom <= box.bottom + EPS;
  const shown = (el) => {
    if (!el.getClientRects().length || el.closest('[hidden]')) return false;
    const st = getComputedStyle(el);
    return st.visibility !== 'hidden' && Number(st.opacity) > 0;
  };
  // Distinct line boxes taken by the element's own text.
  const lines = (el) => {
    const tops = [];
    const walk = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
    for (let n = walk.nextNode(); n; n = walk.nextNode()) {
      if (!n.textContent.trim()) continue;
      const range = document.createRange();
      range.selectNodeContents(n);
      for (const r of range.getClientRects()) {
        if (r.width > 0 && !tops.some((t) => Math.abs(t - r.top) < r.height / 2)) tops.push(r.top);
      }
    }
    return tops.length;
  };
  const cuts = (st) => st.overflowX !== 'visible' || st.overflowY !== 'visible';
  // The nearest ancestor that cuts its content, and whether one scrolls.
  const clipOf = (el) => {
    for (let a = el.parentElement; a && a !== document.documentElement; a = a.parentElement) {
      const st = getComputedStyle(a);
      if (cuts(st)) return { el: a, scrolls: /auto|scroll/.test(st.overflowX + st.overflowY) };
    }
    return null;
  };
  // The part of the window an element's ancestors let it show, scrolled as they are now.
  const visibleBox = (el) => {
    let box = { left: 0, top: 0, right: innerWidth, bottom: innerHeight };
    for (let a = el.parentElement; a && a !== document.documentElement; a = a.parentElement) {
      if (!cuts(getComputedStyle(a))) continue;
      const r = rectOf(a);
      box = { left: Math.max(box.left, r.left), top: Math.max(box.top, r.top), right: Math.min(box.right, r.right), bottom: Math.min(box.bottom, r.bottom) };
    }
    return box;
  };
  const covered = (el, r) => {
    const hit = document.elementFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    return hit && hit !== el && !el.contains(hit) ? hit : null;
  };
  const ownText = (el) => [...el.childNodes].filter((n) => n.nodeType === 3).map((n) => n.textContent).join('').trim();
  // Colours as painted: the canvas resolves every colour syntax the engine knows.
  const ctx = document.createElement('canvas').getContext('2d', { willReadFrequently: true });
  const rgba = (css) => {
    ctx.clearRect(0, 0, 1, 1);
    ctx.fillStyle = '#000';
    ctx.fillStyle = css;
    ctx.fillRect(0, 0, 1, 1);
    const d = ctx.getImageData(0, 0, 1, 1).data;
    return [d[0], d[1], d[2], d[3] / 255];
  };
  const over = (top, under) => [0, 1, 2].map((i) => top[i] * top[3] + under[i] * (1 - top[3])).concat(1);
  const backdrop = (el) => {
    const layers = [];
    for (let a = el; a && a.nodeType === 1; a = a.parentElement) {
      const c = rgba(getComputedStyle(a).backgroundColor);
      if (c[3] > 0) layers.push(c);
      if (c[3] >= 1) break;
    }
    return layers.reduceRight((under, top) => over(top, under), [255, 255, 255, 1]);
  };
  const luminance = (c) => {
    const [r, g, b] = c.slice(0, 3).map((v) => { const s = v / 255; return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4; });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const contrast = (a, b) => { const [x, y] = [luminance(a), luminance(b)].sort((p, q) => q - p); return (x + 0.05) / (y + 0.05); };

  // Colours and boxes as they rest: transitions and entrance animations end first.
  for (const a of document.getAnimations()) { try { a.finish(); } catch (e) { /* an endless one keeps running */ } }
  const view = { left: 0, top: 0, right: innerWidth, bottom: innerHeight };
  const faults = [];
  for (const sel of regions) {
    for (const region of document.querySelectorAll(sel)) {
      if (!shown(region)) continue;
      const box = rectOf(region);
      for (const c of region.querySelectorAll(CONTROLS)) {
        if (!shown(c) || c.closest('.dropdown-panel, .dropdown-menu')) continue;
        const r = rectOf(c);
        if (r.width < 1 || r.height < 1) continue;
        const clip = clipOf(c);
        const cr = clip && rectOf(clip.el);
        if (clip && clip.scrolls && (r.top < cr.top - EPS || r.bottom > cr.bottom + EPS)) continue;
        const name = describe(c);
        if (!inside(r, box)) faults.push(`${name} overflows ${sel}`);
        if (!inside(r, view)) faults.push(`${name} leaves the window`);
        if (clip && !inside(r, cr)) faults.push(`${name} is cut by ${describe(clip.el)}`);
        const st = getComputedStyle(c);
        if (c.tagName !== 'INPUT' && st.overflowX === 'visible' && c.scrollWidth > c.clientWidth + 1) faults.push(`${name} spills its content`);
        const n = lines(c);
        if (n > 1) faults.push(`${name} wraps its label onto ${n} lines`);
        const hit = covered(c, r);
        if (hit) faults.push(`${name} is covered by ${describe(hit)}`);
      }
      for (const el of region.querySelectorAll('*')) {
        if (!shown(el) || el.closest('svg') && el.tagName.toLowerCase() !== 'svg') continue;
        const text = el.textContent.replace(/\s+/g, ' ').trim();
        const short = [...text].length <= 4 && text && !el.querySelector('br, div, p, li') && ownText(el);
        if (short && lines(el) > 1) faults.push(`${describe(el)}: a label of ${[...text].length} characters wraps`);
        if (short && getComputedStyle(el).overflowX !== 'visible' && el.scrollWidth > el.clientWidth + 1) faults.push(`${describe(el)}: a label of ${[...text].length} characters is cut short`);
        if (el.matches(SELECTED) && !el.matches(':disabled, .disabled')) {
          // The state's own text: the element's, and that of what inherits its colour.
          const stateColour = getComputedStyle(el).color;
          for (const t of [el, ...el.querySelectorAll('*')]) {
            if (!ownText(t) || !shown(t) || getComputedStyle(t).color !== stateColour) continue;
            const ratio = contrast(over(rgba(getComputedStyle(t).color), backdrop(t)), backdrop(t));
            if (ratio < 4.5) faults.push(`${describe(t)} (selected) has contrast ${ratio.toFixed(2)}:1`);
          }
        }
      }
      for (const sel1 of opts.oneLine || []) {
        for (const el of region.querySelectorAll(sel1)) if (shown(el) && lines(el) > 1) faults.push(`${describe(el)} wraps onto ${lines(el)} lines`);
      }
      for (const cardSel of opts.cards || []) {
        for (const card of region.querySelectorAll(cardSel)) {
          if (!shown(card)) continue;
          const cb = rectOf(card);
          for (const el of card.querySelectorAll('*')) {
            if (!shown(el) || el.closest('.dropdown-panel, .dropdown-menu')) continue;
            let cut = false;
            for (let a = el.parentElement; a && a !== card; a = a.parentElement) if (getComputedStyle(a).overflowX !== 'visible') cut = true;
            if (cut) continue;
            const r = rectOf(el);
            if (r.width > 0 && (r.left < cb.left - EPS || r.right > cb.right + EPS)) faults.push(`${describe(el)} runs out of its card ${describe(card).slice(0, 40)}`);
            else if (el.scrollWidth > el.clientWidth + 1 && getComputedStyle(el).overflowX === 'visible' && ownText(el)) faults.push(`${describe(el)} spills its text past its box`);
          }
        }
      }
    }
  }
  for (const p of opts.primary || []) {
    const found = [...document.querySelectorAll(p)].filter(shown);
    if (!found.length) faults.push(`primary action ${p} is missing`);
    for (const el of found) {
      const r = rectOf(el);
      if (!inside(r, visibleBox(el))) faults.push(`primary action ${describe(el)} is not fully visible without scrolling`);
      const hit = covered(el, r);
      if (hit) faults.push(`primary action ${describe(el)} is covered by ${describe(hit)}`);
      for (const t of [el, ...el.querySelectorAll('*')]) {
        if (getComputedStyle(t).overflowX !== 'visible' && t.scrollWidth > t.clientWidth + 1) faults.push(`primary action ${describe(el)} has its label cut short`);
      }
    }
  }
  return faults;
}

module.exports = { layoutFaults };
