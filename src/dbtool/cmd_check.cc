// `dayvex-db check`: every record of DAYVEX.DAT explained, and what will not
// work on the board: its settings, and every screen file it needs.
#include <optional>

#include "config/config.h"
#include "dbtool/board.h"
#include "dbtool/command_io.h"
#include "dbtool/commands.h"
#include "dbtool/db_check.h"
#include "holidaydb/holiday_db.h"
#include "platform/clock.h"
#include "platform/directory.h"
#include "platform/file_system.h"
#include "swap/plan.h"
#include "swap/siblings.h"

namespace dayvex {
namespace {

constexpr int kPathFileAccessNumber =
    static_cast<int>(ErrorCode::kPathFileAccess);

// The files check reads: a board folder's DAYVEX.DAT and DAYVEX.INI, or the
// database (and the settings) named as files.
struct CheckedFiles {
  std::string database;
  std::optional<std::string> ini;
  /// The board folder ("" for the current one), when the files are a
  /// board's.
  std::optional<std::string> board;
};

CheckedFiles FilesToCheck(FileSystem& files, const CommandLine& line) {
  const auto& args = line.args;
  if (args.size() > 2) throw UsageError{"check: wrong number of arguments"};
  if (!args.empty() && !files.IsDirectory(args[0])) {
    // The database named as a file, the settings too when a second is given.
    if (line.Has("board")) {
      throw UsageError{"check: the database is given twice: --board and " +
                       args[0]};
    }
    return {args[0], args.size() > 1 ? std::optional(args[1]) : std::nullopt,
            std::nullopt};
  }
  if (args.size() > 1) throw UsageError{"check: wrong number of arguments"};
  const std::string board = line.Board(0);
  return {InBoard(board, kDatabaseFileName), InBoard(board, kConfigFileName),
          board};
}

// The path `files` gives `name`; `name` when it cannot be worked out.
std::string ResolvedName(FileSystem& files, const std::string& name) {
  try {
    return files.Resolve(name);
  } catch (const Error&) {
    return name;
  }
}

// DAYVEX.INI's settings, or the finding that says why it cannot be used
// (the file named once, by the finding itself), with the run's line.
std::optional<Finding> ReadIni(FileSystem& files, const std::string& ini,
                               Settings& settings) {
  try {
    FileInfo info;
    try {
      info = files.Stat(ini);
    } catch (const Error&) {
      throw Error(ErrorCode::kConfigMissing);
    }
    // What the run stops with, named as the run names it.
    if (info.kind == FileInfo::Kind::kDirectory) {
      throw Error(ErrorCode::kPathFileAccess,
                  AbsolutePath(ResolvedName(files, ini)) + ": is a directory");
    }
    if (info.kind == FileInfo::Kind::kOther) {
      throw Error(
          ErrorCode::kPathFileAccess,
          AbsolutePath(ResolvedName(files, ini)) + ": not a regular file");
    }
    if (!info.has_data()) throw Error(ErrorCode::kConfigMissing);
    std::vector<uint8_t> bytes = files.ReadAll(ini);
    if (bytes.empty()) throw Error(ErrorCode::kConfigMissing);
    // Named as the run names it, so that the check says the run's line.
    settings = ParseSettings(Text(bytes), AbsolutePath(files.Resolve(ini)));
    return std::nullopt;
  } catch (const Error& e) {
    // A file error's detail starts with the path the finding names.
    std::string detail = e.detail();
    for (const std::string& path : {ini, ResolvedName(files, ini),
                                    AbsolutePath(ResolvedName(files, ini))}) {
      if (detail.starts_with(path + ": ")) {
        detail.erase(0, path.size() + 2);
        break;
      }
    }
    Finding finding = SettingsProblem(ini, e.number(), detail);
    if (e.code() == ErrorCode::kConfigMissing) {
      finding.diagnostic = DiagnosticLine(Error(
          e.code(),
          AbsolutePath(DirectoryOf(ini).empty() ? "." : DirectoryOf(ini)) +
              "/DAYVEX.INI: missing or empty"));
    } else {
      finding.diagnostic = DiagnosticLine(e);
    }
    return finding;
  }
}

// The board as the installation sees it, for the facts of the check; it
// lives as long as the facts that look through it.
class BoardLook {
 public:
  BoardLook(FileSystem& files, const std::string& ini, const Settings& s)
      : board_(files, DirectoryOf(ini)),
        board_files_(BoardSettings(DirectoryOf(ini))),
        reader_(s, board_files_) {
    facts_.settings = s;
  }

