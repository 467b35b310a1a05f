// Holiday packs: reading them and adding them to a database.
#include "dbtool/pack.h"

#include <algorithm>
#include <optional>

#include "calendar/date.h"
#include "calendar/movable.h"
#include "calendar/rules.h"
#include "dbtool/db_text.h"
#include "dbtool/describe.h"
#include "holidaydb/holiday_db.h"

namespace dayvex {
namespace {

constexpr std::string_view kCountryLine = "# country:";
// The years in which two rules must agree to be one holiday.
constexpr int kFirstCompareYear = 2000;
constexpr int kLastCompareYear = 2100;
// Byte offset of the month word in a record (the count in record 1).
constexpr std::size_t kMonthOffset = 48;

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' ||
                           text.back() == '\r' || text.back() == '\0')) {
    text.remove_suffix(1);
  }
  return text;
}

// A name as two records are compared: trailing blanks and NULs cut, the
// letters a to z in capitals.
std::string NameKey(std::string_view name) {
  std::string key(Trim(name));
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return key;
}

// True when the rule of record 1 reads its month word, which is also the
// record count: the fixed, weekday and calendar-date rules (and rule types
// not known here, which may).
bool DateReadsMonth(int16_t rule_type) {
  return rule_type > 0 && rule_type != kMovable &&
         rule_type != kDefaultScreen && rule_type != 5 && rule_type != 6;
}

using YearDates = std::vector<MonthDay>;

// The dates the record at `index` of `table` gets in `year`, computed by
// the same rules as dayvex: a movable record by its place among the
// movable records, any other alone.
YearDates RecordDates(const std::vector<HolidayRecord>& table,
                      std::size_t index, int year, int movable_column) {
  const HolidayRecord& record = table[index];
  YearDates dates;
  if (record.ruleType == kMovable) {
    const std::size_t number = index + 1;
    if (number == kFridayThe13thRecord) {
      for (int m = 1; m <= 12; ++m) {
        if (WeekdayOf(year, m, 13) == kFriday)
          dates.push_back({int16_t(m), 13});
      }
    } else if (number == kLateAprilWednesdayRecord) {
      const int w = WeekdayOf(year, 4, 30);
      dates.push_back(
          {4, static_cast<int16_t>(30 - (w - kSaturday + 7) % 7 - 3)});
    } else if (movable_column >= 1 && movable_column <= kMovableFeastCount) {
      MonthDay date = MovableFeastDates(year)[movable_column - 1];
      if (date.month != 0) dates.push_back(date);
    }
    return dates;
  }
  HolidayRecord count;
  count.month = 2;
  std::vector<HolidayRecord> alone = {count, record};
  for (const HolidayOccurrence& o : BuildOccurrences(alone, year).occurrences) {
    dates.push_back({o.month, o.day});
  }
  std::sort(dates.begin(), dates.end(), [](MonthDay a, MonthDay b) {
    return a.month != b.month ? a.month < b.month : a.day < b.day;
  });
  return dates;
}

// A record's dates in every year compared, and whether it has any.
struct DateSignature {
  std::vector<YearDates> years;
  bool any = false;
  bool operator==(const DateSignature& other) const {
    return years == other.years;
  }
};

DateSignature Signature(const std::vector<HolidayRecord>& table,
                        std::size_t index, int movable_column) {
  DateSignature s;
  for (int year = kFirstCompareYear; year <= kLastCompareYear; ++year) {
    s.years.push_back(RecordDates(table, index, year, movable_column));
    s.any = s.any || !s.years.back().empty();
  }
  return s;
}

std::string Quoted(std::string_view cp437) {
  return "\"" + ShownText(cp437) + "\"";
}

// Day of the year of a month and day in a common year (1 for 1 January).
int DayOfYear(int month, int day) {
  static constexpr int kBefore[] = {0,   31,  59,  90,  120, 151,
                                    181, 212, 243, 273, 304, 334};
  return kBefore[std::clamp(month, 1, 12) - 1] + day;
}

// True when every date from `first` to `last` days of the year (of a
// common year; a leap year only adds room) lies in one calendar year.
bool StaysInItsYear(int first, int last) { return first >= 1 && last <= 365; }

