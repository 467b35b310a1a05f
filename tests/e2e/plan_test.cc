// The installation plan end to end: `dayvex-db preview` foretells exactly
// what a real run does on a table of boards, good and unhappy; paths and
// screen names with blanks, dashes and quotes install byte for byte; a run
// that cannot finish leaves yesterday's screens up; and the shipped programs
// hold no fault injection.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "e2e/e2e_test.h"
#include "e2e/run_binary.h"
#include "testing/test_support.h"
#include "testing/zip_test_support.h"

namespace dayvex::e2e {
namespace {

using dayvex::testing::IniText;

// Lays small boards in temporary directories, runs the real programs on them and compares exit
// status, messages and a snapshot of the files before and after. A test changes a Board's fields
// first, then calls Lay, which writes the settings and database from them; later changes to the
// fields have no effect on disk. Files takes the snapshots, Standard lays the usual screens and
// display files, and WriteZip the archives. This date must agree with the 12/25 record that Lay
// writes.
constexpr const char* kChristmas = "2026-12-25";
const std::string kOld = "yesterday's screen\r\n";
const std::string kScreen = "\x1b[2J first line\r\nthe art\r\n";

// Maps each regular file's path, relative to dir, to its bytes. Directories and file modes are not
// recorded, so a change in those alone goes unseen. A missing directory gives an empty map, where
// the iterator would throw.
std::map<std::string, std::string> Files(const fs::path& dir) {
  std::map<std::string, std::string> out;
  if (!fs::exists(dir)) return out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.is_regular_file()) {
      out[fs::relative(e.path(), dir).string()] = ReadFile(e.path());
    }
  }
  return out;
}

// A board with screens in "screens", display files in "display", one target
// holding yesterday's screens, and Christmas on XMAS.ANS.
struct Board {
  ScopedTempDir dir;
  // Tests replace or erase these lines by position: 0 is the target name, 1 and 2 the extensions,
  // 4 the target path. Add new lines at the end.
  std::vector<std::string> ini = {"TARGETFILE1=WELCOME", "ANSI=ANS",
                                  "ASCII=ASC", "SOURCEPATH=SCREENS",
                                  "TARGETPATH=DISPLAY"};
  std::string screen_file = "XMAS.ANS";

  fs::path path() const { return dir.path(); }
  // Creates no screens or display files; those come from Standard or the test. A test that needs
  // another database overwrites DAYVEX.DAT after this call.
  void Lay() {
    WriteFile(path() / "DAYVEX.INI", IniText(ini));
    WriteFile(path() / "DAYVEX.DAT",
              DatabaseBytes({MakeRecord("Default", "DEFAULT.ANS", 4),
                             MakeRecord("Christmas", screen_file, 1, 12, 25)}));
  }
  // The date is always Christmas; tests for another day fill in their own RunOptions.
  RunResult Run(const std::string& program, std::vector<std::string> args) {
    RunOptions options;
    options.program = program;
    options.cwd = path();
    options.date = kChristmas;
    options.args = std::move(args);
    return RunBinary(options);
  }
};

// The names on disk are lower case while the settings and database use upper case, so each run
// also has to match names without regard to case.
void Standard(Board& b) {
  fs::create_directories(b.path() / "screens");
  fs::create_directories(b.path() / "display");
  WriteFile(b.path() / "screens" / "xmas.ans", kScreen);
  WriteFile(b.path() / "display" / "welcome.ans", kOld);
  WriteFile(b.path() / "display" / "welcome.asc", kOld);
}

void WriteZip(const fs::path& path, const std::string& name,
              const std::string& bytes) {
  auto zip = zip::testing::BuildZip({zip::testing::StoredEntry(name, bytes)});
  WriteFile(path, std::string(zip.begin(), zip.end()));
}

