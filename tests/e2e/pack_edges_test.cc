// The real dayvex-db at the edges of packs and calendar records: a pack
// file that cannot be read among good ones, a --screen the board cannot
// install, and a record with no date in the coming years, told once.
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

// An installed tree (bin/dayvex-db, share/dayvex/packs) whose packs are
// two good ones of the repository around a broken one: every good pack is
// listed, the bad one named, and the status says something was wrong.
TEST(PackEdgesTest, ListShowsEveryGoodPackAndNamesTheBadOne) {
  ScopedTempDir dir;
  const fs::path bin = dir.path() / "bin";
  const fs::path packs = dir.path() / "share" / "dayvex" / "packs";
  fs::create_directories(bin);
  fs::create_directories(packs);
  fs::copy_file(DbToolBinary(), bin / "dayvex-db");
  const fs::path source = SourceDir() / "data" / "packs";
  fs::copy_file(source / "AT.txt", packs / "AT.txt");
  fs::copy_file(source / "DE.txt", packs / "DE.txt");
  WriteFile(packs / "BE.txt", "# country: Belgium\nnot a record\n");
  RunResult list =
      RunIn(dir.path(), (bin / "dayvex-db").string(), {"pack", "list"});
  EXPECT_EQ(2, list.status) << list.err;
  EXPECT_THAT(list.out, HasSubstr("AT  Austria"));
  EXPECT_THAT(list.out, HasSubstr("DE  Germany"));
  EXPECT_THAT(list.out, Not(HasSubstr("BE ")));
  EXPECT_THAT(list.err, HasSubstr("BE.txt"));
  EXPECT_THAT(list.err, HasSubstr("1 pack file in "));
  EXPECT_THAT(list.err, HasSubstr("cannot be read: BE.txt"));
}

// --screen FILE must end in the board's ANSI= or ASCII= extension: any
// other would stop every holiday's run with error 252. The database is
// left as it was.
TEST(PackEdgesTest, ScreenOfNeitherExtensionIsRefused) {
  ScopedTempDir dir;
  ASSERT_EQ(0, RunIn(dir.path(), DbToolBinary(), {"init", "bbs"}).status);
  const fs::path db = dir.path() / "bbs" / "DAYVEX.DAT";
  const std::string before = ReadFile(db);
  RunResult refused = RunIn(dir.path(), DbToolBinary(),
                            {"pack", "add", "DE", "bbs", "--screen", "X.TXT"});
  EXPECT_EQ(2, refused.status);
  EXPECT_THAT(refused.err,
              HasSubstr("--screen X.TXT ends in neither .ANS (ANSI=) nor .ASC "
                        "(ASCII=) of bbs/DAYVEX.INI"));
  EXPECT_THAT(refused.err, HasSubstr("error 252"));
  EXPECT_EQ(before, ReadFile(db));
  // Either extension, in any letter case, is taken.
  RunResult ascii = RunIn(dir.path(), DbToolBinary(),
                          {"pack", "add", "DE", "bbs", "--screen", "hol.asc"});
  EXPECT_EQ(0, ascii.status) << ascii.err;
  EXPECT_NE(before, ReadFile(db));
}

// Without --screen the pack's suggested names (ending in .ANS) are added,
// with a warning when the board's extensions are others.
TEST(PackEdgesTest, SuggestedScreensOfNeitherExtensionAreWarnedOf) {
  ScopedTempDir dir;
  ASSERT_EQ(0, RunIn(dir.path(), DbToolBinary(), {"init", "bbs"}).status);
  const fs::path ini = dir.path() / "bbs" / "DAYVEX.INI";
  std::string settings = ReadFile(ini);
  const std::size_t at = settings.find("ANSI=.ANS");
  ASSERT_NE(at, std::string::npos);
  settings.replace(at, 9, "ANSI=.AN1");
  WriteFile(ini, settings);
  RunResult add =
      RunIn(dir.path(), DbToolBinary(), {"pack", "add", "DE", "bbs"});
  EXPECT_EQ(0, add.status) << add.err;
  EXPECT_THAT(add.out, HasSubstr("screen names end in neither .AN1 (ANSI=) "
                                 "nor .ASC (ASCII=): dayvex stops with error "
                                 "252"));
  // On the demo's own extensions, no such warning.
  ScopedTempDir plain;
  ASSERT_EQ(0, RunIn(plain.path(), DbToolBinary(), {"init", "bbs"}).status);
  RunResult fine =
      RunIn(plain.path(), DbToolBinary(), {"pack", "add", "DE", "bbs"});
  EXPECT_EQ(0, fine.status) << fine.err;
  EXPECT_THAT(fine.out, Not(HasSubstr("error 252")));
}

// A Chinese leap-month record without a date in the coming years gets one
// note with one range: the days its line's "next" looks at.
TEST(PackEdgesTest, UndatedCalendarRecordIsToldOnceOverOneRange) {
  ScopedTempDir dir;
  WriteFile(dir.path() / "LEAP.TXT",
            "\"Welcome\"\t\"W.ANS\"\t0\t4\t*\t0\t0\t0\t0\n"
            "\"Leap sixth\"\t\"L6.ANS\"\t0\t11\t6\t1\t0\t1\t0\n"
            "\"Leap second\"\t\"L2.ANS\"\t0\t11\t2\t1\t0\t1\t0\n");
  ASSERT_EQ(
      0, RunIn(dir.path(), DbToolBinary(), {"import", "LEAP.TXT", "LEAP.DAT"})
             .status);
  // The leap 6th month began on 25 July 2025; the leap 2nd on 22 March
  // 2023, before the day of the check.
  struct Case {
    const char* today;
    std::string line;  // the record's line, up to its names
    const char* note;  // "" for none
  };
  const Case kCases[] = {
      {"2026-12-25",
       "record 2: day 1 of leap month 6 of the Chinese calendar [",
       "record 2: note: no date from 2026-12-25 to 2029-12-31\n"},
      {"2025-01-10",
       "record 2: day 1 of leap month 6 of the Chinese calendar (next: "
       "Friday 25 July 2025) [",
       ""},
      {"2023-05-01",
       "record 3: day 1 of leap month 2 of the Chinese calendar [",
       "record 3: note: no date from 2023-05-01 to 2026-12-31\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.today);
    RunResult check =
        RunIn(dir.path(), DbToolBinary(), {"check", "LEAP.DAT"}, c.today);
    EXPECT_EQ(0, check.status) << check.out;
    EXPECT_THAT(check.out, HasSubstr(c.line));
    if (*c.note) {
      EXPECT_THAT(check.out, HasSubstr(c.note));
    }
    EXPECT_THAT(check.out, Not(HasSubstr("no date in ")));
    EXPECT_THAT(check.out, Not(HasSubstr("(no date")));
  }
}

}  // namespace
}  // namespace dayvex::e2e
