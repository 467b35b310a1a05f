// Report words for records and dates.
#include "dbtool/describe.h"

#include <array>
#include <cctype>
#include <cstdio>

#include "calendar/date.h"
#include "calendar/movable.h"
#include "calendar/rules.h"
#include "platform/dos_name.h"
#include "platform/terminal.h"

namespace dayvex {
namespace {

// Turns holiday records and dates into the short English phrases that the reports print.
// ExplainRule is the main way in: it puts a calendar-kind record through CalendarRuleFault before
// ExplainCalendarRule words it, and words the remaining rule types in its own switch. Both build
// on the small helpers for months, weekdays and offsets, which answer a number out of range with a
// phrase that shows the number. FeastNamedIn goes the other way, from a holiday's name to a feast
// column, and ShownText prepares CP437 fields for output. The tables are constant, and the one
// piece of state kept between calls is ShownText's locale answer.
constexpr std::array<const char*, 12> kMonths = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

// Column order of the movable-feast table.
constexpr std::array<const char*, kMovableFeastCount> kFeasts = {
    "Shrove Tuesday",  "Ash Wednesday",
    "Palm Sunday",     "first day of Passover",
    "Maundy Thursday", "Good Friday",
    "Easter Sunday",   "Rogation Sunday",
    "Ascension Day",   "Pentecost",
    "Trinity Sunday",  "Rosh Hashanah",
    "Yom Kippur",      "first day of Hanukkah"};

// Words that name a column's feast in a holiday name; "|" separates
// alternatives, each matched as whole words ignoring case.
constexpr std::array<const char*, kMovableFeastCount> kFeastWords = {
    "Shrove|Mardi Gras|Pancake",
    "Ash Wednesday",
    "Palm Sunday",
    "Passover|Pesach",
    "Maundy|Holy Thursday",
    "Good Friday",
    "Easter",
    "Rogation",
    "Ascension",
    "Pentecost|Whitsun|Whit Sunday",
    "Trinity",
    "Rosh Hashanah|Rosh Hashana",
    "Yom Kippur",
    "Hanukkah|Chanukah|Hanukah"};

// The cast is needed because std::isalpha is undefined for negative values other than EOF, and
// bytes above 0x7F are negative where char is signed.
bool IsLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)); }

// A hit counts when no letter touches it on either side. Digits, blanks and punctuation all end a
// word, so "Easter2" matches "Easter" but "Eastern" does not.
bool HasWords(std::string_view text, std::string_view words) {
  std::string hay = ToLowerAscii(text);
  std::string needle = ToLowerAscii(words);
  // A hit that fails the word test must not end the search. In "Eastern Easter" the hit at 0 is
  // followed by "n" and fails, and the next one, at 8, succeeds.
  for (std::size_t at = hay.find(needle); at != std::string::npos;
       at = hay.find(needle, at + 1)) {
    bool starts = at == 0 || !IsLetter(hay[at - 1]);
    std::size_t end = at + needle.size();
    bool ends = end == hay.size() || !IsLetter(hay[end]);
    if (starts && ends) return true;
  }
  return false;
}

std::string OrdinalText(int ordinal) {
  switch (ordinal) {
    case 1:
      return "1st";
    case 2:
      return "2nd";
    case 3:
      return "3rd";
    case 4:
      return "4th";
    case kLastOrdinal:
      return "last";
    default:
      return "ordinal " + std::to_string(ordinal);
  }
}

// Hebrew months as the records count them, from Nisan.
constexpr std::array<const char*, 13> kHebrewMonths = {
    "Nisan",
    "Iyyar",
    "Sivan",
    "Tammuz",
    "Av",
    "Elul",
    "Tishrei",
    "Heshvan",
    "Kislev",
    "Tevet",
    "Shevat",
    "Adar (Adar II in a leap year)",
    "Adar I (Adar in a common year)"};

// Month 1 is at index 0, so the order of the names is what ties them to the records' numbers.
constexpr std::array<const char*, 12> kIslamicMonths = {
    "Muharram",      "Safar",         "Rabi al-Awwal",
    "Rabi al-Thani", "Jumada al-Ula", "Jumada al-Akhira",
    "Rajab",         "Shaban",        "Ramadan",
    "Shawwal",       "Dhu al-Qada",   "Dhu al-Hijja"};

// The 24 solar terms by the sun's longitude, from 0 degrees.
constexpr std::array<const char*, 24> kSolarTerms = {
    "Chunfen", "Qingming", "Guyu",        "Lixia",  "Xiaoman", "Mangzhong",
    "Xiazhi",  "Xiaoshu",  "Dashu",       "Liqiu",  "Chushu",  "Bailu",
    "Qiufen",  "Hanlu",    "Shuangjiang", "Lidong", "Xiaoxue", "Daxue",
    "Dongzhi", "Xiaohan",  "Dahan",       "Lichun", "Yushui",  "Jingzhe"};

