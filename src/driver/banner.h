// The console banner of an installation run.
#ifndef DAYVEX_DRIVER_BANNER_H_
#define DAYVEX_DRIVER_BANNER_H_

#include "calendar/date.h"
#include "platform/speaker.h"
#include "platform/terminal.h"
#include "version/version.h"

namespace dayvex {

inline constexpr const char* kProgramTitle = "DAYVEX";

/// Draws the framed title with the version, sounds the rising tone sweep and
/// prints today's weekday and date; leaves the cursor at row 7, column 1 in
/// white on black. On a console that is not a terminal the same rows come out
/// as plain lines and no tone waits.
void ShowBanner(Console& console, Speaker& speaker, const Today& today);

}  // namespace dayvex

#endif  // DAYVEX_DRIVER_BANNER_H_
