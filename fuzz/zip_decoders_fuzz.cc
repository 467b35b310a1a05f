// libFuzzer entry point for the ZIP decoders on their own, past the archive
// headers: byte 0 picks the method (Shrink, Reduce 1-4, Implode with its two
// flags, Deflate), bytes 1-3 the uncompressed size (below 1 MiB), and the
// rest is the compressed stream. A success gives exactly that size; a
// failure says why.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "formats/zip/implode.h"
#include "formats/zip/inflate.h"
#include "formats/zip/reduce.h"
#include "formats/zip/shrink.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const std::size_t out_size =
      (data[1] | data[2] << 8 | static_cast<std::size_t>(data[3]) << 16) &
      0xfffff;
  const std::span<const uint8_t> stream(data + 4, size - 4);
  std::string why;
  std::optional<std::vector<uint8_t>> out;
  switch (data[0] % 8) {
    case 0:
      out = dayvex::zip::Unshrink(stream, out_size, &why);
      break;
    case 1:
    case 2:
    case 3:
    case 4:
      out = dayvex::zip::Unreduce(stream, data[0] % 8, out_size, &why);
      break;
    case 5:
    case 6:
      out = dayvex::zip::Explode(stream, data[0] & 0x10, data[0] % 8 == 6,
                                 out_size, &why);
      break;
    default:
      out = dayvex::zip::Inflate(stream, out_size, &why);
      break;
  }
  if (out ? out->size() != out_size : why.empty()) __builtin_trap();
  return 0;
}
