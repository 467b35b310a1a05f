// Unreduce: undoes the follower-set coding, then expands the DLE sequences
// of the byte stream underneath into copies of earlier output.
#include "formats/zip/reduce.h"

#include <array>

#include "formats/zip/bit_reader.h"
#include "formats/zip/decode_util.h"

namespace dayvex::zip {
namespace {

constexpr uint8_t kDle = 144;
constexpr std::size_t kMaxFollowers = 32;

struct FollowerSet {
  std::array<uint8_t, kMaxFollowers> bytes{};
  std::size_t count = 0;
  int index_bits = 0;  // bits of an index into `bytes`
};

// The fewest bits that can write every index 0 to count-1; at least one.
int IndexBits(std::size_t count) {
  int bits = 1;
  while ((std::size_t{1} << bits) < count) ++bits;
  return bits;
}

}  // namespace

std::optional<std::vector<uint8_t>> Unreduce(const CompressedData& data,
                                             int factor, std::size_t size,
                                             std::string* why) {
  if (factor < 1 || factor > 4) {
    return DecodeFailure(why, "bad compression factor");
  }
  if (size == 0) return std::vector<uint8_t>{};
  BitReader in(data);
  // The sets come last byte value first.
  std::array<FollowerSet, 256> sets;
  for (int j = 255; j >= 0; --j) {
    FollowerSet& set = sets[j];
    set.count = in.Bits(6);
    if (set.count > kMaxFollowers) {
      return DecodeFailure(why, "corrupt reduced data: bad follower set");
    }
    for (std::size_t k = 0; k < set.count; ++k) {
      set.bytes[k] = static_cast<uint8_t>(in.Bits(8));
    }
    set.index_bits = IndexBits(set.count);
  }
  if (in.overrun()) return DecodeFailure(why, kTruncated);

  // The run length lives in the low (8 - factor) bits of the byte after DLE;
  // its high `factor` bits are the high part of the distance.
  const uint32_t length_mask = (1u << (8 - factor)) - 1;
  std::vector<uint8_t> out;
  out.reserve(size);
  uint8_t last = 0;
  int state = 0;
  uint32_t v = 0;
  std::size_t length = 0;
  while (out.size() < size) {
    // Follower-set stage: one byte of the DLE-coded stream.
    const FollowerSet& set = sets[last];
    uint8_t c;
    if (set.count == 0 || in.Bits(1) != 0) {
      c = static_cast<uint8_t>(in.Bits(8));
    } else {
      const uint32_t index = in.Bits(set.index_bits);
      if (index >= set.count) {
        return DecodeFailure(why, "corrupt reduced data: bad follower index");
      }
      c = set.bytes[index];
    }
    if (in.overrun()) return DecodeFailure(why, kTruncated);
    last = c;

    // Expander stage.
    switch (state) {
      case 0:
        if (c == kDle) {
          state = 1;
        } else {
          out.push_back(c);
        }
        break;
      case 1:
        if (c == 0) {
          out.push_back(kDle);
          state = 0;
        } else {
          v = c;
          length = v & length_mask;
          state = length == length_mask ? 2 : 3;
        }
        break;
      case 2:
        length += c;
        state = 3;
        break;
      default: {
        const std::size_t distance = ((v >> (8 - factor)) << 8) + c + 1;
        CopyMatch(out, distance, length + 3, size);
        state = 0;
        break;
      }
    }
  }
  return out;
}

}  // namespace dayvex::zip
