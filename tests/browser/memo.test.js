'use strict';
// The notes module in Chromium: new notes under the right folder, the 700 ms save with the
// plain-text projection and the count, pin, search on the plain body, delete and restore,
// notes changed or deleted on another client, rich text across a reload, and IME input.
const test = require('node:test');
const assert = require('node:assert/strict');
const { useMainPage } = require('./main-page');

const { openMain } = useMainPage({ viewport: { width: 1400, height: 900 } });

const NOW = '2026-03-04T10:00:00';
const T0 = new Date(NOW).getTime();
const memo = (id, title, body, extra = {}) => ({ id, title, body, created: T0 - 3600e3, ...extra });

async function open(payload = {}, storage = {}, extra = {}) {
  const r = await openMain({ payload, storage, toasts: true, ready: () => window.KS_SHELL && KS_SHELL.started, ...extra });
  await r.page.evaluate(() => KS_SHELL.go('memo'));
  await r.page.waitForSelector('.memo-layout');
  return r;
}
const memos = (page) => page.evaluate(() => KS_STORE.field('memos'));
const local = (page, key) => page.evaluate((k) => JSON.parse(localStorage.getItem(k) || 'null'), key);
const cardTitles = (page) => page.$$eval('.mcard .mcard-title', (ns) => ns.map((n) => n.textContent));
const settle = (page) => page.waitForTimeout(900);

test('a new note goes under the first folder, saves title and plain body after 700 ms, and counts', async () => {
  const { page, close, lastSaid } = await open();
  assert.equal(await page.textContent('.mcat-item.active'), '全部目录(0)');
  assert.equal(await page.textContent('.medit-col .empty-title'), '还没有选中笔记');
  await page.click('.mq-add');
  assert.equal(await page.evaluate(() => document.activeElement.className), 'me-title');
  const [m] = await memos(page);
  assert.equal(m.title, '(无标题)');
  assert.equal((await local(page, 'kestrin_note_meta'))[m.id].cat, 'c_my');

  await page.keyboard.type('周会');
  await page.keyboard.press('Enter');
  await page.keyboard.type('a b');
  await page.keyboard.press('Enter');
  await page.keyboard.type('第二行');
  assert.equal(await page.textContent('.me-count'), '字数：5');
  assert.equal((await memos(page))[0].title, '周会', 'leaving the title saved it at once');
  assert.equal((await memos(page))[0].body, '', 'the body waits 700 ms');
  await settle(page);
  const saved = (await memos(page))[0];
  assert.equal(saved.title, '周会');
  assert.equal(saved.body, 'a b\n第二行');
  assert.ok(saved.updated > 0);
  assert.match((await local(page, 'kestrin_note_html'))[m.id], /<p>第二行<\/p>/);
  assert.deepEqual(await cardTitles(page), ['周会']);

  // Filed under 我的笔记 and listed there, not under the other folder.
  await page.click('.mcat-item[data-cat="c_today"]');
  assert.equal(await page.textContent('.mcards .empty-title'), '「今天要做的事」里还没有笔记');
  await page.click('.mcat-item[data-cat="c_my"]');
  assert.deepEqual(await cardTitles(page), ['周会']);
  assert.equal(await lastSaid(), undefined);
  await close();
});

test('a long note: characters typed into new paragraphs stay in order, above and below the view', async () => {
  const lines = Array.from({ length: 1000 }, (_, i) => '很长的笔记里的一行正文' + i);
  const { page, close } = await open({ memos: [memo('m1', '长', lines.join('\n'))] });
  // [paragraph to continue after, whether it is scrolled into view first]
  const cases = [[0, false], [500, true], [999, true], [998, false]];
  for (const [after, scroll] of cases) {
    await page.evaluate(([i, s]) => {
      const body = document.querySelector('.me-body');
      body.focus();
      const p = [...body.children].find((n) => n.textContent === '很长的笔记里的一行正文' + i);
      if (s) p.scrollIntoView();
      const r = document.createRange();
      r.selectNodeContents(p);
      r.collapse(false);
      getSelection().removeAllRanges();
      getSelection().addRange(r);
    }, [after, scroll]);
    await page.keyboard.press('Enter');
    await page.keyboard.type('abc' + after);
    await page.keyboard.press('Enter');
    await page.keyboard.type('新段落');
  }
  await settle(page);
  const want = lines.slice();
  for (const [after] of cases) want.splice(want.indexOf('很长的笔记里的一行正文' + after) + 1, 0, 'abc' + after, '新段落');
  assert.equal((await memos(page))[0].body, want.join('\n'));
  await close();
});

