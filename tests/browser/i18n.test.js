'use strict';
// KS_I18N in the real main page: lookups and patterns, what is left alone, switching there
// and back, the observer, and following the language setting.
const test = require('node:test');
const assert = require('node:assert/strict');
const { useMainPage } = require('./main-page');

const { openMain } = useMainPage({ viewport: { width: 1200, height: 800 } });
const frames = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

test('texts, patterns and attributes in English, and back to the exact Chinese', async () => {
  const main = await openMain({ settings: { language: 'en-US' } });
  const { page } = main;
  const cases = [
    // [markup text, English]
    [' 保存 ', ' Save '],
    ['3 分钟', '3 min'],
    ['5 分钟前', '5m ago'],
    ['2026年3月5日', '2026-03-05'],
    ['2026年第53周', 'Week 53, 2026'],
    ['3月5日 · 周四', 'Mar 5, Thu'],
    ['13月', '13'],
    ['周八', '周八'],
    ['日', 'Day'],
    ['有 3 条新的好友共享任务，去消息中心查看', 'You have 3 shared tasks. Check Messages.'],
    ['小明 共享了任务「清单」', '小明 shared the task "清单"'],
    ['没有这一行', '没有这一行'],
  ];
  const shown = await page.evaluate((list) => {
    const box = document.createElement('div');
    box.id = 'i18n-box';
    box.innerHTML = list.map(() => '<p></p>').join('') +
      '<span data-i18n="weekday">日</span><span data-i18n="weekday">一</span>' +
      '<div data-no-i18n title="清单">清单<input placeholder="6 位验证码" value="保存"></div>' +
      '<button title="关闭" aria-label="删除">确定</button><textarea>取消</textarea><div contenteditable="true">完成</div>';
    list.forEach(([zh], i) => { box.children[i].textContent = zh; });
    document.body.appendChild(box);
    KS_I18N.apply(box);
    const p = Array.from(box.querySelectorAll('p'), (x) => x.textContent);
    const b = box.querySelector('button');
    return {
      p, weekdays: Array.from(box.querySelectorAll('[data-i18n]'), (x) => x.textContent),
      excluded: [box.querySelector('[data-no-i18n]').title, box.querySelector('[data-no-i18n]').firstChild.data,
        box.querySelector('input').placeholder, box.querySelector('input').value,
        box.querySelector('textarea').value, box.querySelector('[contenteditable]').textContent],
      button: [b.textContent, b.title, b.getAttribute('aria-label')],
      t: [KS_I18N.t(' 删除 '), KS_I18N.t('没有这一行'), KS_I18N.lang],
    };
  }, cases);
  assert.deepEqual(shown.p, cases.map((c) => c[1]));
  assert.deepEqual(shown.weekdays, ['Sun', 'Mon'], 'a lone weekday character reads as a weekday, not "Day"');
  assert.deepEqual(shown.excluded, ['清单', '清单', '6-digit code', '保存', '取消', '完成'],
    'user text and its tooltip stay; only the placeholder of an excluded area turns English');
  assert.deepEqual(shown.button, ['OK', 'Close', 'Delete']);
  assert.deepEqual(shown.t, [' Delete ', '没有这一行', 'en-US']);

  // The application rewrites a status text while English is shown: the new text is
  // translated by the observer, and going back to Chinese shows the new Chinese text.
  await page.evaluate(() => { document.querySelector('#i18n-box p').textContent = '已保存'; });
  await frames(page);
  assert.equal(await page.textContent('#i18n-box p'), 'Saved');
  await page.evaluate(() => KS_I18N.setLang('zh-CN'));
  const back = await page.evaluate(() => ({
    p: Array.from(document.querySelectorAll('#i18n-box p'), (x) => x.textContent),
    weekdays: Array.from(document.querySelectorAll('#i18n-box [data-i18n]'), (x) => x.textContent),
    button: [document.querySelector('#i18n-box button').textContent, document.querySelector('#i18n-box button').title],
    placeholder: document.querySelector('#i18n-box input').placeholder,
  }));
  assert.deepEqual(back, {
    p: ['已保存'].concat(cases.slice(1).map((c) => c[0])),
    weekdays: ['日', '一'], button: ['确定', '关闭'], placeholder: '6 位验证码',
  });
  await main.close();
});

test('the observer translates new texts by the next frame; the setting switches the page both ways', async () => {
  const main = await openMain({ toasts: true });
  const { page } = main;
  const dock = () => page.evaluate(() => Array.from(document.querySelectorAll('#dock .dock-label'), (x) => x.textContent.trim()).filter(Boolean));
  const zhDock = await dock();
  assert.ok(zhDock.includes('清单') && zhDock.includes('日历'), `dock in Chinese: ${zhDock}`);
  const lang = await page.evaluate(() => { KS_SETTINGS.set({ language: 'en-US' }); return KS_I18N.lang; });
  assert.equal(lang, 'en-US');
  const enDock = await dock();
  assert.ok(enDock.includes('Tasks') && enDock.includes('Calendar') && enDock.includes('Notes'), `dock in English: ${enDock}`);
  const written = await page.evaluate(() => { KS_UI.toast('已复制'); return document.getElementById('toast').textContent; });
  assert.equal(written, '已复制', 'written as Chinese');
  await frames(page);
  assert.equal(await main.toast(), 'Copied', 'English after the next frame');
  await page.evaluate(() => KS_SETTINGS.set({ language: 'zh-CN' }));
  assert.deepEqual(await dock(), zhDock);
  assert.equal(await main.toast(), '已复制');
  await main.close();
});
