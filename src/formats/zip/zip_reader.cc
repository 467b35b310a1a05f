// Reads the end-of-central-directory record, walks the central directory
// through a small window and reads one local header, with a bounds check on
// every field, then hands the entry's data to the decoder of its method and
// checks size and CRC-32.
#include "formats/zip/zip_reader.h"

#include <zlib.h>

#include <algorithm>
#include <string>

#include "formats/zip/bit_reader.h"
#include "formats/zip/implode.h"
#include "formats/zip/inflate.h"
#include "formats/zip/reduce.h"
#include "formats/zip/shrink.h"

namespace dayvex::zip {
namespace {

constexpr uint32_t kEndSignature = 0x06054b50;      // "PK\5\6"
constexpr uint32_t kCentralSignature = 0x02014b50;  // "PK\1\2"
constexpr uint32_t kLocalSignature = 0x04034b50;    // "PK\3\4"
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kLocalSize = 30;
constexpr std::size_t kMaxComment = 0xffff;
constexpr uint32_t kZip64Marker32 = 0xffffffff;
constexpr uint16_t kZip64Marker16 = 0xffff;
constexpr std::size_t kWindow = 64u << 10;

constexpr uint16_t kFlagEncrypted = 1u << 0;
constexpr uint16_t kFlagLargeWindow = 1u << 1;  // Implode: 8K dictionary
constexpr uint16_t kFlagLiteralTree = 1u << 2;  // Implode: three trees
constexpr uint16_t kFlagStrongEncryption = 1u << 6;

enum Method : uint16_t {
  kStored = 0,
  kShrunk = 1,
  kReducedFirst = 2,
  kReducedLast = 5,
  kImploded = 6,
  kDeflated = 8,
};

// Little-endian fields; the caller has checked that they lie in `data`.
uint16_t Get16(std::span<const uint8_t> data, std::size_t at) {
  return static_cast<uint16_t>(data[at] | data[at + 1] << 8);
}
uint32_t Get32(std::span<const uint8_t> data, std::size_t at) {
  return static_cast<uint32_t>(Get16(data, at)) |
         static_cast<uint32_t>(Get16(data, at + 2)) << 16;
}

// True when `length` bytes from `at` lie inside a span of `size` bytes,
// computed without overflow.
bool Fits(uint64_t at, uint64_t length, uint64_t size) {
  return at <= size && length <= size - at;
}

std::nullopt_t Fail(std::string* why, std::string reason) {
  if (why != nullptr) *why = std::move(reason);
  return std::nullopt;
}

bool IsAsciiLetter(uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

uint8_t AsciiUpper(uint8_t c) {
  return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 'a' + 'A') : c;
}

// Compares the last path component of a stored name with the wanted name:
// ASCII letters without regard to case, every other byte exactly.
bool NameMatches(std::span<const uint8_t> stored, std::string_view wanted) {
  std::size_t start = stored.size();
  while (start > 0 && stored[start - 1] != '/' && stored[start - 1] != '\\') {
    --start;
  }
  const std::span<const uint8_t> last = stored.subspan(start);
  if (last.size() != wanted.size()) return false;
  for (std::size_t i = 0; i < last.size(); ++i) {
    const uint8_t a = last[i];
    const auto b = static_cast<uint8_t>(wanted[i]);
    if (IsAsciiLetter(a) && IsAsciiLetter(b)) {
      if (AsciiUpper(a) != AsciiUpper(b)) return false;
    } else if (a != b) {
      return false;
    }
  }
  return true;
}

// "16 MiB", "64 KiB" or "1000 bytes".
[[gnu::cold]] std::string SizeText(std::size_t bytes) {
  if (bytes != 0 && bytes % (1u << 20) == 0) {
    return std::to_string(bytes >> 20) + " MiB";
  }
  if (bytes != 0 && bytes % (1u << 10) == 0) {
    return std::to_string(bytes >> 10) + " KiB";
  }
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

// Reads exactly out.size() bytes at `offset`, or fails.
bool ReadExactly(ByteSource& source, uint64_t offset, std::span<uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const std::size_t got = source.ReadAt(offset + done, out.subspan(done));
    if (got == 0) return false;
    done += got;
  }
  return true;
}

// The bytes of the source from `start` on, read a window at a time; a
// request that lies in the current window is served from it. The window is
// held by the caller (`held`: its buffer, the bytes it holds and where they
// start in the source), so that it outlives one walk.
class Window {
 public:
  Window(ByteSource& source, uint64_t start, uint64_t length, HeldBytes& held)
      : source_(source), start_(start), end_(start + length), held_(held) {}