test('a long note enters the editor in slices; whatever reads or edits it first sees all of it', async () => {
  const lines = Array.from({ length: 3000 }, (_, i) => '分段显示的长笔记第' + i + '行');
  const whole = lines.join('\n');
  const { page, close } = await open({ memos: [memo('m1', '长', whole)] });
  const reopen = (act) => page.evaluate(({ act, want }) => {
    // Frames held, so the rest of the note cannot arrive on its own meanwhile.
    const raf = window.requestAnimationFrame;
    const held = [];
    window.requestAnimationFrame = (cb) => held.push(cb);
    try {
      KS_SHELL.go('todo');
      KS_SHELL.go('memo');
      const body = document.querySelector('.me-body');
      const before = { blocks: body.children.length, filling: body.hasAttribute('data-filling'), count: document.querySelector('.me-count').textContent };
      if (act === 'title') {
        const title = document.querySelector('.me-title');
        title.value = '改了标题';
        title.dispatchEvent(new Event('input'));
        title.dispatchEvent(new FocusEvent('blur'));
      } else if (act === 'replace all') {
        body.focus();
        document.execCommand('selectAll');
        document.execCommand('insertText', false, '全部换掉');
      }
      return { before, blocks: body.children.length, filling: body.hasAttribute('data-filling'), plainIsWhole: KS_MEMO_MODEL.projection(body) === want };
    } finally {
      window.requestAnimationFrame = raf;
      held.forEach((cb) => raf(cb));
    }
  }, { act, want: whole });

  const first = await reopen('none');
  assert.ok(first.before.filling && first.before.blocks < 300, `only the head is drawn at once (${first.before.blocks} blocks)`);
  assert.equal(first.before.count, '字数：' + whole.replace(/\s/g, '').length, 'the count is the whole note\'s from the start');
  await page.waitForFunction(() => !document.querySelector('.me-body').hasAttribute('data-filling'));
  assert.equal(await page.$eval('.me-body', (b) => KS_MEMO_MODEL.projection(b)), whole, 'the rest arrives on its own');

  // A save started by the title while the body is still filling stores the whole body.
  const titled = await reopen('title');
  assert.deepEqual([titled.before.filling, titled.filling, titled.blocks], [true, false, 3000]);
  const saved = (await memos(page))[0];
  assert.equal(saved.title, '改了标题');
  assert.equal(saved.body, whole);

  // Select all and type while filling: the rest is never added behind the typed text.
  const replaced = await reopen('replace all');
  assert.ok(replaced.before.filling);
  await settle(page);
  assert.equal(await page.$eval('.me-body', (b) => b.textContent), '全部换掉');
  assert.equal((await memos(page))[0].body, '全部换掉');
  await close();
});

test('a two-line body from another client opens as two paragraphs and is not re-saved unviewed', async () => {
  const { page, close } = await open({ memos: [memo('m1', '远端', '第一行\n\n第三行')] });
  assert.equal(await page.$eval('.me-body', (b) => b.innerHTML), '<p>第一行</p><p><br></p><p>第三行</p>');
  await page.click('.me-body');
  await page.click('.me-title');
  await settle(page);
  assert.equal((await memos(page))[0].updated, undefined);
  await close();
});

test('a card\'s "更多" clicked right after typing opens its menu: the save on leaving the editor waits for the release', async () => {
  const t0 = Date.parse('2026-03-01T10:00:00');
  const { page, close } = await open({ memos: [
    { id: 'n1', title: '新的', body: '甲', created: t0 + 1000, updated: t0 + 1000 },
    { id: 'n2', title: '旧的', body: '乙', created: t0, updated: t0 },
  ] });
  // Typing into the older note moves it to the top once saved; typing into the top one
  // changes its own card.
  for (const [edited, clicked] of [['n2', 'n1'], ['n1', 'n1']]) {
    await page.click(`.mcard[data-id="${edited}"]`);
    await page.click('.me-body');
    await page.keyboard.type('加一句');
    await page.click(`.mcard[data-id="${clicked}"] .mcard-more`);
    await page.waitForTimeout(50);
    assert.deepEqual(await page.$$eval('.mcards .dropdown-menu .dropdown-item', (ns) => ns.map((n) => n.textContent)),
      ['固定到悬浮窗', '置顶', '删除'], `typed into ${edited}, clicked ${clicked}`);
    assert.equal(await page.$eval('.mcards .dropdown-menu', (m) => m.closest('.mcard').getAttribute('data-id')), clicked);
    assert.match((await memos(page)).find((m) => m.id === edited).body, /加一句$/, 'the text was saved');
    await page.keyboard.press('Escape');
  }
  await close();
});

