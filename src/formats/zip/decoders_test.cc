// Tests of the Shrink, Reduce, Implode and Deflate decoders on their own,
// with small hand-made streams that reach one rule each.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "formats/zip/implode.h"
#include "formats/zip/inflate.h"
#include "formats/zip/reduce.h"
#include "formats/zip/shrink.h"
#include "testing/zip_test_support.h"

namespace dayvex::zip {
namespace {

using testing::BitWriter;
using testing::Bytes;
using testing::RawDeflate;

// The decoded text, or "error: " and the reason.
std::string Text(const std::optional<std::vector<uint8_t>>& bytes,
                 const std::string& why) {
  if (!bytes) return "error: " + why;
  return std::string(bytes->begin(), bytes->end());
}

// --- Shrink -----------------------------------------------------------

// A shrunk stream of 9-bit codes, except where a code is given with its
// width as {code, bits}.
struct ShrinkCode {
  uint32_t code;
  int bits = 9;
};

std::string Unshrunk(const std::vector<ShrinkCode>& codes, std::size_t size) {
  BitWriter w;
  for (const ShrinkCode& c : codes) w.Put(c.code, c.bits);
  std::string why;
  const auto bytes = Unshrink(w.bytes(), size, &why);
  return Text(bytes, why);
}

TEST(UnshrinkTest, BuildsTheDictionaryAsItReads) {
  // 257 is "AB", defined once the code after 'B' shows its last byte.
  EXPECT_EQ("ABAB", Unshrunk({{'A'}, {'B'}, {257}}, 4));
  // A code that is being defined by itself: the previous string plus its
  // first byte.
  EXPECT_EQ("AAA", Unshrunk({{'A'}, {257}}, 3));
  // 256,1 widens the codes that follow, and only those.
  EXPECT_EQ("ABABC",
            Unshrunk({{'A'}, {'B'}, {256}, {1}, {257, 10}, {'C', 10}}, 5));
  // The output stops at the entry's size, inside a string if need be.
  EXPECT_EQ("ABA", Unshrunk({{'A'}, {'B'}, {257}}, 3));
  EXPECT_EQ("", Unshrunk({}, 0));
}

TEST(UnshrinkTest, PartialClearFreesOnlyLeafStrings) {
  // 257 "AB", 258 "BA", 259 "ABC"; the clear keeps 257 (the prefix of 259)
  // and frees 258 and 259, which are then defined again from 258 up:
  // 258 "CA" (after 257) and 259 "ABC" (after 258).
  const std::vector<ShrinkCode> before = {{'A'}, {'B'}, {257},
                                          {'C'}, {256}, {2}};
  std::vector<ShrinkCode> codes = before;
  codes.insert(codes.end(), {{257}, {258}, {259}});
  EXPECT_EQ(
      "ABABC"
      "AB"
      "CA"
      "ABC",
      Unshrunk(codes, 12));
  // Right after the clear, 259 is free and not the next code to define.
  codes = before;
  codes.push_back({259});
  EXPECT_EQ("error: corrupt shrunk data: undefined code", Unshrunk(codes, 8));
}

TEST(UnshrinkTest, RejectsBadStreams) {
  const struct {
    const char* what;
    std::vector<ShrinkCode> codes;
    const char* expected;
  } cases[] = {
      {"string code first",
       {{300}},
       "error: corrupt shrunk data: bad first code"},
      {"undefined code",
       {{'A'}, {300}},
       "error: corrupt shrunk data: undefined code"},
      {"control code 3",
       {{'A'}, {256}, {3}},
       "error: corrupt shrunk data: bad control code"},
      {"codes wider than 13 bits",
       {{'A'},
        {256},
        {1},
        {256, 10},
        {1, 10},
        {256, 11},
        {1, 11},
        {256, 12},
        {1, 12},
        {256, 13},
        {1, 13}},
       "error: corrupt shrunk data: bad control code"},
      {"stream too short", {{'A'}, {'B'}}, "error: truncated compressed data"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, Unshrunk(c.codes, 10)) << c.what;
  }
}

// --- Reduce -----------------------------------------------------------

// A reduced stream: follower sets (empty unless given), then bytes. With
// every set empty a byte is 8 plain bits.
class ReducedStream {
 public:
  explicit ReducedStream(
      const std::vector<std::pair<uint8_t, std::string>>& sets = {}) {
    for (int j = 255; j >= 0; --j) {
      std::string set;
      for (const auto& [byte, followers] : sets) {
        if (byte == j) set = followers;
      }
      w_.Put(static_cast<uint32_t>(set.size()), 6);
      for (char c : set) w_.Put(static_cast<uint8_t>(c), 8);
    }
  }
  ReducedStream& Raw(uint32_t value, int bits) {
    w_.Put(value, bits);
    return *this;
  }
  ReducedStream& Bytes(std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) w_.Put(b, 8);
    return *this;
  }
  std::string Decode(int factor, std::size_t size) const {
    std::string why;
    const auto bytes = Unreduce(w_.bytes(), factor, size, &why);
    return Text(bytes, why);
  }

