// Holiday packs: the public holidays of a country as records of the text
// form (data/packs/CC.txt), shown with their dates and added to a
// database.
#ifndef DAYVEX_DBTOOL_PACK_H_
#define DAYVEX_DBTOOL_PACK_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "holidaydb/record.h"

namespace dayvex {

/// One holiday of a pack: its record (switched on, with the suggested
/// screen) and the comment lines above it, which name its source.
struct PackHoliday {
  HolidayRecord record;
  std::string source;
};

struct Pack {
  std::string code;     // "DE": the file's name without ".txt"
  std::string country;  // from the "# country: Germany" line
  std::vector<PackHoliday> holidays;
};

/// A pack that cannot be read or added; `message` says why, in full.
struct PackError {
  std::string message;
};

/// The most occurrences `dayvex` keeps for a year (the listing's table).
inline constexpr int kMaxYearOccurrences = 999;
/// The most records the count word of record 1 can name.
inline constexpr int kMaxRecords = 32767;

/// Reads a pack file: the text form of `dayvex-db import`, without record
/// 1's count (every line is a holiday), and a "# country: NAME" line.
/// Throws PackError naming `file_name` and the line of each fault.
Pack ParsePack(std::string_view text, std::string code,
               std::string_view file_name);

/// True for a pack code as the files are named: two capital letters.
bool IsPackCode(std::string_view code);

/// The directories where packs are looked for, in order, for a program
/// whose binary lies in `program_dir`: `../share/dayvex/packs` beside an
/// installed `bin`, and `../../data/packs` of the build tree (where the
/// build puts dayvex-db in build/src/driver).
std::vector<std::string> PackDirectories(const std::string& program_dir);

/// The pack's records as a database table (a record 1 that holds only the
/// count, then the holidays), for `BuildOccurrences` and `DatedHolidays`.
std::vector<HolidayRecord> PackTable(const Pack& pack);

/// The most occurrences `BuildOccurrences` can make of `table` in any one
/// year, a bound that holds for every year: one for each fixed, weekday,
/// Julian and movable-column record (at most fourteen columns), three for
/// the Friday-the-13th record, two for the Hebrew, Islamic, Chinese and
/// later kinds (their years are shorter than the Gregorian one), and for
/// Easter and weekday-near-a-date records one while their days added keep
/// every date in its own year, else two.
int MostOccurrencesInAYear(const std::vector<HolidayRecord>& table);

/// What to say of a database table whose records can give more than
/// kMaxYearOccurrences dates in one year by `MostOccurrencesInAYear` (the
/// bound `AddPack` refuses past), in words for a warning: the bound and,
/// with `first_year`, the dates of the worst of that year and the three
/// after it. Nothing when the table fits.
std::optional<std::string> YearDateRoomWarning(
    const std::vector<HolidayRecord>& table,
    std::optional<int> first_year = std::nullopt);

/// What adding a pack made.
struct PackAddition {
  std::vector<uint8_t> database;  // the new DAYVEX.DAT; empty: nothing to add
  struct Added {
    int record_number;
    const PackHoliday* holiday;
    std::string screen;
  };
  std::vector<Added> added;
  /// One line for each holiday the database already has, saying which
  /// record holds it.
  std::vector<std::string> skipped;
  int occurrence_bound = 0;  // MostOccurrencesInAYear of the new table
};

/// Appends the pack's holidays to the database `bytes` as records after
/// record N (the count), switched on, each with its suggested screen or
/// `screen` when not empty, and sets record 1's count. A holiday the
/// database already has is left out: a record (not a default screen) of
/// the same name, letter case and trailing blanks aside, or one that gives
/// the same dates in every year from 2000 to 2100 (such as "Christmas Day"
/// under another name, or Easter Sunday as a movable-feast column). Throws
/// PackError, changing nothing, when the database's file holds more or
/// fewer bytes than its N records, when record 1's month word is a date
/// (a holiday's month that doubles as the count would move), or when the
/// result would pass kMaxRecords or kMaxYearOccurrences.
/// The addition points into `pack`, so a temporary pack is refused.
PackAddition AddPack(std::span<const uint8_t> bytes, const Pack& pack,
                     std::string_view screen);
PackAddition AddPack(std::span<const uint8_t> bytes, const Pack&& pack,
                     std::string_view screen) = delete;

}  // namespace dayvex

#endif  // DAYVEX_DBTOOL_PACK_H_
