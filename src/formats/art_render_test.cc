// Screens drawn by libansilove: the picture's size, SAUCE and its iCE
// colour flag, and the screens that cannot be drawn.
#include "formats/art_render.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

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

// Cursor moves count as line ends do: no sequence puts a character below
// the cap, however far it sends the cursor, and the picture's size follows
// from the bytes, never from the numbers in them.
TEST(ArtRenderTest, CursorMovesCannotMakeThePictureTaller) {
  std::string moves_down;
  for (int i = 0; i < 1200; ++i) moves_down += "\x1b[Bx";
  std::string saved_far;
  saved_far = "\x1b[5000;1H\x1b[s\x1b[1;1Htop\x1b[uFAR";
  struct Case {
    std::string art;
    uint32_t rows;  // rows of the picture
    const char* why;
  } cases[] = {
      {"top\x1b[30000;1Hbottom", 1, "a position far down"},
      {"top\x1b[30000fbottom", 1, "the f form"},
      {"top\x1b[1000;1Hrow 1000", 1000, "a position on the last row"},
      {"top\x1b[1001;1Hrow 1001", 1, "a position on the first row past it"},
      {"top\x1b[4294967295Bdown", 1, "a move down by the largest number"},
      {moves_down, kMaxArtRows, "many small moves down"},
      {saved_far, 1, "a far position saved and restored later"},
      {"\x1b[5000;1H\x1b[2J\x1b[1;1Hcleared", 1, "a cleared screen restarts"},
      {"top\x1b[4294967295;1Hminus one\r\nnext", 1,
       "a row the library reads as -1 draws off the picture"},
      {"a\x1b[;5Hb\x1b[2;5;7Hc", 2, "short and long positions"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::string why;
    std::vector<uint8_t> png = RenderArtPng(Bytes(c.art), &why);
    ASSERT_FALSE(png.empty()) << why;
    EXPECT_EQ(640u, PngSize(png).first);
    EXPECT_EQ(16u * c.rows, PngSize(png).second);
  }
}

// A sequence cut off by the end of the screen, at the end of a whole page
// of memory, is read no further than the screen.
TEST(ArtRenderTest, SequencesCutOffAtTheEndAreHarmless) {
  for (const std::string tail : {"\x1b", "\x1b[", "\x1b[12;", "\x1b[1;3"}) {
    std::string art(4096 - tail.size(), 'x');
    art += tail;
    std::string why;
    EXPECT_FALSE(RenderArtPng(Bytes(art), &why).empty()) << why;
  }
}

// Screens full of positions and colours (the sequences the library splits
// with strtok) come out the same drawn on many threads at once as one
// after another.
TEST(ArtRenderTest, DrawsTheSameOnManyThreads) {
  std::vector<std::string> screens;
  for (int n = 0; n < 8; ++n) {
    std::string art;
    for (int row = 1; row <= 40; ++row) {
      art += "\x1b[" + std::to_string(row) + ";" + std::to_string(n + 1) +
             "H\x1b[0;1;" + std::to_string(31 + (row + n) % 7) + ";" +
             std::to_string(40 + n % 8) + "mscreen " + std::to_string(n);
    }
    screens.push_back(art);
  }
  std::vector<std::vector<uint8_t>> alone;
  for (const std::string& art : screens) {
    std::string why;
    alone.push_back(RenderArtPng(Bytes(art), &why));
  }
  for (int round = 0; round < 4; ++round) {
    std::vector<std::vector<uint8_t>> together(screens.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < screens.size(); ++i) {
      threads.emplace_back([&, i] {
        std::string why;
        together[i] = RenderArtPng(Bytes(screens[i]), &why);
      });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(alone, together);
  }
}

// The thumbnail keeps the screen's width and its top: a short screen whole,
// a tall one cut at the bottom; a white top row on a blue screen stays
// white on top.
TEST(ArtRenderTest, ThumbnailsKeepTheTopOfTheScreen) {
  std::string tall = "\x1b[1;47m" + std::string(80, ' ') + "\x1b[0;44m";
  for (int i = 1; i < 150; ++i) tall += std::string(80, ' ');
  struct Case {
    std::string art;
    uint32_t height;
  } cases[] = {{"\x1b[44mshort\r\nscreen\r\n", 2 * 2}, {tall, 50}};
  for (const Case& c : cases) {
    std::string why;
    std::vector<uint8_t> png = RenderArtPng(Bytes(c.art), &why);
    ASSERT_FALSE(png.empty()) << why;
    std::vector<uint8_t> thumb = ThumbnailPng(png, 80, 50, &why);
    ASSERT_FALSE(thumb.empty()) << why;
    EXPECT_EQ(std::make_pair(80u, c.height), PngSize(thumb));
  }
  std::string why;
  EXPECT_TRUE(ThumbnailPng(Bytes("not a picture"), 80, 50, &why).empty());
  EXPECT_EQ("the picture cannot be read back", why);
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
