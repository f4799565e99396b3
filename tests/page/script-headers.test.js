'use strict';
// Every page script names the page objects it relies on in its first-line `// uses:` header
// (continued on lines that start with "//" and two spaces); that header is all tools have in
// place of imports. These checks keep it true: every KS_ object a script uses is named, every
// one named is used, and an object a script needs while it loads comes from a script loaded
// before it on each page that loads it. Module scripts listed in KS_MODULE_SCRIPTS load when
// their module is first opened, so they count as loaded after the start path.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { execFileSync } = require('node:child_process');
const { JSDOM } = require('jsdom');
const { SRC } = require('./harness.js');

const ROOT = path.join(SRC, '..');
const SCAN = path.join(__dirname, 'script-scan.js');
const PAGES = ['index.html', 'ball.html', 'panel.html'];   // only the main page loads modules lazily
// Injected by the host at document start into every window, before any page script.
const FROM_HOST = new Set(['KS_BRIDGE']);
// Page scripts the build writes from a template.
const GENERATED = { 'js/cloud-config.js': 'host/resources/cloud-config.js.in' };
const LAZY_TABLE = 'js/module-scripts.js';

function pageScriptFiles(dir = SRC, rel = '') {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const r = rel ? rel + '/' + e.name : e.name;
    if (e.isDirectory()) return e.name === 'vendor' ? [] : pageScriptFiles(path.join(dir, e.name), r);
    return e.name.endsWith('.js') ? [r] : [];
  });
}

// Runs the parser in a child, since node gives its own parser only to a process started with
// --expose-internals. `sources`: [{ name, text }].
function scan(sources) {
  const out = execFileSync(process.execPath, ['--expose-internals', SCAN],
    { input: JSON.stringify(sources), encoding: 'utf8', maxBuffer: 64 * 1024 * 1024 });
  return JSON.parse(out);
}

// { uses, optional } named in the header, or null when the first line is not one.
function readHeader(text) {
  const lines = text.split('\n');
  if (!/^\/\/ uses:/.test(lines[0])) return null;
  let header = lines[0].slice('// uses:'.length);
  for (let i = 1; i < lines.length && /^\/\/ {2,}\S/.test(lines[i]); i++) header += ' ' + lines[i].slice(2);
  const [required, optional = ''] = header.split(/;\s*optional:/);
  const names = (s) => s.match(/KS_[A-Z0-9_]+/g) || [];
  return { uses: names(required), optional: names(optional) };
}

function scriptsOf(page) {
  const doc = new JSDOM(fs.readFileSync(path.join(SRC, page), 'utf8')).window.document;
  return Array.from(doc.querySelectorAll('script[src]'), (s) => s.getAttribute('src'));
}

