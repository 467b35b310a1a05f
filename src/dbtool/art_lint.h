// Linting screens for the board they go to: art the clear line would
// overwrite, colour codes of another package's dialect, SAUCE that the
// package reads but the profile drops, art wider than the screen, and files
// beside the display files that the package would show instead.
#ifndef DAYVEX_DBTOOL_ART_LINT_H_
#define DAYVEX_DBTOOL_ART_LINT_H_

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "config/profile.h"

namespace dayvex {

/// What is wrong with one screen's bytes when installed under `profile` as
/// the ASCII (`ascii`) or ANSI display file: one warning text each, naming
/// the screen as `name`.
std::vector<std::string> LintScreenArt(const BoardProfile& profile, bool ascii,
                                       std::string_view name,
                                       std::span<const uint8_t> bytes);

/// The warnings about the empty ASCII twin the profile writes beside an
/// ANSI screen, when its package would show that twin to ANSI callers
/// (ENiGMA: both join its random pool).
std::vector<std::string> LintAsciiTwin(const Settings& settings);

}  // namespace dayvex

#endif  // DAYVEX_DBTOOL_ART_LINT_H_
