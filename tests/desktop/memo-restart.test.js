'use strict';
// Notes in the real host: bold text typed and formatted through the toolbar is there again,
// as bold, when the application starts anew on the same data folder; a long note, which the
// editor fills in slices, arrives whole, and text typed at its end at once is saved with all
// of it.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const { HostProcess, sleep, tempDir } = require('./host-harness');

const HEAD = `if (!window.KS_BRIDGE || KS_BRIDGE.currentWindow().label !== 'main') return;
  function report(word, value) { console.log('KS_TEST ' + word + ' ' + JSON.stringify(value)); }`;

const WRITE = `(function () {
  ${HEAD}
  KS_STORE.commit({ memos: [{ id: 'n1', title: '格式', body: '', created: Date.now() }] }, { sync: false });
  KS_SHELL.go('memo').then(function () {
  var body = document.querySelector('.me-body');
  body.focus();
  document.execCommand('insertText', false, '粗体字');
  var range = document.createRange();
  range.selectNodeContents(body);
  var sel = window.getSelection();
  sel.removeAllRanges();
  sel.addRange(range);
  document.querySelector('.me-tb-btn[data-cmd="bold"]').dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true }));
  body.dispatchEvent(new FocusEvent('blur'));
  report('saved', { html: JSON.parse(localStorage.getItem('kestrin_note_html')).n1, body: KS_STORE.field('memos')[0].body });
  });
})();`;

const READ = `(function () {
  ${HEAD}
  KS_SHELL.go('memo').then(function () {
    var b = document.querySelector('.me-body b, .me-body strong');
    report('opened', { bold: b ? b.textContent : null, title: document.querySelector('.me-title').value });
  });
})();`;

test('rich text of a note survives a restart', async () => {
  const dataDir = tempDir();
  try {
    const first = new HostProcess({ dataDir, script: WRITE });
    let saved;
    try {
      saved = await first.report('saved');
      await sleep(2000); // Web Storage reaches the disk shortly after the write
    } finally {
      await first.stop();
    }
    assert.match(saved.html, /<(b|strong)>粗体字<\/(b|strong)>/);
    assert.strictEqual(saved.body, '粗体字');
    const second = new HostProcess({ dataDir, script: READ });
    try {
      assert.deepStrictEqual(await second.report('opened', () => true, 20000), { bold: '粗体字', title: '格式' });
    } finally {
      await second.stop();
    }
  } finally {
    fs.rmSync(dataDir, { recursive: true, force: true });
  }
});

const LONG = `(function () {
  ${HEAD}
  var lines = [];
  for (var i = 0; i < 3000; i++) lines.push('宿主里的长笔记第' + i + '行');
  var body, atOpen;
  KS_SHELL.started.then(function () {
    KS_STORE.commit({ memos: [{ id: 'long', title: '长', body: lines.join('\\n'), created: Date.now() }] }, { sync: false });
    return KS_SHELL.go('memo');
  }).then(function () {
    body = document.querySelector('.me-body');
    atOpen = body.children.length;
    requestAnimationFrame(waitWhole);
  });
  function waitWhole() {
    if (body.hasAttribute('data-filling')) { requestAnimationFrame(waitWhole); return; }
    var whole = body.children.length;
    // Open it again and type at its very end before the rest has had a frame to arrive.
    KS_SHELL.go('todo');
    KS_SHELL.go('memo');
    body = document.querySelector('.me-body');
    var filling = body.hasAttribute('data-filling');
    body.focus();
    var range = document.createRange();
    range.selectNodeContents(body.lastElementChild);
    range.collapse(false);
    getSelection().removeAllRanges();
    getSelection().addRange(range);
    document.execCommand('insertText', false, '尾');
    body.dispatchEvent(new FocusEvent('blur'));
    var saved = KS_STORE.field('memos')[0].body.split('\\n');
    report('long', { atOpen: atOpen, whole: whole, filling: filling, lines: saved.length, last: saved[saved.length - 1] });
  }
})();`;

test('a long note arrives whole in the editor, and typing at its end at once keeps all of it', async () => {
  const dataDir = tempDir();
  const host = new HostProcess({ dataDir, script: LONG });
  try {
    const r = await host.report('long', () => true, 30000);
    assert.ok(r.atOpen < 3000 && r.filling, `the first frame holds only the head (${r.atOpen} paragraphs)`);
    assert.deepStrictEqual([r.whole, r.lines, r.last], [3000, 3000, '宿主里的长笔记第2999行尾']);
  } finally {
    await host.stop();
    fs.rmSync(dataDir, { recursive: true, force: true });
  }
});
