// uses: KS_MODULE_SCRIPTS; optional: KS_MODULES
// Loads a module's scripts (listed in KS_MODULE_SCRIPTS) the first time something needs the
// module, and every listed module once the page is idle after its first paint. Scripts are
// added as script elements from the page's own folder, so the page's script policy is unchanged.
(function () {
  'use strict';

  var scripts = {};  // path -> promise settled once the script has run
  var modules = {};  // id -> promise of the registered module, while loading or loaded

  function listed(id) { return Object.prototype.hasOwnProperty.call(KS_MODULE_SCRIPTS, id); }
  function registered(id) { return (window.KS_MODULES && window.KS_MODULES[id]) || null; }

  function runScript(path) {
    if (!scripts[path]) {
      scripts[path] = new Promise(function (resolve, reject) {
        var el = document.createElement('script');
        el.src = path;
        el.async = false;  // fetched together, run in the list's order
        el.onload = function () { resolve(); };
        el.onerror = function () {
          el.remove();
          reject(new Error('script did not load: ' + path));
        };
        document.body.appendChild(el);
      });
    }
    return scripts[path];
  }

  // After a failed load the module's scripts are forgotten, so that a retry fetches and runs
  // them again; a script another registered module also lists is kept, since running it twice
  // would replace that module's live state.
  function forget(id) {
    delete modules[id];
    KS_MODULE_SCRIPTS[id].forEach(function (path) {
      var shared = Object.keys(KS_MODULE_SCRIPTS).some(function (other) {
        return other !== id && registered(other) && KS_MODULE_SCRIPTS[other].indexOf(path) >= 0;
      });
      if (!shared) delete scripts[path];
    });
  }

  // Resolves with the module once its scripts have run and it has registered itself.
  function ensure(id) {
    var ready = registered(id);
    if (ready) return Promise.resolve(ready);
    if (!listed(id)) return Promise.reject(new Error('no such module: ' + id));
    if (!modules[id]) {
      modules[id] = Promise.all(KS_MODULE_SCRIPTS[id].map(runScript)).then(function () {
        var mod = registered(id);
        if (!mod) throw new Error('module did not register: ' + id);
        return mod;
      }).catch(function (e) {
        forget(id);
        throw e;
      });
    }
    return modules[id];
  }

  function whenIdle(fn) {
    if (typeof window.requestIdleCallback === 'function') window.requestIdleCallback(function () { fn(); }, { timeout: 1000 });
    else setTimeout(fn, 0);
  }

  // One module at a time, each in its own idle moment, so that input keeps its turn. A module
  // that fails here is reported when it is opened.
  function preloadWhenIdle() {
    var ids = Object.keys(KS_MODULE_SCRIPTS);
    var next = function () {
      var id = ids.shift();
      if (id) ensure(id).catch(function (e) { console.warn('[modules] preload failed: ' + id, e); }).then(function () { whenIdle(next); });
    };
    if (document.readyState === 'complete') whenIdle(next);
    else window.addEventListener('load', function () { whenIdle(next); }, { once: true });
  }

  window.KS_MODULE_LOADER = {
    listed: listed,
    ensure: ensure,
    preloadWhenIdle: preloadWhenIdle,
  };
})();
