// dayvex-db: the sysop's tool for DAYVEX.DAT: export it as text, import it
// back, check and explain it, list a year's dates, and preview a run.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "config/config.h"
#include "dbtool/board.h"
#include "dbtool/calendar.h"
#include "dbtool/calendar_screens.h"
#include "dbtool/db_check.h"
#include "dbtool/db_dates.h"
#include "dbtool/db_text.h"
#include "dbtool/html_page.h"
#include "dbtool/ics.h"
#include "dbtool/pack_command.h"
#include "dbtool/preview.h"
#include "holidaydb/holiday_db.h"
#include "platform/clock.h"
#include "platform/dos_name.h"
#include "platform/file_system.h"
#include "platform/std_fds.h"
#include "platform/terminal.h"
#include "swap/plan.h"

namespace dayvex {
namespace {

constexpr const char* kVersionText = "dayvex-db " DAYVEX_VERSION;

// Exit statuses.
constexpr int kExitOk = 0;
constexpr int kExitWarnings = 1;
constexpr int kExitBadInput = 2;
constexpr int kExitUsage = 64;

constexpr const char* kUsage =
    "Usage: dayvex-db export DAYVEX.DAT [OUT] [--force]  database as a text "
    "table\n"
    "       dayvex-db import TEXT DAYVEX.DAT [--force]  text table back to the "
    "database\n"
    "       dayvex-db check DAYVEX.DAT [DAYVEX.INI]  explain every record, "
    "warn\n"
    "       dayvex-db dates DAYVEX.DAT YEAR         holidays and their dates\n"
    "       dayvex-db preview [YYYY-MM-DD [BOARD]] [--png DIR]  what dayvex "
    "would install\n"
    "       dayvex-db calendar YEAR [BOARD] [--target N] [--monday]\n"
    "                [--html FILE]                  the year's screens\n"
    "       dayvex-db ics YEAR [BOARD]              the year's holidays as "
    "iCalendar\n"
    "       dayvex-db pack list | show CC [YEAR] | add CC [BOARD] [--screen "
    "FILE]\n"
    "                                               a country's public "
    "holidays\n"
    "       dayvex-db --help | --version\n";

constexpr const char* kHelpText =
    "\n"
    "export writes the text to OUT, or to standard output without OUT or\n"
    "with \"-\". import reads TEXT (\"-\": standard input) and replaces\n"
    "DAYVEX.DAT atomically; record 1's count is set to the number of\n"
    "records when its month field is \"*\". Export then import gives back\n"
    "the same file byte for byte.\n"
    "\n"
    "check explains each record in words and warns about what will not\n"
    "work; given DAYVEX.INI it also checks the settings and that every\n"
    "screen file is in the source directory or the archive.\n"
    "\n"
    "preview runs in the board directory (or BOARD) and changes nothing;\n"
    "the date defaults to today.\n"
    "\n"
    "calendar draws the year as a grid, every day marked with the screen\n"
    "target N (default 1) gets, and lists the days where holidays collide;\n"
    "with --html FILE it writes one self-contained page with pictures of\n"
    "the screens as installed. ics writes an iCalendar file of the\n"
    "holidays that are on to standard output. Both read the board\n"
    "directory (or BOARD) and change nothing.\n"
    "\n"
    "Exit status: 0 ok; 1 check found warnings, or preview found that the\n"
    "run would stop with an error; 2 bad input or a file error; 64 usage.\n"
    "See dayvex-db(1).\n";

struct UsageError {
  std::string message;
};

// A failure that ends the command with status 2.
struct InputError {
  std::string message;
};

std::string ErrorText(const Error& e, std::string_view name) {
  if (e.code() == ErrorCode::kOutOfMemory) {
    return std::string(name) + ": file too large";
  }
  if (!e.detail().empty()) return e.detail();
  return std::string(name) + ": error " + std::to_string(e.number());
}

std::vector<uint8_t> ReadInput(FileSystem& files, const std::string& name) {
  if (name == "-") {
    std::vector<uint8_t> data;
    char buffer[65536];
    while (std::cin.read(buffer, sizeof buffer) || std::cin.gcount() > 0) {
      data.insert(data.end(), buffer, buffer + std::cin.gcount());
      if (data.size() > kMaxReadSize) {
        throw InputError{"standard input: too large"};
      }
    }
    if (std::cin.bad()) throw InputError{"standard input: read error"};
    return data;
  }
  if (files.IsDirectory(name)) throw InputError{name + ": is a directory"};
  try {
    return files.ReadAll(name);
  } catch (const Error& e) {
    throw InputError{ErrorText(e, name)};
  }
}

// Names that mean standard output.
bool IsStandardOutput(const std::string& name) {
  return name == "-" || name == "/dev/stdout" || name == "/dev/fd/1" ||
         name == "/proc/self/fd/1";
}

// Writes an output file: standard output for "-" and its names, in place
// for a device or FIFO (never replaced by an ordinary file), else an
// atomic replace (of a link's target when `follow_link`).
void WriteOutput(FileSystem& files, const std::string& name,
                 std::span<const uint8_t> data, bool follow_link = false) {
  if (IsStandardOutput(name)) {
    if (std::fwrite(data.data(), 1, data.size(), stdout) != data.size() ||
        std::fflush(stdout) != 0) {
      throw InputError{"standard output: " + std::string(std::strerror(errno))};
    }
    return;
  }
  try {
    FileInfo info;
    try {
      info = files.Stat(name);
    } catch (const Error&) {
      // A missing directory and the like: the write names the file.
    }
    if (info.kind == FileInfo::Kind::kDirectory) {
      throw InputError{name + ": is a directory"};
    }
    if (info.kind == FileInfo::Kind::kOther) {
      WriteSpecialFile(files.Resolve(name), data);
      return;
    }
    files.WriteAtomic(name, data, follow_link);
  } catch (const Error& e) {
    throw InputError{ErrorText(e, name)};
  }
}

// Removes "--force" from `args`; true when it was there.
bool TakeForce(std::vector<std::string>& args) {
  auto it = std::find(args.begin(), args.end(), "--force");
  if (it == args.end()) return false;
  args.erase(it);
  return true;
}

// True when the two names are one existing file.
bool SameExistingFile(FileSystem& files, const std::string& a,
                      const std::string& b) {
  try {
    FileInfo x = files.Stat(a), y = files.Stat(b);
    return x.kind != FileInfo::Kind::kMissing &&
           y.kind != FileInfo::Kind::kMissing && x.device == y.device &&
           x.inode == y.inode;
  } catch (const Error&) {
    return false;
  }
}

std::span<const uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::string_view Text(const std::vector<uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The directory part of a path, "" for a bare name.
std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return "";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

int ParseNumber(std::string_view text, int low, int high, const char* what) {
  int value = 0;
  bool ok = !text.empty() && text.size() <= 5;
  for (char c : text) {
    if (c < '0' || c > '9') ok = false;
    value = value * 10 + (c - '0');
  }
  if (!ok || value < low || value > high) {
    throw UsageError{std::string(what) + " must be a number from " +
                     std::to_string(low) + " to " + std::to_string(high) +
                     ": \"" + std::string(text) + "\""};
  }
  return value;
}

// The first line of every text export.
constexpr std::string_view kExportFirstLine = "# DAYVEX.DAT as text";

int Export(FileSystem& files, const std::vector<std::string>& given) {
  std::vector<std::string> args = given;
  const bool force = TakeForce(args);
  if (args.empty() || args.size() > 2) {
    throw UsageError{"export: wrong number of arguments"};
  }
  const std::string out = args.size() > 1 ? args[1] : "-";
  std::vector<uint8_t> data = ReadInput(files, args[0]);
  if (!force) {
    // Slips that would overwrite a database: the arguments in import's
    // order, or an output that is the input.
    if (!IsStandardOutput(out) && out != "-" &&
        SameExistingFile(files, args[0], out)) {
      throw InputError{"export: " + out +
                       " is the input itself; nothing written (--force "
                       "writes it anyway)"};
    }
    // Record 1's month word holds the record count.
    const int count = data.size() >= kRecordSize
                          ? DecodeRecord(std::span<const uint8_t, kRecordSize>(
                                             data.data(), kRecordSize))
                                .month
                          : 0;
    // A text file read as a database: only text bytes, and record 1's count
    // word (two letters) claims more records than its size could hold.
    const bool text_only = std::all_of(data.begin(), data.end(), [](uint8_t c) {
      return c == '\t' || c == '\n' || c == '\r' || (c >= 32 && c < 127);
    });
    if (data.size() < kRecordSize ||
        (text_only &&
         static_cast<std::size_t>(std::max(count, 0)) * kRecordSize >
             data.size() + kRecordSize - 1)) {
      throw InputError{"export: " + args[0] + " (" +
                       std::to_string(data.size()) +
                       " bytes) does not look like a DAYVEX.DAT: its record "
                       "count does not fit its size; nothing written (--force "
                       "exports it anyway)"};
    }
    if (!IsStandardOutput(out)) {
      try {
        FileInfo info = files.Stat(out);
        if (info.regular() && info.size > 0) {
          std::vector<uint8_t> head =
              files.ReadPrefix(out, kExportFirstLine.size());
          if (Text(head) != kExportFirstLine) {
            throw InputError{"export: " + out +
                             " exists and is not a text export of a "
                             "database; nothing written (--force replaces "
                             "it)"};
          }
        }
      } catch (const Error&) {
        // What cannot be looked at is reported by the write itself.
      }
    }
  }
  std::string text = ExportText(data);
  WriteOutput(files, out, Bytes(text));
  return kExitOk;
}

int Import(FileSystem& files, const std::vector<std::string>& given) {
  std::vector<std::string> args = given;
  const bool force = TakeForce(args);
  if (args.size() != 2) throw UsageError{"import: wrong number of arguments"};
  const std::string& source = args[0];
  std::vector<uint8_t> text = ReadInput(files, source);
  ImportResult result =
      ImportText(Text(text), source == "-" ? "standard input" : source);
  if (!result.errors.empty()) {
    for (const std::string& e : result.errors) {
      std::fprintf(stderr, "%s\n", e.c_str());
    }
    std::fprintf(stderr, "dayvex-db: %s not written\n", args[1].c_str());
    return kExitBadInput;
  }
  if (result.record_count == 0 && !force) {
    throw InputError{(source == "-" ? std::string("standard input") : source) +
                     " holds no record: " + args[1] +
                     " not written (--force writes an empty database)"};
  }
  // A linked DAYVEX.DAT stays a link: its target gets the new database.
  WriteOutput(files, args[1], result.bytes, /*follow_link=*/true);
  if (!IsStandardOutput(args[1])) {
    std::printf("%s: %d records, %zu bytes\n", args[1].c_str(),
                result.record_count, result.bytes.size());
  }
  return kExitOk;
}

int Check(FileSystem& files, const std::vector<std::string>& args) {
  std::vector<uint8_t> data = ReadInput(files, args[0]);
  CheckReport report;
  if (args.size() < 2) {
    report = CheckDatabase(data, nullptr, args[0], "DAYVEX.INI", LocalToday());
  } else {
    const std::string& ini = args[1];
    BoardFiles board(files, DirectoryOf(ini));
    // The installation's names start in the board directory.
    FileSystemSettings board_settings = FileSystemSettingsFromEnvironment();
    board_settings.base_dir = DirectoryOf(ini);
    PosixFileSystem board_files(board_settings);
    std::optional<Finding> problem;
    BoardFacts facts;
    try {
      if (!files.Exists(ini) || files.IsDirectory(ini)) {
        throw Error(ErrorCode::kConfigMissing);
      }
      std::vector<uint8_t> bytes = files.ReadAll(ini);
      if (bytes.empty()) throw Error(ErrorCode::kConfigMissing);
      facts.settings = ParseSettings(Text(bytes));
    } catch (const Error& e) {
      problem = SettingsProblem(ini, e.number(), e.detail());
    }
    if (problem) {
      report = CheckDatabase(data, nullptr, args[0], ini, LocalToday());
      report.board_findings.push_back(*problem);
    } else {
      const Settings& s = facts.settings;
      facts.source_dir_exists = board.HasDirectory(s.SOURCEPATH);
      facts.target_dir_exists = board.HasDirectory(s.TARGETPATH);
      facts.archive_exists =
          !s.ARCHIVE.empty() && board.HasFile(s.SOURCEPATH + s.ARCHIVE);
      BoardReader reader(s, board_files);
      facts.find_screen = [&](std::string_view screen) {
        try {
          return reader.Judge(screen);
        } catch (const Error& e) {
          return ScreenVerdict{
              ScreenVerdict::Place::kNowhere, e.code(),
              e.detail().empty() ? MessageLine(e.code(), "") : e.detail()};
        }
      };
      facts.read_screen =
          [&](std::string_view screen) -> std::optional<std::vector<uint8_t>> {
        try {
          ScreenVerdict verdict = reader.Judge(screen);
          if (verdict.place == ScreenVerdict::Place::kSource) {
            return board_files.ReadAll(s.SOURCEPATH + std::string(screen));
          }
          if (verdict.place == ScreenVerdict::Place::kArchive) {
            return reader.TakeEntry(screen);
          }
        } catch (const Error&) {
        }
        return std::nullopt;
      };
      facts.has_entry = [&](std::string_view name) {
        return board.HasEntry(name);
      };
      report = CheckDatabase(data, &facts, args[0], ini, LocalToday());
      // The installation's own refusals of these settings.
      for (const Error& e : BoardSettingsProblems(s, board_files, {})) {
        std::string text = "dayvex stops every installation run with error " +
                           std::to_string(e.number()) + ": " +
                           MessageLine(e.code(), e.detail());
        if (!e.reason().empty()) text += " (" + e.reason() + ")";
        report.board_findings.push_back({Severity::kError, ini, text});
      }
      if (s.SEQUENCE == 2 && !s.has_last_line) {
        report.board_findings.push_back(
            {Severity::kWarning, ini,
             "SEQUENCE=2, but no LAST= line among the first 13: the rotation "
             "position is never saved and the same screens come every day"});
      }
    }
  }
  std::fputs(FormatCheckReport(report).c_str(), stdout);
  return report.ExitStatus();
}

std::vector<HolidayRecord> ReadTable(FileSystem& files,
                                     const std::string& name) {
  std::vector<uint8_t> data = ReadInput(files, name);
  if (data.empty()) {
    throw InputError{name +
                     ": the file is empty (dayvex stops with error "
                     "254)"};
  }
  return DecodeHolidayTable(data);
}

int Dates(FileSystem& files, const std::vector<std::string>& args) {
  int year = ParseNumber(args[1], 1, 9999, "YEAR");
  std::vector<HolidayRecord> table = ReadTable(files, args[0]);
  std::vector<HolidayOccurrence> dated = DatedHolidays(table, year);
  std::printf("Holidays of %s in %d: %zu\n", args[0].c_str(), year,
              dated.size());
  std::fputs(FormatDates(dated, year).c_str(), stdout);
  return kExitOk;
}

// "YYYY-MM-DD", a real Gregorian date.
CivilDate ParseDate(std::string_view text) {
  auto bad = [&] {
    return UsageError{"DATE must be YYYY-MM-DD, a real date: \"" +
                      std::string(text) + "\""};
  };
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') throw bad();
  CivilDate date;
  try {
    date.year = ParseNumber(text.substr(0, 4), 1, 9999, "year");
    date.month = ParseNumber(text.substr(5, 2), 1, 12, "month");
    date.day = ParseNumber(text.substr(8, 2), 1, 31, "day");
  } catch (const UsageError&) {
    throw bad();
  }
  std::chrono::year_month_day ymd{
      std::chrono::year(date.year),
      std::chrono::month(static_cast<unsigned>(date.month)),
      std::chrono::day(static_cast<unsigned>(date.day))};
  if (!ymd.ok()) throw bad();
  return date;
}

int Preview(FileSystem& files, const std::vector<std::string>& given) {
  // --png DIR: the pictures of the display files, as the calendar draws
  // them.
  std::vector<std::string> args;
  std::string png_dir;
  for (std::size_t i = 0; i < given.size(); ++i) {
    if (given[i] == "--png") {
      if (i + 1 >= given.size()) {
        throw UsageError{"preview: --png needs a directory"};
      }
      png_dir = given[++i];
    } else {
      args.push_back(given[i]);
    }
  }
  if (args.size() > 2) throw UsageError{"preview: wrong number of arguments"};
  CivilDate date = args.empty() ? LocalToday() : ParseDate(args[0]);
  std::string board_dir = args.size() > 1 ? args[1] : "";
  BoardFiles board(files, board_dir);
  std::string where = board_dir.empty() ? "" : board_dir + "/";
  Settings settings;
  std::vector<HolidayRecord> table;
  try {
    settings = board.ReadSettings();
  } catch (const Error& e) {
    if (e.code() == ErrorCode::kConfigMissing) {
      throw InputError{where +
                       "DAYVEX.INI is missing or empty: run preview "
                       "in the board directory or name it"};
    }
    throw InputError{
        where + "DAYVEX.INI: " +
        (e.detail().empty() ? MessageLine(e.code(), "") : e.detail())};
  }
  try {
    table = DecodeHolidayTable(board.ReadDatabase());
  } catch (const Error& e) {
    if (e.code() == ErrorCode::kDatabaseMissing) {
      throw InputError{where + "DAYVEX.DAT is missing or empty"};
    }
    throw InputError{ErrorText(e, where + "DAYVEX.DAT")};
  }
  FileSystemSettings board_settings = FileSystemSettingsFromEnvironment();
  board_settings.base_dir = board_dir;
  PosixFileSystem board_files(board_settings);
  PreviewResult result = PreviewDate(board_files, settings, table, date.year,
                                     date.month, date.day);
  std::fputs(result.text.c_str(), stdout);
  if (!png_dir.empty()) {
    if (!files.IsDirectory(png_dir)) {
      throw InputError{png_dir + ": not a directory"};
    }
    ScreenPictures pictures(files, board, settings);
    for (const auto& [display, screen] : result.installs) {
      const ScreenPicture& picture = pictures.Picture(screen);
      std::string name = display.substr(display.find_last_of("\\/") + 1);
      const std::string path = png_dir + "/" + name + ".png";
      if (picture.png.empty()) {
        std::printf("%s: cannot be drawn: %s\n", path.c_str(),
                    picture.why.c_str());
        continue;
      }
      WriteOutput(files, path, picture.png);
      std::printf("%s: the picture of %s\n", path.c_str(), display.c_str());
    }
  }
  return result.status == 0 ? kExitOk : kExitWarnings;
}

// DAYVEX.INI and DAYVEX.DAT of a board, with the messages preview gives.
Settings ReadBoardSettings(BoardFiles& board, const std::string& where) {
  try {
    return board.ReadSettings();
  } catch (const Error& e) {
    if (e.code() == ErrorCode::kConfigMissing) {
      throw InputError{where +
                       "DAYVEX.INI is missing or empty: run in the board "
                       "directory or name it"};
    }
    throw InputError{
        where + "DAYVEX.INI: " +
        (e.detail().empty() ? MessageLine(e.code(), "") : e.detail())};
  }
}

std::vector<HolidayRecord> ReadBoardTable(BoardFiles& board,
                                          const std::string& where) {
  try {
    return DecodeHolidayTable(board.ReadDatabase());
  } catch (const Error& e) {
    if (e.code() == ErrorCode::kDatabaseMissing) {
      throw InputError{where + "DAYVEX.DAT is missing or empty"};
    }
    throw InputError{ErrorText(e, where + "DAYVEX.DAT")};
  }
}

int CalendarCommand(FileSystem& files, const std::vector<std::string>& args) {
  std::vector<std::string> positional;
  CalendarOptions options;
  int target = 1;
  std::string html;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--monday") {
      options.monday_first = true;
    } else if (a == "--target" || a == "--html") {
      if (i + 1 >= args.size()) throw UsageError{a + " needs a value"};
      if (a == "--target") {
        target = ParseNumber(args[++i], 1, kMaxTargets, "--target");
      } else {
        html = args[++i];
        if (html.empty()) throw UsageError{"--html needs a file name"};
      }
    } else if (a.size() > 1 && a[0] == '-') {
      throw UsageError{"calendar: unknown option \"" + a + "\""};
    } else {
      positional.push_back(a);
    }
  }
  if (positional.empty() || positional.size() > 2) {
    throw UsageError{"calendar: wrong number of arguments"};
  }
  const int year = ParseNumber(positional[0], 1, 9999, "YEAR");
  const std::string board_dir = positional.size() > 1 ? positional[1] : "";
  const std::string where = board_dir.empty() ? "" : board_dir + "/";
  BoardFiles board(files, board_dir);
  const Settings settings = ReadBoardSettings(board, where);
  const std::vector<HolidayRecord> table = ReadBoardTable(board, where);
  if (target > settings.TargetCount) {
    throw UsageError{"--target " + std::to_string(target) + ": the board has " +
                     std::to_string(settings.TargetCount) + " target name(s)"};
  }
  options.target = static_cast<std::size_t>(target - 1);
  const CalendarPlan plan = PlanYear(settings, table, year, LocalToday());
  if (!html.empty()) {
    ScreenPictures pictures(files, board, settings);
    std::string page = CalendarHtml(
        plan, options, [&](const ScreenEntry& e) -> const auto& {
          return pictures.Picture(e);
        });
    WriteOutput(files, html, Bytes(page));
    if (html != "-") {
      std::printf("%s: the calendar of %d, %zu bytes\n", html.c_str(), year,
                  page.size());
    }
  } else {
    std::unique_ptr<Console> console = MakeTerminalConsole();
    for (const StyledLine& line : FormatCalendar(plan, options)) {
      for (const StyledText& piece : line) {
        if (piece.colored) console->SetColor(piece.color, Color::kBlack);
        console->Print(piece.text);
        if (piece.colored) console->SetColor(Color::kLightGrey, Color::kBlack);
      }
      console->NewLine();
    }
    console->Restore();
  }
  return kExitOk;
}

int IcsCommand(FileSystem& files, const std::vector<std::string>& args) {
  const int year = ParseNumber(args[0], 1, 9999, "YEAR");
  const std::string board_dir = args.size() > 1 ? args[1] : "";
  BoardFiles board(files, board_dir);
  const std::vector<HolidayRecord> table =
      ReadBoardTable(board, board_dir.empty() ? "" : board_dir + "/");
  const std::time_t now =
      std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  WriteOutput(files, "-", Bytes(YearIcs(table, year, stamp)));
  return kExitOk;
}

struct Command {
  const char* name;
  std::size_t min_args;
  std::size_t max_args;
  int (*run)(FileSystem&, const std::vector<std::string>&);
};

constexpr Command kCommands[] = {
    {"export", 1, 3, Export},   {"import", 2, 3, Import},
    {"check", 1, 2, Check},     {"dates", 2, 2, Dates},
    {"preview", 0, 4, Preview}, {"calendar", 1, 7, CalendarCommand},
    {"ics", 1, 2, IcsCommand},  {"pack", 1, 5, RunPackCommand},
};

// Edit distance, for a "did you mean" hint.
std::size_t Distance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1,
                         diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[b.size()];
}

