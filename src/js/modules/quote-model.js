// uses: KS_UTIL, KS_UI
// Daily quote rules: the built-in pool, the sentence of the day by date, like counts, the
// local pick for "换一句", picture addresses and the display texts.
(function () {
  'use strict';

  var DEFAULT_PICTURE = 'assets/images/quote_default_1.jpg';
  var BUILTIN = [
    ['千里之行，始于足下。', '老子', 37],
    ['不积跬步，无以至千里。', '荀子', 42],
    ['业精于勤，荒于嬉。', '韩愈', 29],
    ['纸上得来终觉浅，绝知此事要躬行。', '陆游', 51],
    ['长风破浪会有时，直挂云帆济沧海。', '李白', 48],
    ['博观而约取，厚积而薄发。', '苏轼', 33],
    ['天行健，君子以自强不息。', '《周易》', 52],
    ['问渠那得清如许？为有源头活水来。', '朱熹', 26],
    ['锲而不舍，金石可镂。', '荀子', 31],
    ['盛年不重来，一日难再晨。', '陶渊明', 24],
    ['路漫漫其修远兮，吾将上下而求索。', '屈原', 45],
    ['知人者智，自知者明。', '老子', 39],
  ].map(function (e) { return { text: e[0], author: e[1], image: DEFAULT_PICTURE, likes: e[2] }; });

  function own(map, key) {
    return map && typeof map === 'object' && Object.prototype.hasOwnProperty.call(map, key) ? map[key] : undefined;
  }

  function dailyIndex(dateStr) {
    var h = 0;
    for (var i = 0; i < dateStr.length; i++) h = (Math.imul(h, 31) + dateStr.charCodeAt(i)) >>> 0;
    return h % BUILTIN.length;
  }
  function dailyBuiltin(date) { return copy(BUILTIN[dailyIndex(KS_UTIL.fmtDate(date))]); }
  function copy(q) { return { text: q.text, author: q.author, image: q.image, likes: q.likes }; }

  function builtinLikes(text) {
    for (var i = 0; i < BUILTIN.length; i++) if (BUILTIN[i].text === text) return BUILTIN[i].likes;
    return 0;
  }
  // The synced count holds this account's own likes; a built-in sentence adds its initial count.
  function likeCount(payload, q) {
    if (!q) return 0;
    var own_ = Number(own(payload.quoteLikes, q.text));
    var initial = typeof q.likes === 'number' ? q.likes : builtinLikes(q.text);
    return initial + (own_ > 0 ? own_ : 0);
  }
  function liked(payload, q) { return !!q && own(payload.quoteLiked, q.text) === true; }
  function comments(payload, q) {
    var list = q ? own(payload.quoteComments, q.text) : null;
    return Array.isArray(list) ? list.filter(function (c) { return c && typeof c.text === 'string'; }) : [];
  }
  function submissions(payload) {
    var list = Array.isArray(payload.userQuotes) ? payload.userQuotes : [];
    return list.filter(function (q) { return q && typeof q.text === 'string' && q.text.trim(); })
      .slice().sort(function (a, b) { return (Number(a.at) || 0) - (Number(b.at) || 0); });
  }

  // A sentence from the service's reply, or null.
  function fromReply(reply) {
    var q = reply && reply.ok === true && reply.quote && typeof reply.quote === 'object' ? reply.quote : null;
    if (!q || typeof q.text !== 'string' || !q.text.trim()) return null;
    return { text: q.text, author: typeof q.author === 'string' ? q.author : '', image: typeof q.image === 'string' ? q.image : '' };
  }
  function readCached(raw) {
    return raw && typeof raw === 'object' && typeof raw.text === 'string' && raw.text.trim()
      ? { text: raw.text, author: typeof raw.author === 'string' ? raw.author : '', image: typeof raw.image === 'string' ? raw.image : '' }
      : null;
  }

  // The local pool: built-ins and the user's own sentences. Unseen first, then anything but
  // the current sentence, then anything.
  function localPick(payload, seen, current, random) {
    var pool = BUILTIN.map(copy).concat(submissions(payload).map(function (q) {
      var author = typeof q.author === 'string' && q.author.trim() ? q.author.trim() : '匿名';
      return { text: q.text, author: author, image: '' };
    }));
    var fresh = pool.filter(function (q) { return !seen.has(q.text); });
    if (!fresh.length) fresh = pool.filter(function (q) { return !current || q.text !== current.text; });
    if (!fresh.length) fresh = pool;
    return fresh[Math.floor(random() * fresh.length) % fresh.length];
  }

  // Where a picture may come from: the application's own pages, the service's origin, or https.
  function serviceOrigin() {
    var probe = KS_UI.resolveAssetUrl('/');
    return probe ? probe.replace(/\/$/, '') : '';
  }
  function pictureUrl(image) {
    var p = typeof image === 'string' ? image.trim() : '';
    if (!p) return DEFAULT_PICTURE;
    var asset = /^(?:\.\/|\/)?(assets\/.*)$/.exec(p);
    if (asset && !/^https?:/i.test(p)) return asset[1];
    var origin = serviceOrigin();
    if (/^https:\/\//i.test(p)) return p;
    if (/^http:\/\//i.test(p)) return origin && p.indexOf(origin + '/') === 0 ? p : DEFAULT_PICTURE;
    if (/^[a-z][a-z0-9+.-]*:/i.test(p) || p.indexOf('//') === 0) return DEFAULT_PICTURE;
    return KS_UI.resolveAssetUrl(p) || DEFAULT_PICTURE;
  }
  // Pictures on the service's own origin are fetched and shown from memory, so a service on
  // plain http (loopback) shows them too.
  function isServicePicture(url) {
    var origin = serviceOrigin();
    return !!origin && url.indexOf(origin + '/') === 0;
  }

  function showsAuthor(q) {
    var a = q && typeof q.author === 'string' ? q.author.trim() : '';
    return !!a && !q.text.trim().endsWith(a);
  }
  function commentTime(ts, now) {
    var d = new Date(Number(ts) || 0);
    return KS_UTIL.sameDay(d, now) ? '今天 ' + KS_UTIL.fmtClock(d) : (d.getMonth() + 1) + '月' + d.getDate() + '日';
  }
  function dayLine(now) {
    return (now.getMonth() + 1) + '月' + now.getDate() + '日 · 周' + '日一二三四五六'.charAt(now.getDay());
  }
  function shareText(q) {
    return q.text + (showsAuthor(q) ? '\n—— ' + q.author.trim() : '') + '\n（来自Kestrin待办 · 每日一句）';
  }
  function quotaText(reply) {
    var limit = Number(reply && reply.limit);
    return '今日在线换句已用完（每天 ' + (limit > 0 ? limit : 10) + ' 次），先送你一句精选';
  }

  window.KS_QUOTE_MODEL = {
    DEFAULT_PICTURE: DEFAULT_PICTURE, BUILTIN: BUILTIN, own: own,
    dailyIndex: dailyIndex, dailyBuiltin: dailyBuiltin, likeCount: likeCount, liked: liked,
    comments: comments, submissions: submissions, fromReply: fromReply, readCached: readCached,
    localPick: localPick, pictureUrl: pictureUrl, isServicePicture: isServicePicture,
    showsAuthor: showsAuthor, commentTime: commentTime, dayLine: dayLine, shareText: shareText,
    quotaText: quotaText,
  };
})();
