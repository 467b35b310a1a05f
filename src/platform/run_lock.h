// An exclusive lock that keeps two installation runs on one board apart.
#ifndef DAYVEX_PLATFORM_RUN_LOCK_H_
#define DAYVEX_PLATFORM_RUN_LOCK_H_

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/file_system.h"

namespace dayvex {

inline constexpr const char* kLockFileName = "DAYVEX.LCK";

/// Holds the file system's exclusive lock on the board for its lifetime:
/// on this machine a flock on the folder of the lock file (the board
/// folder), which every run locks whatever it may create there, and then on
/// the lock file itself (created if needed; a run that can neither create
/// nor open it holds the folder's lock alone). Waits up to `wait_seconds`
/// in all for another run to let go, then throws kBoardBusy. The wait can
/// be shortened with DAYVEX_LOCK_WAIT. Once held, the lock file's
/// modification time is set to now.
class RunLock {
 public:
  RunLock(FileSystem& files, std::string_view dos_name, int wait_seconds)
      : held_(files.Lock(dos_name, wait_seconds)) {}

  /// When the lock was taken, in seconds since 1970 by the file system's
  /// clock (the lock file's modification time; a faked process clock does
  /// not change it).
  int64_t taken_at() const { return held_->taken_at(); }

 private:
  std::unique_ptr<FileLock> held_;
};

/// The longest wait DAYVEX_LOCK_WAIT may ask for: a day.
inline constexpr int kMaxLockWaitSeconds = 86400;

/// The wait: DAYVEX_LOCK_WAIT seconds when set and not empty, else
/// `fallback`. Throws kIllegalFunctionCall for a value that is not a whole
/// number of seconds from 0 to kMaxLockWaitSeconds (digits only).
int LockWaitSeconds(int fallback);

}  // namespace dayvex

#endif  // DAYVEX_PLATFORM_RUN_LOCK_H_
