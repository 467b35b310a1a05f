#!/usr/bin/env node
// The Islamic, Chinese and equinox-and-solstice rule kinds against
// libraries that share no code with the program (which takes the first two
// from ICU and computes the third by Meeus's periodic terms):
//   Islamic (Umm al-Qura)   moment-hijri's table, 1356..1500 AH (1937..2077)
//   Chinese months          lunar-javascript, cross-checked with date-chinese,
//                           every month and leap month of 1900..2200
//   equinoxes, solstices    lunar-javascript's solar terms, 1900..2200, in
//                           several time zones
// A database of one record per month (and per season and zone) is imported
// with the real dayvex-db, and `dayvex-db dates` of every year gives the
// program's dates. Each difference must be listed in
// calendar-differences.json with its reason; a listed one that no longer
// shows is reported as a note (the program may have been corrected).
//
//   node compare-calendars.js DAYVEX_DB
//
// Exit status 0: no unexplained difference; 1: some (each printed);
// 77: the oracle's node packages are not installed.
// ORACLE_WRITE=FILE writes every difference found, with the reasons known
// so far, to FILE (for updating the list).
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFile, execFileSync } = require('child_process');

function need(name) {
  try {
    return require(require.resolve(name, { paths: [__dirname] }));
  } catch (e) {
    console.log(`SKIP: ${name} is not installed in ${__dirname}` +
                ' (scripts/setup-deps.sh test runs npm ci there)');
    process.exit(77);
  }
}
const { Lunar, LunarYear } = need('lunar-javascript');
const { CalendarChinese } = need('date-chinese');
const hijri = need('moment-hijri');

const dayvexDb = process.argv[2];
const FIRST = 1900, LAST = 2200;
const ZONES = [-300, 0, 120, 480, 540];  // minutes east of UTC
const SEASONS = { 3: '春分', 6: '夏至', 9: '秋分', 12: 'DONG_ZHI' };
const SEASON_NAMES = { 3: 'March equinox', 6: 'June solstice',
                       9: 'September equinox', 12: 'December solstice' };
const pad = n => String(n).padStart(2, '0');
const iso = (y, m, d) => `${y}-${pad(m)}-${pad(d)}`;
const isoOf = date => date.toISOString().slice(0, 10);
const dayMs = 86400000;
const addDays = (isoText, n) =>
  isoOf(new Date(Date.parse(isoText + 'T00:00:00Z') + n * dayMs));

// The database: record 1 a default screen, then one record per question.
const records = [];
for (let m = 1; m <= 12; ++m) records.push([`I${pad(m)}`, 10, m, 1, 0]);
for (let m = 1; m <= 12; ++m) records.push([`C${pad(m)}`, 11, m, 1, 0]);
for (let m = 1; m <= 12; ++m) records.push([`L${pad(m)}`, 11, m, 1, 1]);
for (const m of [3, 6, 9, 12]) {
  for (const z of ZONES) records.push([`S${pad(m)} ${z}`, 12, m, 0, z]);
}
const text = ['"Head"\t"H.ANS"\t0\t4\t*\t0\t0\t0\t0']
  .concat(records.map(([name, kind, m, d, p2]) =>
    `"${name}"\t"X.ANS"\t0\t${kind}\t${m}\t${d}\t0\t${p2}\t0`))
  .join('\n') + '\n';
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'dayvex-calendars-'));
const dat = path.join(work, 'CAL.DAT');
fs.writeFileSync(path.join(work, 'CAL.TXT'), text);
execFileSync(dayvexDb, ['import', path.join(work, 'CAL.TXT'), dat]);

// The program's dates: record name -> sorted dates, over FIRST..LAST.
const program = new Map(records.map(r => [r[0], []]));
function datesOfYears() {
  let next = FIRST;
  const worker = () => new Promise((resolve, reject) => {
    const step = () => {
      if (next > LAST) return resolve();
      const year = next++;
      execFile(dayvexDb, ['dates', dat, String(year)], { encoding: 'utf8' },
               (error, out) => {
                 if (error) return reject(error);
                 for (const line of out.split('\n')) {
                   const m = /^(\d{4}-\d\d-\d\d) +\S+ +(.*?) {2,}X\.ANS/.exec(line);
                   if (m) program.get(m[2]).push(m[1]);
                 }
                 step();
               });
    };
    step();
  });
  const parallel = Math.max(1, Math.min(6, os.cpus().length));
  return Promise.all(Array.from({ length: parallel }, worker));
}

// Differences of one record: the oracle's dates (each with its label, as
// "1452-01" for a month) against the program's within [from, to]. A date of
// either side with none of the other within two days is one-sided.
function compare(calendar, record, oracle, from, to, found) {
  const mine = new Set(program.get(record).filter(d => d >= from && d <= to));
  const theirs = oracle.filter(o => o.date >= from && o.date <= to);
  const matched = new Set();
  for (const o of theirs) {
    if (mine.has(o.date)) { matched.add(o.date); continue; }
    let near = null;
    for (let k = -2; k <= 2 && !near; ++k) {
      const d = addDays(o.date, k);
      if (mine.has(d) && !theirs.some(t => t.date === d)) near = d;
    }
    if (near) matched.add(near);
    found.push({ calendar, record, label: o.label, dayvex: near || 'none',
                 oracle: o.date, detail: o.detail });
  }
  for (const d of mine) {
    if (!matched.has(d)) {
      found.push({ calendar, record, label: '', dayvex: d, oracle: 'none' });
    }
  }
}

