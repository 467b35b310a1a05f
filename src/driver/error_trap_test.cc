// The error trap's text for every numbered error a run can raise: the one
// line that says where and what to do, then the design's lines unchanged.
#include "driver/error_trap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "driver/run.h"
#include "platform/run_lock.h"
#include "platform/zone_writer.h"
#include "testing/fake_platform.h"
#include "testing/zip_test_support.h"

namespace dayvex {
namespace {

using testing::DatabaseBytes;
using testing::FakePlatform;
using testing::MakeRecord;
using testing::MemoryFileSystem;

// Runs an install on small boards in memory, each with one thing wrong, and checks the trap text
// that comes out. A table row holds a function that lays out the files, the expected number and
// the expected first line. TrapTextOf builds the board, runs the program and turns the error it
// throws into text; the loop at the end compares the number, the first line and then the lines
// after it. Each row gets its own file system and platform, so the rows do not affect each other
// and can stand in any order.
constexpr CivilDate kChristmas = {2026, 12, 25};
// The database made by Dat has no record for this date, so a run on it has to choose a default
// screen.
constexpr CivilDate kPlainDay = {2026, 12, 22};

// Rows may pass fewer than 13 lines: a single "ANSI=ANS" still gets as far as error 249 and does
// not stop at the line count with 62.
std::string Ini(std::vector<std::string> lines) {
  return testing::IniText(std::move(lines));
}

// The smallest set of keys for a run from screen files; it has no ARCHIVE= and no SEQUENCE= line,
// which rows add through IniWith.
const std::vector<std::string> kIniLines = {"TARGETFILE1=BULLET", "ANSI=ANS",
                                            "ASCII=ASC", "SOURCEPATH=SCREENS",
                                            "TARGETPATH=DISPLAY"};

std::string IniWith(std::vector<std::string> extra) {
  // Works on a copy, so the shared list stays the same for the other rows.
  std::vector<std::string> lines = kIniLines;
  lines.insert(lines.end(), extra.begin(), extra.end());
  return Ini(lines);
}

// One default record and one for 25 December. `screen` changes only the second, the one that a run
// on kChristmas picks.
std::string Dat(const std::string& screen = "XMAS.ANS") {
  return DatabaseBytes({MakeRecord("Default", "DEFAULT.ANS", 4),
                        MakeRecord("Christmas", screen, 1, 12, 25)});
}

// An archive with a single stored entry, turned from bytes into the string that AddFile takes.
std::string Zip(const std::string& name, const std::string& content) {
  const std::vector<uint8_t> zip =
      zip::testing::BuildZip({zip::testing::StoredEntry(name, content)});
  return std::string(zip.begin(), zip.end());
}

// A board in /board: DAYVEX.INI, DAYVEX.DAT, a screen and a display
// folder, as each case changes them.
struct BoardState {
  const char* why;
  // A lambda turns into this pointer only when it captures nothing, so a row's function must get
  // all it needs from its argument and the helpers above.
  void (*lay)(MemoryFileSystem&);  // a plain function: the cases are a table
  // The defaults let most rows stop after the layout function; only a row for another day or for a
  // held lock goes on.
  CivilDate today = kChristmas;
  bool locked = false;  // another run holds the board's lock
};

// The complete board most rows start from before they spoil one thing. The screen is stored as
// xmas.ans while the record says XMAS.ANS, so the rows also show that names match without regard
// to case and that messages use the name on disk.
void Good(MemoryFileSystem& files) {
  files.AddFile("DAYVEX.INI", Ini(kIniLines));
  files.AddFile("DAYVEX.DAT", Dat());
  files.AddFile("SCREENS/xmas.ans", "art\r\n");
  files.AddDirectory("DISPLAY");
}

struct Case {
  BoardState board;
  int number;
  // Empty when only the form of the line is checked and not its exact words.
  std::string added;  // the line before the design's lines
};

// The run's trap text on a board laid out by `lay`, names starting in
// /board as the real run's start in the board folder's full path.
std::string TrapTextOf(const BoardState& board, int* number) {
  FakePlatform fake(board.today);
  FileSystemSettings settings;
  settings.base_dir = "/board";
  MemoryFileSystem files(settings);
  board.lay(files);
  std::unique_ptr<FileLock> held;
  // `held` is declared outside the try block and lives until the function returns, so the lock is
  // still taken all through the run. It must come from the same file system that the run uses.
  if (board.locked) held = files.Lock(kLockFileName, 0);
  Platform platform = fake.platform_over(files);
  try {
    RunProgram(RunMode::kInstall, platform);
  } catch (const Error& e) {
    *number = e.number();
    // The text is made while the error is still alive; the number goes out through the pointer.
    return ErrorTrapText(e);
  }
  *number = 0;
  // Reached when the run succeeds. No row expects the number 0, so a board that works by mistake
  // fails its row.
  return {};
}

TEST(ErrorTrapTest, EachErrorSaysWhereAndWhatToDoFirst) {
  const Case cases[] = {
      {{"no DAYVEX.INI",
        [](MemoryFileSystem& f) { f.AddFile("DAYVEX.DAT", Dat()); }},
       255,
       "dayvex: /board/DAYVEX.INI: missing or empty (run dayvex in the board "
       "folder, or give --board DIR)"},
      {{"an empty dayvex.ini, named as on disk",
        [](MemoryFileSystem& f) {
          Good(f);
          // Adding the file again replaces the one from Good. An empty file gives the same number
          // and message as a missing one.
          f.AddFile("DAYVEX.INI", "");
        }},
       255,
       "dayvex: /board/DAYVEX.INI: missing or empty (run dayvex in the board "
       "folder, or give --board DIR)"},
      {{"a DAYVEX.INI of 8 lines",
        [](MemoryFileSystem& f) {
          Good(f);
          // Written out by hand to have exactly eight lines, since Ini would not give a file that
          // is too short.
          f.AddFile("DAYVEX.INI", "A\r\nB\r\nC\r\nD\r\nE\r\nF\r\nG\r\nH\r\n");
        }},
       62,
       "dayvex: /board/DAYVEX.INI: input past end of file: it has 8 lines, "
       "and dayvex reads the first 13 (give it 13 lines: a key that is not "
       "used takes a line with \";\", which dayvex skips)"},
      {{"no target name",
        [](MemoryFileSystem& f) {
          Good(f);
          f.AddFile("DAYVEX.INI", Ini({"ANSI=ANS"}));
        }},
       249,
       "dayvex: /board/DAYVEX.INI: no target name: TARGETFILE1= to "
       "TARGETFILE3= are missing or empty among the first 13 lines (name the "
       "display file in TARGETFILE1=, among the first 13 lines)"},
      {{"no DAYVEX.DAT",
        [](MemoryFileSystem& f) { f.AddFile("DAYVEX.INI", Ini(kIniLines)); }},
       254,
       "dayvex: /board/DAYVEX.DAT: missing or empty (make it with dayvex-db "
       "import TEXT BOARD, or start a board with dayvex-db init)"},
      {{"SEQUENCE=3 on a day without a holiday",
        [](MemoryFileSystem& f) {
          // There is no screen and no display folder here, so the error has to come before either
          // is needed. The INI has a lower-case name, which the message must repeat.
          f.AddFile("DAYVEX.DAT", Dat());
          f.AddFile("dayvex.ini", IniWith({"SEQUENCE=3"}));
        },
        kPlainDay},
       250,
       "dayvex: /board/dayvex.ini: SEQUENCE=3 is none of the three ways to "
       "choose a day's default screens (set SEQUENCE=0, 1 or 2 in "
       "DAYVEX.INI)"},
      {{"no SOURCEPATH=",
        [](MemoryFileSystem& f) {
          Good(f);
          // Lists the keys again because IniWith can only add lines, not leave out SOURCEPATH=.
          f.AddFile("DAYVEX.INI", Ini({"TARGETFILE1=BULLET", "ANSI=ANS",
                                       "ASCII=ASC", "TARGETPATH=DISPLAY"}));
        }},
       246,
       "dayvex: /board/DAYVEX.INI: no SOURCEPATH= line with a folder among "
       "the first 13 lines (give the folder of the screen files, for example "
       "SOURCEPATH=SCREENS)"},
      {{"a display file that is a screen",
        [](MemoryFileSystem& f) {
          Good(f);
          // Target folder, name and extension together give SCREENS and XMAS.ANS, the file the
          // screen is read from, so the install would write over its own source.
          f.AddFile("DAYVEX.INI",
                    Ini({"TARGETFILE1=XMAS", "ANSI=ANS", "ASCII=ASC",
                         "SOURCEPATH=SCREENS", "TARGETPATH=SCREENS"}));
        }},
       245,
       "dayvex: /board/SCREENS/xmas.ans: it is the screen XMAS.ANS (change "
       "TARGETPATH=, TARGETFILE1= to TARGETFILE3=, ANSI= or ASCII= in "
       "DAYVEX.INI)"},
      {{"the screen is not in the source folder",
        [](MemoryFileSystem& f) {
          Good(f);
          // The backslash and the capitals still find the file that Good added as
          // SCREENS/xmas.ans.
          f.Remove("SCREENS\\XMAS.ANS");
        }},
       253,
       "dayvex: /board/SCREENS: no screen file XMAS.ANS in this folder (put "
       "the screen file there, or name another in DAYVEX.DAT with dayvex-db "
       "export and import)"},
      {{"the source folder does not exist",
        [](MemoryFileSystem& f) {
          // Good is not used here because its screen file would bring the source folder into
          // being.
          f.AddFile("DAYVEX.INI", Ini(kIniLines));
          f.AddFile("DAYVEX.DAT", Dat());
          f.AddDirectory("DISPLAY");
        }},
       76,
       "dayvex: /board/screens: No such file or directory (make the folder, "
       "or correct the path in DAYVEX.INI)"},
      {{"the screen is empty",
        [](MemoryFileSystem& f) {
          Good(f);
          // The file exists but gets 253, the same number as a screen that is not there; only the
          // reason differs.
          f.AddFile("SCREENS/xmas.ans", "");
        }},
       253,
       "dayvex: /board/SCREENS/xmas.ans: the screen file is empty, so it "
       "counts as missing (draw the screen again, or switch its record off)"},
      {{"a screen name that leaves the source folder",
        [](MemoryFileSystem& f) {
          Good(f);
          // The name itself is refused, so the message speaks of a plain file name and not of a
          // file that was not found.
          f.AddFile("DAYVEX.DAT", Dat("..\\KEY.ANS"));
        }},
       253,
       "dayvex: /board/SCREENS: the screen file \"..\\KEY.ANS\" is not a "
       "plain file name in this folder (give its record in DAYVEX.DAT a plain "
       "file name with dayvex-db export and import)"},
      {{"the archive is missing",
        [](MemoryFileSystem& f) {
          Good(f);
          // Good has left XMAS.ANS in the folder, yet the run fails: an archive that is named but
          // missing does not make it fall back to the screen files.
          f.AddFile("DAYVEX.INI", IniWith({"ARCHIVE=PACK.ZIP"}));
        }},
       248,
       "dayvex: /board/SCREENS/PACK.ZIP: missing or empty (put the archive "
       "there, or leave ARCHIVE= empty to use the screen files)"},
      {{"neither the archive nor the folder has the screen",
        [](MemoryFileSystem& f) {
          Good(f);
          // Without this the run could still take the screen from the folder when the archive has
          // no such entry.
          f.Remove("SCREENS\\XMAS.ANS");
          f.AddFile("DAYVEX.INI", IniWith({"ARCHIVE=PACK.ZIP"}));
          f.AddFile("SCREENS/pack.zip", Zip("OTHER.ANS", "x\r\n"));
        }},
       253,
       "dayvex: /board/SCREENS/pack.zip: no entry XMAS.ANS in the archive, "
       "and XMAS.ANS is not in /board/SCREENS either (add XMAS.ANS to the "
       "archive, or put it in that folder)"},
      {{"a screen of neither extension",
        [](MemoryFileSystem& f) {
          Good(f);
          f.AddFile("DAYVEX.DAT", Dat("XMAS.TXT"));
          // The file must exist under this name, or the run would end with 253 before its
          // extension matters.
          f.AddFile("SCREENS/xmas.txt", "art\r\n");
        }},
       252,
       "dayvex: /board/SCREENS/xmas.txt: ends in neither .ANS (ANSI=) nor "
       ".ASC (ASCII=) (rename the screen to end in the ANSI= or ASCII= "
       "extension, or change those lines of DAYVEX.INI)"},
      {{"BBS=none copies an empty archive entry",
        [](MemoryFileSystem& f) {
          Good(f);
          f.Remove("SCREENS\\XMAS.ANS");
          // BBS= is added behind the text that Ini returns, because the profile is read from the
          // lines after the 13th.
          f.AddFile("DAYVEX.INI",
                    IniWith({"ARCHIVE=PACK.ZIP"}) + "BBS=none\r\n");
          f.AddFile("SCREENS/pack.zip", Zip("XMAS.ANS", ""));
        }},
       247,
       "dayvex: /board/DISPLAY/bullet.ans: the display file would hold no "
       "data (the screen it was made from is empty: draw it again, or switch "
       "its record off)"},
      {{"another run holds the board", Good, kChristmas, /*locked=*/true},
       251,
       "dayvex: /board/dayvex.lck: still locked by another run after 60 "
       "seconds (let the other run end, or wait longer with "
       "DAYVEX_LOCK_WAIT=SECONDS)"},
      {{"a read-only display file",
        [](MemoryFileSystem& f) {
          Good(f);
          f.AddFile("DISPLAY/bullet.ans", "old\r\n");
          // The file has to be there before it can be made read-only, hence the line above.
          f.SetWritable("DISPLAY/bullet.ans", false);
        }},
       70,
       "dayvex: /board/DISPLAY/bullet.ans: the file is read-only; dayvex does "
       "not replace it (make it writable with chmod u+w if dayvex may "
       "replace it)"},
      {{"a screen that holds no line",
        [](MemoryFileSystem& f) {
          Good(f);
          // The first byte is the DOS end-of-file mark, so the text after it does not count. The
          // file is not empty, which would be 253, but it has no line to read, which is 62.
          f.AddFile("SCREENS/xmas.ans", "\x1a rest");
        }},
       62,
       "dayvex: /board/SCREENS/xmas.ans: input past end of file: the screen "
       "holds no line (draw the screen again, or switch its record off)"},
      {{"the display folder does not exist",
        [](MemoryFileSystem& f) {
          // All of Good except the DISPLAY folder, so that the target is the only thing the run
          // cannot find.
          f.AddFile("DAYVEX.INI", Ini(kIniLines));
          f.AddFile("DAYVEX.DAT", Dat());
          f.AddFile("SCREENS/xmas.ans", "art\r\n");
        }},
       76,
       ""},
      {{"a full disk",
        [](MemoryFileSystem& f) {
          Good(f);
          f.set_free_bytes(0);
        }},
       61,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.board.why);
    int number = -1;
    const std::string text = TrapTextOf(c.board, &number);
    // Stops the whole test at the first wrong number. It also guards the lines below, which need a
    // text with at least one line feed.
    ASSERT_EQ(c.number, number) << text;
    const std::string first = text.substr(0, text.find('\n'));
    if (c.added.empty()) {
      // A lock or service error: the file named in full, then the reason
      // and what to do.
      EXPECT_EQ(0u, first.find("dayvex: /board/")) << first;
      EXPECT_TRUE(first.ends_with(")")) << first;
    } else {
      EXPECT_EQ(c.added, first);
    }
    // Exactly one line more than the design's: its message line (if the
    // number has one), "Error!!!!", the number and the colons.
    const std::string message =
        MessageLine(static_cast<ErrorCode>(number), "X");
    // The 1 skips the line feed that ended the first line.
    const std::string rest = text.substr(first.size() + 1);
    const std::string tail = "Error!!!!\n" + ConsoleNumber(number) + "\n::\n";
    EXPECT_TRUE(rest.ends_with(tail)) << text;
    const std::size_t design_lines =
        static_cast<std::size_t>(std::count(rest.begin(), rest.end(), '\n'));
    // Three lines are "Error!!!!", the number and "::"; a number with a message line has four.
    // Counting them catches an extra line that the comparison of the ending would let through.
    EXPECT_EQ(message.empty() ? 3u : 4u, design_lines) << text;
  }
}

}  // namespace
}  // namespace dayvex