test('pin, list orders and search on the plain body', async () => {
  const payload = { memos: [
    memo('a', '乙', 'Alpha <strong>', { created: T0 - 3000, updated: T0 - 1000 }),
    memo('b', '甲', 'beta', { created: T0 - 2000 }),
    memo('c', '丙', 'gamma', { created: T0 - 1000, updated: T0 - 5000 }),
  ] };
  const html = { a: '<p>Alpha <b>strong</b></p>' };
  const { page, close, lastSaid } = await open(payload, { kestrin_note_html: JSON.stringify(html) });
  assert.deepEqual(await cardTitles(page), ['乙', '甲', '丙']);
  await page.click('.mcard[data-id="b"] .mcard-more');
  await page.click('.dropdown-item:has-text("置顶")');
  assert.equal(await lastSaid(), '已置顶');
  assert.deepEqual(await cardTitles(page), ['甲', '乙', '丙']);
  await page.click('.mq-order');
  await page.click('.dropdown-item:has-text("按标题排序")');
  assert.deepEqual(await cardTitles(page), ['甲', '丙', '乙']);

  await page.click('.mq-search');
  await page.fill('.mq-input', 'ALPHA');
  assert.deepEqual(await cardTitles(page), ['乙']);
  await page.fill('.mq-input', '<strong');
  assert.deepEqual(await cardTitles(page), ['乙'], 'the plain body holds the text "<strong>"');
  await page.fill('.mq-input', 'GAM');
  assert.deepEqual(await cardTitles(page), ['丙']);
  assert.equal(await page.evaluate(() => document.activeElement.className), 'mq-input');
  await close();
});

test('delete to the trash and restore: the note opens from its plain body', async () => {
  const { page, close, lastSaid } = await open({ memos: [memo('m1', '日记', '今天')] },
    { kestrin_note_html: JSON.stringify({ m1: '<p><b>旧</b></p>' }), kestrin_note_meta: JSON.stringify({ m1: { cat: 'c_today' } }) });
  await page.click('.mcard[data-id="m1"] .mcard-more');
  await page.click('.dropdown-item:has-text("删除")');
  assert.equal(await page.textContent('.modal .dlg-text'), '「日记」会先进回收站，30 天内可以恢复。');
  await page.click('.modal .btn.danger');
  assert.equal(await lastSaid(), '已删除');
  assert.equal(await page.textContent('.medit-col .empty-title'), '还没有选中笔记');
  assert.equal((await local(page, 'kestrin_note_html')).m1, undefined);
  assert.equal((await local(page, 'kestrin_note_meta')).m1, undefined);
  const trash = await page.evaluate(() => KS_STORE.field('trash'));
  assert.equal(trash[0].kind, 'memo');

  await page.evaluate((id) => KS_ACTIONS.restoreTrash(id), trash[0].id);
  await page.click('.mcard[data-id="m1"]');
  assert.equal(await page.$eval('.me-body', (b) => b.innerHTML), '<p>今天</p>');
  assert.equal(await page.textContent('.mcat-item.active'), '全部目录(1)');
  await close();
});

test('a body edited on another client wins over this computer\'s rich text, and an open note reloads', async () => {
  const html = { m1: '<p><b>旧正文</b></p>', m2: '<p><i>同样</i></p>' };
  const { page, close } = await open({ memos: [memo('m1', '一', '新正文', { updated: T0 }), memo('m2', '二', '同样')] },
    { kestrin_note_html: JSON.stringify(html) });
  assert.equal(await page.$eval('.me-body', (b) => b.innerHTML), '<p>新正文</p>');
  await page.click('.mcard[data-id="m2"]');
  assert.equal(await page.$eval('.me-body', (b) => b.innerHTML), '<p><i>同样</i></p>');

  // Changed elsewhere while open and untouched here: the editor follows.
  await page.evaluate(() => KS_STORE.commit({ memos: KS_STORE.field('memos').map((m) => m.id === 'm2' ? { ...m, title: '二改', body: '别处改了' } : m) }));
  assert.equal(await page.$eval('.me-body', (b) => b.innerHTML), '<p>别处改了</p>');
  assert.equal(await page.inputValue('.me-title'), '二改');
  await close();
});

