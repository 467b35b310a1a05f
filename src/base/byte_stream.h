// Byte sources and sinks: how file contents flow between the platform layer
// and the core without being held whole in memory.
#ifndef DAYVEX_BASE_BYTE_STREAM_H_
#define DAYVEX_BASE_BYTE_STREAM_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace dayvex {

/// A file's bytes, read at any offset.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  /// The number of bytes.
  virtual uint64_t Size() const = 0;
  /// Reads up to out.size() bytes at `offset` into `out`; returns how many
  /// (fewer only at the end). Throws dayvex::Error on a read fault.
  virtual std::size_t ReadAt(uint64_t offset, std::span<uint8_t> out) = 0;
};

/// Where written bytes go.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  /// Writes all of `data`. Throws dayvex::Error on a write fault.
  virtual void Write(std::span<const uint8_t> data) = 0;
};

/// A source over bytes held in memory (tests, small files).
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const uint8_t> data) : data_(data) {}
  uint64_t Size() const override { return data_.size(); }
  std::size_t ReadAt(uint64_t offset, std::span<uint8_t> out) override {
    if (offset >= data_.size()) return 0;
    std::size_t n = std::min<std::size_t>(
        out.size(), data_.size() - static_cast<std::size_t>(offset));
    std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(offset), n,
                out.begin());
    return n;
  }

 private:
  std::span<const uint8_t> data_;
};

/// A sink that keeps what is written.
class MemorySink final : public ByteSink {
 public:
  void Write(std::span<const uint8_t> data) override {
    bytes.insert(bytes.end(), data.begin(), data.end());
  }
  std::vector<uint8_t> bytes;
};

}  // namespace dayvex

#endif  // DAYVEX_BASE_BYTE_STREAM_H_
