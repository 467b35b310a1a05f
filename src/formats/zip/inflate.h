// Decoder for PKZIP method 8, Deflate, through zlib's raw inflate.
#ifndef DAYVEX_FORMATS_ZIP_INFLATE_H_
#define DAYVEX_FORMATS_ZIP_INFLATE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "formats/zip/bit_reader.h"

namespace dayvex::zip {

/// zlib's raw inflate state, set up once and reset for each stream, so that
/// an archive's entries do not each allocate and free it.
class Inflater {
 public:
  Inflater();
  ~Inflater();
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  struct State;  // the z_stream, known to inflate.cc only
  State& state() { return *state_; }

 private:
  std::unique_ptr<State> state_;
};

/// Inflates a raw deflate stream (no zlib or gzip wrapper) that must give
/// exactly `size` bytes (the entry's uncompressed size). Stops as soon as the
/// output would pass `size`, so memory stays near `size` whatever the stream
/// holds. On failure returns std::nullopt and sets *why to a short reason.
std::optional<std::vector<uint8_t>> Inflate(const CompressedData& data,
                                            std::size_t size, std::string* why);

/// The same, handing the output to `out` in pieces of at most 64 KiB as it
/// is decoded, so that memory stays at zlib's state and two buffers
/// whatever `size` is. No more than `size` + 1 bytes reach `out`; on
/// failure some may have. Exceptions from `out` and from reading `data`
/// propagate.
bool InflateTo(const CompressedData& data, uint64_t size,
               const std::function<void(std::span<const uint8_t>)>& out,
               std::string* why);

/// Inflate and InflateTo through `inflater`, which may have decoded
/// streams before (and may have failed on them).
std::optional<std::vector<uint8_t>> Inflate(Inflater& inflater,
                                            const CompressedData& data,
                                            std::size_t size, std::string* why);
bool InflateTo(Inflater& inflater, const CompressedData& data, uint64_t size,
               const std::function<void(std::span<const uint8_t>)>& out,
               std::string* why);

}  // namespace dayvex::zip

#endif  // DAYVEX_FORMATS_ZIP_INFLATE_H_
