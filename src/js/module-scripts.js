// uses: no other page object
// The scripts of each module that the main page does not load at start, in load order (paths
// under the page's folder), keyed by module id. The frame loads a module's list the first time
// the module is opened, and every list once the page is idle after its first paint. Scripts the
// start path needs (the task list, the check-in rules the ball reads, the pomodoro timer that
// outlives its page) stay as script tags in index.html.
(function () {
  'use strict';

  var M = 'js/modules/';
  window.KS_MODULE_SCRIPTS = Object.freeze({
    calendar: [M + 'calendar-model.js', M + 'calendar-views.js', M + 'calendar-panels.js', M + 'calendar.js'],
    memo: ['vendor/purify.js', 'js/rich-text.js', M + 'memo-model.js', M + 'memo-editor.js', M + 'memo-dialogs.js',
      M + 'memo.js'],
    matrix: [M + 'matrix-model.js', M + 'matrix-picker.js', M + 'matrix.js'],
    pomodoro: [M + 'pomodoro-stats.js', M + 'pomodoro.js'],
    checkin: [M + 'checkin-photo.js', M + 'checkin-icons.js', M + 'checkin-dialogs.js', M + 'checkin.js'],
    countdown: [M + 'countdown-model.js', M + 'countdown-editor.js', M + 'countdown.js'],
    quote: [M + 'quote-model.js', M + 'quote-dialogs.js', M + 'quote.js'],
    course: [M + 'timetable-model.js', M + 'timetable-dialogs.js', M + 'timetable.js'],
    usercenter: ['js/profile-model.js', 'js/profile-dialogs.js', 'js/profile-avatar.js', M + 'usercenter-model.js',
      M + 'usercenter-general.js', M + 'usercenter-dock.js', M + 'usercenter-about.js', M + 'usercenter.js'],
    exportdata: [M + 'exportdata-model.js', M + 'exportdata.js'],
    trash: [M + 'trash-model.js', M + 'trash.js'],
    feedback: [M + 'feedback.js'],
  });
})();