// How many dates one record can have in a year. The fixed and weekday
// rules carry their offset within the year: one. The calendar kinds move
// the date itself, so a large offset can bring the date of the year before
// into this one as well: one while every date the rule can give stays in
// its own year, else two. The lunar calendars' years are shorter than the
// Gregorian one: two.
int MostDatesInAYear(const HolidayRecord& r) {
  switch (r.ruleType) {
    case kFixedDate:
    case kWeekdayOfMonth:
      return 1;
    case kEasterDate:
      // Easter Sunday falls from 22 March (day 81) to 25 April (day 115).
      return StaysInItsYear(81 + r.param1, 115 + r.param1) ? 1 : 2;
    case kOrthodoxEasterDate:
      // From 4 April to 8 May in this era, a day later each century the
      // Julian calendar gains: by 9999 no later than the end of July.
      return StaysInItsYear(81 + r.param1, 212 + r.param1) ? 1 : 2;
    case kWeekdayNearDate: {
      const int base = DayOfYear(r.month, r.day) + r.reserved;
      return StaysInItsYear(base - 7, base + 7) ? 1 : 2;
    }
    case kJulianDate:
      // Julian years are as long as the Gregorian ones they overlap (a
      // Gregorian leap year holds the Julian 29 February too): one, whatever
      // the offset.
      return 1;
    case kSeasonDate: {
      // An equinox or solstice falls from the 19th to the 24th of its
      // month, in any time zone.
      const int first = DayOfYear(r.month, 19) - 1 + r.param1;
      return StaysInItsYear(first, DayOfYear(r.month, 24) + r.param1) ? 1 : 2;
    }
    default:
      return 2;
  }
}

}  // namespace

bool IsPackCode(std::string_view code) {
  return code.size() == 2 && std::all_of(code.begin(), code.end(), [](char c) {
           return c >= 'A' && c <= 'Z';
         });
}

Pack ParsePack(std::string_view text, std::string code,
               std::string_view file_name) {
  Pack pack;
  pack.code = std::move(code);
  // The text form reads the records; the comments are looked at here.
  ImportResult result = ImportText(text, file_name);
  if (!result.errors.empty()) {
    std::string message;
    for (const std::string& e : result.errors) message += e + "\n";
    message.pop_back();
    throw PackError{message};
  }
  std::vector<std::string> sources;
  std::string comment;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = Trim(text.substr(pos, end - pos));
    pos = end + 1;
    if (line.starts_with(kCountryLine)) {
      pack.country = std::string(Trim(line.substr(kCountryLine.size())));
    } else if (line.starts_with("#")) {
      comment += std::string(Trim(line.substr(1))) + "\n";
    } else if (line.empty()) {
      comment.clear();
    } else if (!line.starts_with("@")) {
      sources.push_back(comment);
      comment.clear();
    }
  }
  if (pack.country.empty()) {
    throw PackError{std::string(file_name) + ": no \"# country: NAME\" line"};
  }
  const std::span<const uint8_t> bytes = result.bytes;
  for (std::size_t n = 0; n * kRecordSize + kRecordSize <= bytes.size(); ++n) {
    PackHoliday holiday;
    holiday.record = DecodeRecord(std::span<const uint8_t, kRecordSize>(
        bytes.data() + n * kRecordSize, kRecordSize));
    if (n < sources.size()) holiday.source = sources[n];
    if (holiday.record.ruleType == kMovable ||
        holiday.record.ruleType == kDefaultScreen || holiday.record.off != 0) {
      throw PackError{std::string(file_name) + ": holiday " +
                      std::to_string(n + 1) + " (" +
                      Quoted(holiday.record.name) +
                      ") must be a holiday rule that is on, not a movable "
                      "column or default screen"};
    }
    pack.holidays.push_back(std::move(holiday));
  }
  if (pack.holidays.empty()) {
    throw PackError{std::string(file_name) + ": holds no holiday"};
  }
  return pack;
}

std::vector<std::string> PackDirectories(const std::string& program_dir) {
  if (program_dir.empty()) return {};
  return {program_dir + "/../share/dayvex/packs",
          program_dir + "/../../data/packs"};
}

std::vector<HolidayRecord> PackTable(const Pack& pack) {
  std::vector<HolidayRecord> table(1);
  table[0].month = static_cast<int16_t>(
      std::min<std::size_t>(pack.holidays.size() + 1, kMaxRecords));
  for (const PackHoliday& h : pack.holidays) table.push_back(h.record);
  return table;
}

