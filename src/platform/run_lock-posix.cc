// The lock of PosixFileSystem: flock(2) on the lock file.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "base/error.h"
#include "platform/run_lock.h"

namespace dayvex {
namespace {

class PosixFileLock final : public FileLock {
 public:
  PosixFileLock(const std::string& path, int wait_seconds);
  ~PosixFileLock() override;
  PosixFileLock(const PosixFileLock&) = delete;
  PosixFileLock& operator=(const PosixFileLock&) = delete;
  int64_t taken_at() const override { return taken_at_; }

 private:
  int fd_ = -1;
  int64_t taken_at_ = 0;
};

PosixFileLock::PosixFileLock(const std::string& path, int wait_seconds) {
  fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd_ < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
    // flock needs no write access: a lock file left by another user (root's
    // run) is locked read-only, and a board directory nobody may write is
    // locked itself.
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd_ < 0 && errno == ENOENT) {
      std::string dir = path.substr(0, path.find_last_of('/') + 1);
      if (dir.empty()) dir = ".";
      fd_ = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
  }
  if (fd_ < 0) ThrowSystemError(errno, path);
  auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(wait_seconds);
  while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    int err = errno;
    if (err != EWOULDBLOCK && err != EINTR) {
      close(fd_);
      ThrowSystemError(err, path);
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      close(fd_);
      throw Error(ErrorCode::kBoardBusy,
                  path + ": still locked by another run after " +
                      std::to_string(wait_seconds) + " seconds");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  struct stat st;
  if (futimens(fd_, nullptr) == 0 && fstat(fd_, &st) == 0) {
    taken_at_ = st.st_mtime;
  }
}

PosixFileLock::~PosixFileLock() {
  if (fd_ >= 0) close(fd_);
}

}  // namespace

std::unique_ptr<FileLock> PosixFileSystem::Lock(std::string_view dos_name,
                                                int wait_seconds) {
  return std::make_unique<PosixFileLock>(Resolve(dos_name), wait_seconds);
}

int LockWaitSeconds(int fallback) {
  const char* value = std::getenv("DAYVEX_LOCK_WAIT");
  if (value == nullptr || *value == '\0') return fallback;
  std::string_view text = value;
  long seconds = 0;
  bool valid = text.size() <= 5;  // "86400" at most, so no overflow
  for (char c : text) {
    if (c < '0' || c > '9') valid = false;
    if (valid) seconds = seconds * 10 + (c - '0');
  }
  if (!valid || seconds > kMaxLockWaitSeconds) {
    throw Error(ErrorCode::kIllegalFunctionCall,
                "DAYVEX_LOCK_WAIT=" + std::string(text) +
                    ": not a whole number of seconds from 0 to " +
                    std::to_string(kMaxLockWaitSeconds));
  }
  return static_cast<int>(seconds);
}

}  // namespace dayvex
