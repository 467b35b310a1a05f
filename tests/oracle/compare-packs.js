#!/usr/bin/env node
// The packs' dates against date-holidays, an independent holiday library:
// for every pack and every year from FIRST to LAST, the dates that
// `dayvex-db pack show CC YEAR` prints and the public holidays that
// date-holidays gives must be the same, save the differences that
// differences.json lists with their reasons.
//
//   node compare-packs.js DAYVEX_DB PACK_DIR [FIRST LAST]
//
// Exit status 0: no unexplained difference; 1: some (each printed);
// 77: date-holidays is not installed (run scripts/setup-deps.sh test).
// ORACLE_VERBOSE=1 also names each Islamic date the Umm al-Qura table
// disagrees with.
'use strict';
const fs = require('fs');
const path = require('path');
const { execFile, execFileSync } = require('child_process');
const os = require('os');

let Holidays;
try {
  Holidays = require(require.resolve('date-holidays', { paths: [__dirname] }));
} catch (e) {
  console.log('SKIP: date-holidays is not installed in ' + __dirname +
              ' (scripts/setup-deps.sh test runs npm ci there)');
  process.exit(77);
}

// Where date-holidays' own Islamic or Chinese calendar and the pack
// disagree, two more sources decide: the Umm al-Qura table (moment-hijri,
// 1356-1500 AH) and lunar-javascript's Chinese calendar.
const { Solar } = require(require.resolve('lunar-javascript', { paths: [__dirname] }));
// And for the Korean calendar, date-chinese's own (date-holidays' copy of
// it parts from it after 2057); for the Persian one, jalaali-js.
const { CalendarKorean } = require(require.resolve('date-chinese', { paths: [__dirname] }));
const jalaali = require(require.resolve('jalaali-js', { paths: [__dirname] }));

const [dayvexDb, packDir, firstText, lastText] = process.argv.slice(2);
const first = Number(firstText || 2000);
const last = Number(lastText || 2100);
const known = JSON.parse(
    fs.readFileSync(path.join(__dirname, 'differences.json'), 'utf8'));

// What `dayvex-db pack show CC YEAR` printed, for every pack and year: run
// a few at a time before the comparison.
const shown = new Map();
function showAll(codes, from, to) {
  const jobs = [];
  for (const cc of codes) {
    for (let year = from; year <= to; ++year) jobs.push([cc, year]);
  }
  let next = 0;
  const worker = () => new Promise((resolve, reject) => {
    const step = () => {
      if (next >= jobs.length) return resolve();
      const [cc, year] = jobs[next++];
      execFile(dayvexDb, ['pack', 'show', cc, String(year)], { encoding: 'utf8' },
               (error, out) => {
                 if (error) return reject(error);
                 shown.set(`${cc} ${year}`, out);
                 step();
               });
    };
    step();
  });
  const parallel = Math.max(1, Math.min(6, os.cpus().length));
  return Promise.all(Array.from({ length: parallel }, worker));
}

// "2027-03-29  Monday     Easter Monday    EASTERMO.ANS"
function packDates(cc, year) {
  const out = shown.get(`${cc} ${year}`) ||
              execFileSync(dayvexDb, ['pack', 'show', cc, String(year)],
                           { encoding: 'utf8' });
  const lines = out.split('\n').slice(1).filter(l => l.trim());
  return lines.map(line => {
    const m = /^(\d{4}-\d\d-\d\d) +\S+ +(.*?) {2,}\S+/.exec(line);
    if (!m) return { date: 'no date', name: line.replace(/^no date +/, '').replace(/ {2,}\S+.*$/, '') };
    return { date: m[1], name: m[2] };
  });
}

function oracleDates(hd, year) {
  return hd.getHolidays(year).filter(h => h.type === 'public').map(h => ({
    date: h.date.slice(0, 10), name: h.name, substitute: !!h.substitute,
    rule: h.rule }));
}