int MostOccurrencesInAYear(const std::vector<HolidayRecord>& table) {
  if (table.empty()) return 0;
  const std::size_t count =
      std::min<std::size_t>(table.size(), std::max<int>(0, table[0].month));
  int total = 0;
  int movable = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const int16_t type = table[i].ruleType;
    const std::size_t number = i + 1;
    if (type == kMovable) {
      if (number == kFridayThe13thRecord) {
        total += 3;
      } else if (number == kLateAprilWednesdayRecord) {
        total += 1;
      } else if (movable < kMovableFeastCount) {
        ++movable;
        total += 1;
      }
    } else if (type == kDefaultScreen || type <= 0) {
      // Not a holiday, or no rule at all.
    } else {
      total += MostDatesInAYear(table[i]);
    }
  }
  return total;
}

std::optional<std::string> YearDateRoomWarning(
    const std::vector<HolidayRecord>& table, std::optional<int> first_year) {
  const int bound = MostOccurrencesInAYear(table);
  if (bound <= kMaxYearOccurrences) return std::nullopt;
  std::string text = "the records can give up to " + std::to_string(bound) +
                     " holiday dates in one year";
  if (first_year && *first_year >= 1 && *first_year + 3 <= 9999) {
    int worst_year = *first_year;
    std::size_t worst = 0;
    for (int year = *first_year; year <= *first_year + 3; ++year) {
      const std::size_t n = BuildOccurrences(table, year).occurrences.size();
      if (n > worst) {
        worst = n;
        worst_year = year;
      }
    }
    text += " (" + std::to_string(worst) + " in " + std::to_string(worst_year) +
            ", the most of " + std::to_string(*first_year) + " to " +
            std::to_string(*first_year + 3) + ")";
  }
  return text + "; dayvex's tables hold at most " +
         std::to_string(kMaxYearOccurrences) +
         " a year and dayvex-db pack add refuses past that: remove records "
         "(switching them off does not help)";
}

namespace {

// The database's records up to record 1's count, when new records can go
// after them: the count must cover the whole file, and record 1's month word
// must not be a date that the count would move.
std::vector<HolidayRecord> TableToGrow(std::span<const uint8_t> bytes) {
  if (bytes.size() < kRecordSize) {
    throw PackError{"DAYVEX.DAT holds " + std::to_string(bytes.size()) +
                    " bytes, not one whole record"};
  }
  std::vector<HolidayRecord> table = DecodeHolidayTable(bytes);
  const int count = table[0].month;
  if (count < 1 ||
      static_cast<std::size_t>(count) * kRecordSize != bytes.size()) {
    throw PackError{
        "DAYVEX.DAT holds " + std::to_string(bytes.size()) +
        " bytes, but record 1 counts " + std::to_string(count) + " records (" +
        std::to_string(std::max(count, 0) * kRecordSize) +
        " bytes); new records would go after record " + std::to_string(count) +
        " and bytes dayvex does not read would be lost or read: tidy it "
        "with dayvex-db export and import first"};
  }
  if (DateReadsMonth(table[0].ruleType)) {
    throw PackError{
        "record 1 (" + Quoted(table[0].name) +
        ") is a holiday whose month word also holds the record count; "
        "adding records would change its date. Make record 1 a default "
        "screen (rule type 4) first"};
  }
  table.resize(static_cast<std::size_t>(count));
  return table;
}

// A holiday already in the database (or added before it from the pack).
struct SameHoliday {
  std::size_t index;
  bool by_name;  // else by the same dates every year
};

// What the database has: holiday names, and each record's dates (worked out
// once, when first compared).
class KnownHolidays {
 public:
  explicit KnownHolidays(const std::vector<HolidayRecord>& table)
      : table_(table),
        names_(table.size()),
        signatures_(table.size()),
        columns_(table.size(), 0) {
    int movable = 0;
    for (std::size_t i = 0; i < table.size(); ++i) {
      const std::size_t number = i + 1;
      if (table[i].ruleType == kMovable && number != kFridayThe13thRecord &&
          number != kLateAprilWednesdayRecord) {
        columns_[i] = ++movable;
      }
      if (table[i].ruleType != kDefaultScreen) {
        names_[i] = NameKey(table[i].name);
      }
    }
  }

