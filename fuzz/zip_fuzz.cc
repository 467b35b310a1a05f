// libFuzzer entry point for the ZIP extractor: the input is taken as an
// archive and a few screen names are looked up in it, under a small size
// limit so that each run stays quick; one reader for all the names gives
// the same verdicts.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "base/byte_stream.h"
#include "formats/zip/zip_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> archive(data, size);
  // Names as the screen file field holds them (blank-padded), a lower-case
  // one, and the names the fixture archives use, so that a corpus seeded
  // with them reaches the decoders.
  static const char* const kNames[] = {
      "XMAS.ANS    ", "xmas.asc",   "TEST.ANS",    "NOTES.TXT", "LONG.TXT",
      "TEST1.XML",    "TEST2.XML",  "TEST.EXE",    "TEST.JPG",  "TECT.TXT",
      "R.BIN",        "HEADER.TXT", "LICENSE.TXT",
  };
  // One reader for all the names, as a run reads a day's screens, gives
  // what a reader of its own gives each name.
  dayvex::MemorySource source(archive);
  std::string open_why;
  std::optional<dayvex::zip::ArchiveReader> reader =
      dayvex::zip::ArchiveReader::Open(source, &open_why);
  std::string why;
  for (const char* name : kNames) {
    why.clear();
    const auto bytes = dayvex::zip::ExtractEntry(archive, name, &why, 1u << 20);
    // Every failure says why; a success never passes the limit.
    if (!bytes && why.empty()) __builtin_trap();
    if (bytes && bytes->size() > (1u << 20)) __builtin_trap();
    if (reader) {
      std::string again_why;
      const auto again = reader->Extract(name, &again_why, 1u << 20);
      if (again != bytes || (!bytes && again_why != why)) __builtin_trap();
    } else if (bytes) {
      __builtin_trap();
    }
  }
  return 0;
}
