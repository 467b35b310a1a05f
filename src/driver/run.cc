// The main sequence.
#include "driver/run.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "calendar/date.h"
#include "calendar/rules.h"
#include "config/config.h"
#include "config/profile.h"
#include "driver/banner.h"
#include "holidaydb/holiday_db.h"
#include "listing/report.h"
#include "platform/dos_name.h"
#include "platform/run_lock.h"
#include "swap/plan.h"
#include "swap/select.h"

namespace dayvex {
namespace {

// How long an installation run waits for another one on the same board.
constexpr int kLockWaitSeconds = 60;

// A temporary file of an atomic write this much older than the lock is left
// over from a run that was killed or lost power: no write takes that long,
// and the lock keeps this board's other runs out meanwhile.
constexpr int64_t kStaleTemporaryAge = 10 * 60;

// Deletes what killed runs left behind in the directories this run writes:
// DAYVEX.INI's, the display files' and, with an archive, the screens'.
void RemoveStaleTemporaries(FileSystem& files, const Settings& settings,
                            int64_t lock_taken_at) {
  if (lock_taken_at <= kStaleTemporaryAge) return;
  std::vector<std::string> dirs = {".", settings.TARGETPATH};
  if (!settings.ARCHIVE.empty()) dirs.push_back(settings.SOURCEPATH);
  std::vector<std::string> done;
  for (const std::string& dir : dirs) {
    std::string path;
    try {
      path = files.Resolve(dir);
    } catch (const Error&) {
      continue;
    }
    if (std::find(done.begin(), done.end(), path) != done.end()) continue;
    done.push_back(path);
    files.RemoveStaleTemporaries(dir, lock_taken_at - kStaleTemporaryAge);
  }
}

}  // namespace

std::string InstallLogLine(const RunState& state, const InstallPlan& plan) {
  std::string line = "dayvex: installed " + IsoDate(state.today) + ":";
  for (int t = 0; t < state.settings.TargetCount; ++t) {
    line += std::string(t ? ";" : "") + " " +
            state.settings.TargetNames[static_cast<std::size_t>(t)] + " ";
    const InstallStep* copy = nullptr;
    for (const InstallStep& step : plan.steps) {
      if (step.kind == StepKind::kCopy && step.screen == t + 1) copy = &step;
    }
    const auto& screens = state.selection.screens;
    if (copy != nullptr) {
      line += std::string(StripTrailingBlanks(
                  screens[static_cast<std::size_t>(t)].screenFile)) +
              " as " + copy->path;
    } else if (static_cast<std::size_t>(t) < screens.size()) {
      line += "no screen (" +
              std::string(StripTrailingBlanks(
                  screens[static_cast<std::size_t>(t)].screenFile)) +
              " is switched off)";
    } else {
      line += "no screen";
    }
  }
  if (state.selection.last) {
    line += "; rotation LAST=" + NumberText(*state.selection.last) + " saved";
  }
  return line;
}

void RunProgram(RunMode mode, Platform& platform) {
  RunState state(platform);
  const bool listing = mode == RunMode::kList;
  const bool dry_run = mode == RunMode::kDryRun;

  // Installation runs change files; two of them on one board at once would
  // interleave their deletes, copies and rotation saves.
  std::optional<RunLock> lock;
  if (mode == RunMode::kInstall) {
    // No lock file is made where there is no board.
    if (!platform.files.HasData(kConfigFileName)) {
      throw Error(ErrorCode::kConfigMissing);
    }
    lock.emplace(platform.files, kLockFileName,
                 LockWaitSeconds(kLockWaitSeconds));
  }

  if (!dry_run) platform.console.ClearScreen();
  CivilDate date = platform.today();
  state.today = MakeToday(date.year, date.month, date.day);
  state.config = ReadConfigFile(platform.files);
  state.settings = ParseSettings(state.config.text());
  if (state.settings.profile.unknown_package) {
    platform.warn(UnknownPackageWarning(state.settings.profile));
  }
  if (lock) {
    RemoveStaleTemporaries(platform.files, state.settings, lock->taken_at());
  }
  state.holidays = LoadHolidayDatabase(platform.files);
  // An installation looks only at today's holidays.
  std::optional<MonthDay> only;
  if (!listing) {
    only = MonthDay{static_cast<int16_t>(state.today.month),
                    static_cast<int16_t>(state.today.day)};
  }
  state.year = BuildOccurrences(state.holidays, state.today.year, only);

  if (listing) {
    ListHolidays(state.year.occurrences, state.today.year, platform.console,
                 state.random, platform.open_printer);
    return;
  }
  SelectionInput input{state.today, state.year, state.holidays.front()};
  state.selection =
      SelectTodayScreens(input, state.settings, state.random, platform.seed());
  if (state.settings.SEQUENCE == 2 && !state.settings.has_last_line &&
      state.selection.last) {
    platform.warn(
        "dayvex: warning: SEQUENCE=2, but DAYVEX.INI has no LAST= line among "
        "its first 13: the rotation position is not saved and the same "
        "screens come every day");
  }
  // Settings that would write outside the board stop the run before the
  // rotation position or any display file changes.
  CheckBoardSettings(state.settings, platform.files, state.selection.screens);
  if (dry_run) {
    // What the run would do, and nothing done: no lock, no rotation save.
    InstallPlan plan = PlanCheckedInstallation(
        state.settings, state.selection.screens, platform.files);
    platform.console.Print("dayvex --dry-run: the installation of " +
                           IsoDate(state.today) + " (" + state.today.name +
                           "); nothing is changed.");
    platform.console.NewLine();
    if (state.selection.last) {
      platform.console.Print(
          "The run would save LAST=" + NumberText(*state.selection.last) + ".");
      platform.console.NewLine();
    }
    platform.console.Print("The run would:");
    platform.console.NewLine();
    for (const std::string& line : PlanLines(plan)) {
      platform.console.Print("  " + line);
      platform.console.NewLine();
    }
    return;
  }
  // The new rotation position is in place before any display file
  // changes, and also when the installation fails, so a board with a broken
  // screen moves on the next day. It is written now and goes to the disk
  // with the display files.
  std::unique_ptr<PendingLastPosition> save;
  if (state.selection.last) {
    save = BeginSaveLastPosition(platform.files, *state.selection.last,
                                 &state.config);
  }
  // Once, whether it succeeds or fails.
  const auto commit_save = [&] {
    if (!save) return;
    const std::unique_ptr<PendingLastPosition> pending = std::move(save);
    pending->Commit();
  };
  try {
    ShowBanner(platform.console, platform.speaker, state.today);
    // The settings passed CheckBoardSettings above.
    InstallPlan plan = PlanCheckedInstallation(
        state.settings, state.selection.screens, platform.files);
    CarryOutPlan(plan, platform.files, platform.console,
                 {save ? &save->file() : nullptr, commit_save});
    platform.console.Print(InstallLogLine(state, plan));
    platform.console.NewLine();
  } catch (...) {
    commit_save();  // an error of the save came first, and is the one shown
    throw;
  }
}

}  // namespace dayvex