// The rule words of each holiday of a pack file, by name.
function packRules(file) {
  const rules = new Map();
  let source = null;
  for (const line of fs.readFileSync(file, 'utf8').split('\n')) {
    const c = /^# date-holidays [A-Z]{2}: "(.*)"/.exec(line);
    if (c) source = c[1];
    const m = /^"((?:[^"\\]|\\.)*)"\s+\S+\s+(-?\d+)\s+(-?\d+)\s+(-?\d+)\s+(-?\d+)\s+(-?\d+)\s+(-?\d+)/.exec(line);
    if (!m) continue;
    const [off, kind, month, day, param1, param2] = m.slice(2).map(Number);
    rules.set(m[1].replace(/\\(.)/g, '$1'),
              { off, kind, month, day, param1, param2, source });
    source = null;
  }
  return rules;
}

function addDays(date, days) {
  const d = new Date(date + 'T00:00:00Z');
  d.setUTCDate(d.getUTCDate() + days);
  return d.toISOString().slice(0, 10);
}

// What the third source says of a pack date of the Islamic, Chinese,
// Persian or Korean kind: true (it agrees), false (it disagrees), null (it
// has no date).
function thirdSource(rule, date) {
  const day = addDays(date, -rule.param1);
  if (rule.kind === 10) return hijriVerdicts.get(`${day} ${rule.month} ${rule.day}`);
  if (rule.kind === 11) {
    const [y, m, d] = day.split('-').map(Number);
    const lunar = Solar.fromYmd(y, m, d).getLunar();
    const leap = lunar.getMonth() < 0;
    return Math.abs(lunar.getMonth()) === rule.month && lunar.getDay() === rule.day &&
           leap === (rule.param2 === 1);
  }
  if (rule.kind === 13) {
    const [y, m, d] = day.split('-').map(Number);
    const j = jalaali.toJalaali(y, m, d);
    return j.jm === rule.month && j.jd === rule.day;
  }
  if (rule.kind === 14) {
    const [y, m, d] = day.split('-').map(Number);
    const k = new CalendarKorean();
    k.fromGregorian(y, m, d);
    return k.month === rule.month && k.day === rule.day && k.leap === (rule.param2 === 1);
  }
  return null;
}

// Names as the two sides write them: the pack's are cut at 30 bytes, in
// ASCII.
function sameName(packName, oracleName) {
  const ascii = oracleName.normalize('NFD').replace(/[\u0300-\u036f]/g, '')
      .replace(/[\u2018\u2019]/g, "'").replace(/[^\x20-\x7e]/g, '');
  return ascii.slice(0, 30).trim() === packName.trim();
}

function explained(cc, side, entry, year) {
  for (const k of known.differences) {
    if (k.country !== '*' && !k.country.split(',').includes(cc)) continue;
    if (k.side !== side && k.side !== 'both') continue;
    if (k.substitute !== undefined && k.substitute !== !!entry.substitute) continue;
    if (k.name && !new RegExp(k.name).test(entry.name)) continue;
    if (k.rule && !(entry.rule && new RegExp(k.rule).test(entry.rule))) continue;
    if (k.years && (year < k.years[0] || year > k.years[1])) continue;
    if (k.dates && !k.dates.includes(entry.date)) continue;
    k.used = (k.used || 0) + 1;
    return k;
  }
  return null;
}

// The Islamic dates of the packs, judged by the Umm al-Qura table in a
// process of its own (see hijri-dates.js).
const hijriVerdicts = new Map();
function judgeHijriDates(cc, rules, first, last) {
  const asked = [];
  for (let year = first; year <= last; ++year) {
    for (const o of packDates(cc, year)) {
      const rule = rules.get(o.name);
      if (rule && rule.kind === 10 && o.date !== 'no date') {
        asked.push([addDays(o.date, -rule.param1), rule.month, rule.day]);
      }
    }
  }
  if (!asked.length) return;
  const verdicts = JSON.parse(execFileSync(
      process.execPath, [path.join(__dirname, 'hijri-dates.js')],
      { input: JSON.stringify(asked), encoding: 'utf8' }));
  asked.forEach(([date, month, day], i) =>
    hijriVerdicts.set(`${date} ${month} ${day}`, verdicts[i]));
}

