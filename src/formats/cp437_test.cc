// The CP437 character set.
#include "formats/cp437.h"

#include <gtest/gtest.h>

namespace dayvex {
namespace {

// The expected strings mix two-byte letters with three-byte box drawing, since one CP437 byte can
// grow in UTF-8; the loop includes byte 0, which maps to a space.
TEST(Cp437Test, BytesAsUnicode) {
  EXPECT_EQ("√", Cp437ToUtf8(0xFB));
  EXPECT_EQ("┌─┐│└┘", Cp437TextToUtf8("\xDA\xC4\xBF\xB3\xC0\xD9"));
  EXPECT_EQ("Çü", Cp437TextToUtf8("\x80\x81"));
  EXPECT_EQ("\u00a0", Cp437ToUtf8(0xFF));
  EXPECT_EQ("A", Cp437ToUtf8('A'));
  for (int b = 0; b < 256; ++b) {
    EXPECT_FALSE(Cp437ToUtf8(static_cast<uint8_t>(b)).empty()) << b;
  }
}

}  // namespace
}  // namespace dayvex
