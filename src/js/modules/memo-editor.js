// uses: KS_UI, KS_VIEW, KS_MEMO_MODEL
// The note editor column: title field, formatting toolbar, the editable body and its count
// line. It knows nothing of saving: every change is reported through `onChange`, leaving
// the title or the body through `onLeave`. Its caller hands it sanitized content; pasted and
// dropped content enters as plain text. Publishes KS_MEMO_EDITOR.
(function () {
  'use strict';

  var h = KS_VIEW.h;
  var HIGHLIGHT = 'rgba(80,0,255,.16)';
  var TOOLBAR = [
    [['undo', '撤销', 'undo'], ['redo', '重做', 'redo']],
    [['h1', '一级标题', null, 'H1'], ['h2', '二级标题', null, 'H2'], ['h3', '三级标题', null, 'H3']],
    [['bold', '加粗', 'bold'], ['italic', '斜体', 'italic'], ['strike', '删除线', 'strike'], ['mark', '标注', 'marker']],
    [['ul', '项目符号列表', 'bulletList'], ['ol', '编号列表', 'orderedList'], ['quote', '引用', 'quote'], ['pre', '代码块', 'code']],
    [['link', '插入链接', 'link'], ['unlink', '取消链接', 'unlink'], ['table', '插入表格', 'table'], ['hr', '分割线', 'hr']],
    [['left', '居左', 'alignLeft'], ['center', '居中', 'alignCenter'], ['right', '居右', 'alignRight'], ['justify', '两端对齐', 'alignJustify']],
  ];
  var COMMANDS = {
    undo: ['undo'], redo: ['redo'],
    h1: ['formatBlock', 'H1'], h2: ['formatBlock', 'H2'], h3: ['formatBlock', 'H3'],
    bold: ['bold'], italic: ['italic'], strike: ['strikeThrough'], mark: ['hiliteColor', HIGHLIGHT],
    ul: ['insertUnorderedList'], ol: ['insertOrderedList'], quote: ['formatBlock', 'BLOCKQUOTE'], pre: ['formatBlock', 'PRE'],
    unlink: ['unlink'], hr: ['insertHorizontalRule'],
    left: ['justifyLeft'], center: ['justifyCenter'], right: ['justifyRight'], justify: ['justifyFull'],
  };
  var paragraphsSet = false;
  var TABLE_HTML = '<table class="note-table"><tbody>' +
    '<tr><td><br></td><td><br></td><td><br></td></tr>'.repeat(3) + '</tbody></table><p><br></p>';

  function toolbar() {
    var groups = TOOLBAR.map(function (g) {
      return h('div', { class: 'me-tb-group' }, g.map(function (b) {
        return h('span', { class: 'me-tb-btn', role: 'button', title: b[1], 'data-cmd': b[0] },
          b[3] ? h('b', null, b[3]) : KS_VIEW.icon(b[2], 16));
      }));
    });
    var out = [];
    groups.forEach(function (g, i) {
      if (i) out.push(h('i', { class: 'me-tb-rule' }));
      out.push(g);
    });
    return h('div', { class: 'me-toolbar' }, out);
  }

  // A long note enters the editor in slices: the first, about a window's worth, is drawn
  // with the editor; the rest follow one slice a frame. Laying out a whole long note at once
  // kept the editor from appearing for over 100 ms. Whatever reads or edits the body first
  // calls the returned `complete`, so no edit, save or count ever sees part of a note.
  var FIRST_SLICE = { chars: 3000, blocks: 120 };
  var NEXT_SLICE = { chars: 6000, blocks: 250 };

  function fillInSlices(body, pending) {
    function take(limit) {
      var part = document.createDocumentFragment();
      var chars = 0;
      var blocks = 0;
      while (pending.firstChild && (!blocks || (chars < limit.chars && blocks < limit.blocks))) {
        chars += pending.firstChild.textContent.length;
        blocks++;
        part.appendChild(pending.firstChild);
      }
      body.appendChild(part);
      if (!pending.firstChild) body.removeAttribute('data-filling');
    }
    function complete() { if (pending.firstChild) take({ chars: Infinity, blocks: Infinity }); }
    function next() {
      // An editor replaced meanwhile is never shown again.
      if (!pending.firstChild || !body.isConnected) return;
      take(NEXT_SLICE);
      if (pending.firstChild) requestAnimationFrame(next);
    }
    body.setAttribute('data-filling', '');
    take(FIRST_SLICE);
    // The next slice waits a frame, so that the first frame lays out only the head.
    if (pending.firstChild) requestAnimationFrame(function () { requestAnimationFrame(next); });
    return complete;
  }

  function asFragment(content) {
    if (typeof content !== 'string') return content;
    var t = document.createElement('template');
    t.innerHTML = content;
    return t.content;
  }

  // Builds the editor into `col` for note `m` with its starting content: markup text made
  // here, or a fragment that passed the sanitizer. Returns the editor handle.
  function create(col, m, content, hooks) {
    // Enter makes paragraphs (what the plain-text projection counts as lines); set once.
    if (!paragraphsSet) {
      paragraphsSet = true;
      try { document.execCommand('defaultParagraphSeparator', false, 'p'); } catch (e) { /* engine default */ }
    }
    var title = h('input', { class: 'me-title', type: 'text', placeholder: '无标题' });
    title.value = m.title || '';
    var body = h('div', { class: 'me-body', contenteditable: 'true', spellcheck: 'false' });
    var pending = asFragment(content);
    var startText = pending.textContent;
    var count = h('div', { class: 'me-count' });
    var details = h('button', { type: 'button', class: 'icon-btn me-details', title: '笔记详情' }, KS_VIEW.icon('dots', 18));
    KS_UI.clear(col);
    col.appendChild(h('div', { class: 'me-head' }, title, h('span', { class: 'dd-wrap' }, details)));
    col.appendChild(toolbar());
    var scroll = h('div', { class: 'me-scroll' }, body);
    col.appendChild(scroll);
    col.appendChild(count);
    var complete = fillInSlices(body, pending);
    function showCount(text) { count.textContent = '字数：' + KS_MEMO_MODEL.charCount(text); }
    showCount(startText);

    var composing = false;
    var ed = {
      id: m.id, title: title, body: body, details: details, complete: complete,
      composing: function () { return composing; },
      plain: function () { complete(); return KS_MEMO_MODEL.projection(body); },
      html: function () { complete(); return body.innerHTML; },
      // Runs on every input: the node's own text counts the same as the projection, without
      // walking the note.
      updateCount: function () { complete(); showCount(body.textContent); },
    };
    // Before anything can select, type, drop or run a command in the body, it is whole.
    body.addEventListener('focus', complete);
    body.addEventListener('beforeinput', complete);
    body.addEventListener('dragenter', complete);
    scroll.addEventListener('mousedown', complete, true);

    function changed() { ed.updateCount(); hooks.onChange(); }
    title.addEventListener('keydown', function (e) {
      if (e.key !== 'Enter' || e.isComposing || e.keyCode === 229) return;
      e.preventDefault();
      body.focus();
    });
    title.addEventListener('input', function (e) { if (!e.isComposing) hooks.onChange(); });
    body.addEventListener('input', function (e) { if (!e.isComposing) changed(); });
    [title, body].forEach(function (node) {
      node.addEventListener('compositionstart', function () { composing = true; });
      node.addEventListener('compositionend', function () { composing = false; changed(); });
      node.addEventListener('blur', function () { hooks.onLeave(); });
    });
    body.addEventListener('paste', function (e) {
      e.preventDefault();
      insertPlain(e.clipboardData ? e.clipboardData.getData('text/plain') : '');
      changed();
    });
    body.addEventListener('drop', function (e) {
      e.preventDefault();
      var t = e.dataTransfer ? e.dataTransfer.getData('text/plain') : '';
      if (t) { body.focus(); insertPlain(t); changed(); }
    });
    col.querySelector('.me-toolbar').addEventListener('mousedown', function (e) {
      var btn = e.target.closest('[data-cmd]');
      e.preventDefault();
      if (btn) hooks.onTool(btn.getAttribute('data-cmd'));
    });
    return ed;
  }

  function insertPlain(t) {
    if (!t) return;
    if (!document.execCommand('insertText', false, t)) {
      var sel = window.getSelection();
      if (!sel || !sel.rangeCount) return;
      var r = sel.getRangeAt(0);
      r.deleteContents();
      r.insertNode(document.createTextNode(t));
      r.collapse(false);
    }
  }

  // Lists the engine put inside a paragraph move out in front of it; an emptied paragraph goes.
  function liftLists(body) {
    Array.prototype.slice.call(body.querySelectorAll('p > ul, p > ol')).forEach(function (list) {
      var p = list.parentNode;
      p.parentNode.insertBefore(list, p);
      if (!p.textContent.trim() && !p.querySelector('ul,ol,table,hr')) p.parentNode.removeChild(p);
    });
  }

  // Runs toolbar command `cmd` (all but the link dialog). False when the engine refused.
  function apply(ed, cmd) {
    ed.complete();
    ed.body.focus();
    try { document.execCommand('styleWithCSS', false, cmd === 'mark'); } catch (e) { /* older engines */ }
    var ok;
    try {
      if (cmd === 'table') ok = document.execCommand('insertHTML', false, TABLE_HTML);
      else ok = document.execCommand.apply(document, [COMMANDS[cmd][0], false].concat(COMMANDS[cmd].slice(1)));
    } catch (e) {
      ok = false;
    }
    try { document.execCommand('styleWithCSS', false, false); } catch (e) { /* older engines */ }
    if (cmd === 'ul' || cmd === 'ol') liftLists(ed.body);
    return ok !== false;
  }

  // Turns the selection into a link to `href`, or inserts the address as a link's text.
  function insertLink(ed, href, range) {
    ed.complete();
    ed.body.focus();
    var sel = window.getSelection();
    if (range) { sel.removeAllRanges(); sel.addRange(range); }
    if (sel.rangeCount && !sel.isCollapsed && ed.body.contains(sel.anchorNode)) {
      document.execCommand('createLink', false, href);
      return;
    }
    var a = document.createElement('a');
    a.href = href;
    a.textContent = href;
    if (sel.rangeCount && ed.body.contains(sel.anchorNode)) {
      var r = sel.getRangeAt(0);
      r.insertNode(a);
      r.setStartAfter(a);
      r.collapse(true);
      sel.removeAllRanges();
      sel.addRange(r);
    } else {
      var p = ed.body.lastElementChild && ed.body.lastElementChild.nodeName === 'P' ? ed.body.lastElementChild : ed.body;
      p.appendChild(a);
    }
  }

  window.KS_MEMO_EDITOR = { create: create, apply: apply, insertLink: insertLink, liftLists: liftLists };
})();
