// libFuzzer entry point for the screen renderer: the input is a screen file.
// Whatever its bytes and escape sequences, the picture is 640 pixels wide
// and at most kMaxArtRows rows of 16 pixels tall (or there is none, with a
// reason), and its thumbnail is 80 pixels wide and at most 50 tall. The
// bytes read as a picture give a thumbnail or a reason, never a crash.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "formats/art_render.h"

namespace {

uint32_t Word(const std::vector<uint8_t>& png, std::size_t at) {
  return (uint32_t{png[at]} << 24) | (uint32_t{png[at + 1]} << 16) |
         (uint32_t{png[at + 2]} << 8) | png[at + 3];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string why;
  const std::vector<uint8_t> as_picture =
      dayvex::ThumbnailPng(std::span<const uint8_t>(data, size), 80, 50, &why);
  if (as_picture.empty() == why.empty()) __builtin_trap();
  why.clear();
  const std::vector<uint8_t> png =
      dayvex::RenderArtPng(std::span<const uint8_t>(data, size), &why);
  if (png.empty()) {
    if (why.empty()) __builtin_trap();
    return 0;
  }
  if (png.size() < 24 || Word(png, 16) != 640 || Word(png, 20) == 0 ||
      Word(png, 20) > 16u * dayvex::kMaxArtRows) {
    __builtin_trap();
  }
  const std::vector<uint8_t> thumbnail =
      dayvex::ThumbnailPng(png, 80, 50, &why);
  if (thumbnail.size() < 24 || Word(thumbnail, 16) != 80 ||
      Word(thumbnail, 20) == 0 || Word(thumbnail, 20) > 50) {
    __builtin_trap();
  }
  return 0;
}
