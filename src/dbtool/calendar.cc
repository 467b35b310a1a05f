// A year of the board's screens: every day run through the selection, then
// drawn as a grid with a legend.
#include "dbtool/calendar.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <map>

#include "base/error.h"
#include "dbtool/describe.h"
#include "formats/cp437.h"
#include "platform/dos_name.h"
#include "platform/random.h"
#include "swap/select.h"

namespace dayvex {
namespace {

// A day is two digits and its mark, with a blank before the next day.
constexpr std::size_t kCellWidth = 4;
// Seven cells of four columns less the blank after the last one: 27 columns.
constexpr std::size_t kMonthWidth = 7 * kCellWidth - 1;
constexpr std::size_t kMonthGap = 3;
// 62 symbols. None of them is one of the five special marks below, so a letter or digit in the
// grid stands for a screen file and nothing else.
constexpr std::string_view kMarks =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr char kMoreScreens = '+';
constexpr char kNoScreen = '-';
constexpr char kRandomMark = '?';
constexpr char kUnknownMark = '.';
constexpr char kStopMark = '!';

constexpr Color kHolidayColor = Color::kYellow;
constexpr Color kCollisionColor = Color::kLightRed;
constexpr Color kSharedColor = Color::kLightMagenta;
constexpr Color kStopColor = Color::kRed;

// Strictly earlier: equal dates give false, which is why PlanYear counts today itself as a day the
// forecast covers.
bool Before(const CivilDate& a, const CivilDate& b) {
  if (a.year != b.year) return a.year < b.year;
  if (a.month != b.month) return a.month < b.month;
  return a.day < b.day;
}

// The occurrences of a year by date: index month * 32 + day.
std::vector<std::vector<const HolidayOccurrence*>> ByDate(
    const YearTables& tables) {
  // Months and days count from 1, so the highest index is 12 * 32 + 31 = 415, the last of 416
  // slots; 25 December is slot 409. The slots hold pointers into `tables.occurrences`, so `tables`
  // must outlive the result and stay unchanged.
  std::vector<std::vector<const HolidayOccurrence*>> by_date(13 * 32);
  for (const HolidayOccurrence& o : tables.occurrences) {
    // A date outside these ranges would index the wrong slot or run past the end, so such an
    // occurrence is left out.
    if (o.month >= 1 && o.month <= 12 && o.day >= 1 && o.day <= 31) {
      by_date[static_cast<std::size_t>(o.month * 32 + o.day)].push_back(&o);
    }
  }
  return by_date;
}

// A database text for the terminal: trailing blanks and NULs cut, control
// bytes (which could be terminal escapes) shown as dots.
std::string CleanField(std::string_view cp437) {
  std::string text(StripTrailingBlanks(cp437));
  // The tail may mix NULs and blanks in any order, so both are cut in one loop.
  while (!text.empty() && (text.back() == '\0' || text.back() == ' ')) {
    text.pop_back();
  }
  for (char& c : text) {
    // Through unsigned char, because CP437 bytes from 128 up would be negative where char is
    // signed and would wrongly count as control bytes.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) c = '.';
  }
  return text;
}

// The identity of a screen file in MarkTable: names that differ in ASCII case or trailing blanks
// share one mark.
std::string ScreenKey(const ScreenEntry& e) {
  return ToUpperAscii(StripTrailingBlanks(e.screenFile));
}

std::string StopText(const Error& e) {
  std::string line = "dayvex would stop with error " +
                     std::to_string(static_cast<int>(e.code()));
  std::string message = MessageLine(e.code(), e.detail());
  if (!message.empty()) line += ": " + message;
  return line;
}

// Text already as wide as `width` comes back whole; it is never cut.
std::string RightPad(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// Pads on the left only, with an odd spare column left over on the right: "2024" in 87 columns
// gets (87 - 4) / 2 = 41 blanks.
std::string Centered(const std::string& text, std::size_t width) {
  std::size_t left = text.size() < width ? (width - text.size()) / 2 : 0;
  return std::string(left, ' ') + text;
}

// Works back across pieces: one that held nothing but blanks is dropped and the piece before it is
// trimmed next. A blank line ends up with no pieces at all.
void TrimLine(StyledLine& line) {
  while (!line.empty()) {
    std::string& last = line.back().text;
    while (!last.empty() && last.back() == ' ') last.pop_back();
    if (!last.empty()) break;
    line.pop_back();
  }
}

StyledLine Plain(std::string text) {
  StyledLine line{{std::move(text)}};
  TrimLine(line);
  return line;
}

// `text` in lines of at most 80 columns, broken at blanks: the first line
// indented by `indent`, the others by `hang`.
std::vector<StyledLine> Wrapped(const std::string& text, std::size_t indent,
                                std::size_t hang) {
  constexpr std::size_t kWidth = 80;
  std::vector<StyledLine> lines;
  std::string line(indent, ' ');
  std::size_t start = 0;
  bool first_word = true;
  // Two blanks in a row yield an empty word, which still adds its one blank, so runs of blanks
  // inside a line survive. The legend and the collision list rely on this for their columns.
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(start, end - start);
    const bool fits =
        line.size() + (first_word ? 0 : 1) + word.size() <= kWidth;
    // The first word of a line is placed even when it does not fit. A word is never split, and an
    // overlong one does not leave an empty line before it.
    if (!first_word && !fits) {
      lines.push_back(Plain(line));
      line = std::string(hang, ' ');
      first_word = true;
    }
    line += (first_word ? "" : " ") + word;
    first_word = false;
    start = end + 1;
  }
  lines.push_back(Plain(line));
  return lines;
}

std::string Describe(const ScreenEntry& e) {
  return CleanField(e.name) + " (" + CleanField(e.screenFile) + ")";
}

// The marks of one target: a symbol per screen file in order of first
// appearance, with the names seen with it.
struct MarkTable {
  struct Mark {
    char symbol;
    std::string file;
    std::vector<std::string> names;
  };
  // The value is a position in `marks`, not a pointer, so it stays valid when the vector grows.
  std::map<std::string, std::size_t> index;  // screen key -> marks
  std::vector<Mark> marks;

