'use strict';
// The UI kit in Chromium: toast timing, stacked dialogs and Esc, OK handlers, confirmation,
// dropdowns, popover panels, copying and the stacking of dialogs over popovers.
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { useMainPage } = require('./main-page');

const { openMain } = useMainPage();

const open = () => openMain({ clock: true, ready: () => window.KS_UI && window.KS_DD && document.getElementById('modal-root') });
// One page per group of tests; every test leaves no dialog and no menu behind.
function onePage() {
  const ctx = {};
  before(async () => { ctx.main = await open(); ctx.page = ctx.main.page; });
  after(() => ctx.main.close());
  return ctx;
}
const layers = (page) => page.$$eval('#modal-root > *', (m) => m.length);

describe('toast', () => {
  const ctx = onePage();
  const toast = () => ctx.page.$eval('#toast', (t) => [t.textContent, t.classList.contains('show')]);

  test('shows its text as text, never as markup', async () => {
    await ctx.page.evaluate(() => KS_UI.toast('<b>第一条</b>'));
    assert.deepEqual(await toast(), ['<b>第一条</b>', true]);
    assert.equal(await ctx.page.$eval('#toast', (t) => t.children.length), 0);
  });

  test('a second toast 1 s later replaces the first and gets its own 2.6 s', async () => {
    await ctx.page.evaluate(() => KS_UI.toast('第一条'));
    await ctx.page.clock.runFor(1000);
    await ctx.page.evaluate(() => KS_UI.toast('第二条'));
    assert.deepEqual(await toast(), ['第二条', true]);
    await ctx.page.clock.runFor(2000); // 3 s after the first: the first timer would have fired
    assert.deepEqual(await toast(), ['第二条', true]);
    await ctx.page.clock.runFor(700);
    assert.deepEqual(await toast(), ['第二条', false]);
  });

  test('floats at the bottom above everything as a pill that lets clicks through', async () => {
    const look = await ctx.page.$eval('#toast', (t) => {
      const s = getComputedStyle(t);
      return [s.position, s.bottom, s.zIndex, s.pointerEvents, s.borderRadius];
    });
    assert.deepEqual(look, ['fixed', '28px', '9999', 'none', '999px']);
  });
});

describe('dialog buttons', () => {
  const ctx = onePage();

  test('OK returning false keeps the dialog; anything else closes it without onCancel', async () => {
    const { page } = ctx;
    await page.evaluate(() => {
      window.__log = [];
      window.__valid = false;
      KS_UI.openModal({
        title: '校验', bodyHtml: '<input id="v">', okLabel: '保存',
        onOk: (node) => { __log.push('ok:' + node.classList.contains('modal')); return __valid ? undefined : false; },
        onCancel: () => __log.push('cancel'),
      });
    });
    await page.click('.modal-foot .btn.primary');
    assert.equal(await layers(page), 1, 'returning false keeps the dialog');
    await page.evaluate(() => { __valid = true; });
    await page.click('.modal-foot .btn.primary');
    assert.equal(await layers(page), 0);
    assert.deepEqual(await page.evaluate(() => __log), ['ok:true', 'ok:true'], 'OK never calls onCancel');
  });

  test('a click on the mask or the close button cancels', async () => {
    const { page } = ctx;
    await page.evaluate(() => { __log = []; KS_UI.openModal({ title: 'a', onCancel: () => __log.push('a') }); });
    await page.mouse.click(10, 790);
    await page.evaluate(() => KS_UI.openModal({ title: 'b', onCancel: () => __log.push('b') }));
    await page.click('.modal-x');
    assert.deepEqual(await page.evaluate(() => [__log, document.querySelectorAll('#modal-root > *').length]), [['a', 'b'], 0]);
  });

  test('hideCancel with danger leaves one danger button', async () => {
    const { page } = ctx;
    await page.evaluate(() => KS_UI.openModal({ title: 'b', hideCancel: true, danger: true }));
    assert.deepEqual(await page.$$eval('.modal-foot .btn', (b) => b.map((x) => x.className)), ['btn danger']);
    await page.click('.modal-x');
  });

  test('hideFoot drops the buttons; close() from onReady removes the dialog without onCancel', async () => {
    const { page } = ctx;
    await page.evaluate(() => { __log = []; KS_UI.openModal({ title: 'c', hideFoot: true, onCancel: () => __log.push('c'), onReady: (node, close) => { window.__close = close; } }); });
    assert.equal(await page.$$eval('.modal-foot', (f) => f.length), 0);
    await page.evaluate(() => __close());
    assert.deepEqual(await page.evaluate(() => [__log, document.querySelectorAll('#modal-root > *').length]), [[], 0]);
  });
});

