// What the machine and the standard descriptors of this process are: the
// processors it may run on, whether standard error is a terminal, and the
// terminal's width.
#ifndef DAYVEX_PLATFORM_HOST_H_
#define DAYVEX_PLATFORM_HOST_H_

#include <cstddef>

namespace dayvex {

/// The processors this process may run on (its affinity mask, which
/// `taskset` narrows), at least 1.
unsigned UsableProcessors();

/// True when standard error is a terminal (for progress lines, which a
/// pipe or a log file must not get).
bool StandardErrorIsTerminal();

/// The columns of the terminal on standard output; 0 when it is not a
/// terminal or does not say.
std::size_t TerminalColumns();

}  // namespace dayvex

#endif  // DAYVEX_PLATFORM_HOST_H_