 private:
  BitWriter w_;
};

constexpr uint8_t kDle = 144;

TEST(UnreduceTest, ExpandsDleSequences) {
  // DLE 0 is a DLE byte itself.
  EXPECT_EQ(
      "A\x90"
      "B",
      ReducedStream().Bytes({'A', kDle, 0, 'B'}).Decode(1, 3));
  // Factor 1: length in the low 7 bits of V, plus 3; distance C + 1.
  EXPECT_EQ("ABCABCA",
            ReducedStream().Bytes({'A', 'B', 'C', kDle, 1, 2}).Decode(1, 7));
  // Factor 2: a length field of 63 takes one more length byte.
  EXPECT_EQ(std::string(1 + 63 + 10 + 3, 'X'),
            ReducedStream().Bytes({'X', kDle, 63, 10, 0}).Decode(2, 77));
  // Factor 4: the high 4 bits of V are the distance's high byte; before
  // the start of the output there are zeros.
  EXPECT_EQ(std::string("A\0\0\0", 4),
            ReducedStream().Bytes({'A', kDle, 0x10, 0}).Decode(4, 4));
  // Factor 3: low 5 bits of length, high 3 bits of distance.
  EXPECT_EQ(std::string("AB") + std::string(4, '\0'),
            ReducedStream().Bytes({'A', 'B', kDle, 0x21, 0}).Decode(3, 6));
}

TEST(UnreduceTest, DecodesThroughFollowerSets) {
  // After 'A' a 0 bit and a 1-bit index pick from {'B', 'C'}; a 1 bit
  // brings a plain byte.
  EXPECT_EQ("ACAZ", ReducedStream({{'A', "BC"}})
                        .Bytes({'A'})
                        .Raw(0, 1)
                        .Raw(1, 1)
                        .Bytes({'A'})
                        .Raw(1, 1)
                        .Bytes({'Z'})
                        .Decode(1, 4));
  // A set of one still takes a 1-bit index.
  EXPECT_EQ("ABC", ReducedStream({{'A', "B"}})
                       .Bytes({'A'})
                       .Raw(0, 1)
                       .Raw(0, 1)
                       .Bytes({'C'})
                       .Decode(1, 3));
  // The sets follow the stream of DLE-coded bytes, not the output.
  EXPECT_EQ("AAAAA", ReducedStream({{kDle, "\x01"}, {1, std::string(1, '\0')}})
                         .Bytes({'A', kDle})
                         .Raw(0, 1)
                         .Raw(0, 1)
                         .Raw(0, 1)
                         .Raw(0, 1)
                         .Decode(1, 5));
}

TEST(UnreduceTest, RejectsBadStreams) {
  BitWriter too_many;
  too_many.Put(33, 6);
  std::string why;
  EXPECT_EQ("error: corrupt reduced data: bad follower set",
            Text(Unreduce(too_many.bytes(), 1, 1, &why), why));
  EXPECT_EQ("error: corrupt reduced data: bad follower index",
            ReducedStream({{'A', "BCD"}})
                .Bytes({'A'})
                .Raw(0, 1)
                .Raw(3, 2)
                .Decode(1, 2));
  EXPECT_EQ("error: truncated compressed data",
            ReducedStream().Bytes({'A'}).Decode(1, 2));
  EXPECT_EQ("error: truncated compressed data",
            Text(Unreduce(std::vector<uint8_t>(10, 0), 1, 1, &why), why));
  EXPECT_EQ("error: bad compression factor",
            Text(Unreduce(Bytes("x"), 5, 1, &why), why));
}

// --- Implode ----------------------------------------------------------

TEST(ShannonFanoTest, AssignsCodesLikeTheImploder) {
  // The worked example of the format description: lengths 3,3,3,3,3,2,4,4
  // give (bit-reversed, as stored) 101 001 110 010 100 11 1000 0000.
  const std::vector<uint8_t> lengths = {3, 3, 3, 3, 3, 2, 4, 4};
  const auto codes = AssignShannonFanoCodes(lengths);
  ASSERT_TRUE(codes.has_value());
  const uint16_t expected[] = {0b101, 0b100, 0b011,  0b010,
                               0b001, 0b11,  0b0001, 0b0000};
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    EXPECT_EQ(expected[i], (*codes)[i].code) << i;
    EXPECT_EQ(lengths[i], (*codes)[i].bits) << i;
  }
  // Three 1-bit codes do not fit; neither do codes of 17 bits.
  EXPECT_FALSE(AssignShannonFanoCodes(std::vector<uint8_t>{1, 1, 1}));
  EXPECT_FALSE(AssignShannonFanoCodes(std::vector<uint8_t>{17, 17}));
  // Lengths 2,1 leave the 1-bit code off its boundary (it would be "0",
  // the prefix of the 2-bit code "00").
  EXPECT_FALSE(AssignShannonFanoCodes(std::vector<uint8_t>{2, 1}));
}

