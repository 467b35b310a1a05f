// `dayvex-db ics`: the year's holidays as an iCalendar file.
#include <chrono>
#include <ctime>

#include "dbtool/board.h"
#include "dbtool/command_io.h"
#include "dbtool/commands.h"
#include "dbtool/ics.h"

namespace dayvex {
namespace {

// The creation time of the file, "20261223T201500Z".
std::string UtcStamp() {
  const std::time_t now =
      std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  // The trailing Z in the format stands for UTC, so the time has to be broken down with gmtime_r;
  // local time here would give a wrong instant. With a four-digit year the text takes 16
  // characters and its NUL, which fits the 32 bytes.
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  return stamp;
}

int Run(const CommandContext& c) {
  const auto& args = c.line.args;
  if (args.empty() || args.size() > 2) {
    throw UsageError{"ics: wrong number of arguments"};
  }
  const int year = ParseNumber(args[0], 1, 9999, "YEAR");
  // BOARD is the second word, so index 1; Board throws UsageError when --board is given along with
  // it.
  const std::string board_dir = c.line.Board(1);
  BoardFiles board(c.files, board_dir);
  const std::vector<HolidayRecord> table =
      ReadBoardTable(board, Where(board_dir));
  // The table, the stamp and the calendar are all complete before the write begins, so a failure
  // in making them leaves standard output empty.
  WriteStandardOutput(YearIcs(table, year, UtcStamp()));
  return kExitOk;
}

}  // namespace

const Command& IcsCommand() {
  static constexpr Command kCommand{
      "ics",
      "ics YEAR [BOARD]",
      "the year's holidays as iCalendar",
      "Writes an iCalendar file (RFC 5545) of the holidays of YEAR that are\n"
      "on to standard output, one all-day event each, so that any calendar\n"
      "program shows them. BOARD (or --board DIR) is the board folder;\n"
      "without one it is the current folder. Changes nothing.\n"
      "\n"
      "Example:\n"
      "  dayvex-db ics 2027 /srv/bbs/dayvex > holidays-2027.ics\n",
      {},
      Run};
  return kCommand;
}

}  // namespace dayvex
