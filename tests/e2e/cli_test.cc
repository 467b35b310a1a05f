// The real binary's start-up: the error trap's exact output and exit status
// for every failure of the configuration and the database, in both modes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "e2e/e2e_test.h"
#include "e2e/run_binary.h"
#include "testing/test_support.h"
#include "version/version.h"

namespace dayvex::e2e {
namespace {

// A test gives just the keys it needs. IniText fills kGoodIni up with "; comment" lines to the 13
// that dayvex reads, which the 12-line case below relies on.
std::string Ini(std::vector<std::string> lines) {
  return dayvex::testing::IniText(std::move(lines));
}

const std::string kGoodIni = Ini({"TARGETFILE1=BULLET", "ANSI=ANS", "ASCII=ASC",
                                  "SOURCEPATH=SCREENS", "TARGETPATH=DISPLAY"});
// A single default record, so a run finds a screen whatever the date and no case here depends on a
// holiday.
const std::string kGoodDat =
    DatabaseBytes({MakeRecord("Default", "DEFAULT.ANS", 4)});

// Runs the binary with the board as current folder, so --board is needed only when a test puts the
// board elsewhere. The input holds the answers to the questions of -LIST; an installation is given
// the same input and must do without it.
RunResult RunIn(const ScopedTempDir& dir, std::vector<std::string> args,
                std::string input = "") {
  RunOptions options;
  options.cwd = dir.path();
  options.args = std::move(args);
  options.input = std::move(input);
  // Pinned because the plan and the log line print the date: the dry run below expects "2026-12-22
  // (Tuesday)".
  options.date = "2026-12-22";
  return RunBinary(options);
}

// The design's lines of each start-up error, after the one line that says
// where and what to do; BOARD/ stands for the board folder.
TEST(CliTest, StartUpErrorsInBothModes) {
  // Cuts from the last filler line to the end, which leaves 12 of the 13 lines, so the read of the
  // 13th meets the end of the file.
  std::string twelve = kGoodIni.substr(0, kGoodIni.rfind("; comment"));
  const std::string no_ini =
      "dayvex: BOARD/DAYVEX.INI: missing or empty (run dayvex in the board "
      "folder, or give --board DIR)\nDayVex.ini does not exist.\nError!!!!\n "
      "255 \n::\n";
  // Only for the file that exists but is empty: the message then names it as it is spelled on
  // disk, DayVex.Dat. When there is no file at all, the message has the upper-case DAYVEX.DAT, so
  // that case below spells out its own text.
  const std::string no_dat =
      "dayvex: BOARD/DayVex.Dat: missing or empty (make it with dayvex-db "
      "import TEXT BOARD, or start a board with dayvex-db init)\nDayVex.dat "
      "does not exist.\nError!!!!\n 254 \n::\n";
  // For ini and dat, nullopt means the file is not written at all and "" means it is written with
  // no bytes. Both must give the same status, yet they leave different folders behind.
  struct Case {
    std::optional<std::string> ini;
    std::optional<std::string> dat;
    int status;
    std::string err;
    const char* why;
  } cases[] = {
      {std::nullopt, kGoodDat, 255, no_ini, "no DAYVEX.INI"},
      {"", kGoodDat, 255, no_ini, "an empty DAYVEX.INI"},
      {twelve, kGoodDat, 62,
       "dayvex: BOARD/DAYVEX.INI: input past end of file: it has 12 lines, "
       "and dayvex reads the first 13 (give it 13 lines: a key that is not "
       "used takes a line with \";\", which dayvex skips)\nError!!!!\n 62 "
       "\n::\n",
       "a 12-line DAYVEX.INI"},
      {Ini({"ANSI=ANS"}), kGoodDat, 249,
       "dayvex: BOARD/DAYVEX.INI: no target name: TARGETFILE1= to "
       "TARGETFILE3= are missing or empty among the first 13 lines (name the "
       "display file in TARGETFILE1=, among the first 13 lines)\nYou must "
       "specify at least one target file!\nError!!!!\n 249 \n::\n",
       "no target name"},
      {kGoodIni, std::nullopt, 254,
       "dayvex: BOARD/DAYVEX.DAT: missing or empty (make it with dayvex-db "
       "import TEXT BOARD, or start a board with dayvex-db init)\nDayVex.dat "
       "does not exist.\nError!!!!\n 254 \n::\n",
       "no DAYVEX.DAT"},
      {kGoodIni, "", 254, no_dat, "an empty DAYVEX.DAT"},
  };
  for (const Case& c : cases) {
    for (const char* mode : {"", "-LIST"}) {
      SCOPED_TRACE(std::string(c.why) + " " + mode);
      ScopedTempDir dir;
      if (c.ini) WriteFile(dir.path() / "DAYVEX.INI", *c.ini);
      if (c.dat) WriteFile(dir.path() / "DayVex.Dat", *c.dat);
      // An empty mode must become no argument at all; passing "" would hand the binary one empty
      // word instead.
      RunResult r = RunIn(dir, *mode ? std::vector<std::string>{mode}
                                     : std::vector<std::string>{});
      EXPECT_EQ(c.status, r.status);
      std::string err = c.err;
      // Replaces the five letters of the first BOARD and keeps its slash. The later BOARD in
      // "import TEXT BOARD" is part of the advice and stays. The path is made canonical because
      // the message shows the resolved folder, which differs from dir.path() if the temporary
      // folder lies behind a symbolic link.
      err.replace(err.find("BOARD/"), 5, fs::canonical(dir.path()).string());
      EXPECT_EQ(err, r.err);
      // An empty file counts as missing and is left for the writer that
      // may be filling it; nothing is created.
      if (c.ini && c.ini->empty()) {
        EXPECT_TRUE(fs::exists(dir.path() / "DAYVEX.INI"));
      }
      if (c.dat && c.dat->empty()) {
        EXPECT_TRUE(fs::exists(dir.path() / "DayVex.Dat"));
      }
      // Looks for the lower-case name, the spelling that files made by a run have in these tests,
      // such as bullet.ans and dayvex.lck.
      if (!c.ini) {
        EXPECT_FALSE(fs::exists(dir.path() / "dayvex.ini"));
      }
    }
  }
}

// With one dash, the listing is chosen by a first word that begins with -LIST in any case, after
// leading blanks: -LISTALL lists, while -LIS is too short and installs. The GNU form --list also
// works after --board. Each case checks both signs, the sort question and the installed file, so a
// run that did both or neither fails.
TEST(CliTest, CommandTailChoosesTheMode) {
  struct Case {
    std::vector<std::string> args;
    bool listing;
  } cases[] = {
      {{"-list"}, true},         {{"  -LIST"}, true},
      {{"-LISTALL"}, true},      {{"-List", "extra"}, true},
      {{"-L"}, false},           {{"-LIS"}, false},
      {{"/LIST"}, false},        {{}, false},
      {{"-x"}, false},           {{"--list"}, true},
      {{"--board", "."}, false}, {{"--board=.", "--list"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(empty)" : c.args[0]);
    ScopedTempDir dir;
    WriteFile(dir.path() / "DAYVEX.INI", kGoodIni);
    WriteFile(dir.path() / "DAYVEX.DAT", kGoodDat);
    fs::create_directory(dir.path() / "screens");
    fs::create_directory(dir.path() / "display");
    // The screen must exist, or the installing cases would stop with an error and leave no
    // bullet.ans. The lower-case names on disk also have to match SCREENS, DISPLAY and
    // DEFAULT.ANS.
    WriteFile(dir.path() / "screens" / "default.ans", "art\r\nline 2\r\n");
    // Answers the two questions of the listing: 3 for the sort order, then n.
    RunResult r = RunIn(dir, c.args, "3\nn\n");
    bool listed =
        r.out.find("How would you like them sorted?") != std::string::npos;
    EXPECT_EQ(c.listing, listed) << r.out << r.err;
    EXPECT_EQ(!c.listing, fs::exists(dir.path() / "display" / "bullet.ans"));
  }
}

// The folder has no DAYVEX.INI or DAYVEX.DAT, so these words must be answered before the
// configuration is read; otherwise the runs would end with 255. The last check covers all five
// runs, since they share the folder.
TEST(CliTest, HelpAndVersionTouchNothing) {
  ScopedTempDir dir;
  RunResult help = RunIn(dir, {"--help"});
  EXPECT_EQ(0, help.status);
  EXPECT_NE(std::string::npos, help.out.find("Usage: dayvex"));
  // The short spellings of help that sysops type print the same.
  for (const char* word : {"-h", "-?", "/?"}) {
    SCOPED_TRACE(word);
    RunResult same = RunIn(dir, {word});
    EXPECT_EQ(0, same.status);
    EXPECT_EQ(help.out, same.out);
  }
  RunResult version = RunIn(dir, {"--version"});
  EXPECT_EQ(0, version.status);
  EXPECT_EQ(VersionText("dayvex"), version.out);
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// A first word with "--" is a GNU long option; an unknown one, or a
// misspelt one, is a usage error that touches nothing; so are the one-dash
// words that are plainly meant as options.
TEST(CliTest, UnknownLongOptionsAreUsageErrors) {
  // The long options are stricter than the DOS words: --LIST fails on its case though -LIST works,
  // and --list refuses the extra word that -List accepts. The others lack a value, carry one that
  // is not taken, or join --list with --dry-run.
  const std::vector<std::vector<std::string>> cases = {
      {"--bogus"},
      {"--LIST"},
      {"--board"},
      {"--list", "x"},
      {"--board", ".", "--list", "--dry-run"},
      {"--dry-run=1"},
      // Meant as options, and under the DOS rule each would install: -v,
      // -V, -n, and the long options with one dash.
      {"-v"},
      {"-V"},
      {"-n"},
      {"-dry-run"},
      {"-board", "."},
      {"-BOARD=."},
      {"-help"},
      {"-version"},
      {"-h", "x"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
    ScopedTempDir dir;
    WriteFile(dir.path() / "DAYVEX.INI", kGoodIni);
    WriteFile(dir.path() / "DAYVEX.DAT", kGoodDat);
    RunResult r = RunIn(dir, args);
    // 64 is EX_USAGE of sysexits.h, well apart from the start-up errors such as 249 and 255.
    EXPECT_EQ(64, r.status);
    EXPECT_EQ("", r.out);
    EXPECT_EQ(1, std::count(r.err.begin(), r.err.end(), '\n')) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("Try 'dayvex --help'")) << r.err;
    EXPECT_FALSE(fs::exists(dir.path() / "dayvex.lck"));
    // Counts the folder's entries: just the two files written above may be there.
    EXPECT_EQ(2, std::distance(fs::directory_iterator(dir.path()),
                               fs::directory_iterator()))
        << "the board is not touched";
  }
}

// --dry-run prints the plan a run would carry out and changes nothing, not
// even the rotation position; --board runs on a board elsewhere; a good run
// ends with one log line.
TEST(CliTest, DryRunBoardAndTheLogLine) {
  ScopedTempDir dir;
  // The blank in the name checks that the path survives as one argument, and the runs start in the
  // parent folder, so only --board can lead to this board.
  const fs::path board = dir.path() / "my board";
  fs::create_directories(board / "screens");
  fs::create_directories(board / "display");
  // LAST=1 makes the rotation go on after the first record: BULLET gets the second, TWO.ASC, and
  // NEWS wraps round to the first, ONE.ANS. The position to save is therefore 1 again.
  const std::string ini =
      Ini({"TARGETFILE1=BULLET", "TARGETFILE2=NEWS", "ANSI=ANS", "ASCII=ASC",
           "SOURCEPATH=SCREENS", "TARGETPATH=DISPLAY", "SEQUENCE=2", "LAST=1"});
  WriteFile(board / "DAYVEX.INI", ini);
  WriteFile(board / "DAYVEX.DAT",
            DatabaseBytes({MakeRecord("One", "ONE.ANS", 4),
                           MakeRecord("Two", "TWO.ASC", 4)}));
  WriteFile(board / "screens" / "one.ans", "1\r\none\r\n");
  WriteFile(board / "screens" / "two.asc", "2\r\ntwo\r\n");
  // The new BULLET screen is an .ASC file, so this old .ANS would stay beside it; the plan has to
  // delete it first.
  WriteFile(board / "display" / "bullet.ans", "old\r\n");

  RunResult dry = RunIn(dir, {"--board", board.string(), "--dry-run"});
  EXPECT_EQ(0, dry.status) << dry.err;
  EXPECT_EQ(
      "dayvex --dry-run: the installation of 2026-12-22 (Tuesday); nothing "
      "is changed.\n"
      "Board profile: BBS=pcboard (@CLS@ replaces the first line; SAUCE "
      "stripped; lines end in CR LF; an empty ASCII twin)\n"
      "The run would save LAST= 1.\n"
      "The run would:\n"
      "  DEL DISPLAY\\BULLET.ANS\n"
      "  COPY SCREENS\\TWO.ASC      DISPLAY\\BULLET.ASC\n"
      "  COPY SCREENS\\ONE.ANS      DISPLAY\\NEWS.ANS\n"
      "  create the empty DISPLAY\\NEWS.ASC\n"
      "  first line of DISPLAY\\BULLET.ASC becomes @0F@@CLS@@0F@\n"
      "  first line of DISPLAY\\NEWS.ANS becomes @CLS@\n"
      "Callers would see:\n"
      "  BULLET: ANSI callers at 80 columns see display/bullet.asc\n"
      "  BULLET: callers without ANSI at 80 columns see display/bullet.asc\n"
      "  NEWS: ANSI callers at 80 columns see display/news.ans\n"
      "  NEWS: callers without ANSI at 80 columns see display/news.asc "
      "(empty)\n",
      dry.out);
  // These checks must come before the real run below, which works on the same board and does
  // change it.
  EXPECT_EQ(ini, dayvex::testing::ReadFile(board / "DAYVEX.INI"));
  EXPECT_EQ("old\r\n",
            dayvex::testing::ReadFile(board / "display" / "bullet.ans"));
  EXPECT_FALSE(fs::exists(board / "dayvex.lck"));

  // The real run must choose the same screens for the same targets as the plan just printed.
  RunResult run = RunIn(dir, {"--board", board.string()});
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_NE(std::string::npos,
            run.out.find("dayvex: installed 2026-12-22: BULLET TWO.ASC as " +
                         fs::canonical(board).string() +
                         "/display/bullet.asc; NEWS ONE.ANS as " +
                         fs::canonical(board).string() +
                         "/display/news.ans; rotation LAST= 1 saved\n"))
      << run.out;
  // The first line of two.asc, "2", is replaced by the clear-screen codes; the second is kept.
  EXPECT_EQ("@0F@@CLS@@0F@\r\ntwo\r\n",
            dayvex::testing::ReadFile(board / "display" / "bullet.asc"));

  RunResult missing = RunIn(dir, {"--board", (dir.path() / "none").string()});
  EXPECT_EQ(76, missing.status) << missing.err;
}

TEST(CliTest, HostileFilesEndInAClearErrorOrANormalRun) {
  std::string noise(3 << 20, '\0');
  // A fixed seed gives the same noise in every run, so a failure can be repeated. Unsigned
  // arithmetic wraps at 2^32 by definition. The top byte is used because the low bits of such a
  // generator repeat after short periods; the first step gives 3554416254, hence the byte 0xD3.
  uint32_t x = 12345;
  for (char& c : noise) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  // As a database, neither size is a whole number of 56-byte records: 1048576 bytes are 18724
  // records and 32 bytes over, and the 3145728 bytes of noise are 56173 records and 40 over.
  std::string zeros(1 << 20, '\0');
  // The 13 good lines come first, then 70 MiB without a single line break, so a reader that goes
  // on past them meets one enormous line.
  std::string huge_ini = kGoodIni + std::string(70 << 20, 'x');
  struct Case {
    std::string ini, dat;
    const char* why;
  } cases[] = {
      {noise, kGoodDat, "random bytes as DAYVEX.INI"},
      {zeros, kGoodDat, "zero bytes as DAYVEX.INI"},
      {huge_ini, kGoodDat, "a DAYVEX.INI of 70 MiB"},
      {kGoodIni, noise, "random bytes as DAYVEX.DAT"},
      {kGoodIni, zeros, "zero bytes as DAYVEX.DAT"},
  };
  for (const Case& c : cases) {
    for (const char* mode : {"", "-LIST"}) {
      SCOPED_TRACE(std::string(c.why) + " " + mode);
      ScopedTempDir dir;
      WriteFile(dir.path() / "DAYVEX.INI", c.ini);
      WriteFile(dir.path() / "DAYVEX.DAT", c.dat);
      RunResult r = RunIn(
          dir,
          *mode ? std::vector<std::string>{mode} : std::vector<std::string>{},
          "1\nn\n");
      // Its own errors are 245 and up; 128 to 244 would be a signal.
      EXPECT_TRUE(r.status < 128 || r.status >= 245)
          << "killed by a signal: " << r.err;
      // Success is accepted too, since some of these files may still be readable. A failure has to
      // come through the error trap, which prints this word, and not from a silent exit.
      if (r.status != 0) {
        EXPECT_NE(std::string::npos, r.err.find("Error!!!!")) << r.err;
      }
    }
  }
}

}  // namespace
}  // namespace dayvex::e2e
