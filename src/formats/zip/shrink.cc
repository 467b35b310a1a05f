// Unshrink: LZW decoding with compressor-controlled code width (256,1) and
// partial clearing of the dictionary's leaf strings (256,2).
#include "formats/zip/shrink.h"

#include <algorithm>
#include <array>
#include <memory>

#include "formats/zip/bit_reader.h"
#include "formats/zip/decode_util.h"

namespace dayvex::zip {
namespace {

constexpr int kFirstCodeBits = 9;
constexpr int kLastCodeBits = 13;
constexpr uint32_t kTableSize = 1u << kLastCodeBits;
constexpr uint32_t kControlCode = 256;
constexpr uint32_t kFirstFreeCode = 257;
constexpr uint32_t kGrowCode = 1;
constexpr uint32_t kPartialClearCode = 2;

// The dictionary: each string code above 256 is an earlier code (its
// prefix) plus one byte. Codes 0 to 255 are the single bytes.
class Dictionary {
 public:
  Dictionary() {
    for (uint32_t c = 0; c < kFirstFreeCode; ++c) used_[c] = true;
    for (uint32_t c = 0; c < 256; ++c) byte_[c] = static_cast<uint8_t>(c);
  }

  bool used(uint32_t code) const { return used_[code]; }
  bool full() const { return next_free_ >= kTableSize; }
  uint32_t next_free() const { return next_free_; }

  // Puts the string of `code` into `text` (cleared first). False when the
  // prefix chain loops, which only a corrupt stream can cause.
  bool Expand(uint32_t code, std::vector<uint8_t>& text) const {
    text.clear();
    while (code >= 256) {
      if (code == kControlCode || text.size() >= kTableSize) return false;
      text.push_back(byte_[code]);
      code = prefix_[code];
    }
    text.push_back(byte_[code]);
    std::reverse(text.begin(), text.end());
    return true;
  }

  // Adds prefix + byte at the lowest free code; the caller checks full().
  void Add(uint32_t prefix, uint8_t byte) {
    prefix_[next_free_] = static_cast<uint16_t>(prefix);
    byte_[next_free_] = byte;
    used_[next_free_] = true;
    FindNextFree(next_free_ + 1);
  }

  // Frees every string that is no other string's prefix, so that the codes
  // are reused from the lowest up.
  void PartialClear() {
    std::array<bool, kTableSize> is_prefix{};
    for (uint32_t c = kFirstFreeCode; c < kTableSize; ++c) {
      if (used_[c]) is_prefix[prefix_[c]] = true;
    }
    for (uint32_t c = kFirstFreeCode; c < kTableSize; ++c) {
      if (!is_prefix[c]) used_[c] = false;
    }
    FindNextFree(kFirstFreeCode);
  }

 private:
  void FindNextFree(uint32_t from) {
    next_free_ = from;
    while (next_free_ < kTableSize && used_[next_free_]) ++next_free_;
  }

  std::array<uint16_t, kTableSize> prefix_{};
  std::array<uint8_t, kTableSize> byte_{};
  std::array<bool, kTableSize> used_{};
  uint32_t next_free_ = kFirstFreeCode;
};

}  // namespace

std::optional<std::vector<uint8_t>> Unshrink(const CompressedData& data,
                                             std::size_t size,
                                             std::string* why) {
  std::vector<uint8_t> out;
  out.reserve(size);
  if (size == 0) return out;

  BitReader in(data);
  int code_bits = kFirstCodeBits;
  auto dictionary = std::make_unique<Dictionary>();
  std::vector<uint8_t> text;
  text.reserve(kTableSize);
  std::vector<uint8_t> previous_text;
  previous_text.reserve(kTableSize);
  bool have_previous = false;
  uint32_t previous = 0;

  while (out.size() < size) {
    const uint32_t code = in.Bits(code_bits);
    if (in.overrun()) return DecodeFailure(why, kTruncated);
    if (code == kControlCode) {
      const uint32_t control = in.Bits(code_bits);
      if (in.overrun()) return DecodeFailure(why, kTruncated);
      if (control == kGrowCode && code_bits < kLastCodeBits) {
        ++code_bits;
      } else if (control == kPartialClearCode) {
        dictionary->PartialClear();
      } else {
        return DecodeFailure(why, "corrupt shrunk data: bad control code");
      }
      continue;
    }
    if (!have_previous) {
      if (code > 255) {
        return DecodeFailure(why, "corrupt shrunk data: bad first code");
      }
      out.push_back(static_cast<uint8_t>(code));
      previous_text.assign(1, static_cast<uint8_t>(code));
      previous = code;
      have_previous = true;
      continue;
    }
    if (dictionary->used(code)) {
      if (!dictionary->Expand(code, text)) {
        return DecodeFailure(why, "corrupt shrunk data: looping string");
      }
    } else if (code == dictionary->next_free()) {
      // The code the dictionary is about to define: the previous string
      // followed by its own first byte.
      text = previous_text;
      text.push_back(previous_text.front());
    } else {
      return DecodeFailure(why, "corrupt shrunk data: undefined code");
    }
    if (!dictionary->full()) dictionary->Add(previous, text.front());
    const std::size_t take = std::min(text.size(), size - out.size());
    out.insert(out.end(), text.begin(), text.begin() + take);
    previous_text.swap(text);
    previous = code;
  }
  return out;
}

}  // namespace dayvex::zip
