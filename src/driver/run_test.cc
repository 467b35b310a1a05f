// The run's order of work on the disk, in the test's own process: for each
// board and each failure, the changes the run made in the order it made
// them (the file system's journal) and the files it left. Then every
// counted operation of a run is failed in turn, and what is left must be,
// file by file, the board before the run or after it.
#include "driver/run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/dos_name.h"
#include "testing/fake_platform.h"
#include "testing/faults/fault_file_system.h"
#include "testing/test_support.h"
#include "testing/zip_test_support.h"

namespace dayvex {
namespace {

using testing::DatabaseBytes;
using testing::ErrorNumberOf;
using testing::FakePlatform;
using testing::MakeRecord;
using testing::MemoryFileSystem;

// Files by path relative to the board, as MemoryFileSystem::Snapshot gives
// them.
using Disk = std::map<std::string, std::string>;

// Every board dates its Christmas record 12/25, so a run with this date picks the holiday screens.
// It is also the date a RunCase gets when it names none.
constexpr CivilDate kChristmas = {2026, 12, 25};
// No record of these boards falls on this day, so a run takes the records made with 4:
// DEFAULT.ANS, or the pool of the rotation board.
constexpr CivilDate kPlainDay = {2026, 12, 22};

// The escape sequence sits in the first line on purpose. An installation replaces that whole line,
// so "Merry" and its colour are gone from kAnsiInstalled and only the second line comes through.
// With BBS=mystic the line stays instead and gets "|CL" put before it, as the SIBLINGS cases
// expect.
const std::string kAnsiScreen = "\x1b[1;31mMerry\r\nChristmas\r\n";
const std::string kAnsiInstalled = "@CLS@\r\nChristmas\r\n";
// The second line differs from the ANSI screen's, so the installed bytes show which of the two
// screens a target received.
const std::string kAsciiScreen = "Merry\r\nChristmas, plain\r\n";
// An ASCII screen gets a longer first line than an ANSI one. A display file made by the wrong rule
// for its kind therefore fails the byte comparison.
const std::string kAsciiInstalled = "@0F@@CLS@@0F@\r\nChristmas, plain\r\n";

std::string Ini(std::vector<std::string> lines) {
  return testing::IniText(std::move(lines));
}

// Yesterday's display files of the targets named.
void AddOldDisplayFiles(Disk& disk, const std::vector<std::string>& names) {
  // Both kinds are laid for each target, so a run must also deal with the one it does not write:
  // an old .asc beside a new .ans is emptied, an old .ans beside a new .asc is removed. The names
  // in the bytes keep the old files distinct from one another and from anything installed.
  for (const std::string& name : names) {
    disk["display/" + name + ".ans"] = "old " + name + ".ans\r\n";
    disk["display/" + name + ".asc"] = "old " + name + ".asc\r\n";
  }
}

// Christmas with an ANSI screen on the one target BULLET.
Disk HolidayBoard() {
  Disk disk;
  // The settings spell names in capitals while the disk keys are in lower case. The journals
  // expect the lower-case names, so a run has to find files whatever their letter case and report
  // them as they are on the disk.
  disk["dayvex.ini"] = Ini({"TARGETFILE1=BULLET", "ANSI=ANS", "ASCII=ASC",
                            "SOURCEPATH=SCREENS", "TARGETPATH=DISPLAY"});
  // No DEFAULT.ANS lies on this board, which is enough for Christmas. A test that installs on a
  // plain day has to add screens/default.ans, as SaysWhenIcuIsMissing does.
  disk["dayvex.dat"] =
      DatabaseBytes({MakeRecord("Default", "DEFAULT.ANS", 4),
                     MakeRecord("Christmas", "XMAS.ANS", 1, 12, 25)});
  disk["screens/xmas.ans"] = kAnsiScreen;
  AddOldDisplayFiles(disk, {"bullet"});
  return disk;
}

// Christmas on two targets, the second one's screen an ASCII one: its old
// ANSI display file goes and none comes in its place.
Disk AsciiBoard() {
  Disk disk;
  disk["dayvex.ini"] =
      Ini({"TARGETFILE1=BULLET", "TARGETFILE2=WELCOME", "ANSI=ANS", "ASCII=ASC",
           "SOURCEPATH=SCREENS", "TARGETPATH=DISPLAY"});
  // Two records share the date, and their order decides the targets: XMAS.ANS goes to TARGETFILE1
  // and XMAS.ASC to TARGETFILE2. Swapping them would change the expected journal and the files
  // left.
  disk["dayvex.dat"] =
      DatabaseBytes({MakeRecord("Default", "DEFAULT.ANS", 4),
                     MakeRecord("Christmas", "XMAS.ANS", 1, 12, 25),
                     MakeRecord("Christmas (plain)", "XMAS.ASC", 1, 12, 25)});
  disk["screens/xmas.ans"] = kAnsiScreen;
  disk["screens/xmas.asc"] = kAsciiScreen;
  AddOldDisplayFiles(disk, {"bullet", "welcome"});
  return disk;
}

std::string ArchiveBytes() {
  // The archive holds a second entry that no record asks for, so a run has to pick its screen by
  // name and not just take what the archive contains.
  const std::vector<uint8_t> zip = zip::testing::BuildZip(
      {zip::testing::StoredEntry("XMAS.ANS", kAnsiScreen),
       zip::testing::StoredEntry("OTHER.ANS", "x\r\n")});
  // Built from the iterator range, so the length comes from the vector and NUL bytes inside the
  // archive are kept.
  return std::string(zip.begin(), zip.end());
}

// Christmas with its screen in SCREENS\XMAS.ZIP.
Disk ArchiveBoard() {
  Disk disk;
  disk["dayvex.ini"] =
      Ini({"TARGETFILE1=BULLET", "ANSI=ANS", "ASCII=ASC", "SOURCEPATH=SCREENS",
           "TARGETPATH=DISPLAY", "ARCHIVE=XMAS.ZIP"});
  disk["dayvex.dat"] =
      DatabaseBytes({MakeRecord("Default", "DEFAULT.ANS", 4),
                     MakeRecord("Christmas", "XMAS.ANS", 1, 12, 25)});
  // The archive is the only place this board has the screen, as screens/xmas.ans is not laid. The
  // case that wants both adds the loose file through With.
  disk["screens/xmas.zip"] = ArchiveBytes();
  AddOldDisplayFiles(disk, {"bullet"});
  return disk;
}

// The value is text and not a number because a run writes it back with a blank in front: a board
// laid with "3" is expected to end as " 5", that is "LAST= 5". Building both through one function
// also checks that no other byte of DAYVEX.INI changes.
std::string RotationIni(const std::string& last) {
  return Ini({"TARGETFILE1=BULLET", "TARGETFILE2=WELCOME", "ANSI=ANS",
              "ASCII=ASC", "SOURCEPATH=SCREENS", "TARGETPATH=DISPLAY",
              "SEQUENCE=2", "LAST=" + last});
}

// Two lines are needed because an installation replaces the first. The number in the body line
// survives, so "body 4" in a display file proves that screen 4 was the one copied.
std::string PoolScreen(int n) {
  return "pool " + std::to_string(n) + "\r\nbody " + std::to_string(n) + "\r\n";
}

// A plain day of a rotation through five default screens, odd ones ANSI
// and even ones ASCII, standing at 3: BULLET gets screen 4 and WELCOME
// screen 5, and LAST=5 is saved.
Disk RotationBoard() {
  Disk disk;
  disk["dayvex.ini"] = RotationIni("3");
  std::vector<HolidayRecord> records;
  // The file names come out as POOL1.ANS, POOL2.ASC, POOL3.ANS, POOL4.ASC and POOL5.ANS. From
  // position 3 the next two are thus one of each kind, so a single run covers both the removal of
  // an old ANSI file and the emptying of an old ASCII one.
  for (int n = 1; n <= 5; ++n) {
    const std::string file =
        "POOL" + std::to_string(n) + (n % 2 ? ".ANS" : ".ASC");
    records.push_back(MakeRecord("Pool " + std::to_string(n), file, 4));
    // The record keeps the name in capitals while the disk key is lowered, the same difference in
    // case as between the settings and the directories.
    disk["screens/" + ToLowerAscii(file)] = PoolScreen(n);
  }
  disk["dayvex.dat"] = DatabaseBytes(records);
  AddOldDisplayFiles(disk, {"bullet", "welcome"});
  return disk;
}

// Christmas on a Mystic board with SIBLINGS=aside: BULLET's random
// siblings bullet.an1 and bullet.an2 would take most logons from today's
// screen, so they wait in display/.dayvex-aside until a plain day.
const std::string kSibling1 = "another bullet 1\r\n";
const std::string kSibling2 = "another bullet 2\r\n";
// One header line, then one line for each file: the target's number counted from 1 (BULLET is
// TARGETFILE1), a tab, and the path from the board folder. The tests compare these bytes exactly,
// and one case cuts the text before its second entry.
const std::string kAsideRecord =
    "; dayvex: files set aside in .dayvex-aside while a holiday screen "
    "shows: target, then the file's own place\n"
    "1\tdisplay/bullet.an1\n"
    "1\tdisplay/bullet.an2\n";

Disk AsideBoard() {
  Disk disk;
  // The last two settings are appended after the text IniText makes, so they carry their own line
  // ends.
  disk["dayvex.ini"] = Ini({"TARGETFILE1=BULLET", "ANSI=ANS", "ASCII=ASC",
                            "SOURCEPATH=SCREENS", "TARGETPATH=DISPLAY"}) +
                       "BBS=mystic\r\nSIBLINGS=aside\r\n";
  disk["dayvex.dat"] =
      DatabaseBytes({MakeRecord("Default", "DEFAULT.ANS", 4),
                     MakeRecord("Christmas", "XMAS.ANS", 1, 12, 25)});
  disk["screens/xmas.ans"] = kAnsiScreen;
  // The plain-day runs that bring the siblings back install this screen. Without it they would
  // have no screen to copy.
  disk["screens/default.ans"] = "every day\r\n";
  disk["display/bullet.an1"] = kSibling1;
  disk["display/bullet.an2"] = kSibling2;
  AddOldDisplayFiles(disk, {"bullet"});
  return disk;
}

// The same board once a Christmas run set the siblings aside.
Disk AsideBoardAfterChristmas() {
  // Only the siblings and the record are put in their later state. The two display files keep
  // their "old" bytes, which does no harm since the plain-day run replaces one and empties the
  // other.
  Disk disk = AsideBoard();
  disk.erase("display/bullet.an1");
  disk.erase("display/bullet.an2");
  disk["display/.dayvex-aside/bullet.an1"] = kSibling1;
  disk["display/.dayvex-aside/bullet.an2"] = kSibling2;
  disk["dayvex.asd"] = kAsideRecord;
  return disk;
}

// The board comes in by value, so the caller's copy stays whole. Erasing a path that is not there
// does nothing, so a misspelt path would quietly leave the board complete.
Disk Without(Disk disk, const std::string& path) {
  disk.erase(path);
  return disk;
}

// Adds the file or replaces the one of that name; the 245 cases use it to swap in another
// DAYVEX.INI. The path must be spelt as the board's keys are, in lower case, or a second entry
// appears beside the first.
Disk With(Disk disk, const std::string& path, const std::string& bytes) {
  disk[path] = bytes;
  return disk;
}

using Changes = std::map<std::string, std::optional<std::string>>;

// What the successful runs change.
const Changes kHolidayDone = {{"display/bullet.ans", kAnsiInstalled},
                              {"display/bullet.asc", ""}};
// Traced from LAST=3: BULLET takes POOL4.ASC, so its .ans goes and its .asc is new; WELCOME takes
// POOL5.ANS, so its .ans is new and its .asc is emptied. The position of the last screen used, 5,
// is saved.
const Changes kRotationDone = {
    {"dayvex.ini", RotationIni(" 5")},
    {"display/bullet.ans", std::nullopt},
    {"display/bullet.asc", "@0F@@CLS@@0F@\r\nbody 4\r\n"},
    {"display/welcome.ans", "@CLS@\r\nbody 5\r\n"},
    {"display/welcome.asc", ""}};

// The defaults describe a Christmas installation without a fault that ends without an error, so a
// case states just what differs. Designated initializers must follow the order of declaration, so
// moving a field here means reordering it in the cases too.
struct RunCase {
  std::string name = {};
  Disk board = {};
  CivilDate date = kChristmas;
  RunMode mode = RunMode::kInstall;
  /// What goes wrong, planned on the disk before the run.
  std::function<void(MemoryFileSystem&)> fault = {};
  bool board_busy = false;  // another run holds the lock
  // Zero stands for a run that returns without throwing; any other value is the number of the
  // Error that RunProgram throws.
  int error = 0;
  // Left empty, this is still a check: the run must not have changed a file or taken the lock, as
  // for --dry-run, the listing and error 255.
  std::vector<std::string> journal = {};
  /// The files that differ afterwards: their bytes, or nullopt when gone.
  Changes changed = {};
};

// The mark of a run that fails after it took the lock but before it began any file. Together with
// an empty `changed` it says the board is untouched.
const std::vector<std::string> kLockOnly = {"lock dayvex.lck",
                                            "unlock dayvex.lck"};

// The journals show one rule throughout: display files are begun and flushed before the first of
// them is committed, and a rotation's DAYVEX.INI is committed before any display file is removed,
// replaced or emptied. So a failure while writing costs just temporaries. Lines of "discard" must
// be written here in byte order, because the test sorts the actual journal that way and not the
// expected one.
std::vector<RunCase> Cases() {
  return {
      {.name = "a holiday with an ANSI screen: replaced in place, the ASCII "
               "file emptied",
       .board = HolidayBoard(),
       .journal = {"lock dayvex.lck", "begin display/bullet.ans",
                   "flush display/bullet.ans", "commit display/bullet.ans",
                   "empty display/bullet.asc", "unlock dayvex.lck"},
       .changed = kHolidayDone},
      {.name = "an ASCII screen: the target's old ANSI file is removed",
       .board = AsciiBoard(),
       .journal = {"lock dayvex.lck", "begin display/bullet.ans",
                   "begin display/welcome.asc", "flush display/bullet.ans",
                   "flush display/welcome.asc", "remove display/welcome.ans",
                   "commit display/bullet.ans", "empty display/bullet.asc",
                   "commit display/welcome.asc", "unlock dayvex.lck"},
       .changed = {{"display/bullet.ans", kAnsiInstalled},
                   {"display/bullet.asc", ""},
                   {"display/welcome.ans", std::nullopt},
                   {"display/welcome.asc", kAsciiInstalled}}},
      {.name = "a screen from the archive never lies in the source directory",
       .board = ArchiveBoard(),
       .journal = {"lock dayvex.lck", "begin display/bullet.ans",
                   "flush display/bullet.ans", "commit display/bullet.ans",
                   "empty display/bullet.asc", "unlock dayvex.lck"},
       .changed = kHolidayDone},
      {.name = "with an archive, a screen in the source directory is used "
               "and then removed",
       .board = With(ArchiveBoard(), "screens/xmas.ans", kAnsiScreen),
       .journal = {"lock dayvex.lck", "begin display/bullet.ans",
                   "flush display/bullet.ans", "commit display/bullet.ans",
                   "empty display/bullet.asc", "remove screens/xmas.ans",
                   "unlock dayvex.lck"},
       .changed = {{"display/bullet.ans", kAnsiInstalled},
                   {"display/bullet.asc", ""},
                   {"screens/xmas.ans", std::nullopt}}},
      {.name = "a rotation: LAST= goes to the disk with the display files and "
               "is in place before any of them",
       .board = RotationBoard(),
       .date = kPlainDay,
       .journal = {"lock dayvex.lck", "begin dayvex.ini",
                   "begin display/bullet.asc", "begin display/welcome.ans",
                   "flush dayvex.ini", "flush display/bullet.asc",
                   "flush display/welcome.ans", "commit dayvex.ini",
                   "remove display/bullet.ans", "commit display/bullet.asc",
                   "commit display/welcome.ans", "empty display/welcome.asc",
                   "unlock dayvex.lck"},
       .changed = kRotationDone},
      {.name = "a temporary that a killed run left is removed first",
       .board = With(HolidayBoard(), "display/.dayvex-a1b2c3", "half"),
       .fault =
           [](MemoryFileSystem& files) {
             // An hour is well over the 600 seconds of kStaleTemporaryAge in run.cc, so this file
             // counts as left over. One modified within those ten minutes would be outside what
             // the run asks to have removed.
             files.SetModified("display/.dayvex-a1b2c3",
                               MemoryFileSystem::kStartTime - 3600);
           },
       .journal = {"lock dayvex.lck", "remove display/.dayvex-a1b2c3",
                   "begin display/bullet.ans", "flush display/bullet.ans",
                   "commit display/bullet.ans", "empty display/bullet.asc",
                   "unlock dayvex.lck"},
       .changed = {{"display/.dayvex-a1b2c3", std::nullopt},
                   {"display/bullet.ans", kAnsiInstalled},
                   {"display/bullet.asc", ""}}},
      {.name = "--dry-run changes nothing and takes no lock",
       .board = RotationBoard(),
       .date = kPlainDay,
       .mode = RunMode::kDryRun},
      {.name = "the listing changes nothing and takes no lock",
       .board = RotationBoard(),
       .mode = RunMode::kList},

      // Numbered errors.
      {.name = "255 without DAYVEX.INI: not even a lock file",
       .board = Without(HolidayBoard(), "dayvex.ini"),
       .error = 255},
      {.name = "254 without DAYVEX.DAT",
       .board = Without(HolidayBoard(), "dayvex.dat"),
       .error = 254,
       .journal = kLockOnly},
      {.name = "253 for a missing screen, before any file changes",
       .board = Without(AsciiBoard(), "screens/xmas.asc"),
       .error = 253,
       .journal = kLockOnly},
      {.name = "253 in a rotation: LAST= is saved all the same, so a broken "
               "screen is passed the next day",
       .board = Without(RotationBoard(), "screens/pool5.ans"),
       .date = kPlainDay,
       .error = 253,
       .journal = {"lock dayvex.lck", "begin dayvex.ini", "flush dayvex.ini",
                   "commit dayvex.ini", "unlock dayvex.lck"},
       .changed = {{"dayvex.ini", RotationIni(" 5")}}},
      {.name = "248 for a missing archive",
       .board = Without(ArchiveBoard(), "screens/xmas.zip"),
       .error = 248,
       .journal = kLockOnly},
      {.name = "251 while another run holds the board",
       .board = HolidayBoard(),
       .board_busy = true,
       .error = 251,
       .journal = {"lock dayvex.lck: held by another run"}},
      {.name = "245 for a display file that is DAYVEX.INI",
       .board = With(HolidayBoard(), "dayvex.ini",
                     Ini({"TARGETFILE1=DAYVEX", "ANSI=ANS", "ASCII=.INI",
                          "SOURCEPATH=SCREENS", "TARGETPATH=."})),
       .error = 245,
       .journal = kLockOnly},
      {.name = "245 for a display file that is the lock file",
       .board = With(HolidayBoard(), "dayvex.ini",
                     Ini({"TARGETFILE1=DAYVEX", "ANSI=.LCK", "ASCII=ASC",
                          "SOURCEPATH=SCREENS", "TARGETPATH=."})),
       .error = 245,
       .journal = kLockOnly},
      {.name = "245 for a display file that is the archive",
       .board = With(ArchiveBoard(), "dayvex.ini",
                     Ini({"TARGETFILE1=XMAS", "ANSI=.ZIP", "ASCII=ASC",
                          "SOURCEPATH=SCREENS", "TARGETPATH=SCREENS",
                          "ARCHIVE=XMAS.ZIP"})),
       .error = 245,
       .journal = kLockOnly},
      {.name = "245 in --dry-run too, before the plan is printed",
       .board = With(HolidayBoard(), "dayvex.ini",
                     Ini({"TARGETFILE1=DAYVEX", "ANSI=ANS", "ASCII=.INI",
                          "SOURCEPATH=SCREENS", "TARGETPATH=."})),
       .mode = RunMode::kDryRun,
       .error = 245},
      {.name = "62 for a screen that holds no line: its temporary goes",
       .board = With(HolidayBoard(), "screens/xmas.ans", "\x1a"),
       .error = 62,
       .journal = {"lock dayvex.lck", "begin display/bullet.ans",
                   "discard display/bullet.ans", "unlock dayvex.lck"}},
      {.name = "61 for a full disk while a display file is written: the old "
               "files stay",
       .board = HolidayBoard(),
       .fault = [](MemoryFileSystem& files) { files.set_free_bytes(4); },
       .error = 61,
       .journal = {"lock dayvex.lck", "begin display/bullet.ans",
                   "write display/bullet.ans: No space left on device",
                   "discard display/bullet.ans", "unlock dayvex.lck"}},
      {.name = "57 at the rotation's commit: no display file has changed",
       .board = RotationBoard(),
       .date = kPlainDay,
       .fault =
           [](MemoryFileSystem& files) {
             // The failing step is named by its journal line, and the journal then shows that line
             // with the error's text. The commit appears once although Install calls commit_save
             // again while handling the error: the first call has already moved the pending save
             // away, so the second finds nothing to do.
             files.FailOn("commit dayvex.ini", EIO);
           },
       .error = 57,
       .journal = {"lock dayvex.lck", "begin dayvex.ini",
                   "begin display/bullet.asc", "begin display/welcome.ans",
                   "flush dayvex.ini", "flush display/bullet.asc",
                   "flush display/welcome.ans",
                   "commit dayvex.ini: Input/output error",
                   "discard dayvex.ini", "discard display/bullet.asc",
                   "discard display/welcome.ans", "unlock dayvex.lck"}},
      {.name = "57 at a display file's flush: LAST= is saved, no display file "
               "has changed",
       .board = RotationBoard(),
       .date = kPlainDay,
       .fault =
           [](MemoryFileSystem& files) {
             // The flush fails before the position is committed, so this time it is the handler in
             // Install that commits it. That is why "commit dayvex.ini" comes after the discards
             // here, and why LAST= moves on to 5 while the display files stay old.
             files.FailOn("flush display/welcome.ans", EIO);
           },
       .error = 57,
       .journal = {"lock dayvex.lck", "begin dayvex.ini",
                   "begin display/bullet.asc", "begin display/welcome.ans",
                   "flush dayvex.ini", "flush display/bullet.asc",
                   "flush display/welcome.ans: Input/output error",
                   "discard display/bullet.asc", "discard display/welcome.ans",
                   "commit dayvex.ini", "unlock dayvex.lck"},
       .changed = {{"dayvex.ini", RotationIni(" 5")}}},
      {.name = "70 at the second display file's commit: the first one is in "
               "place, the later steps are not done",
       .board = RotationBoard(),
       .date = kPlainDay,
       .fault =
           [](MemoryFileSystem& files) {
             // EACCES comes out as error 70, where EIO gives 57 and ENOSPC 61, so the number shows
             // that the planned fault is the one reported. The run does not undo BULLET's finished
             // change, and WELCOME's old files keep their bytes because the emptying of its .asc
             // is never reached.
             files.FailOn("commit display/welcome.ans", EACCES);
           },
       .error = 70,
       .journal = {"lock dayvex.lck", "begin dayvex.ini",
                   "begin display/bullet.asc", "begin display/welcome.ans",
                   "flush dayvex.ini", "flush display/bullet.asc",
                   "flush display/welcome.ans", "commit dayvex.ini",
                   "remove display/bullet.ans", "commit display/bullet.asc",
                   "commit display/welcome.ans: Permission denied",
                   "discard display/welcome.ans", "unlock dayvex.lck"},
       .changed = {{"dayvex.ini", RotationIni(" 5")},
                   {"display/bullet.ans", std::nullopt},
                   {"display/bullet.asc", "@0F@@CLS@@0F@\r\nbody 4\r\n"}}},
      {.name = "SIBLINGS=aside on a holiday: the record first, then the "
               "siblings go aside, then the display files as always",
       .board = AsideBoard(),
       .journal =
           {"lock dayvex.lck", "begin display/bullet.ans",
            "flush display/bullet.ans", "begin dayvex.asd", "flush dayvex.asd",
            "commit dayvex.asd", "mkdir display/.dayvex-aside",
            "move display/bullet.an1 -> display/.dayvex-aside/bullet.an1",
            "move display/bullet.an2 -> display/.dayvex-aside/bullet.an2",
            "commit display/bullet.ans", "empty display/bullet.asc",
            "unlock dayvex.lck"},
       .changed = {{"dayvex.asd", kAsideRecord},
                   {"display/bullet.an1", std::nullopt},
                   {"display/bullet.an2", std::nullopt},
                   {"display/.dayvex-aside/bullet.an1", kSibling1},
                   {"display/.dayvex-aside/bullet.an2", kSibling2},
                   {"display/bullet.ans",
                    "|CL\x1b[1;31mMerry\r\nChristmas\r\n"},
                   {"display/bullet.asc", ""}}},
      {.name = "SIBLINGS=aside on a plain day: the siblings come back, then "
               "the record goes",
       .board = AsideBoardAfterChristmas(),
       .date = kPlainDay,
       .journal =
           {"lock dayvex.lck", "begin display/bullet.ans",
            "flush display/bullet.ans", "begin dayvex.asd", "flush dayvex.asd",
            "commit dayvex.asd",
            "move display/.dayvex-aside/bullet.an1 -> display/bullet.an1",
            "move display/.dayvex-aside/bullet.an2 -> display/bullet.an2",
            "commit display/bullet.ans", "empty display/bullet.asc",
            "remove dayvex.asd", "unlock dayvex.lck"},
       .changed = {{"dayvex.asd", std::nullopt},
                   {"display/bullet.an1", kSibling1},
                   {"display/bullet.an2", kSibling2},
                   {"display/.dayvex-aside/bullet.an1", std::nullopt},
                   {"display/.dayvex-aside/bullet.an2", std::nullopt},
                   {"display/bullet.ans", "|CLevery day\r\n"},
                   {"display/bullet.asc", ""}}},
      {.name = "SIBLINGS=aside on a plain day: a file that has appeared "
               "under a sibling's name is not replaced; the sibling stays "
               "aside, still in the record",
       .board = With(AsideBoardAfterChristmas(), "display/bullet.an1",
                     "a new one\r\n"),
       .date = kPlainDay,
       .journal =
           {"lock dayvex.lck", "begin display/bullet.ans",
            "flush display/bullet.ans", "begin dayvex.asd", "flush dayvex.asd",
            "commit dayvex.asd",
            "move display/.dayvex-aside/bullet.an2 -> display/bullet.an2",
            "commit display/bullet.ans", "empty display/bullet.asc",
            "begin dayvex.asd", "flush dayvex.asd", "commit dayvex.asd",
            "unlock dayvex.lck"},
       .changed = {{"dayvex.asd",
                    kAsideRecord.substr(0, kAsideRecord.find("1\tdisplay/"
                                                             "bullet.an2"))},
                   {"display/bullet.an2", kSibling2},
                   {"display/.dayvex-aside/bullet.an2", std::nullopt},
                   {"display/bullet.ans", "|CLevery day\r\n"},
                   {"display/bullet.asc", ""}}},
      {.name = "SIBLINGS=aside: a run that fails once the siblings are aside "
               "puts them back",
       .board = AsideBoard(),
       .fault =
           [](MemoryFileSystem& files) {
             // The fault strikes after both moves and after the new bullet.ans is in place. The
             // moves are undone last first, while the new display file and the record stay. The
             // record then lists files that are back already; the next plain day's run drops it.
             files.FailOn("empty display/bullet.asc", ENOSPC);
           },
       .error = 61,
       .journal =
           {"lock dayvex.lck", "begin display/bullet.ans",
            "flush display/bullet.ans", "begin dayvex.asd", "flush dayvex.asd",
            "commit dayvex.asd", "mkdir display/.dayvex-aside",
            "move display/bullet.an1 -> display/.dayvex-aside/bullet.an1",
            "move display/bullet.an2 -> display/.dayvex-aside/bullet.an2",
            "commit display/bullet.ans",
            "empty display/bullet.asc: No space left on device",
            "move display/.dayvex-aside/bullet.an2 -> display/bullet.an2",
            "move display/.dayvex-aside/bullet.an1 -> display/bullet.an1",
            "unlock dayvex.lck"},
       .changed = {{"dayvex.asd", kAsideRecord},
                   {"display/bullet.ans",
                    "|CL\x1b[1;31mMerry\r\nChristmas\r\n"}}},
  };
}

Disk After(Disk disk, const Changes& changed) {
  for (const auto& [path, bytes] : changed) {
    // An empty string is a value like any other: the file must exist and hold no bytes. Only
    // nullopt means that the file must be gone.
    if (bytes) {
      disk[path] = *bytes;
    } else {
      disk.erase(path);
    }
  }
  return disk;
}

// The board on the fake disk, with its source and target directories.
void Lay(MemoryFileSystem& files, const Disk& board) {
  // A Disk lists files alone, so the directories have to be made even where a board puts nothing
  // into them.
  files.AddDirectory("screens");
  files.AddDirectory("display");
  for (const auto& [path, bytes] : board) files.AddFile(path, bytes);
}

// The journal with each run of "discard" lines in byte order: in which
// order uncommitted temporaries go says nothing.
std::vector<std::string> Normalized(std::vector<std::string> journal) {
  // Each pass handles one stretch of "discard" lines. On any other line `end` equals `it`, the
  // sort gets an empty range and the loop steps on by one. For "discard b", "discard a", "unlock"
  // the first two change places, and lines are never moved across the "unlock".
  for (auto it = journal.begin(); it != journal.end();) {
    auto end = std::find_if(it, journal.end(), [](const std::string& line) {
      return !line.starts_with("discard ");
    });
    std::sort(it, end);
    // The line at `end` is already known not to be a discard, so it is skipped. Without the test
    // for the end, a journal closing with a discard would step past its last element.
    it = end == journal.end() ? end : end + 1;
  }
  return journal;
}

// The board's files afterwards; the lock file, which the journal shows,
// is left out.
Disk Left(const MemoryFileSystem& files) {
  Disk disk = files.Snapshot();
  // Erasing is harmless when no lock file exists, as after error 255 or a dry run.
  disk.erase("dayvex.lck");
  return disk;
}

TEST(RunProgramTest, ChangesTheDiskInItsOrderAndLeavesWhatEachErrorLeaves) {
  for (const RunCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    // A new platform for each case, so files, clock, planned faults and journal do not carry over
    // to the next one.
    FakePlatform fake(c.date);
    Lay(fake.files, c.board);
    // Planned after the board is laid, since a fault may work on a file that must already be
    // there, as SetModified does.
    if (c.fault) c.fault(fake.files);
    // Held until the end of the iteration, so the run meets a taken lock all the way through.
    // Declared after `fake`, it is released before the file system it belongs to is destroyed.
    std::unique_ptr<FileLock> other_run;
    if (c.board_busy) other_run = fake.files.Lock("DAYVEX.LCK", 0);
    // Drops what the preparation wrote, above all the "lock" line of the other run, which would
    // otherwise stand first in the journal under test.
    fake.files.ClearJournal();
    EXPECT_EQ(c.error,
              ErrorNumberOf([&] { RunProgram(c.mode, fake.platform); }));
    // Compared after RunProgram has returned or thrown, when its RunLock is already destroyed;
    // that is how the closing "unlock" line comes to be in the journal.
    EXPECT_EQ(c.journal, Normalized(fake.files.journal()));
    // Whole disks are compared, so a file that a run leaves without a case mentioning it fails the
    // test as well.
    EXPECT_EQ(After(c.board, c.changed), Left(fake.files));
  }
}

struct SweepBoard {
  const char* name;
  Disk disk;
  CivilDate date;
};

// Three kinds of work: an old file removed for an ASCII screen, a screen out of an archive with a
// loose file of another entry's name beside it, and a rotation save. The SIBLINGS=aside boards
// have a sweep of their own below, because their files change place.
std::vector<SweepBoard> SweepBoards() {
  return {
      {"holiday", AsciiBoard(), kChristmas},
      {"archive", With(ArchiveBoard(), "screens/other.ans", "x"), kChristmas},
      {"rotation", RotationBoard(), kPlainDay}};
}

// A missing file and an empty one are different states here, so an .asc that was removed instead
// of emptied does not pass as the new file.
std::optional<std::string> StateOf(const Disk& disk, const std::string& path) {
  auto it = disk.find(path);
  if (it == disk.end()) return std::nullopt;
  return it->second;
}

// What a run stopped part-way may leave: each file of the board as it was
// before the run or as a whole run leaves it, never a part of either; the
// rotation position saved once any display file changed; and, with
// `temporaries`, temporaries in the directories the run writes.
void ExpectOldOrNew(const Disk& before, const Disk& done, const Disk& left,
                    bool temporaries) {
  // Files known only from `done` need no entry: when they are absent from `left` too, they are
  // simply still in their old state. Taking in `left` is what catches a file that neither board
  // should have.
  std::set<std::string> paths;
  for (const auto& [path, bytes] : before) paths.insert(path);
  for (const auto& [path, bytes] : left) paths.insert(path);
  bool display_changed = false;
  for (const std::string& path : paths) {
    // For a file in the board folder itself, find gives npos and adding 1 wraps to 0, so the whole
    // name is kept: "dayvex.ini" stays as it is, while "display/bullet.ans" becomes "bullet.ans".
    const std::string name = path.substr(path.find('/') + 1);
    if (name.starts_with(kTemporaryPrefix)) {
      // A temporary is accepted only where the caller allows it and only when it is new. It is
      // then skipped, because half-written bytes match neither the old file nor the new one.
      EXPECT_TRUE(temporaries && !before.count(path))
          << "a temporary stays: " << path;
      continue;
    }
    const auto now = StateOf(left, path);
    EXPECT_TRUE(now == StateOf(before, path) || now == StateOf(done, path))
        << path << " is neither the old file nor the new one";
    if (path.starts_with("display/") && now != StateOf(before, path)) {
      display_changed = true;
    }
  }
  // The rule runs one way. A saved position with unchanged display files is allowed, and that is
  // what error 253 leaves; the reverse would show the same screens again. On boards without a
  // rotation DAYVEX.INI is the same before and after, so the check holds by itself.
  if (display_changed) {
    EXPECT_EQ(StateOf(done, "dayvex.ini"), StateOf(left, "dayvex.ini"))
        << "a display file changed before the rotation position was saved";
  }
}

// The files a whole run leaves on the board.
Disk DoneState(const SweepBoard& board) {
  FakePlatform fake(board.date);
  Lay(fake.files, board.disk);
  // A failure here is recorded without stopping, and the caller goes on to compare with whatever
  // was left; look at this message first when a sweep fails everywhere.
  EXPECT_EQ(
      0, ErrorNumberOf([&] { RunProgram(RunMode::kInstall, fake.platform); }));
  return Left(fake.files);
}

// Every counted operation of a run fails in turn (the N-th of FaultPlan):
// the run stops with the error, every file is old or new, no temporary
// stays, and the lock is let go.
TEST(RunProgramTest, FailedAtAnyOperationEachFileIsOldOrNew) {
  for (const SweepBoard& board : SweepBoards()) {
    SCOPED_TRACE(board.name);
    const Disk done = DoneState(board);
    // Declared outside the loop because the check after it reads how far the sweep came.
    long n = 1;
    for (;; ++n) {
      SCOPED_TRACE(n);
      // Ends the test should a run keep failing for ever larger n, for instance if it tried a
      // failed operation again without end.
      ASSERT_LT(n, 100) << "the run never ends without a fault";
      FakePlatform fake(board.date);
      Lay(fake.files, board.disk);
      FaultInjectingFileSystem faulty(fake.files, FaultPlan{n, EIO, 0});
      // The run works through the failing wrapper, while the journal and the files left are read
      // from the memory disk beneath it.
      Platform platform = fake.platform_over(faulty);
      const int error =
          ErrorNumberOf([&] { RunProgram(RunMode::kInstall, platform); });
      // No error means that n lies past the last counted operation, so this was a whole run. It
      // must leave exactly what a run without the wrapper leaves.
      if (error == 0) {
        EXPECT_EQ(done, Left(fake.files));
        break;
      }
      // EIO has to arrive as 57 wherever it strikes, so no step may turn it into another error. A
      // step that swallowed it would give 0 and end the sweep at the comparison above.
      EXPECT_EQ(57, error);
      // No temporaries are allowed: a run that fails is still alive and has to discard its own.
      ExpectOldOrNew(board.disk, done, Left(fake.files), false);
      // The journal is empty when the fault came before the lock was taken. In all other cases
      // letting go of the lock must be the last thing done, after every discard and the late save
      // of the position.
      if (!fake.files.journal().empty()) {
        EXPECT_EQ("unlock dayvex.lck", fake.files.journal().back());
      }
    }
    // The loop stops at the first n that does no harm, so at least five operations must have
    // failed. If faults no longer reached the run, it would stop at 1 and the sweep would prove
    // nothing.
    EXPECT_GT(n, 5) << "the faults reach the run's operations";
  }
}

// The process dies at each operation in turn: every file is old or new
// (temporaries may stay), and the next night's run, its lock an hour
// later, removes the temporaries and succeeds; on a board without a
// rotation it leaves what one whole run leaves.
TEST(RunProgramTest, KilledAtAnyOperationTheNextRunMendsTheBoard) {
  for (const SweepBoard& board : SweepBoards()) {
    SCOPED_TRACE(board.name);
    const Disk done = DoneState(board);
    // Read from the settings and not from the board's name, so a new rotation board in SweepBoards
    // is treated rightly without a change here.
    const bool rotation =
        board.disk.at("dayvex.ini").find("SEQUENCE=2") != std::string::npos;
    long n = 1;
    for (;; ++n) {
      SCOPED_TRACE(n);
      ASSERT_LT(n, 100) << "the run never ends without being killed";
      FakePlatform fake(board.date);
      Lay(fake.files, board.disk);
      // The memory disk does the killing itself, so this test needs no wrapper and runs on the
      // platform as it is.
      fake.files.KillAt(n);
      bool killed = false;
      try {
        RunProgram(RunMode::kInstall, fake.platform);
      } catch (const MemoryFileSystem::Killed&) {
        killed = true;
      }
      if (!killed) {
        EXPECT_EQ(done, Left(fake.files));
        break;
      }
      ExpectOldOrNew(board.disk, done, Left(fake.files), true);
      fake.files.Revive();
      // The next run asks for the removal of temporaries over 600 seconds older than its lock.
      // Without the added hour those of the killed run would be too young, and the comparison
      // below would find them.
      fake.files.set_now(fake.files.now() + 3600);
      ASSERT_EQ(0, ErrorNumberOf(
                       [&] { RunProgram(RunMode::kInstall, fake.platform); }));
      const Disk next = Left(fake.files);
      if (!rotation) {
        EXPECT_EQ(done, next);
      } else {
        // The bytes cannot be compared here. A run killed after the commit of LAST=5 makes the
        // next one go on from 5, while one killed before it starts from 3 again, so the display
        // files depend on n. Only leftover temporaries are looked for.
        for (const auto& [path, bytes] : next) {
          EXPECT_FALSE(
              path.substr(path.find('/') + 1).starts_with(kTemporaryPrefix))
              << "a temporary stays: " << path;
        }
      }
    }
    EXPECT_GT(n, 5) << "the kills reach the run's operations";
  }
}

// A board whose Eid al-Fitr comes from ICU, run where ICU is not: the
// installation (on a plain day, so the default screen) and the listing
// go on, and both say why the holiday has no date.
TEST(RunProgramTest, SaysWhenIcuIsMissing) {
  for (RunMode mode : {RunMode::kInstall, RunMode::kList}) {
    FakePlatform fake(kPlainDay);
    Disk board = HolidayBoard();
    board["dayvex.dat"] = DatabaseBytes(
        {MakeRecord("Default", "DEFAULT.ANS", 4),
         MakeRecord("Christmas", "XMAS.ANS", 1, 12, 25),
         MakeRecord("Eid al-Fitr", "EID.ANS", kIslamicDate, 10, 1)});
    // The installation on a plain day copies this file; without it the run would end with an error
    // for a missing screen and not with the warning alone.
    board["screens/default.ans"] = kAnsiScreen;
    Lay(fake.files, board);
    // RunProgram uses this name in place of the system's own library name because it is not empty.
    // It must be one that no system has.
    fake.platform.icu_library = "libdayvex-no-such-icu.so.0";
    EXPECT_EQ(0, ErrorNumberOf([&] { RunProgram(mode, fake.platform); }));
    // The whole list is compared, so the warning must come exactly once and no other may appear
    // beside it, in both modes.
    EXPECT_EQ(fake.warnings,
              std::vector<std::string>{
                  "dayvex: warning: ICU (libdayvex-no-such-icu.so.0) could "
                  "not be loaded: holidays of the Islamic, Chinese, Persian "
                  "and Korean calendars get no date"});
  }
  // With ICU there, no warning.
  FakePlatform fake(kPlainDay);
  Disk board = HolidayBoard();
  board["dayvex.dat"] = DatabaseBytes(
      {MakeRecord("Default", "DEFAULT.ANS", 4),
       MakeRecord("Eid al-Fitr", "EID.ANS", kIslamicDate, 10, 1)});
  Lay(fake.files, board);
  // The platform keeps its own library name this time, so this part needs ICU on the machine that
  // runs the test. Only the listing is run, and it ends before any screen is chosen, so the
  // missing default.ans does not matter.
  EXPECT_EQ(0,
            ErrorNumberOf([&] { RunProgram(RunMode::kList, fake.platform); }));
  EXPECT_TRUE(fake.warnings.empty());
}

// SIBLINGS=aside under faults and kills, from a holiday run (the siblings
// go aside) and from a plain day's run (they come back): after any
// interruption each sibling is whole in exactly one place, in
// display/.dayvex-aside only while the record lists it; the other files are
// old or new; a failed holiday run leaves them in place. The next plain
// day's run brings every one back and drops the record.
Disk WithoutSiblings(Disk disk) {
  std::erase_if(disk, [](const auto& file) {
    return file.first == "dayvex.asd" ||
           file.first.find("/bullet.an") != std::string::npos;
  });
  return disk;
}

void ExpectSiblingsAccountedFor(const Disk& left, bool failed_holiday_run) {
  const std::optional<std::string> record = StateOf(left, "dayvex.asd");
  for (const auto& [name, bytes] :
       {std::pair{std::string("bullet.an1"), kSibling1},
        std::pair{std::string("bullet.an2"), kSibling2}}) {
    SCOPED_TRACE(name);
    const auto here = StateOf(left, "display/" + name);
    const auto aside = StateOf(left, "display/.dayvex-aside/" + name);
    // Unequal means that one of the two is there and the other is not: it fails for a sibling that
    // is lost as well as for one that is in both places.
    EXPECT_NE(here.has_value(), aside.has_value()) << "in one place only";
    EXPECT_EQ(bytes, here ? *here : aside.value_or(""));
    if (aside) {
      // Must stop here when it fails, because the next line reads the record's text.
      ASSERT_TRUE(record.has_value()) << "aside without the record";
      // The tab before the path and the line end after it make this a match of the whole entry, so
      // a longer name with the same beginning would not count.
      EXPECT_NE(std::string::npos, record->find("1\tdisplay/" + name + "\n"));
    }
    // A run that fails can still undo its moves; a killed one cannot, and then the record is what
    // tells the next run where the files belong.
    if (failed_holiday_run) {
      EXPECT_TRUE(here) << "a failed run puts it back";
    }
  }
}

TEST(RunProgramTest, SiblingsSetAsideSurviveFaultsAndKills) {
  const struct {
    const char* name;
    Disk disk;
    CivilDate date;
  } boards[] = {{"holiday", AsideBoard(), kChristmas},
                {"plain day", AsideBoardAfterChristmas(), kPlainDay}};
  for (const auto& board : boards) {
    SCOPED_TRACE(board.name);
    const Disk done =
        WithoutSiblings(DoneState({board.name, board.disk, board.date}));
    for (const bool kill : {false, true}) {
      SCOPED_TRACE(kill ? "killed" : "failed");
      long n = 1;
      for (;; ++n) {
        SCOPED_TRACE(n);
        ASSERT_LT(n, 100) << "the run never ends without a fault";
        FakePlatform fake(board.date);
        Lay(fake.files, board.disk);
        // With `kill` set the wrapper gets 0 and injects nothing, as n then belongs to KillAt. One
        // loop thus serves both kinds of interruption, never both at once.
        FaultInjectingFileSystem faulty(fake.files,
                                        FaultPlan{kill ? 0 : n, EIO, 0});
        if (kill) fake.files.KillAt(n);
        Platform platform = fake.platform_over(faulty);
        int error = 0;
        bool killed = false;
        try {
          // ErrorNumberOf turns numbered errors into a value but lets Killed through, which is why
          // the catch stands around it.
          error =
              ErrorNumberOf([&] { RunProgram(RunMode::kInstall, platform); });
        } catch (const MemoryFileSystem::Killed&) {
          killed = true;
        }
        // Neither failed nor killed: n is past the last operation and this round is finished.
        if (error == 0 && !killed) break;
        const Disk left = Left(fake.files);
        // Comparing the day is enough, since the two dates differ only in it. On the plain day a
        // failed run may leave a sibling in either place, so nothing more is asked there.
        ExpectSiblingsAccountedFor(left,
                                   !kill && board.date.day == kChristmas.day);
        // `kill` is handed on as the permission for temporaries: only a run that died may leave
        // any.
        ExpectOldOrNew(WithoutSiblings(board.disk), done, WithoutSiblings(left),
                       kill);
        // The next run, on a day without a holiday, an hour later.
        fake.files.Revive();
        fake.files.set_now(fake.files.now() + 3600);
        // Even after a holiday board the next run must fall on a day without a holiday, because
        // only then do the siblings come back.
        fake.platform.today = [] { return kPlainDay; };
        // Run on the memory disk directly and not through `faulty`, so the fault planned for the
        // first run has no part in it.
        ASSERT_EQ(0, ErrorNumberOf([&] {
                    RunProgram(RunMode::kInstall, fake.platform);
                  }));
        const Disk next = Left(fake.files);
        EXPECT_EQ(kSibling1, StateOf(next, "display/bullet.an1"));
        EXPECT_EQ(kSibling2, StateOf(next, "display/bullet.an2"));
        EXPECT_FALSE(StateOf(next, "dayvex.asd"));
        // The one pattern covers leftover temporaries as well as any file still under
        // display/.dayvex-aside. The directory itself may remain, as a snapshot lists files only.
        for (const auto& [path, bytes] : next) {
          EXPECT_EQ(std::string::npos, path.find(".dayvex-")) << path;
        }
      }
      // The bound is higher than in the other sweeps because the moves come late: in the holiday
      // journal the lock, the writing of the display file and the record, and the new directory
      // all stand before them.
      EXPECT_GT(n, 8) << "the faults reach the moves";
    }
  }
}

}  // namespace
}  // namespace dayvex
