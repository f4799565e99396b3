// uses: KS_CHECKIN_MODEL; optional: KS_CLOUD
// A check-in photo: decoded in the page, scaled to at most 1600 px on its longer side on a
// white background, encoded as JPEG and uploaded through the cloud client. Every step
// resolves to {ok, path} or {ok: false, message}; nothing here touches the note or the log.
(function () {
  'use strict';

  var JPEG_QUALITY = 0.88;

  function cloudUpload() {
    var cloud = window.KS_CLOUD;
    if (!cloud || typeof cloud.uploadImage !== 'function') return null;
    if (typeof cloud.isConfigured === 'function' && !cloud.isConfigured()) return null;
    return cloud.uploadImage.bind(cloud);
  }

  function decode(file) {
    return new Promise(function (resolve, reject) {
      var url = URL.createObjectURL(file);
      var img = new Image();
      img.onload = function () { URL.revokeObjectURL(url); resolve(img); };
      img.onerror = function () { URL.revokeObjectURL(url); reject(new Error('decode')); };
      img.src = url;
    });
  }

  function encode(img) {
    var size = KS_CHECKIN_MODEL.photoSize(img.naturalWidth, img.naturalHeight);
    var canvas = document.createElement('canvas');
    canvas.width = size.width;
    canvas.height = size.height;
    var ctx = canvas.getContext('2d');
    ctx.fillStyle = '#FFFFFF';
    ctx.fillRect(0, 0, size.width, size.height);
    ctx.drawImage(img, 0, 0, size.width, size.height);
    return new Promise(function (resolve, reject) {
      canvas.toBlob(function (blob) { if (blob) resolve(blob); else reject(new Error('encode')); }, 'image/jpeg', JPEG_QUALITY);
    });
  }

  function failure(message) { return { ok: false, message: message }; }

  // Scales, encodes and uploads `file`, replacing `oldPath` on the service when given.
  function upload(file, oldPath) {
    var send = cloudUpload();
    if (!send) return Promise.resolve(failure('还没连接服务端'));
    return decode(file).then(function (img) {
      return encode(img).then(function (blob) {
        return blob.arrayBuffer().then(function (bytes) {
          return Promise.resolve(send('/upload/checkin-photo', new Uint8Array(bytes), 'image/jpeg', oldPath || undefined))
            .then(function (r) {
              if (r && r.ok && r.path) return { ok: true, path: String(r.path) };
              return failure('图片没能上传：' + ((r && (r.message || r.error)) || '稍后再试'));
            }, function (e) { return failure('图片没能上传：' + ((e && e.message) || '稍后再试')); });
        });
      }, function () { return failure('图片处理失败'); });
    }, function () { return failure('图片读取失败'); });
  }

  window.KS_CHECKIN_PHOTO = { upload: upload };
})();
