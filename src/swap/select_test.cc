// Tests of today's screen selection: holiday matches, the database's default
// screen, random picks and the rotation with its saved position.
#include "swap/select.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace dayvex {
namespace {

// Exercises SelectTodayScreens with a fixture whose date is pinned to 25 November 1993. Small
// builders make holiday occurrences and screen pools, and the fixture owns the tables, record and
// settings that the selection reads by reference. A test fills the year's tables first, then calls
// the fixture's run method, which returns the chosen screens and keeps the whole Selection for
// checks on matches, choice and saved position. Each run uses a fresh generator, so random picks
// depend on the seed passed in and not on earlier runs.
HolidayOccurrence Occ(int16_t month, int16_t day, std::string name,
                      int16_t off = 0) {
  return {month, day, name, name + ".ANS", off};
}

// A pool whose entry k (from 1) is named "Pk" and switched by offs[k - 1].
std::vector<ScreenEntry> Pool(std::vector<int16_t> offs) {
  std::vector<ScreenEntry> pool;
  for (std::size_t k = 0; k < offs.size(); ++k) {
    std::string name = "P" + std::to_string(k + 1);
    pool.push_back({name, name + ".ANS", offs[k]});
  }
  return pool;
}

std::vector<std::string> Names(const std::vector<ScreenEntry>& screens) {
  std::vector<std::string> names;
  for (const ScreenEntry& s : screens) names.push_back(s.name);
  return names;
}

// One selection on 25 November with `targets` target names.
struct Pick {
  Today today = MakeToday(1993, 11, 25);
  YearTables year;
  HolidayRecord record1;
  Settings settings;
  Selection result;

  // Both forms of SEQUENCE are set together: the selection switches on `sequence`, while the error
  // text quotes the raw `SEQUENCE`.
  explicit Pick(int targets, float sequence = 0, float last = 0) {
    settings.targets.assign(static_cast<std::size_t>(targets), "T");
    settings.SEQUENCE = sequence;
    settings.sequence = SequenceOf(sequence);
    settings.LAST = last;
    // The trailing space and the non-zero off are deliberate test values: they would show up any
    // trimming or filtering on the way to the result.
    record1.name = "Default";
    record1.screenFile = "DEFAULT.ANS ";
    record1.off = 3;
  }

  // When the selection throws, the assignment to `result` never happens, so a new fixture still
  // holds a default Selection with no saved position.
  std::vector<ScreenEntry> Run(uint32_t seed = 1) {
    Random random;
    result = SelectTodayScreens(SelectionInput{today, year, record1}, settings,
                                random, seed);
    return result.screens;
  }
};

TEST(SelectTest, HolidayMatchesInTableOrder) {
  // `screens` lists all expected matches and `screen_count` how many of them are installed, so
  // with one target four names go with a count of 1.
  struct Case {
    int targets;
    std::vector<HolidayOccurrence> occurrences;
    std::vector<std::string> screens;
    int screen_count;
    const char* why;
  };
  const Case cases[] = {
      {3,
       {Occ(11, 25, "A"), Occ(12, 25, "X"), Occ(11, 25, "B")},
       {"A", "B"},
       2,
       "two matches and three targets: two screens, in table order"},
      {1,
       {Occ(11, 25, "A"), Occ(11, 25, "B"), Occ(11, 25, "C"), Occ(11, 25, "D")},
       {"A", "B", "C", "D"},
       1,
       "one target: only the first match is installed"},
      {2,
       {Occ(11, 25, "Off", 1), Occ(11, 25, "On"), Occ(11, 25, "Off2", -1)},
       {"On"},
       1,
       "a switched-off holiday is no match"},
      {3,
       {Occ(11, 26, "A"), Occ(10, 25, "B")},
       {"Default"},
       1,
       "month and day must both match; otherwise record 1 (SEQUENCE 0)"},
      {2,
       {Occ(11, 25, "Off", 1)},
       {"Default"},
       1,
       "the only holiday is off: the default selection runs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Pick s(c.targets);
    s.year.occurrences = c.occurrences;
    std::vector<ScreenEntry> screens = s.Run();
    EXPECT_EQ(static_cast<std::size_t>(c.screen_count), screens.size());
    std::vector<std::string> expected = c.screens;
    // Cuts the expected names to the number installed, for example {A, B, C, D} to {A} for one
    // target. The count itself has been checked just above.
    expected.resize(screens.size());
    EXPECT_EQ(expected, Names(screens));
    // In the default cases `screens` names record 1, which is not a match, so the list is compared
    // with `matches` only when a holiday was found.
    if (s.result.match_count > 0) {
      EXPECT_EQ(c.screens, Names(s.result.matches));
    }
  }
}

TEST(SelectTest, HolidayCopiesAllThreeFieldsAndIgnoresSequence) {
  // SEQUENCE 7 would throw if the default selection were reached. A holiday returns before that
  // switch, so the run succeeds.
  Pick s(3, /*sequence=*/7, /*last=*/4);
  s.year.occurrences = {{11, 25, "Thanksgiving Day      ", "TURKEY.ANS  ", 0}};
  s.year.pool = Pool({0, 0});
  std::vector<ScreenEntry> screens = s.Run();
  ASSERT_EQ(1u, screens.size());
  EXPECT_EQ((ScreenEntry{"Thanksgiving Day      ", "TURKEY.ANS  ", 0}),
            screens[0]);
  EXPECT_FALSE(s.result.last.has_value()) << "a holiday saves no position";
}

// The selection says why it chose: a holiday whatever SEQUENCE says, else
// the default screens SEQUENCE names; a pool with nothing to give still
// says which rule ran.
TEST(SelectTest, SaysWhyTheScreensWereChosen) {
  struct Case {
    float sequence;
    bool holiday;
    std::size_t pool;
    Choice choice;
  };
  const Case cases[] = {
      {7, true, 2, Choice::kHoliday}, {0, false, 2, Choice::kRecord1},
      {1, false, 2, Choice::kRandom}, {2, false, 2, Choice::kRotation},
      {1, false, 0, Choice::kRandom}, {2, false, 0, Choice::kRotation},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.choice));
    Pick s(2, c.sequence);
    if (c.holiday) s.year.occurrences = {Occ(11, 25, "H")};
    // The parentheses give `c.pool` zeros. For 0 the pool is empty, the pick loops run no turn,
    // and the choice must still be set.
    s.year.pool = Pool(std::vector<int16_t>(c.pool, 0));
    s.Run();
    EXPECT_EQ(c.choice, s.result.choice);
  }
}

