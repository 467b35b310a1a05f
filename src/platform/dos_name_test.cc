// Tests of DOS name folding and splitting.
#include "platform/dos_name.h"

#include <gtest/gtest.h>

namespace dayvex {
namespace {

TEST(DosNameTest, SplitDosPath) {
  struct Case {
    const char* name;
    char drive;
    bool absolute;
    std::vector<std::string> components;
  } cases[] = {
      {"DAYVEX.INI", 0, false, {"DAYVEX.INI"}},
      {"\\", 0, true, {}},
      {"C:\\BBS\\SCREENS\\", 'C', true, {"BBS", "SCREENS"}},
      {"d:x/y", 'D', false, {"x", "y"}},
      {"SCREENS\\\\XMAS.ANS    ", 0, false, {"SCREENS", "XMAS.ANS"}},
      {"/srv/bbs/", 0, true, {"srv", "bbs"}},
      {"1:X", 0, false, {"1:X"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DosPath p = SplitDosPath(c.name);
    EXPECT_EQ(c.drive, p.drive);
    EXPECT_EQ(c.absolute, p.absolute);
    EXPECT_EQ(c.components, p.components);
  }
}

TEST(DosNameTest, CaseFoldingTouchesOnlyAsciiLetters) {
  EXPECT_EQ("ABC\x81Z1", ToUpperAscii("abC\x81z1"));
  EXPECT_TRUE(EqualsIgnoringCase("Xmas.Ans", "XMAS.ANS"));
  EXPECT_FALSE(EqualsIgnoringCase("\x81", "\x9a"));  // CP437 u-umlaut vs U
  EXPECT_FALSE(EqualsIgnoringCase("A", "AA"));
  // Bytes a case apart in their bits that are no letters.
  EXPECT_FALSE(EqualsIgnoringCase("[@^", "{`~"));
  EXPECT_FALSE(EqualsIgnoringCase("1", "\x11"));
}

TEST(DosNameTest, NamesThatLeaveTheirDirectory) {
  for (const char* bad : {"..\\DAYVEX.INI", "/etc/passwd", "C:X.ANS",
                          "A\\B.ANS", "..", ".", "X..ANS"}) {
    EXPECT_TRUE(NameLeavesDirectory(bad)) << bad;
  }
  for (const char* good : {"XMAS.ANS    ", "A B.ANS", "X.ANS"}) {
    EXPECT_FALSE(NameLeavesDirectory(good)) << good;
  }
}

}  // namespace
}  // namespace dayvex
