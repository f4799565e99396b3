// uses: KS_UTIL, KS_STORE, KS_UI, KS_VIEW, KS_ACTIONS, KS_PROFILE_MODEL; optional: KS_CLOUD
// The avatar sheet and the circular crop (KS_PROFILE_AVATAR): choose a picture, move and zoom
// it under a 280 px circle, and upload the square under the circle as a 512 px PNG.
(function () {
  'use strict';

  var html = KS_VIEW.html;
  var P = KS_PROFILE_MODEL;
  var OUT = 512;
  // Larger files are refused before decoding: a huge picture would hold the page for seconds.
  var MAX_FILE_BYTES = 20 * 1024 * 1024;
  var READ_FAILED = '读取图片失败，请换一张试试';

  var chooser = null;
  var onChosen = null;
  var openCropState = null;   // what the open crop dialog shows, for cropState()

  function pickFile(then) {
    if (!chooser) {
      chooser = document.createElement('input');
      chooser.type = 'file';
      chooser.accept = 'image/png,image/jpeg,image/webp';
      chooser.hidden = true;
      chooser.className = 'pf-avatar-file';
      chooser.addEventListener('change', function () {
        var file = chooser.files && chooser.files[0];
        chooser.value = '';
        if (file && onChosen) onChosen(file);
      });
      document.body.appendChild(chooser);
    }
    onChosen = then;
    chooser.click();
  }

  // The picture reduced to at most 640 px on its longer side, as a canvas. The picture element
  // applies the file's orientation mark, so a phone photo is upright.
  function readPicture(file) {
    if (!file || file.size > MAX_FILE_BYTES) return Promise.reject(new Error('too-big'));
    return new Promise(function (resolve, reject) {
      var url = URL.createObjectURL(file);
      var img = new Image();
      img.onload = function () {
        URL.revokeObjectURL(url);
        if (!img.naturalWidth || !img.naturalHeight) { reject(new Error('empty')); return; }
        var fit = P.fitWithin(img.naturalWidth, img.naturalHeight);
        var canvas = document.createElement('canvas');
        canvas.width = fit.width;
        canvas.height = fit.height;
        var g = canvas.getContext('2d');
        g.imageSmoothingEnabled = true;
        g.imageSmoothingQuality = 'high';
        g.drawImage(img, 0, 0, fit.width, fit.height);
        resolve(canvas);
      };
      img.onerror = function () { URL.revokeObjectURL(url); reject(new Error('decode')); };
      img.src = url;
    });
  }

  function encode(source, st) {
    var sq = P.sourceSquare(st);
    var canvas = document.createElement('canvas');
    canvas.width = OUT;
    canvas.height = OUT;
    var g = canvas.getContext('2d');
    g.imageSmoothingEnabled = true;
    g.imageSmoothingQuality = 'high';
    g.drawImage(source, sq.x, sq.y, sq.side, sq.side, 0, 0, OUT, OUT);
    return new Promise(function (resolve, reject) {
      canvas.toBlob(function (blob) { if (blob) resolve(blob); else reject(new Error('encode')); }, 'image/png');
    });
  }

  // ---------- crop dialog ----------
  function openCrop(source) {
    var st = P.cropStart(source.width, source.height);
    var uploading = false;
    openCropState = function () { return Object.assign({}, st); };
    var dialog = KS_UI.openModal({
      title: '调整头像', width: 380, okLabel: '完成', cls: 'pf-crop',
      bodyHtml: String(html`<div class="pf-crop-view"><canvas class="pf-crop-canvas" width="${P.VIEW}" height="${P.VIEW}"></canvas><div class="pf-crop-ring"></div></div><div class="pf-zoom"><button type="button" class="icon-btn pf-zoom-out" title="缩小">−</button><input type="range" class="pf-zoom-range" min="0" max="100" step="1" value="0"><button type="button" class="icon-btn pf-zoom-in" title="放大">＋</button></div><p class="hint">拖动调整位置，滚轮或滑块缩放，圆形区域将成为头像。</p>`),
      onReady: function (box) { bind(box); },
      onOk: function (box) { submit(box); return false; },
      onCancel: function () { openCropState = null; },
    });

    function paint(box) {
      var g = box.querySelector('.pf-crop-canvas').getContext('2d');
      g.clearRect(0, 0, P.VIEW, P.VIEW);
      g.imageSmoothingEnabled = true;
      g.imageSmoothingQuality = 'high';
      g.drawImage(source, st.ox, st.oy, st.w * st.s, st.h * st.s);
      box.querySelector('.pf-zoom-range').value = String(P.sliderValue(st));
    }
    function bind(box) {
      var view = box.querySelector('.pf-crop-view');
      var range = box.querySelector('.pf-zoom-range');
      // Positions in the viewport's own pixels: under a window zoom, pointer pixels are not.
      view.addEventListener('mousedown', function (e) {
        if (e.button !== 0) return;
        e.preventDefault();
        var last = KS_VIEW.pointIn(view, e);
        var move = function (ev) {
          var p = KS_VIEW.pointIn(view, ev);
          st = P.moveBy(st, p.x - last.x, p.y - last.y);
          last = p;
          paint(box);
        };
        var up = function () {
          document.removeEventListener('mousemove', move, true);
          document.removeEventListener('mouseup', up, true);
        };
        document.addEventListener('mousemove', move, true);
        document.addEventListener('mouseup', up, true);
      });
      view.addEventListener('wheel', function (e) {
        e.preventDefault();
        if (!e.deltaY) return;
        var p = KS_VIEW.pointIn(view, e);
        st = P.wheel(st, e.deltaY, p.x, p.y);
        paint(box);
      }, { passive: false });
      range.addEventListener('input', function () { st = P.fromSlider(st, range.value); paint(box); });
      box.querySelector('.pf-zoom-out').addEventListener('click', function () { st = P.fromSlider(st, P.sliderValue(st) - 10); paint(box); });
      box.querySelector('.pf-zoom-in').addEventListener('click', function () { st = P.fromSlider(st, P.sliderValue(st) + 10); paint(box); });
      paint(box);
    }

    function submit(box) {
      if (uploading) return;
      var ok = box.querySelector('.modal-foot .btn.primary');
      var restore = function () { uploading = false; ok.disabled = false; ok.textContent = '完成'; };
      uploading = true;
      ok.disabled = true;
      ok.textContent = '上传中…';
      encode(source, st).then(function (blob) {
        return blob.arrayBuffer().then(function (bytes) {
          var upload = KS_UTIL.optional('KS_CLOUD', 'uploadImage');
          return upload ? upload('/upload/avatar', bytes, 'image/png') : { ok: false, error: '还没连接服务端' };
        }).then(function (r) {
          if (!r || !r.ok || !r.path) { restore(); KS_UI.toast((r && r.error) || '上传失败'); return; }
          KS_ACTIONS.setProfileField('avatar', r.path);
          KS_UI.toast('头像已更新');
          openCropState = null;
          dialog.close();
        }, function () { restore(); KS_UI.toast('上传失败'); });
      }, function () { restore(); KS_UI.toast('生成头像失败'); });
    }
    return dialog;
  }

  function cropFile(file) {
    return readPicture(file).then(openCrop, function () { KS_UI.toast(READ_FAILED); });
  }

  function removeAvatar() {
    KS_UI.confirm({
      title: '移除头像', body: '移除后将不再显示你的头像（退回昵称首字 / 默认图标）。确定移除吗？', okLabel: '移除', danger: true,
    }).then(function (yes) {
      if (!yes) return;
      KS_ACTIONS.setProfileField('avatar', '');
      KS_UI.toast('头像已移除');
    });
  }

  // The sheet: choose a picture, remove the current one, or cancel.
  function openAvatar() {
    var mine = KS_STORE.field('mine') || {};
    var has = typeof mine.avatar === 'string' && mine.avatar.trim() !== '';
    var sheet = KS_UI.openModal({
      title: '更换头像', width: 320, hideFoot: true, cls: 'pf-sheet',
      bodyHtml: String(html`<div class="pf-sheet-list"><button type="button" class="btn block pf-choose">${KS_VIEW.iconHtml('image', 16)}<span>选择图片</span></button>${has ? html`<button type="button" class="btn block danger pf-remove">${KS_VIEW.iconHtml('trash', 16)}<span>移除头像</span></button>` : ''}<button type="button" class="btn block pf-cancel">取消</button></div>`),
      onReady: function (box, close) {
        box.querySelector('.pf-cancel').addEventListener('click', close);
        box.querySelector('.pf-choose').addEventListener('click', function () {
          pickFile(function (file) { close(); cropFile(file); });
        });
        var rm = box.querySelector('.pf-remove');
        if (rm) rm.addEventListener('click', function () { close(); removeAvatar(); });
      },
    });
    return sheet;
  }

  window.KS_PROFILE_AVATAR = {
    openAvatar: openAvatar, cropFile: cropFile, readPicture: readPicture, openCrop: openCrop,
    // The open crop's scale and offsets ({s, ox, oy, min, max, w, h}); null without one.
    cropState: function () { return openCropState ? openCropState() : null; },
  };
})();
