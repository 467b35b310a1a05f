// The calendar: the year's plan from the selection (holidays, collisions,
// the rotation's forecast across the new year) and the grid's exact text.
#include "dbtool/calendar.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "config/config.h"
#include "platform/dos_name.h"
#include "testing/test_support.h"

namespace dayvex {
namespace {

using dayvex::testing::IniText;
using dayvex::testing::MakeRecord;
using ::testing::HasSubstr;

// Two default screens and one switched off, a holiday in February, two
// holidays on 5 March, a switched-off one on 6 March.
std::vector<HolidayRecord> SmallTable() {
  // The order matters: element 0 is the record that SEQUENCE=0 installs, and two holidays of one
  // date go to the targets in table order. The trailing 1 switches a record off.
  std::vector<HolidayRecord> table = {
      MakeRecord("Default one", "D1.ANS", kDefaultScreen),
      MakeRecord("Default two", "D2.ASC", kDefaultScreen),
      MakeRecord("Resting", "D3.ANS", kDefaultScreen, 0, 0, 0, 0, 1),
      MakeRecord("Pancake day", "FEB.ANS", kFixedDate, 2, 10),
      MakeRecord("Clash one", "C1.ANS", kFixedDate, 3, 5),
      MakeRecord("Clash two", "C2.ANS", kFixedDate, 3, 5),
      MakeRecord("Sleeping", "OFF.ANS", kFixedDate, 3, 6, 0, 0, 1),
  };
  // Record 1's month carries the number of records, 7 here; it is set from the finished table so
  // that added rows are counted.
  table[0].month = static_cast<int16_t>(table.size());
  return table;
}

Settings SmallSettings(const std::string& targets, const std::string& sequence,
                       const std::string& last = "0") {
  std::vector<std::string> lines = {"SOURCEPATH=ART", "TARGETPATH=SHOW"};
  std::size_t start = 0;
  // Three TARGETFILE lines are written whatever `targets` holds. For "ONE,TWO", start moves from 0
  // to 4 and then to 8, one past the length of 7, so the third name is empty.
  for (int i = 1; i <= 3; ++i) {
    std::size_t comma = targets.find(',', start);
    // The check keeps substr from being called with a start past the end, where it throws. With no
    // comma left, comma is npos and the count reaches to the end.
    std::string name = start <= targets.size()
                           ? targets.substr(start, comma - start)
                           : std::string();
    start = comma == std::string::npos ? targets.size() + 1 : comma + 1;
    lines.push_back("TARGETFILE" + std::to_string(i) + "=" + name);
  }
  for (std::string line : {"ARCHIVE=", "ANSI=.ANS", "ASCII=.ASC"}) {
    lines.push_back(line);
  }
  // Passed as text so that a test can give a value the selection rejects, such as 7.
  lines.push_back("SEQUENCE=" + sequence);
  lines.push_back("LAST=" + last);
  return ParseSettings(IniText(lines));
}

std::string Text(const CalendarPlan& plan, CalendarOptions options = {}) {
  return PlainText(FormatCalendar(plan, options));
}

// One target, the rotation from 1 January: D2 and D1 take turns (D3 is
// switched off and passed over), the holiday of 10 February breaks in without
// moving the rotation, 5 March installs the first of its two holidays.
TEST(CalendarTest, SmallBoardYearTextIsExact) {
  // Starting on 1 January leaves no day of the year outside the forecast. The first run takes D2;
  // the next passes over D3 and wraps round to D1.
  const CalendarPlan plan =
      PlanYear(SmallSettings("ONE", "2"), SmallTable(), 2027, {2027, 1, 1});
  // Marks are given out in reading order, and two months a row put 10 February (C) above 5 March
  // (D). 9 February is B and 11 February A, so the turns carry on across the holiday; likewise 4
  // March is B and 6 March A.
  EXPECT_EQ(R"(                          2027

          January                      February
Su  Mo  Tu  We  Th  Fr  Sa    Su  Mo  Tu  We  Th  Fr  Sa
                     1A  2B        1B  2A  3B  4A  5B  6A
 3A  4B  5A  6B  7A  8B  9A    7B  8A  9B 10C 11A 12B 13A
10B 11A 12B 13A 14B 15A 16B   14B 15A 16B 17A 18B 19A 20B
17A 18B 19A 20B 21A 22B 23A   21A 22B 23A 24B 25A 26B 27A
24B 25A 26B 27A 28B 29A 30B   28B
31A

           March                         April
Su  Mo  Tu  We  Th  Fr  Sa    Su  Mo  Tu  We  Th  Fr  Sa
     1A  2B  3A  4B  5D  6A                    1A  2B  3A
 7B  8A  9B 10A 11B 12A 13B    4B  5A  6B  7A  8B  9A 10B
14A 15B 16A 17B 18A 19B 20A   11A 12B 13A 14B 15A 16B 17A
21B 22A 23B 24A 25B 26A 27B   18B 19A 20B 21A 22B 23A 24B
28A 29B 30A 31B               25A 26B 27A 28B 29A 30B

            May                          June
Su  Mo  Tu  We  Th  Fr  Sa    Su  Mo  Tu  We  Th  Fr  Sa
                         1A            1B  2A  3B  4A  5B
 2B  3A  4B  5A  6B  7A  8B    6A  7B  8A  9B 10A 11B 12A
 9A 10B 11A 12B 13A 14B 15A   13B 14A 15B 16A 17B 18A 19B
16B 17A 18B 19A 20B 21A 22B   20A 21B 22A 23B 24A 25B 26A
23A 24B 25A 26B 27A 28B 29A   27B 28A 29B 30A
30B 31A

           July                         August
Su  Mo  Tu  We  Th  Fr  Sa    Su  Mo  Tu  We  Th  Fr  Sa
                 1B  2A  3B    1A  2B  3A  4B  5A  6B  7A
 4A  5B  6A  7B  8A  9B 10A    8B  9A 10B 11A 12B 13A 14B
11B 12A 13B 14A 15B 16A 17B   15A 16B 17A 18B 19A 20B 21A
18A 19B 20A 21B 22A 23B 24A   22B 23A 24B 25A 26B 27A 28B
25B 26A 27B 28A 29B 30A 31B   29A 30B 31A

         September                      October
Su  Mo  Tu  We  Th  Fr  Sa    Su  Mo  Tu  We  Th  Fr  Sa
             1B  2A  3B  4A                        1B  2A
 5B  6A  7B  8A  9B 10A 11B    3B  4A  5B  6A  7B  8A  9B
12A 13B 14A 15B 16A 17B 18A   10A 11B 12A 13B 14A 15B 16A
19B 20A 21B 22A 23B 24A 25B   17B 18A 19B 20A 21B 22A 23B
26A 27B 28A 29B 30A           24A 25B 26A 27B 28A 29B 30A
                              31B

         November                      December
Su  Mo  Tu  We  Th  Fr  Sa    Su  Mo  Tu  We  Th  Fr  Sa
     1A  2B  3A  4B  5A  6B                1A  2B  3A  4B
 7A  8B  9A 10B 11A 12B 13A    5A  6B  7A  8B  9A 10B 11A
14B 15A 16B 17A 18B 19A 20B   12B 13A 14B 15A 16B 17A 18B
21A 22B 23A 24B 25A 26B 27A   19A 20B 21A 22B 23A 24B 25A
28B 29A 30B                   26B 27A 28B 29A 30B 31A

Target 1 (ONE) of 1; weeks start on Sunday.
  A  D2.ASC       Default two
  B  D1.ANS       Default one
  C  FEB.ANS      Pancake day
  D  C1.ANS       Clash one
Days without a holiday: SEQUENCE=2, the rotation's forecast: one run a day from
  2027-01-01, starting at LAST=0.

Collisions: 1 day(s) with more than one holiday, for 1 target(s)
  2027-03-05  ONE: Clash one (C1.ANS); not installed: Clash two (C2.ANS)
)",
            Text(plan));
}

// One year grid and lines expected in it. The year is 2027 for all rows; `today` decides which of
// its days the rotation forecast reaches.
struct GridCase {
  const char* why;
  const char* targets;
  const char* sequence;
  const char* last;
  CivilDate today;
  // Target index 1 means the second target, and width 87 gives three months a row.
  CalendarOptions options;
  std::vector<std::string> lines;  // each must be a whole line of the text
};

// Marks follow the reading order of the grid, line by line across three months, not the dates.
// When the forecast starts on 4 March, the first week line gives 4 March A, 5 March B and 6 March
// C; 10 February is on the next line and gets D. In the row for SEQUENCE=7, where plain days take
// no letter, 5 March is A and 10 February B for the same reason.
const GridCase kGridCases[] = {
    {"weeks from Monday: 1 January 2027 is a Friday",
     "ONE",
     "2",
     "0",
     {2027, 1, 1},
     {0, true, 87},
     {"Mo  Tu  We  Th  Fr  Sa  Su    Mo  Tu  We  Th  Fr  Sa  Su    Mo  Tu  We  "
      "Th  Fr  Sa  Su",
      "                 1A  2B  3A    1B  2A  3B  4A  5B  6A  7B    1A  2B  3A "
      " 4B  5C  6A  7B",
      "25A 26B 27A 28B 29A 30B 31A                                 29B 30A 31B",
      "Target 1 (ONE) of 1; weeks start on Monday."}},
    {"SEQUENCE=0: every plain day gets record 1",
     "ONE",
     "0",
     "0",
     {2027, 1, 1},
     {0, false, 87},
     {"                     1A  2A        1A  2A  3A  4A  5A  6A        1A  2A "
      " 3A  4A  5B  6A",
      "  A  D1.ANS       Default one",
      "Days without a holiday: SEQUENCE=0 installs the database's first "
      "record."}},
    {"SEQUENCE=1: random from the pool, holidays still fixed",
     "ONE",
     "1",
     "0",
     {2027, 1, 1},
     {0, false, 87},
     {" 3?  4?  5?  6?  7?  8?  9?    7?  8?  9? 10B 11? 12? 13?    7?  8?  9? "
      "10? 11? 12? 13?",
      "  ?  random from the pool",
      "Days without a holiday: SEQUENCE=1, random from the pool of 3 default "
      "screen(s):",
      "  D1.ANS D2.ASC D3.ANS"}},
    {"a SEQUENCE dayvex rejects stops every plain day, not holidays",
     "ONE",
     "7",
     "0",
     {2027, 1, 1},
     {0, false, 87},
     {"                     1!  2!        1!  2!  3!  4!  5!  6!        1!  2! "
      " 3!  4!  5A  6!",
      " 3!  4!  5!  6!  7!  8!  9!    7!  8!  9! 10B 11! 12! 13!    7!  8!  9! "
      "10! 11! 12! 13!",
      "  !  dayvex would stop with an error",
      "Days without a holiday: SEQUENCE=7 is not 0, 1 or 2: dayvex stops "
      "with error"}},
    {"a year before today: the rotation's positions are unknown",
     "ONE",
     "2",
     "0",
     {2028, 6, 1},
     {0, false, 87},
     {" 3.  4.  5.  6.  7.  8.  9.    7.  8.  9. 10B 11. 12. 13.    7.  8.  9. "
      "10. 11. 12. 13.",
      "  .  the rotation's position on this day is not known"}},
    {"the forecast starts today: earlier days unknown, LAST taken from then",
     "ONE",
     "2",
     "1",
     {2027, 3, 4},
     {0, false, 87},
     {"                     1.  2.        1.  2.  3.  4.  5.  6.        1.  2. "
      " 3.  4A  5B  6C",
      " 3.  4.  5.  6.  7.  8.  9.    7.  8.  9. 10D 11. 12. 13.    7A  8C  9A "
      "10C 11A 12C 13A",
      "  A  D2.ASC       Default two", "  C  D1.ANS       Default one",
      "  2027-03-04, starting at LAST=1."}},
    {"the forecast carries over the new year: 31 December 2026 takes D2",
     "ONE",
     "2",
     "0",
     {2026, 12, 31},
     {0, false, 87},
     {"                     1A  2B        1B  2A  3B  4A  5B  6A        1A  2B "
      " 3A  4B  5C  6A",
      "  A  D1.ANS       Default one", "  2026-12-31, starting at LAST=0."}},
    {"target 2 gets each run's second pick and the second holiday",
     "ONE,TWO",
     "2",
     "0",
     {2027, 1, 1},
     {1, false, 87},
     {"                     1A  2A        1A  2A  3A  4A  5A  6A        1A  2A "
      " 3A  4A  5B  6A",
      "  A  D1.ANS       Default one", "  B  C2.ANS       Clash two",
      "  2027-03-05  ONE: Clash one (C1.ANS), TWO: Clash two (C2.ANS)"}},
};

TEST(CalendarTest, GridLines) {
  // In the two-target row each rotation run uses both default screens that are on, D2 and then D1,
  // so target 2 gets D1 on the plain days and one mark covers them.
  for (const GridCase& c : kGridCases) {
    SCOPED_TRACE(c.why);
    const CalendarPlan plan =
        PlanYear(SmallSettings(c.targets, c.sequence, c.last), SmallTable(),
                 2027, c.today);
    // A line break in front lets the first line be matched as a whole line, like the others.
    const std::string text = "\n" + Text(plan, c.options);
    for (const std::string& line : c.lines) {
      EXPECT_THAT(text, HasSubstr("\n" + line + "\n")) << text;
    }
  }
}

// The terminal sees colour only on holidays: yellow on a day whose
// holidays all fit, light red where some fall off.
TEST(CalendarTest, HolidaysAreColoured) {
  const CalendarPlan plan =
      PlanYear(SmallSettings("ONE", "2"), SmallTable(), 2027, {2027, 1, 1});
  // Keyed by text, so equal pieces fall together; a further coloured piece, in the legend say,
  // would add a key and fail the comparison.
  std::map<std::string, Color> colored;
  for (const StyledLine& line : FormatCalendar(plan, {})) {
    for (const StyledText& piece : line) {
      if (piece.colored) colored[piece.text] = piece.color;
    }
  }
  // 10 February has one holiday for one target and is yellow; 5 March has two, so one is left out
  // and the day is light red.
  EXPECT_EQ((std::map<std::string, Color>{{"10C", Color::kYellow},
                                          {" 5D", Color::kLightRed}}),
            colored);
}

// As many months a row as the terminal takes, a blank between days always,
// and no line wider than the terminal (80 columns: two months a row).
TEST(CalendarTest, GridFitsTheTerminal) {
  const CalendarPlan plan =
      PlanYear(SmallSettings("ONE", "2"), SmallTable(), 2027, {2027, 1, 1});
  // A month is 27 columns wide: seven days of three characters and six blanks. With three blanks
  // between months, two need 27 + 3 + 27 = 57 and three need 87, so the widths include the values
  // on either side of both limits.
  const std::pair<std::size_t, std::size_t> kWidths[] = {
      {40, 1}, {56, 1}, {57, 2}, {80, 2}, {86, 2}, {87, 3}, {200, 3}};
  for (auto [width, months] : kWidths) {
    SCOPED_TRACE(width);
    EXPECT_EQ(months, MonthsPerRow(width));
    const std::string text = Text(plan, {0, false, width});
    std::size_t titles = 0;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1) {
      const std::string line = text.substr(start, end - start);
      if (line.find("January") != std::string::npos) {
        titles = line.find("February") != std::string::npos
                     ? (line.find("March") != std::string::npos ? 3 : 2)
                     : 1;
      }
      // The grid ends where the legend starts (which wraps at 80 itself).
      if (line.starts_with("Target ")) break;
      // One month cannot be narrower than 27 columns, so that is the least limit whatever the
      // terminal.
      EXPECT_LE(line.size(), std::max<std::size_t>(width, 27)) << line;
    }
    EXPECT_EQ(months, titles);
    // The blank stays before a two-digit day, which with its mark fills the three characters.
    EXPECT_THAT(text, HasSubstr(" 8A  9B 10"));
  }
}

