'use strict';
// The start-at-login entry the host writes is the installed desktop entry, pointing at the
// executable that wrote it.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { HostProcess, HOST, ROOT } = require('./host-harness');

const fields = (text) => Object.fromEntries(text.split('\n').filter((l) => l.includes('='))
  .map((l) => [l.slice(0, l.indexOf('=')), l.slice(l.indexOf('=') + 1)]));

test('the autostart entry carries the desktop entry\'s fields and this executable', async () => {
  const host = new HostProcess({
    script: `(function () {
      var B = window.KS_BRIDGE;
      if (!B || B.currentWindow().label !== 'main') return;
      B.autostart.enable().then(function () { console.log('KS_TEST enabled true'); },
        function (e) { console.log('KS_TEST enabled ' + JSON.stringify(e.message)); });
    })();`,
  });
  const entry = path.join(process.env.XDG_CONFIG_HOME, 'autostart', 'com.kestrintodo.app.desktop');
  try {
    assert.strictEqual(await host.report('enabled'), true);
    execFileSync('desktop-file-validate', [entry]);
    const written = fields(fs.readFileSync(entry, 'utf8'));
    const installed = fields(fs.readFileSync(path.join(ROOT, 'build', 'packaging', 'com.kestrintodo.app.desktop'), 'utf8'));
    assert.strictEqual(written.Exec, `"${fs.realpathSync(HOST)}"`);
    assert.strictEqual(written['X-GNOME-Autostart-enabled'], 'true');
    delete written.Exec; delete written['X-GNOME-Autostart-enabled']; delete installed.Exec;
    assert.deepStrictEqual(written, installed);
  } finally {
    fs.rmSync(entry, { force: true });
    await host.stop();
  }
});
