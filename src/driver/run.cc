// The main sequence.
#include "driver/run.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "calendar/date.h"
#include "calendar/lunar.h"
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

// " hidden by FILE, FILE" for a target whose screen another file hides.
std::string HiddenByText(const RunState& state, std::size_t target) {
  std::string text;
  for (const TargetSight& sight : state.sights) {
    if (sight.target != target) continue;
    for (const std::string& path : sight.Hiding()) {
      text += (text.empty() ? " hidden by " : ", ") +
              state.platform.files.MessagePath(path);
    }
  }
  return text;
}

// The plan of today's display files, with the moves of SIBLINGS=aside, and
// what callers will see once it is carried out (with `callers` false, only
// what hides today's screen: the dry run alone shows the rest); each file
// that hides today's screen is a warning.
InstallPlan PlanToday(RunState& state, const CheckedBoard& board,
                      bool callers) {
  InstallPlan plan = PlanInstallation(board, state.selection.screens);
  std::vector<std::string> warnings;
  PlanSiblings(board,
               HolidayTargets(state.selection, state.settings.targets.size()),
               plan, warnings);
  state.sights = callers ? SeeTargets(board, plan) : SeeWhatHides(board, plan);
  for (const std::string& text : warnings) {
    state.platform.warn("dayvex: warning: " + text);
  }
  return plan;
}

// Each file that hides today's screen is a warning; what callers see is
// said only by the dry run, so those lines are not built here.
void WarnOfHiddenScreens(const RunState& state) {
  std::vector<std::string> lines;
  for (const TargetSight& sight : state.sights) {
    AddHiddenLines(state.settings, sight, lines);
  }
  for (const std::string& line : lines) {
    state.platform.warn("dayvex: warning: " + line);
  }
}

}  // namespace

std::string InstallLogLine(const RunState& state, const CheckedBoard& board,
                           const InstallPlan& plan) {
  // Built in place, one append after another: the line is a few hundred
  // bytes at most, and every piece is one the run already holds.
  std::string line;
  line.reserve(256);
  line += "dayvex: installed ";
  line += IsoDate(state.today);
  line += ':';
  const std::vector<std::string>& targets = state.settings.targets;
  const std::vector<ScreenEntry>& screens = state.selection.screens;
  for (std::size_t t = 0; t < targets.size(); ++t) {
    if (t) line += ';';
    line += ' ';
    line += targets[t];
    line += ' ';
    const ReplaceDisplay* replace =
        plan.ReplacementFor(static_cast<int>(t + 1));
    if (replace != nullptr) {
      // The display file as it is on disk, not as DAYVEX.INI composed it:
      // as the board check resolved it, the name the run wrote it under.
      const bool ascii = replace->path != board.Display(t, false).name;
      line += StripTrailingBlanks(screens[t].screenFile);
      line += " as ";
      line += board.Display(t, ascii).path;
      line += HiddenByText(state, t);
    } else if (t < screens.size()) {
      line += "no screen (";
      line += StripTrailingBlanks(screens[t].screenFile);
      line += " is switched off)";
    } else {
      line += "no screen";
    }
  }
  if (state.selection.last) {
    line += "; rotation LAST=";
    line += NumberText(*state.selection.last);
    line += " saved";
  }
  return line;
}

