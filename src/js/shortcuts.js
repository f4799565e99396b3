// uses: KS_UI, KS_SETTINGS, KS_SHELL, KS_BALL; optional: KS_BRIDGE, KS_MODULES
// Shortcuts of the main page (KS_SHORTCUTS): carries out the hotkeys the host forwards on
// "ks:hotkey" (quick task, quick note, work-mode toggle), the two keys that work only inside
// the window (Ctrl+Tab, Alt then U), and the report and reset of the global hotkeys for the
// user center's shortcuts page.
(function () {
  'use strict';

  var LIST = [
    { id: 'quick-task', name: '悬浮添加任务', key: 'Alt+N', badge: 'Alt + N' },
    { id: 'quick-note', name: '悬浮笔记', key: 'Alt+B', badge: 'Alt + B' },
    { id: 'open-window', name: '打开窗口', key: 'Alt+H', badge: 'Alt + H' },
    { id: 'toggle-panel', name: '呼出便携窗', key: 'Alt+P', badge: 'Alt + P' },
    { id: 'toggle-mode', name: '切换工作模式', key: 'Ctrl+M', badge: 'Ctrl + M' },
    { id: 'switch-view', name: '切换清单/日历', key: '', badge: 'Ctrl + Tab' },
    { id: 'shake', name: '抖一抖', key: '', badge: 'Alt Alt U' },
  ];
  var SHAKE_WINDOW_MS = 900;
  var SHAKE_DX = [10, -9, 8, -7, 6, -5, 4, -3, 2, -1];
  var PAGE_SHAKE_MS = 420;
  var TEXT = {
    quickTask: '输入一句就行，时间词会自动认出来（如「明天下午3点开会」）',
    quickNote: '已新建一条笔记',
    floatOn: '已切到悬浮模式（主窗口已最小化，悬浮球在桌面右下角）',
    floatOff: '已切回窗口模式',
    noBall: '悬浮球需要桌面端的窗口支持，当前环境没有，暂时用不了',
    noHotkeys: '当前环境没有全局热键支持，无法注册或重置热键',
    shake: '抖一抖',
  };

  var inited = false;
  var altDownAt = 0;
  var modeChanges = Promise.resolve();  // work-mode changes, one after another

  function noop() {}
  function bridge() { return window.KS_BRIDGE || null; }
  function toast(msg) { KS_UI.toast(msg); }
  function settle(p) { try { return Promise.resolve(p).catch(noop); } catch (e) { return Promise.resolve(); } }

  function list() { return LIST.map(function (e) { return Object.assign({}, e); }); }

  // ---------- showing the main window ----------
  function showMain() {
    var B = bridge();
    if (!B || !B.currentWindow) {
      try { window.focus(); } catch (e) { /* a plain browser may refuse */ }
      return Promise.resolve();
    }
    var w = B.currentWindow();
    return settle(w.show()).then(function () { return settle(w.unminimize()); }).then(function () { return settle(w.setFocus()); });
  }

  // ---------- forwarded hotkeys ----------
  function quickTask() {
    return showMain().then(function () {
      // Already on the task list: remounting it would throw away what the user typed.
      if (KS_SHELL.getCurrent() !== 'todo') KS_SHELL.go('todo');
      setTimeout(function () {
        var input = document.getElementById('q-add');
        if (input) {
          input.focus();
          input.select();
        }
        toast(TEXT.quickTask);
      }, 0);
    });
  }

  function quickNote() {
    return showMain().then(function () {
      // The notes module may still be loading; a failed load has already said so.
      return Promise.resolve(KS_SHELL.go('memo')).then(function (memo) {
        if (!memo || typeof memo.newMemo !== 'function') return;  // notes not available here
        memo.newMemo();
        toast(TEXT.quickNote);
      });
    });
  }

  function refreshUserCenter() {
    var uc = window.KS_MODULES && window.KS_MODULES.usercenter;
    if (uc && typeof uc.refresh === 'function' && KS_SHELL.getCurrent() === 'usercenter') {
      try { uc.refresh(); } catch (e) { console.error('[shortcuts] 用户中心刷新失败', e); }
    }
  }

  function changeMode() {
    var next = KS_SETTINGS.get().workMode === 'float' ? 'window' : 'float';
    KS_SETTINGS.set({ workMode: next });
    if (next === 'window') {
      return settle(KS_BALL.enterWindow()).then(function () {
        toast(TEXT.floatOff);
        refreshUserCenter();
      });
    }
    return Promise.resolve(KS_BALL.enterFloat()).catch(function () { return false; }).then(function (ok) {
      if (!ok) {
        KS_SETTINGS.set({ workMode: 'window' });
        toast(TEXT.noBall);
        return;
      }
      toast(TEXT.floatOn);
      refreshUserCenter();
    });
  }

  // A press while an earlier change still runs waits for it, so the later press decides.
  function toggleMode() {
    var run = modeChanges.then(changeMode);
    modeChanges = run.catch(function (e) { console.error('[shortcuts] 切换工作模式失败', e); });
    return modeChanges;
  }

  var ACTIONS = { 'quick-task': quickTask, 'quick-note': quickNote, 'toggle-mode': toggleMode };

  function run(action) {
    var fn = typeof action === 'string' && Object.prototype.hasOwnProperty.call(ACTIONS, action) ? ACTIONS[action] : null;
    if (!fn) return Promise.resolve();
    return fn().catch(function (e) { console.error('[shortcuts] 热键动作失败', action, e); });
  }

  // ---------- keys inside the window ----------
  function pageShake() {
    var app = document.querySelector('.app');
    if (app) {
      app.classList.remove('shake');
      void app.offsetWidth;  // restarts the animation on rapid repeats
      app.classList.add('shake');
      setTimeout(function () { app.classList.remove('shake'); }, PAGE_SHAKE_MS);
    }
    toast(TEXT.shake);
  }

  function windowShake() {
    var B = bridge();
    if (!B || !B.currentWindow) return Promise.resolve(pageShake());
    var w = B.currentWindow();
    return Promise.resolve().then(function () { return w.outerPosition(); }).then(function (p) {
      var x = Number(p && p.x), y = Number(p && p.y);
      if (!isFinite(x) || !isFinite(y)) throw new Error('no position');
      var steps = SHAKE_DX.reduce(function (chain, dx, i) {
        return chain.then(function () { return w.setPosition({ x: x + dx, y: y + (i % 2 === 0 ? 2 : -2) }); });
      }, Promise.resolve());
      return steps.then(function () { return w.setPosition({ x: x, y: y }); }).then(function () { toast(TEXT.shake); });
    }).catch(pageShake);
  }

  function onKeyDown(e) {
    if (e.ctrlKey && e.key === 'Tab') {
      e.preventDefault();
      KS_SHELL.go(KS_SHELL.getCurrent() === 'calendar' ? 'todo' : 'calendar');
      return;
    }
    if (e.key === 'Alt' && !e.ctrlKey && !e.shiftKey) {
      altDownAt = Date.now();
      return;
    }
    if (e.altKey && (e.key === 'u' || e.key === 'U' || e.code === 'KeyU') && altDownAt && Date.now() - altDownAt < SHAKE_WINDOW_MS) {
      e.preventDefault();
      altDownAt = 0;
      windowShake();
    }
  }

  // ---------- the shortcuts page ----------
  function invoke(command) {
    var B = bridge();
    if (!B || !B.invoke) return Promise.reject(new Error('no bridge'));
    return Promise.resolve().then(function () { return B.invoke(command); });
  }

  // Failed keys by key text: their reason, or "注册失败" when the host gives none.
  function failures(statuses) {
    var out = {};
    statuses.forEach(function (s) {
      if (s && s.ok !== true && s.key) out[s.key] = (s.reason && String(s.reason)) || '注册失败';
    });
    return out;
  }

  function markKeyCaps(failed) {
    var caps = document.querySelectorAll('[data-hotkey]');
    Array.prototype.forEach.call(caps, function (cap) {
      var key = cap.getAttribute('data-hotkey');
      if (!key) return;
      if (Object.prototype.hasOwnProperty.call(failed, key)) {
        cap.classList.add('warn');
        cap.title = '这条没注册上：' + failed[key];
      } else {
        cap.classList.remove('warn');
        cap.removeAttribute('title');
      }
    });
  }

  function annotate() {
    return invoke('shortcut_status').then(function (statuses) {
      if (Array.isArray(statuses)) markKeyCaps(failures(statuses));
    }, noop);
  }

  // The reset's message. An answer with no records is a failure, never "all 0 registered".
  function resetMessage(statuses) {
    var all = Array.isArray(statuses) ? statuses : [];
    var ok = all.filter(function (s) { return s && s.ok === true; }).length;
    if (!all.length) return '重置热键失败：桌面端没有返回注册结果';
    if (ok === all.length) return '已恢复默认键位，' + ok + ' 条全局热键全部注册成功';
    return '已恢复默认键位：' + ok + '/' + all.length + ' 条注册成功，其余的键位被别的程序占用了';
  }

  function reset() {
    return invoke('reset_shortcuts').then(function (statuses) {
      toast(resetMessage(statuses));
      return annotate();
    }, function () { toast(TEXT.noHotkeys); });
  }

  function init() {
    if (inited) return;
    inited = true;
    var B = bridge();
    if (B && B.listen) settle(B.listen('ks:hotkey', function (e) { run(e && e.payload); }));
    document.addEventListener('keydown', onKeyDown);
  }

  window.KS_SHORTCUTS = {
    list: list, init: init, reset: reset, annotate: annotate, run: run, resetMessage: resetMessage,
  };
})();
