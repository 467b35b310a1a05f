// SAUCE: the record art editors append to a screen file (after a Ctrl-Z, in
// its last 128 bytes, "SAUCE00" first), with an optional comment block
// ("COMNT" and 64-byte lines) right before it. One reader for everything
// that installs, checks or draws art.
#ifndef DAYVEX_FORMATS_SAUCE_H_
#define DAYVEX_FORMATS_SAUCE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace dayvex::sauce {

inline constexpr std::size_t kRecordSize = 128;
inline constexpr std::size_t kCommentIdSize = 5;     // "COMNT"
inline constexpr std::size_t kCommentLineSize = 64;  // one comment line
inline constexpr std::size_t kMaxCommentLines = 255;
/// The most a trailer can take at the end of a file: a Ctrl-Z, a comment
/// block of 255 lines and the record. A reader hands FindSauce that many
/// last bytes (or the whole file when it is smaller).
inline constexpr std::size_t kMaxTrailerSize =
    1 + kCommentIdSize + kMaxCommentLines * kCommentLineSize + kRecordSize;

/// Where the record's fields lie (offsets into the 128 bytes).
inline constexpr std::size_t kFileSizeOffset = 90;  // 32-bit little-endian
inline constexpr std::size_t kDataTypeOffset = 94;
inline constexpr std::size_t kFileTypeOffset = 95;
inline constexpr std::size_t kTInfo1Offset = 96;  // 16-bit LE: the width
inline constexpr std::size_t kCommentsOffset = 104;
inline constexpr std::size_t kFlagsOffset = 105;

inline constexpr uint8_t kCtrlZ = 26;

/// A SAUCE record found at the end of a file.
struct Sauce {
  uint64_t start = 0;      // the offset of "COMNT" or, without it, "SAUCE"
  uint64_t record = 0;     // the offset of "SAUCE00"
  bool ctrl_z = false;     // a Ctrl-Z stands right before `start`
  int comment_lines = 0;   // lines of a comment block that is present
  int comments_field = 0;  // what the record's comment count says
  std::array<uint8_t, kRecordSize> bytes{};
  std::vector<uint8_t> comments;  // the block ("COMNT" and lines), or empty

  uint32_t file_size() const;
  uint8_t data_type() const { return bytes[kDataTypeOffset]; }
  uint8_t file_type() const { return bytes[kFileTypeOffset]; }
  uint16_t width() const;  // TInfo1: the width in columns of character art
  bool ice_colors() const { return (bytes[kFlagsOffset] & 1) != 0; }
  /// Where the art ends: before the Ctrl-Z of the trailer, or its start.
  uint64_t content_end() const { return ctrl_z ? start - 1 : start; }
};

/// The SAUCE record of a file of `file_size` bytes whose last bytes are
/// `tail` (at most kMaxTrailerSize of them are looked at): its last 128
/// bytes begin "SAUCE00". The comment block counts when the record
/// announces lines and "COMNT" begins them; the Ctrl-Z before it may be
/// missing. nullopt when there is no record.
std::optional<Sauce> FindSauce(std::span<const uint8_t> tail,
                               uint64_t file_size);

/// FindSauce over a whole file held in memory.
std::optional<Sauce> FindSauce(std::span<const uint8_t> file);

/// The trailer that keeps `sauce` after `content_size` bytes of art: a
/// Ctrl-Z, the comment block when one was present, and the record whole
/// but for FileSize (`content_size`, 0 above 4 GiB) and the comment count
/// (the lines written back).
std::vector<uint8_t> KeptTrailer(const Sauce& sauce, uint64_t content_size);

/// True when a kept `sauce` may stay as the file has it after
/// `content_size` bytes of art: a Ctrl-Z right before it, right after
/// the art, and a comment count that the block before it backs. Its other
/// fields (FileSize among them) are the art's own and stay; only a record
/// that has to be placed again (KeptTrailer) gets new values.
bool StandsInPlace(const Sauce& sauce, uint64_t content_size);

/// True when KeptTrailer of `sauce` after `content_size` bytes is the
/// file's own trailer byte for byte.
bool TrailerIsKept(const Sauce& sauce, uint64_t content_size);

}  // namespace dayvex::sauce

#endif  // DAYVEX_FORMATS_SAUCE_H_
