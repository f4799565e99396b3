// uses: KS_UTIL, KS_ACTIONS_BASE
// Write operations on the course timetable: its courses, each fitted to the day's periods,
// and its term and layout settings. Publishes KS_ACTIONS_COURSES.
(function () {
  'use strict';

  var COURSES_MAX = 100;
  var TERM_WEEKS_MAX = 40;
  var PERIODS_PER_DAY_MAX = 20;
  var PERIOD_MAX = 12;

  var isPlainObject = KS_UTIL.isPlainObject, text = KS_UTIL.text;
  var B = KS_ACTIONS_BASE;
  var payload = B.payload, trimmed = B.trimmed, asPatch = B.asPatch, overlay = B.overlay,
    withId = B.withId, findById = B.findById, withoutRecord = B.withoutRecord, clamp = B.clamp,
    uid = B.uid, commit = B.commit, trashWith = B.trashWith, trashEntry = B.trashEntry;

  // ---- courses ----

  function defaultCourseTable() {
    return {
      startDate: '', totalWeeks: 20, items: [], tableName: '', grade: '', gradeYear: 0,
      periodsPerDay: 12, skipHolidays: false,
    };
  }

  function atLeastOne(v) {
    var n = Number(v);
    return n >= 1 ? Math.floor(n) : 1;
  }

  function weekdayOf(v) {
    var n = Number(v);
    return Number.isFinite(n) ? clamp(Math.round(n), 1, 7) : 1;
  }

  var COURSE_TEXT_KEYS = ['id', 'name', 'teacher', 'room', 'weeks', 'color'];

  function readCourseItem(item) {
    var out = overlay({ id: '', name: '', teacher: '', room: '', weekday: 1, period: 1, span: 1, weeks: '', color: '' }, item);
    COURSE_TEXT_KEYS.forEach(function (key) { out[key] = text(item[key]); });
    out.weekday = weekdayOf(item.weekday);
    out.period = Math.min(atLeastOne(item.period), PERIOD_MAX);
    out.span = Math.min(atLeastOne(item.span), PERIOD_MAX);
    return out;
  }

  function readPeriodsPerDay(v) {
    var n = Number(v);
    if (!(n >= 1)) return 12;
    return Math.min(Math.floor(n), PERIODS_PER_DAY_MAX);
  }

  // The stored table read by the layout's rules; keys other clients added are kept.
  function courseTable() {
    var stored = payload().courses;
    if (!isPlainObject(stored)) return defaultCourseTable();
    var weeks = Number(stored.totalWeeks);
    var gradeYear = Number(stored.gradeYear);
    return overlay(overlay(defaultCourseTable(), stored), {
      startDate: text(stored.startDate),
      totalWeeks: weeks >= 1 && weeks <= TERM_WEEKS_MAX ? Math.floor(weeks) : 20,
      items: (Array.isArray(stored.items) ? stored.items : []).filter(isPlainObject).map(readCourseItem),
      tableName: text(stored.tableName),
      grade: text(stored.grade),
      gradeYear: Number.isFinite(gradeYear) ? clamp(Math.round(gradeYear), 0, 12) : 0,
      periodsPerDay: readPeriodsPerDay(stored.periodsPerDay),
      skipHolidays: stored.skipHolidays === true,
    });
  }

  // A course as written: it must start and end within the day's last usable period.
  function normalizeCourseItem(input) {
    var src = asPatch(input);
    var last = Math.min(courseTable().periodsPerDay, PERIOD_MAX);
    var period = Math.min(atLeastOne(src.period), last);
    var span = Math.min(atLeastOne(src.span), last - period + 1);
    var out = readCourseItem(src);
    COURSE_TEXT_KEYS.forEach(function (key) { out[key] = trimmed(src[key]); });
    out.id = out.id || uid();
    out.period = period;
    out.span = span;
    return out;
  }

  function commitCourses(table, extra) {
    commit(overlay({ courses: table }, extra || {}));
  }

  function addCourse(item) {
    var course = normalizeCourseItem(item);
    var table = courseTable();
    if (!course.name || table.items.length >= COURSES_MAX) return null;
    table.items = table.items.concat([course]);
    commitCourses(table);
    return course;
  }

  function updateCourse(item) {
    var src = asPatch(item);
    if (!trimmed(src.id) || !trimmed(src.name)) return;
    var course = normalizeCourseItem(src);
    var table = courseTable();
    if (!table.items.some(withId(course.id))) return;
    table.items = table.items.map(function (c) { return withId(course.id)(c) ? overlay(c, course) : c; });
    commitCourses(table);
  }

  function deleteCourse(id) {
    var table = courseTable();
    var course = findById(table.items, id);
    if (!course) return;
    table.items = withoutRecord(table.items, course);
    commitCourses(table, { trash: trashWith([trashEntry('course', course.name, course)]) });
  }

  // Each course gets its own trash entry; the last course ends up first.
  function clearCourses() {
    var table = courseTable();
    if (!table.items.length) return;
    var entries = table.items.map(function (c) { return trashEntry('course', c.name, c); }).reverse();
    table.items = [];
    commitCourses(table, { trash: trashWith(entries) });
  }

  function setCourseTerm(patch) {
    var p = asPatch(patch);
    var table = courseTable();
    if (typeof p.startDate === 'string') table.startDate = p.startDate.trim();
    if (typeof p.totalWeeks === 'number' && p.totalWeeks >= 1 && p.totalWeeks <= TERM_WEEKS_MAX) {
      table.totalWeeks = Math.floor(p.totalWeeks);
    }
    commitCourses(table);
  }

  function setCourseConfig(patch) {
    var p = asPatch(patch);
    var table = courseTable();
    if (typeof p.tableName === 'string') table.tableName = p.tableName;
    if (typeof p.grade === 'string') table.grade = p.grade;
    if (typeof p.gradeYear === 'number' && Number.isFinite(p.gradeYear)) {
      table.gradeYear = clamp(Math.round(p.gradeYear), 0, 12);
    }
    if (typeof p.periodsPerDay === 'number' && p.periodsPerDay >= 1 && p.periodsPerDay <= PERIODS_PER_DAY_MAX) {
      table.periodsPerDay = Math.floor(p.periodsPerDay);
    }
    if (typeof p.skipHolidays === 'boolean') table.skipHolidays = p.skipHolidays;
    commitCourses(table);
  }

  window.KS_ACTIONS_COURSES = {
    COURSES_MAX: COURSES_MAX,
    courseTable: courseTable,
    defaultCourseTable: defaultCourseTable,
    normalizeCourseItem: normalizeCourseItem,
    addCourse: addCourse,
    updateCourse: updateCourse,
    deleteCourse: deleteCourse,
    clearCourses: clearCourses,
    setCourseTerm: setCourseTerm,
    setCourseConfig: setCourseConfig,
  };
})();
