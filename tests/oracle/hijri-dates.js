#!/usr/bin/env node
// Reads [[date, month, day], ...] as JSON on standard input and prints for
// each whether the Umm al-Qura table of moment-hijri gives that Gregorian
// date that Hijri month and day: true, false, or null outside its table
// (1356-1500 AH). A process of its own: moment-hijri changes the moment
// library that date-holidays uses as well.
'use strict';
const hijri = require(require.resolve('moment-hijri', { paths: [__dirname] }));
const asked = JSON.parse(require('fs').readFileSync(0, 'utf8'));
console.log(JSON.stringify(asked.map(([date, month, day]) => {
  const h = hijri(date, 'YYYY-MM-DD');
  if (!(h.iYear() >= 1356 && h.iYear() <= 1500)) return null;
  return h.iMonth() + 1 === month && h.iDate() === day;
})));