// The counter rises before the capacity is tested, so 12 occurrences give a count of 12 but 10
// kept matches, and three targets take the first 3 of those.
TEST(SelectTest, KeepsTheFirstTenOfMoreMatches) {
  Pick s(3);
  for (int k = 1; k <= 12; ++k) {
    s.year.occurrences.push_back(Occ(11, 25, "H" + std::to_string(k)));
  }
  std::vector<ScreenEntry> screens = s.Run();
  ASSERT_EQ(kTodayScreensCapacity, s.result.matches.size());
  EXPECT_EQ("H10", s.result.matches.back().name);
  EXPECT_EQ(12, s.result.match_count);
  EXPECT_EQ((std::vector<std::string>{"H1", "H2", "H3"}), Names(screens));
}

TEST(SelectTest, SequenceZeroInstallsRecordOneOnTargetOne) {
  Pick s(3);
  s.year.pool = Pool({0, 0, 0});
  std::vector<ScreenEntry> screens = s.Run();
  ASSERT_EQ(1u, screens.size());
  EXPECT_EQ((ScreenEntry{"Default", "DEFAULT.ANS ", 3}), screens[0])
      << "name, screen file and off copied as they stand";
}

TEST(SelectTest, OtherSequenceValuesAreRefused) {
  // A conversion that truncated would turn 0.5, 1.5 and 2.0001 into the valid 0, 1 and 2. NAN
  // compares equal to nothing, so it must be refused too.
  for (float sequence : {3.0f, -1.0f, 0.5f, 1.5f, 2.0001f, NAN}) {
    SCOPED_TRACE(sequence);
    Pick s(2, sequence, 3);
    s.year.pool = Pool({0, 0, 0, 0});
    try {
      s.Run();
      // This records a failure without throwing, so the handler below does not catch it and the
      // remaining values are still tried.
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(ErrorCode::kSequenceInvalid, e.code());
    }
    EXPECT_FALSE(s.result.last.has_value());
  }
}

