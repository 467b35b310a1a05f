// Files that a board package would show instead of today's holiday screen,
// one board layout per package (tests/data/siblings): with SIBLINGS=warn
// the run's log line and a warning name them, and so do check, preview and
// the dry run; with SIBLINGS=aside the Christmas run moves them into
// .dayvex-aside and the next plain day's run brings them back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e/e2e_test.h"
#include "e2e/run_binary.h"
#include "testing/test_support.h"

namespace dayvex::e2e {
namespace {

struct PackageCase {
  const char* bbs;
  const char* target;
  const char* target_path;
  /// The files that hide the installed screen, as the board names them.
  std::vector<std::string> hiding;
};

const PackageCase kCases[] = {
    {"wwiv",
     "WELCOME",
     "GFILES\\",
     {"menus/wwiv/gfiles/welcome.0", "gfiles/welcome.80.ans"}},
    {"synchronet",
     "WELCOME",
     "TEXT\\MENU\\",
     {"mods/text/menu/welcome.ans", "text/menu/welcome.c80.ans"}},
    {"mystic",
     "PRELOGON",
     "TEXT\\",
     {"text/prelogon.an1", "text/prelogon.an2"}},
    {"enigma",
     "CONNECT",
     "ART\\",
     {"art/CONNECT10.ANS", "art/CONNECT.UTF8ANS"}},
};

// The package's layout in a board folder, with Christmas on the target.
void MakeBoard(const PackageCase& c, const fs::path& board,
               const std::string& siblings) {
  fs::copy(FixtureDir() / "siblings" / c.bbs, board,
           fs::copy_options::recursive);
  fs::create_directories(board / "screens");
  WriteFile(board / "screens" / "xmas.ans", "\x1b[1;31mmerry christmas\r\n");
  WriteFile(board / "screens" / "default.ans", "every day\r\n");
  WriteFile(
      board / "DAYVEX.INI",
      dayvex::testing::IniText({std::string("TARGETFILE1=") + c.target,
                                "ANSI=ANS", "ASCII=ASC", "SOURCEPATH=SCREENS",
                                std::string("TARGETPATH=") + c.target_path}) +
          "BBS=" + c.bbs + "\r\n" + siblings);
  WriteFile(board / "DAYVEX.DAT",
            DatabaseBytes({MakeRecord("Default", "DEFAULT.ANS", 4),
                           MakeRecord("Christmas", "XMAS.ANS", 1, 12, 25)}));
}

RunResult RunOn(const fs::path& board, const std::string& date,
                std::vector<std::string> args = {},
                const std::string& program = DAYVEX_BINARY) {
  RunOptions options;
  options.cwd = board;
  options.date = date;
  options.args = std::move(args);
  options.program = program;
  return RunBinary(options);
}

std::string AsideOf(const std::string& path) {
  const fs::path p(path);
  return (p.parent_path() / ".dayvex-aside" / p.filename()).string();
}

TEST(SiblingsE2eTest, WarnNamesTheFilesThatHideTodaysScreen) {
  for (const PackageCase& c : kCases) {
    SCOPED_TRACE(c.bbs);
    ScopedTempDir dir;
    MakeBoard(c, dir.path(), "");
    const std::string target = std::string(c.target) + ": hidden by ";
    const RunResult check = RunOn(dir.path(), "", {"check"}, DbToolBinary());
    const RunResult preview =
        RunOn(dir.path(), "", {"preview", "2026-12-25"}, DbToolBinary());
    const RunResult dry = RunOn(dir.path(), "2026-12-25", {"--dry-run"});
    const RunResult run = RunOn(dir.path(), "2026-12-25");
    ASSERT_EQ(0, run.status) << run.err;
    EXPECT_EQ(1, check.status) << check.out;
    for (const std::string& path : c.hiding) {
      SCOPED_TRACE(path);
      EXPECT_THAT(check.out, HasSubstr("DAYVEX.INI: warning: " + target + path))
          << check.out;
      EXPECT_THAT(preview.out, HasSubstr(target + path)) << preview.out;
      EXPECT_THAT(dry.out, HasSubstr(target + path)) << dry.out;
      EXPECT_THAT(run.err, HasSubstr("dayvex: warning: " + target + path))
          << run.err;
      EXPECT_TRUE(fs::exists(dir.path() / path)) << "warn moves nothing";
    }
    // The log line names them all after the target's display file, as it
    // names that.
    std::string hidden = " hidden by " + (dir.path() / c.hiding[0]).string();
    for (std::size_t i = 1; i < c.hiding.size(); ++i) {
      hidden += ", " + (dir.path() / c.hiding[i]).string();
    }
    EXPECT_THAT(run.out, HasSubstr(".ans" + hidden + "\n")) << run.out;
    EXPECT_THAT(dry.out, HasSubstr("Callers would see:\n  " +
                                   std::string(c.target) + ": ANSI callers"));
  }
}

// An unknown SIBLINGS= value is a warning of the run, which then warns
// as SIBLINGS=warn does and moves nothing.
TEST(SiblingsE2eTest, AnUnknownValueIsARunWarning) {
  const PackageCase& c = kCases[2];  // mystic
  ScopedTempDir dir;
  MakeBoard(c, dir.path(), "SIBLINGS=hide\r\n");
  const RunResult run = RunOn(dir.path(), "2026-12-25");
  ASSERT_EQ(0, run.status) << run.err;
  EXPECT_THAT(run.err, HasSubstr("dayvex: DAYVEX.INI: warning: line 15: "
                                 "SIBLINGS=hide is not warn or aside"));
  EXPECT_THAT(run.err, HasSubstr("hidden by text/prelogon.an1"));
  EXPECT_TRUE(fs::exists(dir.path() / "text" / "prelogon.an1"));
}

// Under systemd the warning carries the journal's warning priority, 4.
TEST(SiblingsE2eTest, TheHiddenScreenIsAJournalWarning) {
  const PackageCase& c = kCases[2];  // mystic
  ScopedTempDir dir;
  MakeBoard(c, dir.path(), "");
  const fs::path log = dir.path() / "journal.log";
  WriteFile(log, "");
  struct stat st;
  ASSERT_EQ(0, stat(log.c_str(), &st));
  RunOptions options;
  options.cwd = dir.path();
  options.date = "2026-12-25";
  options.program = "/bin/sh";
  options.args = {"-c", "exec \"$0\" 2>>journal.log", DAYVEX_BINARY};
  options.env = {{"JOURNAL_STREAM",
                  std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino)}};
  const RunResult r = RunBinary(options);
  ASSERT_EQ(0, r.status) << ReadFile(log);
  EXPECT_THAT(ReadFile(log),
              HasSubstr("<4>dayvex: warning: PRELOGON: hidden by "
                        "text/prelogon.an1 (BBS=mystic shows it instead of "
                        "text/prelogon.ans)\n"));
}

TEST(SiblingsE2eTest, AsideMovesThemWhileTheHolidayShowsAndBack) {
  for (const PackageCase& c : kCases) {
    SCOPED_TRACE(c.bbs);
    ScopedTempDir dir;
    MakeBoard(c, dir.path(), "SIBLINGS=aside\r\n");
    std::map<std::string, std::string> bytes;
    for (const std::string& path : c.hiding) {
      bytes[path] = ReadFile(dir.path() / path);
    }
    const RunResult preview =
        RunOn(dir.path(), "", {"preview", "2026-12-25"}, DbToolBinary());
    for (const std::string& path : c.hiding) {
      EXPECT_THAT(preview.out,
                  HasSubstr("set aside " + path + " in " +
                            fs::path(AsideOf(path)).parent_path().string()))
          << preview.out;
    }
    EXPECT_THAT(preview.out, Not(HasSubstr("hidden by")));

    const RunResult christmas = RunOn(dir.path(), "2026-12-25");

    ASSERT_EQ(0, christmas.status) << christmas.err;
    EXPECT_THAT(christmas.out, Not(HasSubstr("hidden by")));
    EXPECT_THAT(christmas.err, Not(HasSubstr("hidden by")));
    for (const std::string& path : c.hiding) {
      SCOPED_TRACE(path);
      EXPECT_FALSE(fs::exists(dir.path() / path));
      EXPECT_EQ(bytes[path], ReadFile(dir.path() / AsideOf(path)));
    }
    const RunResult check = RunOn(dir.path(), "", {"check"}, DbToolBinary());
    for (const std::string& path : c.hiding) {
      EXPECT_THAT(check.out,
                  HasSubstr("DAYVEX.INI: note: " + path + " is set aside in "))
          << check.out;
    }
    // Another holiday run keeps them aside and moves nothing.
    ASSERT_EQ(0, RunOn(dir.path(), "2026-12-25").status);
    EXPECT_FALSE(fs::exists(dir.path() / c.hiding[0]));

    const RunResult plain = RunOn(dir.path(), "2026-12-22");
    ASSERT_EQ(0, plain.status) << plain.err;
    for (const std::string& path : c.hiding) {
      SCOPED_TRACE(path);
      EXPECT_EQ(bytes[path], ReadFile(dir.path() / path));
      EXPECT_FALSE(fs::exists(dir.path() / AsideOf(path)));
    }
    EXPECT_FALSE(fs::exists(dir.path() / "dayvex.asd"));
    // On a plain day the siblings are the sysop's own choice: the run
    // names them.
    EXPECT_THAT(plain.err, HasSubstr("hidden by " + c.hiding[0]));
  }
}

}  // namespace
}  // namespace dayvex::e2e
