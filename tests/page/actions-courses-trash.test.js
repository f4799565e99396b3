'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { STORE_SCRIPTS, ACTIONS_SCRIPTS, loadPage, plain } = require('./harness.js');

const DAY = 24 * 3600 * 1000;
const RETENTION = 30 * DAY;

function open(payload) {
  const initial = payload ? { kestrin_payload_v1: JSON.stringify(payload) } : {};
  const page = loadPage([...STORE_SCRIPTS, ...ACTIONS_SCRIPTS], { now: '2026-01-15T10:00:00', storage: { initial } });
  const A = page.window.KS_ACTIONS;
  const S = page.window.KS_STORE;
  let commits = 0;
  S.subscribe(() => { commits++; });
  return { page, A, S, get: (f) => plain(S.read()[f]), commits: () => commits, now: page.clock.now() };
}

const NOW = new Date('2026-01-15T10:00:00').getTime();
const entry = (id, deletedAt, kind = 'todo', payload = { id: 'r-' + id, title: id }) =>
  ({ id, kind, title: id, deletedAt, payload });

test('course tables read with their valid ranges; unknown keys of table and items survive', () => {
  const cases = [
    [null, { startDate: '', totalWeeks: 20, items: [], tableName: '', grade: '', gradeYear: 0, periodsPerDay: 12, skipHolidays: false }],
    ['text', { startDate: '', totalWeeks: 20, items: [], tableName: '', grade: '', gradeYear: 0, periodsPerDay: 12, skipHolidays: false }],
    [{ totalWeeks: 41, periodsPerDay: 25, gradeYear: -3, skipHolidays: 'yes', owner: 'web', items: [
      { id: 'c', name: '高数', weekday: 9, period: 0, span: 30, seat: 'A3' }, 'junk',
    ] }, { startDate: '', totalWeeks: 20, items: [
      { id: 'c', name: '高数', teacher: '', room: '', weekday: 7, period: 1, span: 12, weeks: '', color: '', seat: 'A3' },
    ], tableName: '', grade: '', gradeYear: 0, periodsPerDay: 20, skipHolidays: false, owner: 'web' }],
    [{ totalWeeks: 0, periodsPerDay: 0, gradeYear: 13, skipHolidays: true, startDate: '2026-02-23', items: [{ name: 'x', weekday: -2, period: 13, span: 'x' }] },
      { startDate: '2026-02-23', totalWeeks: 20, items: [
        { id: '', name: 'x', teacher: '', room: '', weekday: 1, period: 12, span: 1, weeks: '', color: '' },
      ], tableName: '', grade: '', gradeYear: 12, periodsPerDay: 12, skipHolidays: true }],
  ];
  for (const [stored, expected] of cases) {
    const { A } = open({ courses: stored });
    assert.deepEqual(plain(A.courseTable()), expected, JSON.stringify(stored));
  }
});

test('normalizeCourseItem keeps a course inside the last usable period', () => {
  const cases = [
    [8, { name: ' 英语 ', period: 10, span: 3, weekday: 3, weeks: ' 1-16 ' }, { period: 8, span: 1, weekday: 3, name: '英语', weeks: '1-16' }],
    [8, { name: 'a', period: 6, span: 5 }, { period: 6, span: 3 }],
    [20, { name: 'a', period: 11, span: 4 }, { period: 11, span: 2 }],
    [12, { name: 'a', period: 0, span: 0 }, { period: 1, span: 1 }],
  ];
  for (const [periodsPerDay, input, expected] of cases) {
    const { A } = open({ courses: { periodsPerDay } });
    const item = plain(A.normalizeCourseItem({ id: 'c', ...input }));
    for (const [k, v] of Object.entries(expected)) assert.equal(item[k], v, `${JSON.stringify(input)} ${k}`);
  }
  const { A } = open();
  assert.match(A.normalizeCourseItem({ name: 'a' }).id, /^[0-9a-z]+$/);
});

