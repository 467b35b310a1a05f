// The lock of PosixFileSystem: flock(2) on the board folder, then on the
// lock file.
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

// Takes an exclusive flock on `fd`, waiting until `deadline`. False when
// the deadline passed first; throws for any other failure.
bool LockBefore(int fd, std::chrono::steady_clock::time_point deadline,
                const std::string& path) {
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    if (err != EWOULDBLOCK && err != EINTR) ThrowSystemError(err, path);
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

class PosixFileLock final : public FileLock {
 public:
  PosixFileLock(const std::string& path, int wait_seconds);
  ~PosixFileLock() override { Release(); }
  PosixFileLock(const PosixFileLock&) = delete;
  PosixFileLock& operator=(const PosixFileLock&) = delete;
  int64_t taken_at() const override { return taken_at_; }

 private:
  void Release();

  int dir_fd_ = -1;
  int file_fd_ = -1;  // -2: there is no lock file and none can be made
  int64_t taken_at_ = 0;
};

PosixFileLock::PosixFileLock(const std::string& path, int wait_seconds) {
  std::string dir = path.substr(0, path.find_last_of('/') + 1);
  if (dir.empty()) dir = ".";
  file_fd_ =
      open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (file_fd_ < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
    // flock needs no write access: a lock file left by another user (root's
    // run) is locked read-only; where none can be made, the folder's lock
    // below is the whole lock.
    file_fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (file_fd_ < 0 && errno == ENOENT) file_fd_ = -2;
  }
  if (file_fd_ == -1) ThrowSystemError(errno, path);
  // Every run locks the board folder itself, whatever it may create there,
  // so that a run that could not make the lock file and one that could
  // still exclude each other. The lock file is locked too, after it, for
  // whatever else holds it (and its time is when the lock was taken).
  dir_fd_ = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd_ < 0) {
    const int err = errno;
    Release();
    ThrowSystemError(err, dir);
  }
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(wait_seconds);
  try {
    const bool held = LockBefore(dir_fd_, deadline, dir) &&
                      (file_fd_ < 0 || LockBefore(file_fd_, deadline, path));
    if (!held) {
      throw Error(ErrorCode::kBoardBusy,
                  path + ": still locked by another run after " +
                      std::to_string(wait_seconds) + " seconds");
    }
  } catch (...) {
    Release();
    throw;
  }
  const int stamp = file_fd_ >= 0 ? file_fd_ : dir_fd_;
  struct stat st;
  if (futimens(stamp, nullptr) == 0 && fstat(stamp, &st) == 0) {
    taken_at_ = st.st_mtime;
  }
}

void PosixFileLock::Release() {
  if (file_fd_ >= 0) close(file_fd_);
  if (dir_fd_ >= 0) close(dir_fd_);
  file_fd_ = dir_fd_ = -1;
}

}  // namespace

std::unique_ptr<FileLock> PosixFileSystem::Lock(std::string_view dos_name,
                                                int wait_seconds) {
  return std::make_unique<PosixFileLock>(ResolveToCreate(dos_name),
                                         wait_seconds);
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
