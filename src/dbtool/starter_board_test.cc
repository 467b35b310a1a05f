// The starter board of init: a DAYVEX.INI that dayvex reads as meant, with
// the package's profile and nothing to warn about, a database that imports
// cleanly, and a screen for every record.
#include "dbtool/starter_board.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "config/config.h"
#include "dbtool/db_text.h"
#include "holidaydb/holiday_db.h"
#include "platform/text.h"

namespace dayvex {
namespace {

using ::testing::HasSubstr;

TEST(StarterBoardTest, IniReadsAsMeantForEveryPackage) {
  for (BoardPackage package :
       {BoardPackage::kPcboard, BoardPackage::kSynchronet,
        BoardPackage::kMystic, BoardPackage::kEnigma, BoardPackage::kWwiv,
        BoardPackage::kTalisman, BoardPackage::kNone}) {
    SCOPED_TRACE(std::string(PackageName(package)));
    const std::string ini = StarterIni(package);
    const Settings s = ParseSettings(ini);
    EXPECT_EQ("SCREENS\\", s.SOURCEPATH);
    EXPECT_EQ("DISPLAY\\", s.TARGETPATH);
    EXPECT_EQ(std::vector<std::string>{"WELCOME"}, s.targets);
    EXPECT_EQ(2, s.SEQUENCE);
    EXPECT_TRUE(s.has_last_line);
    // The profile comes from the lines after the 13th, and its keys are
    // there as comments with the package's own values: nothing overrides.
    EXPECT_EQ(package, s.profile.package);
    EXPECT_EQ(DefaultProfile(package).clear_ansi, s.profile.clear_ansi);
    EXPECT_THAT(s.profile.warnings, ::testing::IsEmpty());
    const std::vector<std::string> lines = SplitConfigLines(ini, nullptr);
    ASSERT_EQ(13u, lines.size());
    EXPECT_EQ("LAST=0", lines[9]);
    EXPECT_THAT(ini, HasSubstr("\r\n;SAUCE="));
    EXPECT_THAT(ini, HasSubstr("\r\n;FIRSTLINE="));
  }
}

// The commented keys are the package's own values, every key listed:
// taking the ";" off them all changes nothing.
TEST(StarterBoardTest, CommentedKeysAreThePackagesDefaults) {
  for (BoardPackage package :
       {BoardPackage::kPcboard, BoardPackage::kSynchronet,
        BoardPackage::kMystic, BoardPackage::kEnigma, BoardPackage::kWwiv,
        BoardPackage::kTalisman, BoardPackage::kNone}) {
    SCOPED_TRACE(std::string(PackageName(package)));
    std::string ini = StarterIni(package);
    int uncommented = 0;
    for (std::size_t at = 0; (at = ini.find("\r\n;", at)) != std::string::npos;
         at += 2) {
      const std::size_t eq = ini.find('=', at);
      const std::string key = ini.substr(at + 3, eq + 1 - (at + 3));
      if (eq < ini.find("\r\n", at + 2) && IsProfileKey(key)) {
        ini.erase(at + 2, 1);
        ++uncommented;
      }
    }
    EXPECT_EQ(6, uncommented);
    const BoardProfile p = ParseSettings(ini).profile;
    const BoardProfile d = DefaultProfile(package);
    EXPECT_THAT(p.warnings, ::testing::IsEmpty());
    EXPECT_EQ(d.clear_ansi, p.clear_ansi);
    EXPECT_EQ(d.clear_ascii, p.clear_ascii);
    EXPECT_EQ(d.first_line, p.first_line);
    EXPECT_EQ(d.sauce, p.sauce);
    EXPECT_EQ(d.ascii_twin, p.ascii_twin);
    EXPECT_EQ(d.siblings, p.siblings);
    EXPECT_EQ(d.Summary(), p.Summary());
  }
}

TEST(StarterBoardTest, DatabaseImportsAndEveryScreenIsThere) {
  const ImportResult db = ImportText(StarterDatabaseText(), "DAYVEX.TXT");
  ASSERT_THAT(db.errors, ::testing::IsEmpty());
  EXPECT_GE(db.record_count, 6);
  std::set<std::string> screens;
  for (const StarterFile& f : StarterScreens(BoardPackage::kPcboard)) {
    EXPECT_TRUE(f.name.starts_with("SCREENS/")) << f.name;
    EXPECT_THAT(f.bytes, HasSubstr("\r\n")) << f.name;
    screens.insert(f.name.substr(8));
  }
  int defaults = 0;
  for (const HolidayRecord& r : DecodeHolidayTable(db.bytes)) {
    EXPECT_EQ(1u, screens.count(TrimBlanks(r.screenFile.view())))
        << r.screenFile.view();
    if (r.ruleType == 4) ++defaults;
  }
  EXPECT_GE(defaults, 2) << "a rotation needs two default screens";
}

}  // namespace
}  // namespace dayvex
