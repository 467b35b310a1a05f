// Tests of the file-backed byte source: reads at any offset, what it
// refuses to open and what it leaves open.
#include "platform/file_source.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "base/error.h"
#include "testing/test_support.h"

namespace dayvex {
namespace {

using testing::ErrorNumberOf;
using testing::ScopedTempDir;
using testing::WriteFile;

std::string Read(FileSource& source, uint64_t offset, std::size_t count) {
  std::string out(count, '?');
  const std::size_t got = source.ReadAt(
      offset, std::span(reinterpret_cast<uint8_t*>(out.data()), out.size()));
  out.resize(got);
  return out;
}

// The descriptors this process has open on `path`.
int DescriptorsOn(const std::filesystem::path& path) {
  int count = 0;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (std::filesystem::read_symlink(fd.path(), ec) == path) ++count;
  }
  return count;
}

TEST(FileSource, ReadsAtOffsetsUpToTheEnd) {
  ScopedTempDir dir;
  const auto path = dir.path() / "DATA.BIN";
  WriteFile(path, "0123456789");
  FileSource source(path.string());
  EXPECT_EQ(10u, source.Size());
  struct Case {
    uint64_t offset;
    std::size_t count;
    std::string expected;
  } cases[] = {
      {0, 4, "0123"}, {6, 4, "6789"}, {8, 5, "89"},
      {10, 3, ""},    {99, 1, ""},    {3, 0, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, Read(source, c.offset, c.count))
        << c.offset << "+" << c.count;
  }
}

// The size is fixed at the open: a file that grows is read up to its old
// size, one that shrinks ends where it now ends.
TEST(FileSource, KeepsTheSizeOfTheOpen) {
  ScopedTempDir dir;
  const auto path = dir.path() / "DATA.BIN";
  WriteFile(path, "0123456789");
  FileSource source(path.string());
  WriteFile(path, "0123456789abcdef");
  EXPECT_EQ("89", Read(source, 8, 8));
  ASSERT_EQ(0, truncate(path.c_str(), 5));
  EXPECT_EQ("34", Read(source, 3, 8));
}

TEST(FileSource, RefusesWhatIsNotARegularFile) {
  ScopedTempDir dir;
  const auto fifo = dir.path() / "PIPE";
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  for (const std::filesystem::path& path : {dir.path(), fifo}) {
    try {
      FileSource source(path.string());
      ADD_FAILURE() << path << " was opened";
    } catch (const Error& e) {
      EXPECT_EQ(ErrorCode::kPathFileAccess, e.code());
      EXPECT_EQ(path.string() + ": not a regular file", e.detail());
    }
    EXPECT_EQ(0, DescriptorsOn(path));
  }
  EXPECT_EQ(static_cast<int>(ErrorCode::kFileNotFound), ErrorNumberOf([&] {
              FileSource source((dir.path() / "MISSING").string());
            }));
}

TEST(FileSource, HoldsOneCloseOnExecDescriptorWhileItLives) {
  ScopedTempDir dir;
  const auto path = dir.path() / "DATA.BIN";
  WriteFile(path, "x");
  {
    FileSource source(path.string());
    ASSERT_EQ(1, DescriptorsOn(path));
    for (const auto& fd :
         std::filesystem::directory_iterator("/proc/self/fd")) {
      std::error_code ec;
      if (std::filesystem::read_symlink(fd.path(), ec) != path) continue;
      const int number = std::stoi(fd.path().filename().string());
      EXPECT_NE(0, fcntl(number, F_GETFD) & FD_CLOEXEC);
    }
  }
  EXPECT_EQ(0, DescriptorsOn(path));
}

}  // namespace
}  // namespace dayvex
