// `dayvex-db pack list | show | add`.
#include "dbtool/pack_command.h"

#include <cstdio>
#include <optional>
#include <string_view>

#include "base/error.h"
#include "calendar/date.h"
#include "dbtool/board.h"
#include "dbtool/db_dates.h"
#include "dbtool/describe.h"
#include "dbtool/pack.h"
#include "holidaydb/holiday_db.h"
#include "platform/clock.h"
#include "platform/dos_name.h"
#include "platform/program_files.h"
#include "platform/terminal.h"

namespace dayvex {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitBadInput = 2;
constexpr int kExitUsage = 64;
constexpr std::string_view kPackSuffix = ".txt";

struct UsageError {
  std::string message;
};

std::string Text(const std::vector<uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::string ErrorText(const Error& e, const std::string& name) {
  if (!e.detail().empty()) return e.detail();
  return name + ": error " + std::to_string(e.number());
}

// The first pack directory that exists.
std::string PackDirectory() {
  const std::vector<std::string> candidates =
      PackDirectories(ProgramDirectory());
  for (const std::string& dir : candidates) {
    if (IsDataDirectory(dir)) return dir;
  }
  std::string message = "no holiday packs found (looked in";
  for (const std::string& dir : candidates) message += " " + dir;
  throw PackError{message + ")"};
}

std::string CodeOf(std::string_view given) {
  std::string code(given);
  for (char& c : code) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (!IsPackCode(code)) {
    throw UsageError{"CC must be a country's two-letter code, such as DE: \"" +
                     std::string(given) + "\""};
  }
  return code;
}

Pack ReadPack(FileSystem& files, const std::string& dir,
              const std::string& code) {
  const std::string path = dir + "/" + code + std::string(kPackSuffix);
  if (!files.Exists(path)) {
    throw PackError{"no pack for " + code +
                    " (dayvex-db pack list shows the countries)"};
  }
  try {
    return ParsePack(Text(files.ReadAll(path)), code, path);
  } catch (const Error& e) {
    throw PackError{ErrorText(e, path)};
  }
}

int ParseYear(const std::string& text) {
  int value = 0;
  bool ok = !text.empty() && text.size() <= 4;
  for (char c : text) {
    if (c < '0' || c > '9') ok = false;
    value = value * 10 + (c - '0');
  }
  if (!ok || value < 1 || value > 9999) {
    throw UsageError{"YEAR must be a number from 1 to 9999: \"" + text + "\""};
  }
  return value;
}

int List(FileSystem& files, const std::vector<std::string>& args) {
  if (!args.empty()) throw UsageError{"pack list: takes no arguments"};
  const std::string dir = PackDirectory();
  for (const std::string& name : DataFilesIn(dir, kPackSuffix)) {
    const std::string code = name.substr(0, name.size() - kPackSuffix.size());
    if (!IsPackCode(code)) continue;
    const Pack pack = ReadPack(files, dir, code);
    std::printf("%s  %-28s %zu public holidays\n", code.c_str(),
                pack.country.c_str(), pack.holidays.size());
  }
  return kExitOk;
}

int Show(FileSystem& files, const std::vector<std::string>& args) {
  if (args.empty() || args.size() > 2) {
    throw UsageError{"pack show: wrong number of arguments"};
  }
  const std::string code = CodeOf(args[0]);
  const int year = args.size() > 1 ? ParseYear(args[1]) : LocalToday().year;
  const Pack pack = ReadPack(files, PackDirectory(), code);
  const std::vector<HolidayOccurrence> dated =
      DatedHolidays(PackTable(pack), year);
  std::printf("%s %s: %zu public holidays, %zu dates in %d\n", code.c_str(),
              pack.country.c_str(), pack.holidays.size(), dated.size(), year);
  std::fputs(FormatDates(dated, year).c_str(), stdout);
  return kExitOk;
}

int Add(FileSystem& files, const std::vector<std::string>& given) {
  std::vector<std::string> args;
  std::string screen;
  for (std::size_t i = 0; i < given.size(); ++i) {
    if (given[i] == "--screen") {
      if (i + 1 >= given.size()) throw UsageError{"--screen needs a file"};
      screen = given[++i];
      if (screen.empty() || screen.size() > kScreenFileWidth ||
          screen.find_first_of("/\\: \t\"") != std::string::npos) {
        throw UsageError{
            "--screen FILE must be a screen file's name of 1 to 12 "
            "characters without a directory or blanks: \"" +
            screen + "\""};
      }
    } else if (given[i].starts_with("--")) {
      throw UsageError{"pack add: unknown option \"" + given[i] + "\""};
    } else {
      args.push_back(given[i]);
    }
  }
  if (args.empty() || args.size() > 2) {
    throw UsageError{"pack add: wrong number of arguments"};
  }
  const std::string code = CodeOf(args[0]);
  const std::string board_dir = args.size() > 1 ? args[1] : "";
  const Pack pack = ReadPack(files, PackDirectory(), code);
  BoardFiles board(files, board_dir);
  const std::string where = board_dir.empty() ? "" : board_dir + "/";
  const std::string name = board.Name(kDatabaseFileName);
  std::vector<uint8_t> bytes;
  try {
    bytes = board.ReadDatabase();
    if (bytes.size() >= static_cast<std::size_t>(kMaxRecords) * kRecordSize &&
        files.Stat(name).size > bytes.size()) {
      throw PackError{where + "DAYVEX.DAT is larger than any database"};
    }
  } catch (const Error& e) {
    if (e.code() == ErrorCode::kDatabaseMissing) {
      throw PackError{where +
                      "DAYVEX.DAT is missing or empty: make one with "
                      "dayvex-db import first (record 1 a default screen)"};
    }
    throw PackError{ErrorText(e, where + "DAYVEX.DAT")};
  }
  PackAddition addition;
  try {
    addition = AddPack(bytes, pack, screen);
  } catch (const PackError& e) {
    throw PackError{where + "DAYVEX.DAT: " + e.message + "; nothing written"};
  }
  for (const std::string& line : addition.skipped) {
    std::printf("skipped %s\n", line.c_str());
  }
  if (addition.added.empty()) {
    std::printf(
        "%s %s: the database has all %zu holidays already; nothing "
        "written\n",
        code.c_str(), pack.country.c_str(), pack.holidays.size());
    return kExitOk;
  }
  try {
    // A linked DAYVEX.DAT stays a link: its target gets the new database.
    files.WriteAtomic(name, addition.database, /*follow_link=*/true);
  } catch (const Error& e) {
    throw PackError{ErrorText(e, where + "DAYVEX.DAT") +
                    "; DAYVEX.DAT is unchanged"};
  }
  const int year = LocalToday().year;
  for (const PackAddition::Added& a : addition.added) {
    std::printf("added record %d: %-30s %s\n", a.record_number,
                ShownText(a.holiday->record.name).c_str(), a.screen.c_str());
  }
  std::printf(
      "%s%s: %zu holidays of %s %s added, %zu skipped; %d records; at most "
      "%d holiday dates in a year (dayvex-db dates %sDAYVEX.DAT %d shows "
      "them)\n",
      where.c_str(), kDatabaseFileName, addition.added.size(), code.c_str(),
      pack.country.c_str(), addition.skipped.size(),
      static_cast<int>(addition.database.size() / kRecordSize),
      addition.occurrence_bound, where.c_str(), year);
  return kExitOk;
}

int Fail(const std::string& lines, int status) {
  std::fflush(stdout);
  PrintToStandardError("dayvex-db: " + lines, kJournalError);
  return status;
}

}  // namespace

int RunPackCommand(FileSystem& files, const std::vector<std::string>& args) {
  try {
    if (args.empty()) throw UsageError{"pack: list, show or add?"};
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (args[0] == "list") return List(files, rest);
    if (args[0] == "show") return Show(files, rest);
    if (args[0] == "add") return Add(files, rest);
    throw UsageError{"pack: unknown subcommand \"" + args[0] +
                     "\" (list, show or add)"};
  } catch (const UsageError& e) {
    return Fail(e.message + "\nTry 'dayvex-db --help'.\n", kExitUsage);
  } catch (const PackError& e) {
    return Fail(e.message + "\n", kExitBadInput);
  }
}

}  // namespace dayvex
