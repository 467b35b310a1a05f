// The board's lock decides only which run goes first: a lock file left by
// root, or a board directory the board's user may not write, never stops a
// run that writes nothing there; every run locks the board folder, so runs
// that can and cannot make the lock file still exclude each other; and
// where there is no board, no lock file is made.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e/e2e_test.h"
#include "e2e/run_binary.h"
#include "testing/test_support.h"

namespace dayvex::e2e {
namespace {

using dayvex::testing::IniText;

constexpr uid_t kNobody = 65534;

void LayBoard(const fs::path& board) {
  fs::create_directories(board / "screens");
  fs::create_directories(board / "display");
  WriteFile(
      board / "DAYVEX.INI",
      IniText({"TARGETFILE1=BULLET", "ANSI=ANS", "ASCII=ASC",
               "SOURCEPATH=SCREENS", "TARGETPATH=DISPLAY", "SEQUENCE=0"}));
  WriteFile(board / "DAYVEX.DAT",
            DatabaseBytes({MakeRecord("Default", "DEFAULT.ANS", 4)}));
  WriteFile(board / "screens" / "default.ans", "first\r\nart\r\n");
}

// Runs dayvex in `board` as the plain user nobody (on the real date:
// faketime's shared memory belongs to root).
RunResult RunAsNobody(const fs::path& board,
                      std::map<std::string, std::string> env = {}) {
  RunOptions options;
  options.cwd = board;
  options.env = std::move(env);
  options.program = "/usr/bin/setpriv";
  options.args = {"--reuid=65534", "--regid=65534", "--clear-groups",
                  DAYVEX_BINARY};
  return RunBinary(options);
}

TEST(LockE2eTest, ALockFileOfRootOrAReadOnlyBoardDirectoryIsNoObstacle) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  {
    SCOPED_TRACE("dayvex.lck left by a run of root");
    ScopedTempDir dir;
    LayBoard(dir.path());
    WriteFile(dir.path() / "dayvex.lck", "");
    chmod((dir.path() / "dayvex.lck").c_str(), 0644);
    for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
      if (e.path().filename() != "dayvex.lck") {
        ASSERT_EQ(0, lchown(e.path().c_str(), kNobody, kNobody));
      }
    }
    ASSERT_EQ(0, chown(dir.path().c_str(), kNobody, kNobody));
    RunResult r = RunAsNobody(dir.path());
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("@CLS@\r\nart\r\n",
              ReadFile(dir.path() / "display" / "bullet.ans"));
  }
  {
    SCOPED_TRACE("a board directory the board's user may not write");
    ScopedTempDir dir;
    LayBoard(dir.path());
    chmod(dir.path().c_str(), 0755);
    ASSERT_EQ(0, chown((dir.path() / "display").c_str(), kNobody, kNobody));
    RunResult r = RunAsNobody(dir.path());
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_FALSE(fs::exists(dir.path() / "dayvex.lck"));
    EXPECT_EQ("@CLS@\r\nart\r\n",
              ReadFile(dir.path() / "display" / "bullet.ans"));
  }
}

// What a run holds whatever it can create: the board folder. A run that
// can make dayvex.lck waits for one that could not (which holds the folder
// alone), and so does a run that cannot make it; neither touches a file.
TEST(LockE2eTest, EveryRunLocksTheBoardFolder) {
  ScopedTempDir dir;
  LayBoard(dir.path());
  WriteFile(dir.path() / "display" / "bullet.ans", "yesterday\r\n");
  const int folder =
      open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  ASSERT_EQ(0, flock(folder, LOCK_EX));
  RunOptions options;
  options.cwd = dir.path();
  options.env = {{"DAYVEX_LOCK_WAIT", "1"}};
  RunResult r = RunBinary(options);
  EXPECT_EQ(251, r.status) << r.err;
  if (geteuid() == 0) {
    SCOPED_TRACE("a run that cannot make the lock file");
    fs::remove(dir.path() / "dayvex.lck");
    chmod(dir.path().c_str(), 0755);
    ASSERT_EQ(0, chown((dir.path() / "display").c_str(), kNobody, kNobody));
    RunResult nobody = RunAsNobody(dir.path(), {{"DAYVEX_LOCK_WAIT", "1"}});
    EXPECT_EQ(251, nobody.status) << nobody.err;
  }
  close(folder);
  EXPECT_EQ("yesterday\r\n", ReadFile(dir.path() / "display" / "bullet.ans"));
}

TEST(LockE2eTest, NoLockFileWhereThereIsNoBoard) {
  ScopedTempDir dir;
  RunOptions options;
  options.cwd = dir.path();
  RunResult r = RunBinary(options);
  EXPECT_EQ(255, r.status);
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
}  // namespace dayvex::e2e