// What the plan says about a day beyond the grid: the installed screens, the
// holidays that fell off and the switched-off ones.
TEST(CalendarTest, PlanKeepsEveryHolidayOfTheDay) {
  const CalendarPlan plan =
      PlanYear(SmallSettings("ONE", "2"), SmallTable(), 2027, {2027, 1, 1});
  ASSERT_EQ(365u, plan.days.size());
  // Days count from 0: 31 + 28 days lie before 1 March, and 4 more lead to 5 March, index 63.
  const CalendarDay& clash = plan.days[31 + 28 + 4];
  EXPECT_EQ(3, clash.month);
  EXPECT_EQ(5, clash.day);
  ASSERT_EQ(2u, clash.holidays.size());
  ASSERT_EQ(1u, clash.installed.size());
  // One target takes one screen, the first in table order; the plan still lists both holidays.
  EXPECT_EQ(clash.holidays[0], clash.installed[0]);
  const CalendarDay& sleeping = plan.days[31 + 28 + 5];
  // A switched-off holiday does not make a holiday of the day: 6 March stays with the rotation and
  // the record is listed apart.
  EXPECT_EQ(DayKind::kRotation, sleeping.kind);
  ASSERT_EQ(1u, sleeping.switched_off.size());
  EXPECT_EQ("Sleeping",
            std::string(StripTrailingBlanks(sleeping.switched_off[0].name)));
  // 2028 is a leap year, so the plan has one day more.
  EXPECT_EQ(366u, PlanYear(SmallSettings("ONE", "2"), SmallTable(), 2028,
                           {2027, 1, 1})
                      .days.size());
}

}  // namespace
}  // namespace dayvex
