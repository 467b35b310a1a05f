// The real binary installing screens on a board in a temporary directory: a
// holiday, the rotation with its DAYVEX.INI rewrite, a random pick, an
// archive, and the faults that must end with DAYVEX.INI intact, a message on
// stderr and a non-zero status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "e2e/e2e_test.h"
#include "e2e/run_binary.h"
#include "testing/test_support.h"

namespace dayvex::e2e {
namespace {

using Files = std::map<std::string, std::string>;

const fs::path kData = SourceDir() / "tests" / "data" / "install";
const fs::path kStoredZip = FixtureDir() / "zip" / "stored.zip";

constexpr const char* kThanksgiving = "1993-11-25";  // a Thursday
constexpr const char* kPlainDay = "1993-06-15";      // no holiday

// DAYVEX.INI of 13 lines with CR LF line ends: screens in SCREENS\, display
// files in BBS\ (both relative to the board), and `extra` lines on top.
std::string Ini(std::vector<std::string> extra) {
  std::vector<std::string> lines = {"SOURCEPATH=SCREENS", "TARGETPATH=BBS\\",
                                    "TARGETFILE1=BULLET", "ANSI=.ANS",
                                    "ASCII=.ASC"};
  lines.insert(lines.end(), extra.begin(), extra.end());
  return dayvex::testing::IniText(std::move(lines));
}

// Record 1 (a default screen) and a Thanksgiving holiday, the fourth
// Thursday (weekday 7) of November.
std::string HolidayDat(const std::string& screen_file = "TURKEY.ANS") {
  return DatabaseBytes({MakeRecord("Default screen", "DEFAULT.ANS", 4),
                        MakeRecord("Thanksgiving", screen_file, 2, 11, 7, 4)});
}

// A board directory with SCREENS\ and BBS\ and an old display file.
struct Board {
  ScopedTempDir dir;
  fs::path screens = dir.path() / "screens";
  fs::path bbs = dir.path() / "bbs";

  Board(const std::string& ini, const std::string& dat) {
    fs::create_directory(screens);
    fs::create_directory(bbs);
    WriteFile(dir.path() / "DAYVEX.INI", ini);
    WriteFile(dir.path() / "DAYVEX.DAT", dat);
    WriteFile(bbs / "bullet.ans", "yesterday's screen\r\n");
    WriteFile(bbs / "bullet.asc", "yesterday's screen\r\n");
  }

  RunResult Run(const std::string& date,
                std::map<std::string, std::string> env = {},
                std::optional<rlim_t> file_size_limit = {}) const {
    RunOptions options;
    options.cwd = dir.path();
    options.date = date;
    options.env = std::move(env);
    options.file_size_limit = file_size_limit;
    return RunBinary(options);
  }

  std::string Ini() const { return ReadFile(dir.path() / "DAYVEX.INI"); }

