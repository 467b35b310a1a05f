// A file system that hands every operation to another one: the base of the
// decorators of the tests and of the fault injection, which override only
// the operations they watch or change. MessagePath is not handed on, so
// that its look-ups go through the decorator too.
#ifndef DAYVEX_TESTING_FORWARDING_FILE_SYSTEM_H_
#define DAYVEX_TESTING_FORWARDING_FILE_SYSTEM_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace dayvex {

class ForwardingFileSystem : public FileSystem {
 public:
  explicit ForwardingFileSystem(FileSystem& inner) : inner_(inner) {}

  std::string Resolve(std::string_view dos_name) const override {
    return inner_.Resolve(dos_name);
  }
  FileInfo Stat(std::string_view dos_name) override {
    return inner_.Stat(dos_name);
  }
  std::vector<uint8_t> Read(std::string_view dos_name, std::size_t max_size,
                            bool refuse_larger) override {
    return inner_.Read(dos_name, max_size, refuse_larger);
  }
  std::unique_ptr<ByteSource> OpenSource(std::string_view dos_name) override {
    return inner_.OpenSource(dos_name);
  }
  std::unique_ptr<FileReplacement> BeginReplace(std::string_view dos_name,
                                                bool follow_link) override {
    return inner_.BeginReplace(dos_name, follow_link);
  }
  void CreateEmpty(std::string_view dos_name) override {
    inner_.CreateEmpty(dos_name);
  }
  void Remove(std::string_view dos_name) override { inner_.Remove(dos_name); }
  std::vector<std::string> List(std::string_view dos_dir) override {
    return inner_.List(dos_dir);
  }
  void MakeDirectory(std::string_view dos_dir) override {
    inner_.MakeDirectory(dos_dir);
  }
  bool MoveNoReplace(std::string_view from, std::string_view to) override {
    return inner_.MoveNoReplace(from, to);
  }
  int RemoveStaleTemporaries(std::string_view dos_dir,
                             int64_t before) override {
    return inner_.RemoveStaleTemporaries(dos_dir, before);
  }
  std::unique_ptr<FileLock> Lock(std::string_view dos_name,
                                 int wait_seconds) override {
    return inner_.Lock(dos_name, wait_seconds);
  }

 protected:
  FileSystem& inner_;
};

}  // namespace dayvex

#endif  // DAYVEX_TESTING_FORWARDING_FILE_SYSTEM_H_
