// The fault and kill injection of the test builds.
#include "testing/faults/fault_file_system.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <exception>

#include "base/error.h"

namespace dayvex {
namespace {

// A replace whose writes and commit are counted too.
class CountedReplacement final : public FileReplacement {
 public:
  CountedReplacement(FaultInjectingFileSystem& files,
                     std::unique_ptr<FileReplacement> inner, std::string path)
      : files_(files), inner_(std::move(inner)), path_(std::move(path)) {}
  void Write(std::span<const uint8_t> data) override {
    // An empty write takes no operation number, so it cannot shift the N of the steps after it.
    if (data.empty()) return;
    files_.Count(path_ + ": cannot replace it");
    inner_->Write(data);
  }
  void StartFlush() override { inner_->StartFlush(); }
  void Flush() override {
    // The stored error is thrown before Count, so a repeated flush uses up no operation number.
    if (failed_flush_) std::rethrow_exception(failed_flush_);
    try {
      files_.Count(path_ + ": cannot replace it");
      inner_->Flush();
    } catch (...) {
      // As on a real disk, a flush that failed fails again.
      failed_flush_ = std::current_exception();
      // The error may be an injected one or the inner file system's own; both are kept for later
      // Flush and Commit calls.
      throw;
    }
  }
  void Commit() override {
    // After a failed flush the inner commit is not reached, so the old file stays.
    if (failed_flush_) std::rethrow_exception(failed_flush_);
    files_.Count(path_ + ": cannot replace it");
    inner_->Commit();
  }

 private:
  FaultInjectingFileSystem& files_;
  std::unique_ptr<FileReplacement> inner_;
  std::string path_;
  std::exception_ptr failed_flush_;
};

}  // namespace

FaultPlan FaultPlanFromEnvironment() {
  FaultPlan plan;
  if (const char* value = std::getenv("DAYVEX_TEST_FAULT"); value && *value) {
    char* end = nullptr;
    // "3:ENOSPC" gives fault_at 3 and leaves `end` at the colon, so the name after it is ENOSPC. A
    // plain "3" or an unlisted name gives EIO. Text with no leading number gives 0, which means no
    // fault.
    plan.fault_at = std::strtol(value, &end, 10);
    std::string err = (end && *end == ':') ? end + 1 : "EIO";
    if (err == "ENOSPC") {
      plan.fault_errno = ENOSPC;
    } else if (err == "EACCES") {
      plan.fault_errno = EACCES;
    } else {
      plan.fault_errno = EIO;
    }
  }
  if (const char* value = std::getenv("DAYVEX_TEST_KILL_AT"); value && *value) {
    plan.kill_at = std::strtol(value, nullptr, 10);
  }
  return plan;
}

// Called before the inner operation, so a failed or killed step has not touched the disk beneath.
// The comparison is for equality: with fault_at 2 the second operation fails and the third goes
// through. If both plans name the same operation, the kill comes first.
void FaultInjectingFileSystem::Count(const std::string& what) {
  ++operations_;
  if (plan_.kill_at > 0 && operations_ == plan_.kill_at) std::raise(SIGKILL);
  if (plan_.fault_at > 0 && operations_ == plan_.fault_at) {
    ThrowSystemError(plan_.fault_errno, what);
  }
}

std::vector<uint8_t> FaultInjectingFileSystem::Read(std::string_view dos_name,
                                                    std::size_t max_size,
                                                    bool refuse_larger) {
  Count(inner_.Resolve(dos_name));
  return inner_.Read(dos_name, max_size, refuse_larger);
}

std::unique_ptr<ByteSource> FaultInjectingFileSystem::OpenSource(
    std::string_view dos_name) {
  Count(inner_.Resolve(dos_name));
  return inner_.OpenSource(dos_name);
}

std::unique_ptr<FileReplacement> FaultInjectingFileSystem::BeginReplace(
    std::string_view dos_name, bool follow_link) {
  // Resolved before counting, so a name that Resolve rejects with an exception takes no number.
  std::string path = inner_.Resolve(dos_name);
  Count(path + ": cannot replace it");
  // The replacement keeps a reference to this object so that its steps continue the same count;
  // this object must outlive it. With one write and no separate flush, start, write and commit are
  // operations 1, 2 and 3.
  return std::make_unique<CountedReplacement>(
      *this, inner_.BeginReplace(dos_name, follow_link), path);
}

void FaultInjectingFileSystem::CreateEmpty(std::string_view dos_name) {
  Count(inner_.Resolve(dos_name) + ": cannot create it");
  inner_.CreateEmpty(dos_name);
}

void FaultInjectingFileSystem::Remove(std::string_view dos_name) {
  Count(inner_.Resolve(dos_name) + ": cannot delete it");
  inner_.Remove(dos_name);
}

void FaultInjectingFileSystem::MakeDirectory(std::string_view dos_dir) {
  Count("cannot make " + inner_.Resolve(dos_dir));
  inner_.MakeDirectory(dos_dir);
}

bool FaultInjectingFileSystem::MoveNoReplace(std::string_view from,
                                             std::string_view to) {
  Count("cannot move " + inner_.Resolve(from));
  return inner_.MoveNoReplace(from, to);
}

}  // namespace dayvex
