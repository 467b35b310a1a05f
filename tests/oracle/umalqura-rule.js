#!/usr/bin/env node
// Which Umm al-Qura table keeps the calendar's rule: since 1423 AH a month
// begins after its 29th day when, that evening at Mecca, the conjunction
// comes before sunset and the moon sets after the sun; otherwise the month
// has 30 days. For every month of 1424..1500 AH the rule is worked out
// (Meeus's algorithms of the astronomia library: the new moon, the sun's
// and moon's places, sunset at the altitude -0.833 degrees, the moon's
// setting altitude from its parallax) from the previous month's first day
// of each table: moment-hijri's (the table the oracle trusts) and ICU's
// (here node's own ICU, through Intl). Prints how many month starts each
// keeps, and the months on which the two differ.
//
//   node tests/oracle/umalqura-rule.js
//
// Found (node 20, ICU 78): 924 months; moment-hijri keeps the rule in 922,
// ICU in 713, the 211 others being months of 1451..1500 that ICU begins a
// day after the rule (and 1427-6, where the conjunction is at sunset).
// src/calendar/lunar.cc takes 1451..1500 from moment-hijri's table.
'use strict';
const hijri = require(require.resolve('moment-hijri', { paths: [__dirname] }));
const A = require(require.resolve('astronomia', { paths: [__dirname] }));
const { solar, moonposition, sidereal, coord, nutation, deltat, moonphase, julian, base } = A;
const LAT = 21.4225 * Math.PI / 180, LON = 39.8262 * Math.PI / 180;
const fmt = new Intl.DateTimeFormat('en-u-ca-islamic-umalqura', { timeZone: 'UTC', year: 'numeric', month: 'numeric', day: 'numeric' });
function icu(t) { const p = {}; for (const x of fmt.formatToParts(new Date(t))) p[x.type] = x.value; return [parseInt(p.year), parseInt(p.month), parseInt(p.day)]; }
const JD0 = 2440587.5;
function alt(ra, dec, jd) { const H = sidereal.apparent(jd) * 2 * Math.PI / 86400 + LON - ra; return Math.asin(Math.sin(LAT) * Math.sin(dec) + Math.cos(LAT) * Math.cos(dec) * Math.cos(H)); }
function dT(jd) { const y = 2000 + (jd - 2451545) / 365.25; return deltat.deltaT(y) / 86400; }
function sunAlt(jd) { const s = solar.apparentEquatorial(jd + dT(jd)); return alt(s.ra, s.dec, jd); }
function moonAlt(jd) { const jde = jd + dT(jd); const m = moonposition.position(jde); const eps = nutation.meanObliquity(jde); const e = new coord.Ecliptic(m.lon, m.lat).toEquatorial(eps); const par = Math.asin(6378.14 / m.range); return alt(e.ra, e.dec, jd) - (0.7275 * par - 0.5667 * Math.PI / 180); }
// sunset of civil date (UTC days from epoch) at Mecca: search 14:00-17:00 UT
function sunset(day) { let lo = JD0 + day + 13 / 24, hi = JD0 + day + 17 / 24; const h0 = -0.8333 * Math.PI / 180; for (let i = 0; i < 40; i++) { const mid = (lo + hi) / 2; if (sunAlt(mid) > h0) lo = mid; else hi = mid; } return lo; }
// conjunction before jd: nearest new moon
function conj(jd) { const y = 2000 + (jd - 2451545) / 365.25; const jde = moonphase.newMoon(y); return jde - dT(jde); }
function rule(day) { const ss = sunset(day); const c = conj(ss - 1); const c2 = conj(ss + 1); const cc = Math.abs(c - ss) < Math.abs(c2 - ss) ? c : c2; return { ok: cc < ss && moonAlt(ss) > 0, before: (ss - cc) * 24, moon: moonAlt(ss) * 180 / Math.PI }; }
const DAY = 86400000;
const starts = []; // ICU month starts as day numbers
let agreeR = 0, n = 0, icuR = 0, mhR = 0, neither = 0; const rows = [];
for (let t = Date.UTC(2002, 2, 1); t < Date.UTC(2077, 10, 1); t += DAY) { const [y, m, d] = icu(t); if (d === 1) starts.push({ y, m, day: t / DAY }); }
for (let i = 1; i < starts.length; i++) {
  const s = starts[i], p = starts[i - 1];
  if (s.y < 1424) continue;
  const mh = hijri(`${s.y}/${s.m}/1`, 'iYYYY/iM/iD'); const mhDay = Math.round(mh.valueOf() / DAY - mh.utcOffset() / 1440);
  const mhp = hijri(`${p.y}/${p.m}/1`, 'iYYYY/iM/iD'); const mhpDay = Math.round(mhp.valueOf() / DAY - mhp.utcOffset() / 1440);
  if (s.y > 1500) break;
  // rule from each side's own previous start
  const r1 = rule(p.day + 28); const icuPred = p.day + (r1.ok ? 29 : 30);
  const r2 = rule(mhpDay + 28); const mhPred = mhpDay + (r2.ok ? 29 : 30);
  n++;
  if (icuPred === s.day) icuR++;
  if (mhPred === mhDay) mhR++;
  if (s.day !== mhDay) rows.push(`${s.y}-${s.m}: ICU ${new Date(s.day*DAY).toISOString().slice(0,10)} (rule ${icuPred===s.day?'yes':'NO'}) table ${new Date(mhDay*DAY).toISOString().slice(0,10)} (rule ${mhPred===mhDay?'yes':'NO'}); conj ${r1.before.toFixed(1)} h before sunset, moon ${r1.moon.toFixed(2)} deg`);
}
console.log(`months 1424-1500: ${n}; ICU follows the rule in ${icuR}, moment-hijri in ${mhR}`);
console.log(rows.join('\n'));