int Main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) throw UsageError{"no command given"};
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    std::fputs(kUsage, stdout);
    std::fputs(kHelpText, stdout);
    return kExitOk;
  }
  if (args[0] == "--version") {
    std::printf("%s\n", kVersionText);
    return kExitOk;
  }
  const Command* command = nullptr;
  for (const Command& c : kCommands) {
    if (args[0] == c.name) command = &c;
  }
  if (command == nullptr) {
    std::string message = "unknown command \"" + args[0] + "\"";
    for (const Command& c : kCommands) {
      if (Distance(args[0], c.name) <= 2) {
        message += "; did you mean \"" + std::string(c.name) + "\"?";
        break;
      }
    }
    throw UsageError{message};
  }
  std::vector<std::string> rest(args.begin() + 1, args.end());
  if (std::find(rest.begin(), rest.end(), "--help") != rest.end()) {
    // The command's own lines of the usage text.
    std::string_view usage = kUsage;
    const std::string start = std::string("dayvex-db ") + command->name + " ";
    bool in = false;
    while (!usage.empty()) {
      std::string_view line = usage.substr(0, usage.find('\n') + 1);
      usage.remove_prefix(line.size());
      const bool first = line.find(start) != std::string_view::npos;
      if (first) {
        in = true;
      } else if (!line.starts_with("          ")) {
        in = false;
      }
      if (!in) continue;
      std::string text(line);
      if (first) {
        text.erase(0, text.find("dayvex-db "));
        text.insert(0, "Usage: ");
      }
      std::fputs(text.c_str(), stdout);
    }
    return kExitOk;
  }
  if (rest.size() < command->min_args || rest.size() > command->max_args) {
    throw UsageError{std::string(command->name) +
                     ": wrong number of "
                     "arguments"};
  }
  FileSystemSettings settings = FileSystemSettingsFromEnvironment();
  // The sysop names files on a Linux command line: new files keep that case.
  settings.keep_name_case = true;
  PosixFileSystem files(settings);
  return command->run(files, rest);
}

}  // namespace
}  // namespace dayvex

int main(int argc, char** argv) {
  using namespace dayvex;
  if (!OpenMissingStandardFds()) return 1;
  // `lines` end in a line feed.
  auto fail = [](const std::string& lines, int status) {
    std::fflush(stdout);
    PrintToStandardError("dayvex-db: " + lines, kJournalError);
    return status;
  };
  try {
    int status = Main(argc, argv);
    if (int err = FlushStandardOutput()) {
      return fail(std::string("standard output: ") + std::strerror(err) + "\n",
                  kExitBadInput);
    }
    return status;
  } catch (const UsageError& e) {
    return fail(e.message + "\nTry 'dayvex-db --help'.\n", kExitUsage);
  } catch (const InputError& e) {
    return fail(e.message + "\n", kExitBadInput);
  } catch (const Error& e) {
    return fail(ErrorText(e, "file") + "\n", kExitBadInput);
  } catch (const std::bad_alloc&) {
    return fail("out of memory\n", kExitBadInput);
  }
}
