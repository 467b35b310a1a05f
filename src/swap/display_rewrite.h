// The display-file rewrite: a screen's lines with a clear-screen line as the
// first, read and written in chunks so that a screen of any size is never
// held whole, with the screen's SAUCE record dropped or kept.
#ifndef DAYVEX_SWAP_DISPLAY_REWRITE_H_
#define DAYVEX_SWAP_DISPLAY_REWRITE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/byte_stream.h"
#include "config/profile.h"

namespace dayvex {

/// The size of a SAUCE record, of its comment block's "COMNT" and of one
/// comment line.
inline constexpr std::size_t kSauceRecordSize = 128;
inline constexpr std::size_t kSauceCommentIdSize = 5;
inline constexpr std::size_t kSauceCommentLineSize = 64;
/// Where the record's fields lie (offsets into the 128 bytes).
inline constexpr std::size_t kSauceFileSizeOffset = 90;  // 32-bit LE
inline constexpr std::size_t kSauceDataTypeOffset = 94;
inline constexpr std::size_t kSauceFileTypeOffset = 95;
inline constexpr std::size_t kSauceTInfo1Offset = 96;  // 16-bit LE: width
inline constexpr std::size_t kSauceCommentsOffset = 104;

/// A SAUCE record found at the end of a file, after a Ctrl-Z.
struct SauceTrailer {
  uint64_t start = 0;      // the offset of "COMNT" or, without it, "SAUCE"
  uint64_t ctrl_z = 0;     // the offset of the file's first Ctrl-Z
  int comment_lines = 0;   // lines of a comment block that is present
  uint32_t file_size = 0;  // the record's FileSize field
  uint8_t data_type = 0;
  uint8_t file_type = 0;
  uint16_t width = 0;  // TInfo1: the width in columns for character art
};

/// The SAUCE record at the end of `in`: the last 128 bytes begin "SAUCE00"
/// and a Ctrl-Z stands before them (before the comment block when the
/// record announces one and "COMNT" begins it). nullopt otherwise: a record
/// without a Ctrl-Z before it is part of the text.
std::optional<SauceTrailer> FindSauce(ByteSource& in);

/// What a screen looks like to the rewrite, from one pass over it.
struct ScreenShape {
  uint64_t text_bytes = 0;          // before the first Ctrl-Z, NULs not counted
  bool has_line = false;            // at least one byte of text
  bool has_cr = false;              // a carriage return in the text
  uint64_t first_line_bytes = 0;    // the first line without its line end
  uint64_t first_line_visible = 0;  // its visible characters (not blanks,
                                    // controls or escape sequences)
  std::string first_line;           // its first bytes, at most kShapeLineKept
  std::optional<SauceTrailer> sauce;
};
inline constexpr std::size_t kShapeLineKept = 4096;

ScreenShape ScanScreen(ByteSource& in);

/// True when the rewrite replaces the screen's first line: the mode is
/// kReplace and the screen is DOS text (a CR before its first Ctrl-Z). A
/// screen without any CR is one line of art, which is kept whole and gets
/// the clear line above it.
bool ReplacesFirstLine(const ScreenShape& shape, const RewriteOptions& options);

struct RewriteResult {
  uint64_t content_bytes = 0;  // written before any kept SAUCE trailer
  bool first_line_replaced = false;
  bool sauce_kept = false;
};

/// Writes the screen read from `in` to `out` as lines each followed by CR
/// LF: a line ends at a CR (an LF right after it belongs to the line end), a
/// bare LF and a CR right after it stay in the text, NULs are dropped, the
/// input ends at the first Ctrl-Z, and a last line without a line end
/// counts. The clear line (when not empty) replaces or precedes line 1 as
/// `ReplacesFirstLine` says. With SauceMode::kKeep a SAUCE trailer goes back
/// after the lines: a Ctrl-Z, the comment block and the record, whose
/// FileSize becomes `content_bytes` (0 above 4 GiB). Reads and writes in
/// chunks of kRewriteChunk bytes. nullopt, with nothing written, when the
/// screen holds no line (empty, or a Ctrl-Z first). Throws what `in` and
/// `out` throw.
std::optional<RewriteResult> RewriteDisplayFile(ByteSource& in, ByteSink& out,
                                                const RewriteOptions& options);
inline constexpr std::size_t kRewriteChunk = 64u << 10;

/// The first line the rewritten display file gets, without its line end (at
/// most kShapeLineKept bytes of it); nullopt when the screen holds no line.
std::optional<std::string> FirstDisplayLine(ByteSource& in,
                                            const RewriteOptions& options);

}  // namespace dayvex

#endif  // DAYVEX_SWAP_DISPLAY_REWRITE_H_
