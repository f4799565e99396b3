// uses: no other page object
// Shortcut placeholder: the hotkey list for the shortcuts page is fixed data; the
// operations do nothing until the hotkey handling is built.
(function () {
  'use strict';
  if (window.KS_SHORTCUTS) return;
  var LIST = [
    { id: 'quick-task', name: '悬浮添加任务', key: 'Alt+N', badge: 'Alt + N' },
    { id: 'quick-note', name: '悬浮笔记', key: 'Alt+B', badge: 'Alt + B' },
    { id: 'open-window', name: '打开窗口', key: 'Alt+H', badge: 'Alt + H' },
    { id: 'toggle-panel', name: '呼出便携窗', key: 'Alt+P', badge: 'Alt + P' },
    { id: 'toggle-mode', name: '切换工作模式', key: 'Ctrl+M', badge: 'Ctrl + M' },
    { id: 'switch-view', name: '切换清单/日历', key: '', badge: 'Ctrl + Tab' },
    { id: 'shake', name: '抖一抖', key: '', badge: 'Alt Alt U' },
  ];
  window.KS_SHORTCUTS = {
    list: function () { return LIST.map(function (e) { return Object.assign({}, e); }); },
    init: function () {},
    reset: function () { return Promise.resolve(); },
    annotate: function () { return Promise.resolve(); },
    run: function () {},
  };
})();