  static Files In(const fs::path& path) {
    Files out;
    for (const auto& e : fs::directory_iterator(path)) {
      out[e.path().filename().string()] = ReadFile(e.path());
    }
    return out;
  }
};

std::string Fixture(const char* name) { return ReadFile(kData / name); }

TEST(InstallE2eTest, HolidayScreen) {
  const std::string ini = Ini({});
  Board b(ini, HolidayDat());
  WriteFile(b.screens / "TURKEY.ANS", Fixture("turkey.ans"));
  RunResult r = b.Run(kThanksgiving);
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", r.err);
  EXPECT_NE(std::string::npos,
            r.out.find("Today is...  Thursday,  11 / 25 / 1993 \n"))
      << r.out;
  EXPECT_NE(std::string::npos,
            r.out.find("Deleted old file.\nDeleted old file.\n"
                       "One moment please...\n"
                       "Adding clear screen to file# 1 ...\n"))
      << r.out;
  EXPECT_EQ((Files{{"bullet.ans", Fixture("turkey.installed.ans")},
                   {"bullet.asc", ""}}),
            Board::In(b.bbs));
  EXPECT_EQ((Files{{"TURKEY.ANS", Fixture("turkey.ans")}}),
            Board::In(b.screens));
  EXPECT_EQ(ini, b.Ini());
}

TEST(InstallE2eTest, RotationRewritesLastByteForByte) {
  // Pool: record 1 and four more default screens; LAST=3 and two targets
  // pick entries 4 (an ASCII screen) and 5.
  Board b(
      Fixture("rotation.ini"),
      DatabaseBytes(
          {MakeRecord("Default", "DEFAULT.ANS", 4),
           MakeRecord("Two", "D2.ANS", 4), MakeRecord("Three", "D3.ANS", 4),
           MakeRecord("Four", "D4.ASC", 4), MakeRecord("Five", "d5.ans", 4)}));
  for (const char* name :
       {"default.ans", "d2.ans", "d3.ans", "d4.asc", "d5.ans"}) {
    WriteFile(b.screens / name, std::string("first\r\n") + name + "\r\n");
  }
  RunResult r = b.Run(kPlainDay);
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ(Fixture("rotation.expected.ini"), b.Ini());
  EXPECT_EQ((Files{{"bullet.asc", "@0F@@CLS@@0F@\r\nd4.asc\r\n"},
                   {"news.ans", "@CLS@\r\nd5.ans\r\n"},
                   {"news.asc", ""}}),
            Board::In(b.bbs));

  // The next run goes on from 5: entries 1 and 2.
  r = b.Run(kPlainDay);
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_NE(std::string::npos, b.Ini().find("LAST= 2\n\nLAST= 2\n"));
  EXPECT_EQ((Files{{"bullet.ans", "@CLS@\r\ndefault.ans\r\n"},
                   {"bullet.asc", ""},
                   {"news.ans", "@CLS@\r\nd2.ans\r\n"},
                   {"news.asc", ""}}),
            Board::In(b.bbs));
}

TEST(InstallE2eTest, RandomPick) {
  const std::string ini = Ini({"SEQUENCE=1", "LAST=2"});
  Board b(ini, DatabaseBytes({MakeRecord("Default", "DEFAULT.ANS", 4),
                              MakeRecord("Two", "TWO.ANS", 4),
                              MakeRecord("Three", "THREE.ANS", 4)}));
  const std::set<std::string> names = {"default.ans", "two.ans", "three.ans"};
  for (const std::string& name : names) {
    WriteFile(b.screens / name, "first\r\n" + name + "\r\n");
  }
  std::set<std::string> seen;
  for (int run = 0; run < 12 && seen.size() < 2; ++run) {
    RunResult r = b.Run(kPlainDay);
    ASSERT_EQ(0, r.status) << r.err;
    Files bbs = Board::In(b.bbs);
    ASSERT_EQ(2u, bbs.size());
    EXPECT_EQ("", bbs["bullet.asc"]);
    const std::string& shown = bbs["bullet.ans"];
    ASSERT_TRUE(shown.starts_with("@CLS@\r\n") && shown.ends_with("\r\n"));
    std::string name = shown.substr(7, shown.size() - 9);
    EXPECT_EQ(1u, names.count(name)) << shown;
    seen.insert(name);
    EXPECT_EQ(ini, b.Ini()) << "random mode saves nothing";
  }
  EXPECT_EQ(2u, seen.size()) << "twelve runs always picked the same screen";
}

TEST(InstallE2eTest, ArchiveRun) {
  const std::string ini = Ini({"ARCHIVE=Holidays.zip"});
  Board b(ini, HolidayDat("TEST.ANS"));
  fs::copy_file(kStoredZip, b.screens / "Holidays.zip");
  RunResult r = b.Run(kThanksgiving);
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", r.err);
  Files bbs = Board::In(b.bbs);
  ASSERT_EQ(2u, bbs.size());
  EXPECT_TRUE(bbs["bullet.ans"].starts_with("@CLS@\r\n\x1b[1;33m"));
  EXPECT_TRUE(bbs["bullet.ans"].ends_with("\r\n")) << "Ctrl-Z dropped";
  EXPECT_EQ("", bbs["bullet.asc"]);
  EXPECT_EQ((Files{{"Holidays.zip", ReadFile(kStoredZip)}}),
            Board::In(b.screens))
      << "the extracted screen is removed again";
  EXPECT_EQ(ini, b.Ini());
}

// The trap's lines for an error number: the message line (if any), then
// "Error!!!!", the number and "::".
std::string TrapTail(int number) {
  return "Error!!!!\n " + std::to_string(number) + " \n::\n";
}

TEST(InstallE2eTest, FaultsEndCleanly) {
  const std::string ini = Ini({});
  {
    SCOPED_TRACE("missing source directory");
    Board b(ini, HolidayDat());
    fs::remove(b.screens);
    RunResult r = b.Run(kThanksgiving);
    EXPECT_EQ(76, r.status);
    EXPECT_TRUE(r.err.ends_with(TrapTail(76))) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("screens")) << r.err;
    EXPECT_EQ(ini, b.Ini());
  }
  {
    SCOPED_TRACE("screen file missing from the source directory");
    Board b(ini, HolidayDat());
    RunResult r = b.Run(kThanksgiving);
    EXPECT_EQ(253, r.status);
    EXPECT_EQ("dayvex: " + fs::canonical(b.dir.path()).string() +
                  "/screens: no screen file TURKEY.ANS in this folder (put "
                  "the screen file there, or name another in DAYVEX.DAT with "
                  "dayvex-db export and import)\n"
                  "Your source file TURKEY.ANS   does not exist.\n" +
                  TrapTail(253),
              r.err);
    EXPECT_EQ(ini, b.Ini());
  }
  {
    SCOPED_TRACE("a screen name that leaves the source directory");
    Board b(ini, HolidayDat("..\\KEY.ANS"));
    WriteFile(b.dir.path() / "KEY.ANS", "not a screen for callers\r\n");
    RunResult r = b.Run(kThanksgiving);
    EXPECT_EQ(253, r.status);
    EXPECT_EQ(
        "dayvex: " + fs::canonical(b.dir.path()).string() +
            "/screens: the screen file \"..\\KEY.ANS\" is not a plain file "
            "name in this folder (give its record in DAYVEX.DAT a plain file "
            "name with dayvex-db export and import)\n"
            "Your source file ..\\KEY.ANS   does not exist.\n" +
            TrapTail(253),
        r.err);
    EXPECT_EQ((std::map<std::string, std::string>{
                  {"bullet.ans", "yesterday's screen\r\n"},
                  {"bullet.asc", "yesterday's screen\r\n"}}),
              Board::In(b.bbs))
        << "KEY.ANS was not installed, and yesterday's screens stay up";
    EXPECT_EQ(ini, b.Ini());
  }
  {
    SCOPED_TRACE("SEQUENCE out of range");
    const std::string bad = Ini({"SEQUENCE=3"});
    Board b(bad, HolidayDat());
    RunResult r = b.Run(kPlainDay);
    EXPECT_EQ(250, r.status);
    EXPECT_EQ("dayvex: " + fs::canonical(b.dir.path()).string() +
                  "/DAYVEX.INI: SEQUENCE=3 is none of the three ways to "
                  "choose a day's default screens (set SEQUENCE=0, 1 or 2 in "
                  "DAYVEX.INI)\nSEQUENCE must be 0, 1 or 2.\n" +
                  TrapTail(250),
              r.err);
    EXPECT_EQ(2u, Board::In(b.bbs).size()) << "no file was touched";
    EXPECT_EQ(bad, b.Ini());
  }
  {
    SCOPED_TRACE("a second run while the board is locked");
    Board b(ini, HolidayDat());
    WriteFile(b.screens / "TURKEY.ANS", Fixture("turkey.ans"));
    int fd = open((b.dir.path() / "dayvex.lck").c_str(),
                  O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(0, flock(fd, LOCK_EX));
    RunResult r = b.Run(kThanksgiving, {{"DAYVEX_LOCK_WAIT", "1"}});
    close(fd);
    EXPECT_EQ(251, r.status);
    EXPECT_TRUE(r.err.ends_with(
        "Another run of dayvex is busy with this board.  Aborted!\n" +
        TrapTail(251)))
        << r.err;
    EXPECT_EQ("yesterday's screen\r\n", ReadFile(b.bbs / "bullet.ans"));
    EXPECT_EQ(ini, b.Ini());
  }
}

TEST(InstallE2eTest, TargetDirectoryNotWritable) {
  std::string ini = Ini({});
  Board b(ini, HolidayDat());
  WriteFile(b.screens / "TURKEY.ANS", Fixture("turkey.ans"));
  std::map<std::string, std::string> env;
  if (geteuid() != 0) {
    fs::remove(b.bbs / "bullet.ans");
    fs::remove(b.bbs / "bullet.asc");
    fs::permissions(b.bbs, fs::perms::owner_read | fs::perms::owner_exec);
  } else {
    // Root ignores permissions, but nobody can create files in /sys.
    if (access("/sys", F_OK) != 0) GTEST_SKIP() << "no /sys to write into";
    ini = Ini({"TARGETPATH=T:\\"});
    WriteFile(b.dir.path() / "DAYVEX.INI", ini);
    env["DAYVEX_DRIVE_T"] = "/sys";
  }
  RunResult r = b.Run(kThanksgiving, env);
  EXPECT_EQ(70, r.status);
  EXPECT_TRUE(r.err.ends_with(TrapTail(70))) << r.err;
  EXPECT_NE(std::string::npos, r.err.find("Permission denied")) << r.err;
  EXPECT_EQ(ini, b.Ini());
  fs::permissions(b.bbs, fs::perms::owner_all);
}

// A full disk at every file operation of a rotation run in turn. Each run
// stops with error 61 and its message, DAYVEX.INI is the old file or the
// complete new one, a display file is never half written, and no temporary
// file stays behind. Past the last operation the run completes.
TEST(InstallE2eTest, DiskFullAtEveryStep) {
  const std::string ini = Ini({"SEQUENCE=2", "LAST=1"});
  std::string saved = ini;
  saved.replace(saved.find("LAST=1"), 6, "LAST= 2");
  const std::string screen = "title\r\n" + std::string(20000, 'x') + "\r\n";
  const std::string installed = "@CLS@\r\n" + std::string(20000, 'x') + "\r\n";
  const std::string dat =
      DatabaseBytes({MakeRecord("Default", "DEFAULT.ANS", 4),
                     MakeRecord("Two", "TWO.ANS", 4)});
  bool completed = false;
  int faults = 0;
  for (int n = 1; n <= 60 && !completed; ++n) {
    SCOPED_TRACE(n);
    Board b(ini, dat);
    WriteFile(b.screens / "two.ans", screen);
    RunResult r = b.Run(kPlainDay,
                        {{"DAYVEX_TEST_FAULT", std::to_string(n) + ":ENOSPC"}});
    if (r.status == 0) {
      completed = true;
      EXPECT_EQ(saved, b.Ini());
      EXPECT_EQ((Files{{"bullet.ans", installed}, {"bullet.asc", ""}}),
                Board::In(b.bbs));
      continue;
    }
    ++faults;
    EXPECT_EQ(61, r.status) << r.err;
    EXPECT_TRUE(r.err.ends_with(TrapTail(61))) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("No space left on device"));
    EXPECT_TRUE(b.Ini() == ini || b.Ini() == saved) << b.Ini();
    for (const auto& [name, bytes] : Board::In(b.bbs)) {
      EXPECT_TRUE(
          (name == "bullet.ans" && (bytes == "yesterday's screen\r\n" ||
                                    bytes == screen || bytes == installed)) ||
          (name == "bullet.asc" &&
           (bytes == "" || bytes == "yesterday's screen\r\n")))
          << name;
    }
    for (const fs::path& dir : {b.dir.path(), b.screens, b.bbs}) {
      for (const auto& e : fs::directory_iterator(dir)) {
        EXPECT_FALSE(e.path().filename().string().starts_with(".dayvex-"))
            << e.path();
      }
    }
    EXPECT_EQ(screen, ReadFile(b.screens / "two.ans"));
  }
  EXPECT_TRUE(completed);
  EXPECT_GT(faults, 10);
}

// A rotation run that cannot install today's screen still saves the new
// position, so the board moves on the next day, and leaves yesterday's
// display file up: whether the fault shows while the plan is checked or
// while the new display files are written.
TEST(InstallE2eTest, ARotationThatCannotInstallStillMovesOn) {
  const std::string ini = Ini({"SEQUENCE=2", "LAST=1"});
  std::string saved = ini;
  saved.replace(saved.find("LAST=1"), 6, "LAST= 2");
  const std::string dat =
      DatabaseBytes({MakeRecord("Default", "DEFAULT.ANS", 4),
                     MakeRecord("Two", "TWO.ANS", 4)});
  const std::string large = "title\r\n" + std::string(20000, 'x') + "\r\n";
  struct Case {
    const char* why;
    std::optional<std::string> screen;  // none: no screen file at all
    std::optional<rlim_t> file_size_limit;
    int status;
  } cases[] = {
      {"the screen is missing", std::nullopt, std::nullopt, 253},
      {"the screen holds no line", std::string(3, '\0'), std::nullopt, 62},
      // DAYVEX.INI fits under the limit, the display file does not.
      {"the disk is full for the display file", large, 4096, 61},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Board b(ini, dat);
    if (c.screen) WriteFile(b.screens / "two.ans", *c.screen);
    RunResult r = b.Run(kPlainDay, {}, c.file_size_limit);
    EXPECT_EQ(c.status, r.status) << r.err;
    EXPECT_EQ(saved, b.Ini());
    EXPECT_EQ((Files{{"bullet.ans", "yesterday's screen\r\n"},
                     {"bullet.asc", "yesterday's screen\r\n"}}),
              Board::In(b.bbs));
  }
}

}  // namespace
}  // namespace dayvex::e2e
