// A file system that fails or dies at a chosen operation, for the
// reliability tests of the test builds of the programs. Read from the
// environment by `FaultPlanFromEnvironment`:
//   DAYVEX_TEST_FAULT=N:ERR   the N-th file operation fails with errno ERR
//                             (ENOSPC, EACCES, EIO), N from 1
//   DAYVEX_TEST_KILL_AT=N     the process kills itself with SIGKILL at the
//                             N-th file operation, N from 1
// The counted operations are each read, each open of a source, Remove,
// CreateEmpty, MakeDirectory, MoveNoReplace, and of a replace its start,
// each write, the flush and the commit.
#ifndef DAYVEX_TESTING_FAULTS_FAULT_FILE_SYSTEM_H_
#define DAYVEX_TESTING_FAULTS_FAULT_FILE_SYSTEM_H_

#include <memory>
#include <string>

#include "platform/file_system.h"
#include "testing/forwarding_file_system.h"

namespace dayvex {

struct FaultPlan {
  long fault_at = 0;  // 0: no injected fault
  int fault_errno = 0;
  long kill_at = 0;  // 0: no injected crash
};

FaultPlan FaultPlanFromEnvironment();

class FaultInjectingFileSystem final : public ForwardingFileSystem {
 public:
  FaultInjectingFileSystem(FileSystem& inner, FaultPlan plan)
      : ForwardingFileSystem(inner), plan_(plan) {}

  /// Counts one operation: fails it (the diagnostic names `what`, the
  /// operation and its file), or kills the process, when planned.
  void Count(const std::string& what);

  std::vector<uint8_t> Read(std::string_view dos_name, std::size_t max_size,
                            bool refuse_larger) override;
  std::unique_ptr<ByteSource> OpenSource(std::string_view dos_name) override;
  std::unique_ptr<FileReplacement> BeginReplace(std::string_view dos_name,
                                                bool follow_link) override;
  void CreateEmpty(std::string_view dos_name) override;
  void Remove(std::string_view dos_name) override;
  void MakeDirectory(std::string_view dos_dir) override;
  bool MoveNoReplace(std::string_view from, std::string_view to) override;

 private:
  FaultPlan plan_;
  long operations_ = 0;
};

}  // namespace dayvex

#endif  // DAYVEX_TESTING_FAULTS_FAULT_FILE_SYSTEM_H_
