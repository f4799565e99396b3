// uses: KS_UTIL, KS_ACTIONS_BASE
// Write operations on the user's records: memos, anniversaries and birthdays, check-in goals
// with their logs, and quotes (likes, comments, submissions). Publishes KS_ACTIONS_RECORDS.
(function () {
  'use strict';

  var isPlainObject = KS_UTIL.isPlainObject, text = KS_UTIL.text;
  var B = KS_ACTIONS_BASE;
  var now = B.now, ownValue = B.ownValue, trimmed = B.trimmed, asPatch = B.asPatch,
    setKey = B.setKey, overlay = B.overlay, copy = B.copy, merged = B.merged, list = B.list,
    objectField = B.objectField, withId = B.withId, findById = B.findById,
    withoutRecord = B.withoutRecord, today = B.today, clamp = B.clamp,
    firstCodePoints = B.firstCodePoints, uid = B.uid, commit = B.commit, trashWith = B.trashWith,
    trashEntry = B.trashEntry, recordTrace = B.recordTrace, updateInList = B.updateInList,
    deleteFromList = B.deleteFromList, togglePinInList = B.togglePinInList, DATE_RE = B.DATE_RE;

  // ---- memos ----

  function addMemo(title, body) {
    var t = trimmed(title);
    if (!t) return null;
    var memo = { id: uid(), title: t, body: text(body), created: now() };
    commit({
      memos: [memo].concat(list('memos')),
      trace: recordTrace('memo', '记了一条备忘录「' + t + '」', memo.id),
    });
    return memo;
  }

  function updateMemo(id, patch) { updateInList('memos', id, patch); }
  function toggleMemoPin(id) { togglePinInList('memos', id); }

  function deleteMemo(id) {
    deleteFromList('memos', 'memo', id, function (m) { return m.title; });
  }

  // ---- anniversaries and birthdays ----

  var ANNIVERSARY_OPTIONAL_KEYS = ['repeat', 'pinned', 'calendar', 'remindDays', 'remindTime', 'note'];

  function recordField(type) { return type === 'birthday' ? 'birthdays' : 'countdowns'; }

  function newBirthday(p, person) {
    var gender = Number(p.gender);
    return {
      id: uid(), person: person, date: text(p.date), gender: Number.isFinite(gender) ? gender : 0,
      lunar: !!p.lunar, remind: !!p.remind, remindTime: text(p.remindTime) || '09:00',
      phone: text(p.phone), created: now(),
    };
  }

  function newAnniversary(p, title) {
    var record = {
      id: uid(), title: title, date: text(p.date), note: text(p.note),
      repeat: p.yearly ? 'yearly' : 'none', pinned: !!p.pinned, created: now(),
    };
    if (p.lunar) record.calendar = 'lunar';
    if (typeof p.remindDays === 'number' && Number.isFinite(p.remindDays) && p.remindDays >= 0) {
      record.remindDays = p.remindDays;
      record.remindTime = text(p.remindTime) || '09:00';
    }
    return record;
  }

  function addRecord(type, patch) {
    var p = asPatch(patch);
    var title = trimmed(p.title);
    if (!title) return null;
    var field = recordField(type);
    var record = type === 'birthday' ? newBirthday(p, title) : newAnniversary(p, title);
    var changes = {};
    changes[field] = [record].concat(list(field));
    commit(changes);
    return record;
  }

  // An anniversary edit sends every optional key; one left out switches that property off.
  function editedAnniversary(record, patch) {
    var base = copy(record);
    ANNIVERSARY_OPTIONAL_KEYS.forEach(function (key) { delete base[key]; });
    return merged(base, patch);
  }

  function updateRecord(type, id, patch) {
    if (type === 'birthday') { updateInList('birthdays', id, patch); return; }
    commit({
      countdowns: list('countdowns').map(function (r) {
        return withId(id)(r) ? editedAnniversary(r, patch) : r;
      }),
    });
  }

  function deleteRecord(type, id) {
    if (type === 'birthday') deleteFromList('birthdays', 'birthday', id, function (b) { return b.person; });
    else deleteFromList('countdowns', 'countdown', id, function (c) { return c.title; });
  }

  function toggleCountdownPin(id) { togglePinInList('countdowns', id); }

  // ---- goals and check-ins ----

  function goalTarget(v) {
    var n = Number(v);
    if (!Number.isFinite(n) || n === 0) return 30;
    return clamp(Math.round(n), 1, 3650);
  }

  function addGoal(patch) {
    var p = asPatch(patch);
    var name = trimmed(p.name);
    if (!name) return null;
    var goal = {
      id: uid(), name: name, emoji: text(p.emoji) || '🔥', target: goalTarget(p.target),
      checkins: [], checkinLogs: [], created: now(),
    };
    commit({ goals: [goal].concat(list('goals')) });
    return goal;
  }

  function replaceGoal(goals, goal, changed) {
    return goals.map(function (g) { return g === goal ? changed : g; });
  }

  // Only today can be toggled; adding writes a trace entry, removing does not.
  function toggleCheckin(goalId) {
    var goals = list('goals');
    var goal = findById(goals, goalId);
    if (!goal) return { ok: false };
    var day = today();
    var checkins = Array.isArray(goal.checkins) ? goal.checkins : [];
    var undone = checkins.indexOf(day) !== -1;
    var next = undone
      ? checkins.filter(function (d) { return d !== day; })
      : checkins.concat([day]);
    var changes = { goals: replaceGoal(goals, goal, merged(goal, { checkins: next })) };
    if (!undone) changes.trace = recordTrace('checkin', '打卡：' + text(goal.name), goal.id);
    commit(changes);
    return { ok: true, undone: undone, date: day };
  }

  function deleteGoal(id) {
    return deleteFromList('goals', 'goal', id, function (g) { return g.name; });
  }

  // One note and picture per date; null or undefined keeps the stored value, '' clears it.
  function saveCheckinLog(goalId, date, note, image) {
    var day = trimmed(date);
    if (!DATE_RE.test(day)) return false;
    var goals = list('goals');
    var goal = findById(goals, goalId);
    if (!goal) return false;
    var logs = Array.isArray(goal.checkinLogs) ? goal.checkinLogs : [];
    var sameDay = function (l) { return isPlainObject(l) && l.date === day; };
    var old = logs.filter(sameDay)[0] || {};
    var log = overlay(copy(old), {
      date: day,
      note: note != null ? text(note) : text(old.note),
      image: image != null ? text(image) : text(old.image),
    });
    var others = logs.filter(function (l) { return !sameDay(l); });
    var sorted = others.concat([log]).sort(function (a, b) {
      var x = text(isPlainObject(a) ? a.date : ''), y = text(isPlainObject(b) ? b.date : '');
      return x < y ? -1 : x > y ? 1 : 0;
    });
    commit({ goals: replaceGoal(goals, goal, merged(goal, { checkinLogs: sorted })) });
    return true;
  }

  // ---- quotes (a sentence is identified by its full text) ----

  function toggleQuoteLike(sentence) {
    var s = text(sentence);
    if (!s.trim()) return;
    var likes = copy(objectField('quoteLikes'));
    var liked = copy(objectField('quoteLiked'));
    var count = Number(ownValue(likes, s));
    if (ownValue(liked, s) === true) {
      delete liked[s];
      setKey(likes, s, (count || 1) - 1);
    } else {
      setKey(liked, s, true);
      setKey(likes, s, (count || 0) + 1);
    }
    commit({ quoteLikes: likes, quoteLiked: liked });
  }

  function addQuoteComment(sentence, commentText) {
    var s = text(sentence);
    var t = trimmed(commentText);
    if (!s.trim() || !t) return;
    var comments = copy(objectField('quoteComments'));
    var thread = ownValue(comments, s);
    var entry = { id: uid(), text: t, at: now() };
    setKey(comments, s, (Array.isArray(thread) ? thread : []).concat([entry]));
    commit({ quoteComments: comments });
  }

  function addUserQuote(quoteText, author) {
    var t = trimmed(quoteText);
    if (!t) return null;
    var quote = { id: uid(), text: t, author: text(author), at: now() };
    commit({
      userQuotes: [quote].concat(list('userQuotes')),
      trace: recordTrace('quote', '投稿了每日一句', quote.id),
    });
    return quote;
  }

  // Rewritten whole; `at` stays so the submission keeps its place in the random pool.
  function updateUserQuote(id, quoteText, author) {
    var t = trimmed(quoteText);
    var quotes = list('userQuotes');
    if (!t || !quotes.some(withId(id))) return false;
    commit({
      userQuotes: quotes.map(function (q) {
        return withId(id)(q) ? { id: q.id, text: t, author: text(author), at: q.at } : q;
      }),
    });
    return true;
  }

  function quoteTrashTitle(q) {
    var t = (text(q.text) || '(无标题)').trim();
    return Array.from(t).length > 20 ? firstCodePoints(t, 20) + '…' : t;
  }

  function deleteUserQuote(id) {
    var quotes = list('userQuotes');
    var quote = findById(quotes, id);
    if (!quote) return;
    commit({
      userQuotes: withoutRecord(quotes, quote),
      trash: trashWith([trashEntry('quote', quoteTrashTitle(quote), quote)]),
      trace: recordTrace('quote', '删掉了一条投稿', ''),
    });
  }

  window.KS_ACTIONS_RECORDS = {
    addMemo: addMemo,
    updateMemo: updateMemo,
    toggleMemoPin: toggleMemoPin,
    deleteMemo: deleteMemo,
    addRecord: addRecord,
    updateRecord: updateRecord,
    deleteRecord: deleteRecord,
    toggleCountdownPin: toggleCountdownPin,
    addGoal: addGoal,
    toggleCheckin: toggleCheckin,
    deleteGoal: deleteGoal,
    saveCheckinLog: saveCheckinLog,
    toggleQuoteLike: toggleQuoteLike,
    addQuoteComment: addQuoteComment,
    addUserQuote: addUserQuote,
    updateUserQuote: updateUserQuote,
    deleteUserQuote: deleteUserQuote,
  };
})();