const packs = fs.readdirSync(packDir).filter(f => /^[A-Z]{2}\.txt$/.test(f))
                  .map(f => f.slice(0, 2)).sort();
async function main() {
  await showAll(packs, first, last);
  let unexplained = 0;
  let compared = 0;
  let explainedCount = 0;
  const decided = { agree: 0, against: [] };
  let observedDays = 0;
  for (const cc of packs) {
    const hd = new Holidays(cc, { languages: ['en'] });
    const rules = packRules(path.join(packDir, cc + '.txt'));
    judgeHijriDates(cc, rules, first, last);
    for (let year = first; year <= last; ++year) {
      const ours = packDates(cc, year);
      const theirs = oracleDates(hd, year);
      compared += ours.length;
      // Multisets of dates, paired by date and name first, then by date.
      const left = theirs.slice();
      let onlyOurs = [];
      const unpaired = [];
      for (const o of ours) {
        const rule = rules.get(o.name);
        const i = left.findIndex(t => t.date === o.date &&
                                      (sameName(o.name, t.name) || (rule && rule.source === t.rule)));
        if (i >= 0) left.splice(i, 1); else unpaired.push(o);
      }
      for (const o of unpaired) {
        const i = left.findIndex(t => t.date === o.date);
        if (i >= 0) left.splice(i, 1); else onlyOurs.push(o);
      }
      // An Islamic, Chinese, Persian or Korean date the third source
      // confirms: the oracle's date of the same holiday is its own
      // calendar's.
      onlyOurs = onlyOurs.filter(o => {
        const rule = rules.get(o.name);
        if (!rule || ![10, 11, 13, 14].includes(rule.kind)) return true;
        const verdict = thirdSource(rule, o.date);
        if (verdict === null) return true;
        if (!verdict) {
          decided.against.push(`${cc} ${o.date} ${o.name}`);
          return true;
        }
        ++decided.agree;
        const i = left.findIndex(t => (sameName(o.name, t.name) || rule.source === t.rule) &&
                                      Math.abs(Date.parse(t.date) - Date.parse(o.date)) <= 3 * 86400000);
        if (i >= 0) left.splice(i, 1);
        return false;
      });
      // Observed days: date-holidays gives a holiday again on a weekday when
      // it falls on a weekend ("and if sunday then next monday",
      // "substitutes"); no rule kind expresses that, and the pack has the
      // holiday on its own date.
      const sources = new Set(ours.map(o => (rules.get(o.name) || {}).source));
      const observed = left.filter(t => (t.substitute || / and if |^substitutes /.test(t.rule)) &&
                                        sources.has(t.rule.replace(/^substitutes /, '')));
      observedDays += observed.length;
      const rest = left.filter(t => !observed.includes(t));
      for (const [side, list] of [['pack', onlyOurs], ['oracle', rest]]) {
        for (const entry of list) {
          if (explained(cc, side, entry, year)) { ++explainedCount; continue; }
          ++unexplained;
          console.log(`${cc} ${year}: only in the ${side === 'pack' ? 'pack' : 'date-holidays'}: ` +
                      `${entry.date} ${entry.name}` + (entry.rule ? ` (${entry.rule})` : ''));
        }
      }
    }
  }
  for (const k of known.differences) {
    if (!k.used) console.log(`note: listed difference never seen: ${JSON.stringify(k)}`);
  }
  if (process.env.ORACLE_VERBOSE) for (const a of decided.against) console.log(`against the Umm al-Qura table: ${a}`);
  console.log(`${packs.length} packs, ${first}-${last}: ${compared} pack dates compared, ` +
              `${observedDays} observed days left out, ${explainedCount} listed differences, ${decided.agree} lunar-calendar ` +
              `dates where date-holidays differs and the Umm al-Qura table, ` +
              `lunar-javascript or date-chinese confirms the pack (${decided.against.length} where the table disagrees with the pack, listed), ${unexplained} unexplained`);
  process.exit(unexplained ? 1 : 0);
}

main().catch(error => {
  console.log(String(error.stack || error));
  process.exit(1);
});
