'use strict';
// The table of scripts loaded on a module's first open, against the page that loads the rest.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { loadPage, SRC } = require('./harness');

const pageTags = () => [...fs.readFileSync(path.join(SRC, 'index.html'), 'utf8').matchAll(/<script src="([^"]+)"><\/script>/g)]
  .map((m) => m[1]);
const table = () => loadPage(['js/module-scripts.js']).window.KS_MODULE_SCRIPTS;

test('every module script is loaded once: by a tag at start or by exactly one module list', () => {
  const tags = pageTags();
  const listed = Object.values(table()).flat();
  const twice = listed.filter((p, i) => tags.includes(p) || listed.indexOf(p) !== i);
  assert.deepEqual(twice, [], 'a script both at start and on demand, or in two lists, would run twice');
  for (const p of listed) assert.ok(fs.existsSync(path.join(SRC, p)), `${p} exists`);
  const moduleFiles = fs.readdirSync(path.join(SRC, 'js', 'modules')).map((f) => `js/modules/${f}`);
  assert.deepEqual(moduleFiles.filter((p) => !tags.includes(p) && !listed.includes(p)), [], 'no module file left unloaded');
});

test('each list is named by a module id the frame knows', () => {
  const { window } = loadPage(['js/module-scripts.js', 'js/app.js']);
  const known = [...window.KS_SHELL.CATALOG, ...window.KS_SHELL.OFF_DOCK].map((e) => e.id);
  assert.deepEqual(Object.keys(table()).filter((id) => !known.includes(id)), []);
});
