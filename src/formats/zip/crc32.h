// The CRC-32 of ZIP entries (the polynomial and conditioning of zlib's
// crc32), computed by carry-less multiplication where the processor has it.
#ifndef DAYVEX_FORMATS_ZIP_CRC32_H_
#define DAYVEX_FORMATS_ZIP_CRC32_H_

#include <cstdint>
#include <span>

namespace dayvex::zip {

/// The CRC-32 of `bytes` continuing from `crc` (0 to start), exactly as
/// zlib's crc32_z gives it.
uint32_t Crc32(uint32_t crc, std::span<const uint8_t> bytes);

}  // namespace dayvex::zip

#endif  // DAYVEX_FORMATS_ZIP_CRC32_H_
