'use strict';
// Rich text of a note in the real host survives a restart: bold text typed and formatted
// through the toolbar is there again, as bold, when the application starts anew on the same
// data folder.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const { HostProcess, sleep, tempDir } = require('./host-harness');

const HEAD = `if (!window.KS_BRIDGE || KS_BRIDGE.currentWindow().label !== 'main') return;
  function report(word, value) { console.log('KS_TEST ' + word + ' ' + JSON.stringify(value)); }`;

const WRITE = `(function () {
  ${HEAD}
  KS_STORE.commit({ memos: [{ id: 'n1', title: '格式', body: '', created: Date.now() }] }, { sync: false });
  KS_SHELL.go('memo');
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
})();`;

const READ = `(function () {
  ${HEAD}
  KS_SHELL.go('memo');
  var b = document.querySelector('.me-body b, .me-body strong');
  report('opened', { bold: b ? b.textContent : null, title: document.querySelector('.me-title').value });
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
