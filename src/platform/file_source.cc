// pread on a descriptor opened once; EINTR is retried, short reads go on
// until the request or the file's size at the open is reached.
#include "platform/file_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "base/error.h"

namespace dayvex {

int FileSource::Open(const std::string& path) {
  int fd;
  do {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

FileSource::FileSource(std::string path) : path_(std::move(path)) {
  fd_ = Open(path_);
  if (fd_ < 0) ThrowSystemError(errno, path_);
  TakeOpened();
}

FileSource::FileSource(std::string path, int fd)
    : path_(std::move(path)), fd_(fd) {
  TakeOpened();
}

void FileSource::TakeOpened() {
  struct stat st;
  if (fstat(fd_, &st) != 0) {
    const int err = errno;
    close(fd_);
    ThrowSystemError(err, path_);
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd_);
    throw Error(ErrorCode::kPathFileAccess, path_ + ": not a regular file");
  }
  size_ = static_cast<uint64_t>(st.st_size);
}

FileSource::~FileSource() { close(fd_); }

std::size_t FileSource::ReadAt(uint64_t offset, std::span<uint8_t> out) {
  if (offset >= size_) return 0;
  const auto want =
      static_cast<std::size_t>(std::min<uint64_t>(out.size(), size_ - offset));
  std::size_t done = 0;
  while (done < want) {
    const std::size_t chunk = std::min<std::size_t>(
        want - done, std::numeric_limits<ssize_t>::max() / 2);
    const ssize_t got =
        pread(fd_, out.data() + done, chunk, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      ThrowSystemError(errno, path_);
    }
    if (got == 0) break;  // the file shrank since the open
    done += static_cast<std::size_t>(got);
  }
  return done;
}

}  // namespace dayvex
