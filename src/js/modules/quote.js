// uses: KS_UTIL, KS_STORE, KS_UI, KS_VIEW, KS_DD, KS_ACTIONS, KS_MODULES, KS_QUOTE_MODEL,
//   KS_QUOTE_DIALOGS; optional: KS_CLOUD
// The daily quote: the sentence of the day from the service, "换一句" from the service's
// pool with its daily quota and a local pool behind it, likes, comments and submissions.
(function () {
  'use strict';

  var html = KS_VIEW.html;
  var iconHtml = KS_VIEW.iconHtml;
  var Q = function () { return KS_QUOTE_MODEL; };
  var CACHE_KEY = 'kestrin_last_quote';
  var SPACING_MS = 600, FADE_OUT_MS = 260, FADE_IN_MS = 400;

  var state = null;
  var pictures = new Map(); // service picture address → object URL (or a pending promise)

  function fresh(api) {
    var cached = Q().readCached(KS_UTIL.readJson(CACHE_KEY, null));
    return {
      api: api, view: null, quote: cached, loading: !cached, refreshing: false, fadeIn: false,
      lastPress: -Infinity, quotaShown: false, picked: false, seen: new Set(),
    };
  }
  function live(s) { return state === s && s.view && s.view.mounted(); }
  function payload() { return KS_STORE.read(); }
  function cloudCall(name) {
    return window.KS_CLOUD && typeof KS_CLOUD[name] === 'function' && KS_UTIL.callOptional('KS_CLOUD', 'isConfigured')
      ? function () { return KS_CLOUD[name](); } : null;
  }
  function show(q, s) {
    s.quote = q;
    KS_UTIL.writeJson(CACHE_KEY, { text: q.text, author: q.author, image: q.image });
  }

  // ---- sentence of the day ----
  function loadDaily(s) {
    var fallback = function () {
      if (state !== s) return;
      s.loading = false;
      if (!s.quote) show(Q().dailyBuiltin(new Date()), s);
      redraw(s);
    };
    var today = cloudCall('getTodayQuote');
    if (!today) { fallback(); return; }
    Promise.resolve().then(today).then(function (reply) {
      if (!live(s)) return;
      var q = Q().fromReply(reply);
      if (!q) { fallback(); return; }
      s.loading = false;
      // A sentence the user picked with "换一句" in this visit stays.
      if (s.picked || s.refreshing) { redraw(s); return; }
      show(q, s);
      redraw(s);
    }, fallback);
  }

  // ---- "换一句" ----
  function another(s) {
    var t = performance.now(); // monotonic: a clock set back must not block the button
    if (s.refreshing || t - s.lastPress < SPACING_MS) return;
    s.lastPress = t;
    s.refreshing = true;
    if (s.quote) s.seen.add(s.quote.text);
    var root = s.view.root;
    var card = root.querySelector('.qt-sentence');
    if (card) card.classList.add('fading');
    var btn = root.querySelector('[data-act="another"]');
    if (btn) { btn.disabled = true; btn.classList.add('busy'); }
    // Changed in place: the next drawing must not skip them as unchanged markup (a new sentence
    // with the same like count gives the same button row).
    ['.qt-body', '.qt-acts'].forEach(function (sel) { var el = root.querySelector(sel); if (el) KS_VIEW.forget(el); });
    var wait = new Promise(function (resolve) { setTimeout(resolve, FADE_OUT_MS); });
    var random = cloudCall('randomQuote');
    var ask = random ? Promise.resolve().then(random).catch(function () { return null; }) : Promise.resolve(null);
    Promise.all([wait, ask]).then(function (r) {
      var reply = r[1];
      if (!live(s)) { s.refreshing = false; return; }
      var q = reply && reply.limited !== true ? Q().fromReply(reply) : null;
      if (q && s.quote && q.text === s.quote.text) q = null;
      if (!q && reply && reply.limited === true && !s.quotaShown) {
        s.quotaShown = true;
        KS_UI.toast(Q().quotaText(reply));
      }
      if (!q) q = Q().localPick(payload(), s.seen, s.quote, Math.random);
      s.picked = true;
      s.loading = false;
      show(q, s);
      s.refreshing = false;
      s.fadeIn = true;
      redraw(s);
      setTimeout(function () { if (state === s) { s.fadeIn = false; redraw(s); } }, FADE_IN_MS);
    });
  }

  // ---- pictures ----
  function servicePicture(url) {
    if (!pictures.has(url)) {
      pictures.set(url, window.fetch(url).then(function (res) {
        if (!res.ok) throw new Error('HTTP ' + res.status);
        return res.blob();
      }).then(function (blob) {
        var local = URL.createObjectURL(blob);
        pictures.set(url, local);
        return local;
      }).catch(function (e) { pictures.delete(url); throw e; }));
    }
    return Promise.resolve(pictures.get(url));
  }
  // Fills every picture not yet shown; a failing one is replaced by the packaged default once.
  function fillPictures(root) {
    root.querySelectorAll('img[data-pic]:not([src])').forEach(function (img) {
      var url = img.getAttribute('data-pic');
      img.addEventListener('load', function () { img.classList.add('loaded'); });
      img.addEventListener('error', function () {
        if (img.getAttribute('data-fallen')) { img.hidden = img.hasAttribute('data-hide-failed'); return; }
        img.setAttribute('data-fallen', '1');
        if (img.hasAttribute('data-hide-failed')) img.hidden = true;
        else img.src = Q().DEFAULT_PICTURE;
      });
      if (!Q().isServicePicture(url)) { img.src = url; return; }
      servicePicture(url).then(function (local) { img.src = local; }, function () { img.src = 'data:,'; });
    });
  }

  // ---- drawing ----
  function sentenceHtml(s) {
    var q = s.quote;
    if (!q) {
      return s.loading
        ? html`<div class="qt-empty"><span class="qt-spinner"></span><p>正在加载今日句子…</p></div>`
        : html`<div class="qt-empty">${iconHtml('quote', 28)}<p>今天的句子还在路上</p><p class="qt-sub">稍后再来看看吧</p></div>`;
    }
    return html`<div class="qt-sentence${s.fadeIn ? ' fade-in' : ''}"><span class="qt-mark">“</span><p class="qt-text" data-no-i18n>${q.text}</p>${Q().showsAuthor(q) ? html`<p class="qt-author" data-no-i18n>—— ${q.author.trim()}</p>` : ''}<div class="qt-pic"><img alt="" data-pic="${Q().pictureUrl(q.image)}"></div></div>`;
  }
  function actionsHtml(s) {
    var p = payload();
    var likedIt = Q().liked(p, s.quote);
    return html`<div class="qt-actions"><button type="button" class="btn qt-like${likedIt ? ' on' : ''}" data-act="like"${s.quote ? '' : html` disabled`}>${iconHtml(likedIt ? 'heartFill' : 'heart', 16)}<span>${likedIt ? '已赞' : '点赞'} ${Q().likeCount(p, s.quote)}</span></button><span class="qt-grow"></span><button type="button" class="btn" data-act="share">${iconHtml('share', 16)}<span>分享</span></button><button type="button" class="btn primary${s.refreshing ? ' busy' : ''}" data-act="another"${s.refreshing ? html` disabled` : ''}>${iconHtml('refresh', 16)}<span>换一句</span></button></div>`;
  }
  function commentsHtml(s) {
    var list = Q().comments(payload(), s.quote);
    var now = new Date();
    return html`<div class="qt-card-title">留言 <span>${list.length}</span></div>${list.length ? html`<ul class="qt-comments">${list.map(function (c) { return html`<li><p data-no-i18n>${c.text}</p><time>${Q().commentTime(c.at, now)}</time></li>`; })}</ul>` : html`<p class="qt-none">还没有留言，来抢沙发～</p>`}`;
  }
  function sideHtml(s) {
    var p = payload();
    var now = new Date();
    var mine = Q().submissions(p);
    return html`<div class="qt-card"><div class="qt-card-title">${iconHtml('calendar', 16)} 今日概览</div><p class="qt-day"><b>${(now.getMonth() + 1) + '月' + now.getDate() + '日'}</b> 周${'日一二三四五六'.charAt(now.getDay())}</p>
<div class="qt-figures"><div><b>${Q().likeCount(p, s.quote)}</b><span>点赞</span></div><div><b>${Q().comments(p, s.quote).length}</b><span>留言</span></div><div><b>${mine.length}</b><span>投稿</span></div></div></div>
<div class="qt-card"><div class="qt-card-title">我的投稿 <span>${mine.length}</span></div>${mine.length ? html`<ul class="qt-mine">${mine.map(function (q) { return html`<li data-id="${q.id}"><p data-no-i18n>“${q.text}” —— ${q.author && q.author.trim() ? q.author.trim() : '匿名'}</p><span class="dd-wrap"><button type="button" class="icon-btn" data-act="more" title="更多操作">${iconHtml('dots', 16)}</button></span></li>`; })}</ul>` : html`<p class="qt-none">还没有投稿，点右上角的投稿按钮写下你的句子</p>`}</div>`;
  }

  function skeleton(root) {
    KS_VIEW.setHtml(root, html`<div class="qt-frame"><div class="qt-view"><div class="qt-main"><div class="qt-card qt-hero"><div class="qt-body"></div><div class="qt-acts"></div></div><div class="qt-card qt-talk"><div class="qt-talk-list"></div><div class="qt-say"><input class="input" maxlength="200" placeholder="写下你的想法…" data-comment><button type="button" class="icon-btn" data-act="send" title="发送">${iconHtml('send', 16)}</button></div></div></div><aside class="qt-side"></aside></div></div>`);
  }
  function draw(view) {
    var s = state;
    s.api.setTop({
      title: '每日一句', sub: Q().dayLine(new Date()),
      actions: [{ label: '投稿', icon: 'edit', onClick: function () { KS_QUOTE_DIALOGS.openSubmission(null); } }],
    });
    var root = view.root;
    if (!root.querySelector('.qt-view')) skeleton(root);
    var body = root.querySelector('.qt-body');
    KS_VIEW.setHtml(body, sentenceHtml(s));
    fillPictures(body);
    KS_VIEW.setHtml(root.querySelector('.qt-acts'), actionsHtml(s));
    root.querySelector('.qt-talk').hidden = !s.quote;
    KS_VIEW.setHtml(root.querySelector('.qt-talk-list'), commentsHtml(s));
    KS_VIEW.setHtml(root.querySelector('.qt-side'), sideHtml(s));
  }
  function redraw(s) { if (live(s)) s.view.render(); }

  // ---- events ----
  function sendComment(root) {
    var input = root.querySelector('[data-comment]');
    var text = input.value.trim();
    if (!text || !state.quote) return;
    input.value = '';
    KS_ACTIONS.addQuoteComment(state.quote.text, text);
  }
  function onClick(e, view) {
    var btn = e.target.closest('[data-act]');
    if (!btn || btn.disabled) return;
    var act = btn.getAttribute('data-act');
    if (act === 'like' && state.quote) KS_ACTIONS.toggleQuoteLike(state.quote.text);
    else if (act === 'another') another(state);
    else if (act === 'share') {
      if (!state.quote) KS_UI.toast('句子还没加载好');
      else KS_QUOTE_DIALOGS.openShare(state.quote, servicePicture);
    } else if (act === 'send') sendComment(view.root);
    else if (act === 'more') openMore(btn, btn.closest('[data-id]').getAttribute('data-id'));
  }
  function onKeydown(e, view) {
    if (e.key === 'Enter' && !e.isComposing && e.target.matches('[data-comment]')) sendComment(view.root);
  }
  function openMore(btn, id) {
    var q = Q().submissions(payload()).filter(function (x) { return x.id === id; })[0];
    if (!q) return;
    KS_DD.open(btn, [{ key: 'edit', label: '编辑' }, { key: 'delete', label: '删除', danger: true }], {
      onPick: function (key) {
        if (key === 'edit') KS_QUOTE_DIALOGS.openSubmission(q);
        else KS_QUOTE_DIALOGS.confirmDelete(q);
      },
    });
  }

  function mount(body, api) {
    unmount();
    var s = state = fresh(api);
    s.view = KS_VIEW.mount(body, { render: draw, events: { click: onClick, keydown: onKeydown } });
    loadDaily(s);
  }
  function unmount() {
    if (state && state.view) state.view.unmount();
    state = null;
  }

  window.KS_MODULES = window.KS_MODULES || {};
  window.KS_MODULES.quote = { id: 'quote', name: '每日一句', icon: 'quote', mount: mount, unmount: unmount };
})();
