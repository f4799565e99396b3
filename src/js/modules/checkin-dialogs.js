// uses: KS_UTIL, KS_UI, KS_VIEW, KS_ACTIONS, KS_CHECKIN_MODEL, KS_CHECKIN_PHOTO, KS_CHECKIN_ICONS
// The check-in dialogs: a new goal (name, icon from the pool by category, target days) and
// the success dialog after checking in (the day's note and one photo).
(function () {
  'use strict';

  var html = KS_VIEW.html;
  var iconHtml = KS_VIEW.iconHtml;

  // The pool picture of an emoji, else its line icon; a picture that fails is swapped for the
  // icon by the view's error listener (data-fallback names the icon).
  function goalIcon(pool, emoji, size) {
    var entry = KS_CHECKIN_MODEL.poolEntry(pool, emoji);
    var image = entry && entry.image ? entry.image : '';
    var url = KS_CHECKIN_ICONS.pictureFor(emoji, image) || (image ? KS_UI.resolveAssetUrl(image) : null);
    var name = KS_UI.iconForEmoji(emoji);
    if (url) return html`<img class="ck-pic" src="${url}" alt="" width="${size}" height="${size}" data-fallback="${name}" data-size="${size}">`;
    return iconHtml(name, size);
  }
  // Listener for 'error' (captured) on a root holding goalIcon pictures.
  function swapBrokenPicture(e) {
    var img = e.target;
    if (!img || img.tagName !== 'IMG' || !img.getAttribute('data-fallback')) return;
    var span = document.createElement('span');
    span.innerHTML = KS_UI.icon(img.getAttribute('data-fallback'), Number(img.getAttribute('data-size')) || 22);
    img.replaceWith(span.firstChild || span);
  }

  // ---------- new goal ----------
  function openNewGoal(pool) {
    var groups = KS_CHECKIN_MODEL.categories(pool);
    var state = { group: groups.length ? groups[0].key : '', emoji: '', target: 30 };
    function shown() { return state.group ? pool.filter(function (p) { return p.category === state.group; }) : pool; }
    state.emoji = (shown()[0] || { emoji: '🔥' }).emoji;
    function gridHtml() {
      return html`${shown().map(function (p) {
        return html`<button type="button" class="ck-icon-item${p.emoji === state.emoji ? ' on' : ''}" data-emoji="${p.emoji}">${goalIcon(pool, p.emoji, 22)}<span>${p.name}</span></button>`;
      })}`;
    }
    function pillsHtml() {
      return html`${groups.map(function (g) { return html`<button type="button" class="ck-pill${g.key === state.group ? ' on' : ''}" data-group="${g.key}">${g.label}</button>`; })}`;
    }
    var body = html`<div class="field"><label>目标名称</label><input type="text" class="input ck-name-input" maxlength="30" placeholder="目标名称，如「早起 6:30」"></div>`;
    KS_UI.openModal({
      title: '新建打卡目标', width: 460, okLabel: '创建', cls: 'ck-new',
      bodyHtml: String(KS_VIEW.join([
        body,
        html`<div class="field"><label>图标</label>${groups.length ? html`<div class="ck-pills"></div>` : ''}<div class="ck-icon-grid"></div></div>`,
        html`<div class="field"><label>目标天数</label><div class="ck-target"><input type="range" class="ck-range" min="7" max="100" step="1" value="30"><span class="ck-target-val">30 天</span></div></div>`,
      ])),
      onReady: function (box) {
        var draw = function () {
          var pills = box.querySelector('.ck-pills');
          if (pills) KS_VIEW.setHtml(pills, pillsHtml());
          KS_VIEW.setHtml(box.querySelector('.ck-icon-grid'), gridHtml());
        };
        draw();
        box.addEventListener('error', swapBrokenPicture, true);
        box.addEventListener('click', function (e) {
          var g = e.target.closest('[data-group]');
          if (g) { state.group = g.getAttribute('data-group'); draw(); return; }
          var it = e.target.closest('[data-emoji]');
          if (it) { state.emoji = it.getAttribute('data-emoji'); draw(); }
        });
        box.addEventListener('input', function (e) {
          if (!e.target.classList.contains('ck-range')) return;
          state.target = Number(e.target.value);
          box.querySelector('.ck-target-val').textContent = state.target + ' 天';
        });
        setTimeout(function () { var n = box.querySelector('.ck-name-input'); if (n) n.focus(); }, 0);
      },
      onOk: function (box) {
        var name = box.querySelector('.ck-name-input').value.trim();
        if (!name) { KS_UI.toast('先填目标名称'); return false; }
        KS_ACTIONS.addGoal({ name: name, emoji: state.emoji, target: state.target });
        return true;
      },
    });
  }

  // ---------- success dialog ----------
  function openSuccess(goal, date) {
    var log = KS_CHECKIN_MODEL.logFor(goal, date) || {};
    var s = { image: String(log.image || ''), uploading: false, noteTouched: false, imageTouched: false };
    var when = KS_UI.cnDate(KS_UTIL.parseDate(date).getTime());
    function slotHtml() {
      if (s.uploading) return html`<span class="ck-slot busy" title="上传中…">${iconHtml('refresh', 20)}</span>`;
      var url = s.image ? KS_UI.resolveAssetUrl(s.image) : null;
      if (s.image) {
        return html`<span class="ck-slot has"><button type="button" class="ck-thumb" data-act="pick">${url ? html`<img src="${url}" alt="">` : iconHtml('image', 20)}</button><button type="button" class="ck-remove" data-act="remove" title="移除图片">${iconHtml('close', 10)}</button></span>`;
      }
      return html`<button type="button" class="ck-slot add" data-act="pick" title="添加照片">${iconHtml('plus', 20)}</button>`;
    }
    KS_UI.openModal({
      width: 400, hideFoot: true, cls: 'ck-success',
      bodyHtml: String(html`<div class="ck-badge">${iconHtml('thumbUp', 26)}</div><div class="ck-success-title">打卡成功</div><div class="ck-success-date">打卡日期：${when}</div><textarea class="input ck-note" rows="3" maxlength="500" placeholder="记录下今天的心情吧~"></textarea><div class="ck-slot-host"></div><input type="file" class="ck-file" accept="image/png,image/jpeg,image/webp" hidden><button type="button" class="btn primary ck-done" data-act="done">完成</button>`),
      onReady: function (box, close) {
        var note = box.querySelector('.ck-note');
        var file = box.querySelector('.ck-file');
        var host = box.querySelector('.ck-slot-host');
        var draw = function () { KS_VIEW.setHtml(host, slotHtml()); };
        note.value = String(log.note || '');
        draw();
        setTimeout(function () { note.focus(); }, 60);
        note.addEventListener('input', function () { s.noteTouched = true; });
        file.addEventListener('change', function () {
          var chosen = file.files && file.files[0];
          file.value = '';
          if (!chosen) return;
          var previous = s.image;
          s.uploading = true;
          draw();
          KS_CHECKIN_PHOTO.upload(chosen, previous).then(function (r) {
            s.uploading = false;
            if (r.ok) { s.image = r.path; s.imageTouched = true; } else KS_UI.toast(r.message);
            draw();
          });
        });
        box.addEventListener('click', function (e) {
          var act = e.target.closest('[data-act]');
          if (!act) return;
          var what = act.getAttribute('data-act');
          if (what === 'pick' && !s.uploading) file.click();
          else if (what === 'remove' && !s.uploading) { s.image = ''; s.imageTouched = true; draw(); }
          else if (what === 'done' && !s.uploading) {
            if (s.noteTouched || s.imageTouched) {
              KS_ACTIONS.saveCheckinLog(goal.id, date, s.noteTouched ? note.value.trim() : null, s.imageTouched ? s.image : null);
            }
            close();
          }
        });
      },
    });
  }

  window.KS_CHECKIN_DIALOGS = { openNewGoal: openNewGoal, openSuccess: openSuccess, goalIcon: goalIcon, swapBrokenPicture: swapBrokenPicture };
})();
