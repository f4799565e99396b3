// uses: no other page object
// Floating-ball controller placeholder: the frame and the settings call these operations
// unconditionally; until the floating ball exists they do nothing and report "no ball".
(function () {
  'use strict';
  if (window.KS_BALL) return;
  var done = function () { return Promise.resolve(); };
  window.KS_BALL = {
    init: function () {},
    sync: done,
    open: function () { return Promise.resolve(false); },
    close: done,
    closePanel: done,
    enterFloat: function () { return Promise.resolve(false); },
    enterWindow: function () { return Promise.resolve(true); },
    showMain: done,
    pushState: function () {},
    setExtra: function () {},
    countFor: function () { return 0; },
  };
})();
