// Small pieces shared by the decoders of this folder: failure reasons and the
// back-reference copy of the dictionary methods.
#ifndef DAYVEX_FORMATS_ZIP_DECODE_UTIL_H_
#define DAYVEX_FORMATS_ZIP_DECODE_UTIL_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dayvex::zip {

inline constexpr char kTruncated[] = "truncated compressed data";

/// Sets *why (when given) and returns the empty result of a failed decode.
inline std::nullopt_t DecodeFailure(std::string* why, std::string reason) {
  if (why != nullptr) *why = std::move(reason);
  return std::nullopt;
}

/// Appends `length` bytes that start `distance` bytes back from the end of
/// `out`, stopping at `size` bytes in all. Positions before the start of the
/// output read as zero bytes, as Reduce and Implode define them. The source
/// may overlap what is being written (a run).
inline void CopyMatch(std::vector<uint8_t>& out, std::size_t distance,
                      std::size_t length, std::size_t size) {
  const std::size_t room = size - out.size();
  if (length > room) length = room;
  for (std::size_t i = 0; i < length; ++i) {
    const std::size_t here = out.size();
    out.push_back(distance <= here ? out[here - distance] : uint8_t{0});
  }
}

}  // namespace dayvex::zip

#endif  // DAYVEX_FORMATS_ZIP_DECODE_UTIL_H_
