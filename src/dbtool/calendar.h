// `dayvex-db calendar`: what the board shows on every day of a year, worked
// out by the installation's own occurrence and selection code, and drawn as
// a year grid of as many months a row as the terminal takes.
#ifndef DAYVEX_DBTOOL_CALENDAR_H_
#define DAYVEX_DBTOOL_CALENDAR_H_

#include <string>
#include <string_view>
#include <vector>

#include "calendar/date.h"
#include "calendar/rules.h"
#include "config/config.h"
#include "holidaydb/record.h"
#include "platform/clock.h"
#include "platform/terminal.h"
#include "swap/select.h"

namespace dayvex {

/// What one run of the selection chooses, and the rotation position the run
/// would save afterwards.
struct DayChoice {
  std::vector<ScreenEntry> screens;  // slot i goes to target i
  float last = 0;
  Choice why = Choice::kHoliday;
};

/// Runs today's selection for one day without touching a file: `last` is the
/// rotation position before the run. Random picks use a fixed seed (the
/// calendar shows only that the pick is random). Throws kSequenceInvalid as
/// the selection does.
DayChoice ScreensOfDay(const Today& today, const YearTables& tables,
                       const HolidayRecord& record1, const Settings& settings,
                       float last);

/// How a day's screens are chosen.
enum class DayKind {
  kHoliday,          // holidays fall on the day
  kRecord1,          // SEQUENCE=0: the database's first record
  kRandom,           // SEQUENCE=1: random from the pool
  kRotation,         // SEQUENCE=2: the rotation's forecast
  kRotationUnknown,  // SEQUENCE=2 on a day the forecast does not reach
  kStop,             // the run would stop with an error
};

struct CalendarDay {
  int month = 0;  // 1..12
  int day = 0;    // 1..31
  DayKind kind = DayKind::kHoliday;
  /// Every holiday of the date that is on, in occurrence-table order.
  std::vector<ScreenEntry> holidays;
  /// The switched-off holidays of the date (never installed).
  std::vector<ScreenEntry> switched_off;
  /// What the run installs: slot i goes to target i; an entry whose `off` is
  /// not 0 leaves its target without a display file. Empty for kRandom,
  /// kRotationUnknown and kStop.
  std::vector<ScreenEntry> installed;
  float last_after = 0;  // kRotation: the position the run saves
  std::string stop;      // kStop: the error line
};

struct CalendarPlan {
  int year = 0;
  float sequence = 0;  // SEQUENCE= as read, for the text
  Sequence mode = Sequence::kRecord1;
  std::vector<std::string> targets;  // the target names in use
  std::vector<ScreenEntry> pool;     // the default screens
  std::vector<CalendarDay> days;     // 1 January .. 31 December
  /// Rotation only: the forecast runs once a day from `forecast_from` on,
  /// starting at `forecast_last`; days before it are kRotationUnknown.
  CivilDate forecast_from;
  float forecast_last = 0;
  bool forecast_reaches = false;  // false: the year is too far off or past
};

/// The rotation forecast covers at most this many years after today.
inline constexpr int kForecastYears = 100;

/// Works out every day of `year` (1..9999, laid out on the Gregorian
/// calendar) for a board with these settings and holiday table (element 0 is
/// record 1, as the loader gives it). `today` is the first day the rotation
/// forecast runs (one run a day, starting at `settings.LAST`).
CalendarPlan PlanYear(const Settings& settings,
                      const std::vector<HolidayRecord>& table, int year,
                      CivilDate today);

/// One piece of a line of output: CP437 text, in colour when `colored`.
struct StyledText {
  std::string text;
  bool colored = false;
  Color color = Color::kLightGrey;
};
using StyledLine = std::vector<StyledText>;

struct CalendarOptions {
  std::size_t target = 0;  // 0-based: the target whose screens are drawn
  bool monday_first = false;
  std::size_t width = 80;  // the terminal grid's columns
};

/// The months a row of the terminal grid holds in `width` columns: three
/// from 87 columns, two from 57 (so two at 80), else one.
std::size_t MonthsPerRow(std::size_t width);

/// The year grid (as many months a row as `options.width` takes, a day as
/// its number and the mark of the screen that `options.target` gets, a
/// blank between days), the legend of the marks and the list of
/// collisions. Holiday days are coloured, collisions more so.
std::vector<StyledLine> FormatCalendar(const CalendarPlan& plan,
                                       const CalendarOptions& options);

/// The days with more than one holiday, in date order: the collisions
/// list of the grid and the page.
std::vector<const CalendarDay*> SharedDays(const CalendarPlan& plan);

/// A collision day's screens in one line: each target and the screen it
/// gets, after `lead` and then ", " between them, then the holidays left out
/// after "; not installed:". `describe` names a screen.
std::string CollisionScreens(const CalendarPlan& plan, const CalendarDay& day,
                             std::string_view lead,
                             std::string (*describe)(const ScreenEntry&));

/// What days without a holiday show, in one sentence.
std::string DefaultDaysText(const CalendarPlan& plan);

/// The lines as plain text, CP437 shown as UTF-8, no escape sequences.
std::string PlainText(const std::vector<StyledLine>& lines);

/// The days of a month and the weekday of a date (0 Sunday to 6 Saturday)
/// in the proleptic Gregorian calendar of std::chrono, for every year the
/// grid can show.
int RealDaysInMonth(int year, int month);
int WeekdayFromSunday(int year, int month, int day);

/// True when a screen is actually installed (its `off` is 0).
inline bool IsShown(const ScreenEntry& e) { return e.off == 0; }

}  // namespace dayvex

#endif  // DAYVEX_DBTOOL_CALENDAR_H_
