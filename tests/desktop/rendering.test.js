'use strict';
// GL compositing is decided by the machine's GL renderer and can be forced; the decision is in
// the debug log. This test box has no GPU, so the hardware branch is shown by forcing it.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const { execFileSync } = require('node:child_process');
const { HostProcess, HOST, tempDir } = require('./host-harness');

const READY = `(function () {
  var B = window.KS_BRIDGE;
  if (B && B.currentWindow().label === 'main') console.log('KS_TEST ready true');
})();`;

const gpu = fs.existsSync('/dev/dri') || fs.existsSync('/dev/nvidiactl');

const cases = [
  { name: 'by the machine', env: {}, args: [],
    log: gpu ? /GL compositing (off|WebKit's default): (software|hardware) renderer/ : /GL compositing off: no GPU device/ },
  { name: 'software forced by Mesa', env: { LIBGL_ALWAYS_SOFTWARE: '1' }, args: [],
    log: /GL compositing off: software GL forced by LIBGL_ALWAYS_SOFTWARE=1/ },
  { name: 'forced on by the environment', env: { KESTRIN_GL_COMPOSITING: 'on' }, args: [],
    log: /GL compositing WebKit's default: forced on/ },
  { name: 'forced off by the option over the environment', env: { KESTRIN_GL_COMPOSITING: 'on' },
    args: ['--gl-compositing', 'off'], log: /GL compositing off: forced off/ },
];

for (const c of cases) {
  test(`GL compositing ${c.name}`, async () => {
    const host = new HostProcess({ script: READY, args: c.args, env: { G_MESSAGES_DEBUG: 'kestrin', ...c.env } });
    try {
      await host.report('ready');
      assert.ok(host.lines.some((l) => c.log.test(l)), host.lines.filter((l) => !l.includes('CONSOLE')).join('\n'));
    } finally {
      await host.stop();
    }
  });
}

test('an unknown GL compositing value stops the start with a message', () => {
  let failure;
  try {
    execFileSync(HOST, ['--data-dir', tempDir(), '--gl-compositing', 'sometimes'], { stdio: ['ignore', 'pipe', 'pipe'], timeout: 10000 });
  } catch (e) { failure = e; }
  assert.ok(failure && failure.status !== 0);
  assert.match(failure.stderr.toString(), /^启动Kestrin待办时出错：GL 合成只能是 auto、on 或 off/m);
});
