// The injected faults fail a replace at each of its counted operations and
// leave the old file whole with no temporary beside it.
#include "testing/faults/fault_file_system.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "testing/memory_file_system.h"
#include "testing/test_support.h"

namespace dayvex {
namespace {

using testing::ErrorNumberOf;

TEST(FaultFileSystemTest, EachCountedStepOfAReplaceCanFail) {
  const std::string data = "new";
  const std::span<const uint8_t> bytes(
      reinterpret_cast<const uint8_t*>(data.data()), data.size());
  int failures = 0;
  for (long n = 1; n <= 4; ++n) {
    SCOPED_TRACE(n);
    testing::MemoryFileSystem disk;
    disk.AddFile("f", "old");
    FaultInjectingFileSystem files(disk, FaultPlan{n, ENOSPC, 0});
    int number = ErrorNumberOf([&] { files.WriteAtomic("F", bytes); });
    if (number != 0) {
      ++failures;
      EXPECT_EQ(61, number);
      EXPECT_EQ("old", disk.Content("f"));
    } else {
      EXPECT_EQ("new", disk.Content("f"));
    }
    EXPECT_EQ(1u, disk.Snapshot().size()) << "no temporary file stays";
  }
  EXPECT_EQ(3, failures) << "the start, the write and the commit are counted";
}

}  // namespace
}  // namespace dayvex