// The scripts KS_MODULE_SCRIPTS lists, in its order, whatever the nesting of the table.
function lazyScripts() {
  const file = path.join(SRC, LAZY_TABLE);
  if (!fs.existsSync(file)) return [];
  const sandbox = { window: {} };
  vm.runInNewContext(fs.readFileSync(file, 'utf8'), sandbox);
  const flat = (v) => (typeof v === 'string' ? [v] : v && typeof v === 'object' ? Object.values(v).flatMap(flat) : []);
  return flat(sandbox.window.KS_MODULE_SCRIPTS).map((s) => s.replace(/^\.?\//, ''));
}

// The order in which the main page's scripts run: the start path, then the lazy ones.
function loadOrder(start, lazy) {
  return start.filter((s) => !lazy.includes(s)).concat(lazy);
}

// Objects a script needs while it loads that a later script (or no script) on the page defines.
function lateNeeds(order, scans, headers) {
  const problems = [];
  order.forEach((script, at) => {
    const found = scans[script];
    if (!found) return;
    for (const name of found.loadTime) {
      if (found.defines.includes(name) || FROM_HOST.has(name)) continue;
      const from = order.findIndex((s) => scans[s] && scans[s].defines.includes(name));
      if (from > at) problems.push(`${script} needs ${name} while loading, but ${order[from]} loads after it`);
      else if (from === -1 && headers[script] && headers[script].uses.includes(name)) {
        problems.push(`${script} needs ${name} while loading, but the page does not load it`);
      }
    }
  });
  return problems;
}

// Names used but not in the header, and named but never used.
function headerMismatches(script, header, found) {
  if (!header) return [`${script}: the first line is not a "// uses:" header`];
  const named = header.uses.concat(header.optional);
  const used = found.uses.filter((n) => !found.defines.includes(n));
  return used.filter((n) => !named.includes(n)).map((n) => `${script} uses ${n} but its header does not name it`)
    .concat(named.filter((n) => !found.uses.includes(n)).map((n) => `${script} names ${n} in its header but never uses it`));
}

const files = pageScriptFiles();
const texts = Object.fromEntries(files.map((f) => [f, fs.readFileSync(path.join(SRC, f), 'utf8')]));
const generated = Object.entries(GENERATED).map(([name, from]) => ({ name, text: fs.readFileSync(path.join(ROOT, from), 'utf8') }));
const scans = scan(files.map((name) => ({ name, text: texts[name] })).concat(generated));
const headers = Object.fromEntries(files.map((f) => [f, readHeader(texts[f])]));

test('every page script parses', () => {
  assert.deepEqual(Object.entries(scans).filter(([, s]) => s.error).map(([f, s]) => `${f}: ${s.error}`), []);
});

test('each header names exactly the page objects its script uses', () => {
  assert.deepEqual(files.flatMap((f) => headerMismatches(f, headers[f], scans[f])), []);
});

test('what a script needs while loading is loaded before it on every page', () => {
  const lazy = lazyScripts();
  for (const page of PAGES) {
    const order = page === 'index.html' ? loadOrder(scriptsOf(page), lazy) : scriptsOf(page);
    assert.deepEqual(lateNeeds(order, scans, headers), [], page);
  }
});

test('the checks see through comments, strings and later calls, and catch a late or missing object', () => {
  const found = scan([
    { name: 'a.js', text: '(function () { var x = KS_A.x; function later() { return KS_B.y; } window.KS_C = {}; })();' },
    { name: 'b.js', text: [
      '// uses: KS_C (comment)', 'var s = "KS_D is text"; var t = `KS_E ${KS_F}`; /KS_G/.test(s);',
      "KS_UTIL.optional('KS_H', 'open'); window.KS_I = window.KS_I || {};",
      '(function () { KS_J.go(); }).call(this); [1].forEach(function () { KS_K.z(); });',
    ].join('\n') },
    { name: 'c.js', text: 'window.KS_A = {}; window.KS_B = {};' },
  ]);
  assert.deepEqual(found['a.js'], { defines: ['KS_C'], uses: ['KS_A', 'KS_B'], loadTime: ['KS_A'] });
  assert.deepEqual(found['b.js'], { defines: ['KS_I'], uses: ['KS_F', 'KS_H', 'KS_I', 'KS_J', 'KS_K', 'KS_UTIL'],
    loadTime: ['KS_F', 'KS_H', 'KS_I', 'KS_J', 'KS_UTIL'] });

  const hdr = { 'a.js': { uses: ['KS_A'], optional: [] } };
  const cases = [
    [['a.js', 'c.js'], [], ['a.js needs KS_A while loading, but c.js loads after it']],
    [['c.js', 'a.js'], [], []],
    [['a.js'], [], ['a.js needs KS_A while loading, but the page does not load it']],
    [['c.js', 'a.js'], ['c.js'], ['a.js needs KS_A while loading, but c.js loads after it']],
    [['a.js'], ['c.js'], ['a.js needs KS_A while loading, but c.js loads after it']],
  ];
  for (const [start, lazy, expected] of cases) {
    assert.deepEqual(lateNeeds(loadOrder(start, lazy), found, hdr), expected, JSON.stringify([start, lazy]));
  }

  assert.deepEqual(headerMismatches('a.js', readHeader('// uses: KS_A,\n//   KS_Z; optional: KS_B\n// text KS_Q\n'), found['a.js']),
    ['a.js names KS_Z in its header but never uses it']);
  assert.deepEqual(headerMismatches('a.js', readHeader('// uses: KS_A\n'), found['a.js']),
    ['a.js uses KS_B but its header does not name it']);
});
