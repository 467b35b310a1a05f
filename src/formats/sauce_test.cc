#include "formats/sauce.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace dayvex::sauce {
namespace {

std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

std::string Text(const std::vector<uint8_t>& v) { return {v.begin(), v.end()}; }

// A 128-byte record: FileSize, width and comment count as given.
std::string Record(uint32_t file_size, uint16_t width, int comments) {
  std::string r(kRecordSize, '\0');
  std::memcpy(r.data(), "SAUCE00", 7);
  for (int i = 0; i < 4; ++i) {
    r[kFileSizeOffset + i] = static_cast<char>(file_size >> (8 * i));
  }
  r[kDataTypeOffset] = 1;
  r[kFileTypeOffset] = 1;
  r[kTInfo1Offset] = static_cast<char>(width & 0xFF);
  r[kTInfo1Offset + 1] = static_cast<char>(width >> 8);
  r[kCommentsOffset] = static_cast<char>(comments);
  r[kFlagsOffset] = 1;  // iCE colours
  return r;
}

std::string Block(const std::vector<std::string>& lines) {
  std::string out = "COMNT";
  for (const std::string& l : lines) out += l + std::string(64 - l.size(), ' ');
  return out;
}

TEST(SauceTest, RecordWithOrWithoutCtrlZAndItsCommentBlock) {
  const std::string art = "ART\r\n";
  struct Case {
    std::string file;
    bool found;
    bool ctrl_z;
    int comment_lines;
    uint64_t content_end;
    const char* why;
  };
  const Case cases[] = {
      {art + "\x1A" + Block({"one", "two"}) + Record(5, 132, 2), true, true, 2,
       5, "Ctrl-Z, two comment lines, record"},
      {art + Block({"one"}) + Record(5, 80, 1), true, false, 1, 5,
       "no Ctrl-Z before the comment block"},
      {art + Record(5, 80, 0), true, false, 0, 5, "a bare record"},
      {art + "\x1A" + Record(5, 80, 3), true, true, 0, 5,
       "three comments announced, no COMNT: the record alone"},
      {Record(0, 80, 0), true, false, 0, 0, "nothing but a record"},
      {art + "\x1A" + "SAUCE01" + std::string(121, ' '), false, false, 0, 0,
       "not SAUCE00"},
      {"SAUCE00", false, false, 0, 0, "shorter than a record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::optional<Sauce> s = FindSauce(Bytes(c.file));
    ASSERT_EQ(c.found, s.has_value());
    if (!s) continue;
    EXPECT_EQ(c.ctrl_z, s->ctrl_z);
    EXPECT_EQ(c.comment_lines, s->comment_lines);
    EXPECT_EQ(c.content_end, s->content_end());
    EXPECT_EQ(c.file.size() - kRecordSize, s->record);
    EXPECT_TRUE(s->ice_colors());
  }
  // Only the tail is handed over: offsets still count from the file's start.
  const std::string big = std::string(100000, 'x') + "\x1A" + Record(7, 80, 0);
  std::optional<Sauce> s =
      FindSauce(Bytes(big).last(kMaxTrailerSize), big.size());
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(100000u, s->content_end());
}

TEST(SauceTest, KeptTrailerHasACtrlZAndTheCountOfWhatItWritesBack) {
  const std::string block = Block({"one"});
  // Without a Ctrl-Z and with a count no block backs: the trailer gets the
  // Ctrl-Z, count 0 and the new FileSize.
  std::optional<Sauce> bare = FindSauce(Bytes("ART" + Record(99, 80, 4)));
  ASSERT_TRUE(bare.has_value());
  EXPECT_EQ("\x1A" + Record(10, 80, 0), Text(KeptTrailer(*bare, 10)));
  EXPECT_FALSE(TrailerIsKept(*bare, 3));
  // With its block, the block goes back whole before the record.
  const std::string file = "ART\x1A" + block + Record(3, 80, 1);
  std::optional<Sauce> full = FindSauce(Bytes(file));
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ("\x1A" + block + Record(3, 80, 1), Text(KeptTrailer(*full, 3)));
  EXPECT_TRUE(TrailerIsKept(*full, 3));
  EXPECT_FALSE(TrailerIsKept(*full, 4));
  // In place whatever its FileSize; not without its Ctrl-Z, away from the
  // art's end, or with a count no block backs.
  EXPECT_TRUE(StandsInPlace(*full, 3));
  EXPECT_FALSE(StandsInPlace(*full, 2));
  EXPECT_FALSE(StandsInPlace(*bare, 3));
  std::optional<Sauce> unbacked =
      FindSauce(Bytes("ART\x1A" + Record(0, 80, 2)));
  ASSERT_TRUE(unbacked.has_value());
  EXPECT_FALSE(StandsInPlace(*unbacked, 3));
  EXPECT_TRUE(
      StandsInPlace(*FindSauce(Bytes("ART\x1A" + Record(0, 80, 0))), 3));
}

}  // namespace
}  // namespace dayvex::sauce
