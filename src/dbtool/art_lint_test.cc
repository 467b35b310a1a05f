#include "dbtool/art_lint.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace dayvex {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

std::vector<std::string> Lint(BoardPackage package, const std::string& art,
                              bool ascii = false) {
  return LintScreenArt(
      DefaultProfile(package), ascii, "XMAS.ANS",
      {reinterpret_cast<const uint8_t*>(art.data()), art.size()});
}

// Ctrl-Z and a 128-byte SAUCE record of character art `width` wide.
std::string Sauce(uint16_t width) {
  std::string record(128, '\0');
  std::memcpy(record.data(), "SAUCE00", 7);
  record[94] = 1;  // DataType: character
  record[95] = 1;  // FileType: ANSi
  record[96] = static_cast<char>(width & 0xFF);
  record[97] = static_cast<char>(width >> 8);
  return "\x1A" + record;
}

TEST(ArtLintTest, FirstLineThatWouldBeReplaced) {
  // The design's replace on a CR file whose first line is most of the art.
  EXPECT_THAT(Lint(BoardPackage::kPcboard,
                   "\x1b[1;33m" + std::string(200, '\xdb') + "\r\nend\r\n"),
              ElementsAre(HasSubstr("holds 207 of its 214 bytes: most of the "
                                    "art is lost")));
  EXPECT_THAT(Lint(BoardPackage::kPcboard,
                   "  TURKEY DAY  \r\n" + std::string(100, '.') + "\r\n"),
              ElementsAre(HasSubstr("holds 9 visible characters of art")));
  // The art's own clear, an empty first line, art without CR (kept whole),
  // and profiles that insert: nothing to say.
  EXPECT_THAT(Lint(BoardPackage::kPcboard, "\x1b[2J\x1b[0m\r\nart\r\n"),
              IsEmpty());
  EXPECT_THAT(Lint(BoardPackage::kPcboard, "\r\nart\r\n"), IsEmpty());
  EXPECT_THAT(Lint(BoardPackage::kPcboard, std::string(300, '\xdb')),
              IsEmpty());
  EXPECT_THAT(Lint(BoardPackage::kSynchronet, "ART\r\nart\r\n"), IsEmpty());
}

TEST(ArtLintTest, CodesOfAnotherDialect) {
  const std::string art =
      "\x1b[2J\r\n|07pipe |CL\r\n\x01hCtrl-A @X1Fpcb @CLS@\r\n";
  EXPECT_THAT(Lint(BoardPackage::kPcboard, art),
              ElementsAre(HasSubstr("holds 2 pipe codes (|nn), the first "
                                    "\"|07\", which BBS=pcboard does not"),
                          HasSubstr("1 Ctrl-A codes, the first \"^Ah\"")));
  EXPECT_THAT(Lint(BoardPackage::kSynchronet, art),
              ElementsAre(HasSubstr("PCBoard colour codes (@Xnn)"),
                          HasSubstr("pipe codes")));
  EXPECT_THAT(Lint(BoardPackage::kMystic, art),
              ElementsAre(HasSubstr("PCBoard colour codes"),
                          HasSubstr("@-codes (@CODE@), the first \"@CLS@\""),
                          HasSubstr("Ctrl-A codes")));
  // ENiGMA reads no pipe codes in art (only its %XY codes): all four show.
  EXPECT_THAT(
      Lint(BoardPackage::kEnigma, art),
      ElementsAre(HasSubstr("PCBoard colour codes"), HasSubstr("@-codes"),
                  HasSubstr("2 pipe codes (|nn), the first \"|07\", "
                            "which BBS=enigma does not read"),
                  HasSubstr("Ctrl-A codes")));
  EXPECT_THAT(Lint(BoardPackage::kWwiv, art),
              ElementsAre(HasSubstr("PCBoard colour codes"),
                          HasSubstr("@-codes (@CODE@), the first \"@CLS@\""),
                          HasSubstr("Ctrl-A codes")));
  EXPECT_THAT(Lint(BoardPackage::kNone, art), IsEmpty());
  // Drawing with | and @ in ordinary text is not a code.
  EXPECT_THAT(
      Lint(BoardPackage::kPcboard, "\r\n| |a| mail@example.org @ 5 @\r\n"),
      IsEmpty());
}

TEST(ArtLintTest, Sauce) {
  const std::string art = "\x1b[2J\r\nart\r\n";
  EXPECT_THAT(Lint(BoardPackage::kEnigma, art + Sauce(80)), IsEmpty());
  EXPECT_THAT(Lint(BoardPackage::kEnigma, art + Sauce(132)),
              ElementsAre(HasSubstr("says 132 columns")));
  BoardProfile strip = DefaultProfile(BoardPackage::kSynchronet);
  strip.sauce = SauceMode::kStrip;
  const std::string sauced = art + Sauce(80);
  EXPECT_THAT(LintScreenArt(strip, false, "XMAS.ANS",
                            {reinterpret_cast<const uint8_t*>(sauced.data()),
                             sauced.size()}),
              ElementsAre(HasSubstr("BBS=synchronet reads its SAUCE record")));
  // PCBoard does not read SAUCE: stripping it is the design.
  EXPECT_THAT(Lint(BoardPackage::kPcboard, art + Sauce(80)), IsEmpty());
}

// The empty twin is a warning where the package would show it to callers
// who would otherwise see the art: ENiGMA's random pool takes both.
TEST(ArtLintTest, EmptyTwinThePackageWouldShow) {
  Settings s;
  s.TARGETPATH = "BBS\\";
  s.targets = {"CONNECT"};
  s.ANSI = ".ANS";
  s.ASCII = ".ASC";
  s.profile = DefaultProfile(BoardPackage::kEnigma);
  EXPECT_THAT(LintAsciiTwin(s), IsEmpty());  // ASCIITWIN=none by default
  s.profile.ascii_twin = true;
  EXPECT_THAT(LintAsciiTwin(s),
              ElementsAre(HasSubstr("BBS=enigma shows ANSI callers the empty "
                                    "BBS\\CONNECT.ASC that ASCIITWIN=empty "
                                    "writes beside an ANSI screen on some "
                                    "logons")));
  for (BoardPackage p : {BoardPackage::kPcboard, BoardPackage::kSynchronet,
                         BoardPackage::kMystic, BoardPackage::kTalisman}) {
    s.profile = DefaultProfile(p);
    EXPECT_THAT(LintAsciiTwin(s), IsEmpty()) << PackageName(p);
  }
}

}  // namespace
}  // namespace dayvex
