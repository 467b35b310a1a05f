// OpenMissingStandardFds with poll(2) and open(2).
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/std_fds.h"

namespace dayvex {

bool OpenMissingStandardFds() {
  // One poll asks after all three: a closed descriptor comes back POLLNVAL.
  pollfd fds[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  int ready;
  do {
    ready = poll(fds, 3, 0);
  } while (ready < 0 && errno == EINTR);
  for (int fd = 0; fd <= 2; ++fd) {
    if (ready >= 0 && (fds[fd].revents & POLLNVAL) == 0) continue;
    if (ready < 0 && (fcntl(fd, F_GETFD) != -1 || errno != EBADF)) continue;
    // The lowest free descriptor is the closed one: 0, 1 and 2 are taken
    // in order, so open() returns `fd` itself.
    int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened < 0) return false;
    if (opened != fd) {
      if (dup2(opened, fd) < 0) return false;
      close(opened);
    }
  }
  return true;
}

int FlushStandardOutput() {
  errno = 0;
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  // An earlier failure leaves no errno behind: a lost write is an I/O error.
  return errno != 0 ? errno : EIO;
}

}  // namespace dayvex
