// Explode: reads the Shannon-Fano trees at the head of an imploded stream,
// then decodes literals and (distance, length) copies with them.
#include "formats/zip/implode.h"

#include <algorithm>
#include <array>
#include <numeric>

#include "formats/zip/bit_reader.h"
#include "formats/zip/decode_util.h"

namespace dayvex::zip {
namespace {

constexpr int kMaxCodeBits = 16;
constexpr std::size_t kLiteralValues = 256;
constexpr std::size_t kLengthValues = 64;
constexpr std::size_t kDistanceValues = 64;
constexpr uint32_t kLongLength = 63;  // followed by 8 more bits of length

constexpr int kFastBits = 8;

// A tree ready for decoding: codes of up to kFastBits bits straight from a
// table indexed by the next stream bits, longer ones bit by bit. The codes
// of one length are consecutive numbers, so each length needs only its
// lowest code and the values in code order.
class ShannonFanoTree {
 public:
  // False when the stored tree is malformed.
  bool Read(BitReader& in, std::size_t values) {
    // One count byte, then bytes of (codes - 1) << 4 | (bit length - 1).
    const std::size_t stored = in.Bits(8) + 1;
    std::vector<uint8_t> lengths;
    lengths.reserve(values);
    for (std::size_t i = 0; i < stored; ++i) {
      const uint32_t byte = in.Bits(8);
      const std::size_t codes = (byte >> 4) + 1;
      if (lengths.size() + codes > values) return false;
      lengths.insert(lengths.end(), codes,
                     static_cast<uint8_t>((byte & 15) + 1));
    }
    if (in.overrun() || lengths.size() != values) return false;
    const auto codes = AssignShannonFanoCodes(lengths);
    if (!codes) return false;

    std::vector<uint16_t> order(values);
    std::iota(order.begin(), order.end(), uint16_t{0});
    std::sort(order.begin(), order.end(), [&](uint16_t a, uint16_t b) {
      const ShannonFanoCode& x = (*codes)[a];
      const ShannonFanoCode& y = (*codes)[b];
      return x.bits != y.bits ? x.bits < y.bits : x.code < y.code;
    });
    first_.fill(0);
    count_.fill(0);
    offset_.fill(0);
    longest_ = 0;
    values_ = std::move(order);
    for (std::size_t i = 0; i < values_.size(); ++i) {
      const ShannonFanoCode& c = (*codes)[values_[i]];
      longest_ = std::max<int>(longest_, c.bits);
      if (count_[c.bits]++ == 0) {
        first_[c.bits] = c.code;
        offset_[c.bits] = static_cast<uint16_t>(i);
      }
    }
    // The stream holds a code's first bit first, so the table is indexed by
    // the code's bits reversed, any bits after it being free.
    fast_.fill(FastEntry{});
    for (std::size_t value = 0; value < codes->size(); ++value) {
      const ShannonFanoCode& c = (*codes)[value];
      if (c.bits > kFastBits) continue;
      uint32_t reversed = 0;
      for (int b = 0; b < c.bits; ++b) {
        reversed |= ((c.code >> b) & 1u) << (c.bits - 1 - b);
      }
      for (uint32_t rest = 0; rest < (1u << (kFastBits - c.bits)); ++rest) {
        FastEntry& entry = fast_[reversed | rest << c.bits];
        entry = {static_cast<uint16_t>(value), c.bits};
      }
    }
    return true;
  }

  // The next value, or -1 when the bits match no code.
  int Decode(BitReader& in) const {
    const FastEntry& entry = fast_[in.Peek(kFastBits)];
    if (entry.bits != 0) {
      in.Skip(entry.bits);
      return entry.value;
    }
    uint32_t code = 0;
    for (int bits = 1; bits <= longest_; ++bits) {
      code = (code << 1) | in.Bits(1);
      const uint32_t rank = code - first_[bits];
      if (count_[bits] != 0 && code >= first_[bits] && rank < count_[bits]) {
        return values_[offset_[bits] + rank];
      }
    }
    return -1;
  }

