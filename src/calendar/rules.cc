// Turning database records into this year's holiday occurrences.
#include "calendar/rules.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <optional>

#include "calendar/calendars.h"
#include "calendar/date.h"
#include "calendar/easter.h"
#include "calendar/lunar.h"
#include "calendar/movable.h"

namespace dayvex {
namespace {

HolidayOccurrence MakeOccurrence(const HolidayRecord& record, int month,
                                 int day) {
  return {ClampToInt16(month), ClampToInt16(day), record.name,
          record.screenFile, record.off};
}

// True when an occurrence on `date` is wanted: every one, or those of the
// one day asked for.
bool Wanted(const std::optional<MonthDay>& only, MonthDay date) {
  return !only || *only == date;
}

// A computed date as an occurrence stores it, each part clamped to int16.
MonthDay StoredDate(int month, int day) {
  return {ClampToInt16(month), ClampToInt16(day)};
}

// Where the occurrences go: all of them, or those of one day only. A date
// that is not wanted costs a comparison: the record's texts are copied only
// for an occurrence that is kept.
class OccurrenceSink {
 public:
  OccurrenceSink(std::vector<HolidayOccurrence>& out,
                 std::optional<MonthDay> only)
      : out_(out), only_(only.value_or(MonthDay{})), all_(!only) {}
  bool Wants(MonthDay date) const { return all_ || date == only_; }
  void Add(const HolidayRecord& record, MonthDay date) {
    if (Wants(date)) Keep(record, date);
  }
  void Add(const HolidayRecord& record, int month, int day) {
    Add(record, StoredDate(month, day));
  }
  // Adds the occurrence whatever its date (one that `Wants`).
  void Keep(const HolidayRecord& record, MonthDay date) {
    out_.push_back(
        {date.month, date.day, record.name, record.screenFile, record.off});
  }

