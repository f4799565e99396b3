'use strict';
// Unreadable stored data in the real host, across restarts with the same data folder: the
// truncated payload is kept under a side key, the notice appears once, and the first added
// task does not destroy the kept text.
const test = require('node:test');
const assert = require('node:assert');
const { HostProcess, tempDir } = require('./host-harness');

const TRUNCATED = '{"todos":[{"id":"t1","title":"写周报","done":false},{"id":"t2","title":"买';
const NOTICE = '本机数据有一部分无法读取';

const PRELUDE = `
  function report(word, value) { console.log('KS_TEST ' + word + ' ' + JSON.stringify(value)); }
  if (!window.KS_BRIDGE || KS_BRIDGE.currentWindow().label !== 'main') return;
  var sleep = function (ms) { return new Promise(function (r) { setTimeout(r, ms); }); };
  function state() {
    var side = Object.keys(localStorage).filter(function (k) { return k.indexOf('kestrin_unreadable_') === 0; });
    var titles = Array.prototype.map.call(document.querySelectorAll('.modal-title'), function (t) { return t.textContent; });
    return {
      side: side, kept: side.map(function (k) { return localStorage.getItem(k); }),
      keptThisLoad: KS_STORE.keptThisLoad(), notices: titles.filter(function (t) { return t === ${JSON.stringify(NOTICE)}; }).length,
      titles: KS_STORE.field('todos').map(function (t) { return t.title; }),
    };
  }
`;

// The service stays out of it: no pull may replace what this test looks at.
const seed = `(function () {${PRELUDE}
  localStorage.setItem('kestrin_cloud_off', '1');
  localStorage.setItem('kestrin_payload_v1', ${JSON.stringify(TRUNCATED)});
  sleep(1500).then(function () { report('seeded', localStorage.getItem('kestrin_payload_v1')); });
})();`;

const addAfterNotice = `(function () {${PRELUDE}
  sleep(500).then(function () {
    var before = state();
    KS_ACTIONS.addTodo({ title: '新任务' });
    return sleep(1500).then(function () { report('added', before); });
  });
})();`;

const look = `(function () {${PRELUDE}
  sleep(500).then(function () { report('looked', state()); });
})();`;

test('a truncated payload is kept aside through restarts of the real host', async () => {
  const dataDir = tempDir();
  const run = async (script, word) => {
    const host = new HostProcess({ dataDir, script });
    try { return await host.report(word, () => true, 30000); } finally { await host.stop(); }
  };
  assert.strictEqual(await run(seed, 'seeded'), TRUNCATED);

  const first = await run(addAfterNotice, 'added');
  assert.strictEqual(first.side.length, 1);
  assert.match(first.side[0], /^kestrin_unreadable_payload_\d+$/);
  assert.deepStrictEqual(first.kept, [TRUNCATED]);
  assert.deepStrictEqual(first.keptThisLoad, first.side);
  assert.strictEqual(first.notices, 1);
  assert.deepStrictEqual(first.titles, []);

  const second = await run(look, 'looked');
  assert.deepStrictEqual(second.side, first.side);
  assert.deepStrictEqual(second.kept, [TRUNCATED], 'the kept text survives the first edit');
  assert.deepStrictEqual(second.titles, ['新任务']);
  assert.deepStrictEqual(second.keptThisLoad, []);
  assert.strictEqual(second.notices, 0, 'told once');
});