  FileSystem& board_files() { return board_files_; }

  const BoardFacts& Facts() {
    const Settings& s = facts_.settings;
    facts_.source_dir_exists = board_.HasDirectory(s.SOURCEPATH);
    facts_.target_dir_exists = board_.HasDirectory(s.TARGETPATH);
    facts_.archive_exists =
        !s.ARCHIVE.empty() && board_.HasFile(s.SOURCEPATH + s.ARCHIVE);
    facts_.find_screen = [this](std::string_view screen) {
      try {
        return reader_.Judge(screen);
      } catch (const Error& e) {
        ScreenVerdict verdict;
        verdict.error = e.code();
        verdict.why =
            e.detail().empty() ? MessageLine(e.code(), "") : e.detail();
        verdict.diagnostic = e.detail();
        verdict.hint = e.hint();
        return verdict;
      }
    };
    facts_.read_screen = [this](std::string_view screen) {
      return ReadScreen(screen);
    };
    if (facts_.target_dir_exists) SeeTargets(s);
    facts_.aside_lines = AsideLines(s, board_files_);
    try {
      std::vector<int> unread;
      ReadAsideRecord(board_files_, nullptr, &unread);
      facts_.aside_warnings = AsideRecordWarnings(board_files_, unread);
    } catch (const Error&) {
      // A record that cannot be read is among the aside lines.
    }
    return facts_;
  }

 private:
  // The installation's names start in the board directory.
  static FileSystemSettings BoardSettings(const std::string& dir) {
    FileSystemSettings settings = FileSystemSettingsFromEnvironment();
    settings.base_dir = AbsolutePath(dir);
    return settings;
  }

  // What callers see of each target once an ANSI screen is its display
  // file (with the profile's empty twin), whatever the date.
  void SeeTargets(const Settings& s) {
    for (std::size_t t = 0; t < s.targets.size(); ++t) {
      if (s.targets[t].empty()) continue;
      std::optional<std::string> ansi =
          BoardPath(board_files_, DisplayFile(s, t, s.ANSI));
      std::optional<std::string> ascii = BoardPath(
          board_files_,
          DisplayFile(s, t, s.profile.DisplayExtension(true, s.ANSI, s.ASCII)));
      if (!ansi || !ascii) continue;
      std::vector<std::string> installed = {*ansi};
      std::vector<FolderChange> changes = {{*ansi, FolderChange::Kind::kData}};
      if (s.profile.ascii_twin) {
        installed.push_back(*ascii);
        changes.push_back({*ascii, FolderChange::Kind::kEmpty});
      } else {
        changes.push_back({*ascii, FolderChange::Kind::kGone});
      }
      const TargetSight sight =
          SeeTarget(s, board_files_, t, installed, changes);
      AddCallerLines(sight, facts_.caller_lines);
      AddHiddenLines(s, sight, facts_.hiding_lines);
    }
  }

  std::optional<std::vector<uint8_t>> ReadScreen(std::string_view screen) {
    try {
      ScreenVerdict verdict = reader_.Judge(screen);
      if (verdict.place == ScreenVerdict::Place::kSource) {
        return board_files_.ReadAll(facts_.settings.SOURCEPATH +
                                    std::string(screen));
      }
      if (verdict.place == ScreenVerdict::Place::kArchive) {
        return reader_.TakeEntry(screen);
      }
    } catch (const Error&) {
    }
    return std::nullopt;
  }

