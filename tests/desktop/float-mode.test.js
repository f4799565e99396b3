'use strict';
// Float mode in the real host under Xvfb: Ctrl+M, the floating ball (place, number, tooltip,
// click against drag, memory across a restart) and the quick panel (tabs, adding and
// completing tasks, collapsing), all while the main window is minimised.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { HostProcess, xdotool, click, drag, geometry, waitUntil, mainWindow, screenshot, tempDir, sleep } = require('./host-harness');
const { watchScript, commandChannel, ballWindows, panelWindows, iconic, workArea, latest } = require('./float-harness');
const { decode } = require('../browser/png');

const FLOAT_TOAST = '已切到悬浮模式（主窗口已最小化，悬浮球在桌面右下角）';

async function start(channel, dataDir = tempDir()) {
  const host = new HostProcess({ dataDir, script: watchScript(channel.port) });
  await host.report('main', (s) => s.module === 'todo');
  const wid = await mainWindow(host);
  return { host, wid, dataDir };
}
const until = (host, word, pred, what, ms = 8000) =>
  waitUntil(() => { const s = latest(host, word); return s && pred(s) && s; }, ms, what);
const centre = (g) => [g.x + Math.round(g.width / 2), g.y + Math.round(g.height / 2)];
// The colour the ball is painted in, left of its number.
const ballColour = (wid) => decode(execFileSync('import', ['-window', wid, 'PNG24:-'])).pixel(12, 28);

test('Ctrl+M floats: one ball in the work-area corner, the count and tooltip, click opens the panel, drag moves', async (t) => {
  const channel = await commandChannel();
  const { host, wid, dataDir } = await start(channel);
  try {
    await channel.run(host, 'addTask', '写周报');
    await channel.run(host, 'addTask', '买菜');
    xdotool('windowactivate', '--sync', wid);
    xdotool('key', 'ctrl+m');
    const s = await until(host, 'main', (v) => v.toast === FLOAT_TOAST && v.mode === 'float', 'the float toast');
    await waitUntil(() => iconic(wid), 5000, 'the main window minimised');
    const [ball] = await waitUntil(() => ballWindows(host).length && ballWindows(host), 5000, 'the ball window');
    await sleep(500);
    assert.strictEqual(ballWindows(host).length, 1, 'exactly one ball');

    // The default place: near the bottom-right corner of the available screen (the work area).
    const wa = workArea();
    assert.deepStrictEqual(s.avail, [wa.width, wa.height], 'the page sees the work area');
    const g = geometry(ball);
    assert.deepStrictEqual([g.x, g.y, g.width, g.height], [wa.width - 56 - 48, wa.height - 56 - 160, 56, 56]);
    const b = await until(host, 'ball', (v) => v.text === '2', 'the ball shows the open tasks');
    assert.strictEqual(b.title, '智能清单未完成 2 条\n按住可以拖走，点一下展开便携窗');
    assert.strictEqual(b.font, '20px');

    // A click that wobbles 3 px stays a click and opens the panel beside the ball.
    const [cx, cy] = centre(g);
    xdotool('mousemove', '--sync', cx, cy);
    xdotool('mousedown', 1);
    await sleep(60);
    xdotool('mousemove', cx + 2, cy + 1);
    await sleep(60);
    xdotool('mouseup', 1);
    const [panel] = await waitUntil(() => panelWindows(host).length && panelWindows(host), 5000, 'the panel window');
    const p = geometry(panel);
    assert.deepStrictEqual([p.x, p.y, p.width, p.height], [g.x - 348 - 10, g.y + 56 - 520, 348, 520], 'left of the ball, bottoms level');
    await until(host, 'panel', (v) => v.rows.length === 2, 'the panel shows the tasks');
    assert.ok(iconic(wid), 'the main window stays minimised');

    // A 30 px drag moves the ball, closes the panel and opens nothing.
    await drag(cx, cy, -30, -30);
    await waitUntil(() => !panelWindows(host).length, 5000, 'the panel closed by the drag');
    // The window follows the pointer from where the drag began: the first step (5 px, past
    // the 4 px threshold) is spent before the window is handed over.
    const moved = geometry(ball);
    assert.deepStrictEqual([moved.x, moved.y], [g.x - 25, g.y - 25]);
    await sleep(800);
    assert.strictEqual(panelWindows(host).length, 0, 'no panel after the drag');
    t.diagnostic(`screenshot: ${screenshot(path.join(dataDir, 'ball.png'))}`);

    // Back to window mode: no ball, the main window restored.
    xdotool('key', 'ctrl+m');
    await until(host, 'main', (v) => v.toast === '已切回窗口模式' && v.mode === 'window', 'the window toast');
    await waitUntil(() => !ballWindows(host).length && !iconic(wid) && geometry(wid).mapped, 5000, 'ball gone, window back');
  } finally {
    await host.stop();
    await channel.close();
  }
});

