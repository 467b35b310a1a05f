/*
 * Checks how configuration text becomes a board profile and what that profile then answers. Most
 * tests build an ini text whose first 13 lines come from testing::IniText, append profile lines
 * after them, parse the whole with ParseSettings and look at the resulting profile member. The
 * others start from DefaultProfile or PackageName and need no text. Expected warnings are compared
 * word for word or by part, including their line numbers, so a change of wording, numbering or
 * order shows up here.
 */
#include "config/profile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/config.h"
#include "testing/test_support.h"

namespace dayvex {
namespace {

using ::testing::ElementsAre;
using ::testing::Eq;
using ::testing::HasSubstr;

TEST(ProfileTest, AbsentKeysGiveTheDesignedDefault) {
  Settings s = ParseSettings(testing::IniText({"TARGETFILE1=A"}));
  EXPECT_EQ(BoardPackage::kPcboard, s.profile.package);
  // OptionsFor(false) asks for the ANSI rewrite and OptionsFor(true) for the ASCII one; the two
  // clear lines differ, so a swapped flag fails here.
  EXPECT_EQ("@CLS@", s.profile.OptionsFor(false).clear_line);
  EXPECT_EQ("@0F@@CLS@@0F@", s.profile.OptionsFor(true).clear_line);
  EXPECT_EQ(FirstLineMode::kReplace, s.profile.first_line);
  EXPECT_EQ(SauceMode::kStrip, s.profile.sauce);
  EXPECT_TRUE(s.profile.ascii_twin);
  EXPECT_TRUE(s.profile.warnings.empty());
}

// The keys count only after the 13th line, and an override wins over the
// package wherever BBS= stands.
TEST(ProfileTest, KeysAfterTheThirteenthLine) {
  // The appended lines are numbers 14 to 21. They mix CR LF, a lone LF and a final lone CR, blanks
  // around a value, and both letter cases, and BBS= comes after the CLEARANSI= and FIRSTLINE=
  // lines that must survive it.
  std::string ini = testing::IniText({"TARGETFILE1=A", "BBS=mystic"}) +
                    "clearansi=\\e[2J\\\\x\r\n"
                    "FIRSTLINE= Replace \r\n"
                    "; a comment\r\n"
                    "\r\n"
                    "bbs=Synchronet\r\n"
                    "ASCIITWIN=none\n"
                    "Siblings=Aside\r\n"
                    "SAUCE=strip\r";
  Settings s = ParseSettings(ini);
  EXPECT_EQ(BoardPackage::kSynchronet, s.profile.package);
  // The file text is \e[2J\\x: the first escape becomes the ESC byte and the doubled backslash a
  // single one.
  EXPECT_EQ("\x1b[2J\\x", s.profile.clear_ansi);
  // No CLEARASCII= line is given, so this value can only come from the Synchronet base.
  EXPECT_EQ("@CLEAR@", s.profile.clear_ascii);
  EXPECT_EQ(FirstLineMode::kReplace, s.profile.first_line);
  // Synchronet keeps SAUCE by default; strip shows that the last line was read and that its
  // closing CR did not become part of the value.
  EXPECT_EQ(SauceMode::kStrip, s.profile.sauce);
  EXPECT_FALSE(s.profile.ascii_twin);
  EXPECT_EQ(SiblingsMode::kAside, s.profile.siblings);
  EXPECT_THAT(s.profile.Summary(),
              HasSubstr("; siblings that hide it set aside)"));
  EXPECT_TRUE(s.profile.warnings.empty());
  // BBS= inside the 13 lines is a comment line there.
  Settings inside = ParseSettings(
      testing::IniText({"TARGETFILE1=A", "BBS=mystic", "firstline=prefix"}));
  EXPECT_EQ(BoardPackage::kPcboard, inside.profile.package);
  EXPECT_EQ(SiblingsMode::kWarn, inside.profile.siblings);
  EXPECT_THAT(inside.profile.misplaced,
              ElementsAre("line 2: BBS= is read only after line 13",
                          "line 3: FIRSTLINE= is read only after line 13"));
  EXPECT_THAT(ProfileRunWarnings(inside.profile),
              ElementsAre("dayvex: DAYVEX.INI: warning: line 2: BBS= is read "
                          "only after line 13",
                          "dayvex: DAYVEX.INI: warning: line 3: FIRSTLINE= is "
                          "read only after line 13"));
  EXPECT_EQ(FirstLineMode::kPrefix,
            ParseSettings(testing::IniText({"TARGETFILE1=A"}) +
                          "FIRSTLINE=Prefix\r\n")
                .profile.first_line);
}

// Each package's profile, as its source decides (see the sysop guide).
TEST(ProfileTest, PackageProfiles) {
  struct Case {
    BoardPackage package;
    // The ANSI clear line; an empty string means that no line is written, which makes the
    // first_line mode of that package moot.
    const char* clear;
    FirstLineMode first_line;
    SauceMode sauce;
    LineEnds line_ends;
    bool twin;
    const char* ascii_ext;  // the display extension of an ASCII screen
  };
  const Case cases[] = {
      {BoardPackage::kPcboard, "@CLS@", FirstLineMode::kReplace,
       SauceMode::kStrip, LineEnds::kDos, true, ".ASC"},
      {BoardPackage::kSynchronet, "@CLEAR@", FirstLineMode::kInsert,
       SauceMode::kKeep, LineEnds::kAsIs, true, ".ASC"},
      {BoardPackage::kMystic, "|CL", FirstLineMode::kPrefix, SauceMode::kKeep,
       LineEnds::kAsIs, true, ".ASC"},
      {BoardPackage::kEnigma, "", FirstLineMode::kPrefix, SauceMode::kKeep,
       LineEnds::kAsIs, false, ".ASC"},
      {BoardPackage::kWwiv, "|[2J", FirstLineMode::kPrefix, SauceMode::kStrip,
       LineEnds::kAsIs, false, ".MSG"},
      {BoardPackage::kTalisman, "", FirstLineMode::kPrefix, SauceMode::kKeep,
       LineEnds::kAsIs, true, ".ASC"},
  };
  for (const Case& c : cases) {
    // The checks below fail at the same source line for each package, so the trace adds which one
    // it was.
    SCOPED_TRACE(std::string(PackageName(c.package)));
    const BoardProfile p = DefaultProfile(c.package);
    EXPECT_EQ(c.clear, p.OptionsFor(false).clear_line);
    EXPECT_EQ(c.first_line, p.first_line);
    EXPECT_EQ(c.sauce, p.sauce);
    EXPECT_EQ(c.line_ends, p.OptionsFor(true).line_ends);
    EXPECT_EQ(c.twin, p.ascii_twin);
    // WWIV answers .MSG although .ASC is passed in; the others hand back the extension they were
    // given.
    EXPECT_EQ(c.ascii_ext, p.DisplayExtension(true, ".ANS", ".ASC"));
    EXPECT_EQ(".ANS", p.DisplayExtension(false, ".ANS", ".ASC"));
  }
  EXPECT_EQ(
      "BBS=wwiv (|[2J starts the first line; SAUCE stripped; the art's own "
      "line ends; ASCII screens as NAME.MSG; no ASCII twin)",
      DefaultProfile(BoardPackage::kWwiv).Summary());
}

TEST(ProfileTest, UnknownKeysAndValuesAreWarnings) {
  // One line for each kind of problem. The numbers beside them must match those in the expected
  // warnings, so a line inserted here shifts the ones after it.
  std::string ini = testing::IniText({"TARGETFILE1=A"}) +
                    "BBS=renegade\r\n"    // line 14
                    "SAUCE=maybe\r\n"     // 15
                    "COLOR=7\r\n"         // 16
                    "LAST=3\r\n"          // 17
                    "CLEARASCII=\\q\r\n"  // 18
                    "just words\r\n"      // 19
                    "SIBLINGS=hide\r\n";  // 20
  Settings s = ParseSettings(ini);
  EXPECT_EQ(BoardPackage::kPcboard, s.profile.package);
  // A value that is not known leaves the base profile's setting in force.
  EXPECT_EQ(SauceMode::kStrip, s.profile.sauce);
  ASSERT_TRUE(s.profile.unknown_package.has_value());
  EXPECT_THAT(UnknownPackageWarning(s.profile), HasSubstr("BBS=renegade"));
  EXPECT_EQ("\\q", s.profile.clear_ascii);
  // The order is part of the check: lines that are no usable key come first (16, 17, 19), then the
  // bad values (14, 15, 18, 20), because overrides are judged apart from the search for keys.
  EXPECT_THAT(
      s.profile.warnings,
      ElementsAre(HasSubstr("line 16: unknown key COLOR="),
                  HasSubstr("line 17: LAST= is read only in the first 13"),
                  HasSubstr("line 19: not a key line"),
                  Eq("line 14: BBS=renegade is not one of pcboard, "
                     "synchronet, mystic, enigma, wwiv, talisman, none: "
                     "installed as pcboard"),
                  HasSubstr("line 15: SAUCE=maybe is not strip or keep"),
                  HasSubstr("line 18: CLEARASCII=: \\q is not an escape"),
                  HasSubstr("line 20: SIBLINGS=hide is not warn or aside")));
  // The values it does not know are the run's warnings too; the unknown
  // BBS= has its own line.
  EXPECT_THAT(
      ProfileRunWarnings(s.profile),
      ElementsAre(HasSubstr("line 15: SAUCE=maybe is not strip or keep"),
                  HasSubstr("line 18: CLEARASCII=: \\q"),
                  HasSubstr("line 20: SIBLINGS=hide")));
}

TEST(ProfileTest, EveryPackageHasAName) {
  // The list is written by hand, so a new BoardPackage value has to be added here to be covered.
  for (BoardPackage p :
       {BoardPackage::kPcboard, BoardPackage::kSynchronet,
        BoardPackage::kMystic, BoardPackage::kEnigma, BoardPackage::kWwiv,
        BoardPackage::kTalisman, BoardPackage::kNone}) {
    // PackageNamed returns an optional; an empty one compares unequal to p, so a name that does
    // not read back fails too.
    EXPECT_EQ(p, PackageNamed(PackageName(p)));
  }
  EXPECT_FALSE(DefaultProfile(BoardPackage::kNone).rewrites());
  // Empty overrides mean no line at all.
  Settings s = ParseSettings(testing::IniText({"TARGETFILE1=A"}) +
                             "CLEARANSI=\r\nCLEARASCII=\r\n");
  EXPECT_EQ("", s.profile.clear_ansi);
  EXPECT_EQ("", s.profile.clear_ascii);
}

}  // namespace
}  // namespace dayvex
