// Screens drawn by libansilove: the picture's size, SAUCE and its iCE
// colour flag, and the screens that cannot be drawn.
#include "formats/art_render.h"

#include <gtest/gtest.h>

#include <string>

namespace dayvex {
namespace {

std::span<const uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Width and height from the PNG's IHDR chunk.
std::pair<uint32_t, uint32_t> PngSize(const std::vector<uint8_t>& png) {
  auto word = [&](std::size_t at) {
    return (uint32_t{png[at]} << 24) | (uint32_t{png[at + 1]} << 16) |
           (uint32_t{png[at + 2]} << 8) | png[at + 3];
  };
  return {word(16), word(20)};
}

// A SAUCE record for an ANSI file: `flags` in TFlags, `comments` lines.
std::string Sauce(uint8_t flags, uint8_t comments = 0) {
  std::string record(128, '\0');
  record.replace(0, 7, "SAUCE00");
  record[94] = 1;  // data type: character
  record[95] = 1;  // file type: ANSI
  record[96] = 80;
  record[104] = static_cast<char>(comments);
  record[105] = static_cast<char>(flags);
  return record;
}

TEST(ArtRenderTest, DrawsEightyColumnsOfSixteenPixelRows) {
  std::string why;
  std::vector<uint8_t> png = RenderArtPng(
      Bytes("\x1b[1;33mHello\r\n\x1b[0;44m  board  \x1b[0m\r\nthird\r\n"),
      &why);
  ASSERT_GE(png.size(), 24u) << why;
  EXPECT_EQ(std::string("\x89PNG\r\n\x1a\n"),
            std::string(png.begin(), png.begin() + 8));
  auto [width, height] = PngSize(png);
  EXPECT_EQ(640u, width);
  EXPECT_EQ(0u, height % 16);
  EXPECT_GE(height, 3u * 16);
}

TEST(ArtRenderTest, ReadsSauceAndItsCommentBlock) {
  const std::string art = "\x1b[5;41mX\r\n";
  const std::string comment = "COMNT" + std::string(64, 'c');
  struct Case {
    std::string bytes;
    bool has_sauce;
    bool ice;
    std::size_t content;
    const char* why;
  } cases[] = {
      {art, false, false, 0, "no record"},
      {art + "\x1a" + Sauce(1), true, true, art.size(), "iCE flag set"},
      {art + "\x1a" + Sauce(0), true, false, art.size(), "blinking"},
      {art + "\x1a" + comment + Sauce(1, 1), true, true, art.size(),
       "one comment line before the record"},
      {Sauce(1).substr(0, 100), false, false, 0, "too short for a record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::optional<SauceInfo> sauce = ReadSauce(Bytes(c.bytes));
    ASSERT_EQ(c.has_sauce, sauce.has_value());
    if (!sauce) continue;
    EXPECT_EQ(c.ice, sauce->ice_colors);
    EXPECT_EQ(c.content, sauce->content_size);
  }
}

// A blinking red background is bright red in iCE mode: the record changes
// the picture, and is not drawn itself.
TEST(ArtRenderTest, IceColoursFromSauceChangeThePicture) {
  const std::string art = "\x1b[5;41m  iCE  \x1b[0m\r\n";
  std::string why;
  std::vector<uint8_t> blink =
      RenderArtPng(Bytes(art + "\x1a" + Sauce(0)), &why);
  std::vector<uint8_t> ice = RenderArtPng(Bytes(art + "\x1a" + Sauce(1)), &why);
  std::vector<uint8_t> plain = RenderArtPng(Bytes(art), &why);
  ASSERT_FALSE(blink.empty());
  ASSERT_FALSE(ice.empty());
  EXPECT_EQ(plain, blink);
  EXPECT_NE(blink, ice);
  EXPECT_EQ(PngSize(plain), PngSize(ice));
}

// However many lines or long lines a screen holds, the picture stops at
// kMaxArtRows rows of 16 pixels.
TEST(ArtRenderTest, TallScreensAreCutAtTheRowLimit) {
  std::string lines;
  for (int i = 0; i < 3000; ++i) lines += "line\r\n";
  for (const std::string& art : {lines, std::string(500000, 'x')}) {
    std::string why;
    std::vector<uint8_t> png = RenderArtPng(Bytes(art), &why);
    ASSERT_FALSE(png.empty()) << why;
    EXPECT_LE(PngSize(png).second, 16u * kMaxArtRows);
    EXPECT_GE(PngSize(png).second, 16u * (kMaxArtRows - 1));
  }
}

TEST(ArtRenderTest, ScreensThatCannotBeDrawnGiveAReason) {
  struct Case {
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"", "the screen is empty"},
      {"\x1a"
       "after the end",
       "the screen is empty"},
      {"\x1a" + Sauce(1), "the screen is empty"},
      {std::string(kMaxArtBytes + 1, 'x'), "the screen is larger than 1 MiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    std::string why;
    EXPECT_TRUE(RenderArtPng(Bytes(c.bytes), &why).empty());
    EXPECT_EQ(c.reason, why);
  }
}

}  // namespace
}  // namespace dayvex
