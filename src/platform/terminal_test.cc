// Tests of the console's pure parts (mode decision, colours, zones)
// and of the speaker off the text console.
#include "platform/terminal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>

#include "formats/cp437.h"
#include "platform/speaker.h"
#include "testing/test_support.h"

namespace dayvex {
namespace {

TEST(TerminalTest, DecideTerminalMode) {
  struct Case {
    bool tty;
    const char* term;
    const char* no_color;
    bool smart, color;
  } cases[] = {
      {true, "xterm", nullptr, true, true},
      {true, "xterm", "1", true, false},
      {true, "xterm", "", true, true},
      {true, "dumb", nullptr, false, false},
      {true, nullptr, nullptr, false, false},
      {false, "xterm", nullptr, false, false},
  };
  for (const Case& c : cases) {
    TerminalMode m = DecideTerminalMode(c.tty, c.term, c.no_color, false);
    EXPECT_EQ(c.smart, m.smart) << c.tty << " " << (c.term ? c.term : "-");
    EXPECT_EQ(c.color, m.color);
  }
}

TEST(TerminalTest, LocaleNameIsUtf8) {
  struct Case {
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    bool utf8;
  } cases[] = {
      {nullptr, nullptr, nullptr, false},
      {nullptr, nullptr, "C", false},
      {nullptr, nullptr, "POSIX", false},
      {nullptr, nullptr, "C.UTF-8", true},
      {nullptr, nullptr, "en_US.utf8", true},
      {nullptr, nullptr, "de_DE.UTF8@euro", true},
      {nullptr, nullptr, "de_DE.ISO-8859-15@euro", false},
      {nullptr, nullptr, "en_US", false},
      {nullptr, nullptr, "xx.UTF-16", false},
      // LC_ALL, then LC_CTYPE, then LANG; an empty one does not count.
      {"C", nullptr, "C.UTF-8", false},
      {"", "C.UTF-8", "C", true},
      {nullptr, "C", "en_US.UTF-8", false},
      {"", "", "en_GB.UTF-8", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.utf8, LocaleNameIsUtf8(c.lc_all, c.lc_ctype, c.lang))
        << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_ctype ? c.lc_ctype : "-")
        << " " << (c.lang ? c.lang : "-");
  }
}

TEST(TerminalTest, PcColoursMapToAnsi) {
  // The PC numbers blue 1 and red 4 the other way round from ANSI.
  EXPECT_EQ("\x1b[0;34;47m", ColorEscape(Color::kBlue, Color::kLightGrey));
  EXPECT_EQ("\x1b[0;31;40m", ColorEscape(Color::kRed, Color::kBlack));
  EXPECT_EQ("\x1b[0;94;40m", ColorEscape(Color::kLightBlue, Color::kBlack));
  EXPECT_EQ("\x1b[0;93;40m", ColorEscape(Color::kYellow, Color::kBlack));
  EXPECT_EQ("\x1b[0;33;40m", ColorEscape(Color::kBrown, Color::kBlack));
  EXPECT_EQ("\x1b[0;96;40m", ColorEscape(Color::kLightCyan, Color::kBlack));
  EXPECT_EQ("\x1b[0;97;40m", ColorEscape(Color::kWhite, Color::kBlack));
}

TEST(TerminalTest, ConsoleTextNeverPassesAControlByte) {
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    const std::string ascii = ConsoleText(byte, false);
    ASSERT_EQ(1u, ascii.size()) << b;
    EXPECT_GE(ascii[0], ' ') << b;
    EXPECT_LT(ascii[0], 127) << b;
    EXPECT_EQ(Cp437ToUtf8(static_cast<uint8_t>(b)), ConsoleText(byte, true));
    for (char c : ConsoleText(byte, true)) {
      auto u = static_cast<unsigned char>(c);
      EXPECT_TRUE(u >= 0x80 || (u >= ' ' && u != 127)) << b;
    }
  }
  // The frame of the banner, the listing's check mark, accented letters.
  EXPECT_EQ("+-+|+-+|#=",
            ConsoleText("\xDA\xC4\xBF\xB3\xC0\xCD\xBB\xBA\xDB\xF0", false));
  EXPECT_EQ(" v = On", ConsoleText(" \xFB = On", false));
  EXPECT_EQ("Cafe Muller ?[2J",
            ConsoleText("Caf\x82 M\x81ller \x1b[2J", false));
  EXPECT_EQ("Café ←[2J", ConsoleText("Caf\x82 \x1b[2J", true));
}

// A text shows as its bytes shown one by one, whatever its runs: of plain
// ASCII, of one other byte repeated (a frame's line), and the edges of
// plain ASCII (0x1F, blank, tilde, 0x7F) between them.
TEST(TerminalTest, ConsoleTextIsItsBytesOneByOne) {
  std::string text = "\x1f \x7e\x7f\x7f~~ \x1f\x1f\xc4\xc4\xc4\xb3\xc4";
  for (int b = 0; b < 256; ++b) {
    text.append(static_cast<std::size_t>(b % 3 + 1), static_cast<char>(b));
    if (b % 5 == 0) text += "ab";
  }
  for (bool utf8 : {false, true}) {
    std::string want;
    for (char c : text) want += ConsoleText(std::string(1, c), utf8);
    EXPECT_EQ(want, ConsoleText(text, utf8)) << utf8;
  }
}

TEST(TerminalTest, JournalPriorityOnEveryLine) {
  EXPECT_EQ("<3>Error!!!!\n<3> 253 \n<3>::\n",
            WithJournalPriority("Error!!!!\n 253 \n::\n", kJournalError, true));
  EXPECT_EQ("a\nb\n", WithJournalPriority("a\nb\n", kJournalError, false));
  EXPECT_EQ("<4>w", WithJournalPriority("w", kJournalWarning, true));
}

TEST(TerminalTest, NumbersAndPrintZones) {
  EXPECT_EQ(" 255 ", ConsoleNumber(255));
  EXPECT_EQ("-3 ", ConsoleNumber(-3));
  EXPECT_EQ(" 4", FileNumber(4));
  testing::FakeConsole console;
  console.Print(" \xFB = On    # ");  // 13 characters
  console.Print(" Date ");
  console.NextZone();
  EXPECT_EQ(29, console.column());
  console.NextZone();
  EXPECT_EQ(43, console.column()) << "a zone start still moves on";
  console.NewLine();
  EXPECT_EQ(1, console.column());
}

TEST(SpeakerTest, SilentAndWithoutWaitOffTheTextConsole) {
  // Under CTest standard output is a pipe; on a terminal it might be the
  // Linux text console, which would sound.
  if (isatty(STDOUT_FILENO)) GTEST_SKIP() << "standard output is a terminal";
  std::unique_ptr<Speaker> speaker = MakeSystemSpeaker();
  const auto start = std::chrono::steady_clock::now();
  speaker->Tone(440, 5000);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

}  // namespace
}  // namespace dayvex
