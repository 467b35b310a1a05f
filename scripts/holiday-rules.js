// Turns date-holidays' rule texts into the rule words of DAYVEX.DAT.
// Shared by scripts/holiday-coverage.js and scripts/draft-pack.js; the
// library is the one the oracle test installs in tests/oracle (npm ci).
'use strict';
const path = require('path');

const oracleDir = path.join(__dirname, '..', 'tests', 'oracle');

function requireOracle(name) {
  try {
    return require(require.resolve(name, { paths: [oracleDir] }));
  } catch (e) {
    console.error(`${name} is not installed: run scripts/setup-deps.sh test ` +
                  `(npm ci in tests/oracle)`);
    process.exit(77);
  }
}

const Holidays = requireOracle('date-holidays');
const parserFile = path.join(
    path.dirname(require.resolve('date-holidays-parser/package.json',
                                 { paths: [oracleDir] })),
    'lib', 'Parser.cjs');
const ParserModule = require(parserFile);
const Parser = ParserModule.default || ParserModule.Parser || ParserModule;

// Weekday numbers of the database: 1 Friday ... 7 Thursday.
const WEEKDAY = { friday: 1, saturday: 2, sunday: 3, monday: 4, tuesday: 5,
                  wednesday: 6, thursday: 7 };
// JavaScript's getDay() (0 Sunday) to the database's number.
const FROM_JS_DAY = [3, 4, 5, 6, 7, 1, 2];
// The feasts of the fourteen movable columns that kinds 1-4 have: days
// from Easter, and the Hebrew dates (date-holidays' month numbers).
const EASTER_COLUMNS = new Set([-47, -46, -7, -3, -2, 0, 35, 39, 49, 56]);
const HEBREW_COLUMNS = new Set(['15/1', '1/7', '10/7', '25/9']);
// date-holidays' Hebrew months (1 Nisan .. 11 Shvat, 12 "AdarII", 13
// "Adar") to the database's (12 Adar or Adar II, 13 Adar I). Its table
// holds the same month under both names in common years; in leap years
// "AdarII" is the first Adar and "Adar" the second.
const HEBREW_MONTH = { 12: 13, 13: 12 };

function mod7(n) { return ((n % 7) + 7) % 7; }

