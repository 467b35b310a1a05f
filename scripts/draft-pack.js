#!/usr/bin/env node
// Prints a draft pack for one country: its national public holidays from
// date-holidays, each as a record of the text form with the rule it
// mirrors in a comment. A draft to be read and edited by hand, not a pack:
// names, screens and sources want checking.
//
//   node scripts/draft-pack.js CC [YEAR]     (YEAR: the year looked at, 2027)
'use strict';
const { Holidays, encode, recordLine } = require('./holiday-rules.js');

const SCREENS = [
  [/new year.s eve/i, 'NEWYREVE.ANS'], [/new year/i, 'NEWYEAR.ANS'],
  [/epiphany/i, 'EPIPHANY.ANS'], [/good friday/i, 'GOODFRI.ANS'],
  [/maundy|holy thursday/i, 'MAUNDYTH.ANS'], [/easter monday/i, 'EASTERMO.ANS'],
  [/easter saturday|holy saturday/i, 'EASTERSA.ANS'],
  [/easter/i, 'EASTER.ANS'], [/ascension/i, 'ASCENSIO.ANS'],
  [/whit monday|pentecost monday/i, 'WHITMON.ANS'],
  [/pentecost|whit/i, 'PENTECST.ANS'], [/corpus christi/i, 'CORPUSCH.ANS'],
  [/assumption/i, 'ASSUMPTN.ANS'], [/all saints/i, 'ALLSAINT.ANS'],
  [/christmas eve/i, 'XMASEVE.ANS'], [/boxing|st\.? stephen|second day of christmas|2nd day of christmas/i, 'BOXINGDY.ANS'],
  [/christmas/i, 'XMAS.ANS'], [/labou?r|may day|workers/i, 'LABOURDY.ANS'],
  [/independence/i, 'INDEPEND.ANS'], [/national/i, 'NATIONAL.ANS'],
];

function screenFor(name) {
  for (const [re, file] of SCREENS) if (re.test(name)) return file;
  const letters = name.toUpperCase().replace(/[^A-Z]/g, '');
  return letters.slice(0, 8) + '.ANS';
}

function ascii(text) {
  return text.normalize('NFD').replace(/[\u0300-\u036f]/g, '')
      .replace(/[\u2018\u2019]/g, "'").replace(/[\u201c\u201d]/g, '"')
      .replace(/[^\x20-\x7e]/g, '');
}

const [cc, yearText] = process.argv.slice(2);
const year = Number(yearText || 2027);
const local = new Holidays(cc);
const english = new Holidays(cc, { languages: ['en'] });
const country = english.getCountries('en')[cc];
const seen = new Set();
const lines = [];
const localNames = new Map(local.getHolidays(year).map(h => [h.rule + '|' + h.date, h.name]));
for (const h of english.getHolidays(year)) {
  if (h.type !== 'public' || h.substitute || seen.has(h.rule)) continue;
  seen.add(h.rule);
  const e = encode(h.rule);
  const name = ascii(h.name).slice(0, 30);
  lines.push(`# date-holidays ${cc}: "${h.rule}" (${localNames.get(h.rule + '|' + h.date) || h.name})`);
  if (!e.words) {
    lines.push(`# NOT EXPRESSIBLE (${e.why}): ${name} on ${h.date.slice(0, 10)}`);
    continue;
  }
  lines.push(recordLine(name, screenFor(name), e.words));
}
console.log(`# ${cc}: ${country}. Public holidays of the whole country.`);
console.log(`# country: ${country}`);
console.log(lines.join('\n'));
