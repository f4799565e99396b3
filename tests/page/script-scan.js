'use strict';
// Reads page scripts with the JavaScript parser node carries inside (its internal acorn, so
// this runs as `node --expose-internals script-scan.js`; nothing is installed for it) and tells,
// per script, which KS_ page objects it publishes, which it uses, and which of those it uses
// while it loads (outside any function, or inside one called on the spot).
// Input on stdin: [{ name, text }]. Output on stdout: { name: { defines, uses, loadTime } }.
const acorn = require('internal/deps/acorn/acorn/dist/acorn');
const walk = require('internal/deps/acorn/acorn-walk/dist/walk');

const PAGE_OBJECT = /^KS_[A-Z0-9_]+$/;
const GLOBAL_SCOPE = new Set(['window', 'self', 'globalThis']);
const FUNCTION = new Set(['FunctionExpression', 'FunctionDeclaration', 'ArrowFunctionExpression']);

// A function runs while the script loads only when it is called right where it stands:
// `(function () {...})()` or `(function () {...}).call(this)`.
function calledOnTheSpot(fn, parent, grandparent) {
  if (!parent) return false;
  if (parent.type === 'CallExpression' && parent.callee === fn) return true;
  return parent.type === 'MemberExpression' && parent.object === fn && !parent.computed
    && ['call', 'apply'].includes(parent.property.name)
    && grandparent && grandparent.type === 'CallExpression' && grandparent.callee === parent;
}

function atLoadTime(ancestors) {
  for (let i = 0; i < ancestors.length - 1; i++) {
    const node = ancestors[i];
    if (FUNCTION.has(node.type) && !calledOnTheSpot(node, ancestors[i - 1], ancestors[i - 2])) return false;
  }
  return true;
}

// `window.KS_X` (not `window[x]`): the name, else null.
function globalMember(node) {
  return node.type === 'MemberExpression' && !node.computed && node.object.type === 'Identifier'
    && GLOBAL_SCOPE.has(node.object.name) && PAGE_OBJECT.test(node.property.name) ? node.property.name : null;
}

function scan(text) {
  const ast = acorn.parse(text, { ecmaVersion: 'latest', sourceType: 'script' });
  const defines = new Set();
  const uses = new Set();
  const loadTime = new Set();
  const use = (name, ancestors) => {
    uses.add(name);
    if (atLoadTime(ancestors)) loadTime.add(name);
  };
  walk.fullAncestor(ast, (node, _state, ancestors) => {
    const parent = ancestors[ancestors.length - 2];
    if (node.type === 'Identifier' && PAGE_OBJECT.test(node.name)) use(node.name, ancestors);
    // Names looked up by string: KS_UTIL.optional('KS_CLOUD', ...), window['KS_X'].
    else if (node.type === 'Literal' && typeof node.value === 'string' && PAGE_OBJECT.test(node.value)) use(node.value, ancestors);
    else {
      const name = globalMember(node);
      if (!name) return;
      if (parent && parent.type === 'AssignmentExpression' && parent.left === node) defines.add(name);
      else use(name, ancestors);
    }
  });
  const sorted = (set) => Array.from(set).sort();
  return { defines: sorted(defines), uses: sorted(uses), loadTime: sorted(loadTime) };
}

let input = '';
process.stdin.setEncoding('utf8');
process.stdin.on('data', (chunk) => { input += chunk; });
process.stdin.on('end', () => {
  const out = {};
  for (const { name, text } of JSON.parse(input)) {
    try { out[name] = scan(text); } catch (e) { out[name] = { error: e.message }; }
  }
  process.stdout.write(JSON.stringify(out));
});