function islamic(found) {
  // 1 Muharram 1356 AH to the day before 1 Muharram 1501 AH.
  const start = (y, m) =>
    hijri(`${y}-${pad(m)}-01`, 'iYYYY-iMM-iDD').locale('en').format('YYYY-MM-DD');
  const from = start(1356, 1);
  const to = addDays(start(1500, 12), 28);
  for (let m = 1; m <= 12; ++m) {
    const oracle = [];
    for (let y = 1356; y <= 1500; ++y) {
      oracle.push({ label: `${y}-${pad(m)}`, date: start(y, m) });
    }
    compare('islamic', `I${pad(m)}`, oracle, from, to, found);
  }
}

// date-chinese's month of a Gregorian day: "m" or "m leap", day 1 only.
function dateChineseStart(isoText) {
  const [y, m, d] = isoText.split('-').map(Number);
  const c = new CalendarChinese();
  c.fromGregorian(y, m, d);
  const [, , month, leap, day] = c.get();
  return day === 1 ? `${month}${leap ? ' leap' : ''}` : `day ${day}`;
}

function chinese(found, crossCheck) {
  const from = iso(FIRST, 1, 1), to = iso(LAST, 12, 31);
  for (let m = 1; m <= 12; ++m) {
    const plain = [], leap = [];
    for (let y = FIRST - 1; y <= LAST; ++y) {
      const s = Lunar.fromYmd(y, m, 1).getSolar();
      plain.push({ label: `${y + 2637}-${pad(m)}`,
                   date: iso(s.getYear(), s.getMonth(), s.getDay()) });
      if (LunarYear.fromYear(y).getLeapMonth() === m) {
        const t = Lunar.fromYmd(y, -m, 1).getSolar();
        leap.push({ label: `${y + 2637}-${pad(m)} leap`,
                    date: iso(t.getYear(), t.getMonth(), t.getDay()) });
      }
    }
    for (const [list, isLeap] of [[plain, false], [leap, true]]) {
      for (const o of list) {
        const other = dateChineseStart(o.date);
        if (other !== `${m}${isLeap ? ' leap' : ''}`) {
          crossCheck.push(`${o.label}: lunar-javascript ${o.date}, ` +
                          `date-chinese there: ${other}`);
        }
      }
    }
    compare('chinese', `C${pad(m)}`, plain, from, to, found);
    compare('chinese', `L${pad(m)}`, leap, from, to, found);
  }
}

function seasons(found) {
  const from = iso(FIRST, 1, 1), to = iso(LAST, 12, 31);
  for (const m of [3, 6, 9, 12]) {
    for (const z of ZONES) {
      const oracle = [];
      for (let y = FIRST; y <= LAST; ++y) {
        const s = Lunar.fromYmd(y, 1, 1).getJieQiTable()[SEASONS[m]];
        // lunar-javascript gives the instant in Beijing time, UTC+8.
        const utc = Date.UTC(s.getYear(), s.getMonth() - 1, s.getDay(),
                             s.getHour(), s.getMinute(), s.getSecond()) -
                    480 * 60000;
        const local = new Date(utc + z * 60000);
        const minutes = local.getUTCHours() * 60 + local.getUTCMinutes() +
                        local.getUTCSeconds() / 60;
        const fromMidnight = Math.min(minutes, 1440 - minutes);
        oracle.push({
          label: `${y} ${SEASON_NAMES[m]}`, date: isoOf(local),
          detail: `lunar-javascript: ${local.toISOString().slice(11, 19)} ` +
                  `at UTC${z >= 0 ? '+' : ''}${z / 60}, ` +
                  `${fromMidnight.toFixed(1)} minutes from midnight`,
          fromMidnight });
      }
      compare('season', `S${pad(m)} ${z}`, oracle, from, to, found);
    }
  }
}

(async () => {
  await datesOfYears();
  const found = [], crossCheck = [];
  islamic(found);
  chinese(found, crossCheck);
  seasons(found);
  fs.rmSync(work, { recursive: true, force: true });

  const listFile = path.join(__dirname, 'calendar-differences.json');
  const list = JSON.parse(fs.readFileSync(listFile, 'utf8'));
  const listed = list.differences;
  const key = d => `${d.record}|${d.dayvex}|${d.oracle}`;
  const reasons = new Map(listed.map(d => [key(d), d]));
  let unexplained = 0;
  for (const d of found) {
    const entry = reasons.get(key(d));
    if (entry && (list.reasons[entry.reason] || entry.reason)) continue;
    ++unexplained;
    console.log(`DIFFERENCE ${d.calendar} ${d.record} ${d.label}: dayvex ` +
                `${d.dayvex}, oracle ${d.oracle}` +
                (d.detail ? ` (${d.detail})` : ''));
  }
  const seen = new Set(found.map(key));
  for (const d of listed) {
    if (!seen.has(key(d))) {
      console.log(`note: listed difference no longer found: ${key(d)}`);
    }
  }
  for (const c of crossCheck) {
    console.log(`note: lunar-javascript and date-chinese disagree: ${c}`);
  }
  if (process.env.ORACLE_WRITE) {
    fs.writeFileSync(process.env.ORACLE_WRITE, JSON.stringify({
      differences: found.map(d => ({
        calendar: d.calendar, record: d.record, label: d.label,
        dayvex: d.dayvex, oracle: d.oracle,
        reason: (reasons.get(key(d)) || {}).reason || d.detail || '' })),
    }, null, 1) + '\n');
  }
  const counted = { islamic: 0, chinese: 0, season: 0 };
  for (const d of found) ++counted[d.calendar];
  console.log(`${found.length - unexplained} listed differences found ` +
              `(islamic ${counted.islamic}, chinese ${counted.chinese}, ` +
              `season ${counted.season}); ${unexplained} unexplained`);
  console.log(`${unexplained === 0 ? 1 : 0} passed, ${unexplained === 0 ? 0 : 1} failed`);
  process.exit(unexplained === 0 ? 0 : 1);
})().catch(e => { console.error(e); process.exit(2); });
