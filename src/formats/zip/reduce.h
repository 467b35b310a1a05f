// Decoder for PKZIP methods 2 to 5, Reduce: follower-set coding of a byte
// stream in which DLE (144) sequences stand for earlier repeated runs.
#ifndef DAYVEX_FORMATS_ZIP_REDUCE_H_
#define DAYVEX_FORMATS_ZIP_REDUCE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "formats/zip/bit_reader.h"

namespace dayvex::zip {

/// Decodes a reduced stream with compression `factor` 1 to 4 (method minus 1)
/// into exactly `size` bytes. On a truncated or corrupt stream returns
/// std::nullopt and sets *why to a short reason.
[[gnu::cold]] std::optional<std::vector<uint8_t>> Unreduce(
    const CompressedData& data, int factor, std::size_t size, std::string* why);

}  // namespace dayvex::zip

#endif  // DAYVEX_FORMATS_ZIP_REDUCE_H_
