const j = require('jalaali-js');
const { CalendarKorean } = require('date-chinese');
let s = '';
s += '// 1 Farvardin (Nowruz) of Solar Hijri years 1279..1579 (1900..2200), by\n// jalaali-js 1.x (Borkowski\'s algorithm; date-holidays uses it for Iran).\nconstexpr Published kNowruz[] = {\n';
const p = [];
for (let jy = 1279; jy <= 1579; jy++) { const g = j.toGregorian(jy, 1, 1); p.push(`{${g.gy}, ${g.gm}, ${g.gd}}`); }
s += '    ' + p.join(', ') + ',\n};\n\n';
const k = new CalendarKorean();
const months = [];
for (let y = 1900; y <= 2100; y++) {
  k.fromGregorian(y, 7, 1);
  const cy = k.cycle, yy = k.year;
  for (let m = 1; m <= 12; m++) for (const leap of [false, true]) {
    k.set(cy, yy, m, leap, 1);
    const g = k.toGregorian();
    k.fromGregorian(g.year, g.month, g.day);
    if (k.month !== m || k.leap !== leap || k.day !== 1) continue;
    months.push({ y, m, leap, g });
  }
}
s += '// The first day of every month of the Korean years that hold 1 July of\n// 1900..2100 (year, month, leap, Gregorian date), by date-chinese 2.x\n// (CalendarKorean: VSOP87 new moons and solar terms, Seoul time).\nstruct KoreanMonth {\n  int year, month;\n  bool leap;\n  Published first;\n};\nconstexpr KoreanMonth kKoreanMonths[] = {\n';
s += months.map(x => `    {${x.y}, ${x.m}, ${x.leap}, {${x.g.year}, ${x.g.month}, ${x.g.day}}},`).join('\n') + '\n};\n';
require('fs').writeFileSync(process.argv[2], s);
