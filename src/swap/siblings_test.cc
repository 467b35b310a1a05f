// What callers see of a target, read from the folders each package looks
// in (WWIV's menu sets, Synchronet's mods folder), and the moves
// SIBLINGS=aside plans from it.
#include "swap/siblings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "testing/forwarding_file_system.h"
#include "testing/memory_file_system.h"
#include "testing/test_support.h"

namespace dayvex {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::MakeRecord;
using testing::MemoryFileSystem;

Settings BoardSettings(const std::string& bbs, const std::string& target,
                       const std::string& dir, const std::string& more = "") {
  return ParseSettings(
      testing::IniText({"TARGETFILE1=" + target, "ANSI=ANS", "ASCII=ASC",
                        "SOURCEPATH=SCREENS", "TARGETPATH=" + dir}) +
      "BBS=" + bbs + "\r\n" + more);
}

// The files that would hide an ANSI screen installed as the target's
// display file, read from the disk. The sight is the same whether it starts
// from the DOS names or from the display files as the board check found
// them.
std::vector<std::string> HidingFiles(const Settings& s, MemoryFileSystem& fs) {
  std::optional<std::string> ansi = BoardPath(fs, DisplayFile(s, 0, s.ANSI));
  std::vector<FolderChange> changes = {{*ansi, FolderChange::Kind::kData}};
  const TargetSight named = SeeTarget(s, fs, 0, {*ansi}, changes);
  const std::vector<HolidayRecord> no_screens;
  const CheckedBoard board = CheckBoard(s, fs, no_screens);
  const TargetSight checked = SeeTarget(
      s, fs, board.folder(), 0,
      {board.Display(0, false).board_path, board.Display(0, true).board_path},
      {*ansi}, changes);
  EXPECT_EQ(SightLines(s, named), SightLines(s, checked));
  EXPECT_EQ(*ansi, board.Display(0, false).board_path);
  return named.Hiding();
}

TEST(SiblingsTest, EachPackageReadsItsOwnFolders) {
  struct Case {
    const char* name;
    const char* bbs;
    const char* target;
    const char* dir;
    std::vector<std::string> files;
    std::vector<std::string> hiding;
  };
  const Case cases[] = {
      {"WWIV: a width variant, and the menu set's random welcome screens",
       "wwiv",
       "WELCOME",
       "GFILES\\",
       {"gfiles/welcome.80.ans", "gfiles/welcome.132.ans", "gfiles/welcome.0",
        "menus/wwiv/gfiles/welcome.0", "menus/wwiv/gfiles/welcome.1",
        "menus/plain/gfiles/other.ans"},
       // The plain set's callers see the width variant; the wwiv set's get
       // its pool; gfiles/welcome.0 counts nowhere.
       {"gfiles/welcome.80.ans", "menus/wwiv/gfiles/welcome.0",
        "menus/wwiv/gfiles/welcome.1"}},
      {"WWIV: the target in a menu set; gfiles after it",
       "wwiv",
       "LOGON",
       "MENUS\\WWIV\\GFILES\\",
       {"gfiles/logon.ans", "menus/wwiv/gfiles/logon.40.ans"},
       {"menus/wwiv/gfiles/logon.40.ans"}},
      {"Synchronet: mods takes text's place; width variants",
       "synchronet",
       "WELCOME",
       "TEXT\\MENU\\",
       {"mods/text/menu/WELCOME.ANS", "text/menu/welcome.c80.ans",
        "text/menu/welcome1.ans"},
       // The width variant shows once the mods file is gone.
       {"mods/text/menu/WELCOME.ANS", "text/menu/welcome.c80.ans"}},
      {"Synchronet: the answer screen in text/",
       "synchronet",
       "ANSWER",
       "TEXT\\",
       {"text/answer.80col.ans", "text/answer.c40.ans"},
       {"text/answer.80col.ans", "text/answer.c40.ans"}},
      {"Mystic: random .an1 to .an8, never .an9 nor another case",
       "mystic",
       "PRELOGON",
       "TEXT\\",
       {"text/prelogon.an1", "text/prelogon.an9", "text/PRELOGON.AN2"},
       {"text/prelogon.an1"}},
      {"ENiGMA: NAME and any number, any extension, any case; UTF-8",
       "enigma",
       "CONNECT",
       "ART\\",
       {"art/CONNECT10.ANS", "art/connect.utf8ans", "art/connectx.ans",
        "art/connect01.txt"},
       {"art/CONNECT10.ANS", "art/connect01.txt", "art/connect.utf8ans"}},
      {"PCBoard shows the display file alone",
       "pcboard",
       "WELCOME",
       "TEXT\\",
       {"text/welcome1.ans", "text/welcome.an1"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFileSystem fs;
    for (const std::string& f : c.files) fs.AddFile(f, "art\r\n");
    const Settings s = BoardSettings(c.bbs, c.target, c.dir);
    EXPECT_THAT(HidingFiles(s, fs), ElementsAreArray(c.hiding));
  }
}

// The run works out only what hides today's screen: it finds the same
// files as the full sight, and skips the callers' sights where the folders
// hold nothing but today's display files.
TEST(SiblingsTest, TheRunsSightFindsTheSameHidingFiles) {
  struct Case {
    const char* name;
    const char* bbs;
    const char* target;
    const char* dir;
    std::vector<std::string> files;
    bool hidden;
    bool looked_at;  // other files its package might show: callers' sights
  };
  const Case cases[] = {
      {"WWIV: a width variant and a menu set's pool",
       "wwiv",
       "WELCOME",
       "GFILES\\",
       {"gfiles/welcome.80.ans", "menus/wwiv/gfiles/welcome.0"},
       true,
       true},
      {"Synchronet: a mods file",
       "synchronet",
       "WELCOME",
       "TEXT\\MENU\\",
       {"mods/text/menu/WELCOME.ANS", "text/menu/welcome.ans"},
       true,
       true},
      {"Mystic: a random .an1",
       "mystic",
       "PRELOGON",
       "TEXT\\",
       {"text/prelogon.an1"},
       true,
       true},
      {"Mystic: the display files of old alone",
       "mystic",
       "PRELOGON",
       "TEXT\\",
       {"text/prelogon.ans", "text/prelogon.asc"},
       false,
       false},
      {"PCBoard: other names that start alike",
       "pcboard",
       "WELCOME",
       "TEXT\\",
       {"text/welcome1.ans", "text/welcome.an1"},
       false,
       true},
      {"ENiGMA: nothing but the display file",
       "enigma",
       "CONNECT",
       "ART\\",
       {"art/connect.ans"},
       false,
       false},
  };
  const std::vector<HolidayRecord> db = {MakeRecord("Default", "DEF.ANS", 4),
                                         MakeRecord("Xmas", "XMAS.ANS", 1)};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFileSystem fs;
    fs.AddFile("screens/xmas.ans", "xmas\r\n");
    for (const std::string& f : c.files) fs.AddFile(f, "art\r\n");
    const Settings s = BoardSettings(c.bbs, c.target, c.dir);
    const CheckedBoard board = CheckBoard(s, fs, db);
    const InstallPlan plan = PlanInstallation(board, {{"Xmas", "XMAS.ANS", 0}});
    const std::vector<TargetSight> full = SeeTargets(board, plan);
    const std::vector<TargetSight> run = SeeWhatHides(board, plan);
    ASSERT_EQ(1u, full.size());
    ASSERT_EQ(1u, run.size());
    EXPECT_EQ(full[0].Hiding(), run[0].Hiding());
    EXPECT_EQ(c.hidden, !run[0].Hiding().empty());
    EXPECT_THAT(full[0].callers, ::testing::Not(IsEmpty()));
    // Where another file might be shown the sight is the full one; where
    // none can, the callers' sights are not worked out.
    EXPECT_EQ(c.looked_at, !run[0].callers.empty());
    if (c.looked_at) {
      EXPECT_EQ(SightLines(s, full[0]), SightLines(s, run[0]));
    }
  }
}

// Each file that hides the screen is named with the display file of the
// callers it hides it from: an ASCII sibling takes the ASCII twin's place.
TEST(SiblingsTest, HidingLinesNameTheDisplayFileTheCallersWouldGet) {
  MemoryFileSystem fs;
  for (const char* f : {"text/welcome.an1", "text/welcome.as1"}) {
    fs.AddFile(f, "art\r\n");
  }
  const Settings s = BoardSettings("mystic", "WELCOME", "TEXT\\");
  const std::string ansi = *BoardPath(fs, DisplayFile(s, 0, s.ANSI));
  const std::string ascii = *BoardPath(fs, DisplayFile(s, 0, s.ASCII));
  const TargetSight sight = SeeTarget(
      s, fs, 0, {ansi, ascii},
      {{ansi, FolderChange::Kind::kData}, {ascii, FolderChange::Kind::kEmpty}});
  EXPECT_THAT(
      SightLines(s, sight),
      ::testing::IsSupersetOf(
          {"WELCOME: hidden by text/welcome.an1 (BBS=mystic shows it instead "
           "of text/welcome.ans)",
           "WELCOME: hidden by text/welcome.as1 (BBS=mystic shows it instead "
           "of text/welcome.asc)"}));
}

// The moves of SIBLINGS=aside, planned from the disk: a file set aside may
// uncover the next; a screen the database names and a name already taken
// in .dayvex-aside stay, each with a warning; on a plain day the record's
// files come back unless another file has taken the name.
TEST(SiblingsTest, PlansTheMovesOfAside) {
  MemoryFileSystem fs;
  fs.AddDirectory("screens");
  fs.AddFile("gfiles/welcome.80.ans", "width variant\r\n");
  fs.AddFile("menus/wwiv/gfiles/welcome.0", "random 0\r\n");
  fs.AddFile("gfiles/welcome.40.ans", "narrow\r\n");  // shown once 80 goes
  const Settings s =
      BoardSettings("wwiv", "WELCOME", "GFILES\\", "SIBLINGS=aside\r\n");
  const std::vector<HolidayRecord> db = {MakeRecord("Default", "DEF.ANS", 4),
                                         MakeRecord("Xmas", "XMAS.ANS", 1)};
  fs.AddFile("screens/xmas.ans", "xmas\r\n");
  const CheckedBoard board = CheckBoard(s, fs, db);
  const std::vector<ScreenEntry> today = {{"Xmas", "XMAS.ANS", 0}};

  InstallPlan plan = PlanInstallation(board, today);
  std::vector<std::string> warnings;
  PlanSiblings(board, {true}, plan, warnings);
  EXPECT_THAT(warnings, IsEmpty());
  std::vector<std::string> lines = PlanLines(plan);
  EXPECT_THAT(std::vector<std::string>(lines.begin(), lines.begin() + 3),
              ElementsAre("write the record of the files set aside, DAYVEX.ASD",
                          "set aside menus/wwiv/gfiles/welcome.0 in "
                          "menus/wwiv/gfiles/.dayvex-aside",
                          "set aside gfiles/welcome.80.ans in "
                          "gfiles/.dayvex-aside"));
  // What callers see once the plan is carried out: today's screen.
  for (const TargetSight& sight : SeeTargets(board, plan)) {
    EXPECT_THAT(sight.Hiding(), IsEmpty());
  }

  // Carried out, then a plain day with a new welcome.0 in its place.
  testing::FakeConsole console;
  CarryOutPlan(plan, fs, console);
  EXPECT_EQ("width variant\r\n",
            fs.Content("gfiles/.dayvex-aside/welcome.80.ans"));
  EXPECT_THAT(AsideLines(s, fs),
              ElementsAre(HasSubstr("menus/wwiv/gfiles/welcome.0 is set aside "
                                    "in menus/wwiv/gfiles/.dayvex-aside for "
                                    "target 1 (WELCOME)"),
                          HasSubstr("gfiles/welcome.80.ans is set aside"),
                          HasSubstr("gfiles/welcome.40.ans is set aside")));
  fs.AddFile("menus/wwiv/gfiles/welcome.0", "a new one\r\n");
  // The next run checks the board as it is now.
  const CheckedBoard next = CheckBoard(s, fs, db);
  InstallPlan plain = PlanInstallation(next, today);
  warnings.clear();
  PlanSiblings(next, {false}, plain, warnings);
  EXPECT_THAT(warnings, ElementsAre(HasSubstr(
                            "menus/wwiv/gfiles/welcome.0 stays aside in "
                            "menus/wwiv/gfiles/.dayvex-aside: a file of that "
                            "name has appeared since")));
  CarryOutPlan(plain, fs, console);
  EXPECT_EQ("width variant\r\n", fs.Content("gfiles/welcome.80.ans"));
  EXPECT_EQ("narrow\r\n", fs.Content("gfiles/welcome.40.ans"));
  EXPECT_EQ("a new one\r\n", fs.Content("menus/wwiv/gfiles/welcome.0"));
  EXPECT_EQ("random 0\r\n",
            fs.Content("menus/wwiv/gfiles/.dayvex-aside/welcome.0"));
  EXPECT_THAT(ReadAsideRecord(fs),
              ElementsAre(AsideEntry{1, "menus/wwiv/gfiles/welcome.0"}));
}

TEST(SiblingsTest, ScreensAndTakenNamesAreNotSetAside) {
  MemoryFileSystem fs;
  // The screens lie in the display folder, one of them a sibling.
  fs.AddFile("art/connect1.ans", "a holiday's screen\r\n");
  fs.AddFile("art/connect2.ans", "a sibling\r\n");
  fs.AddFile("art/.dayvex-aside/connect2.ans", "set aside before\r\n");
  fs.AddFile("art/xmas.ans", "xmas\r\n");
  const Settings s = ParseSettings(
      testing::IniText({"TARGETFILE1=CONNECT", "ANSI=ANS", "ASCII=ASC",
                        "SOURCEPATH=ART", "TARGETPATH=ART"}) +
      "BBS=enigma\r\nSIBLINGS=aside\r\n");
  const std::vector<HolidayRecord> db = {
      MakeRecord("Default", "CONNECT1.ANS", 4),
      MakeRecord("Xmas", "XMAS.ANS", 1)};
  const CheckedBoard board = CheckBoard(s, fs, db);
  InstallPlan plan = PlanInstallation(board, {{"Xmas", "XMAS.ANS", 0}});
  std::vector<std::string> warnings;
  PlanSiblings(board, {true}, plan, warnings);
  EXPECT_THAT(warnings,
              ElementsAre(HasSubstr("art/connect1.ans hides today's screen but "
                                    "is not set aside: the database names a "
                                    "screen of that name"),
                          HasSubstr("art/connect2.ans hides today's screen but "
                                    "is not set aside: art/.dayvex-aside "
                                    "holds a file of that name")));
  EXPECT_THAT(PlanLines(plan),
              Not(::testing::Contains(HasSubstr("set aside"))));
}

// A sibling that is a symbolic link stays where it is (moved, a relative
// one would point elsewhere); the run goes on and sets the others aside.
TEST(SiblingsTest, ALinkIsNotSetAside) {
  MemoryFileSystem fs;
  fs.AddFile("screens/xmas.ans", "xmas\r\n");
  fs.AddFile("text/shared.ans", "shared\r\n");
  fs.AddLink("text/prelogon.an1", "shared.ans");
  fs.AddFile("text/prelogon.an2", "two\r\n");
  const Settings s =
      BoardSettings("mystic", "PRELOGON", "TEXT\\", "SIBLINGS=aside\r\n");
  const std::vector<HolidayRecord> db = {MakeRecord("Default", "DEF.ANS", 4),
                                         MakeRecord("Xmas", "XMAS.ANS", 1)};
  const CheckedBoard board = CheckBoard(s, fs, db);
  InstallPlan plan = PlanInstallation(board, {{"Xmas", "XMAS.ANS", 0}});
  std::vector<std::string> warnings;
  PlanSiblings(board, {true}, plan, warnings);
  testing::FakeConsole console;
  CarryOutPlan(plan, fs, console);
  EXPECT_EQ("-> shared.ans", fs.Snapshot().at("text/prelogon.an1"));
  EXPECT_EQ("two\r\n", fs.Content("text/.dayvex-aside/prelogon.an2"));
  EXPECT_EQ("|CLxmas\r\n", fs.Content("text/prelogon.ans"));
}

// Counts the looks at each file (by the path it resolves to), passing
// everything on to the memory file system.
class CountingFileSystem final : public ForwardingFileSystem {
 public:
  explicit CountingFileSystem(MemoryFileSystem& inner)
      : ForwardingFileSystem(inner) {}
  std::map<std::string, int> stats;

  FileInfo Stat(std::string_view name) override {
    ++stats[inner_.Resolve(name)];
    return inner_.Stat(name);
  }
};

// The run's planning (the check, the plan, the moves of SIBLINGS=aside and
// what callers see) looks at each display file once, in the check; the
// plan and the sights start from what it found.
TEST(SiblingsTest, ThePlanningLooksAtEachDisplayFileOnce) {
  MemoryFileSystem memory;
  memory.AddFile("screens/xmas.ans", "xmas\r\n");
  memory.AddFile("gfiles/welcome.ans", "old\r\n");
  memory.AddFile("gfiles/welcome.msg", "");
  memory.AddFile("gfiles/logon.ans", "old logon\r\n");
  memory.AddFile("gfiles/welcome.80.ans", "width variant\r\n");
  const Settings s = ParseSettings(
      testing::IniText({"TARGETFILE1=WELCOME", "TARGETFILE2=LOGON", "ANSI=ANS",
                        "ASCII=ASC", "SOURCEPATH=SCREENS",
                        "TARGETPATH=GFILES"}) +
      "BBS=wwiv\r\nSIBLINGS=aside\r\n");
  const std::vector<HolidayRecord> db = {MakeRecord("Default", "DEF.ANS", 4),
                                         MakeRecord("Xmas", "XMAS.ANS", 1)};
  CountingFileSystem fs(memory);
  const CheckedBoard board = CheckBoard(s, fs, db);
  InstallPlan plan = PlanInstallation(
      board, {{"Xmas", "XMAS.ANS", 0}, {"Xmas", "XMAS.ANS", 0}});
  std::vector<std::string> warnings;
  PlanSiblings(board, {true, true}, plan, warnings);
  const std::vector<TargetSight> sights = SeeTargets(board, plan);
  EXPECT_THAT(PlanLines(plan),
              ::testing::Contains("set aside gfiles/welcome.80.ans in "
                                  "gfiles/.dayvex-aside"));
  for (const char* display : {"gfiles/welcome.ans", "gfiles/welcome.msg",
                              "gfiles/logon.ans", "gfiles/logon.msg"}) {
    SCOPED_TRACE(display);
    EXPECT_EQ(1, fs.stats[display]);
  }
}

TEST(SiblingsTest, TheRecordReadsWhatItWrites) {
  const std::vector<AsideEntry> entries = {{1, "gfiles/welcome.80.ans"},
                                           {3, "/srv/bbs/a b/x.an1"}};
  EXPECT_EQ(entries, ParseAsideRecord(AsideRecordText(entries)));
  std::vector<std::string> unread;
  std::vector<int> numbers;
  EXPECT_THAT(ParseAsideRecord("; comment\r\n1\tok\r\nx\ty\n0\tzero\n\n2\t\n",
                               &unread, &numbers),
              ElementsAre(AsideEntry{1, "ok"}));
  EXPECT_THAT(unread, ElementsAre("x\ty", "0\tzero", "2\t"));
  EXPECT_THAT(numbers, ElementsAre(3, 4, 6));
  std::vector<std::string> again;
  EXPECT_EQ(entries,
            ParseAsideRecord(AsideRecordText(entries, unread), &again));
  EXPECT_EQ(unread, again);
}

// A line of the record that is no entry is warned of, by the run and by
// check, and stays in the record when the files come back.
TEST(SiblingsTest, UnreadLinesOfTheRecordAreWarnedOfAndKept) {
  MemoryFileSystem fs;
  fs.AddFile("gfiles/.dayvex-aside/welcome.80.ans", "width variant\r\n");
  fs.AddFile("dayvex.asd", "; record\n1\tgfiles/welcome.80.ans\ngarbage\n");
  fs.AddFile("screens/def.ans", "default\r\n");
  const Settings s =
      BoardSettings("wwiv", "WELCOME", "GFILES\\", "SIBLINGS=aside\r\n");
  const std::vector<HolidayRecord> db = {MakeRecord("Default", "DEF.ANS", 4)};
  const CheckedBoard board = CheckBoard(s, fs, db);
  InstallPlan plan = PlanInstallation(board, {{"Default", "DEF.ANS", 0}});
  std::vector<std::string> warnings;
  PlanSiblings(board, {false}, plan, warnings);
  EXPECT_THAT(warnings,
              ElementsAre(HasSubstr("dayvex.asd: line 3 is not a target "
                                    "number, a tab and a file's place: it "
                                    "stays in the record, unread")));
  EXPECT_EQ(warnings, AsideRecordWarnings(fs, {3}));
  testing::FakeConsole console;
  CarryOutPlan(plan, fs, console);
  EXPECT_EQ("width variant\r\n", fs.Content("gfiles/welcome.80.ans"));
  std::vector<std::string> unread;
  EXPECT_THAT(ReadAsideRecord(fs, &unread), IsEmpty());
  EXPECT_THAT(unread, ElementsAre("garbage"));
}

}  // namespace
}  // namespace dayvex