test('typing into a note deleted elsewhere keeps the text as a new note and says so', async () => {
  const { page, close, lastSaid } = await open({ memos: [memo('m1', '草稿', '开头')] });
  await page.click('.me-body');
  await page.keyboard.press('End');
  await page.keyboard.type('继续写');
  await page.evaluate(() => KS_STORE.commit({ memos: [] }));
  await settle(page);
  const list = await memos(page);
  assert.equal(list.length, 1);
  assert.notEqual(list[0].id, 'm1');
  assert.equal(list[0].body, '开头继续写');
  assert.equal(await lastSaid(), '这条笔记已在别处删除，刚才的内容已另存为新笔记');
  await close();
});

test('rich text survives a reload; links take only web and mail addresses', async () => {
  const { page, close, lastSaid } = await open({ memos: [memo('m1', '格式', '')] });
  await page.click('.me-body');
  await page.keyboard.type('粗体');
  await page.keyboard.press('Control+A');
  await page.click('.me-tb-btn[title="加粗"]');
  await page.keyboard.press('End');
  await page.keyboard.press('Enter');
  await page.click('.me-tb-btn[title="插入链接"]');
  await page.fill('.mlink-url', 'javascript:alert(1)');
  await page.click('.modal .btn.primary');
  assert.equal(await lastSaid(), '只能插入 http、https 或 mailto 链接');
  await page.fill('.mlink-url', 'example.com/a');
  await page.click('.modal .btn.primary');
  assert.equal(await page.$eval('.me-body a', (a) => a.getAttribute('href')), 'https://example.com/a');
  await page.click('.me-title');
  const stored = (await local(page, 'kestrin_note_html')).m1;
  assert.match(stored, /<b>粗体<\/b>/);

  await page.reload({ waitUntil: 'domcontentloaded' });
  await page.waitForFunction(() => window.KS_SHELL && KS_SHELL.started);
  await page.evaluate(() => KS_SHELL.go('memo'));
  assert.equal(await page.$eval('.me-body b', (b) => b.textContent), '粗体');
  assert.equal(await page.$eval('.me-body a', (a) => a.getAttribute('href')), 'https://example.com/a');
  await close();
});

