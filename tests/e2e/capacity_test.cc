// The year's room for holiday dates, judged the same way everywhere: a
// database whose records can give more than 999 dates in one year is
// written by import with a warning, warned of by check, and refused more
// holidays by pack add; one that fits is not warned of.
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

RunResult Db(const fs::path& cwd, std::vector<std::string> args) {
  return RunIn(cwd, DbToolBinary(), std::move(args), "2027-01-10");
}

// The text form: a default screen, then `count` records of one rule.
std::string Table(int count, const std::string& rule) {
  std::string text = "\"Welcome\"\t\"WELCOME.ANS\"\t0\t4\t*\t0\t0\t0\t0\n";
  for (int i = 0; i < count; ++i) {
    text += "\"Holiday " + std::to_string(i) + "\"\t\"H" + std::to_string(i) +
            ".ANS\"\t0\t" + rule + "\n";
  }
  return text;
}

TEST(CapacityTest, TooManyDatesInAYearAreWarnedOfByImportAndCheck) {
  struct Case {
    const char* what;
    int count;
    std::string rule;
    bool warned;
    const char* bound;  // in the warning
    const char* worst;  // the worst of 2027..2030
  };
  const Case kCases[] = {
      // 1 Shawwal: two dates in a year at most (1000 Shawwals in 2000).
      {"islamic", 600, "10\t10\t1\t0\t0\t0", true, "up to 1200", "600 in 2027"},
      // Fixed dates: one each; 999 fit, 1000 do not.
      {"fixed 999", 999, "1\t5\t1\t0\t0\t0", false, "", ""},
      {"fixed 1000", 1000, "1\t5\t1\t0\t0\t0", true, "up to 1000",
       "1000 in 2027"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ScopedTempDir dir;
    WriteFile(dir.path() / "BIG.TXT", Table(c.count, c.rule));
    RunResult import = Db(dir.path(), {"import", "BIG.TXT", "BIG.DAT"});
    // Existing files must still load: the database is written either way.
    ASSERT_EQ(0, import.status) << import.err;
    EXPECT_EQ(ReadFile(dir.path() / "BIG.DAT").size(),
              static_cast<std::size_t>(c.count + 1) * 56);
    RunResult check = Db(dir.path(), {"check", "BIG.DAT"});
    if (c.warned) {
      EXPECT_THAT(import.err, HasSubstr("warning: BIG.DAT: the records can "
                                        "give " +
                                        std::string(c.bound)));
      EXPECT_THAT(import.err, HasSubstr(c.worst));
      EXPECT_THAT(import.err, HasSubstr("at most 999 a year"));
      EXPECT_EQ(1, check.status) << check.out;
      EXPECT_THAT(check.out,
                  HasSubstr("BIG.DAT: warning: the records can give " +
                            std::string(c.bound) +
                            " holiday dates in one "
                            "year (" +
                            c.worst + ", the most of 2027 to 2030)"));
      EXPECT_THAT(check.out, HasSubstr("0 errors, 1 warning"));
    } else {
      EXPECT_EQ("", import.err);
      EXPECT_EQ(0, check.status) << check.out;
      EXPECT_THAT(check.out, Not(HasSubstr("holiday dates in one year")));
    }
  }
}

// pack add keeps to the same bound: a database already past it takes no
// pack, and is left as it was.
TEST(CapacityTest, PackAddRefusesWhereCheckWarns) {
  ScopedTempDir dir;
  WriteFile(dir.path() / "BIG.TXT", Table(1000, "1\t5\t1\t0\t0\t0"));
  ASSERT_EQ(0, Db(dir.path(), {"import", "BIG.TXT", "DAYVEX.DAT"}).status);
  const std::string before = ReadFile(dir.path() / "DAYVEX.DAT");
  RunResult add = Db(dir.path(), {"pack", "add", "DE", "."});
  EXPECT_NE(0, add.status);
  EXPECT_THAT(add.out + add.err, HasSubstr("999"));
  EXPECT_EQ(before, ReadFile(dir.path() / "DAYVEX.DAT"));
}

}  // namespace
}  // namespace dayvex::e2e
