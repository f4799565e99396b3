'use strict';
// The main page under test, set up the same way in every browser test file:
//
//   const { openMain } = useMainPage({ server: { files: {...} }, viewport: {...} });
//   const main = await openMain({
//     payload: { todos: [...] },          // kestrin_payload_v1 before the page starts
//     settings: { fontSize: 15 },         // kestrin_settings_v1
//     storage: { kestrin_accent: 'mint' },// any other Web Storage keys
//     clock: '2026-03-04T10:00:00',       // fake clock at this local time (true: at the real time)
//     fixedTime: '2026-03-04T10:00:00',   // Date.now() stays at this time; real timers keep running
//     viewport: { width, height },        // this tab's size instead of the file's
//     toasts: true,                       // every KS_UI.toast text is collected in window.__said
//     init: () => { ... }, initArg,       // runs before the page's scripts (stand-ins)
//     ready: () => ...,                   // page condition to wait for (default: a module is mounted)
//     route: { match, handler },          // page.route() before the page loads
//   });
//   main.page, main.errors, await main.said(), await main.lastSaid(), await main.toast(),
//   await main.close()
//
// useMainPage() registers the file's before/after hooks: one loopback server over src/ and one
// Chromium per file; every openMain() is a fresh tab whose Web Storage holds only what it seeds.
// close() asserts that the page raised no uncaught error and no CSP violation, then closes it.
const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, launch, openPage } = require('./harness');

// Wraps KS_UI.toast the moment ui.js publishes the kit, so every toast text is kept in order.
function recordToasts() {
  window.__said = [];
  let ui;
  Object.defineProperty(window, 'KS_UI', {
    configurable: true,
    get: () => ui,
    set: (v) => {
      ui = v;
      const toast = v.toast;
      v.toast = (m) => { window.__said.push(m); return toast(m); };
    },
  });
}

const mounted = () => window.KS_SHELL && KS_SHELL.getCurrent() !== null;

function useMainPage({ server: serverOpts = {}, viewport } = {}) {
  let server;
  let browser;
  test.before(async () => {
    server = await startServer(serverOpts);
    browser = await launch({ viewport });
  });
  test.after(async () => {
    await browser?.close();
    await server?.close();
  });

  async function openMain(opts = {}) {
    const storage = { ...opts.storage };
    if (opts.payload) storage.kestrin_payload_v1 = JSON.stringify(opts.payload);
    if (opts.settings) storage.kestrin_settings_v1 = JSON.stringify(opts.settings);
    const r = await openPage(browser, null, { storage });
    const { page } = r;
    if (opts.toasts) await page.addInitScript(recordToasts);
    if (opts.init) await page.addInitScript(opts.init, opts.initArg);
    if (opts.viewport) await page.setViewportSize(opts.viewport);
    if (opts.clock) await page.clock.install(opts.clock === true ? {} : { time: new Date(opts.clock) });
    if (opts.fixedTime) await page.clock.setFixedTime(new Date(opts.fixedTime));
    if (opts.route) await page.route(opts.route.match, opts.route.handler);
    // The ready condition, not the load event, says when the page is usable.
    await page.goto(server.url('/index.html'), { waitUntil: 'domcontentloaded' });
    await page.waitForFunction(opts.ready || mounted);
    return {
      ...r,
      said: () => page.evaluate(() => window.__said.slice()),
      lastSaid: () => page.evaluate(() => window.__said[window.__said.length - 1]),
      toast: () => page.textContent('#toast'),
      close: async () => {
        assert.deepEqual(r.errors, [], 'no page errors and no CSP violations');
        await page.close();
      },
    };
  }

  return { openMain };
}

module.exports = { useMainPage, recordToasts };