describe('confirm', () => {
  const ctx = onePage();
  // How the dialog is answered, and what the promise gives.
  const cases = [['ok', true], ['cancel', false], ['esc', false]];
  for (const [action, want] of cases) {
    test(`answers ${want} on ${action}, its body shown as text`, async () => {
      const got = await ctx.page.evaluate(async (action) => {
        const p = KS_UI.confirm({ title: '删除', body: '<script>x</script>确定？', danger: true, okLabel: '删除' });
        const dlg = document.querySelector('#modal-root > .modal-mask:last-child');
        const text = dlg.querySelector('.dlg-text').textContent;
        if (action === 'ok') dlg.querySelector('.btn.danger').click();
        else if (action === 'cancel') dlg.querySelector('.modal-foot .btn:not(.danger)').click();
        else document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
        return [await p, text];
      }, action);
      assert.deepEqual(got, [want, '<script>x</script>确定？']);
      assert.equal(await layers(ctx.page), 0);
    });
  }
});

async function withTriggers(page) {
  await page.evaluate(() => {
    window.__picks = [];
    const body = document.getElementById('mc-body') || document.getElementById('main-content');
    // At the top of the card, so the menus open in view whatever the mounted module shows.
    body.insertAdjacentHTML('afterbegin', '<div class="row-a"><button id="dd-a">A</button></div>' +
      '<div class="dd-wrap" id="wrap-b"><span><button id="dd-b">B</button></span></div><p id="outside">外面</p>');
    const items = [
      { key: 'one', label: '<一>', active: true },
      { key: 'two', label: '二', note: '备注' },
      { key: 'off', label: '不可用', disabled: true },
      { key: 'del', label: '删除', danger: true },
    ];
    document.getElementById('dd-a').addEventListener('click', (e) => KS_DD.open(e.currentTarget, items, { onPick: (k) => __picks.push('a:' + k) }));
    document.getElementById('dd-b').addEventListener('click', (e) => KS_DD.open(e.currentTarget, items, { align: 'left', onPick: (k) => __picks.push('b:' + k) }));
  });
}
const menus = (page) => page.$$eval('.dropdown-menu', (m) => m.map((x) => x.parentElement.id || x.parentElement.className));

describe('dropdown', () => {
  const ctx = onePage();
  before(() => withTriggers(ctx.page));

  test('opens beside its trigger with one row per item, texts as text', async () => {
    await ctx.page.click('#dd-a');
    assert.deepEqual(await menus(ctx.page), ['row-a dd-host']);
    const rows = await ctx.page.$$eval('.dropdown-menu .dropdown-item', (r) => r.map((x) => [x.className, x.textContent]));
    assert.deepEqual(rows, [
      ['dropdown-item active', '<一>'], ['dropdown-item has-note', '二备注'],
      ['dropdown-item disabled', '不可用'], ['dropdown-item danger', '删除'],
    ]);
  });

  test('a second click on the trigger closes it and removes the host class', async () => {
    if (!(await menus(ctx.page)).length) await ctx.page.click('#dd-a');
    await ctx.page.click('#dd-a');
    assert.deepEqual(await menus(ctx.page), []);
    assert.equal(await ctx.page.$eval('.row-a', (r) => r.className), 'row-a');
  });

  test('another trigger closes the open menu and opens its own', async () => {
    await ctx.page.click('#dd-a');
    await ctx.page.click('#dd-b');
    assert.deepEqual(await menus(ctx.page), ['wrap-b']);
    assert.equal(await ctx.page.$eval('.dropdown-menu', (m) => m.className), 'dropdown-menu align-left');
    await ctx.page.keyboard.press('Escape');
  });

  test('a disabled row keeps the menu open; a pick closes it and reports the key', async () => {
    await ctx.page.evaluate(() => { __picks.length = 0; });
    await ctx.page.click('#dd-b');
    await ctx.page.click('.dropdown-item.disabled');
    assert.deepEqual(await menus(ctx.page), ['wrap-b']);
    await ctx.page.click('.dropdown-item.danger');
    assert.deepEqual(await menus(ctx.page), []);
    assert.deepEqual(await ctx.page.evaluate(() => __picks), ['b:del']);
  });

  test('an outside click closes it', async () => {
    await ctx.page.click('#dd-a');
    await ctx.page.click('#outside');
    assert.deepEqual(await menus(ctx.page), []);
  });

  test('Esc closes it', async () => {
    await ctx.page.click('#dd-a');
    await ctx.page.keyboard.press('Escape');
    assert.deepEqual(await menus(ctx.page), []);
  });
});

describe('popover panel', () => {
  const ctx = onePage();
  before(() => withTriggers(ctx.page));

  test('shows its content and hands the panel to onReady', async () => {
    const first = await ctx.page.evaluate(() => {
      let ready = null;
      const panel = KS_DD.openPanel(document.getElementById('dd-a'), { html: '<div class="pp">面板</div>', cls: 'mine', onReady: (p) => { ready = p; } });
      return [panel.className, ready === panel, panel.querySelector('.pp').textContent];
    });
    assert.deepEqual(first, ['dropdown-panel mine', true, '面板']);
  });

  test('opening it again from the same anchor closes it', async () => {
    const got = await ctx.page.evaluate(() => {
      const a = document.getElementById('dd-a');
      if (!document.querySelector('.dropdown-panel')) KS_DD.openPanel(a, { html: 'x' });
      return [KS_DD.openPanel(a, { html: 'x' }), document.querySelectorAll('.dropdown-panel').length];
    });
    assert.deepEqual(got, [null, 0]);
  });
});

