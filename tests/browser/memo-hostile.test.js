'use strict';
// Hostile markup reaching the note editor, through stored rich text and through paste: no
// script runs, no event attribute, script address or foreign style reaches the page, and the
// plain text survives. The page's CSP stays as it is; the vendored sanitizer runs under it.
const test = require('node:test');
const assert = require('node:assert/strict');
const { useMainPage } = require('./main-page');

const { openMain } = useMainPage({ viewport: { width: 1400, height: 900 } });

// [markup, texts the user must still see]
const CORPUS = [
  ['<img src="x" onerror="window.__pwned=1">bild', ['bild']],
  ['<script>window.__pwned=2</script>after-script', ['after-script']],
  ['<a href="javascript:window.__pwned=3">js-link</a>', ['js-link']],
  ['<a href="data:text/html,<script>1</script>">data-link</a>', ['data-link']],
  ['<a href=" JaVaScRiPt:window.__pwned=3">spaced-link</a>', ['spaced-link']],
  ['<svg onload="window.__pwned=4"><circle r="1"></circle></svg>svg-after', ['svg-after']],
  ['<iframe src="javascript:window.__pwned=5"></iframe>frame-after', ['frame-after']],
  ['<p onclick="window.__pwned=6" style="position:fixed;top:0;background:url(javascript:1)">styled-para</p>', ['styled-para']],
  ['<noscript><p title="</noscript><img src=x onerror=window.__pwned=7>">mx</p></noscript>', []],
  ['<math><mi xlink:href="javascript:1">math-text</mi></math>', []],
  ['<form action="javascript:1"><input value="v"><button formaction="javascript:1">btn-text</button></form>', ['btn-text']],
  ['<style>body{display:none}</style><object data="x"></object><embed src="x">plain-end', ['plain-end']],
  ['<table><tr><td onmouseover="window.__pwned=8">cell-text</td></tr></table>', ['cell-text']],
  ['<div><template><img src=x onerror=window.__pwned=9></template>tpl-after</div>', ['tpl-after']],
  ['<a href="https://example.com/" target="_blank" onfocus="window.__pwned=10">ok-link</a>', ['ok-link']],
  ['<details open ontoggle="window.__pwned=11"><summary>sum-text</summary></details>', ['sum-text']],
];
const HOSTILE = CORPUS.map((c) => c[0]).join('');
const TEXTS = CORPUS.flatMap((c) => c[1]);

// What may appear in the editor: the allowlisted tags, no event attributes, web/mail links,
// and no style but alignment and the highlight colour.
function auditEditor() {
  const body = document.querySelector('.me-body');
  const bad = [];
  const allowed = /^(P|DIV|BR|H1|H2|H3|B|STRONG|I|EM|S|STRIKE|DEL|U|MARK|SPAN|UL|OL|LI|BLOCKQUOTE|PRE|CODE|A|HR|TABLE|THEAD|TBODY|TR|TD|TH|FONT)$/;
  for (const el of body.querySelectorAll('*')) {
    if (!allowed.test(el.nodeName)) bad.push('tag ' + el.nodeName);
    for (const a of el.attributes) {
      if (/^on/i.test(a.name)) bad.push('attr ' + a.name);
      if (a.name === 'href' && !/^(https?:|mailto:)/i.test(a.value)) bad.push('href ' + a.value);
      if (a.name === 'style' && /position|url|top/i.test(a.value)) bad.push('style ' + a.value);
      if (!['href', 'style', 'class', 'align'].includes(a.name)) bad.push('attr ' + a.name);
    }
  }
  return { bad, text: body.textContent, pwned: window.__pwned || null };
}

// Chromium reports an event attribute as a blocked inline handler the moment any parser
// (even an inert one, as the sanitizer's) creates it; that report says nothing ran. Every
// other error still fails the test, and the live editor is audited separately.
function dropBlockedHandlerReports(errors) {
  const kept = errors.filter((e) => !/^Executing inline event handler violates/.test(e));
  errors.splice(0, errors.length, ...kept);
}

async function openNote(storage, payload) {
  const r = await openMain({ payload, storage, ready: () => window.KS_SHELL && KS_SHELL.started });
  await r.page.evaluate(() => KS_SHELL.go('memo'));
  await r.page.waitForSelector('.me-body');
  return r;
}