// A stored tree: for each run of equal lengths, {count, bits}.
std::vector<uint8_t> TreeBytes(const std::vector<std::pair<int, int>>& runs) {
  std::vector<uint8_t> bytes = {0};
  for (auto [count, bits] : runs) {
    while (count > 0) {
      const int n = count > 16 ? 16 : count;
      bytes.push_back(static_cast<uint8_t>((n - 1) << 4 | (bits - 1)));
      count -= n;
    }
  }
  bytes[0] = static_cast<uint8_t>(bytes.size() - 2);
  return bytes;
}

std::vector<uint8_t> TreeLengths(const std::vector<std::pair<int, int>>& runs) {
  std::vector<uint8_t> lengths;
  for (auto [count, bits] : runs) lengths.insert(lengths.end(), count, bits);
  return lengths;
}

// Writes an imploded stream with the given trees.
class ImplodedStream {
 public:
  using Runs = std::vector<std::pair<int, int>>;
  ImplodedStream(bool large_window, const Runs* literal_runs,
                 const Runs& length_runs, const Runs& distance_runs)
      : large_window_(large_window), literal_tree_(literal_runs != nullptr) {
    if (literal_runs) PutTree(*literal_runs, &literal_codes_);
    PutTree(length_runs, &length_codes_);
    PutTree(distance_runs, &distance_codes_);
  }
  ImplodedStream& Literal(uint8_t byte) {
    w_.Put(1, 1);
    if (literal_tree_) {
      PutCode(literal_codes_[byte]);
    } else {
      w_.Put(byte, 8);
    }
    return *this;
  }
  // A copy from `distance` (1 up) back, `length` bytes long.
  ImplodedStream& Match(uint32_t distance, uint32_t length) {
    const int low_bits = large_window_ ? 7 : 6;
    const uint32_t d = distance - 1;
    w_.Put(0, 1);
    w_.Put(d & ((1u << low_bits) - 1), low_bits);
    PutCode(distance_codes_[d >> low_bits]);
    const uint32_t l = length - (literal_tree_ ? 3 : 2);
    if (l >= 63) {
      PutCode(length_codes_[63]);
      w_.Put(l - 63, 8);
    } else {
      PutCode(length_codes_[l]);
    }
    return *this;
  }
  ImplodedStream& Raw(uint32_t value, int bits) {
    w_.Put(value, bits);
    return *this;
  }
  std::string Decode(std::size_t size) const {
    std::string why;
    return Text(Explode(w_.bytes(), large_window_, literal_tree_, size, &why),
                why);
  }