  // `length` bytes at `at` (from start), or an empty span when the source
  // ends before them. The caller has checked that they lie in the length.
  std::span<const uint8_t> Get(uint64_t at, std::size_t length) {
    const uint64_t offset = start_ + at;
    if (offset < held_.at || offset + length > held_.at + held_.size) {
      // Not zeroed: only the bytes read are looked at.
      const auto want = static_cast<std::size_t>(
          std::min<uint64_t>(std::max(length, kWindow), end_ - offset));
      if (want > held_.capacity) {
        held_.bytes = std::make_unique_for_overwrite<uint8_t[]>(want);
        held_.capacity = want;
      }
      std::size_t done = 0;
      while (done < want) {
        const std::size_t got = source_.ReadAt(
            offset + done, std::span(held_.bytes.get() + done, want - done));
        if (got == 0) break;
        done += got;
      }
      held_.size = done;
      held_.at = offset;
      if (done < length) return {};
    }
    return std::span<const uint8_t>(
        held_.bytes.get() + static_cast<std::size_t>(offset - held_.at),
        length);
  }

 private:
  ByteSource& source_;
  uint64_t start_;
  uint64_t end_;
  HeldBytes& held_;
};

// Finds the end-of-central-directory record in the last bytes of an
// archive (`tail`, which starts at `tail_at` of `size` bytes): the last one
// whose comment reaches exactly to the end of the archive, or failing that
// the last one whose comment fits (an archive with bytes appended to it).
// Returns its offset in `tail`.
std::optional<std::size_t> FindEndRecord(std::span<const uint8_t> tail,
                                         uint64_t tail_at, uint64_t size) {
  if (tail.size() < kEndSize) return std::nullopt;
  const std::size_t last = tail.size() - kEndSize;
  std::optional<std::size_t> loose;
  for (std::size_t at = last + 1; at-- > 0;) {
    if (Get32(tail, at) != kEndSignature) continue;
    const uint64_t end = tail_at + at + kEndSize + Get16(tail, at + 20);
    if (end == size) return at;
    if (!loose && end <= size) loose = at;
  }
  return loose;
}

bool IsSupported(uint16_t method) {
  return method == kStored || method == kShrunk || method == kImploded ||
         method == kDeflated ||
         (method >= kReducedFirst && method <= kReducedLast);
}

std::string TrimmedName(std::string_view file_name) {
  while (!file_name.empty() && file_name.back() == ' ') {
    file_name.remove_suffix(1);
  }
  return std::string(file_name);
}

// The CRC-32 of ZIP entries, continued from `crc` (0 to start).
uint32_t Crc32(uint32_t crc, std::span<const uint8_t> bytes) {
  return static_cast<uint32_t>(crc32_z(crc, bytes.data(), bytes.size()));
}

}  // namespace

// The fields of one entry that extraction needs, from its central directory
// record, and where its compressed data starts.
struct ArchiveReader::Entry {
  uint16_t flags = 0;
  uint16_t method = 0;
  uint32_t crc = 0;
  uint32_t compressed_size = 0;
  uint32_t size = 0;
  uint32_t local_offset = 0;
  uint64_t data_at = 0;
};

std::optional<ArchiveReader> ArchiveReader::Open(ByteSource& source,
                                                 std::string* why) {
  const uint64_t size = source.Size();
  // Most archives have no comment: their last 22 bytes are the record, and
  // the search would stop there. Only when they are not is the longest
  // comment's worth of the end read.
  uint64_t tail_length = 0;
  std::vector<uint8_t> tail;
  std::optional<std::size_t> end;
  for (const uint64_t reach : {kEndSize, kEndSize + kMaxComment}) {
    tail_length = std::min<uint64_t>(size, reach);
    tail.resize(static_cast<std::size_t>(tail_length));
    if (!ReadExactly(source, size - tail_length, tail)) {
      return Fail(why, "not a ZIP archive");
    }
    end = FindEndRecord(tail, size - tail_length, size);
    if (end || tail_length == size) break;
  }
  if (!end) return Fail(why, "not a ZIP archive");
  const uint64_t tail_at = size - tail_length;
  const std::size_t at = *end;
  if (Get16(tail, at + 4) != 0 || Get16(tail, at + 6) != 0) {
    return Fail(why, "archives split over several disks are not supported");
  }
  const uint16_t entry_count = Get16(tail, at + 10);
  const uint32_t directory_size = Get32(tail, at + 12);
  const uint32_t directory_at = Get32(tail, at + 16);
  const uint64_t end_at = tail_at + at;
  bool has_zip64_locator = false;
  if (end_at >= kZip64LocatorSize) {
    uint8_t signature[4];
    has_zip64_locator =
        ReadExactly(source, end_at - kZip64LocatorSize, signature) &&
        Get32(signature, 0) == kZip64LocatorSignature;
  }
  if (has_zip64_locator || entry_count == kZip64Marker16 ||
      directory_size == kZip64Marker32 || directory_at == kZip64Marker32) {
    return Fail(why, "ZIP64 archives are not supported");
  }
  if (!Fits(directory_at, directory_size, end_at)) {
    return Fail(why, "corrupt archive: central directory out of bounds");
  }
  return ArchiveReader(source, directory_at, directory_size, entry_count);
}

std::optional<ArchiveReader::Entry> ArchiveReader::Find(const std::string& name,
                                                        std::string* why,
                                                        std::size_t max_size) {
  if (name.empty()) return Fail(why, "no file name given");

  // Walk the directory up to the first matching name.
  // The directory's bytes stay for the next look-up: a run finds several
  // entries of one archive, and a directory of up to 64 KiB is read once.
  Window directory(*source_, directory_at_, directory_size_, directory_held_);
  uint64_t at = 0;
  std::optional<Entry> found;
  for (uint32_t i = 0; i < entry_count_ && !found; ++i) {
    std::span<const uint8_t> fixed;
    if (Fits(at, kCentralSize, directory_size_)) {
      fixed = directory.Get(at, kCentralSize);
    }
    if (fixed.empty() || Get32(fixed, 0) != kCentralSignature) {
      return Fail(why, "corrupt archive: bad central directory entry");
    }
    const std::size_t name_length = Get16(fixed, 28);
    const std::size_t record =
        kCentralSize + name_length + Get16(fixed, 30) + Get16(fixed, 32);
    Entry entry{Get16(fixed, 8),  Get16(fixed, 10), Get32(fixed, 16),
                Get32(fixed, 20), Get32(fixed, 24), Get32(fixed, 42)};
    if (!Fits(at, record, directory_size_)) {
      return Fail(why, "corrupt archive: bad central directory entry");
    }
    const std::span<const uint8_t> stored =
        directory.Get(at + kCentralSize, name_length);
    if (stored.size() != name_length) {
      return Fail(why, "corrupt archive: bad central directory entry");
    }
    if (NameMatches(stored, name)) found = entry;
    at += record;
  }
  if (!found) return Fail(why, "no entry " + name + " in the archive");
  Entry& entry = *found;

  if ((entry.flags & (kFlagEncrypted | kFlagStrongEncryption)) != 0) {
    return Fail(why, name + " is encrypted");
  }
  if (entry.compressed_size == kZip64Marker32 || entry.size == kZip64Marker32 ||
      entry.local_offset == kZip64Marker32) {
    return Fail(why, name + ": ZIP64 entries are not supported");
  }
  if (!IsSupported(entry.method)) {
    return Fail(why, name + ": unsupported compression method " +
                         std::to_string(entry.method));
  }
  if (entry.size > max_size) {
    return Fail(why, name + " is larger than " + SizeText(max_size));
  }

  // The local header repeats most fields; only its own name and extra
  // lengths are needed to find the data. With a data descriptor (flag bit 3)
  // its sizes are zero, which is why the directory's are used.
  const uint64_t archive_size = source_->Size();
  uint8_t local[kLocalSize];
  if (!Fits(entry.local_offset, kLocalSize, archive_size) ||
      !ReadExactly(*source_, entry.local_offset, local) ||
      Get32(local, 0) != kLocalSignature) {
    return Fail(why, name + ": bad local header");
  }
  if ((Get16(local, 6) & kFlagEncrypted) != 0) {
    return Fail(why, name + " is encrypted");
  }
  entry.data_at = uint64_t{entry.local_offset} + kLocalSize + Get16(local, 26) +
                  Get16(local, 28);
  if (!Fits(entry.data_at, entry.compressed_size, archive_size)) {
    return Fail(why, name + ": compressed data out of bounds");
  }
  return found;
}

std::optional<std::vector<uint8_t>> ArchiveReader::Extract(
    std::string_view file_name, std::string* why, std::size_t max_size) {
  const std::string name = TrimmedName(file_name);
  const std::optional<Entry> found = Find(name, why, max_size);
  if (!found) return std::nullopt;
  return Decode(*found, name, why);
}

Inflater& ArchiveReader::inflater() {
  if (!inflater_) inflater_ = std::make_unique<Inflater>();
  return *inflater_;
}

std::optional<std::vector<uint8_t>> ArchiveReader::Decode(
    const Entry& entry, const std::string& name, std::string* why) {
  const CompressedData data(*source_, entry.data_at, entry.compressed_size);

  std::string reason;
  std::optional<std::vector<uint8_t>> bytes;
  switch (entry.method) {
    case kStored:
      if (entry.compressed_size != entry.size) {
        reason = "size mismatch";
        break;
      }
      bytes.emplace(entry.size);
      if (!ReadExactly(*source_, entry.data_at, *bytes)) {
        bytes.reset();
        reason = "size mismatch";
      }
      break;
    case kShrunk:
      bytes = Unshrink(data, entry.size, &reason);
      break;
    case kImploded:
      bytes =
          Explode(data, (entry.flags & kFlagLargeWindow) != 0,
                  (entry.flags & kFlagLiteralTree) != 0, entry.size, &reason);
      break;
    case kDeflated:
      bytes = Inflate(inflater(), data, entry.size, &reason);
      break;
    default:
      bytes =
          Unreduce(data, entry.method - kReducedFirst + 1, entry.size, &reason);
      break;
  }
  if (!bytes) return Fail(why, name + ": " + reason);
  if (bytes->size() != entry.size) return Fail(why, name + ": size mismatch");
  if (Crc32(0, *bytes) != entry.crc) {
    return Fail(why, name + ": CRC mismatch");
  }
  return bytes;
}

bool ArchiveReader::ExtractTo(std::string_view file_name, ByteSink& out,
                              std::string* why, std::size_t max_size) {
  const std::string name = TrimmedName(file_name);
  const std::optional<Entry> found = Find(name, why, max_size);
  if (!found) return false;
  const Entry& entry = *found;
  uint32_t crc = 0;
  if (entry.method == kStored) {
    if (entry.compressed_size != entry.size) {
      return Fail(why, name + ": size mismatch"), false;
    }
    ChunkReader chunks(
        CompressedData(*source_, entry.data_at, entry.compressed_size));
    uint64_t copied = 0;
    while (chunks.more()) {
      const std::span<const uint8_t> piece = chunks.Next();
      crc = Crc32(crc, piece);
      out.Write(piece);
      copied += piece.size();
    }
    if (copied != entry.size) {
      return Fail(why, name + ": size mismatch"), false;
    }
  } else if (entry.method == kDeflated) {
    std::string reason;
    const bool ok = InflateTo(
        inflater(),
        CompressedData(*source_, entry.data_at, entry.compressed_size),
        entry.size,
        [&](std::span<const uint8_t> piece) {
          crc = Crc32(crc, piece);
          out.Write(piece);
        },
        &reason);
    if (!ok) return Fail(why, name + ": " + reason), false;
  } else {
    const std::optional<std::vector<uint8_t>> bytes = Decode(entry, name, why);
    if (!bytes) return false;
    out.Write(*bytes);
    return true;
  }
  if (crc != entry.crc) return Fail(why, name + ": CRC mismatch"), false;
  return true;
}

std::optional<std::vector<uint8_t>> ExtractEntry(ByteSource& archive,
                                                 std::string_view file_name,
                                                 std::string* why,
                                                 std::size_t max_size) {
  if (TrimmedName(file_name).empty()) return Fail(why, "no file name given");
  std::optional<ArchiveReader> reader = ArchiveReader::Open(archive, why);
  if (!reader) return std::nullopt;
  return reader->Extract(file_name, why, max_size);
}

bool ExtractEntryTo(ByteSource& archive, std::string_view file_name,
                    ByteSink& out, std::string* why, std::size_t max_size) {
  if (TrimmedName(file_name).empty()) {
    return Fail(why, "no file name given"), false;
  }
  std::optional<ArchiveReader> reader = ArchiveReader::Open(archive, why);
  if (!reader) return false;
  return reader->ExtractTo(file_name, out, why, max_size);
}

std::optional<std::vector<uint8_t>> ExtractEntry(
    std::span<const uint8_t> archive, std::string_view file_name,
    std::string* why, std::size_t max_size) {
  MemorySource source(archive);
  return ExtractEntry(source, file_name, why, max_size);
}

}  // namespace dayvex::zip
