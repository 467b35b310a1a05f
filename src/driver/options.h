// The command line of dayvex: the tail that boards' event scripts pass, and
// the GNU long options an administrator types.
#ifndef DAYVEX_DRIVER_OPTIONS_H_
#define DAYVEX_DRIVER_OPTIONS_H_

#include <string>
#include <string_view>
#include <vector>

namespace dayvex {

enum class RunMode { kInstall, kList, kDryRun, kShowHelp, kShowVersion };

struct Options {
  RunMode mode = RunMode::kInstall;
  std::string board;  // --board DIR; empty: the current directory
};

/// A command line that names no known option; `message` is one line.
struct UsageError {
  std::string message;
};

/// True when the command tail asks for the listing: after leading blanks, up
/// to the first CR or NUL, its first five characters in capitals are "-LIST".
bool IsListingTail(std::string_view tail);

/// Reads the arguments after the program name. The first word decides: one
/// that does not start with "--" keeps the tail rule of the DOS program
/// (the whole tail joined by blanks; "-LIST" as a case-blind prefix lists,
/// anything else installs), except for -h, -? and /? (help, alone), and for
/// the words that are meant as options and would otherwise install: -v,
/// -V, -n and a one-dash spelling of a long option (-dry-run, -board[=DIR],
/// -help, -version, in any letter case), which are usage errors. One that
/// starts with "--" is a lower-case long option: --list, --dry-run, --help,
/// --version, or --board DIR (or --board=DIR) followed by at most one more
/// option. Throws UsageError for any other option, a --board without DIR,
/// or words after the options.
Options ParseOptions(const std::vector<std::string>& args);

}  // namespace dayvex

#endif  // DAYVEX_DRIVER_OPTIONS_H_
