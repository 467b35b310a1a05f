// Refusing page names that would replace what the page must not.
#include "dbtool/page_guard.h"

#include "base/error.h"
#include "dbtool/command.h"
#include "dbtool/command_io.h"
#include "dbtool/db_text.h"
#include "holidaydb/holiday_db.h"
#include "platform/dos_name.h"
#include "platform/run_lock.h"
#include "platform/text.h"

namespace dayvex {
namespace {

// Where a name leads: the file itself when it exists, else its folder and
// its name in capitals (the case-blind name the board's files are found by).
struct Identity {
  bool exists = false;
  uint64_t device = 0, inode = 0;
  bool folder_known = false;
  uint64_t folder_device = 0, folder_inode = 0;
  std::string upper_name;
};

Identity IdentityOf(FileSystem& files, const std::string& name) {
  Identity id;
  std::string path;
  try {
    path = files.Resolve(name);
    FileInfo info = files.Stat(path);
    if (info.kind != FileInfo::Kind::kMissing) {
      id.exists = true;
      id.device = info.device;
      id.inode = info.inode;
    }
    std::string folder = DirectoryOf(path);
    FileInfo dir = files.Stat(folder.empty() ? "." : folder);
    if (dir.kind == FileInfo::Kind::kDirectory) {
      id.folder_known = true;
      id.folder_device = dir.device;
      id.folder_inode = dir.inode;
    }
  } catch (const Error&) {
    // A name that cannot be looked at leads nowhere the board is.
  }
  id.upper_name = ToUpperAscii(path.substr(path.find_last_of('/') + 1));
  return id;
}

bool SamePlace(const Identity& a, const Identity& b) {
  if (a.exists && b.exists) {
    return a.device == b.device && a.inode == b.inode;
  }
  return a.folder_known && b.folder_known &&
         a.folder_device == b.folder_device &&
         a.folder_inode == b.folder_inode && a.upper_name == b.upper_name;
}

// The board's own files, each with what it is, as DOS names relative to the
// board.
std::vector<std::pair<std::string, std::string>> BoardOwnFiles(
    const Settings& s, const std::vector<HolidayRecord>& table) {
  std::vector<std::pair<std::string, std::string>> own = {
      {kConfigFileName, "the board's DAYVEX.INI"},
      {kDatabaseFileName, "the board's DAYVEX.DAT"},
      {kLockFileName, "the board's lock file"},
      {kDatabaseTextFileName, "the board's DAYVEX.TXT, its database as text"},
  };
  if (!s.ARCHIVE.empty()) {
    own.emplace_back(s.SOURCEPATH + s.ARCHIVE, "the board's screen archive");
  }
  for (const HolidayRecord& r : table) {
    const std::string screen = TrimBlanks(r.screenFile.view());
    if (!screen.empty()) {
      own.emplace_back(s.SOURCEPATH + screen, "a screen file of the board");
    }
  }
  for (const std::string& target : s.targets) {
    for (const std::string& ext : {s.ANSI, s.ASCII}) {
      own.emplace_back(s.TARGETPATH + target + ext,
                       "a display file of the board");
    }
  }
  return own;
}

bool HoldsMarker(FileSystem& files, const std::string& name) {
  try {
    std::vector<uint8_t> head = files.ReadPrefix(name, 4096);
    return Text(head).find(kPageMarker) != std::string_view::npos;
  } catch (const Error&) {
    return false;
  }
}

}  // namespace

std::string WithPageMarker(std::string page) {
  std::size_t at = 0;
  if (page.starts_with("<!DOCTYPE") || page.starts_with("<!doctype")) {
    at = page.find('\n');
    at = at == std::string::npos ? page.size() : at + 1;
  }
  page.insert(at, std::string(kPageMarker) + "\n");
  return page;
}

void RefusePageTarget(FileSystem& files, BoardFiles& board,
                      const Settings& settings,
                      const std::vector<HolidayRecord>& table,
                      const std::string& name, bool force) {
  if (IsStandardOutput(name)) return;
  const Identity page = IdentityOf(files, name);
  for (const auto& [dos_name, what] : BoardOwnFiles(settings, table)) {
    if (SamePlace(page, IdentityOf(files, board.Name(dos_name)))) {
      throw InputError{"calendar: " + name + " is " + what +
                       "; the page is not written there (not even with "
                       "--force): name another file"};
    }
  }
  if (force) return;
  FileInfo info;
  try {
    info = files.Stat(name);
  } catch (const Error&) {
    return;  // the write names what is wrong with the name
  }
  if (info.regular() && info.size > 0 && !HoldsMarker(files, name)) {
    throw InputError{"calendar: " + name +
                     " exists and is not a calendar page of dayvex-db; "
                     "nothing written (--force replaces it)"};
  }
}

}  // namespace dayvex
