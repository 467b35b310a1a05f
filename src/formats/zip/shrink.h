// Decoder for PKZIP method 1, Shrink: LZW with codes of 9 to 13 bits whose
// width and partial clearing are signalled by the compressor.
#ifndef DAYVEX_FORMATS_ZIP_SHRINK_H_
#define DAYVEX_FORMATS_ZIP_SHRINK_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "formats/zip/bit_reader.h"

namespace dayvex::zip {

/// Decodes a shrunk stream into exactly `size` bytes (the entry's
/// uncompressed size; the stream itself has no end code). On a truncated or
/// corrupt stream returns std::nullopt and sets *why to a short reason.
[[gnu::cold]] std::optional<std::vector<uint8_t>> Unshrink(
    const CompressedData& data, std::size_t size, std::string* why);

}  // namespace dayvex::zip

#endif  // DAYVEX_FORMATS_ZIP_SHRINK_H_