namespace {

// Installation runs change files; two of them on one board at once would
// interleave their deletes, copies and rotation saves. No lock is taken
// where there is no board.
std::optional<RunLock> LockBoard(RunMode mode, FileSystem& files) {
  if (mode != RunMode::kInstall) return std::nullopt;
  if (!files.HasData(kConfigFileName)) ThrowConfigMissing(files);
  return std::optional<RunLock>(std::in_place, files, kLockFileName,
                                LockWaitSeconds(kLockWaitSeconds));
}

// Today, DAYVEX.INI, DAYVEX.DAT and the dates of this year (of today alone
// for an installation).
void LoadBoard(RunState& state, bool listing, const RunLock* lock) {
  Platform& platform = state.platform;
  CivilDate date = platform.today();
  state.today = MakeToday(date.year, date.month, date.day);
  state.config = ReadConfigFile(platform.files);
  state.settings = ParseSettings(state.config.text(), state.config.path);
  if (state.settings.profile.unknown_package) {
    platform.warn(UnknownPackageWarning(state.settings.profile));
  }
  for (const std::string& line : ProfileRunWarnings(state.settings.profile)) {
    platform.warn(line);
  }
  if (lock) {
    RemoveStaleTemporaries(platform.files, state.settings, lock->taken_at());
  }
  state.holidays = LoadHolidayDatabase(platform.files);
  std::optional<MonthDay> only;
  if (!listing) {
    only = MonthDay{static_cast<int16_t>(state.today.month),
                    static_cast<int16_t>(state.today.day)};
  }
  LunarCalendars lunar(platform.icu_library.empty() ? IcuLibraryName()
                                                    : platform.icu_library);
  state.year = BuildOccurrences(state.holidays, state.today.year, only, lunar);
  if (state.year.calendar_missing) {
    platform.warn("dayvex: warning: " + IcuMissingText(lunar.LibraryName()));
  }
}

// Today's screens, and the warning of a rotation that cannot save.
void SelectScreens(RunState& state) {
  Platform& platform = state.platform;
  SelectionInput input{state.today, state.year, state.holidays.front()};
  state.selection =
      SelectTodayScreens(input, state.settings, state.random, platform.seed());
  if (state.settings.sequence == Sequence::kRotation &&
      !state.settings.has_last_line && state.selection.last) {
    platform.warn(
        "dayvex: warning: SEQUENCE=2, but DAYVEX.INI has no LAST= line among "
        "its first 13: the rotation position is not saved and the same "
        "screens come every day");
  }
}

// What the run would do, and nothing done: no lock, no rotation save.
[[gnu::cold]] void PrintDryRun(const RunState& state, const InstallPlan& plan) {
  Console& console = state.platform.console;
  console.Print("dayvex --dry-run: the installation of " +
                IsoDate(state.today) + " (" + state.today.name +
                "); nothing is changed.");
  console.NewLine();
  console.Print("Board profile: " + state.settings.profile.Summary());
  console.NewLine();
  if (state.selection.last) {
    console.Print(
        "The run would save LAST=" + NumberText(*state.selection.last) + ".");
    console.NewLine();
  }
  console.Print("The run would:");
  console.NewLine();
  for (const std::string& line : PlanLines(plan)) {
    console.Print("  " + line);
    console.NewLine();
  }
  console.Print("Callers would see:");
  console.NewLine();
  for (const TargetSight& sight : state.sights) {
    for (const std::string& line : SightLines(state.settings, sight)) {
      console.Print("  " + line);
      console.NewLine();
    }
  }
}

// The installation itself. The new rotation position is in place before
// any display file changes, and also when the installation fails, so a
// board with a broken screen moves on the next day. It is written now and
// goes to the disk with the display files.
void Install(RunState& state, const CheckedBoard& board) {
  Platform& platform = state.platform;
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
    InstallPlan plan = PlanToday(state, board, /*callers=*/false);
    CarryOutPlan(plan, platform.files, platform.console,
                 {save ? &save->file() : nullptr, commit_save});
    WarnOfHiddenScreens(state);
    platform.console.Print(InstallLogLine(state, board, plan));
    platform.console.NewLine();
  } catch (...) {
    commit_save();  // an error of the save came first, and is the one shown
    throw;
  }
}

}  // namespace

void RunProgram(RunMode mode, Platform& platform) {
  RunState state(platform);
  const bool listing = mode == RunMode::kList;
  const bool dry_run = mode == RunMode::kDryRun;
  const std::optional<RunLock> lock = LockBoard(mode, platform.files);
  if (!dry_run) platform.console.ClearScreen();
  LoadBoard(state, listing, lock ? &*lock : nullptr);
  if (listing) {
    ListHolidays(state.year.occurrences, state.today.year, platform.console,
                 state.random, platform.open_printer);
    return;
  }
  SelectScreens(state);
  // Settings that would write outside the board, or over one of its own
  // files or screens, stop the run before the rotation position or any
  // display file changes: only a checked board can be planned.
  const CheckedBoard board =
      CheckBoard(state.settings, platform.files, state.holidays);
  if (dry_run) {
    const InstallPlan plan = PlanToday(state, board, /*callers=*/true);
    PrintDryRun(state, plan);
    return;
  }
  Install(state, board);
}

}  // namespace dayvex
