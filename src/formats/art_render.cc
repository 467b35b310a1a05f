// Drawing art with libansilove.
#include "formats/art_render.h"

#include <ansilove.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstring>

#include "formats/sauce.h"

namespace dayvex {
namespace {

constexpr uint8_t kCtrlZ = 26;

// libansilove owns its input buffer: it expects memory it can munmap in
// ansilove_clean. The bytes are copied into an anonymous mapping of our own,
// which the library then releases.
class Renderer {
 public:
  Renderer() { ansilove_init(&ctx_, &options_); }
  ~Renderer() { ansilove_clean(&ctx_); }
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  bool Load(std::span<const uint8_t> bytes) {
    void* map = mmap(nullptr, bytes.size(), PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) return false;
    std::memcpy(map, bytes.data(), bytes.size());
    ctx_.buffer = static_cast<uint8_t*>(map);
    ctx_.maplen = bytes.size();
    ctx_.length = bytes.size();
    return true;
  }

  std::vector<uint8_t> Draw(bool ice_colors, std::string* why) {
    options_.font = ANSILOVE_FONT_CP437;
    options_.bits = 8;
    options_.columns = 80;
    options_.icecolors = ice_colors;
    options_.mode = 0;
    options_.scale_factor = 0;
    if (ansilove_ansi(&ctx_, &options_) != 0 || ctx_.png.buffer == nullptr ||
        ctx_.png.length <= 0) {
      const char* message = ansilove_error(&ctx_);
      *why = std::string("the renderer failed: ") +
             (message != nullptr ? message : "no picture");
      return {};
    }
    return {ctx_.png.buffer,
            ctx_.png.buffer + static_cast<std::size_t>(ctx_.png.length)};
  }

 private:
  ansilove_ctx ctx_{};
  ansilove_options options_{};
};

// The bytes that fill at most kMaxArtRows rows of 80 columns: line feeds
// and full rows counted, escape sequences taking no column.
std::size_t RowLimitedSize(std::span<const uint8_t> bytes) {
  int row = 0;
  int column = 0;
  bool in_escape = false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const uint8_t c = bytes[i];
    if (in_escape) {
      in_escape = !(c >= 0x40 && c <= 0x7E && c != '[');
      continue;
    }
    if (c == 27) {
      in_escape = true;
    } else if (c == '\n') {
      ++row;
      column = 0;
    } else if (c != '\r' && ++column == 80) {
      ++row;
      column = 0;
    }
    if (row >= kMaxArtRows) return i + 1;
  }
  return bytes.size();
}

}  // namespace

std::optional<SauceInfo> ReadSauce(std::span<const uint8_t> bytes) {
  const std::optional<sauce::Sauce> record = sauce::FindSauce(bytes);
  if (!record) return std::nullopt;
  SauceInfo info;
  // TFlags, bit 0: non-blink mode, that is iCE colours.
  info.ice_colors = record->ice_colors();
  info.content_size = static_cast<std::size_t>(record->content_end());
  return info;
}

std::vector<uint8_t> RenderArtPng(std::span<const uint8_t> bytes,
                                  std::string* why) {
  bool ice_colors = false;
  if (std::optional<SauceInfo> sauce = ReadSauce(bytes)) {
    ice_colors = sauce->ice_colors;
    bytes = bytes.first(sauce->content_size);
  }
  // What a terminal shows ends at the first Ctrl-Z.
  bytes = bytes.first(static_cast<std::size_t>(
      std::find(bytes.begin(), bytes.end(), kCtrlZ) - bytes.begin()));
  if (bytes.empty()) {
    *why = "the screen is empty";
    return {};
  }
  if (bytes.size() > kMaxArtBytes) {
    *why = "the screen is larger than 1 MiB";
    return {};
  }
  bytes = bytes.first(RowLimitedSize(bytes));
  Renderer renderer;
  if (!renderer.Load(bytes)) {
    *why = "out of memory";
    return {};
  }
  return renderer.Draw(ice_colors, why);
}

}  // namespace dayvex
