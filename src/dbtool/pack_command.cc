// `dayvex-db pack list | show | add`: the holiday packs of data/packs.

#include <cstdio>
#include <optional>
#include <set>
#include <string_view>

#include "base/error.h"
#include "calendar/date.h"
#include "dbtool/board.h"
#include "dbtool/command_io.h"
#include "dbtool/commands.h"
#include "dbtool/db_dates.h"
#include "dbtool/describe.h"
#include "dbtool/pack.h"
#include "holidaydb/holiday_db.h"
#include "platform/clock.h"
#include "platform/data_files.h"
#include "platform/directory.h"
#include "platform/dos_name.h"
#include "swap/plan.h"

namespace dayvex {
namespace {

// Hands the first word after `pack` to a listing, a dated display or an addition to a board's
// DAYVEX.DAT. All three find the pack directory and parse a country's text file into a Pack; show
// dates its records as if they were a database, while add passes them with the database's bytes to
// AddPack and writes the result. Faults in a pack or a database travel as PackError and leave
// through Run as InputError; wrong arguments are thrown as UsageError. In an addition every
// refusal comes before the single WriteAtomic, and the advice printed after it changes no file.
constexpr std::string_view kPackSuffix = ".txt";

// The first pack directory that exists.
std::string PackDirectory() {
  // Kept in a variable because a failed search names every directory it tried, in the order tried.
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
    // Only ASCII letters are raised, so "de" finds DE.txt; anything else stays as typed and fails
    // IsPackCode below.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  // The code becomes part of a path in ReadPack, so nothing but two capital letters may get past
  // here. The message quotes the word as typed, not the raised copy.
  if (!IsPackCode(code)) {
    throw UsageError{"CC must be a country's two-letter code, such as DE: \"" +
                     std::string(given) + "\""};
  }
  return code;
}

Pack ReadPack(FileSystem& files, const std::string& dir,
              const std::string& code) {
  const std::string path = dir + "/" + code + std::string(kPackSuffix);
  // Asked first so that a country without a pack gets a hint to the list instead of a file error.
  if (!files.Exists(path)) {
    throw PackError{"no pack for " + code +
                    " (dayvex-db pack list shows the countries)"};
  }
  try {
    // A PackError from ParsePack already names the path and line. It is not an Error, so it passes
    // the handler below unchanged; only failures of that other type are reworded.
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
  // Zero passes the digit test and is refused here. Leading zeros are accepted: "0027" runs
  // through 0, 0, 2 and 27 and means the year 27.
  if (!ok || value < 1 || value > 9999) {
    throw UsageError{"YEAR must be a number from 1 to 9999: \"" + text + "\""};
  }
  return value;
}

int List(FileSystem& files, const std::vector<std::string>& args) {
  if (!args.empty()) throw UsageError{"pack list: takes no arguments"};
  const std::string dir = PackDirectory();
  // A pack file that cannot be read is named where it would stand, and
  // the others are still listed; the status tells of it at the end.
  std::vector<std::string> bad;
  for (const std::string& name : DataFilesIn(dir, kPackSuffix)) {
    const std::string code = name.substr(0, name.size() - kPackSuffix.size());
    // Other text files in the directory, such as a README.txt, are passed over without a word and
    // do not count as bad packs.
    if (!IsPackCode(code)) continue;
    try {
      const Pack pack = ReadPack(files, dir, code);
      std::printf("%s  %-28s %zu public holidays\n", code.c_str(),
                  pack.country.c_str(), pack.holidays.size());
    } catch (const PackError& e) {
      // Standard output may be buffered while the error goes out at once; without the flush the
      // message could appear ahead of countries listed before it.
      std::fflush(stdout);
      std::fprintf(stderr, "dayvex-db: %s\n", e.message.c_str());
      bad.push_back(name);
    }
  }
  if (bad.empty()) return kExitOk;
  std::string names;
  for (const std::string& name : bad) names += " " + name;
  throw PackError{std::to_string(bad.size()) + " pack file" +
                  (bad.size() == 1 ? "" : "s") + " in " + dir +
                  " cannot be read:" + names};
}

int Show(FileSystem& files, const std::vector<std::string>& args) {
  if (args.empty() || args.size() > 2) {
    throw UsageError{"pack show: wrong number of arguments"};
  }
  const std::string code = CodeOf(args[0]);
  // The year is settled before any pack is looked for, so a mistyped YEAR is reported as a usage
  // error even when the country has no pack.
  const int year = args.size() > 1 ? ParseYear(args[1]) : LocalToday().year;
  const Pack pack = ReadPack(files, PackDirectory(), code);
  const std::vector<HolidayOccurrence> dated =
      DatedHolidays(PackTable(pack), year);
  // The two counts can differ: a holiday of the Islamic calendar, for one, can fall twice in the
  // same Gregorian year.
  std::printf("%s %s: %zu public holidays, %zu dates in %d\n", code.c_str(),
              pack.country.c_str(), pack.holidays.size(), dated.size(), year);
  std::fputs(FormatDates(dated, year).c_str(), stdout);
  return kExitOk;
}

// The --screen FILE value, checked to be a screen file's name ("" when the
// option is not given).
std::string ScreenOption(const CommandLine& line) {
  const std::string screen = line.Value("screen").value_or("");
  // Has tells an empty value from an absent option. Judged by the string alone, an empty --screen
  // would count as not given, and every holiday would quietly get its suggested screen.
  if (line.Has("screen") &&
      (screen.empty() || screen.size() > kScreenFileWidth ||
       screen.find_first_of("/\\: \t\"") != std::string::npos)) {
    throw UsageError{
        "--screen FILE must be a screen file's name of 1 to 12 characters "
        "without a directory or blanks: \"" +
        screen + "\""};
  }
  return screen;
}

// A --screen FILE that the board's DAYVEX.INI names no variant for (its
// extension is neither ANSI= nor ASCII=) would stop every holiday's run
// with error 252: refused before anything is read or written. Without a
// DAYVEX.INI that can be read there is nothing to judge it by.
void RequireScreenVariant(BoardFiles& board, const std::string& screen,
                          const std::string& where) {
  // Suggested screens are not judged here; PrintWhatIsLeft warns of those after the addition
  // instead of refusing it.
  if (screen.empty()) return;
  Settings settings;
  try {
    settings = board.ReadSettings();
  } catch (const Error&) {
    return;
  }
  if (VariantOf(screen, settings) != Variant::kNone) return;
  throw PackError{"--screen " + screen + " ends in neither " +
                  (settings.ANSI.empty() ? "(none)" : settings.ANSI) +
                  " (ANSI=) nor " +
                  (settings.ASCII.empty() ? "(none)" : settings.ASCII) +
                  " (ASCII=) of " + where +
                  "DAYVEX.INI: dayvex would stop with error 252 on every "
                  "holiday's day; nothing written"};
}

// The board's DAYVEX.DAT, whose problems are told with `where` (the board
// directory with its "/") before the file name.
std::vector<uint8_t> ReadBoardDatabase(FileSystem& files, BoardFiles& board,
                                       const std::string& where) {
  try {
    std::vector<uint8_t> bytes = board.ReadDatabase();
    // At the size of a full table or beyond, the bytes read are compared with the file's size on
    // disk. If the file is larger, only its beginning was read, and an addition built on that
    // would drop the rest when written back. Smaller databases skip the Stat call.
    if (bytes.size() >= static_cast<std::size_t>(kMaxRecords) * kRecordSize &&
        files.Stat(board.Name(kDatabaseFileName)).size > bytes.size()) {
      throw PackError{where + "DAYVEX.DAT is larger than any database"};
    }
    return bytes;
  } catch (const Error& e) {
    if (e.code() == ErrorCode::kDatabaseMissing) {
      throw PackError{where +
                      "DAYVEX.DAT is missing or empty: make one with "
                      "dayvex-db import first (record 1 a default screen)"};
    }
    throw PackError{ErrorText(e, where + "DAYVEX.DAT")};
  }
}

// What the sysop still has to do after an addition: the screens to draw, and
// a text form beside the database that no longer says what it holds.
void PrintWhatIsLeft(BoardFiles& board, const PackAddition& addition,
                     const std::string& where) {
  // The new database is already written when this runs, so settings that cannot be read only
  // silence the hints; they must not turn a finished addition into a failure.
  try {
    const Settings settings = board.ReadSettings();
    // The suggested screens end in .ANS; a board of other extensions
    // would stop with error 252 on each of those days.
    std::set<std::string> unusable;
    // A set, because several holidays can share a screen and each name should be counted once.
    // With --screen all of them share one.
    for (const PackAddition::Added& a : addition.added) {
      if (VariantOf(a.screen, settings) == Variant::kNone) {
        unusable.insert(a.screen);
      }
    }
    if (!unusable.empty()) {
      std::printf(
          "warning: %zu screen name%s end%s in neither %s (ANSI=) nor %s "
          "(ASCII=): dayvex stops with error 252 on their days; rename them "
          "in the database (dayvex-db export, edit, import)\n",
          unusable.size(), unusable.size() == 1 ? "" : "s",
          unusable.size() == 1 ? "s" : "", settings.ANSI.c_str(),
          settings.ASCII.c_str());
    }
    std::set<std::string> missing;
    for (const PackAddition::Added& a : addition.added) {
      // With ARCHIVE set no screen is looked for as a file, so none is noted as missing.
      // SOURCEPATH and the name are joined as they are, so any separator must already be part of
      // the setting.
      if (settings.ARCHIVE.empty() &&
          !board.HasFile(settings.SOURCEPATH + a.screen)) {
        missing.insert(a.screen);
      }
    }
    if (!missing.empty()) {
      std::string list;
      for (const std::string& m : missing) list += " " + m;
      std::printf(
          "note: not yet in %s:%s; draw them there, or give the holidays "
          "one screen with --screen FILE\n",
          settings.SOURCEPATH.empty() ? "the board"
                                      : settings.SOURCEPATH.c_str(),
          list.c_str());
    }
  } catch (const Error&) {
    // No settings to look at: dayvex-db check says what is wrong.
  }
  // Stands outside the try block so that the note about the text form appears even when the
  // settings could not be read.
  if (board.HasFile("DAYVEX.TXT")) {
    std::printf(
        "note: %sDAYVEX.TXT still holds the database as it was; turn it into "
        "the new one with: dayvex-db export %sDAYVEX.DAT %sDAYVEX.TXT "
        "--force\n",
        where.c_str(), where.c_str(), where.c_str());
  }
}

int Add(FileSystem& files, const CommandLine& line) {
  // Drops the word "add" itself. Run has checked that there is at least one word, without which
  // begin() + 1 would be out of range.
  const std::vector<std::string> args(line.args.begin() + 1, line.args.end());
  const std::string screen = ScreenOption(line);
  if (args.empty() || args.size() > 2) {
    throw UsageError{"pack add: wrong number of arguments"};
  }
  const std::string code = CodeOf(args[0]);
  // The position counts from the subcommand: in `pack add DE /srv/bbs/dayvex`, add is 0, DE is 1
  // and the board is 2.
  const std::string board_dir = line.Board(2);
  const Pack pack = ReadPack(files, PackDirectory(), code);
  BoardFiles board(files, board_dir);
  // Stays empty for the current folder; adding the "/" regardless would make messages speak of
  // /DAYVEX.DAT in the root directory.
  const std::string where = board_dir.empty() ? "" : board_dir + "/";
  RequireScreenVariant(board, screen, where);
  const std::vector<uint8_t> bytes = ReadBoardDatabase(files, board, where);
  PackAddition addition;
  try {
    // The entries in `added` point into `pack`, which therefore has to stay alive and unchanged
    // until the last report line below has read the holiday names.
    addition = AddPack(bytes, pack, screen);
  } catch (const PackError& e) {
    throw PackError{where + "DAYVEX.DAT: " + e.message + "; nothing written"};
  }
  for (const std::string& skipped : addition.skipped) {
    std::printf("skipped %s\n", skipped.c_str());
  }
  // With nothing to add, `addition.database` is empty too. Returning here is what keeps that empty
  // vector from being written over DAYVEX.DAT.
  if (addition.added.empty()) {
    std::printf(
        "%s %s: the database has all %zu holidays already; nothing "
        "written\n",
        code.c_str(), pack.country.c_str(), pack.holidays.size());
    return kExitOk;
  }
  try {
    // A linked DAYVEX.DAT stays a link: its target gets the new database.
    files.WriteAtomic(board.Name(kDatabaseFileName), addition.database,
                      /*follow_link=*/true);
  } catch (const Error& e) {
    throw PackError{ErrorText(e, where + "DAYVEX.DAT") +
                    "; DAYVEX.DAT is unchanged"};
  }
  const int year = LocalToday().year;
  // Record numbers start at 1 and follow the old count: a database of two records gets its first
  // new holiday as record 3.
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
  PrintWhatIsLeft(board, addition, where);
  return kExitOk;
}

// list and show receive only the words after the subcommand, while add needs the whole command
// line for --screen and the board. PackError is turned into InputError here, so code called from
// this point can throw it freely; UsageError passes through as it is.
int Run(const CommandContext& c) {
  const std::vector<std::string>& words = c.line.args;
  if (words.empty()) throw UsageError{"pack: list, show or add?"};
  const std::vector<std::string> rest(words.begin() + 1, words.end());
  try {
    if (words[0] == "list") return List(c.files, rest);
    if (words[0] == "show") return Show(c.files, rest);
    if (words[0] == "add") return Add(c.files, c.line);
  } catch (const PackError& e) {
    throw InputError{e.message};
  }
  throw UsageError{"pack: unknown subcommand \"" + words[0] +
                   "\" (list, show or add)"};
}

}  // namespace

// Both tables are static, so the returned reference and the options it refers to stay valid for
// the whole run of the program.
const Command& PackCommand() {
  static constexpr OptionEntry kOptions[] = {
      {"screen", 0, "FILE", "add: every holiday gets the screen FILE"},
  };
  static constexpr Command kCommand{
      "pack",
      "pack list\n"
      "pack show CC [YEAR]\n"
      "pack add CC [BOARD] [--screen FILE]",
      "a country's public holidays, ready made",
      "The packs hold the national public holidays of a country (CC, its\n"
      "two-letter code), each with a suggested screen file. list names the\n"
      "countries; show prints a pack's holidays with their dates in YEAR\n"
      "(default: this year); add appends them to DAYVEX.DAT of BOARD (or\n"
      "--board DIR; default: the current folder) as holidays that are on,\n"
      "each with its suggested screen or FILE. A holiday the database has\n"
      "already (a holiday record of the same name, letter case aside, or one\n"
      "with the same dates in every year from 2000 to 2100) is left out and\n"
      "named. Nothing is written when the database's file holds other bytes\n"
      "than its records, when record 1 is a dated holiday (its month word is\n"
      "the record count), or when the database would pass 32767 records or\n"
      "999 holiday dates in a year (counted for the worst year).\n"
      "\n"
      "Example:\n"
      "  dayvex-db pack show DE 2027\n"
      "  dayvex-db pack add DE /srv/bbs/dayvex\n",
      kOptions,
      Run};
  return kCommand;
}

}  // namespace dayvex
