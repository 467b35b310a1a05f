// zip_probe: extracts one entry of an archive and prints its size and
// CRC-32, for tests and benchmarks that watch the memory an extraction
// takes. The entry's bytes are counted, not kept.
//
//   zip_probe [--whole] ARCHIVE NAME
//
// Reads the archive through a FileSource, or with --whole reads all of it
// into memory first and extracts from the bytes. Prints "SIZE CRC" (the CRC
// in hex) and exits 0, or prints "error: REASON" and exits 1; a file fault
// exits 2.
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/error.h"
#include "formats/zip/zip_reader.h"
#include "platform/file_source.h"

namespace {

class CountingSink final : public dayvex::ByteSink {
 public:
  void Write(std::span<const uint8_t> data) override {
    crc = static_cast<uint32_t>(crc32_z(crc, data.data(), data.size()));
    size += data.size();
  }
  uint32_t crc = 0;
  uint64_t size = 0;
};

int Run(bool whole, const std::string& path, const std::string& name) {
  dayvex::FileSource source(path);
  CountingSink sink;
  std::string why;
  bool ok = false;
  if (whole) {
    std::vector<uint8_t> bytes(static_cast<std::size_t>(source.Size()));
    bytes.resize(source.ReadAt(0, bytes));
    auto content = dayvex::zip::ExtractEntry(bytes, name, &why);
    if (content) sink.Write(*content);
    ok = content.has_value();
  } else {
    ok = dayvex::zip::ExtractEntryTo(source, name, sink, &why);
  }
  if (!ok) {
    std::printf("error: %s\n", why.c_str());
    return 1;
  }
  std::printf("%llu %08x\n", static_cast<unsigned long long>(sink.size),
              static_cast<unsigned>(sink.crc));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool whole = argc > 1 && std::strcmp(argv[1], "--whole") == 0;
  if (argc != (whole ? 4 : 3)) {
    std::fprintf(stderr, "usage: zip_probe [--whole] ARCHIVE NAME\n");
    return 2;
  }
  try {
    return Run(whole, argv[whole ? 2 : 1], argv[whole ? 3 : 2]);
  } catch (const dayvex::Error& e) {
    std::fprintf(stderr, "zip_probe: %s\n", e.detail().c_str());
    return 2;
  }
}
