// A sysop's first board, as a newcomer makes it: dayvex-db init in a fresh
// folder, the check, a dry run, and the first real run on a holiday; and an
// init that finds files in its way and makes nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e/e2e_test.h"
#include "e2e/run_binary.h"
#include "testing/test_support.h"

namespace dayvex::e2e {
namespace {

// Every entry under `dir` with its bytes ("" for a folder, "-> TARGET" for
// a link).
std::map<std::string, std::string> Tree(const fs::path& dir) {
  std::map<std::string, std::string> tree;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string name = fs::relative(e.path(), dir).string();
    if (e.is_symlink()) {
      tree[name] = "-> " + fs::read_symlink(e.path()).string();
    } else {
      tree[name] = e.is_directory() ? "" : ReadFile(e.path());
    }
  }
  return tree;
}

TEST(NewcomerTest, InitCheckDryRunAndAHoliday) {
  ScopedTempDir dir;
  const std::string db = DbToolBinary();
  RunResult init = RunIn(dir.path(), db, {"init", "--bbs", "synchronet"});
  ASSERT_EQ(0, init.status) << init.err;
  EXPECT_THAT(init.out, HasSubstr("dayvex-db check"));
  EXPECT_THAT(init.out, HasSubstr("1 0 * * * cd "));
  EXPECT_THAT(init.out, HasSubstr("OnCalendar=*-*-* 00:01"));
  EXPECT_THAT(init.out, HasSubstr("\"Synchronet\" under \"Board packages\""));

  RunResult check = RunIn(dir.path(), db, {"check"});
  EXPECT_EQ(0, check.status) << check.out << check.err;
  EXPECT_THAT(check.out, HasSubstr("\n0 errors, 0 warnings\n"));

  const auto before = Tree(dir.path());
  RunResult dry = RunIn(dir.path(), DAYVEX_BINARY, {"--dry-run"}, "2027-12-25");
  EXPECT_EQ(0, dry.status) << dry.out << dry.err;
  EXPECT_THAT(dry.out, HasSubstr("COPY SCREENS\\XMAS.ANS"));
  EXPECT_EQ(before, Tree(dir.path())) << "a dry run changes nothing";

  RunResult run = RunIn(dir.path(), DAYVEX_BINARY, {}, "2027-12-25");
  EXPECT_EQ(0, run.status) << run.out << run.err;
  // BBS=synchronet in force: its clear line goes above the art, which
  // init drew without a clear line of its own, so the box is on row 1.
  const std::string art = ReadFile(dir.path() / "SCREENS" / "XMAS.ANS");
  EXPECT_TRUE(art.starts_with("\x1b[0m\x1b[1;31m\xC9")) << art;
  EXPECT_EQ("@CLEAR@\r\n" + art,
            ReadFile(dir.path() / "DISPLAY" / "welcome.ans"));
  EXPECT_THAT(art, HasSubstr("Merry Christmas"));

  // The cron line that init printed runs the board as it is: on Halloween
  // the night's run installs its screen and logs to the board's log.
  const std::size_t at = init.out.find("1 0 * * * ");
  ASSERT_NE(std::string::npos, at);
  const std::string cron =
      init.out.substr(at + 10, init.out.find('\n', at) - at - 10);
  RunResult night = RunIn(dir.path(), "/bin/sh", {"-c", cron}, "2027-10-31");
  EXPECT_EQ(0, night.status) << cron << night.err;
  EXPECT_THAT(ReadFile(dir.path() / "DISPLAY" / "welcome.ans"),
              HasSubstr("Happy Halloween"));
  EXPECT_THAT(ReadFile(dir.path() / "dayvex.log"),
              HasSubstr("dayvex: installed 2027-10-31"));
}

TEST(NewcomerTest, InitReplacesNothingAndMakesNothing) {
  ScopedTempDir dir;
  const std::string db = DbToolBinary();
  // A board's own folder, and one init makes when it is missing.
  ASSERT_EQ(0, RunIn(dir.path(), db, {"init", "new board"}).status);
  EXPECT_TRUE(fs::exists(dir.path() / "new board" / "DAYVEX.INI"));
  EXPECT_THAT(ReadFile(dir.path() / "new board" / "DAYVEX.INI"),
              HasSubstr("\r\nBBS=pcboard\r\n"));

  const fs::path old = dir.path() / "old";
  fs::create_directory(old);
  WriteFile(old / "dayvex.ini", "mine\r\n");
  WriteFile(old / "DAYVEX.TXT", "my holidays\n");
  const auto before = Tree(old);
  RunResult r = RunIn(dir.path(), db, {"init", "--board=old"});
  EXPECT_EQ(2, r.status);
  EXPECT_THAT(r.err, HasSubstr("old/DAYVEX.INI exists already"));
  EXPECT_THAT(r.err, HasSubstr("old/DAYVEX.TXT exists already"));
  EXPECT_THAT(r.err, HasSubstr("made nothing"));
  EXPECT_EQ(before, Tree(old));

  // A write that fails half way (files larger than 100 bytes fail, as on
  // a full disk) takes back what init had made.
  RunOptions small;
  small.program = db;
  small.cwd = dir.path();
  small.args = {"init", "cut short"};
  small.file_size_limit = 100;
  RunResult cut = RunBinary(small);
  EXPECT_EQ(2, cut.status);
  EXPECT_THAT(cut.err, HasSubstr("nothing made"));
  EXPECT_FALSE(fs::exists(dir.path() / "cut short"));

  RunResult bad =
      RunIn(dir.path(), db, {"init", "elsewhere", "--bbs=telegard"});
  EXPECT_EQ(64, bad.status);
  EXPECT_THAT(bad.err, HasSubstr("--bbs telegard: not one of pcboard"));
  EXPECT_FALSE(fs::exists(dir.path() / "elsewhere"));
}

// What init refuses, each named on a line of the same form, with nothing
// made and nothing changed: a DIR that is a file or empty, a link (dangling
// or not) where it would make a file, files that exist.
TEST(NewcomerTest, InitRefusesEachNameOnALineOfItsOwn) {
  struct Case {
    const char* why;
    std::vector<std::string> args;
    int status;
    std::vector<std::string> lines;  // of standard error
  } cases[] = {
      {"a file as DIR",
       {"init", "afile"},
       2,
       {"dayvex-db: init: afile is not a folder",
        "dayvex-db: init: replaces nothing, and made nothing: move those "
        "away, or init another folder"}},
      {"an empty DIR",
       {"init", ""},
       64,
       {"dayvex-db: init: DIR is empty: name a folder, or leave DIR out for "
        "the current one",
        "Try 'dayvex-db --help'."}},
      {"an empty --board",
       {"init", "--board="},
       64,
       {"dayvex-db: --board needs a folder", "Try 'dayvex-db --help'."}},
      {"links and a file in the way",
       {"init", "linked"},
       2,
       {"dayvex-db: init: linked/DAYVEX.TXT exists already",
        "dayvex-db: init: linked/DAYVEX.DAT is a symbolic link",
        "dayvex-db: init: linked/DAYVEX.INI is a symbolic link",
        "dayvex-db: init: replaces nothing, and made nothing: move those "
        "away, or init another folder"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ScopedTempDir dir;
    WriteFile(dir.path() / "afile", "mine\n");
    fs::create_directory(dir.path() / "linked");
    WriteFile(dir.path() / "linked" / "DAYVEX.TXT", "my holidays\n");
    fs::create_symlink("../afile", dir.path() / "linked" / "DAYVEX.DAT");
    fs::create_symlink("gone.ini", dir.path() / "linked" / "dayvex.ini");
    const auto before = Tree(dir.path());
    RunResult r = RunIn(dir.path(), DbToolBinary(), c.args);
    EXPECT_EQ(c.status, r.status);
    std::string expected;
    for (const std::string& line : c.lines) expected += line + "\n";
    EXPECT_EQ(expected, r.err);
    EXPECT_EQ("", r.out);
    EXPECT_EQ(before, Tree(dir.path()));
  }
}

}  // namespace
}  // namespace dayvex::e2e
