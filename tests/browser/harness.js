'use strict';
// Browser test harness: serves src/ over loopback HTTP with the content types and the
// Content-Security-Policy header the desktop host sends, and drives the system Chromium
// through playwright-core (no browser download).
//
// Tests of the main page use main-page.js (openMain) on top of this; this file serves any page:
//
//   const { startServer, launch, openPage } = require('./harness');
//   const server = await startServer({ files: { '/cloud.js': 'fixtures/fake-cloud.js' } });
//   const browser = await launch();
//   const { page, errors } = await openPage(browser, server.url('/index.html'), {
//     storage: { kestrin_theme_mode: 'dark' },   // Web Storage before the page's scripts run
//     init: () => { window.KS_BRIDGE = ...; },    // extra script run before the page's scripts
//   });
//   ... page.evaluate(...) ...
//   await browser.close(); await server.close();
//
// startServer options:
//   root       directory served (default src/)
//   fallbacks  map of URL path -> file (absolute, or relative to tests/browser/) served only
//              while src/ has no such file; lets tests stand in for modules not built yet
//   files      map of URL path -> file served always (test-only pages and scripts); a script
//              the main page does not list yet (a stand-in for one not built) is added to it
//              just before the frame's script
// server: { port, origin, url(path), requests: [{ path, status }], close() }
//
// openPage result: { page, context, errors, consoleErrors } — `errors` collects uncaught page
// exceptions and CSP violations; `consoleErrors` every console.error text.
const http = require('node:http');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const SRC = path.join(__dirname, '..', '..', 'src');
// The policy the host sends with every page, from the file its build compiles in, less the
// bracketed IPv6 loopback source: WebKit takes it, Chromium's parser refuses it with a console
// error on every page (the pages' own meta policies leave it out for the same reason).
const HOST_CSP_FILE = path.join(__dirname, '..', '..', 'host', 'resources', 'content-security-policy.txt');
const CSP = fs.readFileSync(HOST_CSP_FILE, 'utf8').trim().replace(/ http:\/\/\[[^\]\s]*\](:\*)?/g, '');
const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json; charset=utf-8',
  '.jpg': 'image/jpeg',
  '.jpeg': 'image/jpeg',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.woff2': 'font/woff2',
};
const CHROMIUM = process.env.KS_CHROMIUM || '/usr/bin/chromium';
const CHROMIUM_ARGS = ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

function resolveHere(p) { return path.isAbsolute(p) ? p : path.join(__dirname, p); }

// Maps a URL path inside `root`; refuses anything that escapes it.
function fileUnder(root, urlPath) {
  const rel = path.normalize(decodeURIComponent(urlPath)).replace(/^([/\\])+/, '');
  const file = path.join(root, rel);
  return file.startsWith(root + path.sep) || file === root ? file : null;
}

// Adds a script tag for each stand-in script of `files` that the main page does not list.
function withStandIns(html, files) {
  const FRAME = '<script src="js/app.js"></script>';
  const tags = Object.keys(files).filter((p) => p.endsWith('.js') && !html.includes(`src="${p.slice(1)}"`))
    .map((p) => `<script src="${p.slice(1)}"></script>\n`).join('');
  return Buffer.from(html.replace(FRAME, tags + FRAME));
}

function startServer(opts = {}) {
  const root = path.resolve(opts.root || SRC);
  const fallbacks = opts.fallbacks || {};
  const files = opts.files || {};
  const requests = [];
  const server = http.createServer((req, res) => {
    let urlPath;
    try { urlPath = new URL(req.url, 'http://127.0.0.1').pathname; } catch { urlPath = '/'; }
    if (urlPath === '/') urlPath = '/index.html';
    let file = files[urlPath] ? resolveHere(files[urlPath]) : fileUnder(root, urlPath);
    if (file && !fs.existsSync(file) && fallbacks[urlPath]) file = resolveHere(fallbacks[urlPath]);
    let body = null;
    try { if (file && fs.statSync(file).isFile()) body = fs.readFileSync(file); } catch { body = null; }
    if (body && urlPath === '/index.html' && !files[urlPath]) body = withStandIns(body.toString('utf8'), files);
    const status = body ? 200 : 404;
    requests.push({ path: urlPath, status });
    // Cacheable: a file's mapping never changes while a server runs, and each test file has
    // its own browser profile; reusing compiled scripts makes every page open cheaper.
    const headers = { 'Content-Security-Policy': CSP, 'Cache-Control': 'max-age=3600' };
    if (body) headers['Content-Type'] = TYPES[path.extname(file).toLowerCase()] || 'application/octet-stream';
    else headers['Content-Type'] = 'text/plain; charset=utf-8';
    res.writeHead(status, headers);
    res.end(body || 'not found');
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      const origin = `http://127.0.0.1:${port}`;
      resolve({
        port,
        origin,
        requests,
        url: (p = '/index.html') => origin + p,
        close: () => new Promise((r) => { server.closeAllConnections?.(); server.close(() => r()); }),
      });
    });
  });
}

// Launches the system Chromium headless with a fresh profile directory; `opts.args` adds
// command-line switches.
async function launch(opts = {}) {
  const { chromium } = require('playwright-core');
  const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'ks-chromium-'));
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: CHROMIUM,
    headless: true,
    args: CHROMIUM_ARGS.concat(opts.args || []),
    viewport: opts.viewport || { width: 1200, height: 800 },
    colorScheme: opts.colorScheme || 'light',
  });
  // A persistent context is the browser here; close() also removes the profile.
  const close = async () => {
    await context.close().catch(() => {});
    fs.rmSync(userDataDir, { recursive: true, force: true });
  };
  return { context, close };
}

// Opens a page; `storage` is written into Web Storage and `init` runs before page scripts.
async function openPage(browser, url, opts = {}) {
  const context = browser.context;
  const page = await context.newPage();
  const errors = [];
  const consoleErrors = [];
  page.on('pageerror', (e) => errors.push(String(e && e.message || e)));
  page.on('console', (m) => {
    if (m.type() !== 'error') return;
    const text = m.text();
    consoleErrors.push(text);
    if (/Content Security Policy/i.test(text) && !/frame-ancestors/.test(text)) errors.push(text);
  });
  await page.addInitScript(({ storage, marker }) => {
    // Only the first load of this page gets the seeded storage, so reload tests see what
    // the page itself stored.
    if (sessionStorage.getItem(marker)) return;
    sessionStorage.setItem(marker, '1');
    localStorage.clear();
    for (const [k, v] of Object.entries(storage || {})) localStorage.setItem(k, v);
  }, { storage: opts.storage || {}, marker: 'ks-test-seeded' });
  if (opts.init) await page.addInitScript(opts.init, opts.initArg);
  if (url) await page.goto(url, { waitUntil: 'load' });
  return { page, context, errors, consoleErrors };
}

module.exports = { startServer, launch, openPage, CSP, SRC, CHROMIUM_ARGS };