// The rule words { kind, month, day, param1, param2, reserved } of one
// rule text, and whether kinds 1-4 could write it too. Returns
// { words, before, strict, why }: `words` null when no kind expresses the
// date rule (`why` says what it is); `strict` false when the holiday
// moves by a weekday condition or is a substitute day.
function encode(ruleText) {
  let tokens;
  try {
    tokens = new Parser().parse(ruleText);
  } catch (e) {
    return { words: null, why: 'unparsed' };
  }
  if (!tokens || !tokens.length) return { words: null, why: 'unparsed' };
  const result = { words: null, before: false, strict: true, why: '' };
  const base = tokens[0];
  let extra = 0;          // days added by later weekday steps
  let weekday = null;     // weekday of the date found so far, when known
  let words = null;
  const modifiers = tokens.slice(1);
  let i = 1;
  switch (base.fn) {
    case 'gregorian':
      if (base.year) return { words: null, why: 'one year only' };
      words = { kind: 1, month: base.month, day: base.day, param1: 0,
                param2: 0, reserved: 0 };
      result.before = true;
      break;
    case 'easter':
      if (base.type === 'orthodox') {
        words = { kind: 6, month: 0, day: 0, param1: base.offset };
      } else {
        words = { kind: 5, month: 0, day: 0, param1: base.offset };
        result.before = EASTER_COLUMNS.has(base.offset);
        result.column = result.before;
      }
      break;
    case 'julian':
      if (base.year) return { words: null, why: 'one year only' };
      words = { kind: 8, month: base.month, day: base.day, param1: 0 };
      break;
    case 'hebrew':
      if (base.year) return { words: null, why: 'one year only' };
      words = { kind: 9, month: HEBREW_MONTH[base.month] || base.month,
                day: base.day, param1: 0 };
      result.before = HEBREW_COLUMNS.has(`${base.day}/${base.month}`);
      result.column = result.before;
      break;
    case 'islamic':
      if (base.year) return { words: null, why: 'one year only' };
      words = { kind: 10, month: base.month, day: base.day, param1: 0 };
      break;
    case 'chinese':
      if (base.solarterm !== undefined) {
        // "chinese 5-01 solarterm": day 1 of solar term 5, counted as
        // date-chinese counts them (term t at ((t + 20) mod 24) x 15
        // degrees: 5 Qingming at 15), in China's time (UTC+8).
        words = { kind: 15, month: ((base.solarterm + 20) % 24) * 15, day: 0,
                  param1: base.day - 1, param2: 480 };
        break;
      }
      if (base.year) return { words: null, why: 'one year only' };
      words = { kind: 11, month: base.month, day: base.day, param1: 0,
                param2: base.leapMonth ? 1 : 0 };
      break;
    case 'jalaali':
      if (base.year) return { words: null, why: 'one year only' };
      words = { kind: 13, month: base.month, day: base.day, param1: 0 };
      break;
    case 'korean':
      if (base.year) return { words: null, why: 'one year only' };
      words = { kind: 14, month: base.month, day: base.day, param1: 0,
                param2: base.leapMonth ? 1 : 0 };
      break;
    case 'bengali-revised': {
      // The revised Bengali calendar of Bangladesh has been fixed to the
      // Gregorian one since its 2019 revision (Boishakh to Ashwin 31 days,
      // Kartik to Magh and Chaitra 30, Falgun 29, or 30 when it holds 29
      // February): each of its days is one Gregorian date, a fixed-date
      // record. Before the revision (years to 2019) some dates lay a day
      // earlier.
      if (base.year) return { words: null, why: 'one year only' };
      const lengths = [31, 31, 31, 31, 31, 31, 30, 30, 30, 30, 29, 30];
      if (base.month < 1 || base.month > 12 || base.day < 1 ||
          base.day > lengths[base.month - 1]) {
        return { words: null, why: 'bengali-revised calendar' };
      }
      let n = base.day - 1;
      for (let m = 1; m < base.month; ++m) n += lengths[m - 1];
      // Day n after 14 April of a common year (1 Boishakh); days after
      // Falgun's 29th fall on the same dates in leap years, the day that
      // 29 February adds being Falgun's 30th.
      const date = new Date(Date.UTC(2021, 3, 14 + n));
      words = { kind: 1, month: date.getUTCMonth() + 1, day: date.getUTCDate(),
                param1: 0, param2: 0, reserved: 0 };
      result.before = true;
      break;
    }
    case 'vietnamese':
      return { words: null, why: `${base.fn} lunisolar calendar` };
    case 'equinox': {
      // "march equinox in +09:00": the zone in minutes east of UTC.
      const zone = /^([+-])(\d\d):(\d\d)$/.exec(base.timezone || '');
      if (!zone) return { words: null, why: 'equinox in a named time zone' };
      const minutes = (zone[1] === '-' ? -1 : 1) * (60 * Number(zone[2]) + Number(zone[3]));
      const month = { march: 3, june: 6, september: 9, december: 12 }[base.season];
      words = { kind: 12, month, day: 0, param1: 0, param2: minutes };
      break;
    }
    default:
      return { words: null, why: `${base.fn} calendar` };
  }
  // "chinese 01-0-00", day 0 of a month: the day before its first.
  if (words.kind >= 9 && words.kind <= 14 && words.kind !== 12 && words.day === 0) {
    words.day = 1;
    words.param1 -= 1;
  }
  // Weekday steps: "monday before 05-25", "3rd sunday after 06-01",
  // "tuesday after 1st monday in July", "1 day before ...".
  for (; i < tokens.length && tokens[i].rule === 'dateDir'; ++i) {
    const step = tokens[i];
    const before = step.direction === 'before' || step.direction === 'previous';
    if (step.weekday === 'day') {
      extra += before ? -step.count : step.count;
      if (weekday !== null) weekday = mod7(weekday - 1 + (before ? -step.count : step.count)) + 1;
      continue;
    }
    const target = WEEKDAY[step.weekday];
    if (words.kind === 1 && weekday === null && extra === 0) {
      // The first step from a Gregorian date: kind 7.
      const relation = before ? 1 : step.direction === 'next' ? 3 : 4;
      words = { kind: 7, month: words.month, day: words.day, param1: target,
                param2: relation, reserved: 7 * (step.count - 1) * (before ? -1 : 1) };
      weekday = target;
      continue;
    }
    if (weekday === null) {
      return { words: null, why: 'weekday step from a movable date' };
    }
    // From a date of known weekday the step is a fixed number of days.
    let days;
    if (before) {
      days = -(mod7(weekday - target) || 7) - 7 * (step.count - 1);
    } else if (step.direction === 'next') {
      days = (mod7(target - weekday) || 7) + 7 * (step.count - 1);
    } else {
      days = mod7(target - weekday) + 7 * (step.count - 1);
    }
    extra += days;
    weekday = target;
  }
  if (extra !== 0) {
    if (words.kind === 7) words.reserved += extra;
    else if (words.kind === 1) words.param1 += extra;
    else words.param1 += extra;
    if (words.kind === 5) {
      result.before = EASTER_COLUMNS.has(words.param1);
    }
    if (words.kind >= 9 && words.kind !== 12 && words.kind !== 15) {
      result.before = false;
    }
  }
  if (words.kind === 7) {
    result.before = expressibleByWeekdayOfMonth(words);
    words = weekdayOfMonth(words);
  }
  for (; i < tokens.length; ++i) {
    const t = tokens[i];
    if (t.modifier === 'substitutes' || t.rule === 'dateIfThen' ||
        t.rule === 'weekday' || t.rule === 'ruleIfHoliday' ||
        t.rule === 'bridge') {
      // An observed-day move, a substitute day, "not on sunday", or a move
      // off another holiday: kinds give the holiday's own date only.
      if (t.modifier === 'substitutes' || t.rule !== 'dateIfThen' ||
          !tokens.slice(1, i).some(x => x.modifier === 'and')) {
        result.strict = false;
      }
    } else if (t.rule === 'year') {
      return { words: null, why: 'only in some years' };
    } else if (t.rule === 'dateDir') {
      return { words: null, why: 'weekday step after a condition' };
    }
  }
  result.words = words;
  return result;
}

