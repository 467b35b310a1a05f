#!/usr/bin/env node
// How many of date-holidays' public holidays of a year (every country, the
// national holidays) the rule kinds of DAYVEX.DAT can express: with the
// four kinds of the original design (fixed date, weekday of a month, the
// fourteen movable columns, default screen) and with every kind there is
// now (5 Easter, 6 Orthodox Easter, 7 weekday near a date, 8 Julian,
// 9 Hebrew, 10 Islamic, 11 Chinese, 12 equinox or solstice, 13 Persian,
// 14 Korean, 15 solar term; the revised Bengali calendar's days are
// fixed dates).
//
//   node scripts/holiday-coverage.js [YEAR] [--check DAYVEX_DB]
//
// Each holiday is classed by its date-holidays rule. "By date rule" counts
// a holiday when a kind expresses the rule's date, leaving aside the
// observed-day clause ("and if sunday then next monday"); substitute days
// count with the holiday they stand in for. "Strictly" counts neither a
// substitute day nor a holiday moved by a weekday condition, as no kind has
// a condition. With --check, every rule is written as a record, dayvex-db
// dates it, and a holiday counts only when that date is date-holidays'.
// Needs the oracle's packages: scripts/setup-deps.sh test (npm ci in
// tests/oracle).
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const { Holidays, encode, recordLine } = require('./holiday-rules.js');

const args = process.argv.slice(2);
let dayvexDb = null;
const checkAt = args.indexOf('--check');
if (checkAt >= 0) {
  dayvexDb = path.resolve(args[checkAt + 1]);
  args.splice(checkAt, 2);
}
const year = Number(args[0] || 2027);

const entries = [];
const failed = [];
const countries = Object.keys(new Holidays().getCountries());
for (const cc of countries) {
  let list;
  try {
    list = new Holidays(cc).getHolidays(year);
  } catch (e) {
    failed.push(cc);
    continue;
  }
  for (const h of list) {
    if (h.type !== 'public') continue;
    const e = encode(h.rule);
    entries.push({ cc, date: h.date.slice(0, 10), rule: h.rule,
                   substitute: !!h.substitute, ...e });
  }
}

// The kinds' dates of every rule, by dayvex-db: one record per holiday.
if (dayvexDb) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'coverage-'));
  try {
    const lines = ['"Default" D.ANS 0 4 *'];
    entries.forEach((e, i) => {
      if (e.words) lines.push(recordLine(`R${i}`, 'R.ANS', e.words));
    });
    fs.writeFileSync(path.join(dir, 'ALL.TXT'), lines.join('\n') + '\n');
    execFileSync(dayvexDb, ['import', 'ALL.TXT', 'ALL.DAT', '--force'],
                 { cwd: dir, stdio: ['ignore', 'ignore', 'inherit'] });
    const out = execFileSync(dayvexDb, ['dates', 'ALL.DAT', String(year)],
                             { cwd: dir, encoding: 'utf8', maxBuffer: 1 << 26 });
    const dates = new Map();
    for (const line of out.split('\n')) {
      const m = /^(\d{4}-\d\d-\d\d) +\S+ +R(\d+) /.exec(line);
      if (!m) continue;
      const i = Number(m[2]);
      if (!dates.has(i)) dates.set(i, []);
      dates.get(i).push(m[1]);
    }
    entries.forEach((e, i) => { e.checked = (dates.get(i) || []).includes(e.date); });
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

const total = entries.length;
const share = n => `${n} of ${total} (${(100 * n / total).toFixed(1)}%)`;
const count = f => entries.filter(f).length;
console.log(`date-holidays ${require(require.resolve('date-holidays/package.json',
    { paths: [path.join(__dirname, '..', 'tests', 'oracle')] })).version}: ` +
    `${total} public holidays in ${year} in ${countries.length - failed.length} ` +
    `of ${countries.length} countries` +
    (failed.length ? ` (failed to compute: ${failed.join(' ')})` : ''));
console.log(`By date rule:  before (kinds 1-4) ${share(count(e => e.words && e.before))}; ` +
            `after (kinds 1-15) ${share(count(e => e.words))}`);
// date-holidays gives some holidays for one year only ("2027-10-28"
// Deepavali, Matariki): dates announced year by year, which no rule
// expresses. They are holidays of the year and stay in the count; the
// share without them is shown too. ("only in some years" are not such:
// Ethiopia's feasts of its own calendar, written as two Julian rules for
// alternate years, fall every year.)
const oneYear = count(e => e.why === 'one year only');
console.log(`Without the ${oneYear} holidays given for one year only: ` +
            `${count(e => e.words)} of ${total - oneYear} ` +
            `(${(100 * count(e => e.words) / (total - oneYear)).toFixed(1)}%)`);
const strict = e => e.words && e.strict && !e.substitute;
console.log(`Strictly:      before ${share(count(e => strict(e) && e.before))}; ` +
            `after ${share(count(strict))}`);
if (dayvexDb) {
  console.log(`Dated by dayvex-db as date-holidays dates them: ` +
              `${share(count(e => e.checked))} ` +
              `(before: ${share(count(e => e.checked && e.before))})`);
}
// What no kind expresses, by what it is.
const why = new Map();
for (const e of entries) {
  const reason = !e.words ? e.why : (!strict(e) ? (e.substitute ? 'substitute day' : 'moved by a weekday condition') : null);
  if (reason) why.set(reason, (why.get(reason) || 0) + 1);
}
console.log('Not expressed:');
for (const [reason, n] of [...why].sort((a, b) => b[1] - a[1])) {
  console.log(`  ${String(n).padStart(4)}  ${reason}`);
}
if (dayvexDb) {
  const wrong = entries.filter(e => e.words && strict(e) && !e.checked);
  console.log(`Expressed but dated otherwise by dayvex-db: ${wrong.length}`);
  for (const e of wrong.slice(0, 40)) {
    console.log(`  ${e.cc} ${e.date} ${e.rule}`);
  }
}
