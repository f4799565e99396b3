'use strict';
// In-page layout check, run through page.evaluate: every visible control inside the given
// regions must lie within its region and the window, must not be cut by an ancestor that
// hides overflow, must keep its label on one line, and must be the element the pointer
// reaches at its centre. Controls that lie outside the visible part of a scrolling
// ancestor are reachable by scrolling and are skipped; sideways overflow counts as cut.
// Returns a list of fault texts.
function layoutFaults(regions) {
  const CONTROLS = 'button, input, select, [data-act], .ts-row';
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
  const rectOf = (el) => {
    const r = el.getBoundingClientRect();
    const z = zoomOf(el);
    const s = el.offsetHeight && r.height ? r.height / el.offsetHeight : el.offsetWidth && r.width ? r.width / el.offsetWidth : 1;
    const k = Math.abs(z - 1) < 0.001 || Math.abs(s - z) < Math.abs(s - 1) ? 1 : z;
    return { left: r.left * k, right: r.right * k, top: r.top * k, bottom: r.bottom * k, width: r.width * k, height: r.height * k };
  };
  const inside = (r, box) => r.left >= box.left - EPS && r.right <= box.right + EPS && r.top >= box.top - EPS && r.bottom <= box.bottom + EPS;
  const shown = (el) => {
    if (!el.getClientRects().length || el.closest('[hidden]')) return false;
    const st = getComputedStyle(el);
    return st.visibility !== 'hidden' && Number(st.opacity) > 0;
  };
  // Distinct line boxes taken by the control's own text.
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
  // The nearest ancestor that cuts its content, and whether one scrolls.
  const clipOf = (el) => {
    for (let a = el.parentElement; a && a !== document.documentElement; a = a.parentElement) {
      const st = getComputedStyle(a);
      if (st.overflowX !== 'visible' || st.overflowY !== 'visible') {
        const scrolls = /auto|scroll/.test(st.overflowX + st.overflowY);
        return { el: a, scrolls };
      }
    }
    return null;
  };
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
        const hit = document.elementFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        if (hit && hit !== c && !c.contains(hit)) faults.push(`${name} is covered by ${describe(hit)}`);
      }
    }
  }
  return faults;
}

module.exports = { layoutFaults };