  // Symbols are handed out in the order the grid is drawn, which is by week row across the months
  // side by side. The first week of February can therefore get its letters before the second week
  // of January, and another grid width can change which letter a file gets.
  char SymbolFor(const ScreenEntry& e) {
    std::string key = ScreenKey(e);
    auto [it, added] = index.emplace(key, marks.size());
    if (added) {
      // The 63rd file and those after it share '+', but each still has its own entry in `marks`
      // and so its own legend line.
      char symbol =
          marks.size() < kMarks.size() ? kMarks[marks.size()] : kMoreScreens;
      marks.push_back({symbol, CleanField(e.screenFile), {}});
    }
    // Taken after the push_back above, which may move the vector's elements.
    Mark& mark = marks[it->second];
    std::string name = CleanField(e.name);
    // Several holidays can use one screen file; each name is kept once, in the order first seen.
    if (std::find(mark.names.begin(), mark.names.end(), name) ==
        mark.names.end()) {
      mark.names.push_back(name);
    }
    return mark.symbol;
  }
};

// Random, unknown and stop days return before the mark table is touched, so they add no screen to
// the legend. The other kinds go by what is installed for the target.
char DayMark(const CalendarDay& day, std::size_t target, MarkTable& marks) {
  switch (day.kind) {
    case DayKind::kRandom:
      return kRandomMark;
    case DayKind::kRotationUnknown:
      return kUnknownMark;
    case DayKind::kStop:
      return kStopMark;
    default:
      break;
  }
  // A day can install fewer screens than there are targets, so the index is checked before the
  // entry is read.
  if (target >= day.installed.size() || !IsShown(day.installed[target])) {
    return kNoScreen;
  }
  return marks.SymbolFor(day.installed[target]);
}

// Counts the switched-on holidays that cannot all have a target: with two targets, two holidays on
// a day are no collision and three are.
bool IsCollision(const CalendarDay& day, std::size_t targets) {
  return day.holidays.size() > targets;
}

}  // namespace

// Follows the Gregorian leap rule through <chrono>: February has 29 days in 2024 and 28 in 1900.
// `month` must be 1 to 12.
int RealDaysInMonth(int year, int month) {
  using namespace std::chrono;
  return static_cast<int>(static_cast<unsigned>(
      year_month_day_last(
          std::chrono::year(year),
          month_day_last(std::chrono::month(static_cast<unsigned>(month))))
          .day()));
}

// 0 for Sunday to 6 for Saturday; 1 January 2024, a Monday, gives 1.
int WeekdayFromSunday(int year, int month, int day) {
  using namespace std::chrono;
  return static_cast<int>(
      std::chrono::weekday(
          sys_days(std::chrono::year(year) / static_cast<int>(month) /
                   static_cast<int>(day)))
          .c_encoding());
}

DayChoice ScreensOfDay(const Today& today, const YearTables& tables,
                       const HolidayRecord& record1, const Settings& settings,
                       float last) {
  // Works on a copy, so the caller's LAST stays as it was. The caller carries the rotation from
  // day to day through `last` and the returned value.
  Settings run = settings;
  run.LAST = last;
  Random random;
  Selection selection =
      SelectTodayScreens({today, tables, record1}, run, random, 0);
  // When the selection reports no new position, the one passed in is handed back, so a caller can
  // assign the result without checking why the screens were chosen.
  return {std::move(selection.screens), selection.last.value_or(last),
          selection.choice};
}

namespace {

// The rotation position on 1 January of `year`: one run a day from today
// to the end of the year before, each run starting where the one before
// left the rotation.
float RotationAtYearStart(const Settings& settings,
                          const std::vector<HolidayRecord>& table,
                          const HolidayRecord& record1, int year,
                          CivilDate today) {
  float last = settings.LAST;
  // Does not run when `year` is today's year, so the result is then LAST as configured. For today
  // 15 November 2024 and year 2026 it runs 15 November to 31 December 2024, then all of 2025.
  for (int y = today.year; y < year; ++y) {
    // Built anew for each year passed, because the occurrences depend on the year, and with them
    // which days are left to the rotation.
    const YearTables tables = BuildOccurrences(table, y);
    for (int m = y == today.year ? today.month : 1; m <= 12; ++m) {
      int first = y == today.year && m == today.month ? today.day : 1;
      for (int d = first; d <= RealDaysInMonth(y, m); ++d) {
        last = ScreensOfDay(MakeToday(y, m, d), tables, record1, settings, last)
                   .last;
      }
    }
  }
  return last;
}

// What every day of the planned year is worked out from.
struct YearInputs {
  // References only: what they name must outlive the planning loop in PlanYear. `by_date` in turn
  // points into `tables`.
  const Settings& settings;
  const YearTables& tables;
  const HolidayRecord& record1;
  const std::vector<std::vector<const HolidayOccurrence*>>& by_date;
};

// The holidays of the day's date: those that are on, and those switched
// off.
void AddHolidays(const YearInputs& in, CalendarDay& day) {
  for (const HolidayOccurrence* o :
       in.by_date[static_cast<std::size_t>(day.month * 32 + day.day)]) {
    ScreenEntry e{o->name, o->screenFile, o->off};
    (o->off == 0 ? day.holidays : day.switched_off).push_back(e);
  }
}

// What the selection chose for the day. A rotation day the forecast
// reaches (`known`) moves the rotation position `last` on.
void TakeChoice(DayChoice choice, bool known, CalendarDay& day, float& last) {
  switch (choice.why) {
    case Choice::kHoliday:
    case Choice::kRecord1:
      day.kind = choice.why == Choice::kHoliday ? DayKind::kHoliday
                                                : DayKind::kRecord1;
      day.installed = std::move(choice.screens);
      break;
    case Choice::kRandom:
      // The screens drawn in this trial are dropped: the real run makes its own draw, so the plan
      // shows '?' rather than a guess.
      day.kind = DayKind::kRandom;
      break;
    case Choice::kRotation:
      // `last` is left alone here, so days before today do not use up rotation steps and the
      // forecast starts from LAST on today's date.
      if (!known) {
        day.kind = DayKind::kRotationUnknown;
        break;
      }
      day.kind = DayKind::kRotation;
      day.installed = std::move(choice.screens);
      // `last` is the caller's variable, so the next day planned starts from this position.
      last = choice.last;
      day.last_after = last;
      break;
  }
}

CalendarDay PlanDay(const YearInputs& in, CivilDate date, bool known,
                    float& last) {
  CalendarDay day;
  day.month = date.month;
  day.day = date.day;
  // Done before the selection runs, so a day on which dayvex would stop still lists its holidays.
  AddHolidays(in, day);
  try {
    TakeChoice(ScreensOfDay(MakeToday(date.year, date.month, date.day),
                            in.tables, in.record1, in.settings, last),
               known, day, last);
  } catch (const Error& e) {
    // A failed day is recorded and the year goes on. `last` changes only after the selection has
    // succeeded, so the next day starts from the same position.
    day.kind = DayKind::kStop;
    day.stop = StopText(e);
  }
  return day;
}

}  // namespace

CalendarPlan PlanYear(const Settings& settings,
                      const std::vector<HolidayRecord>& table, int year,
                      CivilDate today) {
  CalendarPlan plan;
  plan.year = year;
  plan.sequence = settings.SEQUENCE;
  plan.mode = settings.sequence;
  plan.targets = settings.targets;
  // An empty table gives a default record, since front() on an empty vector is undefined.
  const HolidayRecord record1 = table.empty() ? HolidayRecord{} : table.front();

  const bool rotation = settings.sequence == Sequence::kRotation;
  plan.forecast_from = today;
  plan.forecast_last = settings.LAST;
  // The forecast replays each day from today, so a past year cannot be reached, and kForecastYears
  // bounds the work for a distant one.
  plan.forecast_reaches =
      rotation && year >= today.year && year - today.year <= kForecastYears;
  float last = plan.forecast_reaches
                   ? RotationAtYearStart(settings, table, record1, year, today)
                   : settings.LAST;

  const YearTables tables = BuildOccurrences(table, year);
  plan.pool = tables.pool;
  const auto by_date = ByDate(tables);
  const YearInputs in{settings, tables, record1, by_date};
  // Must run in date order with no day left out: `last` passes from one day to the next, and
  // AddGrid finds the months by their first days in `plan.days`.
  for (int m = 1; m <= 12; ++m) {
    for (int d = 1; d <= RealDaysInMonth(year, m); ++d) {
      // For today 15 November, the 14th is unknown and the 15th is known. In a later year within
      // reach all days are known.
      const bool known = plan.forecast_reaches && !Before({year, m, d}, today);
      plan.days.push_back(PlanDay(in, {year, m, d}, known, last));
    }
  }
  return plan;
}

std::string DefaultDaysText(const CalendarPlan& plan) {
  const std::string sequence = "SEQUENCE=" + BareNumberText(plan.sequence);
  if (plan.mode == Sequence::kRecord1) {
    return ("Days without a holiday: " + sequence +
            " installs the database's first record.");
  } else if (plan.mode == Sequence::kRandom) {
    std::string files;
    for (const ScreenEntry& e : plan.pool) {
      files += " " + CleanField(e.screenFile);
    }
    return ("Days without a holiday: " + sequence +
            ", random from the pool of " + std::to_string(plan.pool.size()) +
            " default screen(s):" + files);
  } else if (plan.mode == Sequence::kRotation) {
    std::string from =
        IsoDate(plan.forecast_from.year, plan.forecast_from.month,
                plan.forecast_from.day);
    if (plan.forecast_reaches) {
      return ("Days without a holiday: " + sequence +
              ", the rotation's forecast: one run a day from " + from +
              ", starting at LAST=" + BareNumberText(plan.forecast_last) + ".");
    } else if (plan.year < plan.forecast_from.year) {
      return ("Days without a holiday: " + sequence +
              ", the rotation; the year is before today (" + from +
              "), so its positions are not known.");
    } else {
      // The year is today's or later here, so distance alone has kept the forecast from reaching
      // it.
      return ("Days without a holiday: " + sequence +
              ", the rotation; the year is more than " +
              std::to_string(kForecastYears) + " years after today (" + from +
              "), too far to forecast.");
    }
  } else {
    return ("Days without a holiday: " + sequence +
            " is not 0, 1 or 2: dayvex stops with error 250.");
  }
}

// The pointers lead into `plan.days`, so the plan must outlive them and stay unchanged.
std::vector<const CalendarDay*> SharedDays(const CalendarPlan& plan) {
  std::vector<const CalendarDay*> shared;
  for (const CalendarDay& day : plan.days) {
    if (day.holidays.size() > 1) shared.push_back(&day);
  }
  return shared;
}

// Takes `day.installed` to have no more entries than `plan.targets`, since it pairs them by index.
// `lead` is written before the first target only, and not at all when nothing is installed.
std::string CollisionScreens(const CalendarPlan& plan, const CalendarDay& day,
                             std::string_view lead,
                             std::string (*describe)(const ScreenEntry&)) {
  std::string line;
  for (std::size_t i = 0; i < day.installed.size(); ++i) {
    line += std::string(i ? ", " : lead) + plan.targets[i] + ": " +
            describe(day.installed[i]);
  }
  if (day.holidays.size() > day.installed.size()) {
    line += "; not installed:";
    // Starting at installed.size() takes the holidays to be listed in the order they are
    // installed: with two screens installed and three holidays, holidays[2] is the one left out.
    for (std::size_t i = day.installed.size(); i < day.holidays.size(); ++i) {
      line += std::string(i > day.installed.size() ? ", " : " ") +
              describe(day.holidays[i]);
    }
  }
  return line;
}

std::size_t MonthsPerRow(std::size_t width) {
  for (std::size_t months = 3; months > 1; --months) {
    // Three months need 3 * 27 + 2 * 3 = 87 columns and two need 57, so an 80-column terminal gets
    // two. Below 57 it is one, even if that does not fit.
    if (months * kMonthWidth + (months - 1) * kMonthGap <= width) return months;
  }
  return 1;
}

namespace {

// The marks the grid used that are not screens, for the legend.
struct UsedMarks {
  // Set by DayCell while the grid is drawn, so the legend explains just the marks that appear.
  bool no_screen = false;
  bool random = false;
  bool unknown = false;
  bool stop = false;
};

// The week rows of a month: the day in each column, 0 for none.
std::vector<std::array<int, 7>> WeekRows(int year, int month,
                                         bool monday_first) {
  // Adding 7 before the subtraction keeps the value from going negative: with weeks from Monday, a
  // month that starts on Sunday gives (0 + 7 - 1) % 7 = 6, the last column.
  int column =
      (WeekdayFromSunday(year, month, 1) + 7 - (monday_first ? 1 : 0)) % 7;
  std::vector<std::array<int, 7>> rows(1);
  for (int d = 1; d <= RealDaysInMonth(year, month); ++d) {
    // Checked before a day is placed, not after, so a month that ends in the last column gets no
    // empty row: February 2026, in weeks from Sunday, fills exactly four.
    if (column == 7) {
      rows.push_back({});
      column = 0;
    }
    rows.back()[static_cast<std::size_t>(column++)] = d;
  }
  return rows;
}

// A day's cell ("10D"), coloured by what the day holds.
StyledText DayCell(const CalendarDay& day, std::size_t target,
                   std::size_t targets, MarkTable& marks, UsedMarks& used) {
  const char mark = DayMark(day, target, marks);
  used.no_screen |= mark == kNoScreen;
  used.random |= mark == kRandomMark;
  used.unknown |= mark == kUnknownMark;
  used.stop |= mark == kStopMark;
  char cell[8];
  // Always three characters for days 1 to 31, the same width as the blanks AddMonthRow writes for
  // an empty cell; the columns line up because of this.
  std::snprintf(cell, sizeof cell, "%2d%c", day.day, mark);
  StyledText piece{cell};
  // The first match wins: a stop outranks a collision, a collision outranks holidays that all have
  // a target, and those outrank a single holiday.
  if (day.kind == DayKind::kStop) {
    piece.colored = true;
    piece.color = kStopColor;
  } else if (IsCollision(day, targets)) {
    piece.colored = true;
    piece.color = kCollisionColor;
  } else if (day.holidays.size() > 1) {
    piece.colored = true;
    piece.color = kSharedColor;
  } else if (day.kind == DayKind::kHoliday) {
    piece.colored = true;
    piece.color = kHolidayColor;
  }
  return piece;
}

// One row of months side by side: titles, weekday heads and the weeks.
void AddMonthRow(const CalendarPlan& plan, const CalendarOptions& options,
                 int first_month, int months,
                 const std::array<std::size_t, 13>& month_start,
                 MarkTable& marks, UsedMarks& used,
                 std::vector<StyledLine>& out) {
  static constexpr std::array<const char*, 7> kDayNames = {
      "Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"};
  std::string header;
  for (std::size_t i = 0; i < 7; ++i) {
    // The last name gets no padding, like the last cell of a week; column_width below brings the
    // header to the month's full width.
    header += RightPad(kDayNames[(i + (options.monday_first ? 1 : 0)) % 7],
                       i < 6 ? kCellWidth : 0);
  }
  const auto column_width = [&](int k) {
    return kMonthWidth + (k + 1 < months ? kMonthGap : 0);
  };
  std::string titles, headers;
  // Three entries are enough because MonthsPerRow never returns more than 3.
  std::array<std::vector<std::array<int, 7>>, 3> weeks;
  std::size_t rows = 0;
  for (int k = 0; k < months; ++k) {
    const int month = first_month + k;
    titles +=
        RightPad(Centered(MonthText(month), kMonthWidth), column_width(k));
    headers += RightPad(header, column_width(k));
    weeks[static_cast<std::size_t>(k)] =
        WeekRows(plan.year, month, options.monday_first);
    // The longest month sets the height; the shorter ones beside it are filled with blank cells so
    // that the columns to their right stay in place.
    rows = std::max(rows, weeks[static_cast<std::size_t>(k)].size());
  }
  out.push_back(Plain(titles));
  out.push_back(Plain(headers));
  for (std::size_t row = 0; row < rows; ++row) {
    StyledLine line;
    // Gathers uncoloured cells and blanks into one piece until a coloured cell interrupts them.
    std::string pending;
    for (int k = 0; k < months; ++k) {
      const auto& month_weeks = weeks[static_cast<std::size_t>(k)];
      const std::size_t month = static_cast<std::size_t>(first_month + k);
      for (std::size_t column = 0; column < 7; ++column) {
        if (column > 0) pending += ' ';
        const int d = row < month_weeks.size() ? month_weeks[row][column] : 0;
        if (d == 0) {
          pending += "   ";
          continue;
        }
        const CalendarDay& day =
            plan.days[month_start[month] + static_cast<std::size_t>(d - 1)];
        StyledText piece =
            DayCell(day, options.target, plan.targets.size(), marks, used);
        if (piece.colored) {
          // The text waiting from the left has to go out before the coloured cell, or the cells
          // would change order.
          if (!pending.empty()) line.push_back({pending});
          pending.clear();
          line.push_back(piece);
        } else {
          pending += piece.text;
        }
      }
      if (k + 1 < months) pending += std::string(kMonthGap, ' ');
    }
    if (!pending.empty()) line.push_back({pending});
    TrimLine(line);
    out.push_back(line);
  }
  out.push_back({});
}

// The year's title and its months, as many a row as the width takes.
void AddGrid(const CalendarPlan& plan, const CalendarOptions& options,
             MarkTable& marks, UsedMarks& used, std::vector<StyledLine>& out) {
  // Index of each month's first day in plan.days.
  std::array<std::size_t, 13> month_start{};
  for (std::size_t i = 0, m = 0; i < plan.days.size(); ++i) {
    // Relies on the days being in order from 1 January: the third day numbered 1 is 1 March, index
    // 60 in a leap year. Slot 0 is unused, so months index directly.
    if (plan.days[i].day == 1) month_start[++m] = i;
  }
  const auto months = static_cast<int>(MonthsPerRow(options.width));
  const std::size_t width = static_cast<std::size_t>(months) * kMonthWidth +
                            static_cast<std::size_t>(months - 1) * kMonthGap;
  out.push_back(Plain(Centered(std::to_string(plan.year), width)));
  out.push_back({});
  for (int first = 1; first <= 12; first += months) {
    AddMonthRow(plan, options, first, std::min(months, 13 - first), month_start,
                marks, used, out);
  }
}

// What the marks stand for, and what days without a holiday show.
void AddLegend(const CalendarPlan& plan, const CalendarOptions& options,
               const MarkTable& marks, const UsedMarks& used,
               std::vector<StyledLine>& out) {
  const std::size_t target = options.target;
  const std::size_t targets = plan.targets.size();
  // The target counts from 0 here and from 1 in the printed line; an index past the last target is
  // shown without a name.
  std::string who = target < targets ? " (" + plan.targets[target] + ")" : "";
  out.push_back(Plain("Target " + std::to_string(target + 1) + who + " of " +
                      std::to_string(targets) + "; weeks start on " +
                      (options.monday_first ? "Monday." : "Sunday.")));
  for (const MarkTable::Mark& mark : marks.marks) {
    std::string names;
    for (const std::string& name : mark.names) {
      names += (names.empty() ? "" : ", ") + name;
    }
    // Symbol, two blanks and a 13-column file name make 16, and the indent of 2 brings the names
    // to column 18, the hang given for further lines. An 8.3 name is at most 12 characters, which
    // leaves a blank before the names.
    for (StyledLine& line : Wrapped(std::string(1, mark.symbol) + "  " +
                                        RightPad(mark.file, 13) + names,
                                    2, 18)) {
      out.push_back(std::move(line));
    }
  }
  // With exactly 62 files each has its own symbol and '+' is not used.
  if (marks.marks.size() > kMarks.size()) {
    out.push_back(Plain("  +  one of the screens after the first " +
                        std::to_string(kMarks.size())));
  }
  if (used.no_screen) {
    out.push_back(Plain("  -  no display file for this target"));
  }
  if (used.random) out.push_back(Plain("  ?  random from the pool"));
  if (used.unknown) {
    out.push_back(
        Plain("  .  the rotation's position on this day is not known"));
  }
  if (used.stop) out.push_back(Plain("  !  dayvex would stop with an error"));
  for (StyledLine& line : Wrapped(DefaultDaysText(plan), 0, 2)) {
    out.push_back(std::move(line));
  }
}

// Every day with more than one holiday: what each target gets and what is
// left out.
void AddCollisions(const CalendarPlan& plan, std::vector<StyledLine>& out) {
  const std::vector<const CalendarDay*> shared = SharedDays(plan);
  // Without shared days the section is left out, heading included.
  if (shared.empty()) return;
  out.push_back({});
  out.push_back(Plain("Collisions: " + std::to_string(shared.size()) +
                      " day(s) with more than one holiday, for " +
                      std::to_string(plan.targets.size()) + " target(s)"));
  // Lists all shared days, even those whose holidays all have a target, so it covers more days
  // than the grid's collision colour marks.
  for (const CalendarDay* day : shared) {
    const std::string line = IsoDate(plan.year, day->month, day->day) + " " +
                             CollisionScreens(plan, *day, " ", Describe);
    // The hang of 14 is the indent of 2, a ten-character date and two blanks, one added here and
    // one from `lead`, so further lines start under the first target.
    for (StyledLine& wrapped : Wrapped(line, 2, 14)) {
      out.push_back(std::move(wrapped));
    }
  }
}

}  // namespace

std::vector<StyledLine> FormatCalendar(const CalendarPlan& plan,
                                       const CalendarOptions& options) {
  std::vector<StyledLine> out;
  MarkTable marks;
  UsedMarks used;
  // Has to come before the legend: drawing the grid is what fills `marks` and `used`.
  AddGrid(plan, options, marks, used, out);
  AddLegend(plan, options, marks, used, out);
  AddCollisions(plan, out);
  return out;
}

std::string PlainText(const std::vector<StyledLine>& lines) {
  std::string out;
  for (const StyledLine& line : lines) {
    // Colours are dropped here. The conversion comes after the layout because padding and wrapping
    // count bytes, and a CP437 character is one byte while its UTF-8 form may be several.
    for (const StyledText& piece : line) out += Cp437TextToUtf8(piece.text);
    out += "\n";
  }
  return out;
}

}  // namespace dayvex
