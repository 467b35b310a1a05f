// One run of the program: the main sequence and the choice of mode.
#ifndef DAYVEX_DRIVER_RUN_H_
#define DAYVEX_DRIVER_RUN_H_

#include <string>
#include <string_view>

#include "driver/options.h"
#include "driver/run_state.h"
#include "swap/plan.h"

namespace dayvex {

/// Runs the program in `mode` (kInstall, kList or kDryRun) on `platform`:
/// today's date, DAYVEX.INI, DAYVEX.DAT and this year's dates, then the
/// listing, the installation, or the installation plan printed instead of
/// carried out (which touches no file). Throws the numbered errors for the
/// trap.
void RunProgram(RunMode mode, Platform& platform);

/// The log line of a good installation run of `plan` on `board`: the date,
/// each target's screen and the display file it became (or "no screen"),
/// and the rotation position saved.
std::string InstallLogLine(const RunState& state, const CheckedBoard& board,
                           const InstallPlan& plan);

}  // namespace dayvex

#endif  // DAYVEX_DRIVER_RUN_H_
