// The run lock is one object for every run: the board folder, locked
// whether or not the run can make the lock file there, and the lock file
// after it for whatever else holds that.
#include "platform/run_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "base/error.h"
#include "testing/test_support.h"

namespace dayvex {
namespace {

namespace fs = std::filesystem;
using testing::ScopedTempDir;

// An open file description of `path` holding an exclusive flock, or not
// when another description holds one.
class Holder {
 public:
  explicit Holder(const fs::path& path, int flags = O_RDONLY)
      : fd_(open(path.c_str(), flags | O_CLOEXEC, 0644)) {}
  ~Holder() {
    if (fd_ >= 0) close(fd_);
  }
  bool TryLock() { return fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) == 0; }

 private:
  int fd_;
};

// The error of a run that does not wait; nullopt when it got the lock.
std::optional<ErrorCode> LockError(FileSystem& files) {
  try {
    RunLock lock(files, kLockFileName, 0);
  } catch (const Error& e) {
    return e.code();
  }
  return std::nullopt;
}

TEST(RunLockTest, HoldsTheBoardFolderAndTheLockFile) {
  ScopedTempDir dir;
  FileSystemSettings settings;
  settings.base_dir = dir.path().string();
  PosixFileSystem files(settings);
  {
    RunLock lock(files, kLockFileName, 0);
    EXPECT_TRUE(fs::exists(dir.path() / "dayvex.lck"));
    Holder folder(dir.path(), O_RDONLY | O_DIRECTORY);
    EXPECT_FALSE(folder.TryLock()) << "the folder is not locked";
    Holder file(dir.path() / "dayvex.lck");
    EXPECT_FALSE(file.TryLock()) << "the lock file is not locked";
    EXPECT_EQ(ErrorCode::kBoardBusy, LockError(files));
  }
  Holder folder(dir.path(), O_RDONLY | O_DIRECTORY);
  EXPECT_TRUE(folder.TryLock()) << "the lock outlived the run";
}

// A run that cannot make the lock file holds the folder alone; a run that
// can make it must still wait for that one, and the other way round.
TEST(RunLockTest, ARunThatCanMakeTheLockFileWaitsForOneThatCannot) {
  ScopedTempDir dir;
  FileSystemSettings settings;
  settings.base_dir = dir.path().string();
  PosixFileSystem files(settings);
  {
    Holder folder(dir.path(), O_RDONLY | O_DIRECTORY);
    ASSERT_TRUE(folder.TryLock());
    EXPECT_EQ(ErrorCode::kBoardBusy, LockError(files));
  }
  {
    Holder file(dir.path() / "dayvex.lck", O_RDWR | O_CREAT);
    ASSERT_TRUE(file.TryLock());
    EXPECT_EQ(ErrorCode::kBoardBusy, LockError(files))
        << "a lock file held elsewhere keeps the run out too";
  }
  EXPECT_EQ(std::nullopt, LockError(files));
}

}  // namespace
}  // namespace dayvex