// The months of the Solar Hijri calendar.
constexpr std::array<const char*, 12> kPersianMonths = {
    "Farvardin", "Ordibehesht", "Khordad", "Tir", "Mordad", "Shahrivar",
    "Mehr",      "Aban",        "Azar",    "Dey", "Bahman", "Esfand"};

// Any value without a case, damaged ones included, reads as "near".
const char* RelationText(int relation) {
  switch (relation) {
    case kBefore:
      return "before";
    case kOnOrBefore:
      return "on or before";
    case kAfter:
      return "after";
    case kOnOrAfter:
      return "on or after";
    default:
      return "near";
  }
}

// The words of a record of rule kinds 5 and up whose words are sound.
std::string ExplainCalendarRule(const HolidayRecord& r) {
  // Records count months from 1 and the tables from 0. Month 0 would wrap to a huge index and the
  // array lookup does not check it, so a record has to pass CalendarRuleFault before it gets here.
  const auto at = [](int number) {
    return static_cast<std::size_t>(number - 1);
  };
  switch (r.ruleType) {
    case kEasterDate:
      return "Easter Sunday" + OffsetText(r.param1);
    case kOrthodoxEasterDate:
      return "Orthodox Easter Sunday" + OffsetText(r.param1);
    case kWeekdayNearDate:
      // Here param1 is the weekday and param2 the relation, so the day offset is in reserved
      // instead of param1. With param1 4, kBefore, month 5, day 25 and reserved 0 the text is "the
      // Monday before 25 May", as weekday numbers start at Friday.
      return std::string("the ") + WeekdayText(r.param1) + " " +
             RelationText(r.param2) + " " + DayMonthText(r.month, r.day) +
             OffsetText(r.reserved);
    case kJulianDate:
      return DayMonthText(r.month, r.day) + " of the Julian calendar" +
             OffsetText(r.param1);
    case kHebrewDate:
      return std::to_string(r.day) + " " + kHebrewMonths[at(r.month)] +
             " of the Hebrew calendar" + OffsetText(r.param1);
    case kIslamicDate:
      return std::to_string(r.day) + " " + kIslamicMonths[at(r.month)] +
             " of the Islamic calendar (Umm al-Qura)" + OffsetText(r.param1);
    case kChineseDate:
      // A leap month carries the same number as the month it follows, so the number alone would
      // not tell the two apart. A param2 of 1 marks the leap one.
      return std::string("day ") + std::to_string(r.day) + " of " +
             (r.param2 == 1 ? "leap month " : "month ") +
             std::to_string(r.month) + " of the Chinese calendar" +
             OffsetText(r.param1);
    case kPersianDate:
      return std::to_string(r.day) + " " + kPersianMonths[at(r.month)] +
             " of the Persian calendar (Solar Hijri)" + OffsetText(r.param1);
    case kKoreanDate:
      return std::string("day ") + std::to_string(r.day) + " of " +
             (r.param2 == 1 ? "leap month " : "month ") +
             std::to_string(r.month) + " of the Korean calendar" +
             OffsetText(r.param1);
    case kSeasonDate: {
      // Any month other than 3, 6 and 9 falls through to the December solstice, so the wording
      // relies on the earlier check of the record.
      const char* season = r.month == 3   ? "March equinox"
                           : r.month == 6 ? "June solstice"
                           : r.month == 9 ? "September equinox"
                                          : "December solstice";
      // The zone is in minutes. Its sign is taken off first and printed separately, because
      // dividing a negative number would put a minus into both the hours and the minutes: -210
      // becomes 210 and prints as "UTC-03:30".
      const int zone = r.param2 < 0 ? -r.param2 : r.param2;
      char utc[16];
      std::snprintf(utc, sizeof utc, "UTC%c%02d:%02d", r.param2 < 0 ? '-' : '+',
                    zone / 60, zone % 60);
      return std::string("the day of the ") + season + " (" + utc + ")" +
             OffsetText(r.param1);
    }
    case kSolarTermDate: {
      const int zone = r.param2 < 0 ? -r.param2 : r.param2;
      char utc[16];
      std::snprintf(utc, sizeof utc, "UTC%c%02d:%02d", r.param2 < 0 ? '-' : '+',
                    zone / 60, zone % 60);
      // For this kind the month field holds the sun's longitude in degrees, and the terms lie 15
      // degrees apart: 315 / 15 = 21, which is Lichun. A value of 360 or more would index past the
      // 24 names.
      const std::size_t term = static_cast<std::size_t>(r.month / 15);
      return std::string("the day of the solar term ") + kSolarTerms[term] +
             " (the sun at " + std::to_string(r.month) + " degrees, " + utc +
             ")" + OffsetText(r.param1);
    }
    default:
      return "";
  }
}

// ExplainRule uses this for a faulty record, so it looks at the rule type alone. kSeasonDate has
// no case and takes the default, which means a new kind added without a case would also be called
// an equinox or solstice.
const char* CalendarKindText(int rule_type) {
  switch (rule_type) {
    case kEasterDate:
      return "Easter date";
    case kOrthodoxEasterDate:
      return "Orthodox Easter date";
    case kWeekdayNearDate:
      return "weekday near a date";
    case kJulianDate:
      return "Julian-calendar date";
    case kHebrewDate:
      return "Hebrew date";
    case kIslamicDate:
      return "Islamic date";
    case kChineseDate:
      return "Chinese date";
    case kPersianDate:
      return "Persian date";
    case kKoreanDate:
      return "Korean date";
    case kSolarTermDate:
      return "solar term";
    default:
      return "equinox or solstice";
  }
}

}  // namespace

