// Today's screen selection: today's holidays, or default screens by SEQUENCE.
#ifndef DAYVEX_SWAP_SELECT_H_
#define DAYVEX_SWAP_SELECT_H_

#include <cstdint>
#include <optional>
#include <vector>

#include "calendar/date.h"
#include "calendar/rules.h"
#include "config/config.h"
#include "holidaydb/record.h"
#include "platform/random.h"

namespace dayvex {

/// `TodayScreens` holds at most this many of today's holiday matches.
inline constexpr std::size_t kTodayScreensCapacity = 10;

/// What the selection reads besides the settings.
struct SelectionInput {
  const Today& today;
  const YearTables& year;        // occurrences and the default-screen pool
  const HolidayRecord& record1;  // the database's default screen
};

/// Why the day's screens were chosen: every screen of one day is chosen
/// for the same reason.
enum class Choice {
  kHoliday,   // holidays fall on the day (the first ones, up to the targets)
  kRecord1,   // no holiday, SEQUENCE=0: the database's first record
  kRandom,    // no holiday, SEQUENCE=1: random picks from the default screens
  kRotation,  // no holiday, SEQUENCE=2: the rotation's next default screens
};

/// What the selection chose.
struct Selection {
  Choice choice = Choice::kHoliday;
  /// The screens to install: screen i goes to target name i, and there are
  /// never more than the target names in use.
  std::vector<ScreenEntry> screens;
  /// Today's holiday matches in occurrence order: the first ten are kept,
  /// all are counted.
  std::vector<ScreenEntry> matches;
  int match_count = 0;
  /// In rotation mode, the position to save in DAYVEX.INI once the
  /// selection is done (the position of the last screen picked).
  std::optional<float> last;
};

/// Chooses today's screens: the holidays that fall today and are on, else
/// the default screens by SEQUENCE (the database's first record, random
/// picks from the pool with the generator seeded from `seed`, or the
/// rotation from `settings.LAST`), and says which in `choice`. Throws
/// kSequenceInvalid for a SEQUENCE other than 0, 1 or 2 on a day without a
/// holiday, before anything is touched. A rotation whose pool holds only
/// entries with `off` = 1 stops after one full turn and picks nothing more for
/// that slot.
Selection SelectTodayScreens(const SelectionInput& input,
                             const Settings& settings, Random& random,
                             uint32_t seed);

}  // namespace dayvex

#endif  // DAYVEX_SWAP_SELECT_H_
