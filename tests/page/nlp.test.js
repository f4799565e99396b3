'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage, plain } = require('./harness.js');

// Wednesday 2026-03-04 10:00:30, local time.
const NOW = new Date(2026, 2, 4, 10, 0, 30);
const parser = (now = NOW.getTime()) => loadPage(['js/nlp.js'], { now }).window.KS_NLP;

const check = (nlp, cases, now) => {
  for (const [phrase, date, time, title] of cases) {
    const r = nlp.parse(phrase, now);
    assert.deepEqual(plain(r), { date, time, title, raw: phrase.trim() }, phrase);
  }
};

test('worked examples', () => {
  check(parser(), [
    ['明天下午3点开会', '2026-03-05', '15:00', '开会'],
    ['3点开会', '2026-03-05', '03:00', '开会'],
    ['9:00站会', '2026-03-05', '09:00', '站会'],
    ['今天8点晨跑', '2026-03-04', '08:00', '晨跑'],
    ['晚上8点半看电影', '2026-03-04', '20:30', '看电影'],
    ['中午吃饭', '2026-03-04', '12:00', '吃饭'],
    ['周三交报告', '2026-03-11', '', '交报告'],
    ['下周一和朋友吃饭', '2026-03-16', '', '朋友吃饭'],
    ['星期天的聚会', '2026-03-08', '', '聚会'],
    ['5天后体检', '2026-03-09', '', '体检'],
    ['3月1日交房租', '2027-03-01', '', '交房租'],
    ['大后天 上午10点20分 面试', '2026-03-07', '10:20', '面试'],
    ['明天', '2026-03-05', '', '明天'],
  ], NOW);
});

test('a word for the part of the day applies to the H:MM form too', () => {
  check(parser(), [
    ['下午3:30开会', '2026-03-04', '15:30', '开会'],
    ['晚上 9：15 跑步', '2026-03-04', '21:15', '跑步'],
    ['夜里11:05值班', '2026-03-04', '23:05', '值班'],
    ['下午13:00复盘', '2026-03-04', '13:00', '复盘'],
    ['上午12:30接人', '2026-03-05', '00:30', '接人'],
    ['凌晨1:05起飞', '2026-03-05', '01:05', '起飞'],
    ['中午1:30午休', '2026-03-04', '13:30', '午休'],
    ['明天下午2:00面谈', '2026-03-05', '14:00', '面谈'],
    ['下午开会 3:30', '2026-03-05', '03:30', '下午开会'], // the word is not directly before
  ], NOW);
});

test('hours of the part-of-day words', () => {
  check(parser(), [
    ['上午12点', '2026-03-05', '00:00', '上午12点'],
    ['早上7点半跑步', '2026-03-05', '07:30', '跑步'],
    ['下午12点', '2026-03-04', '12:00', '下午12点'],
    ['傍晚6点 遛狗', '2026-03-04', '18:00', '遛狗'],
    ['中午1点', '2026-03-04', '13:00', '中午1点'],
    ['正午12点半开饭', '2026-03-04', '12:30', '开饭'],
    ['中午11点取快递', '2026-03-04', '11:00', '取快递'],
    // Midnight at the end of an evening belongs to the next day.
    ['晚上12点睡觉', '2026-03-05', '00:00', '睡觉'],
    ['明天晚上12点 提交', '2026-03-06', '00:00', '提交'],
    ['3时 起床', '2026-03-05', '03:00', '起床'],
    ['4 時 出发', '2026-03-05', '04:00', '出发'],
  ], NOW);
});

