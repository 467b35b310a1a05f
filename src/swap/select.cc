// Today's screen selection: holiday matches first, else the default screen,
// a random pick or the rotation chosen by SEQUENCE.
#include "swap/select.h"

#include <algorithm>
#include <cmath>

#include "base/error.h"

namespace dayvex {
namespace {

ScreenEntry EntryOf(const HolidayOccurrence& o) {
  return {o.name, o.screenFile, o.off};
}

// Pool index 1..pool_count of the random value r in [0, 1).
int RandomPick(float r, int pool_count) {
  // In double so that r just below 1 cannot round up to pool_count + 1.
  int p = static_cast<int>(std::floor(static_cast<double>(r) * pool_count));
  return std::clamp(p, 0, pool_count - 1) + 1;
}

std::vector<ScreenEntry> RandomScreens(const YearTables& year, int targets,
                                       Random& random, uint32_t seed) {
  random.Seed(seed);
  const int pool_count = static_cast<int>(year.pool.size());
  const int count = std::min(targets, pool_count);
  std::vector<ScreenEntry> screens;
  int previous = 0;
  for (int i = 1; i <= count; ++i) {
    int p = RandomPick(random.Next(), pool_count);
    // Only the pick just before is avoided, so picks 1 and 3 may be equal.
    // With a pool of one the count is capped at one, so this never spins.
    while (i > 1 && p == previous) p = RandomPick(random.Next(), pool_count);
    previous = p;
    screens.push_back(year.pool[static_cast<std::size_t>(p - 1)]);
  }
  return screens;
}

// The pool index of a rotation position: the position rounded to the nearest
// whole number, halves to the even one, kept within the pool. (Written out
// rather than with lrint, the one function dayvex took from libm.)
int RotationIndex(float last, int pool_count) {
  const double x = static_cast<double>(last);
  if (!(x >= 1)) return 1;  // NaN too
  if (x >= pool_count) return pool_count;
  int whole = static_cast<int>(x);  // x >= 1: the integer part is the floor
  const double fraction = x - whole;
  if (fraction > 0.5 || (fraction == 0.5 && whole % 2 == 1)) ++whole;
  return std::clamp(whole, 1, pool_count);
}

// The rotation: the next screens after position `last`. The position of
// the last screen picked is the one to save; none when nothing was picked.
std::vector<ScreenEntry> RotationScreens(const YearTables& year, int targets,
                                         float last,
                                         std::optional<float>& saved) {
  const int pool_count = static_cast<int>(year.pool.size());
  const int count = std::min(targets, pool_count);
  // A position that is not a number (or below 1) starts from 1.
  if (!(last >= 1)) last = 1;
  if (last > static_cast<float>(pool_count)) {
    last = static_cast<float>(pool_count);
  }
  std::vector<ScreenEntry> screens;
  for (int i = 1; i <= count; ++i) {
    // Which pool entries this slot's search has looked at: once every one
    // has been seen switched off with 1, a full turn is done.
    std::vector<bool> seen(static_cast<std::size_t>(pool_count) + 1, false);
    int unseen = pool_count;
    bool picked = false;
    float position = last;
    while (unseen > 0) {
      position += 1;
      if (position > static_cast<float>(pool_count)) position = 1;
      const int index = RotationIndex(position, pool_count);
      if (!seen[static_cast<std::size_t>(index)]) {
        seen[static_cast<std::size_t>(index)] = true;
        --unseen;
      }
      const ScreenEntry& entry = year.pool[static_cast<std::size_t>(index - 1)];
      // Only 1 is passed over; other non-zero values are skipped later by
      // the installation.
      if (entry.off == 1) continue;
      screens.push_back(entry);
      picked = true;
      break;
    }
    if (!picked) break;
    last = position;
    saved = last;
  }
  return screens;
}

}  // namespace

Selection SelectTodayScreens(const SelectionInput& input,
                             const Settings& settings, Random& random,
                             uint32_t seed) {
  Selection result;
  for (const HolidayOccurrence& o : input.year.occurrences) {
    if (o.month != input.today.month || o.day != input.today.day ||
        o.off != 0) {
      continue;
    }
    ++result.match_count;
    if (result.matches.size() < kTodayScreensCapacity) {
      result.matches.push_back(EntryOf(o));
    }
  }
  const int targets = static_cast<int>(settings.targets.size());
  if (result.match_count > 0) {
    result.choice = Choice::kHoliday;
    const std::size_t count =
        std::min(result.matches.size(), static_cast<std::size_t>(targets));
    result.screens.assign(
        result.matches.begin(),
        result.matches.begin() + static_cast<std::ptrdiff_t>(count));
    return result;
  }

  switch (settings.sequence) {
    case Sequence::kRecord1: {
      const HolidayRecord& r = input.record1;
      result.choice = Choice::kRecord1;
      result.screens = {ScreenEntry{r.name, r.screenFile, r.off}};
      return result;
    }
    case Sequence::kRandom:
      result.choice = Choice::kRandom;
      result.screens = RandomScreens(input.year, targets, random, seed);
      return result;
    case Sequence::kRotation:
      result.choice = Choice::kRotation;
      result.screens =
          RotationScreens(input.year, targets, settings.LAST, result.last);
      return result;
    case Sequence::kInvalid:
      break;
  }
  throw Error(ErrorCode::kSequenceInvalid,
              settings.config_path +
                  ": SEQUENCE=" + BareNumberText(settings.SEQUENCE) +
                  " is none of the three ways to choose a day's default "
                  "screens");
}

}  // namespace dayvex
