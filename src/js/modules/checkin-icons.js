// uses: KS_UTIL, KS_UI
// The check-in icon pictures of this computer, by emoji (`kestrin_checkin_icon_pictures_v1`):
// each pool picture is kept as a data address beside the service path it came from, so goal
// icons show at once and without the service. Small pictures only: the cache shares Web
// Storage with the payload. Its own key: `kestrin_checkin_icons_v1` is the ball controller's
// map from emoji to picture path, which it rewrites whole. Publishes KS_CHECKIN_ICONS.
(function () {
  'use strict';

  var KEY = 'kestrin_checkin_icon_pictures_v1';
  var MAX_PICTURE_CHARS = 48 * 1024;
  var MAX_TOTAL_CHARS = 256 * 1024;
  var PICTURE_TYPE = /^image\/(png|jpeg|webp|gif)$/;

  function isEntry(e) { return KS_UTIL.isPlainObject(e) && typeof e.image === 'string' && /^data:image\/(png|jpeg|webp|gif);base64,/.test(e.data); }

  function load() {
    var stored = KS_UTIL.readJson(KEY, null);
    var out = Object.create(null);
    if (KS_UTIL.isPlainObject(stored)) Object.keys(stored).forEach(function (emoji) { if (isEntry(stored[emoji])) out[emoji] = stored[emoji]; });
    return out;
  }
  var cache = load();

  function save() {
    var plain = {};
    Object.keys(cache).forEach(function (emoji) { plain[emoji] = cache[emoji]; });
    KS_UTIL.writeJson(KEY, plain); // a full storage keeps the cache for this page only
  }
  function totalChars() {
    return Object.keys(cache).reduce(function (n, emoji) { return n + cache[emoji].data.length; }, 0);
  }

  // The kept picture of `emoji`: for the pool's `image` path when one is given (a picture
  // the pool has replaced is not shown), else the last one known (the pool is not loaded).
  function pictureFor(emoji, image) {
    var e = cache[String(emoji)];
    if (!e) return null;
    return !image || e.image === image ? e.data : null;
  }

  function asDataAddress(blob) {
    return new Promise(function (resolve, reject) {
      var reader = new FileReader();
      reader.onload = function () { resolve(String(reader.result)); };
      reader.onerror = function () { reject(reader.error); };
      reader.readAsDataURL(blob);
    });
  }

  function fetchPicture(path) {
    var url = KS_UI.resolveAssetUrl(path);
    if (!url) return Promise.resolve(null);
    return fetch(url).then(function (res) {
      if (!res.ok) return null;
      return res.blob().then(function (blob) {
        var type = String(blob.type || '').split(';')[0].trim().toLowerCase();
        if (!PICTURE_TYPE.test(type) || blob.size * 4 / 3 > MAX_PICTURE_CHARS) return null;
        return asDataAddress(new Blob([blob], { type: type }));
      });
    }).catch(function () { return null; });
  }

  // Brings the cache in line with a pool the service answered: pictures it no longer has go
  // at once, new or changed ones are fetched one after another. Resolves with true when the
  // cache changed.
  function refresh(pool) {
    var wanted = Object.create(null);
    (Array.isArray(pool) ? pool : []).forEach(function (p) { if (p && p.emoji && p.image) wanted[String(p.emoji)] = String(p.image); });
    var changed = false;
    Object.keys(cache).forEach(function (emoji) {
      if (wanted[emoji] !== cache[emoji].image) { delete cache[emoji]; changed = true; }
    });
    var missing = Object.keys(wanted).filter(function (emoji) { return !cache[emoji]; });
    return missing.reduce(function (chain, emoji) {
      return chain.then(function () {
        return fetchPicture(wanted[emoji]).then(function (data) {
          if (!data || data.length > MAX_PICTURE_CHARS || totalChars() + data.length > MAX_TOTAL_CHARS) return;
          cache[emoji] = { image: wanted[emoji], data: data };
          changed = true;
        });
      });
    }, Promise.resolve()).then(function () {
      if (changed) save();
      return changed;
    });
  }

  window.KS_CHECKIN_ICONS = { KEY: KEY, pictureFor: pictureFor, refresh: refresh };
})();