  // The first holiday of `grown` (the table and the records added after it)
  // with the record's name or dates.
  std::optional<SameHoliday> Find(std::vector<HolidayRecord>& grown,
                                  const HolidayRecord& record) {
    const std::string key = NameKey(record.name);
    grown.push_back(record);
    const DateSignature mine = Signature(grown, grown.size() - 1, 0);
    grown.pop_back();
    for (std::size_t i = 0; i < grown.size(); ++i) {
      if (grown[i].ruleType == kDefaultScreen) continue;
      if (i < names_.size() ? names_[i] == key
                            : NameKey(grown[i].name) == key) {
        return SameHoliday{i, true};
      }
      if (mine.any && (i < table_.size() ? SignatureOf(i) == mine
                                         : Signature(grown, i, 0) == mine)) {
        return SameHoliday{i, false};
      }
    }
    return std::nullopt;
  }

 private:
  const DateSignature& SignatureOf(std::size_t i) {
    if (!signatures_[i]) signatures_[i] = Signature(table_, i, columns_[i]);
    return *signatures_[i];
  }

  const std::vector<HolidayRecord>& table_;
  std::vector<std::string> names_;
  std::vector<std::optional<DateSignature>> signatures_;
  std::vector<int> columns_;
};

// The grown table must fit the count word.
void RequireRecordRoom(const Pack& pack, const PackAddition& addition,
                       const std::vector<HolidayRecord>& grown) {
  if (grown.size() > static_cast<std::size_t>(kMaxRecords)) {
    throw PackError{pack.code + ": " + std::to_string(addition.added.size()) +
                    " more records would make " + std::to_string(grown.size()) +
                    "; a database holds at most " +
                    std::to_string(kMaxRecords) + " (its count word)"};
  }
}

// The grown table's worst year must fit dayvex's table of a year's holiday
// dates.
void RequireDateRoom(const Pack& pack, const PackAddition& addition,
                     const std::vector<HolidayRecord>& table) {
  if (addition.occurrence_bound > kMaxYearOccurrences) {
    throw PackError{
        pack.code + ": with its " + std::to_string(addition.added.size()) +
        " holidays the database could have " +
        std::to_string(addition.occurrence_bound) +
        " holiday dates in its worst year (" +
        std::to_string(MostOccurrencesInAYear(table)) +
        " without them); dayvex keeps at most " +
        std::to_string(kMaxYearOccurrences) +
        " a year. Switching records off does not help: remove some first"};
  }
}

// The file's bytes with the new count in record 1 and the records after
// `kept` appended.
std::vector<uint8_t> GrownBytes(std::span<const uint8_t> bytes,
                                const std::vector<HolidayRecord>& grown,
                                std::size_t kept) {
  std::vector<uint8_t> database(bytes.begin(), bytes.end());
  const auto n = static_cast<uint16_t>(grown.size());
  database[kMonthOffset] = static_cast<uint8_t>(n & 0xFF);
  database[kMonthOffset + 1] = static_cast<uint8_t>(n >> 8);
  for (std::size_t i = kept; i < grown.size(); ++i) {
    auto encoded = EncodeRecord(grown[i]);
    database.insert(database.end(), encoded.begin(), encoded.end());
  }
  return database;
}

}  // namespace

PackAddition AddPack(std::span<const uint8_t> bytes, const Pack& pack,
                     std::string_view screen) {
  const std::vector<HolidayRecord> table = TableToGrow(bytes);
  KnownHolidays known(table);
  PackAddition addition;
  std::vector<HolidayRecord> grown = table;
  for (const PackHoliday& holiday : pack.holidays) {
    HolidayRecord record = holiday.record;
    if (!screen.empty()) record.screenFile = screen;
    if (std::optional<SameHoliday> same = known.Find(grown, record)) {
      addition.skipped.push_back(
          ShownText(record.name) + ": already there as record " +
          std::to_string(same->index + 1) + " " +
          Quoted(grown[same->index].name) +
          (same->by_name ? " (the same name)"
                         : " (the same dates every year)"));
      continue;
    }
    grown.push_back(record);
    addition.added.push_back({static_cast<int>(grown.size()), &holiday,
                              std::string(Trim(record.screenFile.view()))});
  }
  if (addition.added.empty()) return addition;

  RequireRecordRoom(pack, addition, grown);
  grown[0].month = static_cast<int16_t>(grown.size());
  addition.occurrence_bound = MostOccurrencesInAYear(grown);
  RequireDateRoom(pack, addition, table);
  addition.database = GrownBytes(bytes, grown, table.size());
  return addition;
}

}  // namespace dayvex