test('the quick panel while minimised: tabs and footer, Enter adds a task, a click completes it, Alt+P and collapse close it', async (t) => {
  const channel = await commandChannel();
  const { host, wid, dataDir } = await start(channel);
  try {
    await channel.run(host, 'addTask', '给妈妈打电话');
    xdotool('key', 'ctrl+m');
    await waitUntil(() => iconic(wid) && ballWindows(host).length, 8000, 'float mode');
    const ball = geometry(ballWindows(host)[0]);
    await sleep(300);
    xdotool('key', 'alt+p');
    const [panel] = await waitUntil(() => panelWindows(host).length && panelWindows(host), 5000, 'Alt+P to open the panel');
    const first = await until(host, 'panel', (v) => v.rows.length === 1, 'the panel asked for data and got it');
    assert.deepStrictEqual(first.tabs, ['待办 1', '专注', '日程', '打卡']);
    assert.strictEqual(first.foot, '未完成 1 项');
    assert.match(first.date, /^\d{1,2}月\d{1,2}日 周[日一二三四五六]$/);

    const p = geometry(panel);
    await click(p.x + 150, p.y + 68);  // the quick-add input
    xdotool('type', '--delay', '40', 'milk 42');
    const typedAt = Date.now();
    xdotool('key', 'Return');
    await until(host, 'main', (v) => v.todos.some((x) => x[0] === 'milk 42' && !x[1]), 'the task added in the main page', 5000);
    const shown = await until(host, 'panel', (v) => v.rows[0] === 'milk 42', 'the row in the panel', 3000);
    t.diagnostic(`Enter to row shown: ${Date.now() - typedAt} ms`);
    assert.deepStrictEqual(shown.rows, ['milk 42', '给妈妈打电话']);
    t.diagnostic(`screenshot: ${screenshot(path.join(dataDir, 'panel.png'))}`);

    await click(p.x + 150, p.y + 152);  // the first row
    await until(host, 'main', (v) => v.todos.some((x) => x[0] === 'milk 42' && x[1]), 'the task completed');
    await until(host, 'panel', (v) => v.rows.length === 1 && v.foot === '未完成 1 项', 'the row gone');
    assert.ok(iconic(wid), 'the main window stayed minimised');

    xdotool('key', 'alt+p');
    await waitUntil(() => !panelWindows(host).length, 5000, 'Alt+P closes the panel');
    const reportsBefore = host.reports.filter((r) => r.word === 'panel').length;
    await click(...centre(ball));
    const [again] = await waitUntil(() => panelWindows(host).length && panelWindows(host), 5000, 'a click opens it again');
    await waitUntil(() => host.reports.filter((r) => r.word === 'panel').length > reportsBefore, 5000, 'the new panel page');
    const q = geometry(again);
    await click(q.x + 348 - 24, q.y + 23);  // 收起为悬浮球
    await waitUntil(() => !panelWindows(host).length, 5000, 'collapse closes the panel');
    assert.strictEqual(ballWindows(host).length, 1, 'the ball stays');
  } finally {
    await host.stop();
    await channel.close();
  }
});

test('the ball keeps its place across a restart and falls back to the corner when that monitor is gone', async () => {
  const channel = await commandChannel();
  const dataDir = tempDir();
  let { host, wid } = await start(channel, dataDir);
  let place;
  try {
    xdotool('key', 'ctrl+m');
    await waitUntil(() => iconic(wid) && ballWindows(host).length, 8000, 'float mode');
    const g = geometry(ballWindows(host)[0]);
    await drag(...centre(g), -200, -150);
    place = geometry(ballWindows(host)[0]);
    assert.ok(place.x < g.x - 150 && place.y < g.y - 100, `moved to ${place.x},${place.y}`);
    await sleep(600);  // the place is saved 300 ms after the last move
  } finally {
    await host.stop();
  }
  try {
    ({ host, wid } = await start(channel, dataDir));
    const [ball] = await waitUntil(() => ballWindows(host).length && ballWindows(host), 8000, 'the ball at start in float mode');
    const back = geometry(ball);
    assert.deepStrictEqual([back.x, back.y], [place.x, place.y], 'the remembered place');
    assert.ok(!iconic(wid), 'start-up opens the ball without minimising the main window');

    await channel.run(host, 'enterWindow');
    await waitUntil(() => !ballWindows(host).length, 5000, 'the ball closed');
    await channel.run(host, 'setStored', ['kestrin_ball_pos', JSON.stringify({ x: 2400, y: 300 })]);
    assert.deepStrictEqual(await channel.run(host, 'enterFloat'), true);
    const wa = workArea();
    const fallback = geometry(await waitUntil(() => ballWindows(host)[0], 5000, 'the ball again'));
    assert.deepStrictEqual([fallback.x, fallback.y], [wa.width - 104, wa.height - 216]);
  } finally {
    await host.stop();
    await channel.close();
  }
});

test('two float-mode entries at once give one ball, which takes an accent change at once; entering and leaving at once leaves none', async () => {
  const channel = await commandChannel();
  const { host, wid } = await start(channel);
  try {
    assert.deepStrictEqual(await channel.run(host, 'doubleFloat'), [true, true]);
    await sleep(1000);
    assert.strictEqual(ballWindows(host).length, 1);
    const [ball] = ballWindows(host);
    await channel.run(host, 'accent', 'coral');
    await waitUntil(() => { const [r, , b] = ballColour(ball); return r > 200 && b < 150; }, 5000, 'the ball in the coral accent');
    await channel.run(host, 'enterWindow');
    await waitUntil(() => !ballWindows(host).length, 5000, 'the ball closed');
    for (let i = 0; i < 3; i++) {
      assert.deepStrictEqual(await channel.run(host, 'floatAndBack'), [true, true]);
      await sleep(1000);
      assert.strictEqual(ballWindows(host).length, 0, `round ${i + 1}: no ball left behind`);
      assert.ok(!iconic(wid) && geometry(wid).mapped, 'the main window is back');
    }
  } finally {
    await host.stop();
    await channel.close();
  }
});
