// The page bridge: the one global through which pages reach the desktop host.
// Injected at document start into every window of the application's origin.
(function () {
  'use strict';
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.kestrin;
  if (!channel || window.KS_BRIDGE) return;
  var post = channel.postMessage.bind(channel);
  var ownLabel = window.__ksWindowLabel || 'main';
  // The host carries out only messages that begin with this run's token. It lives in this closure
  // alone and is joined to the text by concatenation, which page script cannot intercept; frames
  // below the top one never get this script.
  var token = '@BRIDGE_TOKEN@';
  var stringify = JSON.stringify;

  function toError(reason) {
    if (reason instanceof Error) return reason;
    return new Error(typeof reason === 'string' ? reason : String(reason && reason.message || reason));
  }

  function send(kind, name, args) {
    var message;
    try {
      message = token + stringify({ kind: kind, name: name, args: args === undefined ? null : args });
    } catch (e) {
      return Promise.reject(new Error('参数错误：参数无法转成 JSON'));
    }
    return post(message).then(function (reply) { return typeof reply === 'string' ? JSON.parse(reply) : null; },
      function (reason) { throw toError(reason); });
  }
  var shell = function (op, args) { return send('shell', op, args); };

  // Host events: page listeners by event name, and window listeners (moved, focus) by label.
  var listeners = new Map();
  var windowListeners = { moved: new Map(), focus: new Map() };
  // Downloads the page started, by address: what the host reports once the file is saved or not.
  var downloads = new Map();

  function addTo(map, key, fn) {
    if (!map.has(key)) map.set(key, new Set());
    map.get(key).add(fn);
    return function unlisten() { map.get(key).delete(fn); };
  }
  function callEach(set, value) {
    if (!set) return;
    Array.from(set).forEach(function (fn) {
      try { fn(value); } catch (e) { console.error('[bridge] listener failed', e); }
    });
  }
  function deliver(name, payloadJson) {
    var payload = null;
    try { payload = JSON.parse(payloadJson); } catch (e) { payload = null; }
    if (name === 'kestrin:window-moved' && payload) {
      return callEach(windowListeners.moved.get(payload.label), { x: payload.x, y: payload.y });
    }
    if (name === 'kestrin:window-focus' && payload) {
      return callEach(windowListeners.focus.get(payload.label), !!payload.focused);
    }
    if (name === 'kestrin:download' && payload) {
      var settle = downloads.get(payload.url);
      downloads.delete(payload.url);
      if (settle) settle({ outcome: payload.outcome, message: payload.message || '' });
      return;
    }
    callEach(listeners.get(name), { event: name, payload: payload });
  }
  Object.defineProperty(window, '__ksHostEvent', { value: deliver });

  // `creation` is the pending create-window call, for handles made by createWindow.
  function windowHandle(label, creation) {
    function op(name, extra) {
      return function (arg) {
        var args = { label: label };
        if (extra) Object.assign(args, extra(arg));
        return shell('window.' + name, args);
      };
    }
    return Object.freeze({
      label: label,
      show: op('show'),
      hide: op('hide'),
      minimize: op('minimize'),
      unminimize: op('unminimize'),
      setFocus: op('focus'),
      close: op('close'),
      isMaximized: op('isMaximized'),
      toggleMaximize: op('toggleMaximize'),
      isVisible: op('isVisible'),
      isMinimized: op('isMinimized'),
      setAlwaysOnTop: op('setAlwaysOnTop', function (v) { return { value: v }; }),
      setSize: op('setSize', function (s) { return { width: s && s.width, height: s && s.height }; }),
      outerPosition: op('outerPosition'),
      setPosition: op('setPosition', function (p) { return { x: p && p.x, y: p && p.y }; }),
      scaleFactor: op('scaleFactor'),
      currentMonitor: op('currentMonitor'),
      startDragging: op('startDragging'),
      onMoved: function (fn) { return Promise.resolve(addTo(windowListeners.moved, label, fn)); },
      onFocusChanged: function (fn) { return Promise.resolve(addTo(windowListeners.focus, label, fn)); },
      // 'created' fires once the window exists, 'error' when creating it failed.
      once: function (name, fn) {
        if (!creation) return;
        creation.then(function () { if (name === 'created') fn({ label: label }); },
          function (e) { if (name === 'error') fn(e); });
      },
    });
  }

  var bridge = {
    invoke: function (command, args) { return send('command', command, args); },
    version: function () { return shell('app.version'); },
    emit: function (event, payload) {
      return shell('event.emit', { event: event, payload: payload === undefined ? null : payload });
    },
    listen: function (event, handler) { return Promise.resolve(addTo(listeners, event, handler)); },
    currentWindow: function () { return windowHandle(ownLabel); },
    getWindow: function (label) {
      return shell('window.exists', { label: label }).then(function (exists) {
        return exists ? windowHandle(label) : null;
      });
    },
    createWindow: function (label, options) {
      var creation = shell('window.create', { label: label, options: options || {} });
      creation.catch(function () {});
      return windowHandle(label, creation);
    },
    allMonitors: function () { return shell('monitors.all'); },
    // Call before starting a download of a blob: or data: address; resolves with
    // {outcome: 'saved' | 'cancelled' | 'failed', message} once the host has dealt with it.
    awaitDownload: function (url) {
      return new Promise(function (resolve) { downloads.set(String(url), resolve); });
    },
    saveDialog: function (opts) {
      opts = opts || {};
      return shell('dialog.save', { defaultPath: opts.defaultPath, filters: opts.filters });
    },
    autostart: Object.freeze({
      enable: function () { return shell('autostart.enable'); },
      disable: function () { return shell('autostart.disable'); },
      isEnabled: function () { return shell('autostart.isEnabled'); },
    }),
  };
  Object.defineProperty(window, 'KS_BRIDGE', { value: Object.freeze(bridge), enumerable: true });
})();
