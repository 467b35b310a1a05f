// `dayvex-db dates`: the holidays of a database with their dates in a year.
#include <algorithm>
#include <cstdio>

#include "calendar/lunar.h"
#include "dbtool/command_io.h"
#include "dbtool/commands.h"
#include "dbtool/db_dates.h"
#include "holidaydb/holiday_db.h"

namespace dayvex {
namespace {

// False for empty text and for anything with a sign, space or letter, so "-5" is not taken for a
// year. It does not look at the range; "0" and "99999" pass.
bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return c >= '0' && c <= '9';
  });
}

int Run(const CommandContext& c) {
  const auto& args = c.line.args;
  if (args.empty() || args.size() > 2) {
    throw UsageError{"dates: wrong number of arguments"};
  }
  // "dates DAYVEX.DAT YEAR" names the database; "dates YEAR [BOARD]" the
  // board folder.
  std::string database;
  std::string year_text;
  // The first of two arguments decides the form: "2027 /srv/bbs/dayvex" is a year and a board,
  // "DAYVEX.DAT 2027" a database and a year. A database file named only with digits is therefore
  // taken for a year, unless written like "./2027". A single argument is always the year.
  if (args.size() == 2 && !AllDigits(args[0])) {
    if (c.line.Has("board")) {
      throw UsageError{"dates: the database is given twice: --board and " +
                       args[0]};
    }
    database = args[0];
    year_text = args[1];
  } else {
    database = InBoard(c.line.Board(1), kDatabaseFileName);
    year_text = args[0];
  }
  // Both forms meet here, so the same range holds for each, and text that AllDigits let through,
  // such as "0" or "10000", is refused.
  const int year = ParseNumber(year_text, 1, 9999, "YEAR");
  std::vector<uint8_t> data = ReadInput(c.files, database);
  // Tested before decoding, so that an empty file gets this message of its own.
  if (data.empty()) {
    throw InputError{database +
                     ": the file is empty (dayvex stops with error 254)"};
  }
  bool calendar_missing = false;
  const std::vector<HolidayOccurrence> dated =
      DatedHolidays(DecodeHolidayTable(data), year, &calendar_missing);
  // A warning only: the list is still written and the exit status stays kExitOk. It goes to
  // standard error, so redirected output holds just the list.
  if (calendar_missing) {
    std::fprintf(stderr, "dayvex-db: warning: %s\n", IcuMissingText().c_str());
  }
  WriteStandardOutput(
      "Holidays of " + database + " in " + std::to_string(year) + ": " +
      std::to_string(dated.size()) + "\n" + FormatDates(dated, year));
  return kExitOk;
}

}  // namespace

const Command& DatesCommand() {
  static constexpr Command kCommand{
      "dates",
      "dates YEAR [BOARD]\n"
      "dates DAYVEX.DAT YEAR",
      "holidays and their dates",
      "Lists every holiday of the board's DAYVEX.DAT (or the file named)\n"
      "with its date in YEAR, in date order, as dayvex works them out;\n"
      "switched-off holidays are marked (off), holidays without a date in\n"
      "that year come last. BOARD (or --board DIR) is the board folder;\n"
      "without one it is the current folder.\n"
      "\n"
      "Example:\n"
      "  dayvex-db dates 2027 /srv/bbs/dayvex\n",
      {},
      Run};
  return kCommand;
}

}  // namespace dayvex