TEST(SelectTest, RandomPicksAreUniformAndRepeatableFromTheSeed) {
  constexpr int kRuns = 10000;
  constexpr int kPool = 5;
  std::map<std::string, int> counts;
  // Each seed contributes only its first draw, so this checks the spread across seeds, not along
  // one generator's stream.
  for (uint32_t seed = 1; seed <= kRuns; ++seed) {
    Pick s(1, 1);
    s.year.pool = Pool(std::vector<int16_t>(kPool, 0));
    std::vector<ScreenEntry> screens = s.Run(seed);
    ASSERT_EQ(1u, screens.size());
    ++counts[screens[0].name];
  }
  // The map holds only names that were picked at least once. Without this check, an entry never
  // picked would go unnoticed by the loop below.
  ASSERT_EQ(static_cast<std::size_t>(kPool), counts.size());
  for (const auto& [name, n] : counts) {
    // The expected count is 10000 / 5 = 2000 with a tolerance of 200, so 1800 to 2200 passes.
    EXPECT_NEAR(kRuns / kPool, n, kRuns / kPool / 10) << name;
  }

  Pick a(3, 1), b(3, 1);
  a.year.pool = b.year.pool = Pool({0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(Names(a.Run(42)), Names(b.Run(42)));
}

TEST(SelectTest, RandomRedrawsOnlyAgainstThePickBefore) {
  // One seed need not show picks 1 and 3 equal, so the flag gathers the result over all 500.
  bool first_equals_third = false;
  for (uint32_t seed = 1; seed <= 500; ++seed) {
    Pick s(3, 1);
    s.year.pool = Pool({0, 0, 0});
    std::vector<std::string> picks = Names(s.Run(seed));
    ASSERT_EQ(3u, picks.size());
    EXPECT_NE(picks[0], picks[1]);
    EXPECT_NE(picks[1], picks[2]);
    first_equals_third |= picks[0] == picks[2];
  }
  EXPECT_TRUE(first_equals_third) << "picks 1 and 3 may be equal";

  // A pool of two with three targets: the picks must alternate.
  Pick s(3, 1);
  s.year.pool = Pool({0, 0});
  std::vector<std::string> picks = Names(s.Run(7));
  ASSERT_EQ(2u, picks.size());
  EXPECT_NE(picks[0], picks[1]);
}

TEST(SelectTest, RandomCountIsCappedByThePool) {
  struct Case {
    std::vector<int16_t> offs;
    int screen_count;
  };
  // The elements are spelled as Case because a range-for over a braced list must deduce their
  // type.
  for (const Case& c :
       {Case{{}, 0}, Case{{1}, 1}, Case{{0, 0}, 2}, Case{{0, 0, 0, 0}, 3}}) {
    Pick s(3, 1);
    s.year.pool = Pool(c.offs);
    std::vector<ScreenEntry> screens = s.Run(3);
    EXPECT_EQ(static_cast<std::size_t>(c.screen_count), screens.size());
  }
  // Random mode does not look at off: a pool of one switched-off entry is
  // still picked (the installation skips it).
  Pick s(1, 1);
  // With one entry the clamp leaves only index 1, so the pick is P1 whatever the seed draws.
  s.year.pool = Pool({1});
  EXPECT_EQ(std::vector<std::string>{"P1"}, Names(s.Run()));
}

TEST(SelectTest, Rotation) {
  struct Case {
    std::vector<int16_t> offs;
    float last;
    int targets;
    std::vector<std::string> picks;
    std::optional<float> saved;
    const char* why;
  };
  // The position moves on by 1 before each look, and what is saved is the position, not the
  // rounded index: LAST 2.5 gives 3.5, which picks entry 4 but saves 3.5. In the last case, 1.5
  // over three switched-off entries visits 2.5 (entry 2), wraps to 1, then passes 2 again and
  // reaches 3. Only then has every entry been seen, so counting three steps would stop too early.
  const Case cases[] = {
      {{0, 0, 0, 0, 0}, 0, 1, {"P2"}, 2, "LAST absent: starts from 1"},
      {{0, 0, 0, 0, 0}, 5, 1, {"P1"}, 1, "wraps to 1 after the pool"},
      {{0, 0, 0, 0, 0}, 9, 1, {"P1"}, 1, "LAST beyond the pool is cut"},
      {{0, 0, 0, 0, 0}, -4, 1, {"P2"}, 2, "negative LAST is raised to 1"},
      {{0, 0, 1, 0}, 2, 1, {"P4"}, 4, "off = 1 is passed over"},
      {{0, 2, 0}, 1, 1, {"P2"}, 2, "off other than 1 is accepted"},
      {{0, -1, 0}, 1, 1, {"P2"}, 2, "negative off is accepted"},
      {{0, 0, 0, 0, 0},
       1,
       2,
       {"P2", "P3"},
       3,
       "two picks: the second position is saved"},
      {{1, 0, 0}, 3, 2, {"P2", "P3"}, 3, "skip across the wrap"},
      {{0, 0, 0}, 2, 3, {"P3", "P1", "P2"}, 2, "a whole turn"},
      {{0, 0}, 1, 3, {"P2", "P1"}, 1, "count cut to the pool"},
      {{0, 0, 0, 0, 0}, 2.5f, 1, {"P4"}, 3.5f, "3.5 rounds to even: 4"},
      {{0, 0, 0, 0, 0}, 1.5f, 1, {"P2"}, 2.5f, "2.5 rounds to even: 2"},
      {{0, 0, 0, 0, 0}, 4.5f, 1, {"P1"}, 1, "5.5 is beyond 5: wraps"},
      {{}, 3, 2, {}, std::nullopt, "empty pool: nothing, LAST not saved"},
      {{1, 1, 1}, 1, 2, {}, std::nullopt, "all off: stops after one full turn"},
      {{1, 1, 1}, 1.5f, 1, {}, std::nullopt, "all off, fractional position"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Pick s(c.targets, 2, c.last);
    s.year.pool = Pool(c.offs);
    std::vector<ScreenEntry> screens = s.Run();
    EXPECT_EQ(c.picks, Names(screens));
    // Exact comparison works because whole and half positions are exact in a float. An empty
    // optional equals only another empty one, so a position saved without a pick would fail.
    EXPECT_EQ(c.saved, s.result.last)
        << "the position of the last pick is saved once";
  }
}

}  // namespace
}  // namespace dayvex