TEST(PlanE2eTest, PreviewForetellsTheRun) {
  // The status is the run's alone. The preview only has to exit with 0 when the run does and with
  // something else when it does not.
  struct Case {
    const char* why;
    std::function<void(Board&)> lay;
    int status;  // of the run
  };
  const Case cases[] = {
      {"a good board", Standard, 0},
      {"the screen is missing",
       [](Board& b) {
         Standard(b);
         fs::remove(b.path() / "screens" / "xmas.ans");
       },
       253},
      {"the screen is empty",
       [](Board& b) {
         Standard(b);
         WriteFile(b.path() / "screens" / "xmas.ans", "");
       },
       253},
      {"the archive is missing",
       [](Board& b) {
         Standard(b);
         // The loose xmas.ans is still there: an archive that is named but missing stops the run
         // even so.
         b.ini.push_back("ARCHIVE=PACK.ZIP");
       },
       248},
      {"the archive lacks the entry",
       [](Board& b) {
         Standard(b);
         // Without the loose copy the archive is the only place the screen could come from.
         fs::remove(b.path() / "screens" / "xmas.ans");
         b.ini.push_back("ARCHIVE=PACK.ZIP");
         WriteZip(b.path() / "screens" / "pack.zip", "OTHER.ANS", kScreen);
       },
       253},
      {"the screen comes from the archive",
       [](Board& b) {
         Standard(b);
         fs::remove(b.path() / "screens" / "xmas.ans");
         b.ini.push_back("ARCHIVE=PACK.ZIP");
         WriteZip(b.path() / "screens" / "pack.zip", "XMAS.ANS", kScreen);
       },
       0},
      {"a screen of neither variant",
       [](Board& b) {
         Standard(b);
         b.screen_file = "XMAS.TXT";
         // The file exists, so the stop is due to its extension and not to a missing screen.
         WriteFile(b.path() / "screens" / "xmas.txt", kScreen);
       },
       252},
      {"an unsafe screen name",
       [](Board& b) {
         Standard(b);
         // Seen from the screens directory this leads to the board's own settings file, which does
         // exist, so the name itself has to be refused.
         b.screen_file = "..\\DAYVEX.INI";
       },
       253},
      {"the target directory is missing",
       [](Board& b) {
         Standard(b);
         fs::remove_all(b.path() / "display");
       },
       76},
      {"a display file its owner made read-only",
       [](Board& b) {
         Standard(b);
         // The directory stays writable, so only the file's own mode can account for the 70.
         chmod((b.path() / "display" / "welcome.asc").c_str(), 0444);
       },
       70},
      {"no TARGETPATH= line",
       [](Board& b) {
         Standard(b);
         b.ini.erase(b.ini.begin() + 4);
       },
       246},
      {"an extension that leaves the target directory",
       [](Board& b) {
         Standard(b);
         b.ini[1] = "ANSI=\\..\\VICTIM";
       },
       245},
      {"an ASCII extension that names DAYVEX.DAT",
       [](Board& b) {
         Standard(b);
         b.ini[0] = "TARGETFILE1=";
         b.ini.push_back("TARGETFILE2=..");
         b.ini[2] = "ASCII=\\..\\DAYVEX.DAT";
       },
       245},
      {"two target names for one display file",
       [](Board& b) {
         Standard(b);
         b.ini.push_back("TARGETFILE2=welcome");
       },
       245},
      {"the display file is today's screen",
       [](Board& b) {
         Standard(b);
         // XMAS with the ANS extension in SCREENS composes screens/xmas.ans, the very file to be
         // installed.
         b.ini[0] = "TARGETFILE1=XMAS";
         b.ini[4] = "TARGETPATH=SCREENS";
       },
       245},
      {"blanks and dashes everywhere",
       [](Board& b) {
         // Standard is not called here, so this case also covers a first installation into an
         // empty display directory.
         fs::create_directories(b.path() / "my screens");
         fs::create_directories(b.path() / "my display");
         b.ini = {"TARGETFILE1=-WELCOME", "ANSI=ANS", "ASCII=ASC",
                  "SOURCEPATH=MY SCREENS", "TARGETPATH=MY DISPLAY"};
         b.screen_file = "-X Y.ANS";
         WriteFile(b.path() / "my screens" / "-x y.ans", kScreen);
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Board b;
    c.lay(b);
    b.Lay();
    const auto before = Files(b.path());
    // The preview goes first because a successful run changes the board it has to foretell.
    RunResult preview = b.Run(DbToolBinary(), {"preview", kChristmas});
    EXPECT_EQ(before, Files(b.path())) << "the preview changed the board";
    RunResult run = b.Run(DAYVEX_BINARY, {});
    EXPECT_EQ(c.status, run.status) << run.err;
    if (c.status == 0) {
      EXPECT_EQ(0, preview.status) << preview.out << preview.err;
      EXPECT_THAT(preview.out, HasSubstr("The run would:\n"));
      EXPECT_THAT(preview.out, ::testing::Not(HasSubstr("would stop")));
      continue;
    }
    // The preview names the run's own number and every message line, the
    // last one (the message line, or a service error's diagnostic) after
    // the number.
    EXPECT_NE(0, preview.status);
    // Keeps what comes before the error banner. Without a banner, find gives npos and substr keeps
    // the whole text.
    const std::string message =
        run.err.substr(0, run.err.find("\nError!!!!\n"));
    // With no line break in the message, npos + 1 wraps to 0 and the whole message is the last
    // line.
    const std::string last_line =
        message.substr(message.find_last_of('\n') + 1);
    const std::string stop =
        "dayvex would stop with error " + std::to_string(c.status) + ": ";
    EXPECT_THAT(preview.out, HasSubstr(stop + last_line)) << run.err;
    // Looks for each line of the message separately. For "ab\ncd" the pieces are 0 to 2 and 3 to
    // 5, then at becomes 6 and the loop ends; min turns the npos of the last line into the
    // message's size.
    for (std::size_t at = 0; at < message.size();) {
      const std::size_t end = std::min(message.find('\n', at), message.size());
      EXPECT_THAT(preview.out, HasSubstr(message.substr(at, end - at)))
          << run.err;
      at = end + 1;
    }
    // Nothing was touched: yesterday's screens are still up.
    auto after = Files(b.path());
    // A stopped run may leave its lock file behind, which the snapshot taken before it does not
    // hold.
    after.erase("dayvex.lck");
    EXPECT_EQ(before, after);
  }
}

// No display file may be one of the board's own files: a board whose
// target names and extensions compose DAYVEX.INI, DAYVEX.DAT, the lock
// file, the record of the files set aside, the archive, or a screen of any
// record of the database (on any day, not only the day whose screen it is) is
// refused with 245 by the run, the dry run, the preview and the check, and
// every file stays.
TEST(PlanE2eTest, NoDisplayFileIsOneOfTheBoardsOwnFiles) {
  struct Case {
    const char* why;
    std::vector<std::string> ini;
    const char* date;
  };
  // The target directory is the board itself and the target name is DAYVEX, so the ASCII extension
  // alone picks the file that is hit: INI gives DAYVEX.INI, LCK the lock file.
  const std::vector<std::string> here = {"SOURCEPATH=SCREENS", "TARGETPATH=.",
                                         "TARGETFILE1=DAYVEX", "ANSI=ANS"};
  auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> ini = here;
    ini.insert(ini.end(), more.begin(), more.end());
    return ini;
  };
  const Case cases[] = {
      {"DAYVEX.INI", with({"ASCII=INI"}), kChristmas},
      {"DAYVEX.DAT", with({"ASCII=DAT"}), kChristmas},
      {"the lock file", with({"ASCII=LCK"}), kChristmas},
      {"the record of the files set aside", with({"ASCII=ASD"}), kChristmas},
      {"the archive",
       {"SOURCEPATH=SCREENS", "TARGETPATH=SCREENS", "TARGETFILE1=PACK",
        "ANSI=ANS", "ASCII=ZIP", "ARCHIVE=PACK.ZIP"},
       kChristmas},
      {"another day's screen, on Christmas",
       {"SOURCEPATH=SCREENS", "TARGETPATH=SCREENS", "TARGETFILE1=HOLIDAY",
        "ANSI=ANS", "ASCII=ASC"},
       kChristmas},
      {"another day's screen, on a plain day",
       {"SOURCEPATH=SCREENS", "TARGETPATH=SCREENS", "TARGETFILE1=HOLIDAY",
        "ANSI=ANS", "ASCII=ASC"},
       "2026-03-03"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ScopedTempDir dir;
    const fs::path board = dir.path();
    fs::create_directories(board / "screens");
    WriteFile(board / "DAYVEX.INI", IniText(c.ini));
    // HOLIDAY.ANS belongs to 4 July, which is neither of the dates tried, so the clash shows only
    // if every record's screen is looked at.
    WriteFile(board / "DAYVEX.DAT",
              DatabaseBytes({MakeRecord("Default", "XMAS.ANS", 4),
                             MakeRecord("Christmas", "XMAS.ANS", 1, 12, 25),
                             MakeRecord("Holiday", "HOLIDAY.ANS", 1, 7, 4)}));
    WriteFile(board / "screens" / "xmas.ans", kScreen);
    WriteFile(board / "screens" / "holiday.ans", "fourth\r\nof July\r\n");
    WriteZip(board / "screens" / "pack.zip", "OTHER.ANS", kScreen);
    // Laid beforehand so that a run's own lock file cannot make the snapshots differ.
    WriteFile(board / "dayvex.lck", "");
    const auto before = Files(board);

    // The program is left at its default for the dry run and the real run, and set to the database
    // tool only after both.
    RunOptions options;
    options.cwd = board;
    options.date = c.date;
    options.args = {"--dry-run"};
    RunResult dry = RunBinary(options);
    EXPECT_EQ(245, dry.status) << dry.out << dry.err;
    EXPECT_THAT(dry.out, ::testing::Not(HasSubstr("DEL "))) << dry.out;
    options.args = {};
    RunResult run = RunBinary(options);
    EXPECT_EQ(245, run.status) << run.out << run.err;
    EXPECT_THAT(run.err, HasSubstr("is not allowed.")) << run.err;
    EXPECT_EQ(before, Files(board)) << "a file of the board changed";

    options.program = DbToolBinary();
    options.args = {"preview", c.date};
    RunResult preview = RunBinary(options);
    EXPECT_THAT(preview.out, HasSubstr("dayvex would stop with error 245: "))
        << preview.out << preview.err;
    options.args = {"check", "DAYVEX.DAT", "DAYVEX.INI"};
    RunResult check = RunBinary(options);
    EXPECT_NE(0, check.status);
    EXPECT_THAT(check.out,
                HasSubstr("dayvex stops every installation run with error 245"))
        << check.out;
    EXPECT_EQ(before, Files(board));
  }
}

TEST(PlanE2eTest, BlanksAndDashesInstallByteForByte) {
  ScopedTempDir dir;
  // Both paths are given in full and hold blanks in two of their parts.
  const fs::path src = dir.path() / "My BBS" / "screens";
  const fs::path dst = dir.path() / "My BBS" / "display files";
  fs::create_directories(src);
  fs::create_directories(dst);
  WriteFile(
      dir.path() / "DAYVEX.INI",
      IniText({"TARGETFILE1=WELCOME", "TARGETFILE2=-NEWS", "TARGETFILE3=A B",
               "ANSI=ANS", "ASCII=ASC", "SOURCEPATH=" + src.string(),
               "TARGETPATH=" + dst.string(), "ARCHIVE=PACK.ZIP"}));
  // Three records share the day and meet three target names in order: One goes to WELCOME, Two to
  // -NEWS, Three to A B. The default screen has no file, and on this day needs none.
  WriteFile(dir.path() / "DAYVEX.DAT",
            DatabaseBytes({MakeRecord("Default", "DEFAULT.ANS", 4),
                           MakeRecord("One", "X Y.ANS", 1, 12, 25),
                           MakeRecord("Two", "-X.ASC", 1, 12, 25),
                           MakeRecord("Three", "-Z.ANS", 1, 12, 25)}));
  WriteFile(src / "x y.ans", "first\r\nX Y\r\n");
  WriteFile(src / "-x.asc", "first\r\n-X\r\n");
  // Only -Z.ANS comes from the archive; the other two screens lie loose in the directory.
  WriteZip(src / "pack.zip", "-Z.ANS", "first\r\n-Z\r\n");
  RunOptions options;
  options.cwd = dir.path();
  options.date = kChristmas;
  RunResult r = RunBinary(options);
  ASSERT_EQ(0, r.status) << r.err;
  // An .ANS screen gives an .ans file with its first line replaced by @CLS@, and an empty .asc
  // beside it. The .ASC screen gives only -news.asc, with colour codes around the @CLS@, and no
  // -news.ans.
  EXPECT_EQ((std::map<std::string, std::string>{
                {"welcome.ans", "@CLS@\r\nX Y\r\n"},
                {"welcome.asc", ""},
                {"-news.asc", "@0F@@CLS@@0F@\r\n-X\r\n"},
                {"a b.ans", "@CLS@\r\n-Z\r\n"},
                {"a b.asc", ""}}),
            Files(dst));
  // The two loose screens are gone and pack.zip is the one file left.
  EXPECT_EQ(1u, Files(src).size()) << "today's screens left the source dir";
}

// A new display file keeps the mode and group of the one it replaces, even
// under a strict umask, so the BBS can still read it.
TEST(PlanE2eTest, DisplayFilesKeepTheirModeAndGroup) {
  Board b;
  Standard(b);
  b.Lay();
  const fs::path ans = b.path() / "display" / "welcome.ans";
  const fs::path asc = b.path() / "display" / "welcome.asc";
  chmod(ans.c_str(), 0644);
  chmod(asc.c_str(), 0640);
  const gid_t group = 100;  // "users" on Debian
  // Only root may give a file to any group, so other users check the modes alone.
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(0, chown(ans.c_str(), 0, group));
    ASSERT_EQ(0, chown(asc.c_str(), 0, group));
  }
  // The child inherits this mask, under which a file created as 0644 would come out as 0600. It is
  // put back right after the run, before an assertion can leave the test.
  const mode_t old_mask = umask(077);
  RunResult r = b.Run(DAYVEX_BINARY, {});
  umask(old_mask);
  ASSERT_EQ(0, r.status) << r.err;
  struct stat st;
  ASSERT_EQ(0, stat(ans.c_str(), &st));
  EXPECT_EQ(0644u, st.st_mode & 0777);
  if (root) {
    EXPECT_EQ(group, st.st_gid);
  }
  ASSERT_EQ(0, stat(asc.c_str(), &st));
  EXPECT_EQ(0640u, st.st_mode & 0777);
  // The old file held text, so a size of 0 shows that it was replaced while its mode was kept.
  EXPECT_EQ(0, st.st_size);
  if (root) {
    EXPECT_EQ(group, st.st_gid);
  }
}

// A rotation whose DAYVEX.INI has no LAST= line among its first 13 cannot
// save its position: the run says so and goes on, and check warns.
TEST(PlanE2eTest, ARotationWithoutALastLineIsWarnedAbout) {
  Board b;
  Standard(b);
  b.ini.push_back("SEQUENCE=2");
  b.Lay();
  // Written after Lay, which would otherwise put the Christmas database back. Two default records
  // give the rotation something to turn through.
  WriteFile(b.path() / "DAYVEX.DAT",
            DatabaseBytes({MakeRecord("One", "XMAS.ANS", 4),
                           MakeRecord("Two", "XMAS.ANS", 4)}));
  RunOptions options;
  options.cwd = b.path();
  options.date = "2026-03-03";
  RunResult r = RunBinary(options);
  // The missing line is only a warning: the run still ends with 0.
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_THAT(r.err, HasSubstr("no LAST= line")) << r.err;
  RunResult check =
      b.Run(DbToolBinary(), {"check", "DAYVEX.DAT", "DAYVEX.INI"});
  EXPECT_THAT(check.out, HasSubstr("no LAST= line among the first 13"));
}

// Unsafe settings stop a rotation run before its position is saved.
TEST(PlanE2eTest, UnsafeSettingsKeepTheRotationWhereItWas) {
  Board b;
  Standard(b);
  // Differs from WELCOME in letter case only, so both names mean one display file and the run
  // stops with 245.
  b.ini.push_back("TARGETFILE2=welcome");
  b.ini.push_back("SEQUENCE=2");
  b.ini.push_back("LAST=1");
  b.Lay();
  WriteFile(b.path() / "DAYVEX.DAT",
            DatabaseBytes({MakeRecord("One", "XMAS.ANS", 4),
                           MakeRecord("Two", "XMAS.ANS", 4)}));
  // Taken after Lay, so it holds LAST=1; a position saved by the stopped run would change these
  // bytes.
  const std::string ini = ReadFile(b.path() / "DAYVEX.INI");
  RunOptions options;
  options.cwd = b.path();
  options.date = "2026-03-03";
  RunResult r = RunBinary(options);
  EXPECT_EQ(245, r.status) << r.err;
  EXPECT_EQ(ini, ReadFile(b.path() / "DAYVEX.INI"));
}

TEST(PlanE2eTest, ShippedProgramsHoldNoFaultInjection) {
  for (const std::string& program :
       {std::string(DAYVEX_BINARY), DbToolBinary()}) {
    const std::string bytes = ReadFile(program);
    // An empty read would pass the searches below without proving anything.
    ASSERT_FALSE(bytes.empty()) << program;
    for (const char* name : {"DAYVEX_TEST_FAULT", "DAYVEX_TEST_KILL_AT"}) {
      EXPECT_EQ(std::string::npos, bytes.find(name)) << program << " " << name;
    }
  }
  // The counterpart to the searches above: if the variable were renamed, they would pass for
  // nothing, but this one would fail.
  EXPECT_NE(std::string::npos,
            ReadFile(DAYVEX_FAULTS_BINARY).find("DAYVEX_TEST_FAULT"))
      << "the test build does hold it";
}

}  // namespace
}  // namespace dayvex::e2e
