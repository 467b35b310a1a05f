// ANSI and ASCII art drawn as a PNG picture of the 80-column text screen,
// through libansilove.
#ifndef DAYVEX_FORMATS_ART_RENDER_H_
#define DAYVEX_FORMATS_ART_RENDER_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace dayvex {

/// The largest screen drawn; anything longer is far beyond a real display
/// file and would make a picture hundreds of thousands of pixels tall.
inline constexpr std::size_t kMaxArtBytes = 1u << 20;

/// Rows drawn at most; a longer screen is drawn up to there. Line feeds,
/// full rows and the cursor's moves and positions all count, so it keeps
/// the picture (and the renderer's memory) bounded for any input.
inline constexpr int kMaxArtRows = 1000;

/// What a SAUCE record (the 128 bytes that art tools append after a
/// Ctrl-Z) says about drawing the file.
struct SauceInfo {
  bool ice_colors = false;       // background intensity instead of blinking
  std::size_t content_size = 0;  // bytes before the Ctrl-Z, comments and record
};

/// The SAUCE record at the end of `bytes`, nullopt when there is none.
std::optional<SauceInfo> ReadSauce(std::span<const uint8_t> bytes);

/// The screen as a PNG: the CP437 8x16 font, 80 columns, ANSI escapes
/// interpreted, iCE colours when a SAUCE record asks for them, at most
/// kMaxArtRows rows. Returns an
/// empty vector and sets `why` when the screen is empty, larger than
/// kMaxArtBytes, or the renderer fails. Never throws except std::bad_alloc.
/// Screens may be drawn on several threads at once.
std::vector<uint8_t> RenderArtPng(std::span<const uint8_t> bytes,
                                  std::string* why);

/// A small copy of a picture that RenderArtPng made: `width` pixels wide,
/// every pixel the mean of the square it stands for, and cut at
/// `max_height` pixels, so a tall screen keeps its top. Returns an empty
/// vector and sets `why` when the picture cannot be read or is not of the
/// renderer's size. Never throws except std::bad_alloc.
std::vector<uint8_t> ThumbnailPng(std::span<const uint8_t> png, unsigned width,
                                  unsigned max_height, std::string* why);

}  // namespace dayvex

#endif  // DAYVEX_FORMATS_ART_RENDER_H_
