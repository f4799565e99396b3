// uses: no other page object
// Update-check rules: reading a version as four numbers, whether the catalogue's release is
// newer, whether a silent check is due and whether its answer deserves a prompt.
(function () {
  'use strict';

  var SPACING_MS = 1800000;

  function parts(version) {
    var m = /^[vV]?(\d+)(?:\.(\d+))?(?:\.(\d+))?(?:\.(\d+))?/.exec(String(version == null ? '' : version).trim());
    if (!m) return [0, 0, 0, 0];
    return [m[1], m[2], m[3], m[4]].map(function (p) { return p ? Number(p) : 0; });
  }
  function compare(a, b) {
    var x = parts(a), y = parts(b);
    for (var i = 0; i < 4; i++) if (x[i] !== y[i]) return x[i] > y[i] ? 1 : -1;
    return 0;
  }
  function latestOf(reply) {
    return reply && reply.ok === true && reply.latest && typeof reply.latest === 'object' ? reply.latest : null;
  }
  function hasNewer(reply, running) {
    var latest = latestOf(reply);
    return !!latest && typeof latest.version === 'string' && latest.version !== '' && compare(latest.version, running) > 0;
  }
  // The download address, when it is one the host's link policy can open.
  function downloadUrl(reply) {
    var url = reply && typeof reply.downloadUrl === 'string' ? reply.downloadUrl.trim() : '';
    return /^https?:\/\/[^\s]+$/i.test(url) ? url : '';
  }
  function promptDue(reply, running, ignored) {
    return hasNewer(reply, running) && !!downloadUrl(reply) &&
      (reply.forceUpdate === true || latestOf(reply).version !== ignored);
  }
  // A stored moment in the future means the clock was set back: the check is due.
  function checkDue(stored, now) {
    var last = Number(stored);
    if (stored == null || stored === '' || !Number.isFinite(last)) return true;
    return last > now || now - last >= SPACING_MS;
  }
  function notes(text) {
    return String(text == null ? '' : text).split(/[\r\n]+/).map(function (p) { return p.trim(); })
      .filter(function (p) { return p; });
  }
  function normalized(v) {
    var s = String(v == null ? '' : v).trim();
    if (!s) return '';
    return /^[vV]/.test(s) ? s : 'v' + s;
  }
  function platform(userAgent) {
    var ua = String(userAgent || '');
    if (/mac/i.test(ua)) return 'macos';
    if (/Win/.test(ua)) return 'windows';
    return 'desktop';
  }

  window.KS_UPDATE_MODEL = {
    SPACING_MS: SPACING_MS, parts: parts, compare: compare, hasNewer: hasNewer, downloadUrl: downloadUrl,
    promptDue: promptDue, checkDue: checkDue, notes: notes, normalized: normalized, platform: platform,
  };
})();
