'use strict';
// The real host against a real account service on a random port: the first start creates an
// anonymous identity whose token lives in the Secret Service only; a restart keeps it.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { HostProcess, tempDir } = require('./host-harness');
const { startService } = require(path.join(__dirname, '../service/harness'));

// Points the page at the test's service (one reload: the first load used the built-in
// address), then reports the identity once the first pull is through.
const script = (base) => `(function () {
  function report(word, value) { console.log('KS_TEST ' + word + ' ' + JSON.stringify(value)); }
  if (!window.KS_BRIDGE || KS_BRIDGE.currentWindow().label !== 'main') return;
  if (localStorage.getItem('kestrin_api_base') !== ${JSON.stringify(base)}) {
    KS_CLOUD.setEnv(${JSON.stringify(base)});
    location.reload();
    return;
  }
  var tries = 0;
  (function wait() {
    if (KS_CLOUD.isEnabled() && KS_STORE.isHydrated()) {
      var keys = {};
      for (var i = 0; i < localStorage.length; i++) keys[localStorage.key(i)] = localStorage.getItem(localStorage.key(i));
      report('identity', { uid: KS_CLOUD.status().uid, label: document.getElementById('tb-sync').textContent,
        hidden: document.getElementById('tb-sync').hidden, storage: keys });
    } else if (++tries < 200) setTimeout(wait, 100);
    else report('identity', { failed: KS_CLOUD.status() });
  })();
})();`;

const lookupToken = () => {
  try {
    return execFileSync('secret-tool', ['lookup', 'service', BUNDLE, 'account', 'cloud-token'], { encoding: 'utf8' }).trim();
  } catch { return ''; }
};
const BUNDLE = 'com.kestrintodo.app';

test('first start: one anonymous identity, token only in the Secret Service, kept across a restart', async () => {
  const svc = await startService();
  const dataDir = tempDir();
  try {
    const first = new HostProcess({ dataDir, script: script(svc.base) });
    const one = await first.report('identity', () => true, 30000);
    await first.stop();
    assert.ok(one.uid, JSON.stringify(one));
    assert.strictEqual(one.hidden, true, 'the sync label shows the synced state');
    const token = lookupToken();
    assert.match(token, /^kst_/);
    assert.ok(!JSON.stringify(one.storage).includes(token), 'no Web Storage key holds the token');
    assert.ok(!first.lines.join('\n').includes(token), 'no log line holds the token');

    const second = new HostProcess({ dataDir, script: script(svc.base) });
    const two = await second.report('identity', () => true, 30000);
    await second.stop();
    assert.strictEqual(two.uid, one.uid, 'a restart keeps the identity');
    assert.strictEqual(lookupToken(), token);
  } finally {
    await svc.close();
    fs.rmSync(dataDir, { recursive: true, force: true });
  }
});
