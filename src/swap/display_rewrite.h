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
#include "formats/sauce.h"

namespace dayvex {

/// The SAUCE record's sizes and field offsets (see formats/sauce.h).
inline constexpr std::size_t kSauceRecordSize = sauce::kRecordSize;
inline constexpr std::size_t kSauceCommentIdSize = sauce::kCommentIdSize;
inline constexpr std::size_t kSauceCommentLineSize = sauce::kCommentLineSize;
inline constexpr std::size_t kSauceFileSizeOffset = sauce::kFileSizeOffset;
inline constexpr std::size_t kSauceDataTypeOffset = sauce::kDataTypeOffset;
inline constexpr std::size_t kSauceFileTypeOffset = sauce::kFileTypeOffset;
inline constexpr std::size_t kSauceTInfo1Offset = sauce::kTInfo1Offset;
inline constexpr std::size_t kSauceCommentsOffset = sauce::kCommentsOffset;

/// The SAUCE record at the end of `in`, with or without a Ctrl-Z before it.
std::optional<sauce::Sauce> FindSauce(ByteSource& in);

/// What a screen looks like to the rewrite, from one pass over it.
struct ScreenShape {
  /// Where the text ends: the first Ctrl-Z, or where the SAUCE trailer
  /// (with or without its Ctrl-Z) begins, or the end of the file.
  uint64_t text_end = 0;
  uint64_t text_bytes = 0;          // before text_end, NULs not counted
  bool has_line = false;            // at least one byte of text
  bool has_cr = false;              // a carriage return in the text
  uint64_t first_line_bytes = 0;    // the first line without its line end
  uint64_t first_line_visible = 0;  // its visible characters (not blanks,
                                    // controls or escape sequences)
  std::string first_line;           // its first bytes, at most kShapeLineKept
  /// The first line as the art is kept (ending at its first CR or LF),
  /// and its visible characters; whether the text holds an LF.
  uint64_t plain_first_line_bytes = 0;
  uint64_t plain_first_line_visible = 0;
  std::string plain_first_line_end;  // "\r\n", "\r", "\n" or none
  bool has_lf = false;
  std::optional<sauce::Sauce> sauce;
};
inline constexpr std::size_t kShapeLineKept = 4096;

/// `line_ends` says where the text ends: with kAsIs also where a SAUCE
/// trailer without a Ctrl-Z begins.
ScreenShape ScanScreen(ByteSource& in, LineEnds line_ends = LineEnds::kDos);

/// True when the rewrite replaces the screen's first line: the mode is
/// kReplace and the screen has a line end (with LineEnds::kDos a CR before
/// its first Ctrl-Z; with kAsIs a CR or an LF). A screen without one is one
/// line of art, which is kept whole and gets the clear line above it.
bool ReplacesFirstLine(const ScreenShape& shape, const RewriteOptions& options);

struct RewriteResult {
  uint64_t content_bytes = 0;  // written before any kept SAUCE trailer
  bool first_line_replaced = false;
  bool sauce_kept = false;
};

/// Writes the screen read from `in` to `out`. With LineEnds::kAsIs the
/// art's bytes up to the end of its text go out as they are, the clear
/// line (when not empty) at the start of the first line (kPrefix), on a
/// line of its own above it ending as the art's first line ends (kInsert),
/// or in the first line's place, keeping its line end (kReplace); nothing
/// is added at the end. With LineEnds::kDos, as lines each followed by CR
/// LF: a line ends at a CR (an LF right after it belongs to the line end), a
/// bare LF and a CR right after it stay in the text, NULs are dropped, the
/// input ends at the first Ctrl-Z, and a last line without a line end
/// counts. The clear line (when not empty) replaces or precedes line 1 as
/// `ReplacesFirstLine` says (kPrefix: at the start of line 1). With
/// SauceMode::kKeep a SAUCE trailer goes back after the text as
/// sauce::KeptTrailer writes it. Reads and writes in
/// chunks of kRewriteChunk bytes. nullopt, with nothing written, when the
/// screen holds no line (empty, or a Ctrl-Z first). Throws what `in` and
/// `out` throw.
std::optional<RewriteResult> RewriteDisplayFile(ByteSource& in, ByteSink& out,
                                                const RewriteOptions& options);
inline constexpr std::size_t kRewriteChunk = 64u << 10;

/// True when the display file would be the screen byte for byte (an
/// empty clear line, the art's own line ends, and nothing from a Ctrl-Z on
/// to drop or place again: a kept record that already stands after a Ctrl-Z
/// is copied as it is, its FileSize included), so that it is copied, not
/// rewritten.
bool RewriteKeepsScreen(const ScreenShape& shape, uint64_t screen_size,
                        const RewriteOptions& options);

/// True when the screen holds a line for the rewrite: one byte of text
/// before the end ScanScreen finds (not empty, no Ctrl-Z first, not a bare
/// SAUCE trailer). RewriteDisplayFile writes nothing for a screen without
/// one; the plan asks this before anything is touched.
bool ScreenHoldsLine(ByteSource& in, const RewriteOptions& options);

/// The first line the rewritten display file gets, without its line end (at
/// most kShapeLineKept bytes of it); nullopt when the screen holds no line.
std::optional<std::string> FirstDisplayLine(ByteSource& in,
                                            const RewriteOptions& options);

}  // namespace dayvex

#endif  // DAYVEX_SWAP_DISPLAY_REWRITE_H_
