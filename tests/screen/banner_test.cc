// The console of an installation run as the sysop sees it: the banner, the
// progress lines, and the error lines of a run that fails.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "screen/board.h"
#include "screen/pty_screen.h"
#include "version/version.h"

namespace dayvex::screen {
namespace {

using testing::MakeRecord;

constexpr int kBlue = 1, kLightGrey = 7, kLightBlue = 9, kLightCyan = 11,
              kYellow = 14, kWhite = 15, kBlack = 0;

std::string Repeat(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Record 1 a default screen, then holidays on the test dates.
struct HolidayBoard : Board {
  HolidayBoard()
      : Board({MakeRecord("Default screen", "DEFAULT.ANS", 4),
               MakeRecord("Winter Solstice", "SOLSTICE.ANS", 1, 12, 22),
               MakeRecord("Independence Day", "JULY4.ANS", 1, 7, 4)}) {
    AddScreen("SOLSTICE.ANS", "line one\r\nline two\r\n");
    AddScreen("JULY4.ANS", "line one\r\nline two\r\n");
  }
};

TEST(BannerScreenTest, FrameTitleDateAndProgressLines) {
  HolidayBoard board;
  board.AddOldDisplayFiles();
  PtyRun run(board.Options("2026-12-22"));
  ASSERT_EQ(0, run.WaitForExit()) << run.Screen().Dump();
  Snapshot s = run.Screen();

  // The frame: rows 1-3, blue on light grey over all 80 columns.
  EXPECT_TRUE(TextAt(s, 1, 1, " ┌" + Repeat("─", 76) + "┐ "));
  EXPECT_TRUE(TextAt(s, 2, 1,
                     " │  DAYVEX  Version " + std::string(kVersion) +
                         std::string(58 - std::strlen(kVersion), ' ') + "│ "));
  EXPECT_TRUE(TextAt(s, 3, 1, " └" + Repeat("─", 76) + "┘ "));
  for (int row : {1, 3}) {
    EXPECT_TRUE(ColorsAt(s, row, 1, 80, kBlue, kLightGrey));
  }
  EXPECT_TRUE(ColorsAt(s, 2, 1, 4, kBlue, kLightGrey));
  EXPECT_TRUE(ColorsAt(s, 2, 5, 6, kLightBlue, kLightGrey)) << "the title";
  EXPECT_TRUE(ColorsAt(s, 2, 11, 13, kLightCyan, kLightGrey)) << "version";
  EXPECT_TRUE(ColorsAt(s, 2, 24, 57, kBlue, kLightGrey));

  // The date line at row 5, column 5.
  EXPECT_TRUE(RowIs(s, 4, ""));
  EXPECT_TRUE(TextAt(s, 5, 1, "    Today is...  Tuesday,  12 / 22 / 2026 "));
  EXPECT_TRUE(ColorsAt(s, 5, 5, 13, kYellow, kBlack));
  EXPECT_TRUE(ColorsAt(s, 5, 18, 25, kWhite, kBlack));
  EXPECT_TRUE(RowIs(s, 6, ""));

  // The installation goes on from row 7 in white on black.
  const std::string progress[] = {"Deleted old file.", "Deleted old file.",
                                  "One moment please...",
                                  "Adding clear screen to file# 1 ..."};
  for (int i = 0; i < 4; ++i) {
    const int row = 7 + i;
    EXPECT_TRUE(RowIs(s, row, progress[i]));
    EXPECT_TRUE(ColorsAt(s, row, 1, static_cast<int>(progress[i].size()),
                         kWhite, kBlack));
  }
  // The log line of a good run closes it, naming the display file as it
  // is on disk, in full (so it runs on into the next row).
  const std::string log =
      "dayvex: installed 2026-12-22: BULLET SOLSTICE.ANS as " +
      std::filesystem::canonical(board.path()).string() + "/bbs/bullet.ans";
  ASSERT_GT(log.size(), 80u);
  ASSERT_LE(log.size(), 160u);
  EXPECT_TRUE(RowIs(s, 11, log.substr(0, 80)));
  EXPECT_TRUE(RowIs(s, 12, log.substr(80)));
  EXPECT_TRUE(RowIs(s, 13, ""));
  // The shell's prompt afterwards comes in the terminal's own colours.
  EXPECT_TRUE(CursorAt(s, 13, 1));
  run.EchoAfterwards("$ ");
  EXPECT_TRUE(ColorsAt(run.Screen(), 13, 1, 2, kDefaultColor, kDefaultColor));
}

TEST(BannerScreenTest, SingleDigitMonthAndDayWithoutOldFiles) {
  HolidayBoard board;
  PtyRun run(board.Options("2027-07-04"));
  ASSERT_EQ(0, run.WaitForExit()) << run.Screen().Dump();
  Snapshot s = run.Screen();
  EXPECT_TRUE(RowIs(s, 5, "    Today is...  Sunday,  7 / 4 / 2027"));
  EXPECT_TRUE(ColorsAt(s, 5, 18, 22, kWhite, kBlack));
  // No old display file, so nothing is deleted and row 7 starts the rewrite.
  EXPECT_TRUE(RowIs(s, 7, "One moment please..."));
  EXPECT_TRUE(RowIs(s, 8, "Adding clear screen to file# 1 ..."));
}

TEST(BannerScreenTest, NoColorKeepsTheLayoutWithoutColours) {
  HolidayBoard board;
  PtyOptions options = board.Options("2026-12-22");
  options.env["NO_COLOR"] = "1";
  PtyRun run(options);
  ASSERT_EQ(0, run.WaitForExit()) << run.Screen().Dump();
  Snapshot s = run.Screen();
  EXPECT_TRUE(TextAt(s, 2, 1, " │  DAYVEX  Version " + std::string(kVersion)));
  EXPECT_TRUE(TextAt(s, 5, 5, "Today is...  Tuesday,"));
  EXPECT_TRUE(RowIs(s, 7, "One moment please..."));
  for (int row = 1; row <= 8; ++row) {
    EXPECT_TRUE(ColorsAt(s, row, 1, 80, kDefaultColor, kDefaultColor));
  }
  EXPECT_FALSE(std::regex_search(run.output(), std::regex("\x1b\\[[0-9;]*m")))
      << "no colour escape at all";
}

// A failing run: its error lines, its status, and the terminal left with
// the modes it had and the cursor visible.
struct ErrorCase {
  const char* name;
  bool ini;
  int status;
  int first_row;  // where the error lines start (the added line first)
  std::vector<std::string> lines;
};

class ErrorScreenTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ErrorScreenTest, LinesAndTheTerminalAsFound) {
  const ErrorCase& c = GetParam();
  // The database names a screen file that is not in the source directory.
  Board board({MakeRecord("Default screen", "DEFAULT.ANS", 4),
               MakeRecord("Winter Solstice", "XMAS.ANS", 1, 12, 22)},
              c.ini);
  PtyRun run(board.Options("2026-12-22"));
  ASSERT_EQ(c.status, run.WaitForExit()) << run.Screen().Dump();
  Snapshot s = run.Screen();
  // The line that says where and what to do comes first (over more than
  // one row, for it names the board's folder in full), then the design's.
  EXPECT_TRUE(TextAt(s, c.first_row, 1, "dayvex: /"));
  int first = c.first_row + 1;
  while (first < c.first_row + 4 && !RowIs(s, first, c.lines[0])) ++first;
  for (std::size_t i = 0; i < c.lines.size(); ++i) {
    EXPECT_TRUE(RowIs(s, first + static_cast<int>(i), c.lines[i]));
  }
  EXPECT_TRUE(TextAt(s, first + 2, 1, " " + std::to_string(c.status) + " "));
  EXPECT_TRUE(CursorAt(s, first + 4, 1));
  EXPECT_TRUE(s.cursor_visible);

  const termios before = run.initial_modes();
  const termios after = run.Modes();
  EXPECT_EQ(before.c_lflag, after.c_lflag);
  EXPECT_EQ(before.c_iflag, after.c_iflag);
  EXPECT_EQ(before.c_oflag, after.c_oflag);
  run.EchoAfterwards("$ ");
  EXPECT_TRUE(
      ColorsAt(run.Screen(), first + 4, 1, 2, kDefaultColor, kDefaultColor));
}

INSTANTIATE_TEST_SUITE_P(
    , ErrorScreenTest,
    ::testing::Values(
        ErrorCase{"NoIni",
                  false,
                  255,
                  1,
                  {"DayVex.ini does not exist.", "Error!!!!", " 255", "::"}},
        // After the banner: the 12-character field with its blanks.
        ErrorCase{"SourceScreenMissing",
                  true,
                  253,
                  7,
                  {"Your source file XMAS.ANS     does not exist.", "Error!!!!",
                   " 253", "::"}}),
    [](const ::testing::TestParamInfo<ErrorCase>& p) { return p.param.name; });

}  // namespace
}  // namespace dayvex::screen