std::string MonthText(int month) {
  if (month >= 1 && month <= 12)
    return kMonths[static_cast<std::size_t>(month - 1)];
  return "month " + std::to_string(month);
}

std::string WeekdayText(int weekday_number) {
  const char* name = WeekdayName(weekday_number);
  // An empty name stands for a number that has no weekday.
  if (*name != '\0') return name;
  return "weekday " + std::to_string(weekday_number);
}

std::string DayMonthText(int month, int day) {
  if (month >= 1 && month <= 12) {
    return std::to_string(day) + " " + MonthText(month);
  }
  return std::to_string(day) + " of " + MonthText(month);
}

// The text starts with its own comma and is empty for 0, so callers append it without a test. A
// negative number brings its minus from std::to_string, and only the plus has to be added.
std::string OffsetText(int days) {
  if (days == 0) return "";
  std::string sign = days > 0 ? "+" : "";
  std::string unit = (days == 1 || days == -1) ? " day" : " days";
  return ", " + sign + std::to_string(days) + unit;
}

std::string FeastName(int column) {
  if (column < 1 || column > kMovableFeastCount) return "";
  return kFeasts[static_cast<std::size_t>(column - 1)];
}

// Every column is tried even after a hit, because a second feast makes the answer 0: "Easter
// Monday" gives 7, while "Easter and Passover" gives 0.
int FeastNamedIn(std::string_view name) {
  int found = 0;
  for (int column = 1; column <= kMovableFeastCount; ++column) {
    std::string_view words = kFeastWords[static_cast<std::size_t>(column - 1)];
    bool named = false;
    // Takes one alternative per turn. Without a further bar, substr(0, npos) yields the whole rest
    // and words becomes empty, which ends the loop. It also stops at the first match, so a column
    // counts once however many of its alternatives occur.
    while (!words.empty() && !named) {
      std::size_t bar = words.find('|');
      named = HasWords(name, words.substr(0, bar));
      words = bar == std::string_view::npos ? std::string_view()
                                            : words.substr(bar + 1);
    }
    if (!named) continue;
    if (found != 0) return 0;
    found = column;
  }
  return found;
}

std::string ExplainRule(const HolidayRecord& record, int record_number,
                        int movable_column) {
  if (IsCalendarRule(record.ruleType)) {
    if (auto fault = CalendarRuleFault(record)) {
      return std::string(CalendarKindText(record.ruleType)) + " (rule type " +
             std::to_string(record.ruleType) + ") with faulty words: " + *fault;
    }
    return ExplainCalendarRule(record);
  }
  switch (record.ruleType) {
    case kFixedDate:
      return "fixed date: " + DayMonthText(record.month, record.day) +
             OffsetText(record.param1);
    case kWeekdayOfMonth:
      // For this type day holds the weekday number and param1 the ordinal, which leaves param2 for
      // the offset. Month 11, day 7, param1 4 and param2 0 give "4th Thursday of November".
      return OrdinalText(record.param1) + " " + WeekdayText(record.day) +
             " of " + MonthText(record.month) + OffsetText(record.param2);
    case kMovable:
      // These two record numbers are tested before the column, so they get their own wording even
      // when their column is within the table.
      if (record_number == kFridayThe13thRecord) return "every Friday the 13th";
      if (record_number == kLateAprilWednesdayRecord) {
        return "Wednesday before the last Saturday of April";
      }
      if (movable_column >= 1 && movable_column <= kMovableFeastCount) {
        return "movable feast column " + std::to_string(movable_column) + ": " +
               FeastName(movable_column);
      }
      return "movable, but past the fourteenth movable record: no date";
    case kDefaultScreen:
      return "default screen";
    case 0:
      return "no rule (rule type 0): not used";
    default:
      return "rule type " + std::to_string(record.ruleType) + ": not used";
  }
}

// Cuts at the end only; leading and inner blanks stay. The set of cut characters needs its
// explicit length 2, since a plain literal would stop at the NUL and leave just the blank. The
// locale is asked on the first call and the answer kept, so a later change of locale has no effect
// here.
std::string ShownText(std::string_view cp437) {
  // Zero-filled fields (records read past the end of a file) end in NULs.
  std::size_t end = cp437.find_last_not_of(std::string_view(" \0", 2));
  // As the console shows text: never a control byte, and plain ASCII
  // outside a UTF-8 locale.
  static const bool utf8 = LocaleIsUtf8();
  // A field of nothing but blanks and NULs gives npos and becomes empty text.
  return ConsoleText(
      cp437.substr(0, end == std::string_view::npos ? 0 : end + 1), utf8);
}

}  // namespace dayvex