 private:
  void PutTree(const Runs& runs, std::vector<ShannonFanoCode>* codes) {
    for (uint8_t b : TreeBytes(runs)) w_.Put(b, 8);
    *codes = AssignShannonFanoCodes(TreeLengths(runs))
                 .value_or(std::vector<ShannonFanoCode>(256));
  }
  void PutCode(const ShannonFanoCode& c) { w_.PutCode(c.code, c.bits); }

  bool large_window_;
  bool literal_tree_;
  std::vector<ShannonFanoCode> literal_codes_, length_codes_, distance_codes_;
  BitWriter w_;
};

const ImplodedStream::Runs kUniform64 = {{64, 6}};
const ImplodedStream::Runs kUniform256 = {{256, 8}};
// A complete tree with codes of 1 to 4, 9 and 10 bits.
const ImplodedStream::Runs kSkewed64 = {{1, 1}, {1, 2}, {1, 3},
                                        {1, 4}, {4, 9}, {56, 10}};

TEST(ExplodeTest, DecodesLiteralsAndCopies) {
  // 4K window, two trees: raw literals, minimum length 2, 6 low bits.
  EXPECT_EQ("ABABAB", ImplodedStream(false, nullptr, kUniform64, kUniform64)
                          .Literal('A')
                          .Literal('B')
                          .Match(2, 4)
                          .Decode(6));
  // Length 63 and up takes 8 more bits.
  EXPECT_EQ(std::string(1 + 75, 'A'),
            ImplodedStream(false, nullptr, kUniform64, kUniform64)
                .Literal('A')
                .Match(1, 75)
                .Decode(76));
  // 8K window, three trees: coded literals, minimum length 3, 7 low bits,
  // zeros before the start.
  EXPECT_EQ(std::string("XY\0\0\0XY\0", 8),
            ImplodedStream(true, &kUniform256, kUniform64, kUniform64)
                .Literal('X')
                .Literal('Y')
                .Match(129, 3)
                .Match(5, 3)
                .Decode(8));
  // The output stops at the entry's size, inside a copy if need be.
  EXPECT_EQ("AAAA", ImplodedStream(false, nullptr, kUniform64, kUniform64)
                        .Literal('A')
                        .Match(1, 40)
                        .Decode(4));
}

TEST(ExplodeTest, DecodesShortAndLongCodesAlike) {
  // Distances whose high parts have codes of every length of the skewed
  // tree, checked against a plain copy loop.
  ImplodedStream stream(true, &kUniform256, kSkewed64, kSkewed64);
  std::string expected;
  for (int i = 0; i < 300; ++i) {
    const auto byte = static_cast<uint8_t>(i * 7 % 64);
    stream.Literal(byte);
    expected.push_back(static_cast<char>(byte));
  }
  const uint32_t distances[] = {1, 128, 300, 400, 1000, 4000, 8192};
  const uint32_t lengths[] = {3, 4, 12, 70, 5, 3, 9};
  for (int i = 0; i < 7; ++i) {
    stream.Match(distances[i], lengths[i]);
    for (uint32_t n = 0; n < lengths[i]; ++n) {
      const std::size_t d = distances[i];
      expected.push_back(d <= expected.size() ? expected[expected.size() - d]
                                              : '\0');
    }
  }
  EXPECT_EQ(expected, stream.Decode(expected.size()));
}

