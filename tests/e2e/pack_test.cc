// The real dayvex-db pack on real boards: a German board made by init gets
// the German holidays and shows its screens on Easter Monday and Whit
// Monday 2027 in the run, the listing and the calendar; every refusal
// leaves DAYVEX.DAT as it was.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_test.h"
#include "e2e/run_binary.h"
#include "testing/test_support.h"

namespace dayvex::e2e {
namespace {

// Drives the database tool and the main program as child processes in temporary directories, and
// judges them by exit status, output and file bytes. Tool calls go through Db, which leaves the
// date empty unless a test names one; board runs call RunIn themselves. The first test is one
// chain: init, pack add, screens, then run, listing, calendar and check, each step using the board
// the last one left. No test shares its directory with another.
RunResult Db(const fs::path& cwd, std::vector<std::string> args,
             const std::string& date = "") {
  return RunIn(cwd, DbToolBinary(), std::move(args), date);
}

TEST(PackCommandTest, AGermanBoardShowsEasterMondayAndWhitMonday2027) {
  ScopedTempDir dir;
  const fs::path board = dir.path() / "bbs";
  ASSERT_EQ(0, Db(dir.path(), {"init", "bbs"}).status);
  RunResult add = Db(dir.path(), {"pack", "add", "DE", "bbs"});
  ASSERT_EQ(0, add.status) << add.err;
  EXPECT_THAT(add.out, HasSubstr("added record"));
  EXPECT_THAT(add.out, HasSubstr("Easter Monday"));
  // The screen files are written only further down, so at this point the names the pack brings
  // have no file behind them.
  EXPECT_THAT(add.out, HasSubstr("not yet in SCREENS"));
  // The board's own New Year's Day and Christmas Day stay as they were.
  EXPECT_THAT(add.out, HasSubstr("skipped New Year's Day: already there"));
  // The greeting stands on the second line because a run puts its own clear-screen line in place
  // of a screen's first line.
  WriteFile(board / "SCREENS" / "EASTERMO.ANS",
            "first line\r\n\x1b[1;33mFrohe Ostern!\x1b[0m\r\n");
  WriteFile(board / "SCREENS" / "WHITMON.ANS",
            "first line\r\nFrohe Pfingsten!\r\n");

  // Easter Sunday 2027 is 28 March, so Easter Monday is the 29th; Whit Monday, 50 days after
  // Easter Sunday, is 17 May.
  struct Day {
    const char* date;
    const char* text;
  } days[] = {{"2027-03-29", "Frohe Ostern!"},
              {"2027-05-17", "Frohe Pfingsten!"}};
  // Both days run on the same board, so the second pass also shows that welcome.ans was replaced.
  for (const Day& day : days) {
    SCOPED_TRACE(day.date);
    RunResult run = RunIn(board, DAYVEX_BINARY, {}, day.date);
    ASSERT_EQ(0, run.status) << run.out << run.err;
    EXPECT_THAT(ReadFile(board / "DISPLAY" / "welcome.ans"),
                HasSubstr(day.text));
  }
  RunResult list = RunIn(board, DAYVEX_BINARY, {"-LIST"}, "2027-01-01", "N\n");
  ASSERT_EQ(0, list.status) << list.err;
  EXPECT_THAT(list.out, HasSubstr("03/29         Easter Monday"));
  EXPECT_THAT(list.out, HasSubstr("05/17         Whit Monday"));
  RunResult calendar = Db(board, {"calendar", "2027"});
  ASSERT_EQ(0, calendar.status) << calendar.err;
  EXPECT_THAT(calendar.out, HasSubstr("EASTERMO.ANS Easter Monday"));
  EXPECT_THAT(calendar.out, HasSubstr("WHITMON.ANS  Whit Monday"));
  // The check finds nothing wrong with the new records.
  RunResult check = Db(board, {"check"});
  // The exit status is not tested, so findings about other parts of the board do not fail this.
  EXPECT_THAT(check.out, Not(HasSubstr("DAYVEX.DAT: error")));
  EXPECT_THAT(check.out, HasSubstr("Easter Sunday, +1 day"));

  // A second add finds every holiday there and writes nothing.
  const std::string before = ReadFile(board / "DAYVEX.DAT");
  // The lower-case code and the --board form must reach the same pack and board as the first add.
  RunResult again = Db(dir.path(), {"pack", "add", "de", "--board", "bbs"});
  EXPECT_EQ(0, again.status);
  EXPECT_THAT(again.out, HasSubstr("has all 9 holidays already"));
  EXPECT_EQ(before, ReadFile(board / "DAYVEX.DAT"));
}

TEST(PackCommandTest, ListShowAndScreen) {
  ScopedTempDir dir;
  RunResult list = Db(dir.path(), {"pack", "list"});
  ASSERT_EQ(0, list.status) << list.err;
  for (const char* line : {"DE  Germany", "IL  Israel", "TW  Taiwan",
                           "GR  Greece", "TR  Turkey", "US  United States"}) {
    EXPECT_THAT(list.out, HasSubstr(line));
  }
  RunResult show = Db(dir.path(), {"pack", "show", "GR", "2027"});
  ASSERT_EQ(0, show.status) << show.err;
  // Greece follows the Orthodox Easter, 2 May in 2027, five weeks after the Western one.
  EXPECT_THAT(show.out, HasSubstr("2027-05-02  Sunday     Easter Sunday"));
  // A well-formed but unknown code gives 2; a code shaped like a path, or an unknown subcommand,
  // is a usage error, 64.
  EXPECT_EQ(Db(dir.path(), {"pack", "show", "XX", "2027"}).status, 2);
  EXPECT_EQ(Db(dir.path(), {"pack", "show", "../DE"}).status, 64);
  EXPECT_EQ(Db(dir.path(), {"pack", "frobnicate"}).status, 64);

  WriteFile(dir.path() / "DAYVEX.DAT",
            DatabaseBytes({MakeRecord("Welcome", "W.ANS", 4)}));
  EXPECT_EQ(Db(dir.path(), {"pack", "add", "FR", "--screen", "A/B.ANS"}).status,
            64);
  RunResult add = Db(dir.path(), {"pack", "add", "FR", "--screen", "FETE.ANS"});
  ASSERT_EQ(0, add.status) << add.err;
  RunResult dates = Db(dir.path(), {"dates", "DAYVEX.DAT", "2027"});
  EXPECT_THAT(dates.out, HasSubstr("2027-07-14  Wednesday  Bastille Day"));
  // The name given with --screen takes the place of the pack's own suggestion.
  EXPECT_THAT(dates.out, Not(HasSubstr("BASTILLE.ANS")));
  EXPECT_THAT(dates.out, HasSubstr("FETE.ANS"));
}

// A default screen, then 994 fixed dates: 994 dates a year, and the nine
// German holidays would make 1003.
std::string ManyDates() {
  // All 994 copies fall on 3 March, so the limit of 999 must count repeated dates too.
  std::vector<HolidayRecord> records(995, MakeRecord("W", "W.ANS", 1, 3, 3));
  records[0] = MakeRecord("Welcome", "W.ANS", 4);
  return DatabaseBytes(records);
}

TEST(PackCommandTest, ARefusedAddLeavesTheDatabaseAsItWas) {
  // The second case writes two records under a stated count of 1.
  struct Case {
    const char* what;
    std::string database;
    const char* message;
  } cases[] = {
      {"record 1 a dated holiday",
       DatabaseBytes({MakeRecord("Feb", "F.ANS", 1, 2, 1)}), "record 1"},
      {"a count that does not fit the file",
       DatabaseBytes(
           {MakeRecord("W", "W.ANS", 4), MakeRecord("X", "X.ANS", 1, 1, 2)}, 1),
       "tidy it"},
      {"too many dates in a year", ManyDates(), "999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempDir dir;
    const std::string& database = c.database;
    WriteFile(dir.path() / "DAYVEX.DAT", database);
    RunResult add = Db(dir.path(), {"pack", "add", "DE"});
    EXPECT_EQ(2, add.status);
    EXPECT_THAT(add.err, HasSubstr(c.message));
    EXPECT_THAT(add.err, HasSubstr("nothing written"));
    EXPECT_EQ(database, ReadFile(dir.path() / "DAYVEX.DAT"));
    // Only DAYVEX.DAT may remain; a leftover working file would make the count 2.
    EXPECT_EQ(1u, std::distance(fs::directory_iterator(dir.path()),
                                fs::directory_iterator()))
        << "no temporary file left";
  }
  ScopedTempDir empty;
  RunResult missing = Db(empty.path(), {"pack", "add", "DE"});
  EXPECT_EQ(2, missing.status);
  EXPECT_THAT(missing.err, HasSubstr("missing or empty"));
}

}  // namespace
}  // namespace dayvex::e2e
