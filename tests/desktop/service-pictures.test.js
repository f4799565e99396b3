'use strict';
// Pictures of a service running on this machine over plain http (its brand logo and an uploaded
// avatar) load in the real host's main page, under both loopback names; a picture from another
// http origin is refused by the page's policy.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { HostProcess, servicePagePrelude } = require('./host-harness');
const { startService } = require(path.join(__dirname, '../service/harness'));
const { solid } = require('../browser/png');

const script = (base, pictures) => `(function () {${servicePagePrelude(base)}
  var refused = [];
  document.addEventListener('securitypolicyviolation', function (e) {
    refused.push({ directive: e.effectiveDirective, url: e.blockedURI });
  });
  function load(url) {
    return new Promise(function (resolve) {
      var img = new Image();
      img.onload = function () { resolve({ url: url, loaded: true, width: img.naturalWidth }); };
      img.onerror = function () { resolve({ url: url, loaded: false }); };
      img.src = url;
      document.body.appendChild(img);
    });
  }
  Promise.all(${JSON.stringify(pictures)}.map(load)).then(function (results) {
    return sleep(300).then(function () { report('pictures', { results: results, refused: refused }); });
  });
})();`;

test('pictures of a loopback http service load in the host; other http origins stay refused', async () => {
  const svc = await startService();
  const dirs = [];
  let host;
  try {
    const branding = await svc.request('GET', '/catalog/branding');
    const logo = `${svc.origin}${branding.body.pcLogo}`;
    const anon = await svc.anonymous();
    const upload = await svc.request('POST', '/upload/avatar', {
      token: anon.token, raw: solid(24, 16, [200, 40, 40, 255]), headers: { 'Content-Type': 'image/png' },
    });
    assert.ok(upload.body?.ok, upload.text);
    const avatar = `${svc.origin.replace('127.0.0.1', 'localhost')}${upload.body.path}`;
    const elsewhere = 'http://192.0.2.1/picture.png';

    host = new HostProcess({ script: script(svc.base, [logo, avatar, elsewhere]) });
    dirs.push(host.dataDir);
    const seen = await host.report('pictures', () => true, 40000);
    const byUrl = Object.fromEntries(seen.results.map((r) => [r.url, r]));
    assert.strictEqual(byUrl[logo].loaded, true, JSON.stringify(seen));
    assert.ok(byUrl[logo].width > 0);
    assert.deepStrictEqual(byUrl[avatar], { url: avatar, loaded: true, width: 24 });
    assert.strictEqual(byUrl[elsewhere].loaded, false);
    // Refused by the served policy and by the page's own alike; nothing else is refused.
    assert.ok(seen.refused.length > 0);
    for (const r of seen.refused) assert.deepStrictEqual(r, { directive: 'img-src', url: elsewhere });
  } finally {
    if (host) await host.stop();
    await svc.close();
    for (const d of dirs) fs.rmSync(d, { recursive: true, force: true });
  }
});
