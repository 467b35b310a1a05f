// Reading and writing back SAUCE records.
#include "formats/sauce.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace dayvex::sauce {

// Built byte by byte, lowest first, so the result does not depend on the host's byte order or on
// alignment.
uint32_t Sauce::file_size() const {
  const uint8_t* p = &bytes[kFileSizeOffset];
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint16_t Sauce::width() const {
  return static_cast<uint16_t>(bytes[kTInfo1Offset] | bytes[kTInfo1Offset + 1]
                                                          << 8);
}

std::optional<Sauce> FindSauce(std::span<const uint8_t> tail,
                               uint64_t file_size) {
  // Trimming keeps the last bytes, so `tail` still ends where the file ends. With `tail` no longer
  // than the file and at least 128 bytes, `file_size - kRecordSize` below cannot wrap.
  if (tail.size() > file_size) tail = tail.last(file_size);
  if (tail.size() > kMaxTrailerSize) tail = tail.last(kMaxTrailerSize);
  if (tail.size() < kRecordSize) return std::nullopt;
  const std::span<const uint8_t> record = tail.last(kRecordSize);
  if (std::memcmp(record.data(), "SAUCE00", 7) != 0) return std::nullopt;
  Sauce s;
  std::copy(record.begin(), record.end(), s.bytes.begin());
  s.record = file_size - kRecordSize;
  s.start = s.record;
  s.comments_field = s.bytes[kCommentsOffset];
  // Offsets into `tail`: it ends where the file ends.
  const std::size_t record_at = tail.size() - kRecordSize;
  // Two announced lines make a block of 5 + 2 * 64 = 133 bytes.
  const std::size_t block =
      kCommentIdSize +
      static_cast<std::size_t>(s.comments_field) * kCommentLineSize;
  std::size_t start_at = record_at;
  // The size test must come before the memcmp, which would otherwise read ahead of `tail`. When
  // the block is absent, `comment_lines` stays 0 while `comments_field` keeps the announced count;
  // StandsInPlace relies on that difference.
  if (s.comments_field > 0 && record_at >= block &&
      std::memcmp(tail.data() + record_at - block, "COMNT", kCommentIdSize) ==
          0) {
    start_at = record_at - block;
    s.start = s.record - block;
    s.comment_lines = s.comments_field;
    s.comments.assign(tail.begin() + static_cast<std::ptrdiff_t>(start_at),
                      tail.begin() + static_cast<std::ptrdiff_t>(record_at));
  }
  // `start_at` is 0 when the trailer fills `tail` completely, and then there is no byte before it
  // to look at.
  s.ctrl_z = start_at > 0 && tail[start_at - 1] == kCtrlZ;
  return s;
}

std::optional<Sauce> FindSauce(std::span<const uint8_t> file) {
  return FindSauce(file, file.size());
}

std::vector<uint8_t> KeptTrailer(const Sauce& sauce, uint64_t content_size) {
  std::vector<uint8_t> out;
  out.reserve(1 + sauce.comments.size() + kRecordSize);
  out.push_back(kCtrlZ);
  out.insert(out.end(), sauce.comments.begin(), sauce.comments.end());
  std::array<uint8_t, kRecordSize> record = sauce.bytes;
  const uint32_t field = content_size > std::numeric_limits<uint32_t>::max()
                             ? 0
                             : static_cast<uint32_t>(content_size);
  // Lowest byte first, as file_size() reads it: 300 is stored as 2C 01 00 00.
  for (int i = 0; i < 4; ++i) {
    record[kFileSizeOffset + static_cast<std::size_t>(i)] =
        static_cast<uint8_t>(field >> (8 * i));
  }
  // The cast loses nothing: FindSauce sets this to 0 or to a count read from one byte.
  record[kCommentsOffset] = static_cast<uint8_t>(sauce.comment_lines);
  out.insert(out.end(), record.begin(), record.end());
  return out;
}

// For 1000 bytes of art, the Ctrl-Z is at offset 1000 and `start` is 1001, so content_end() gives
// 1000.
bool StandsInPlace(const Sauce& sauce, uint64_t content_size) {
  return sauce.ctrl_z && sauce.content_end() == content_size &&
         sauce.comments_field == sauce.comment_lines;
}

bool TrailerIsKept(const Sauce& sauce, uint64_t content_size) {
  return sauce.ctrl_z && sauce.content_end() == content_size &&
         sauce.comments_field == sauce.comment_lines &&
         sauce.file_size() == content_size;
}

}  // namespace dayvex::sauce
