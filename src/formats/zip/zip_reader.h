// Extracts one named file from a ZIP archive; it does the work of
// "PKUNZIP -en ARCHIVE FILE DIR" for the extraction command. The archive is
// read through a ByteSource: only its end-of-central-directory record, its
// central directory and, for the wanted entry, the local header and the
// compressed data are read, so memory does not grow with the archive.
#ifndef DAYVEX_FORMATS_ZIP_ZIP_READER_H_
#define DAYVEX_FORMATS_ZIP_ZIP_READER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/byte_stream.h"
#include "formats/zip/inflate.h"

namespace dayvex::zip {

inline constexpr std::size_t kMaxEntrySize = 16u << 20;  // far above any screen

/// Bytes read from a source into a buffer kept for the next read: `size`
/// of them, from offset `at` of the source.
struct HeldBytes {
  std::unique_ptr<uint8_t[]> bytes;
  std::size_t capacity = 0;
  std::size_t size = 0;
  uint64_t at = 0;
};

/// An archive read through a source that outlives the reader.
///
/// Extract finds the first entry (central-directory order) whose file name's
/// last path component ('/' or '\\' separated) equals `file_name` ignoring
/// ASCII letter case, decodes it, checks its uncompressed size and CRC-32 and
/// returns the bytes. Trailing blanks of `file_name` are ignored (screen file
/// fields are blank-padded). Other name bytes (CP437 or UTF-8) must match
/// exactly. Methods: 0 Stored, 1 Shrink, 2-5 Reduce, 6 Implode, 8 Deflate.
/// Entries larger than `max_size` bytes fail, and decoding never holds much
/// more than `max_size` bytes. On any failure returns std::nullopt and sets
/// *why (when not null) to a short reason in English, e.g. "no entry
/// XMAS.ANS in the archive", "XMAS.ANS is encrypted", "XMAS.ANS: CRC
/// mismatch", "corrupt archive: central directory out of bounds", "XMAS.ANS:
/// unsupported compression method 9", "XMAS.ANS is larger than 16 MiB".
///
/// Read faults of the source (dayvex::Error) and std::bad_alloc propagate;
/// a source that ends before what its directory promises reads as a corrupt
/// or truncated archive.
class ArchiveReader {
 public:
  /// Reads the end-of-central-directory record. Fails with "not a ZIP
  /// archive", "archives split over several disks are not supported",
  /// "ZIP64 archives are not supported" or "corrupt archive: central
  /// directory out of bounds".
  static std::optional<ArchiveReader> Open(ByteSource& source,
                                           std::string* why);

  /// The entry's bytes, as described above.
  std::optional<std::vector<uint8_t>> Extract(
      std::string_view file_name, std::string* why,
      std::size_t max_size = kMaxEntrySize);

  /// The same, written to `out` as it is decoded: Stored and Deflate
  /// entries pass through buffers of 64 KiB whatever their size, the older
  /// methods are decoded whole (at most `max_size` bytes) first. The size
  /// and CRC-32 checks come at the end, so on failure `out` may have
  /// received part of the entry, or all of it: write to a temporary that a
  /// failure discards. Write faults of `out` propagate.
  bool ExtractTo(std::string_view file_name, ByteSink& out, std::string* why,
                 std::size_t max_size = kMaxEntrySize);

 private:
  struct Entry;
  ArchiveReader(ByteSource& source, uint64_t directory_at,
                uint32_t directory_size, uint16_t entry_count)
      : source_(&source),
        directory_at_(directory_at),
        directory_size_(directory_size),
        entry_count_(entry_count) {}
  std::optional<Entry> Find(const std::string& name, std::string* why,
                            std::size_t max_size);
  std::optional<std::vector<uint8_t>> Decode(const Entry& entry,
                                             const std::string& name,
                                             std::string* why);
  Inflater& inflater();

  ByteSource* source_;
  uint64_t directory_at_;
  uint32_t directory_size_;
  uint16_t entry_count_;
  /// The part of the central directory read last (at most 64 KiB unless
  /// one entry is larger).
  HeldBytes directory_held_;
  /// The inflate state, set up by the first deflated entry and kept for
  /// the next.
  std::unique_ptr<Inflater> inflater_;
};

/// Opens `archive` and extracts one entry, as ArchiveReader does; a missing
/// file name is reported ("no file name given") before the archive is read.
std::optional<std::vector<uint8_t>> ExtractEntry(
    ByteSource& archive, std::string_view file_name, std::string* why,
    std::size_t max_size = kMaxEntrySize);

/// Opens `archive` and writes one entry to `out`, as ArchiveReader does.
bool ExtractEntryTo(ByteSource& archive, std::string_view file_name,
                    ByteSink& out, std::string* why,
                    std::size_t max_size = kMaxEntrySize);

/// The same over an archive held in memory. Never throws except
/// std::bad_alloc.
std::optional<std::vector<uint8_t>> ExtractEntry(
    std::span<const uint8_t> archive, std::string_view file_name,
    std::string* why, std::size_t max_size = kMaxEntrySize);

}  // namespace dayvex::zip

#endif  // DAYVEX_FORMATS_ZIP_ZIP_READER_H_
