#include "swap/display_rewrite.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "config/profile.h"
#include "swap/display_rewrite_model.h"

namespace dayvex {
namespace {

std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// A SAUCE trailer as art editors write it: Ctrl-Z, an optional comment
// block, and the 128-byte record.
std::string Sauce(uint32_t file_size, uint16_t width,
                  const std::vector<std::string>& comments = {}) {
  std::string out = "\x1A";
  if (!comments.empty()) {
    out += "COMNT";
    for (const std::string& c : comments) {
      out += c + std::string(kSauceCommentLineSize - c.size(), ' ');
    }
  }
  std::string record(kSauceRecordSize, '\0');
  std::memcpy(record.data(), "SAUCE00", 7);
  std::memcpy(record.data() + 7, "Holiday art", 11);
  for (int i = 0; i < 4; ++i) {
    record[kSauceFileSizeOffset + i] = static_cast<char>(file_size >> (8 * i));
  }
  record[kSauceDataTypeOffset] = 1;  // character
  record[kSauceFileTypeOffset] = 1;  // ANSi
  record[kSauceTInfo1Offset] = static_cast<char>(width & 0xFF);
  record[kSauceTInfo1Offset + 1] = static_cast<char>(width >> 8);
  record[kSauceCommentsOffset] = static_cast<char>(comments.size());
  return out + record;
}

// The same trailer with FileSize set to `size`.
std::string SauceSized(std::string trailer, uint32_t size) {
  const std::size_t at =
      trailer.size() - kSauceRecordSize + kSauceFileSizeOffset;
  for (int i = 0; i < 4; ++i)
    trailer[at + i] = static_cast<char>(size >> (8 * i));
  return trailer;
}

std::optional<std::string> Rewritten(const std::string& in,
                                     const RewriteOptions& options) {
  MemorySource source(Bytes(in));
  MemorySink sink;
  auto result = RewriteDisplayFile(source, sink, options);
  if (!result) return std::nullopt;
  if (!result->sauce_kept) {
    EXPECT_EQ(sink.bytes.size(), result->content_bytes);
  } else {
    EXPECT_EQ(26, sink.bytes.at(result->content_bytes));  // Ctrl-Z
  }
  return std::string(sink.bytes.begin(), sink.bytes.end());
}

std::string WithoutNuls(std::string s) {
  std::erase(s, '\0');
  return s;
}

const std::string kSauce = Sauce(999, 80, {"drawn for the board", "line 2"});

// Every screen of the table under every profile, byte for byte.
TEST(DisplayRewriteTest, ScreensUnderEveryProfile) {
  struct Screen {
    const char* name;
    std::string bytes;
  };
  const Screen screens[] = {
      {"crlf", "\x1b[2J\r\nART 1\r\nART 2\r\n"},
      {"lf_only", "\x1b[2J\nART 1\nART 2\n"},
      {"no_line_end", "ROW1ROW2"},
      {"sauce", "\x1b[2J\r\nART\r\n" + kSauce},
      {"junk", "TOP\r\nART\r\n\x1AJUNK\r\nMORE"},
      {"empty_first", "\r\nART\r\n"},
      {"one_line", "only\r\n"},
  };
  struct Expect {
    const char* screen;
    BoardPackage package;
    std::string out;
  };
  auto kept = [&](const std::string& content) {
    return content + SauceSized(kSauce, static_cast<uint32_t>(content.size()));
  };
  const Expect table[] = {
      // pcboard: the design's rule for CR files, the mend for the others.
      {"crlf", BoardPackage::kPcboard, "@CLS@\r\nART 1\r\nART 2\r\n"},
      {"lf_only", BoardPackage::kPcboard,
       "@CLS@\r\n\x1b[2J\nART 1\nART 2\n\r\n"},
      {"no_line_end", BoardPackage::kPcboard, "@CLS@\r\nROW1ROW2\r\n"},
      {"sauce", BoardPackage::kPcboard, "@CLS@\r\nART\r\n"},
      {"junk", BoardPackage::kPcboard, "@CLS@\r\nART\r\n"},
      {"empty_first", BoardPackage::kPcboard, "@CLS@\r\nART\r\n"},
      {"one_line", BoardPackage::kPcboard, "@CLS@\r\n"},
      // The other packages keep the art's own bytes and last line end.
      // synchronet: @CLEAR@ on a line of its own (it swallows its line
      // end), ending as the art's first line ends; SAUCE kept.
      {"crlf", BoardPackage::kSynchronet,
       "@CLEAR@\r\n\x1b[2J\r\nART 1\r\nART 2\r\n"},
      {"lf_only", BoardPackage::kSynchronet,
       "@CLEAR@\n\x1b[2J\nART 1\nART 2\n"},
      {"no_line_end", BoardPackage::kSynchronet, "@CLEAR@\r\nROW1ROW2"},
      {"sauce", BoardPackage::kSynchronet,
       kept("@CLEAR@\r\n\x1b[2J\r\nART\r\n")},
      {"junk", BoardPackage::kSynchronet, "@CLEAR@\r\nTOP\r\nART\r\n"},
      {"one_line", BoardPackage::kSynchronet, "@CLEAR@\r\nonly\r\n"},
      // mystic: |CL at the start of the first row.
      {"crlf", BoardPackage::kMystic, "|CL\x1b[2J\r\nART 1\r\nART 2\r\n"},
      {"empty_first", BoardPackage::kMystic, "|CL\r\nART\r\n"},
      {"no_line_end", BoardPackage::kMystic, "|CLROW1ROW2"},
      {"sauce", BoardPackage::kMystic, kept("|CL\x1b[2J\r\nART\r\n")},
      // wwiv: |[2J at the start of the first row, SAUCE stripped.
      {"lf_only", BoardPackage::kWwiv, "|[2J\x1b[2J\nART 1\nART 2\n"},
      {"sauce", BoardPackage::kWwiv, "|[2J\x1b[2J\r\nART\r\n"},
      {"junk", BoardPackage::kWwiv, "|[2JTOP\r\nART\r\n"},
      // enigma, talisman: no code; the art as it is, byte for byte.
      {"crlf", BoardPackage::kEnigma, "\x1b[2J\r\nART 1\r\nART 2\r\n"},
      {"no_line_end", BoardPackage::kEnigma, "ROW1ROW2"},
      // A record already after its Ctrl-Z stays as the art has it.
      {"sauce", BoardPackage::kEnigma, "\x1b[2J\r\nART\r\n" + kSauce},
      {"junk", BoardPackage::kEnigma, "TOP\r\nART\r\n"},
      {"lf_only", BoardPackage::kTalisman, "\x1b[2J\nART 1\nART 2\n"},
      {"one_line", BoardPackage::kTalisman, "only\r\n"},
  };
  for (const Expect& e : table) {
    const Screen* screen = nullptr;
    for (const Screen& s : screens) {
      if (std::string(s.name) == e.screen) screen = &s;
    }
    ASSERT_NE(screen, nullptr);
    SCOPED_TRACE(std::string(e.screen) + " as " +
                 std::string(PackageName(e.package)));
    auto out =
        Rewritten(screen->bytes, DefaultProfile(e.package).OptionsFor(false));
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(e.out, *out);
  }
}

// No profile but pcboard's replace drops a byte of the art: the art's text
// comes back in order in every output.
// Every byte of the art, NULs and bare CRs and LFs included, reaches the
// display file of each package but PCBoard, after its clear code.
TEST(DisplayRewriteTest, KeepingProfilesKeepEveryByte) {
  const std::string art = "\x1b[2J\r\nA\nB\0\r\n\n\rC\r\x1b[0m";
  for (BoardPackage p :
       {BoardPackage::kSynchronet, BoardPackage::kMystic, BoardPackage::kEnigma,
        BoardPackage::kWwiv, BoardPackage::kTalisman}) {
    const RewriteOptions options = DefaultProfile(p).OptionsFor(true);
    auto out = Rewritten(art, options);
    ASSERT_TRUE(out.has_value());
    std::string prefix = options.clear_line;
    if (!prefix.empty() && options.first_line == FirstLineMode::kInsert) {
      prefix += "\r\n";
    }
    EXPECT_EQ(prefix + art, *out) << PackageName(p);
  }
}

// With no clear code and nothing from a Ctrl-Z on to drop or mend, the
// display file is the screen byte for byte; otherwise it is rewritten.
TEST(DisplayRewriteTest, CopiedWhenNothingChanges) {
  const RewriteOptions keep{"", FirstLineMode::kPrefix, SauceMode::kKeep,
                            LineEnds::kAsIs};
  const RewriteOptions strip{"", FirstLineMode::kPrefix, SauceMode::kStrip,
                             LineEnds::kAsIs};
  const std::string art = "\x1b[2J\nART\n";
  const std::string with_sauce = art + SauceSized(kSauce, art.size());
  struct Case {
    std::string in;
    RewriteOptions options;
    bool copied;
    const char* why;
  };
  const Case cases[] = {
      {art, strip, true, "no trailer at all"},
      {with_sauce, keep, true, "a record that stays as it is"},
      {with_sauce, strip, false, "the record is stripped"},
      {art + kSauce, keep, true, "a FileSize of 999 stays as the art has it"},
      {art + SauceSized(kSauce, 0), keep, true, "a FileSize of 0 stays"},
      {art + kSauce.substr(1), keep, false, "the Ctrl-Z added"},
      {art + "\x1A" + "junk", keep, false, "junk after the Ctrl-Z dropped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    MemorySource source(Bytes(c.in));
    const ScreenShape shape = ScanScreen(source, LineEnds::kAsIs);
    EXPECT_EQ(c.copied, RewriteKeepsScreen(shape, c.in.size(), c.options));
    auto out = Rewritten(c.in, c.options);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(c.copied, *out == c.in);
  }
  // A record with no Ctrl-Z before it is no text of the art: stripped whole,
  // or kept with a Ctrl-Z and the count of the comments it writes back.
  std::string record = kSauce.substr(kSauce.size() - kSauceRecordSize);
  record[kSauceCommentsOffset] = 3;  // announced, but no block before it
  const std::string no_z = art + record;
  EXPECT_EQ(art, Rewritten(no_z, strip));
  std::string kept = "\x1A" + SauceSized(record, art.size());
  kept[kept.size() - kSauceRecordSize + kSauceCommentsOffset] = 0;
  EXPECT_EQ(art + kept, Rewritten(no_z, keep));
  EXPECT_EQ(art + SauceSized(kSauce, art.size()),
            Rewritten(art + kSauce.substr(1), keep));
}

// g++ 12 at -O3 takes the table's strings for uninitialised on the path
// where building a later row throws: a false positive of its
// -Wmaybe-uninitialized.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
TEST(DisplayRewriteTest, OverridesAndEdges) {
  struct Case {
    std::string in;
    RewriteOptions options;
    std::optional<std::string> out;
    const char* why;
  };
  const Case cases[] = {
      {"A\r\nB\r\n",
       {"", FirstLineMode::kReplace, SauceMode::kStrip},
       "B\r\n",
       "replace with no clear line drops line 1"},
      {"A\r\nB\r\n",
       {"\x0c", FirstLineMode::kInsert, SauceMode::kStrip},
       "\x0c\r\nA\r\nB\r\n",
       "a form feed above the art"},
      {"A\r\nB",
       {"|CL", FirstLineMode::kPrefix, SauceMode::kStrip},
       "|CLA\r\nB\r\n",
       "the code at the start of line 1 of the design's lines"},
      {"A\r\nB",
       {"X", FirstLineMode::kReplace, SauceMode::kKeep},
       "X\r\nB\r\n",
       "keep without SAUCE adds nothing"},
      {std::string("A\0\r\0\nB\r\n", 9),
       {"X", FirstLineMode::kReplace, SauceMode::kStrip},
       "X\r\nB\r\n",
       "a NUL between CR and LF does not split the line end"},
      {"",
       {"X", FirstLineMode::kInsert, SauceMode::kKeep},
       std::nullopt,
       "an empty file holds no line"},
      {"\x1A" + kSauce.substr(1),
       {"X", FirstLineMode::kInsert, SauceMode::kKeep},
       std::nullopt,
       "Ctrl-Z first: no line even with SAUCE"},
      // A SAUCE record with no Ctrl-Z before it is text, as before.
      {"A\r\n" + kSauce.substr(1),
       {"X", FirstLineMode::kReplace, SauceMode::kKeep},
       "X\r\n" + WithoutNuls(kSauce.substr(1)) + "\r\n",
       "SAUCE without Ctrl-Z is text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.out, Rewritten(c.in, c.options));
  }
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

TEST(DisplayRewriteTest, SauceTrailerFound) {
  const std::string art = "ART\r\n" + Sauce(5, 132, {"one"});
  MemorySource in(Bytes(art));
  auto t = FindSauce(in);
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(132, t->width());
  EXPECT_EQ(1, t->comment_lines);
  EXPECT_EQ(5u, t->file_size());
  EXPECT_EQ(6u, t->start);  // "COMNT" right after the Ctrl-Z
  EXPECT_TRUE(t->ctrl_z);
  // Comments announced but no "COMNT": the record alone is the trailer.
  std::string no_block = "ART\r\n" + Sauce(5, 80);
  no_block[no_block.size() - kSauceRecordSize + kSauceCommentsOffset] = 2;
  MemorySource in2(Bytes(no_block));
  auto t2 = FindSauce(in2);
  ASSERT_TRUE(t2.has_value());
  EXPECT_EQ(0, t2->comment_lines);
  EXPECT_EQ(no_block.size() - kSauceRecordSize, t2->start);
}

// A screen larger than several chunks is rewritten the same as in one
// piece, with line ends split across chunk borders.
TEST(DisplayRewriteTest, ChunkBordersChangeNothing) {
  std::string art = "TOP\r\n";
  while (art.size() < 3 * kRewriteChunk) art += "row\r\n\n\r";
  art += "end";
  std::string expected = "@CLS@\r\n";
  // Everything after line 1, each CR (with its LF) as CR LF.
  std::string rest = art.substr(5);
  std::string lines;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest.compare(i, 5, "row\r\n") == 0) {
      lines += "row\r\n";
      i += 4;
    } else {
      lines += rest[i];
    }
  }
  auto out =
      Rewritten(art, {"@CLS@", FirstLineMode::kReplace, SauceMode::kStrip});
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(expected + lines + "\r\n", *out);
}

// Screens built from long runs of plain bytes and every byte the rules
// treat on their own (CR, LF, NUL, ESC, Ctrl-Z), some with a SAUCE trailer
// with or without its Ctrl-Z, some long enough for several chunks or with a
// line end on a chunk border: the rewrite, its first line and the line
// check agree with the plain rules under every option.
TEST(DisplayRewriteTest, AgreesWithTheByteByByteRule) {
  std::mt19937 random(12);
  const std::string specials = {'\r', '\n', '\0', '\x1b', '\x1A'};
  std::vector<RewriteOptions> all;
  for (const char* clear : {"", "@CLS@"}) {
    for (FirstLineMode mode : {FirstLineMode::kReplace, FirstLineMode::kInsert,
                               FirstLineMode::kPrefix}) {
      for (SauceMode sauce : {SauceMode::kStrip, SauceMode::kKeep}) {
        for (LineEnds ends : {LineEnds::kDos, LineEnds::kAsIs}) {
          all.push_back({clear, mode, sauce, ends});
        }
      }
    }
  }
  const std::string trailers[] = {"", kSauce, kSauce.substr(1), Sauce(3, 80),
                                  Sauce(3, 80).substr(1)};
  for (int round = 0; round < 400; ++round) {
    // Some long screens start with a line that ends (or holds a bare LF
    // and a CR) across the first chunk border.
    std::string art;
    if (round >= 300 && round % 10 == 3) {
      art = std::string(kRewriteChunk - 1, 'T') +
            (round % 20 == 3 ? "\r\n" : "\n\r");
    }
    const std::size_t size = random() % (round < 300 ? 200 : 3 * kRewriteChunk);
    while (art.size() < size) {
      if (random() % 3 == 0) {
        art += specials[random() % (round % 4 == 0 ? 5 : 4)];
        if (random() % 4 == 0) art += specials[random() % 3];
      } else {
        art += std::string(random() % (round % 7 == 0 ? 6000 : 40),
                           static_cast<char>('A' + random() % 26));
        if (random() % 8 == 0) art += std::string(random() % 20, '\0');
      }
    }
    if (round % 5 == 1 && art.size() > kRewriteChunk) {
      // A line end, or a bare LF and its CR, across the first chunk border.
      art.replace(kRewriteChunk - 1, 2, round % 2 ? "\r\n" : "\n\r");
    }
    art += trailers[random() % 5];
    SCOPED_TRACE(::testing::Message() << "round " << round);
    for (const RewriteOptions& options : all) {
      SCOPED_TRACE(::testing::Message()
                   << '"' << options.clear_line << "\" mode "
                   << static_cast<int>(options.first_line) << " sauce "
                   << static_cast<int>(options.sauce) << " ends "
                   << static_cast<int>(options.line_ends));
      const rewrite_model::RewriteModel model =
          rewrite_model::ModelRewrite(art, options);
      ASSERT_EQ(model.out, Rewritten(art, options));
      MemorySource source(Bytes(art));
      EXPECT_EQ(model.out.has_value(), ScreenHoldsLine(source, options));
      const std::optional<std::string> first =
          FirstDisplayLine(source, options);
      ASSERT_EQ(model.out.has_value(), first.has_value());
      if (first) {
        EXPECT_EQ(model.first_line, *first);
      }
    }
    MemorySource source(Bytes(art));
    const ScreenShape shape = ScanScreen(source);
    const std::string kept =
        WithoutNuls(art.substr(0, std::min(art.find('\x1A'), art.size())));
    EXPECT_EQ(kept.size(), shape.text_bytes);
    EXPECT_EQ(kept.find('\r') != std::string::npos, shape.has_cr);
  }
}

TEST(DisplayRewriteTest, FirstDisplayLine) {
  auto first = [](const std::string& in, const RewriteOptions& o) {
    MemorySource s(Bytes(in));
    return FirstDisplayLine(s, o);
  };
  EXPECT_EQ("@CLS@",
            first("A\r\nB\r\n",
                  DefaultProfile(BoardPackage::kPcboard).OptionsFor(false)));
  EXPECT_EQ("A",
            first("A\r\nB\r\n",
                  DefaultProfile(BoardPackage::kEnigma).OptionsFor(false)));
  EXPECT_EQ("B", first("A\r\nB\r\n",
                       {"", FirstLineMode::kReplace, SauceMode::kStrip}));
  EXPECT_EQ(std::nullopt, first("\x1A", {}));
}

}  // namespace
}  // namespace dayvex