test('course writes commit the whole table; the first write turns null into a table', () => {
  const { A, get, commits } = open({ courses: null });
  assert.equal(A.addCourse({ name: ' ' }), null);
  assert.equal(commits(), 0);
  const c1 = A.addCourse({ name: '物理', weekday: 2, period: 3, span: 2, room: ' 204 ' });
  assert.equal(get('courses').totalWeeks, 20);
  assert.deepEqual(get('courses').items, [plain(c1)]);
  assert.equal(c1.room, '204');

  A.setCourseTerm({ startDate: ' 2026-02-23 ', totalWeeks: 18 });
  A.setCourseTerm({ totalWeeks: 41 });
  A.setCourseConfig({ tableName: '大二下', grade: 7, gradeYear: 15, periodsPerDay: 10, skipHolidays: 'yes' });
  A.setCourseConfig({ periodsPerDay: 21, skipHolidays: true, gradeYear: -1 });
  const t = get('courses');
  assert.deepEqual([t.startDate, t.totalWeeks, t.tableName, t.grade, t.gradeYear, t.periodsPerDay, t.skipHolidays],
    ['2026-02-23', 18, '大二下', '', 0, 10, true]);
  A.setCourseTerm({ startDate: '' });
  assert.equal(get('courses').startDate, '', 'empty text returns to weekday-only mode');
});

test('updateCourse replaces by id, keeps keys only other clients know, needs id and name', () => {
  const { A, get, commits } = open({ courses: { items: [{ id: 'c', name: '化学', weekday: 1, period: 1, span: 2, seat: 'B2' }] } });
  A.updateCourse({ id: 'c', name: '有机化学', weekday: 4, period: 5, span: 2 });
  assert.deepEqual(get('courses').items, [
    { id: 'c', name: '有机化学', teacher: '', room: '', weekday: 4, period: 5, span: 2, weeks: '', color: '', seat: 'B2' },
  ]);
  const before = commits();
  A.updateCourse({ name: 'no id' });
  A.updateCourse({ id: 'c', name: ' ' });
  A.updateCourse({ id: 'missing', name: 'x' });
  assert.equal(commits(), before);
});

test('the timetable holds at most 100 courses, also when restoring', () => {
  const items = Array.from({ length: 100 }, (_, i) => ({ id: 'c' + i, name: '课' + i }));
  const gone = { id: 'gone', name: '体育' };
  const { A, get } = open({ courses: { items }, trash: [entry('e', NOW - DAY, 'course', gone)] });
  assert.equal(A.addCourse({ name: '第101门' }), null);
  assert.equal(A.restoreTrash('e').ok, false);
  assert.equal(get('trash').length, 1, 'the entry stays for later');
  A.deleteCourse('c0');
  assert.equal(A.restoreTrash('e').ok, true);
  assert.equal(get('courses').items.at(-1).id, 'gone');
});

test('a course restored over a different course of the same id comes back under a new id', () => {
  const { A, get } = open({
    courses: { items: [{ id: 'c', name: '新课' }] },
    trash: [entry('e', NOW - DAY, 'course', { id: 'c', name: '旧课', extra: 'kept' })],
  });
  const r = A.restoreTrash('e');
  assert.deepEqual([r.ok, r.renamed], [true, true]);
  const [kept, back] = get('courses').items;
  assert.deepEqual([kept.id, kept.name], ['c', '新课']);
  assert.deepEqual([back.id === 'c', back.name, back.extra], [false, '旧课', 'kept']);
});

test('clearCourses trashes every course, the last one first, and keeps the term', () => {
  const { A, get, commits } = open({ courses: { startDate: '2026-02-23', tableName: 'T', items: [
    { id: 'a', name: '甲' }, { id: 'b', name: '乙' }, { id: 'c', name: '丙' }] } });
  A.clearCourses();
  assert.deepEqual(get('trash').map((e) => [e.kind, e.title, e.payload.id]), [['course', '丙', 'c'], ['course', '乙', 'b'], ['course', '甲', 'a']]);
  assert.deepEqual([get('courses').items, get('courses').startDate, get('courses').tableName], [[], '2026-02-23', 'T']);
  A.clearCourses();
  assert.equal(commits(), 1, 'nothing to clear, nothing committed');
  A.deleteCourse('zzz');
  assert.equal(commits(), 1);
});

test('every commit drops trash older than 30 days or without a positive moment', () => {
  const trash = [
    entry('fresh', NOW - 1000), entry('edge', NOW - RETENTION), entry('old', NOW - RETENTION - 1),
    entry('almost', NOW - RETENTION + 1), { id: 'none', kind: 'todo', payload: {} }, entry('zero', 0),
    entry('text', String(NOW)), null,
  ];
  const { A, get } = open({ trash });
  A.setTlFilter('done');
  assert.deepEqual(get('trash').map((e) => e.id), ['fresh', 'almost']);
});

