'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage, plain } = require('./harness');

const DEFAULT = ['todo', 'calendar', 'memo', 'matrix', 'pomodoro'];

function shell(initial) {
  const page = loadPage(['js/app.js'], { storage: { initial } });
  return { page, S: page.window.KS_SHELL };
}

test('effective dock order from the stored list', () => {
  const cases = [
    [undefined, DEFAULT],
    ['not json', DEFAULT],
    ['{"a":1}', DEFAULT],
    ['"todo"', DEFAULT],
    ['[]', DEFAULT],
    ['["gone", "alsoGone"]', DEFAULT],
    ['["countdown", "gone"]', ['countdown']],
    ['["trash", "usercenter"]', DEFAULT],
    ['["course", "todo", "quote"]', ['course', 'todo', 'quote']],
    ['["todo", "todo", 3, null, "memo"]', ['todo', 'memo']],
  ];
  for (const [raw, want] of cases) {
    const { S } = shell(raw === undefined ? {} : { kestrin_dock_modules: raw });
    assert.deepEqual(plain(S.getDockIds()), want, String(raw));
  }
});

test('the default dock is a fresh copy each time', () => {
  const { S } = shell({});
  const a = S.getDockIds();
  a.push('course');
  assert.deepEqual(plain(S.getDockIds()), DEFAULT);
});

test('setDockIds stores the list; storage failures fall back quietly', () => {
  const { page, S } = shell({});
  S.setDockIds(['quote', 'todo']);
  assert.equal(page.storage.dump().kestrin_dock_modules, '["quote","todo"]');
  assert.deepEqual(plain(S.getDockIds()), ['quote', 'todo']);

  page.storage.control.failWrites = 'quota';
  assert.doesNotThrow(() => S.setDockIds(['memo']));
  page.storage.control.failReads = true;
  assert.deepEqual(plain(S.getDockIds()), DEFAULT);
});
