// `dayvex-db init`: a working board in a folder, to start from.
#include <cstdio>

#include "base/error.h"
#include "config/config.h"
#include "config/profile.h"
#include "dbtool/command_io.h"
#include "dbtool/commands.h"
#include "dbtool/db_text.h"
#include "dbtool/starter_board.h"
#include "holidaydb/holiday_db.h"
#include "platform/directory.h"

namespace dayvex {
namespace {

// One entry init makes: a folder, or a file with its bytes.
struct Made {
  std::string name;  // relative to the board
  bool folder = false;
  std::string bytes;
};

// Everything init makes, in the order it makes it: folders first, and
// DAYVEX.INI last, so that a board cut short by a failure never runs.
std::vector<Made> StarterEntries(BoardPackage package) {
  std::vector<Made> entries = {{kStarterScreens, true, ""},
                               {kStarterDisplay, true, ""}};
  for (StarterFile& f : StarterScreens(package)) {
    entries.push_back({std::move(f.name), false, std::move(f.bytes)});
  }
  const std::string text = StarterDatabaseText();
  ImportResult database = ImportText(text, kDatabaseTextFileName);
  entries.push_back({kDatabaseTextFileName, false, text});
  entries.push_back(
      {kDatabaseFileName, false,
       std::string(database.bytes.begin(), database.bytes.end())});
  entries.push_back({kConfigFileName, false, StarterIni(package)});
  return entries;
}

BoardPackage PackageOption(const CommandLine& line) {
  const std::optional<std::string> bbs = line.Value("bbs");
  if (!bbs) return BoardPackage::kPcboard;
  if (auto package = PackageNamed(*bbs)) return *package;
  throw UsageError{"init: --bbs " + *bbs + ": not one of " + PackageNameList()};
}

// True when `name` is a symbolic link, dangling or not: init writes no
// file over one, nor through one.
bool IsLink(FileSystem& files, const std::string& name) {
  try {
    return IsSymbolicLink(files.Resolve(name));
  } catch (const Error&) {
    return false;
  }
}

// What stands in the way of the entries of `entries` (case-blind, as dayvex
// finds them), each "NAME exists already" or what NAME is; empty when
// nothing does.
std::vector<std::string> InTheWay(FileSystem& files, const std::string& board,
                                  const std::vector<Made>& entries) {
  std::vector<std::string> found;
  if (!board.empty() && !files.IsDirectory(board)) {
    if (files.Exists(board) || IsLink(files, board)) {
      found.push_back(board + " is not a folder");
    }
    return found;
  }
  for (const Made& e : entries) {
    const std::string name = InBoard(board, e.name);
    if (IsLink(files, name)) {
      found.push_back(name + " is a symbolic link");
    } else if (files.Exists(name)) {
      found.push_back(name + " exists already");
    }
  }
  return found;
}

// Makes the entries; on a failure removes what it made and rethrows.
void MakeEntries(FileSystem& files, const std::string& board,
                 const std::vector<Made>& entries) {
  std::vector<const Made*> made;
  bool made_board = false;
  try {
    if (!board.empty() && MakeDirectory(files.Resolve(board))) {
      made_board = true;
    }
    for (const Made& e : entries) {
      const std::string name = InBoard(board, e.name);
      if (e.folder) {
        if (!MakeDirectory(files.Resolve(name))) {
          throw InputError{name + ": appeared while init ran; init stopped"};
        }
      } else {
        // Looked at again just before: a file that appeared since the
        // first look is not replaced either.
        if (files.Exists(name) || IsLink(files, name)) {
          throw InputError{name + ": appeared while init ran; init stopped"};
        }
        files.WriteAtomic(name, Bytes(e.bytes));
      }
      made.push_back(&e);
    }
  } catch (...) {
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
      const std::string name = InBoard(board, (*it)->name);
      try {
        if ((*it)->folder) {
          RemoveEmptyDirectory(files.Resolve(name));
        } else {
          files.Remove(name);
        }
      } catch (const Error&) {
        // What cannot be removed stays; the failure itself is reported.
      }
    }
    if (made_board) RemoveEmptyDirectory(files.Resolve(board));
    throw;
  }
}

// The guide and the examples of an installation whose programs are in
// `bin_dir` (PREFIX/bin); the Debian package's when it is elsewhere.
std::string DocDirectory(const std::string& bin_dir) {
  if (bin_dir.ends_with("/bin")) {
    return bin_dir.substr(0, bin_dir.size() - 4) + "/share/doc/dayvex";
  }
  return "/usr/share/doc/dayvex";
}

int Run(const CommandContext& c) {
  if (c.line.args.size() > 1) {
    throw UsageError{"init: wrong number of arguments"};
  }
  if (c.line.args.size() == 1 && c.line.args[0].empty()) {
    throw UsageError{
        "init: DIR is empty: name a folder, or leave DIR out for the current "
        "one"};
  }
  const std::string board = c.line.Board(0);
  const BoardPackage package = PackageOption(c.line);
  const std::vector<Made> entries = StarterEntries(package);
  const std::vector<std::string> in_the_way = InTheWay(c.files, board, entries);
  if (!in_the_way.empty()) {
    // Every line in the form of the first, which the error trap starts
    // with "dayvex-db: ".
    std::string message;
    for (const std::string& what : in_the_way) {
      message += "init: " + what + "\ndayvex-db: ";
    }
    throw InputError{message +
                     "init: replaces nothing, and made nothing: move those "
                     "away, or init another folder"};
  }
  try {
    MakeEntries(c.files, board, entries);
  } catch (const Error& e) {
    throw InputError{"init: " + ErrorText(e, board.empty() ? "." : board) +
                     "; nothing made"};
  }
  const std::string where = AbsolutePath(board.empty() ? "." : board);
  std::string bin_dir = ProgramDirectory();
  if (bin_dir.empty()) bin_dir = "/usr/bin";
  std::string report =
      "dayvex-db init: a board for BBS=" + std::string(PackageName(package)) +
      " in " + where +
      ":\n"
      "  DAYVEX.INI   the settings; what each line is, is said after line 13\n"
      "  DAYVEX.DAT   the holiday database, made from DAYVEX.TXT, its text\n"
      "  SCREENS/     the sample screens the database names\n"
      "  DISPLAY/     where the display files go, until TARGETPATH= says\n"
      "\n";
  WriteStandardOutput(report + StarterNextSteps(where, package, bin_dir,
                                                DocDirectory(bin_dir)));
  return kExitOk;
}

// The heading of the list of packages in the help.
constexpr std::string_view kPackagesHeading =
    "Board packages (--bbs NAME, as BBS= of dayvex.ini(5)):";

constexpr OptionEntry kOptions[] = {
    {"bbs", 0, "NAME",
     "the board package, a BBS= name of dayvex.ini(5) (default pcboard)"},
};

// The help, in two parts around the list of the board packages.
constexpr std::string_view kHelpHead =
    "Makes a board in DIR (default: the current folder; made when it is\n"
    "missing): a DAYVEX.INI of 13 lines that says after line 13 what each\n"
    "line is and holds the profile of the board package NAME, a small\n"
    "holiday database (DAYVEX.DAT, and DAYVEX.TXT, its text) with a few\n"
    "holidays and two default screens in turn, sample screens in SCREENS\n"
    "and a DISPLAY folder for the display files. Then it says what to do\n"
    "next. It never replaces a file: when one of these exists (a link\n"
    "too, even one that leads nowhere), or DIR is not a folder, it names\n"
    "each and makes nothing.\n";
constexpr std::string_view kHelpExample =
    "Example:\n"
    "  dayvex-db init /srv/bbs/dayvex --bbs synchronet\n";

}  // namespace

const Command& InitCommand() {
  // The packages as the profile table has them (the bash completion reads
  // them from here).
  static const std::string help =
      std::string(kHelpHead) + "\n" + std::string(kPackagesHeading) + "\n  " +
      Wrapped(PackageNameList(), 2, 79) + "\n\n" + std::string(kHelpExample);
  static const Command kCommand{"init",
                                "init [DIR] [--bbs NAME]",
                                "make a working board to start from",
                                help,
                                kOptions,
                                Run};
  return kCommand;
}

}  // namespace dayvex
