// uses: KS_ACTIONS_BASE, KS_ACTIONS_TASKS, KS_ACTIONS_RECORDS, KS_ACTIONS_PROJECTS, KS_ACTIONS_COURSES, KS_ACTIONS_TRASH
// Write operations: the one place where synced records are created, changed and deleted.
// Each operation reads the current payload, builds whole new field values and hands them to
// one commit (KS_ACTIONS_BASE); the operations live in one script per kind of record and are
// published together here as KS_ACTIONS, loaded after them.
(function () {
  'use strict';

  var base = KS_ACTIONS_BASE;
  var api = {
    commit: base.commit,
    uid: base.uid,
    subtaskId: base.subtaskId,
    today: base.today,
    recordTrace: base.recordTrace,
  };
  [KS_ACTIONS_TASKS, KS_ACTIONS_RECORDS, KS_ACTIONS_PROJECTS, KS_ACTIONS_COURSES, KS_ACTIONS_TRASH].forEach(function (part) {
    Object.keys(part).forEach(function (name) {
      if (typeof part[name] === 'function') api[name] = part[name];
    });
  });
  window.KS_ACTIONS = api;
})();
