'use strict';
// The start-at-login entry the host writes is the installed desktop entry, pointing at the
// executable that wrote it.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { HostProcess, HOST, ROOT } = require('./host-harness');

// The keys of each group, by group name.
function groups(text) {
  const out = {};
  let group = null;
  for (const line of text.split('\n')) {
    const head = /^\[(.+)\]$/.exec(line);
    if (head) out[group = head[1]] = {};
    else if (group && line.includes('=')) out[group][line.slice(0, line.indexOf('='))] = line.slice(line.indexOf('=') + 1);
  }
  return out;
}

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
    const written = groups(fs.readFileSync(entry, 'utf8'));
    const installed = groups(fs.readFileSync(path.join(ROOT, 'build', 'packaging', 'com.kestrintodo.app.desktop'), 'utf8'));
    const program = `"${fs.realpathSync(HOST)}"`;
    assert.strictEqual(written['Desktop Entry'].Exec, program);
    assert.strictEqual(written['Desktop Entry']['X-GNOME-Autostart-enabled'], 'true');
    delete written['Desktop Entry']['X-GNOME-Autostart-enabled'];
    // Every Exec, the actions' too, names this executable in place of the installed program name.
    for (const [name, group] of Object.entries(installed)) {
      if (!group.Exec) continue;
      assert.strictEqual(written[name].Exec, group.Exec.replace(/^kestrin\b/, program), name);
      delete written[name].Exec; delete group.Exec;
    }
    assert.deepStrictEqual(written, installed);
  } finally {
    fs.rmSync(entry, { force: true });
    await host.stop();
  }
});