describe('copyText', () => {
  const ctx = onePage();
  // How the clipboard and the fallback behave -> [calls, toast, text areas left behind].
  const cases = [
    ['the clipboard takes it', 'clip', [['clip:邀请码 K7'], '已复制邀请码', 0]],
    ['a refused clipboard falls back to a hidden text area', 'exec', [['clip-refused', 'exec:copy:邀请码 K7'], '已复制', 0]],
    ['a throwing fallback ends in the failure toast', 'throw', [['clip-refused', 'exec:copy:邀请码 K7'], '复制失败，请手动选择', 0]],
    ['a refused fallback ends in the failure toast', 'refuse', [['clip-refused', 'exec:copy:邀请码 K7'], '复制失败，请手动选择', 0]],
  ];
  for (const [name, mode, want] of cases) {
    test(name, async () => {
      const got = await ctx.page.evaluate(async (mode) => {
        const log = [];
        Object.defineProperty(navigator, 'clipboard', {
          configurable: true,
          value: mode === 'clip' ? { writeText: async (t) => { log.push('clip:' + t); } }
            : { writeText: async () => { log.push('clip-refused'); throw new Error('denied'); } },
        });
        document.execCommand = (cmd) => {
          log.push('exec:' + cmd + ':' + document.activeElement.value);
          if (mode === 'throw') throw new Error('no copy');
          return mode !== 'refuse';
        };
        await KS_UI.copyText('邀请码 K7', mode === 'clip' ? '已复制邀请码' : undefined);
        return [log, document.getElementById('toast').textContent, document.querySelectorAll('textarea').length];
      }, mode);
      assert.deepEqual(got, want);
    });
  }
});

describe('dialogs over one another', () => {
  const ctx = onePage();

  test('Esc closes only the top layer, the lower keeps its input', async () => {
    const { page } = ctx;
    await page.evaluate(() => {
      window.__log = [];
      KS_UI.openModal({ title: '下层', bodyHtml: '<input id="lower-in">', onCancel: () => __log.push('cancel-lower') });
    });
    assert.equal(await page.evaluate(() => document.activeElement.id), 'lower-in', 'focus goes to the first text input');
    await page.keyboard.type('半填内容');
    await page.evaluate(() => {
      KS_UI.openModal({ title: '<上层>', bodyHtml: '<p>上层</p>', onCancel: () => __log.push('cancel-upper') });
    });
    assert.equal(await page.$$eval('#modal-root > .modal-mask', (m) => m.length), 2);
    assert.equal(await page.$eval('#modal-root > .modal-mask:last-child .modal-title', (t) => t.textContent), '<上层>');

    await page.keyboard.press('Escape');
    assert.deepEqual(await page.evaluate(() => [
      document.querySelectorAll('#modal-root > .modal-mask').length,
      document.getElementById('lower-in').value,
      __log.slice(),
    ]), [1, '半填内容', ['cancel-upper']]);

    await page.keyboard.press('Escape');
    assert.deepEqual(await page.evaluate(() => [document.querySelectorAll('#modal-root > *').length, __log.slice()]),
      [0, ['cancel-upper', 'cancel-lower']]);
  });

  test('in a dialog, Esc closes the dropdown first and the dialog second', async () => {
    const { page } = ctx;
    await page.evaluate(() => {
      KS_UI.openModal({ title: '带菜单', bodyHtml: '<div class="dd-wrap"><button id="in-dlg">选择</button></div>' });
      document.getElementById('in-dlg').addEventListener('click', (e) => KS_DD.open(e.currentTarget, [{ key: 'x', label: 'X' }]));
    });
    await page.click('#in-dlg');
    assert.equal(await page.evaluate(() => KS_DD.isOpen()), true);
    await page.keyboard.press('Escape');
    assert.deepEqual(await page.evaluate(() => [KS_DD.isOpen(), document.querySelectorAll('#modal-root > *').length]), [false, 1]);
    await page.keyboard.press('Escape');
    assert.equal(await layers(page), 0);
  });

  test('a dialog covers popovers of the frame; a dropdown inside a dialog stays on top of it', async () => {
    const { page } = ctx;
    await withTriggers(page);
    await page.click('#dd-a');
    const hit = await page.evaluate(() => {
      const r = document.querySelector('.dropdown-menu').getBoundingClientRect();
      KS_UI.openModal({ title: '遮住', bodyHtml: '<div class="dd-wrap"><button id="in-dlg2">选</button></div>' });
      const covered = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2).classList.contains('modal-mask');
      KS_DD.open(document.getElementById('in-dlg2'), [{ key: 'x', label: 'X' }]);
      const m = document.querySelector('.modal .dropdown-menu').getBoundingClientRect();
      const onTop = document.elementFromPoint(m.left + m.width / 2, m.top + m.height / 2).closest('.dropdown-menu') !== null;
      return [covered, onTop];
    });
    assert.deepEqual(hit, [true, true]);
  });
});
