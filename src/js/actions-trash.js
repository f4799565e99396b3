// uses: KS_UTIL, KS_ACTIONS_BASE, KS_ACTIONS_COURSES
// Write operations on the trash: putting a deleted record back, purging one entry, emptying.
// Publishes KS_ACTIONS_TRASH.
(function () {
  'use strict';

  var TRASH_TARGETS = {
    todo: 'todos', memo: 'memos', countdown: 'countdowns', birthday: 'birthdays',
    goal: 'goals', themeLine: 'themeLines', quote: 'userQuotes',
  };

  var courses = KS_ACTIONS_COURSES;
  var isPlainObject = KS_UTIL.isPlainObject, text = KS_UTIL.text;
  var B = KS_ACTIONS_BASE;
  var hasOwn = B.hasOwn, overlay = B.overlay, copy = B.copy, list = B.list, withId = B.withId,
    findById = B.findById, withoutRecord = B.withoutRecord, uid = B.uid, liveTrash = B.liveTrash,
    commit = B.commit;

  function trashTarget(kind) {
    return hasOwn(TRASH_TARGETS, kind) ? TRASH_TARGETS[kind] : '';
  }

  // Result as restoreTrash's. A course is fitted to the current timetable; its other
  // members come back unchanged.
  function restoreCourse(entry, trash) {
    if (entry.payload.id == null || entry.payload.id === '') return { ok: false };
    var course = courses.normalizeCourseItem(entry.payload);
    var table = courses.courseTable();
    var holder = findById(table.items, course.id);
    var renamed = !!holder && JSON.stringify(holder) !== JSON.stringify(course);
    if (renamed) course.id = uid();
    if (!holder || renamed) {
      // A full timetable keeps the entry in the trash rather than exceed the cap.
      if (table.items.length >= courses.COURSES_MAX) return { ok: false };
      table.items = table.items.concat([course]);
    }
    commit({ courses: table, trash: trash });
    return { ok: true, id: course.id, renamed: renamed };
  }

  function sameRecord(a, b) { return JSON.stringify(a) === JSON.stringify(b); }

  // Puts the deleted record back exactly as it was, at the top of its own list. Result:
  // {ok, id, renamed}. The same record already present (restored elsewhere) only loses its
  // entry. A different record that took the id meanwhile is never overwritten: the restored
  // one gets a fresh id (renamed true) so that both survive.
  function restoreTrash(entryId) {
    var live = liveTrash();
    var entry = findById(live, entryId);
    if (!entry || !isPlainObject(entry.payload)) return { ok: false };
    var rest = withoutRecord(live, entry);
    if (entry.kind === 'course') return restoreCourse(entry, rest);
    var field = trashTarget(entry.kind);
    if (!field) return { ok: false };
    var record = entry.payload;
    var items = list(field);
    var holder = record.id != null ? findById(items, record.id) : null;
    var changes = { trash: rest };
    var renamed = !!holder && !sameRecord(holder, record);
    if (renamed) record = overlay(copy(record), { id: uid() });
    changes[field] = holder && !renamed ? items : [record].concat(items);
    commit(changes);
    return { ok: true, id: text(record.id), renamed: renamed };
  }

  function purgeTrash(entryId) {
    if (!list('trash').some(withId(entryId))) return false;
    commit({ trash: liveTrash().filter(function (e) { return e.id !== entryId; }) });
    return true;
  }

  function emptyTrash(kinds) {
    if (!Array.isArray(kinds) || !kinds.length) { commit({ trash: [] }); return; }
    commit({ trash: liveTrash().filter(function (e) { return kinds.indexOf(e.kind) === -1; }) });
  }

  window.KS_ACTIONS_TRASH = {
    trashTarget: trashTarget,
    restoreTrash: restoreTrash,
    purgeTrash: purgeTrash,
    emptyTrash: emptyTrash,
  };
})();
