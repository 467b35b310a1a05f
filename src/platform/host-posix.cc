// The host through Linux: sched_getaffinity, isatty and TIOCGWINSZ.
#include <sched.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/host.h"

namespace dayvex {

unsigned UsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // Pid 0 asks about the calling thread. The call can fail where the kernel's mask is wider than
  // cpu_set_t, and 1 keeps the promised minimum.
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int count = CPU_COUNT(&set);
  return count > 0 ? static_cast<unsigned>(count) : 1;
}

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) != 0; }

std::size_t TerminalColumns() {
  winsize size{};
  if (!isatty(STDOUT_FILENO) || ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) {
    return 0;
  }
  // A terminal that does not know its width reports 0 columns, the same value as the failure
  // return above, so callers need only one check.
  return size.ws_col;
}

}  // namespace dayvex
