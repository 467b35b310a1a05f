// `dayvex-db import`: the text table back to DAYVEX.DAT, replaced at once.
#include <cstdio>

#include "dbtool/command_io.h"
#include "dbtool/commands.h"
#include "dbtool/db_text.h"
#include "dbtool/pack.h"
#include "holidaydb/holiday_db.h"
#include "platform/clock.h"

namespace dayvex {
namespace {

// The database import writes: named (a file, or a board folder holding
// it), or the DAYVEX.DAT of --board. Never a default: replacing the board's
// database is asked for in words.
std::string Destination(FileSystem& files, const CommandLine& line) {
  if (line.args.size() == 2) {
    if (line.Has("board")) {
      throw UsageError{"import: the database is given twice: --board and " +
                       line.args[1]};
    }
    if (files.IsDirectory(line.args[1])) {
      return InBoard(line.args[1], "DAYVEX.DAT");
    }
    return line.args[1];
  }
  if (line.args.size() == 1 && line.Has("board")) {
    return InBoard(line.Board(1), "DAYVEX.DAT");
  }
  throw UsageError{"import: wrong number of arguments"};
}

int Run(const CommandContext& c) {
  const CommandLine& line = c.line;
  if (line.args.empty() || line.args.size() > 2) {
    throw UsageError{"import: wrong number of arguments"};
  }
  const std::string target = Destination(c.files, line);
  const std::string& source = line.args[0];
  const std::string source_name = source == "-" ? "standard input" : source;
  std::vector<uint8_t> text = ReadInput(c.files, source);
  ImportResult result = ImportText(Text(text), source_name);
  if (!result.errors.empty()) {
    for (const std::string& e : result.errors) {
      std::fprintf(stderr, "%s\n", e.c_str());
    }
    std::fprintf(stderr, "dayvex-db: %s not written\n", target.c_str());
    return kExitBadInput;
  }
  if (result.record_count == 0 && !line.Has("force")) {
    throw InputError{source_name + " holds no record: " + target +
                     " not written (--force writes an empty database)"};
  }
  // A linked DAYVEX.DAT stays a link: its target gets the new database.
  WriteOutput(c.files, target, result.bytes, /*follow_link=*/true);
  // Written all the same, as existing files must still load; said once it
  // is done, so that the warning is not taken for a refusal.
  if (!result.bytes.empty()) {
    if (auto room = YearDateRoomWarning(DecodeHolidayTable(result.bytes),
                                        LocalToday().year)) {
      std::fprintf(stderr, "dayvex-db: warning: %s: %s\n", target.c_str(),
                   room->c_str());
    }
  }
  if (!IsStandardOutput(target)) {
    std::printf("%s: %d records, %zu bytes\n", target.c_str(),
                result.record_count, result.bytes.size());
  }
  return kExitOk;
}

constexpr OptionEntry kOptions[] = {
    {"force", 'f', "", "write a database even from a text without records"},
};

}  // namespace

const Command& ImportCommand() {
  static constexpr Command kCommand{
      "import",
      "import TEXT DAYVEX.DAT [--force]\n"
      "import TEXT BOARD [--force]",
      "a text table back to the database",
      "Reads TEXT (\"-\": standard input), the table that export writes, and\n"
      "replaces DAYVEX.DAT (the file named, the one in the board folder\n"
      "named, or with --board DIR the one there) at once: a reader sees the\n"
      "old database or the new one, never a part. Record 1's count is set\n"
      "to the number of records when its month field is \"*\". A line that\n"
      "cannot be read is named, and nothing is written.\n"
      "\n"
      "Example:\n"
      "  dayvex-db import DAYVEX.TXT /srv/bbs/dayvex\n",
      kOptions,
      Run};
  return kCommand;
}

}  // namespace dayvex
