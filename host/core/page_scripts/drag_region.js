// Lets pages mark parts of themselves as the window's drag handle with data-ks-drag-region:
// "" or "true" for presses directly on the element, "deep" for its whole subtree,
// "false" to block dragging there and above. Clickable elements block dragging unless marked.
(function () {
  'use strict';
  var bridge = window.KS_BRIDGE;
  if (!bridge) return;
  var ATTR = 'data-ks-drag-region';
  var CLICKABLE_TAGS = ['A', 'BUTTON', 'INPUT', 'SELECT', 'TEXTAREA', 'LABEL', 'SUMMARY'];
  var CLICKABLE_ROLES = ['button', 'link', 'menuitem', 'tab', 'checkbox', 'radio', 'switch', 'option'];

  function isClickable(el) {
    if (CLICKABLE_TAGS.indexOf(el.tagName) >= 0) return true;
    var editable = el.getAttribute('contenteditable');
    if (editable !== null && editable !== 'false') return true;
    var tabindex = el.getAttribute('tabindex');
    if (tabindex !== null && tabindex !== '-1') return true;
    return CLICKABLE_ROLES.indexOf(el.getAttribute('role')) >= 0;
  }

  function startsDrag(target) {
    for (var el = target; el && el.nodeType === 1; el = el.parentElement) {
      var mark = el.getAttribute(ATTR);
      if (mark === 'false') return false;
      if (mark === 'deep') return true;
      if (mark === '' || mark === 'true') {
        if (el === target) return true;
        continue;
      }
      if (isClickable(el)) return false;
    }
    return false;
  }

  document.addEventListener('mousedown', function (e) {
    if (e.button !== 0 || !startsDrag(e.target)) return;
    var win = bridge.currentWindow();
    if (e.detail === 1) {
      e.preventDefault();
      win.startDragging().catch(function () {});
    } else if (e.detail === 2) {
      e.preventDefault();
      win.toggleMaximize().catch(function () {});
    }
  }, true);
})();
