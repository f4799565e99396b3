// Cost of a large note in the editor. Evaluate inside the main page (bench/run-memo.js does
// this in Chromium and in the desktop host) after its scripts have loaded. It replaces the
// local payload and note rich text: run it only on a throwaway profile.
//
// One note of 50,000 characters (1,000 paragraphs, every tenth with bold and a link) is stored
// as synced plain text and as this computer's rich text, so that opening it runs the whole
// road: sanitizing, the projection check, building the editor.
// - open: a switch from the task list to the notes module, timed to the next produced frame
//   (the first open of the page, which sanitizes the stored rich text, is also given alone:
//   later opens of the unchanged note reuse the clean nodes); the editor draws the note's head
//   at once and the rest one slice a frame, so the time until the frame after the last slice
//   is given as well (whole);
// - keystroke: a character inserted in the middle of the note (the engine's own insertText,
//   which fires the editor's input handling and count), timed to the next frame;
// - save: leaving the body after a change: HTML kept locally, projection, commit and the
//   redraw of folders and cards, timed synchronously.
// Prints exactly one line: KS_BENCH_RESULT {json}.
(function () {
  'use strict';

  const { stats, nextPaint, pause } = window.KS_BENCH_KIT;
  const RUNS = Number(window.KS_BENCH_RUNS) || 40;
  const WARMUP = 3;
  const CHARS = 50000;

  // 1,000 paragraphs of 50 characters: plain lines for the synced body, markup for the rich text.
  function note() {
    const line = '这是一段用来测量编辑器性能的笔记正文，内容会重复很多次直到足够长为止。写代码要写测试';
    const lines = [];
    const html = [];
    for (let i = 0; lines.join('').length < CHARS; i++) {
      const text = (line + i).slice(0, 50);
      lines.push(text);
      html.push(i % 10 ? '<p>' + text + '</p>' : '<p><b>' + text.slice(0, 10) + '</b><a href="https://example.com/' + i + '">' + text.slice(10) + '</a></p>');
    }
    return { body: lines.join('\n'), html: html.join('') };
  }

  async function run() {
    const n = note();
    const id = 'bench-note';
    localStorage.setItem('kestrin_note_html', JSON.stringify({ [id]: n.html }));
    KS_STORE.commit({ memos: [{ id, title: '大笔记', body: n.body, created: Date.now() }] }, { sync: false });
    const modules = window.KS_MODULES;

    const open = [];
    const whole = [];
    let firstOpen = null;
    for (let r = 0; r < WARMUP + RUNS; r++) {
      KS_SHELL.go('todo');
      await nextPaint();
      await pause();
      const t0 = performance.now();
      KS_SHELL.go('memo');
      await nextPaint();
      if (r === 0) firstOpen = performance.now() - t0;
      if (r >= WARMUP) open.push(performance.now() - t0);
      while (document.querySelector('.me-body[data-filling]')) await nextPaint();
      if (r >= WARMUP) whole.push(performance.now() - t0);
    }
    const body = document.querySelector('.me-body');
    if (!body || !modules.memo) throw new Error('the editor did not open');
    if (!body.querySelector('b')) throw new Error('the rich text was not used');

    const keystroke = [];
    const save = [];
    body.focus();
    const mid = body.children[Math.floor(body.children.length / 2)];
    for (let r = 0; r < WARMUP + RUNS; r++) {
      const sel = window.getSelection();
      sel.removeAllRanges();
      const range = document.createRange();
      range.selectNodeContents(mid);
      range.collapse(false);
      sel.addRange(range);
      const t0 = performance.now();
      document.execCommand('insertText', false, '字');
      await nextPaint();
      if (r >= WARMUP) keystroke.push(performance.now() - t0);
      const t1 = performance.now();
      body.dispatchEvent(new FocusEvent('blur'));
      if (r >= WARMUP) save.push(performance.now() - t1);
      await pause();
    }
    const saved = KS_STORE.field('memos')[0];
    if (saved.body.length < CHARS) throw new Error('the save did not store the body');
    return {
      engine: navigator.userAgent, runs: RUNS, noteChars: n.body.length, savedChars: saved.body.length,
      firstOpenMs: firstOpen, openMs: stats(open), wholeMs: stats(whole), keystrokeMs: stats(keystroke), saveMs: stats(save),
    };
  }

  run().then((r) => console.log('KS_BENCH_RESULT ' + JSON.stringify(r)),
    (e) => console.log('KS_BENCH_RESULT ' + JSON.stringify({ error: String(e && e.message || e) })));
})();