test('a patch that brings its own trash wins unchanged; the next commit prunes it', () => {
  const { A, get, S } = open();
  const expired = entry('old', NOW - RETENTION - 1);
  A.commit({ trash: [expired], filter: 'x' }, { sync: false });
  assert.deepEqual(get('trash'), [expired]);
  assert.deepEqual(plain(S.dirtyFields()), ['trash', 'filter']);
  A.commit({ filter: 'y' });
  assert.deepEqual(get('trash'), []);
  A.commit({});
  assert.equal(get('filter'), 'y');
});

test('the trash keeps the newest 500 entries, the trace the newest 600', () => {
  const trash = Array.from({ length: 500 }, (_, i) => entry('e' + i, NOW - i));
  const trace = Array.from({ length: 600 }, (_, i) => ({ id: 't' + i, ts: i, type: 'memo', text: '', refId: '' }));
  const { A, get, commits } = open({ trash, trace, todos: [{ id: 'x', title: '删' }] });

  const traced = plain(A.recordTrace('checkin', '打卡：跑步', 'g'));
  assert.equal(commits(), 0, 'recordTrace does not commit');
  assert.equal(traced.length, 600);
  assert.deepEqual([traced[0].type, traced[0].text, traced[0].refId, traced[1].id, traced[599].id],
    ['checkin', '打卡：跑步', 'g', 't0', 't598']);

  A.deleteTodo('x');
  const kept = get('trash');
  assert.equal(kept.length, 500);
  assert.deepEqual([kept[0].title, kept[1].id, kept[499].id], ['删', 'e0', 'e498']);
});

test('restoring puts the record back once; purging and emptying remove entries', () => {
  const memo = { id: 'm1', title: '便签', body: '', fromOtherClient: { x: 1 } };
  const quote = { id: 'q1', text: '一句', author: '', at: 1 };
  const course = { id: 'c1', name: '历史', period: 2 };
  const trash = [
    entry('em', NOW - DAY, 'memo', memo), entry('eq', NOW - DAY, 'quote', quote),
    entry('ec', NOW - DAY, 'course', course), entry('dup', NOW - DAY, 'todo', { id: 'live', title: 'now' }),
    entry('clash', NOW - DAY, 'todo', { id: 'live', title: 'older', custom: 7 }),
    entry('bad', NOW - DAY, 'mystery', { id: 'z' }), { id: 'empty', kind: 'memo', deletedAt: NOW - DAY },
    entry('nocourseid', NOW - DAY, 'course', { name: 'y' }),
  ];
  const { A, get } = open({ trash, memos: [{ id: 'm0', title: 'old' }], todos: [{ id: 'live', title: 'now' }] });
  const table = [['em', true, false], ['em', false], ['eq', true, false], ['ec', true, false], ['dup', true, false],
    ['clash', true, true], ['bad', false], ['empty', false], ['nocourseid', false], ['missing', false]];
  for (const [id, ok, renamed] of table) {
    const r = A.restoreTrash(id);
    assert.equal(r.ok, ok, id);
    if (ok) assert.equal(r.renamed, renamed, id);
  }

  assert.deepEqual(get('memos'), [memo, { id: 'm0', title: 'old' }]);
  assert.deepEqual(get('userQuotes'), [quote]);
  assert.equal(get('courses').items[0].id, 'c1');
  const [clash, kept] = get('todos');
  assert.deepEqual(kept, { id: 'live', title: 'now' }, 'the same record is not duplicated, the newer one not overwritten');
  assert.notEqual(clash.id, 'live');
  assert.deepEqual({ ...clash, id: 'live' }, { id: 'live', title: 'older', custom: 7 }, 'every member comes back');
  assert.equal(get('todos').length, 2);
  assert.deepEqual(get('trash').map((e) => e.id), ['bad', 'empty', 'nocourseid']);

  assert.equal(A.purgeTrash('empty'), true);
  assert.equal(A.purgeTrash('empty'), false);
  A.commit({ trash: [entry('a', NOW, 'memo'), entry('b', NOW, 'todo'), entry('c', NOW, 'goal')] });
  A.emptyTrash(['memo', 'goal']);
  assert.deepEqual(get('trash').map((e) => e.id), ['b']);
  A.emptyTrash([]);
  assert.deepEqual(get('trash'), []);

  assert.deepEqual(['todo', 'memo', 'countdown', 'birthday', 'goal', 'themeLine', 'quote', 'course', 'x', 'toString']
    .map(A.trashTarget), ['todos', 'memos', 'countdowns', 'birthdays', 'goals', 'themeLines', 'userQuotes', '', '', '']);
});