test('dates: weekdays, month and day, days later', () => {
  check(parser(), [
    ['下周三 复盘', '2026-03-18', '', '复盘'],
    ['礼拜五', '2026-03-06', '', '礼拜五'],
    ['下 星期 二 体检', '2026-03-17', '', '体检'],
    ['3月4号 生日', '2026-03-04', '', '生日'], // today's own month and day stays this year
    ['12 月 31 日 总结', '2026-12-31', '', '总结'],
    ['10 天后 复查', '2026-03-14', '', '复查'],
    ['今日 例会 9:30', '2026-03-04', '09:30', '例会'], // both given: kept though passed
    ['周五或者明天', '2026-03-05', '', '周五或者'], // pattern order decides, not position
  ], NOW);
  // Sunday: a bare 周日 is a week on, 周一 the next day.
  const sunday = new Date(2026, 2, 8, 9, 0).getTime();
  check(parser(sunday), [
    ['周日', '2026-03-15', '', '周日'],
    ['周一', '2026-03-09', '', '周一'],
    ['下周日', '2026-03-22', '', '下周日'],
  ], sunday);
  const newYearsEve = new Date(2026, 11, 31, 20, 0).getTime();
  check(parser(newYearsEve), [
    ['明天', '2027-01-01', '', '明天'],
    ['1月1日', '2027-01-01', '', '1月1日'],
    ['12月31日', '2026-12-31', '', '12月31日'],
  ], newYearsEve);
});

test('a month and day the calendar does not have is not a date', () => {
  const nlp = parser();
  assert.equal(nlp.parse('2月30日交作业', NOW), null);
  assert.equal(nlp.parse('13月1日', NOW), null);
  assert.equal(nlp.parse('3月32号', NOW), null);
  // Once 2月29日 has passed in a common year, the next year's leap day is meant.
  const march2027 = new Date(2027, 2, 1, 9, 0).getTime();
  assert.equal(nlp.parse('2月29日', march2027).date, '2028-02-29');
  assert.equal(nlp.parse('2月29日', NOW), null); // 2026 has no 29 February
  // An invalid month-and-day gives way to the next pattern.
  assert.equal(nlp.parse('13月1日 周五', NOW).date, '2026-03-06');
});

test('only a time: today while still ahead, otherwise tomorrow', () => {
  check(parser(), [
    ['10点', '2026-03-05', '10:00', '10点'], // this very minute has passed
    ['10:01 站会', '2026-03-04', '10:01', '站会'],
    ['9点59分', '2026-03-05', '09:59', '9点59分'],
    ['23:59', '2026-03-04', '23:59', '23:59'],
  ], NOW);
});

test('invalid times give way to the next pattern; only one time is taken', () => {
  check(parser(), [
    ['25:00 下午3点开会', '2026-03-04', '15:00', '25 00 开会'],
    ['下午3点 上午10点', '2026-03-05', '10:00', '下午3点'], // morning words are searched first
    ['3点和5点', '2026-03-05', '03:00', '5点'],
    ['9:00 和 10:00 开会', '2026-03-05', '09:00', '10 00 开会'],
    ['下午3点，5点', '2026-03-04', '15:00', '5点'],
  ], NOW);
  const nlp = parser();
  for (const phrase of ['25:00', '3点75分', '晚上25点', '12:345', '100天后']) {
    assert.equal(nlp.parse(phrase, NOW), null, phrase);
  }
});

test('titles lose punctuation and connectives; raw keeps the trimmed phrase', () => {
  check(parser(), [
    ['  明天，开会！ ', '2026-03-05', '', '开会'],
    ['明天：开会，记得带电脑。', '2026-03-05', '', '开会 记得带电脑'],
    ['和老王在明天', '2026-03-05', '', '老王'],
    ['明天的', '2026-03-05', '', '明天的'], // nothing left: the phrase itself
  ], NOW);
});

test('phrases without a date or time yield nothing', () => {
  const nlp = parser();
  for (const phrase of ['', '   ', null, undefined, '开会', '买三点水', '周末打球', '下午开会', '123', '月底交房租']) {
    assert.equal(nlp.parse(phrase, NOW), null, String(phrase));
  }
});

test('the current instant defaults to the clock and may be a Date', () => {
  const nlp = parser();
  assert.equal(nlp.parse('明天').date, '2026-03-05');
  assert.equal(nlp.parse('3点').date, '2026-03-05');
  assert.equal(nlp.parse('明天', new Date(2026, 0, 31, 8)).date, '2026-02-01');
  assert.equal(nlp.parse('11点', new Date(2026, 0, 31, 8)).date, '2026-01-31');
});