// True when a weekday-relative rule (kind 7) equals one n-th or last
// weekday of a month with an offset (kind 2) in every year: the window of
// seven days it picks from lies in one month's reach without crossing
// back over New Year.
function expressibleByWeekdayOfMonth(w) {
  // First day of the seven-day window the weekday is taken from.
  const first = { 1: w.day - 7, 2: w.day - 6, 3: w.day + 1, 4: w.day }[w.param2];
  if (first >= 1) return true;
  return w.month > 1;  // from the last weekday of the month before
}

// "3rd monday in January" and "monday before 06-01" as kind 2 (the n-th or
// last weekday of a month), the form the demo database uses; other
// weekday-relative rules stay kind 7.
function weekdayOfMonth(w) {
  if (w.param2 === 4 && w.day === 1 && w.reserved >= 0) {
    const weeks = Math.min(3, Math.floor(w.reserved / 7));
    const days = w.reserved - 7 * weeks;
    // The n-th such weekday, then the days added after it.
    return { kind: 2, month: w.month, day: w.param1,
             param1: weeks + 1, param2: days, reserved: 0 };
  }
  if (w.param2 === 1 && w.day === 1 && w.month > 1 && w.reserved === 0) {
    return { kind: 2, month: w.month - 1, day: w.param1, param1: 5,
             param2: 0, reserved: 0 };
  }
  return w;
}

// The text form's record line of a pack holiday.
function recordLine(name, screen, words) {
  const q = s => '"' + s.replace(/\\/g, '\\\\').replace(/"/g, '\\"') + '"';
  const f = [words.kind, words.month || 0, words.day || 0, words.param1 || 0,
             words.param2 || 0, words.reserved || 0];
  return `${q(name)}\t${screen}\t0\t${f.join('\t')}`;
}

module.exports = { Holidays, encode, recordLine, WEEKDAY, FROM_JS_DAY };
