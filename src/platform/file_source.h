// A ByteSource over a regular file, read at offsets with pread, so that a
// large file (an archive) is read only where it is needed.
#ifndef DAYVEX_PLATFORM_FILE_SOURCE_H_
#define DAYVEX_PLATFORM_FILE_SOURCE_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "base/byte_stream.h"

namespace dayvex {

/// Opens `path` read-only. The open does not block and does not make the
/// file a controlling terminal; anything but a regular file (a directory, a
/// FIFO, a device) is refused with kPathFileAccess "PATH: not a regular
/// file". The size is taken at the open: reads stop there even if the file
/// grows, and end early if it shrinks. Open and read faults throw the
/// service error for their errno. The descriptor closes with the object.
class FileSource final : public ByteSource {
 public:
  explicit FileSource(std::string path);
  /// Takes over `fd`, a descriptor of `path` that Open gave.
  FileSource(std::string path, int fd);
  ~FileSource() override;
  /// Opens `path` as the constructor does: the descriptor, or -1 with errno
  /// set.
  static int Open(const std::string& path);
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  uint64_t Size() const override { return size_; }
  std::size_t ReadAt(uint64_t offset, std::span<uint8_t> out) override;
  const std::string& path() const { return path_; }

 private:
  /// Takes the size of the file opened, refusing anything but a regular file.
  void TakeOpened();

  std::string path_;
  int fd_ = -1;
  uint64_t size_ = 0;
};

}  // namespace dayvex

#endif  // DAYVEX_PLATFORM_FILE_SOURCE_H_