 private:
  std::array<uint32_t, kMaxCodeBits + 1> first_{};
  std::array<uint32_t, kMaxCodeBits + 1> count_{};
  std::array<uint16_t, kMaxCodeBits + 1> offset_{};
  std::vector<uint16_t> values_;  // by code length, then code
  int longest_ = 0;               // bits of the longest code
  struct FastEntry {
    uint16_t value = 0;
    uint8_t bits = 0;  // 0: the code is longer than kFastBits
  };
  std::array<FastEntry, 1u << kFastBits> fast_{};
};

}  // namespace

std::optional<std::vector<ShannonFanoCode>> AssignShannonFanoCodes(
    std::span<const uint8_t> bit_lengths) {
  // Sort by length keeping the values' order, then walk from the longest
  // code down, counting up in 16-bit code space.
  std::vector<std::size_t> order(bit_lengths.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) {
                     return bit_lengths[a] < bit_lengths[b];
                   });
  std::vector<ShannonFanoCode> codes(bit_lengths.size());
  uint32_t code = 0;
  uint32_t increment = 0;
  int last_bits = 0;
  for (std::size_t i = order.size(); i-- > 0;) {
    const int bits = bit_lengths[order[i]];
    if (bits < 1 || bits > kMaxCodeBits) return std::nullopt;
    code += increment;
    if (bits != last_bits) {
      last_bits = bits;
      increment = 1u << (kMaxCodeBits - bits);
      // A complete tree always lands on the boundary of the shorter codes;
      // one that does not would give a code that is another's prefix.
      if (code % increment != 0) return std::nullopt;
    }
    if (code + increment > (1u << kMaxCodeBits)) return std::nullopt;
    codes[order[i]] = {static_cast<uint16_t>(code >> (kMaxCodeBits - bits)),
                       static_cast<uint8_t>(bits)};
  }
  return codes;
}

std::optional<std::vector<uint8_t>> Explode(const CompressedData& data,
                                            bool large_window,
                                            bool literal_tree, std::size_t size,
                                            std::string* why) {
  if (size == 0) return std::vector<uint8_t>{};
  BitReader in(data);
  ShannonFanoTree literals, lengths, distances;
  if ((literal_tree && !literals.Read(in, kLiteralValues)) ||
      !lengths.Read(in, kLengthValues) ||
      !distances.Read(in, kDistanceValues)) {
    if (in.overrun()) return DecodeFailure(why, kTruncated);
    return DecodeFailure(why, "corrupt imploded data: bad code tree");
  }
  const int low_distance_bits = large_window ? 7 : 6;
  const std::size_t min_match = literal_tree ? 3 : 2;
  constexpr char kBadCode[] = "corrupt imploded data: bad code";

  std::vector<uint8_t> out;
  out.reserve(size);
  while (out.size() < size) {
    if (in.Bits(1) != 0) {
      int literal =
          literal_tree ? literals.Decode(in) : static_cast<int>(in.Bits(8));
      if (in.overrun()) return DecodeFailure(why, kTruncated);
      if (literal < 0) return DecodeFailure(why, kBadCode);
      out.push_back(static_cast<uint8_t>(literal));
      continue;
    }
    const uint32_t low = in.Bits(low_distance_bits);
    const int high = distances.Decode(in);
    const int length_code = high < 0 ? 0 : lengths.Decode(in);
    if (in.overrun()) return DecodeFailure(why, kTruncated);
    if (high < 0 || length_code < 0) return DecodeFailure(why, kBadCode);
    std::size_t length = static_cast<std::size_t>(length_code);
    if (length == kLongLength) {
      length += in.Bits(8);
      if (in.overrun()) return DecodeFailure(why, kTruncated);
    }
    const std::size_t distance =
        ((static_cast<std::size_t>(high) << low_distance_bits) | low) + 1;
    CopyMatch(out, distance, length + min_match, size);
  }
  return out;
}

}  // namespace dayvex::zip