test('IME: Enter while composing neither leaves the title nor saves half a word', async () => {
  const { page, close } = await open({ memos: [memo('m1', '', '')] });
  const cdp = await page.context().newCDPSession(page);
  await page.click('.me-title');
  await cdp.send('Input.imeSetComposition', { text: 'ni', selectionStart: 2, selectionEnd: 2 });
  await page.evaluate(() => document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', isComposing: true, bubbles: true })));
  assert.equal(await page.evaluate(() => document.activeElement.className), 'me-title');
  await cdp.send('Input.insertText', { text: '你好' });
  await settle(page);
  assert.equal((await memos(page))[0].title, '你好');

  await page.click('.me-body');
  await cdp.send('Input.imeSetComposition', { text: 'shi', selectionStart: 3, selectionEnd: 3 });
  await settle(page);
  assert.equal((await memos(page))[0].body, '', 'nothing saved while composing');
  await cdp.send('Input.insertText', { text: '世界' });
  await settle(page);
  assert.equal((await memos(page))[0].body, '世界');
  await close();
});

test('Markdown export: saved through the save dialog and the export writer; announced only once saved', async () => {
  const bridge = (b) => {
    window.__calls = [];
    window.KS_BRIDGE = {
      saveDialog(opts) { __calls.push(['dialog', opts]); return Promise.resolve(b.path); },
      invoke(cmd, args) {
        __calls.push([cmd, args]);
        return b.fail ? Promise.reject(new Error('写入失败：磁盘已满')) : Promise.resolve(null);
      },
    };
  };
  const note = memo('m1', '周报/第1周', '第一行\n第二行', { created: T0, updated: T0 + 60000 });
  const cases = [
    [{ path: '/home/u/a.md' }, '已导出', true],
    [{ path: null }, undefined, false],
    [{ path: '/home/u/a.md', fail: true }, '导出失败', true],
  ];
  for (const [b, said, wrote] of cases) {
    const { page, close, said: allSaid } = await open({ memos: [note] }, { kestrin_note_meta: JSON.stringify({ m1: { cat: 'c_my' } }) },
      { init: bridge, initArg: b });
    await page.click('.me-details');
    assert.equal(await page.inputValue('.mdet-cat'), 'c_my');
    await page.click('.mdet-export');
    await page.waitForFunction(() => __calls.length > 0);
    await page.waitForTimeout(100);
    const calls = await page.evaluate(() => __calls);
    assert.equal(calls[0][1].defaultPath, 'kestrin-note-周报_第1周.md');
    if (wrote) {
      assert.deepEqual(calls[1], ['write_export_file', { path: '/home/u/a.md', contents:
        '# 周报/第1周\n\n- 创建：2026年03月04日 10:00\n- 修改：2026年03月04日 10:01\n- 目录：我的笔记\n\n第一行\n第二行' }]);
    } else assert.equal(calls.length, 1);
    const toasts = await allSaid();
    assert.equal(toasts[toasts.length - 1], said);
    assert.ok(!b.fail || !toasts.includes('已导出'));
    await close();
  }
});

test('folders: add, edit with a parent, file a note through the details panel; share without an account', async () => {
  const { page, close, lastSaid } = await open({ memos: [memo('m1', '笔记', '')] });
  await page.click('.mcat-new');
  assert.equal(await page.textContent('.modal-title'), '添加目录');
  await page.click('.mcat-ok');
  assert.equal(await lastSaid(), '先给目录起个名字');
  await page.fill('.mcat-input', '工作');
  await page.press('.mcat-input', 'Enter');
  assert.equal(await lastSaid(), '已添加目录');
  const cats = await local(page, 'kestrin_note_cats');
  assert.deepEqual(cats.map((c) => c.name), ['我的笔记', '今天要做的事', '工作']);
  assert.match(cats[2].id, /^c[0-9a-z]+$/);

  await page.click(`.mcat-item[data-cat="${cats[2].id}"] .mcat-more`);
  await page.click('.dropdown-item:has-text("编辑")');
  assert.equal(await page.inputValue('.mcat-input'), '工作');
  assert.deepEqual(await page.$$eval('.mcat-parent option', (os) => os.map((o) => o.textContent)), ['不选择', '我的笔记', '今天要做的事']);
  assert.equal(await page.textContent('.mcat-members'), '尚未添加');
  await page.selectOption('.mcat-parent', 'c_my');
  await page.fill('.mcat-input', '工作事项');
  await page.click('.mcat-ok');
  assert.equal(await lastSaid(), '已保存');
  assert.deepEqual((await local(page, 'kestrin_note_cats'))[2], { id: cats[2].id, name: '工作事项', parent: 'c_my' });

  await page.click('.mcat-new');
  await page.click('.mcat-add');
  await page.fill('.mshare-q', '小王');
  await page.click('.mshare-ok');
  await page.waitForFunction(() => /查不到用户/.test(document.getElementById('toast').textContent));
  assert.equal(await lastSaid(), '查不到用户：需要登录后才好按昵称检索');
  assert.equal(await page.locator('.mshare-empty').count(), 2);
  await page.keyboard.press('Escape');
  await page.keyboard.press('Escape');

  await page.click('.me-details');
  await page.selectOption('.mdet-cat', cats[2].id);
  assert.equal(await lastSaid(), '已归到「工作事项」');
  await page.click(`.mcat-item[data-cat="${cats[2].id}"]`);
  assert.deepEqual(await cardTitles(page), ['笔记']);
  await page.click('.mcat-item[data-cat="c_my"]');
  assert.equal(await page.locator('.mcard').count(), 0, 'a sub-folder\'s notes are not listed under its parent');
  await close();
});

test('typing is kept when the window is hidden before the save timer runs', async () => {
  const { page, close } = await open({ memos: [memo('m1', '随手记', '')] });
  await page.click('.me-body');
  await page.keyboard.type('刚写的');
  await page.evaluate(() => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
    document.dispatchEvent(new Event('visibilitychange'));
  });
  assert.equal((await memos(page))[0].body, '刚写的');
  await close();
});

test('newMemo from another module switches to notes and puts the cursor in the new title', async () => {
  const { page, close } = await open();
  await page.evaluate(() => KS_SHELL.go('todo'));
  const made = await page.evaluate(() => KS_MODULES.memo.newMemo());
  assert.equal(await page.evaluate(() => KS_SHELL.getCurrent()), 'memo');
  assert.equal(await page.evaluate(() => document.activeElement.className), 'me-title');
  assert.deepEqual((await memos(page)).map((m) => m.id), [made.id]);
  await close();
});