 private:
  std::vector<HolidayOccurrence>& out_;
  MonthDay only_;  // the one day wanted, unless all_
  bool all_;
};

// An offset may push the day out of its month: one backward carry for a day
// below 1, else up to two forward carries. Computed in int so that a day
// plus offset beyond int16 still carries as the arithmetic says.
void AddSettled(const HolidayRecord& record, int month, int day, int today_year,
                OccurrenceSink& out) {
  if (day < 1) CarryBackward(month, day, today_year);
  if (day > DaysInMonth(month, today_year)) {
    CarryForward(month, day, today_year);
  }
  out.Add(record, month, day);
}

void AddFixedDate(const HolidayRecord& record, int today_year,
                  OccurrenceSink& out) {
  const int month = record.month;
  const int day = record.day + record.param1;
  // Days 1 to 28 of a month lie in it in every year: no carry to work out.
  if (month >= 1 && month <= 12 && day >= 1 && day <= 28) {
    const MonthDay date{static_cast<int16_t>(month), static_cast<int16_t>(day)};
    if (out.Wants(date)) out.Keep(record, date);
    return;
  }
  AddSettled(record, month, day, today_year, out);
}

bool IsWeekdayRuleValid(const HolidayRecord& record) {
  return record.month >= 1 && record.month <= 12 && record.day >= 1 &&
         record.day <= 7 && record.param1 >= 1 && record.param1 <= kLastOrdinal;
}

void AddWeekdayOfMonth(const HolidayRecord& record, int today_year,
                       OccurrenceSink& out) {
  if (!IsWeekdayRuleValid(record)) return;
  const int month = record.month;
  const int wanted = record.day;
  int day;
  if (record.param1 == kLastOrdinal) {
    const int last = DaysInMonth(month, today_year);
    const int last_weekday = WeekdayOf(today_year, month, last);
    day = last - (last_weekday - wanted + 7) % 7;
  } else {
    const int first_weekday = WeekdayOf(today_year, month, 1);
    day = WeekStartDay(record.param1) + (wanted - first_weekday + 7) % 7;
  }
  AddSettled(record, month, day + record.param2, today_year, out);
}

void AddFridayThe13ths(const HolidayRecord& record, int today_year,
                       OccurrenceSink& out) {
  for (int month = 1; month <= 12; ++month) {
    if (WeekdayOf(today_year, month, 13) == kFriday) {
      out.Add(record, month, 13);
    }
  }
}

// The Wednesday three days before April's last Saturday: 21 to 27 April.
void AddLateAprilWednesday(const HolidayRecord& record, int today_year,
                           OccurrenceSink& out) {
  const int w = WeekdayOf(today_year, 4, 30);
  const int last_saturday = 30 - (w - kSaturday + 7) % 7;
  out.Add(record, 4, last_saturday - 3);
}

// The rule kinds from 5 on. Each names one date per year of its own
// calendar (an "instance": Easter of a year, 1 Shawwal of a Hegira year);
// the days added may carry it into any Gregorian year. The year's dates
// are the instances, plus the days added, that fall in it: none, one, or
// two (a lunar year being shorter than the Gregorian one, or Easter early
// one year and late the year before), in date order.

using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::year_month_day;

int GregorianYearOf(sys_days date) {
  return static_cast<int>(year_month_day{date}.year());
}

// Weekday number of the system (1 Friday .. 7 Thursday).
int SystemWeekday(sys_days date) {
  const unsigned sunday_based = std::chrono::weekday{date}.c_encoding();
  return static_cast<int>((sunday_based + 2) % 7 + 1);
}

int DaysAdded(const HolidayRecord& record) {
  return record.ruleType == kWeekdayNearDate ? record.reserved : record.param1;
}

sys_days WeekdayNear(sys_days date, int weekday, int relation) {
  if (relation == kBefore) date -= days{1};
  if (relation == kAfter) date += days{1};
  if (relation == kBefore || relation == kOnOrBefore) {
    return date - days{(SystemWeekday(date) - weekday + 7) % 7};
  }
  return date + days{(weekday - SystemWeekday(date) + 7) % 7};
}

// The ICU calendar of a rule kind that takes one.
std::optional<LunarKind> IcuKindOf(int rule_type) {
  switch (rule_type) {
    case kIslamicDate:
      return LunarKind::kIslamic;
    case kChineseDate:
      return LunarKind::kChinese;
    case kPersianDate:
      return LunarKind::kPersian;
    case kKoreanDate:
      return LunarKind::kKorean;
    default:
      return std::nullopt;
  }
}

// The instance of `record` in its calendar's year `k`, before the days
// added; nothing when that year has no such date.
std::optional<sys_days> Instance(const HolidayRecord& record, int k,
                                 LunarCalendars& lunar) {
  const int month = record.month;
  const days into_month{record.day - 1};
  switch (record.ruleType) {
    case kEasterDate:
      if (k < kFirstFeastYear || k > kLastFeastYear) return std::nullopt;
      return sys_days{WesternEaster(k)};
    case kOrthodoxEasterDate:
      if (k < kFirstFeastYear || k > kLastFeastYear) return std::nullopt;
      return OrthodoxEaster(k);
    case kWeekdayNearDate: {
      const sys_days first{std::chrono::year{k} /
                           std::chrono::month{static_cast<unsigned>(month)} /
                           1};
      return WeekdayNear(first + into_month, record.param1, record.param2);
    }
    case kJulianDate:
      return JulianMonthStart(k, month) + into_month;
    case kHebrewDate: {
      auto start = HebrewMonthStart(k, month);
      if (!start) return std::nullopt;
      return *start + into_month;
    }
    case kSeasonDate:
      return SeasonDay(k, month, record.param2);
    case kSolarTermDate:
      return SolarTermDay(k, month, record.param2);
    case kIslamicDate:
    case kChineseDate:
    case kPersianDate:
    case kKoreanDate: {
      auto start = lunar.MonthStart(*IcuKindOf(record.ruleType), k, month,
                                    record.param2 == 1);
      if (!start) return std::nullopt;
      return *start + into_month;
    }
    default:
      return std::nullopt;
  }
}

// The years of the record's own calendar whose instance can land, with
// the days added, between `first` and `last`: those holding the two ends
// moved back by the days added, one more on each side for instances that
// lie late or early in their year. Empty when ICU cannot answer.
std::optional<std::pair<int, int>> InstanceYears(const HolidayRecord& record,
                                                 sys_days first, sys_days last,
                                                 LunarCalendars& lunar) {
  const days added{DaysAdded(record)};
  const sys_days from = first - added;
  const sys_days to = last - added;
  switch (record.ruleType) {
    case kHebrewDate:
      // Hebrew year H opens in the autumn of Gregorian year H - 3761.
      return std::pair{GregorianYearOf(from) + 3760 - 1,
                       GregorianYearOf(to) + 3761 + 1};
    case kIslamicDate:
    case kChineseDate:
    case kPersianDate:
    case kKoreanDate: {
      const LunarKind kind = *IcuKindOf(record.ruleType);
      auto low = lunar.YearOf(kind, from);
      auto high = lunar.YearOf(kind, to);
      if (!low || !high) return std::nullopt;
      return std::pair{*low - 1, *high + 1};
    }
    default:
      return std::pair{GregorianYearOf(from) - 1, GregorianYearOf(to) + 1};
  }
}

// What a rule kind from 5 on asks of one word of its record.
enum class WordCheck {
  kUnused,      // the kind does not use it: 0
  kRange,       // low to high
  kDayOfMonth,  // 1 to the days of the record's month in a leap year
  kSeason,      // 3, 6, 9 or 12: a month with an equinox or a solstice
  kPersianDay,  // 1 to 31 in Farvardin .. Shahrivar, 1 to 30 from Mehr on
  kLongitude,   // 0 to 345, a multiple of 15: a solar term
};

struct WordRule {
  int16_t HolidayRecord::*word;
  const char* name;  // as a message names it
  WordCheck check;
  int low = 0;
  int high = 0;
};

// The words of each kind from 5 on, in the order they are judged.
struct KindWords {
  int rule_type;
  WordRule rules[4];
};

constexpr WordRule Unused(int16_t HolidayRecord::*word, const char* name) {
  return {word, name, WordCheck::kUnused};
}

constexpr WordRule Range(int16_t HolidayRecord::*word, const char* name,
                         int low, int high) {
  return {word, name, WordCheck::kRange, low, high};
}

constexpr WordRule kMonth = Range(&HolidayRecord::month, "month", 1, 12);
constexpr WordRule kDayOfMonth{&HolidayRecord::day, "day",
                               WordCheck::kDayOfMonth};
constexpr WordRule kLunarDay = Range(&HolidayRecord::day, "day", 1, 30);
constexpr WordRule kUnusedParam2 = Unused(&HolidayRecord::param2, "param2");
constexpr WordRule kUnusedReserved =
    Unused(&HolidayRecord::reserved, "reserved");

constexpr std::array<KindWords, 11> kRuleWords{{
    {kEasterDate,
     {Unused(&HolidayRecord::month, "month"),
      Unused(&HolidayRecord::day, "day"), kUnusedParam2, kUnusedReserved}},
    {kOrthodoxEasterDate,
     {Unused(&HolidayRecord::month, "month"),
      Unused(&HolidayRecord::day, "day"), kUnusedParam2, kUnusedReserved}},
    {kWeekdayNearDate,
     {kMonth, kDayOfMonth,
      Range(&HolidayRecord::param1,
            "param1 (the weekday, 1 Friday .. 7 Thursday)", 1, 7),
      Range(&HolidayRecord::param2,
            "param2 (1 before, 2 on or before, 3 after, 4 on or after)", 1,
            4)}},
    {kJulianDate, {kMonth, kDayOfMonth, kUnusedParam2, kUnusedReserved}},
    {kHebrewDate,
     {Range(&HolidayRecord::month, "month (1 Nisan .. 12 Adar, 13 Adar I)", 1,
            13),
      kLunarDay, kUnusedParam2, kUnusedReserved}},
    {kIslamicDate, {kMonth, kLunarDay, kUnusedParam2, kUnusedReserved}},
    {kChineseDate,
     {kMonth, kLunarDay,
      Range(&HolidayRecord::param2, "param2 (1 for the leap month, else 0)", 0,
            1),
      kUnusedReserved}},
    {kSeasonDate,
     {{&HolidayRecord::month, "month", WordCheck::kSeason},
      Unused(&HolidayRecord::day, "day"),
      Range(&HolidayRecord::param2,
            "param2 (the time zone, minutes east of UTC)", -720, 840),
      kUnusedReserved}},
    {kPersianDate,
     {Range(&HolidayRecord::month, "month (1 Farvardin .. 12 Esfand)", 1, 12),
      {&HolidayRecord::day, "day", WordCheck::kPersianDay},
      kUnusedParam2,
      kUnusedReserved}},
    {kKoreanDate,
     {kMonth, kLunarDay,
      Range(&HolidayRecord::param2, "param2 (1 for the leap month, else 0)", 0,
            1),
      kUnusedReserved}},
    {kSolarTermDate,
     {{&HolidayRecord::month, "month (the sun's longitude in degrees)",
       WordCheck::kLongitude},
      Unused(&HolidayRecord::day, "day"),
      Range(&HolidayRecord::param2,
            "param2 (the time zone, minutes east of UTC)", -720, 840),
      kUnusedReserved}},
}};

std::optional<std::string> RangeFault(int value, const char* name, int low,
                                      int high) {
  if (value >= low && value <= high) return std::nullopt;
  return std::string(name) + " is " + std::to_string(value) + "; it must be " +
         std::to_string(low) + " to " + std::to_string(high);
}

std::optional<std::string> WordFault(const HolidayRecord& record,
                                     const WordRule& rule) {
  const int value = record.*rule.word;
  switch (rule.check) {
    case WordCheck::kUnused:
      if (value == 0) return std::nullopt;
      return std::string(rule.name) + " is " + std::to_string(value) +
             "; this rule type does not use it and it must be 0";
    case WordCheck::kRange:
      return RangeFault(value, rule.name, rule.low, rule.high);
    case WordCheck::kDayOfMonth:
      // 2000 is a leap year: 29 February is a sound day.
      return RangeFault(value, rule.name, 1, DaysInMonth(record.month, 2000));
    case WordCheck::kSeason:
      if (value == 3 || value == 6 || value == 9 || value == 12) {
        return std::nullopt;
      }
      return std::string(rule.name) + " is " + std::to_string(value) +
             "; it must be 3 (March equinox), 6 (June solstice), 9 "
             "(September equinox) or 12 (December solstice)";
    case WordCheck::kLongitude:
      if (value >= 0 && value <= 345 && value % 15 == 0) return std::nullopt;
      return std::string(rule.name) + " is " + std::to_string(value) +
             "; it must be a multiple of 15 from 0 to 345 (15 Qingming)";
    case WordCheck::kPersianDay:
      // Esfand has 29 days, 30 in a leap year.
      return RangeFault(value, rule.name, 1, record.month <= 6 ? 31 : 30);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> CalendarRuleFault(const HolidayRecord& record) {
  const auto kind = std::find_if(
      kRuleWords.begin(), kRuleWords.end(),
      [&](const KindWords& k) { return k.rule_type == record.ruleType; });
  if (kind == kRuleWords.end()) return std::nullopt;
  // The first fault in word order: the day is judged against its month
  // only once the month is sound.
  for (const WordRule& rule : kind->rules) {
    if (auto fault = WordFault(record, rule)) return fault;
  }
  return std::nullopt;
}

CalendarDates CalendarRuleDates(const HolidayRecord& record, int year,
                                LunarCalendars& lunar) {
  CalendarDates out;
  if (CalendarRuleFault(record) || year < kFirstFeastYear ||
      year > kLastFeastYear) {
    return out;
  }
  const sys_days first{std::chrono::year{year} / 1 / 1};
  const sys_days last{std::chrono::year{year} / 12 / 31};
  auto years = InstanceYears(record, first, last, lunar);
  if (!years) {
    out.calendar_missing = true;
    return out;
  }
  const days added{DaysAdded(record)};
  std::vector<sys_days> found;
  for (int k = years->first; k <= years->second; ++k) {
    auto date = Instance(record, k, lunar);
    if (!date) continue;
    const sys_days shown = *date + added;
    if (shown >= first && shown <= last) found.push_back(shown);
  }
  if (!lunar.Available()) out.calendar_missing = true;
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  for (sys_days d : found) {
    const year_month_day ymd{d};
    out.dates.push_back(
        {static_cast<int16_t>(static_cast<unsigned>(ymd.month())),
         static_cast<int16_t>(static_cast<unsigned>(ymd.day()))});
  }
  return out;
}

CalendarDates CalendarRuleDates(const HolidayRecord& record, int year) {
  LunarCalendars lunar;
  return CalendarRuleDates(record, year, lunar);
}

void FillMovableDates(YearTables& tables, int today_year,
                      std::optional<MonthDay> only) {
  const auto dates = MovableFeastDates(today_year);
  const std::size_t count =
      std::min(tables.movable.size(), static_cast<std::size_t>(dates.size()));
  for (std::size_t k = 0; k < count; ++k) {
    if (!Wanted(only, dates[k])) continue;
    HolidayOccurrence occurrence = tables.movable[k];
    occurrence.month = dates[k].month;
    occurrence.day = dates[k].day;
    tables.occurrences.push_back(std::move(occurrence));
  }
}

YearTables BuildOccurrences(const std::vector<HolidayRecord>& records,
                            int today_year, std::optional<MonthDay> only) {
  LunarCalendars lunar;  // opened only if a record needs ICU
  return BuildOccurrences(records, today_year, only, lunar);
}

YearTables BuildOccurrences(const std::vector<HolidayRecord>& records,
                            int today_year, std::optional<MonthDay> only,
                            LunarCalendars& lunar) {
  YearTables tables;
  OccurrenceSink sink(tables.occurrences, only);
  if (records.empty()) return tables;
  const std::size_t count = std::min<std::size_t>(
      records.size(),
      static_cast<std::size_t>(std::max<int>(0, records[0].month)));
  if (!only) tables.occurrences.reserve(count);
  // The pool is sized once: grown entry by entry it would move its texts
  // at every doubling.
  tables.pool.reserve(static_cast<std::size_t>(std::count_if(
      records.begin(), records.begin() + static_cast<std::ptrdiff_t>(count),
      [](const HolidayRecord& r) { return r.ruleType == kDefaultScreen; })));

  for (std::size_t index = 0; index < count; ++index) {
    const HolidayRecord& record = records[index];
    const std::size_t number = index + 1;  // record numbers count from 1
    // Most records are fixed dates: they are taken before the other kinds.
    if (record.ruleType == kFixedDate) {
      AddFixedDate(record, today_year, sink);
      continue;
    }
    switch (record.ruleType) {
      case kWeekdayOfMonth:
        AddWeekdayOfMonth(record, today_year, sink);
        break;
      case kMovable:
        if (number == kFridayThe13thRecord) {
          AddFridayThe13ths(record, today_year, sink);
        } else if (number == kLateAprilWednesdayRecord) {
          AddLateAprilWednesday(record, today_year, sink);
        } else if (tables.movable.size() < kMovableFeastCount) {
          tables.movable.push_back(MakeOccurrence(record, 0, 0));
        }
        break;
      case kDefaultScreen:
        tables.pool.push_back({record.name, record.screenFile, record.off});
        break;
      default:
        if (IsCalendarRule(record.ruleType)) {
          CalendarDates found = CalendarRuleDates(record, today_year, lunar);
          if (found.calendar_missing) tables.calendar_missing = true;
          for (MonthDay d : found.dates) sink.Add(record, d);
        }
        break;
    }
  }

  FillMovableDates(tables, today_year, only);
  return tables;
}

}  // namespace dayvex
