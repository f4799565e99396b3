// uses: KS_UTIL, KS_UI, KS_VIEW, KS_UPDATE_MODEL; optional: KS_CLOUD, KS_BRIDGE
// The update check: the service's version catalogue against the running version, a silent
// check after start and then once a day, the manual check, and the update dialog.
(function () {
  'use strict';

  var IGNORED_KEY = 'kestrin_update_ignored';
  var CHECKED_KEY = 'kestrin_update_checked';
  var DAY_MS = 86400000;
  var U = function () { return KS_UPDATE_MODEL; };

  var cached = '';
  var lookup = null;
  var prompted = new Set();
  var dailyTimer = null;

  function metaVersion() {
    var meta = typeof document !== 'undefined' && document.querySelector('meta[name="app-version"]');
    return meta ? U().normalized(meta.getAttribute('content')) : '';
  }
  function getVersion() {
    if (cached) return Promise.resolve(cached);
    if (lookup) return lookup;
    var bridge = window.KS_BRIDGE;
    lookup = Promise.resolve().then(function () {
      return bridge && typeof bridge.version === 'function' ? bridge.version() : '';
    }).catch(function (e) { console.error('[update] version', e); return ''; }).then(function (v) {
      cached = U().normalized(v) || metaVersion() || 'v0.0.0';
      lookup = null;
      return cached;
    });
    return lookup;
  }

  function fetchCatalogue() {
    var cloud = window.KS_CLOUD;
    if (!cloud || typeof cloud.api !== 'function' || !KS_UTIL.callOptional('KS_CLOUD', 'isConfigured')) return Promise.resolve(null);
    var path = '/catalog/version?platform=' + U().platform(navigator.userAgent);
    return Promise.resolve().then(function () { return cloud.api('GET', path); }).then(function (reply) {
      return reply && reply.ok === true && reply.latest && typeof reply.latest === 'object' ? reply : null;
    }, function () { return null; });
  }

  // Opens the address outside the application only: the host's link policy decides, and a
  // refusal is told, never followed inside this window.
  function openDownload(url) {
    var bridge = window.KS_BRIDGE;
    if (bridge && typeof bridge.invoke === 'function') {
      return Promise.resolve().then(function () { return bridge.invoke('open_external', { url: url }); })
        .catch(function (e) { console.error('[update] open', e); KS_UI.toast('无法打开下载地址'); });
    }
    window.open(url, '_blank', 'noopener');
    return Promise.resolve();
  }

  function showDialog(reply, running) {
    var latest = reply.latest;
    var url = U().downloadUrl(reply);
    var forced = reply.forceUpdate === true;
    var html = KS_VIEW.html;
    var m = KS_UI.openModal({
      title: '发现新版本', width: 420, hideFoot: true, cls: 'upd-dialog',
      bodyHtml: String(html`<p class="upd-version" data-no-i18n>${latest.version}${latest.build ? ' · ' + latest.build : ''}</p><p class="upd-current">当前版本：${running}</p><div class="upd-notes" data-no-i18n>${U().notes(latest.notes).map(function (p) { return html`<p>${p}</p>`; })}</div>
<div class="upd-acts">${forced ? '' : html`<button type="button" class="btn" data-upd="later">稍后再说</button>`}${url ? html`<button type="button" class="btn primary" data-upd="now">立即更新</button>` : ''}</div>`),
      onReady: function (box) {
        box.addEventListener('click', function (e) {
          var b = e.target.closest('[data-upd]');
          if (!b) return;
          if (b.getAttribute('data-upd') === 'later') KS_UTIL.writeText(IGNORED_KEY, String(latest.version));
          else openDownload(url);
          m.close();
        });
      },
    });
    return m;
  }

  function check() {
    return fetchCatalogue().then(function (reply) {
      if (!reply) { KS_UI.toast('暂时无法检查更新，请稍后再试'); return; }
      return getVersion().then(function (running) {
        if (U().hasNewer(reply, running)) showDialog(reply, running);
        else KS_UI.toast('当前已是最新版本 (' + running + ')');
      });
    });
  }

  function checkSilently() {
    startDaily();
    if (!U().checkDue(KS_UTIL.readText(CHECKED_KEY), Date.now())) return Promise.resolve();
    return fetchCatalogue().then(function (reply) {
      KS_UTIL.writeText(CHECKED_KEY, String(Date.now()));
      if (!reply) return;
      return getVersion().then(function (running) {
        if (!U().promptDue(reply, running, KS_UTIL.readText(IGNORED_KEY))) return;
        var v = String(reply.latest.version);
        if (prompted.has(v)) return;
        prompted.add(v);
        showDialog(reply, running);
      });
    });
  }
  // The application lives in the tray for weeks: it looks again once a day.
  function startDaily() {
    if (dailyTimer) return;
    dailyTimer = setInterval(function () { checkSilently().catch(function () {}); }, DAY_MS);
  }

  window.KS_UPDATE = {
    check: check, checkSilently: checkSilently, getVersion: getVersion,
    get version() { return cached || metaVersion(); },
    hasNewer: function (reply) { return U().hasNewer(reply, cached || metaVersion() || 'v0.0.0'); },
  };
})();
