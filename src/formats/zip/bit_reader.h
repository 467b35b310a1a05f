// The compressed bytes of one archive entry, held in memory or read from a
// ByteSource a chunk at a time, and the reader of the bit streams of the
// PKZIP compression methods: values are packed from the least significant
// bit of each byte upwards.
#ifndef DAYVEX_FORMATS_ZIP_BIT_READER_H_
#define DAYVEX_FORMATS_ZIP_BIT_READER_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/byte_stream.h"

namespace dayvex::zip {

/// Where a decoder finds its input: bytes in memory, or `length` bytes at
/// `offset` of a source. Converts from a span, so in-memory callers pass
/// their bytes as they are.
struct CompressedData {
  CompressedData(std::span<const uint8_t> in_memory)  // NOLINT: implicit
      : bytes(in_memory), length(in_memory.size()) {}
  CompressedData(const std::vector<uint8_t>& in_memory)  // NOLINT: implicit
      : CompressedData(std::span<const uint8_t>(in_memory)) {}
  CompressedData(ByteSource& from, uint64_t at, uint64_t count)
      : source(&from), offset(at), length(count) {}

  std::span<const uint8_t> bytes;
  ByteSource* source = nullptr;
  uint64_t offset = 0;
  uint64_t length = 0;
};

/// Hands out compressed data in pieces: the span in pieces of at most
/// 1 GiB, or chunks of at most 64 KiB read from the source into one buffer
/// (which each call reuses). A source that ends early just ends the data: the
/// decoder then sees a truncated stream. Read faults of the source propagate.
class ChunkReader {
 public:
  static constexpr std::size_t kChunk = 64u << 10;
  static constexpr std::size_t kMemoryPiece = 1u << 30;

  explicit ChunkReader(const CompressedData& data)
      : source_(data.source),
        next_(data.offset),
        left_(data.length),
        memory_(data.bytes) {}

  /// The next piece; empty at the end of the data.
  std::span<const uint8_t> Next() {
    if (source_ == nullptr) {
      const std::span<const uint8_t> piece =
          memory_.first(std::min(memory_.size(), kMemoryPiece));
      memory_ = memory_.subspan(piece.size());
      return piece;
    }
    if (left_ == 0) return {};
    buffer_.resize(static_cast<std::size_t>(std::min<uint64_t>(left_, kChunk)));
    const std::size_t got = source_->ReadAt(next_, buffer_);
    next_ += got;
    left_ = got == 0 ? 0 : left_ - got;
    return std::span<const uint8_t>(buffer_.data(), got);
  }

  /// True when pieces may follow.
  bool more() const {
    return source_ == nullptr ? !memory_.empty() : left_ != 0;
  }

 private:
  ByteSource* source_;
  uint64_t next_;
  uint64_t left_;
  std::span<const uint8_t> memory_;
  std::vector<uint8_t> buffer_;
};

/// A reader over one compressed stream. Reading past the end gives zero bits
/// and sets overrun(), so a decoder can test for truncation once per symbol
/// instead of after every read.
class BitReader {
 public:
  explicit BitReader(const CompressedData& data) : chunks_(data) {}

  /// The next `count` bits (0 to 24), the first one read in bit 0.
  uint32_t Bits(int count) {
    const uint32_t value = Peek(count);
    Skip(count);
    return value;
  }

  /// The next `count` bits (0 to 24) without consuming them; zeros past the
  /// end, which do not count as an overrun until they are consumed.
  uint32_t Peek(int count) {
    while (held_ < count) {
      uint32_t byte = 0;
      if (pos_ < data_.size() || Refill()) {
        byte = data_[pos_++];
      } else {
        padding_ += 8;
      }
      bits_ |= static_cast<uint64_t>(byte) << held_;
      held_ += 8;
    }
    return static_cast<uint32_t>(bits_ & ((uint64_t{1} << count) - 1));
  }

  /// Consumes `count` bits (0 to 24).
  void Skip(int count) {
    Peek(count);
    if (held_ - count < padding_) {
      overrun_ = true;
      padding_ = held_ - count;
    }
    bits_ >>= count;
    held_ -= count;
  }

  /// True once a read has asked for bits beyond the end of the stream.
  bool overrun() const { return overrun_; }

 private:
  bool Refill() {
    while (chunks_.more()) {
      data_ = chunks_.Next();
      pos_ = 0;
      if (!data_.empty()) return true;
    }
    return false;
  }

  ChunkReader chunks_;
  std::span<const uint8_t> data_;  // the current piece
  std::size_t pos_ = 0;
  uint64_t bits_ = 0;
  int held_ = 0;     // bits in bits_
  int padding_ = 0;  // of those, zero bits from beyond the end
  bool overrun_ = false;
};

}  // namespace dayvex::zip

#endif  // DAYVEX_FORMATS_ZIP_BIT_READER_H_