  BoardFiles board_;
  PosixFileSystem board_files_;
  BoardReader reader_;
  BoardFacts facts_;
};

// What the installation itself refuses in these settings (with the screens
// of `data`, when it can be read: no display file may be one of them), and
// a rotation that can never save its position.
std::vector<Finding> InstallationFindings(const Settings& s, FileSystem& files,
                                          const std::vector<uint8_t>& data,
                                          const std::string& ini) {
  std::vector<Finding> findings;
  std::vector<HolidayRecord> records;
  try {
    records = DecodeHolidayTable(data);
  } catch (const Error&) {
    // A database that cannot be read is the report's own finding.
  }
  for (const Error& e : BoardSettingsProblems(s, files, records)) {
    std::string text = "dayvex stops every installation run with error " +
                       std::to_string(e.number()) + ": " +
                       MessageLine(e.code(), e.detail());
    findings.push_back({Severity::kError, ini, text, DiagnosticLine(e)});
  }
  if (s.sequence == Sequence::kRotation && !s.has_last_line) {
    findings.push_back(
        {Severity::kWarning, ini,
         "SEQUENCE=2, but no LAST= line among the first 13: the rotation "
         "position is never saved and the same screens come every day"});
  }
  return findings;
}

// The database's check with the board of DAYVEX.INI `ini`: its settings, its
// directories and screens, and what the installation itself refuses.
CheckReport CheckDatabaseAndBoard(FileSystem& files,
                                  const std::vector<uint8_t>& data,
                                  const std::string& database,
                                  const std::string& ini) {
  Settings settings;
  if (std::optional<Finding> problem = ReadIni(files, ini, settings)) {
    CheckReport report =
        CheckDatabase(data, nullptr, database, ini, LocalToday());
    report.board_findings.push_back(*problem);
    return report;
  }
  BoardLook look(files, ini, settings);
  CheckReport report =
      CheckDatabase(data, &look.Facts(), database, ini, LocalToday());
  for (Finding& f :
       InstallationFindings(settings, look.board_files(), data, ini)) {
    report.board_findings.push_back(std::move(f));
  }
  return report;
}

int Run(const CommandContext& c) {
  const CheckedFiles checked = FilesToCheck(c.files, c.line);
  if (checked.board && !c.files.Exists(checked.database) &&
      !c.files.Exists(*checked.ini)) {
    // No board here: where check looked, and how to name the board.
    throw InputError{InBoard(AbsolutePath(*checked.board), kDatabaseFileName) +
                     " is missing: " + BoardFolderHint("check ")};
  }
  std::vector<uint8_t> data = ReadInput(c.files, checked.database);
  const CheckReport report =
      checked.ini
          ? CheckDatabaseAndBoard(c.files, data, checked.database, *checked.ini)
          : CheckDatabase(data, nullptr, checked.database, "DAYVEX.INI",
                          LocalToday());
  WriteStandardOutput(FormatCheckReport(report));
  return report.ExitStatus();
}

}  // namespace

const Command& CheckCommand() {
  static constexpr Command kCommand{
      "check",
      "check [BOARD]\n"
      "check DAYVEX.DAT [DAYVEX.INI]",
      "explain every record, and warn about what will not work",
      "Explains each record of the board's DAYVEX.DAT in words and warns\n"
      "about what will not work: with the board's DAYVEX.INI it also checks\n"
      "the settings and that every screen file is in the source directory\n"
      "or the archive. BOARD (or --board DIR) is the board folder; without\n"
      "one it is the current folder. A DAYVEX.DAT named as a file is checked\n"
      "alone, or with the DAYVEX.INI named after it. Changes nothing.\n"
      "Exit status 0: no findings; 1: warnings; 2: errors.\n"
      "\n"
      "Example:\n"
      "  dayvex-db check /srv/bbs/dayvex\n",
      {},
      Run};
  return kCommand;
}

}  // namespace dayvex