TEST(ExplodeTest, RejectsBadStreams) {
  const std::string bad_tree = "error: corrupt imploded data: bad code tree";
  // Trees with too many values, too few, and too many short codes.
  EXPECT_EQ(bad_tree,
            ImplodedStream(false, nullptr, {{80, 7}}, kUniform64).Decode(1));
  EXPECT_EQ(bad_tree,
            ImplodedStream(false, nullptr, {{32, 5}}, kUniform64).Decode(1));
  EXPECT_EQ(bad_tree,
            ImplodedStream(false, nullptr, {{64, 5}}, kUniform64).Decode(1));
  // Half of the code space unused: a code starting with 1 means nothing.
  EXPECT_EQ("error: corrupt imploded data: bad code",
            ImplodedStream(true, &kUniform256, kUniform64, {{64, 7}})
                .Literal('A')
                .Raw(0, 1)
                .Raw(0, 7)
                .Raw(0x7f, 7)
                .Decode(5));
  EXPECT_EQ("error: truncated compressed data",
            ImplodedStream(false, nullptr, kUniform64, kUniform64)
                .Literal('A')
                .Decode(2));
  std::string why;
  EXPECT_EQ("error: truncated compressed data",
            Text(Explode(Bytes("\x05"), false, false, 1, &why), why));
}

// --- Deflate ----------------------------------------------------------

TEST(InflateTest, GivesExactlyTheStatedSize) {
  std::vector<uint8_t> text;
  for (int i = 0; i < 100000; ++i)
    text.push_back(static_cast<uint8_t>(i % 251));
  const std::vector<uint8_t> stream = RawDeflate(text);
  std::string why;
  const auto bytes = Inflate(stream, text.size(), &why);
  ASSERT_TRUE(bytes.has_value()) << why;
  EXPECT_EQ(text, *bytes);
  EXPECT_EQ("error: size mismatch",
            Text(Inflate(stream, text.size() - 1, &why), why));
  EXPECT_EQ("error: size mismatch",
            Text(Inflate(stream, text.size() + 1, &why), why));
  EXPECT_EQ("error: size mismatch", Text(Inflate(stream, 0, &why), why));
  const std::span<const uint8_t> cut(stream.data(), stream.size() / 2);
  EXPECT_EQ("error: truncated compressed data",
            Text(Inflate(cut, text.size(), &why), why));
  EXPECT_EQ("error: corrupt deflated data",
            Text(Inflate(Bytes("\xff\xff\xff\xff"), 10, &why), why));
  EXPECT_EQ("", Text(Inflate(RawDeflate({}), 0, &why), why));
}

// One inflater for stream after stream, as an archive's entries are read:
// each, also one after a failure, decodes as with an inflater of its own.
TEST(InflateTest, OneInflaterForManyStreams) {
  std::vector<uint8_t> big, small = {'H', 'O', 'L', 'I', 'D', 'A', 'Y'};
  for (int i = 0; i < 100000; ++i) big.push_back(static_cast<uint8_t>(i % 7));
  const std::vector<uint8_t> big_stream = RawDeflate(big);
  const std::vector<uint8_t> small_stream = RawDeflate(small);
  const std::span<const uint8_t> cut(big_stream.data(), big_stream.size() / 2);
  Inflater inflater;
  std::string why;
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(big, Inflate(inflater, big_stream, big.size(), &why)) << why;
    EXPECT_EQ("error: truncated compressed data",
              Text(Inflate(inflater, cut, big.size(), &why), why));
    EXPECT_EQ(small, Inflate(inflater, small_stream, small.size(), &why));
    EXPECT_EQ(
        "error: size mismatch",
        Text(Inflate(inflater, small_stream, small.size() - 1, &why), why));
    EXPECT_EQ(
        "error: corrupt deflated data",
        Text(Inflate(inflater, Bytes("\xff\xff\xff\xff"), 10, &why), why));
    std::vector<uint8_t> out;
    EXPECT_TRUE(InflateTo(
        inflater, big_stream, big.size(),
        [&](std::span<const uint8_t> piece) {
          out.insert(out.end(), piece.begin(), piece.end());
        },
        &why));
    EXPECT_EQ(big, out);
  }
}

}  // namespace
}  // namespace dayvex::zip
