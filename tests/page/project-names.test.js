'use strict';
// Project names are user text: names that are also built-in object members must behave
// like any other name in every collection keyed by them.
const test = require('node:test');
const assert = require('node:assert/strict');
const { STORE_SCRIPTS, ACTIONS_SCRIPTS, loadPage, plain } = require('./harness.js');

const SCRIPTS = [...STORE_SCRIPTS, 'js/projects.js', ...ACTIONS_SCRIPTS, 'js/nlp.js', 'js/modules/todo-model.js'];
const BUILT_IN = ['toString', 'constructor', '__proto__', 'hasOwnProperty', 'valueOf'];

function open(initial = {}) {
  const page = loadPage(SCRIPTS, { now: '2026-03-04T10:00:00', storage: { initial } });
  const w = page.window;
  return { page, w, M: w.KS_TODO_MODEL, S: w.KS_STORE, A: w.KS_ACTIONS, P: w.KS_PROJECTS };
}

for (const name of BUILT_IN) {
  test(`project "${name}": listed, counted, styled, survives the next project and a reload`, () => {
    const { w, M, S, A, P } = open({ kestrin_payload_v1: JSON.stringify({ todos: [], mine: { todoTags: ['工作'] } }) });
    assert.equal(A.createProject({ name, icon: 2, color: '#41CCAE' }).ok, true);
    assert.equal(A.createProject({ name }).error, 'exists', 'a second one is a duplicate');
    A.addTodo({ title: '一件事', tag: name });
    A.addTodo({ title: '另一件', tag: name });
    assert.equal(A.createProject({ name: '生活' }).ok, true);

    const p = S.read();
    assert.deepEqual(plain(P.names(p)), ['工作', name, '生活']);
    assert.deepEqual(plain(P.rows(p)).map((r) => r.name), ['工作', name, '生活']);
    assert.equal(P.styleOf(p, name).icon, 2);
    assert.equal(Object.getPrototypeOf(Object.getPrototypeOf(p.mine.projectStyles)), null, 'the style map keeps its prototype');
    const c = M.counts(p);
    assert.equal(M.tagCount(c, name), 2);
    assert.equal(M.tagCount(c, '生活'), 0);
    assert.equal(M.visibleList(p, Object.assign(M.createState(), { scope: 'tag:' + name })).length, 2);

    const stored = JSON.parse(w.localStorage.getItem('kestrin_payload_v1'));
    assert.deepEqual(stored.mine.todoTags, ['工作', name, '生活']);
    assert.equal(Object.prototype.hasOwnProperty.call(stored.mine.projectStyles, name), true);
  });
}

test('built-in names: rename, sub-lists, members and delete keep the other projects intact', () => {
  const styles = JSON.parse('{"__proto__":{"icon":1,"color":"","parent":"","members":[]},"constructor":{"icon":0,"color":"","parent":"__proto__","members":[]}}');
  const todos = [{ id: 'a', title: '一', tag: '__proto__' }, { id: 'b', title: '二', tag: 'constructor' }];
  const { S, A, P } = open({ kestrin_payload_v1: JSON.stringify({ todos, mine: { todoTags: ['__proto__', 'constructor'], projectStyles: styles } }) });
  assert.deepEqual(plain(P.rows(S.read())), [{ name: '__proto__', child: false }, { name: 'constructor', child: true }]);

  assert.equal(A.updateProject('__proto__', { name: 'toString', icon: 3 }).ok, true);
  let p = S.read();
  assert.deepEqual(plain(P.names(p)), ['toString', 'constructor']);
  assert.equal(P.styleOf(p, 'constructor').parent, 'toString', 'the child follows the rename');
  assert.equal(P.styleOf(p, '__proto__'), null);
  assert.deepEqual(plain(p.todos.map((t) => t.tag)), ['toString', 'constructor']);

  assert.equal(A.addProjectMembers('constructor', [{ uid: 'u1', name: '阿明' }]), 1);
  assert.deepEqual(plain(P.memberUids(S.read(), 'constructor')), ['u1']);

  A.deleteProject('toString');
  p = S.read();
  assert.deepEqual(plain(P.names(p)), ['constructor']);
  assert.equal(P.styleOf(p, 'constructor').parent, '', 'the orphaned child moves to the top');
  assert.deepEqual(plain(p.todos.map((t) => t.tag)), ['', 'constructor']);
});