test('stored rich text: hostile markup is cleaned, nothing runs, the text stays', async () => {
  // The synced body says what the cleaned markup says, so this computer's rich text is used.
  const first = await openMain({ ready: () => window.KS_SHELL && KS_SHELL.started });
  await first.page.evaluate(() => KS_SHELL.loadModule('memo'));
  const body = await first.page.evaluate((h) => {
    const t = document.createElement('template');
    t.innerHTML = KS_RICH_TEXT.sanitize(h);
    return KS_MEMO_MODEL.projection(t.content);
  }, HOSTILE);
  dropBlockedHandlerReports(first.errors);
  await first.close();
  const { page: p2, close: close2, errors } = await openNote(
    { kestrin_note_html: JSON.stringify({ m1: HOSTILE }) },
    { memos: [{ id: 'm1', title: 'x', body, created: 1 }] });
  await p2.waitForTimeout(300);
  const audit = await p2.evaluate(auditEditor);
  assert.deepEqual(audit.bad, []);
  assert.equal(audit.pwned, null);
  for (const t of TEXTS) assert.ok(audit.text.includes(t), t);
  assert.ok(await p2.$('.me-body a[href="https://example.com/"]'), 'a safe link is kept');
  dropBlockedHandlerReports(errors);
  await close2();
});

test('reopening: clean rich text is reused only while it is unchanged; changed markup is cleaned again', async () => {
  const { page, close, errors } = await openNote(
    { kestrin_note_html: JSON.stringify({ m1: '<p><b>fett</b> text</p>' }) },
    { memos: [{ id: 'm1', title: 'x', body: 'fett text', created: 1 }] });
  const count = () => document.querySelector('.me-count').textContent;
  assert.ok(await page.$('.me-body b'), 'the rich text is used');
  assert.equal(await page.evaluate(count), '字数：8');
  // The note's rich text replaced behind the module, saying the same text: the next open must
  // neither reuse the nodes cleaned for the earlier markup nor let the new markup through unclean.
  await page.evaluate(() => {
    KS_SHELL.go('todo');
    localStorage.setItem('kestrin_note_html', JSON.stringify({
      m1: '<p><i onclick="window.__pwned=1">fett</i> text<img src="x" onerror="window.__pwned=2"></p>' }));
    KS_SHELL.go('memo');
  });
  await page.waitForTimeout(300);
  const audit = await page.evaluate(auditEditor);
  assert.deepEqual(audit.bad, []);
  assert.equal(audit.pwned, null);
  assert.ok(await page.$('.me-body i'), 'the new markup is used');
  assert.equal(await page.$('.me-body b'), null, 'the earlier markup is gone');
  assert.equal(await page.evaluate(count), '字数：8');
  dropBlockedHandlerReports(errors);
  await close();
});

test('paste: only the plain text enters, whole, and is saved as the body', async () => {
  const { page, close } = await openNote({}, { memos: [{ id: 'm1', title: 'x', body: '', created: 1 }] });
  await page.click('.me-body');
  await page.evaluate((h) => {
    const dt = new DataTransfer();
    dt.setData('text/html', h);
    dt.setData('text/plain', h);
    document.querySelector('.me-body').dispatchEvent(new ClipboardEvent('paste', { clipboardData: dt, bubbles: true, cancelable: true }));
  }, HOSTILE);
  await page.waitForTimeout(900);
  const audit = await page.evaluate(auditEditor);
  assert.deepEqual(audit.bad, []);
  assert.equal(audit.pwned, null);
  assert.equal(audit.text, HOSTILE, 'the markup arrives as its own text');
  const saved = await page.evaluate(() => KS_STORE.field('memos')[0].body);
  assert.equal(saved, HOSTILE);
  await close();
});

test('link addresses: web and mail pass, bare ones get https, other schemes are refused', async () => {
  const { page, close } = await openMain({ ready: () => window.KS_SHELL && KS_SHELL.started });
  const cases = [
    ['https://a.example/x', 'https://a.example/x'],
    ['HTTP://a.example', 'HTTP://a.example'],
    ['mailto:me@a.example', 'mailto:me@a.example'],
    ['a.example/path', 'https://a.example/path'],
    ['localhost:8080/x', 'https://localhost:8080/x'],
    ['javascript:alert(1)', ''],
    [' JAVASCRIPT:alert(1)', ''],
    ['data:text/html,x', ''],
    ['file:///etc/passwd', ''],
    ['vbscript:x', ''],
    ['java\tscript:x', ''],
  ];
  await page.evaluate(() => KS_SHELL.loadModule('memo'));
  const got = await page.evaluate((cs) => cs.map(([i]) => KS_RICH_TEXT.linkHref(i)), cases);
  assert.deepEqual(got, cases.map((c) => c[1]));
  await close();
});
