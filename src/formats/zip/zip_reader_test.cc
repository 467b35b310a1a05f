// Tests of ExtractEntry: every entry of the fixture archives against its
// recorded size, CRC-32 and SHA-256, name matching, and the failure reasons
// of hand-made corruptions.
#include "formats/zip/zip_reader.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "base/byte_stream.h"
#include "base/error.h"
#include "testing/zip_test_support.h"

namespace dayvex::zip {
namespace {

using testing::BuildZip;
using testing::Bytes;
using testing::CentralRecordAt;
using testing::Crc32;
using testing::EndRecordAt;
using testing::Get16;
using testing::Get32;
using testing::Put16;
using testing::Put32;
using testing::RawDeflate;
using testing::ReadFixture;
using testing::Sha256Hex;
using testing::StoredEntry;
using testing::TestEntry;

// The content digests of the payloads that several archives share.
constexpr char kTestAns[] =
    "04c3df46b197d69bc9ba3c5f4b00a4b1e33b27dab2ee81f13d9e9443692da139";
constexpr char kNotesTxt[] =
    "dd946f82c7d33518ab5545074c3ad406d25b66cd7de06c0c484a3048f04abae6";
constexpr char kTestExe[] =
    "8557928804f57ecc340b3bb38b095a3607474ec8deb0076f316fcfe02b562106";
constexpr char kTestJpg[] =
    "b251c7501fb0f55dd4a92feabe0a6f5733bc40a02679498155fae9b30138fc53";
constexpr char kTectTxt[] =
    "4d581d93d369f6e1c9b295ff38d82dabd577f927dfaf0c35818c015c85e322d9";

struct FixtureEntry {
  const char* archive;
  const char* name;  // as asked for: the last path component
  std::size_t size;
  uint32_t crc;
  const char* sha256;
};

// From PROVENANCE.md beside the fixtures.
const FixtureEntry kFixtureEntries[] = {
    {"stored.zip", "TEST.ANS", 1468, 0x47fc0c9b, kTestAns},
    {"stored.zip", "NOTES.TXT", 128, 0xd6f26e07, kNotesTxt},
    {"deflate.zip", "TEST.ANS", 1468, 0x47fc0c9b, kTestAns},
    {"deflate.zip", "NOTES.TXT", 128, 0xd6f26e07, kNotesTxt},
    {"deflate.zip", "LONG.TXT", 69037, 0x58b196b2,
     "b199db3cdc166ea05cef565c86520272273b3a59896c6e5fc1c685a8a9ff7f8d"},
    {"shrink.zip", "TEST1.XML", 76, 0x393a497a,
     "1f155fbeed0dc3b21ee30e7a648c98ba1123083b814a58ad852d37447a608f0e"},
    {"shrink.zip", "TEST2.XML", 81, 0xd19abf92,
     "2402e6ef55b5f8886f6632078f50a23cbc73ece37aac7951e77c2a4098acdf5f"},
    {"shrink-partial-clear.zip", "TECT.TXT", 15498, 0x9bd160fa, kTectTxt},
    {"shrink-partial-clear.zip", "TEST.EXE", 45056, 0xcfb109c8, kTestExe},
    {"shrink-partial-clear.zip", "TEST.JPG", 40372, 0x088814e3, kTestJpg},
    {"reduce-1.zip", "TECT.TXT", 15498, 0x9bd160fa, kTectTxt},
    {"reduce-1.zip", "TEST.EXE", 45056, 0xcfb109c8, kTestExe},
    {"reduce-1.zip", "TEST.JPG", 40372, 0x088814e3, kTestJpg},
    {"reduce-2.zip", "TECT.TXT", 15498, 0x9bd160fa, kTectTxt},
    {"reduce-2.zip", "TEST.EXE", 45056, 0xcfb109c8, kTestExe},
    {"reduce-2.zip", "TEST.JPG", 40372, 0x088814e3, kTestJpg},
    {"reduce-3.zip", "TECT.TXT", 15498, 0x9bd160fa, kTectTxt},
    {"reduce-3.zip", "TEST.EXE", 45056, 0xcfb109c8, kTestExe},
    {"reduce-3.zip", "TEST.JPG", 40372, 0x088814e3, kTestJpg},
    {"reduce-4.zip", "TECT.TXT", 15498, 0x9bd160fa, kTectTxt},
    {"reduce-4.zip", "TEST.EXE", 45056, 0xcfb109c8, kTestExe},
    {"reduce-4.zip", "TEST.JPG", 40372, 0x088814e3, kTestJpg},
    {"reduce-4-small.zip", "R.BIN", 2048, 0x8314ddd9,
     "c2e6cb5fe5aa0805bbe37a281ddd772b68dc033a97f605325c02b8dd7fa258b6"},
    {"implode-4k-2trees.zip", "HEADER.TXT", 818, 0x3222d8c7,
     "fdb715b10947e98f8bfb104194f9be0cda1b809391a8dc2100d78a25c06c7812"},
    {"implode-8k-3trees.zip", "LICENSE.TXT", 11560, 0x495fc599,
     "3ddf9be5c28fe27dad143a5dc76eea25222ad1dd68934a047064e56ed2fa40c5"},
    {"implode-mixed.zip", "TEST.EXE", 45056, 0xcfb109c8, kTestExe},
    {"implode-mixed.zip", "TEST.JPG", 40372, 0x088814e3, kTestJpg},
    // CP866 "тест.txt", which CP437 shows as "ΓÑßΓ.txt".
    {"implode-mixed.zip", "\xE2\xA5\xE1\xE2.txt", 15498, 0x9bd160fa, kTectTxt},
};

TEST(ExtractEntryTest, DecodesEveryFixtureEntry) {
  for (const FixtureEntry& f : kFixtureEntries) {
    SCOPED_TRACE(std::string(f.archive) + " " + f.name);
    const std::vector<uint8_t> archive = ReadFixture(f.archive);
    ASSERT_FALSE(archive.empty());
    std::string why;
    const auto bytes = ExtractEntry(archive, f.name, &why);
    ASSERT_TRUE(bytes.has_value()) << why;
    EXPECT_EQ(f.size, bytes->size());
    EXPECT_EQ(f.crc, Crc32(*bytes));
    EXPECT_EQ(f.sha256, Sha256Hex(*bytes));
  }
}

std::string ExtractError(std::span<const uint8_t> archive,
                         std::string_view name,
                         std::size_t max_size = kMaxEntrySize) {
  std::string why;
  const auto bytes = ExtractEntry(archive, name, &why, max_size);
  if (bytes) return "extracted " + std::to_string(bytes->size()) + " bytes";
  return why;
}

std::string ContentOf(std::span<const uint8_t> archive, std::string_view name) {
  std::string why;
  const auto bytes = ExtractEntry(archive, name, &why);
  if (!bytes) return "error: " + why;
  return std::string(bytes->begin(), bytes->end());
}

TEST(ExtractEntryTest, RefusesEncryptedEntries) {
  const struct {
    const char* archive;
    const char* name;
  } cases[] = {
      {"encrypted-stored.zip", "brown.txt"},
      {"encrypted-stored.zip", "over.txt"},
      {"encrypted-stored.zip", "the.txt"},
      {"encrypted-deflate.zip", "File.txt"},
      {"encrypted-deflate-datadesc.zip", "bar.txt"},
      {"encrypted-deflate-datadesc.zip", "foo.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.archive);
    EXPECT_EQ(std::string(c.name) + " is encrypted",
              ExtractError(ReadFixture(c.archive), c.name));
  }
  // The flag in the local header alone is enough.
  std::vector<uint8_t> archive = ReadFixture("stored.zip");
  Put16(archive, 6, 1);
  EXPECT_EQ("TEST.ANS is encrypted", ExtractError(archive, "TEST.ANS"));
}

TEST(ExtractEntryTest, MatchesTheLastPathComponentIgnoringAsciiCase) {
  const std::vector<uint8_t> archive = BuildZip({
      StoredEntry("Folder/", ""),
      StoredEntry("A/XMAS.ANS", "first"),
      StoredEntry("B/xmas.ans", "second"),
      StoredEntry("SCREENS\\NEWYEAR.ASC", "backslash"),
      StoredEntry("\xC3\x84RGER.ANS", "utf-8"),
      StoredEntry("\xE1.ANS", "cp437"),
  });
  const struct {
    const char* asked;
    const char* expected;
  } cases[] = {
      {"xmas.ANS", "first"},      // the first in directory order
      {"XMAS.ANS    ", "first"},  // blank padding of a 12-character field
      {"newyear.asc", "backslash"},
      {"\xC3\x84rger.ans", "utf-8"},
      {"\xE1.ans", "cp437"},
      {"\xC3\xA4RGER.ANS", "error: no entry \xC3\xA4RGER.ANS in the archive"},
      {"\xC1.ANS", "error: no entry \xC1.ANS in the archive"},
      {"A/XMAS.ANS", "error: no entry A/XMAS.ANS in the archive"},
      {"MAS.ANS", "error: no entry MAS.ANS in the archive"},
      {"XMAS.AN", "error: no entry XMAS.AN in the archive"},
      {"Folder", "error: no entry Folder in the archive"},
      {"   ", "error: no file name given"},  // never a directory entry
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, ContentOf(archive, c.asked)) << c.asked;
  }
}

TEST(ExtractEntryTest, MatchesCp437NamesBytewise) {
  const std::vector<uint8_t> archive = ReadFixture("implode-mixed.zip");
  EXPECT_EQ("extracted 15498 bytes",
            ExtractError(archive, "\xE2\xA5\xE1\xE2.TXT"));
  EXPECT_EQ("no entry \xC2\xA5\xE1\xE2.txt in the archive",
            ExtractError(archive, "\xC2\xA5\xE1\xE2.txt"));
}

TestEntry DeflatedEntry(std::string name, std::span<const uint8_t> content) {
  TestEntry entry;
  entry.name = std::move(name);
  entry.method = 8;
  entry.data = RawDeflate(content);
  entry.crc = Crc32(content);
  entry.size = static_cast<uint32_t>(content.size());
  return entry;
}

TEST(ExtractEntryTest, TakesSizesFromTheDirectoryWithADataDescriptor) {
  const std::vector<uint8_t> text = Bytes("Merry Christmas! Merry Christmas!");
  TestEntry deflated = DeflatedEntry("XMAS.ANS", text);
  TestEntry stored = StoredEntry("XMAS.ASC", "plain");
  for (TestEntry* e : {&deflated, &stored}) {
    e->flags = 1u << 3;
    e->descriptor = true;
  }
  const std::vector<uint8_t> archive = BuildZip({deflated, stored});
  EXPECT_EQ("Merry Christmas! Merry Christmas!",
            ContentOf(archive, "XMAS.ANS"));
  EXPECT_EQ("plain", ContentOf(archive, "XMAS.ASC"));
}

TEST(ExtractEntryTest, FindsTheEndRecordBehindAComment) {
  const std::vector<TestEntry> entries = {StoredEntry("XMAS.ANS", "ho ho")};
  // A comment that itself holds an end record signature, one of the largest
  // size, and bytes appended after the archive.
  std::string fake_record("PK\x05\x06", 4);
  fake_record.append(18, '\0');
  EXPECT_EQ("ho ho",
            ContentOf(BuildZip(entries, "x" + fake_record + "y"), "XMAS.ANS"));
  EXPECT_EQ("ho ho",
            ContentOf(BuildZip(entries, std::string(0xffff, 'c')), "XMAS.ANS"));
  std::vector<uint8_t> appended = BuildZip(entries);
  appended.insert(appended.end(), 10, 0);
  EXPECT_EQ("ho ho", ContentOf(appended, "XMAS.ANS"));
  // A comment one byte longer than the field can say hides the record.
  std::vector<uint8_t> too_far = BuildZip(entries, std::string(0xffff, 'c'));
  too_far.push_back('c');
  EXPECT_EQ("not a ZIP archive", ExtractError(too_far, "XMAS.ANS"));
}

// One entry of each method, with the failure that a too short compressed
// size brings and the one that a too small uncompressed size brings.
struct MethodCase {
  const char* archive;
  const char* name;
  int index;  // in the central directory
  const char* when_cut;
  const char* when_understated;
};

const MethodCase kMethodCases[] = {
    {"stored.zip", "TEST.ANS", 0, "size mismatch", "size mismatch"},
    {"deflate.zip", "LONG.TXT", 2, "truncated compressed data",
     "size mismatch"},
    {"shrink-partial-clear.zip", "TEST.EXE", 1, "truncated compressed data",
     "CRC mismatch"},
    {"reduce-1.zip", "TEST.EXE", 1, "truncated compressed data",
     "CRC mismatch"},
    {"reduce-2.zip", "TEST.JPG", 2, "truncated compressed data",
     "CRC mismatch"},
    {"reduce-3.zip", "TEST.EXE", 1, "truncated compressed data",
     "CRC mismatch"},
    {"reduce-4.zip", "TEST.EXE", 1, "truncated compressed data",
     "CRC mismatch"},
    {"implode-4k-2trees.zip", "HEADER.TXT", 0, "truncated compressed data",
     "CRC mismatch"},
    {"implode-8k-3trees.zip", "LICENSE.TXT", 0, "truncated compressed data",
     "CRC mismatch"},
};

TEST(ExtractEntryTest, ChecksStreamLengthSizeAndCrcOfEveryMethod) {
  for (const MethodCase& c : kMethodCases) {
    SCOPED_TRACE(c.archive);
    const std::vector<uint8_t> original = ReadFixture(c.archive);
    const std::size_t at = CentralRecordAt(original, c.index);
    const std::string prefix = std::string(c.name) + ": ";

    std::vector<uint8_t> cut = original;
    Put32(cut, at + 20, Get32(cut, at + 20) / 2);
    EXPECT_EQ(prefix + c.when_cut, ExtractError(cut, c.name));

    std::vector<uint8_t> understated = original;
    Put32(understated, at + 24, Get32(understated, at + 24) - 1);
    EXPECT_EQ(prefix + c.when_understated, ExtractError(understated, c.name));

    std::vector<uint8_t> bad_crc = original;
    Put32(bad_crc, at + 16, Get32(bad_crc, at + 16) ^ 0x00010000);
    EXPECT_EQ(prefix + "CRC mismatch", ExtractError(bad_crc, c.name));
  }
}

TEST(ExtractEntryTest, ReportsBrokenArchiveStructure) {
  const std::vector<uint8_t> original = ReadFixture("stored.zip");
  const std::size_t end = EndRecordAt(original);
  const std::size_t entry = CentralRecordAt(original, 0);
  const std::size_t local = Get32(original, entry + 42);
  const struct {
    const char* what;
    const char* asked;
    std::size_t at;
    int width;  // of the field, in bytes
    uint32_t value;
    const char* expected;
  } cases[] = {
      {"directory past the end", "TEST.ANS", end + 16, 4, 0x10000,
       "corrupt archive: central directory out of bounds"},
      {"directory overlapping the end record", "TEST.ANS", end + 12, 4, 0x200,
       "corrupt archive: central directory out of bounds"},
      {"directory offset near 4 GiB", "TEST.ANS", end + 16, 4, 0xfffffff0,
       "corrupt archive: central directory out of bounds"},
      {"more entries than the directory holds", "MISSING.ANS", end + 10, 2, 3,
       "corrupt archive: bad central directory entry"},
      {"broken entry signature", "TEST.ANS", entry, 4, 0x02014b51,
       "corrupt archive: bad central directory entry"},
      {"name running past the directory", "TEST.ANS", entry + 28, 2, 0xfff0,
       "corrupt archive: bad central directory entry"},
      {"split archive", "TEST.ANS", end + 4, 2, 1,
       "archives split over several disks are not supported"},
      {"zip64 entry count", "TEST.ANS", end + 10, 2, 0xffff,
       "ZIP64 archives are not supported"},
      {"zip64 entry size", "TEST.ANS", entry + 24, 4, 0xffffffff,
       "TEST.ANS: ZIP64 entries are not supported"},
      {"method 9", "TEST.ANS", entry + 10, 2, 9,
       "TEST.ANS: unsupported compression method 9"},
      {"method 12", "TEST.ANS", entry + 10, 2, 12,
       "TEST.ANS: unsupported compression method 12"},
      {"local header past the end", "TEST.ANS", entry + 42, 4, 0xffffffe0,
       "TEST.ANS: bad local header"},
      {"local header elsewhere", "TEST.ANS", entry + 42, 4, 1,
       "TEST.ANS: bad local header"},
      {"local extra field past the end", "TEST.ANS", local + 28, 2, 0xffff,
       "TEST.ANS: compressed data out of bounds"},
      {"compressed size past the end", "TEST.ANS", entry + 20, 4, 0xfffffff0,
       "TEST.ANS: compressed data out of bounds"},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> archive = original;
    if (c.width == 2) {
      Put16(archive, c.at, static_cast<uint16_t>(c.value));
    } else {
      Put32(archive, c.at, c.value);
    }
    EXPECT_EQ(c.expected, ExtractError(archive, c.asked)) << c.what;
  }
}

TEST(ExtractEntryTest, RejectsWhatIsNotAZipArchive) {
  std::vector<uint8_t> noise(4000);
  uint32_t seed = 12345;
  for (uint8_t& b : noise) {
    seed = seed * 1103515245 + 12345;
    b = static_cast<uint8_t>(seed >> 16);
  }
  std::vector<uint8_t> cut = ReadFixture("stored.zip");
  cut.pop_back();  // the end record's comment length now reaches too far
  const std::vector<std::vector<uint8_t>> inputs = {
      {},
      Bytes("PK\x05\x06"),
      std::vector<uint8_t>(21, 0),
      noise,
      Bytes("This is a plain text screen, not an archive.\r\n"),
      cut,
  };
  for (const auto& input : inputs) {
    EXPECT_EQ("not a ZIP archive", ExtractError(input, "TEST.ANS"))
        << input.size() << " bytes";
  }
  // A ZIP64 end-of-central-directory locator in front of the record.
  std::vector<uint8_t> zip64(20, 0);
  Put32(zip64, 0, 0x07064b50);
  const std::vector<uint8_t> plain = BuildZip({StoredEntry("A.ANS", "a")});
  zip64.insert(zip64.begin(), plain.begin(), plain.end() - 22);
  zip64.insert(zip64.end(), plain.end() - 22, plain.end());
  EXPECT_EQ("ZIP64 archives are not supported", ExtractError(zip64, "A.ANS"));
}

TEST(ExtractEntryTest, RefusesEntriesAboveTheSizeLimit) {
  const std::vector<uint8_t> archive = ReadFixture("deflate.zip");
  EXPECT_EQ("LONG.TXT is larger than 1000 bytes",
            ExtractError(archive, "LONG.TXT", 1000));
  EXPECT_EQ("LONG.TXT is larger than 64 KiB",
            ExtractError(archive, "LONG.TXT", 64 << 10));
  EXPECT_EQ("extracted 69037 bytes", ExtractError(archive, "LONG.TXT", 69037));
  EXPECT_EQ("LONG.TXT is larger than 69036 bytes",
            ExtractError(archive, "LONG.TXT", 69036));

  // A directory that claims 16 MiB and one byte is refused before decoding.
  TestEntry huge = StoredEntry("HUGE.ANS", "tiny");
  huge.size = kMaxEntrySize + 1;
  EXPECT_EQ("HUGE.ANS is larger than 16 MiB",
            ExtractError(BuildZip({huge}), "HUGE.ANS"));
}

TEST(ExtractEntryTest, StopsABombAtTheStatedSize) {
  // 64 MiB of zeros deflate to about 64 KiB; the directory says 1000 bytes.
  const std::vector<uint8_t> zeros(64u << 20, 0);
  TestEntry bomb = DeflatedEntry("BOMB.ANS", zeros);
  bomb.size = 1000;
  const std::vector<uint8_t> archive = BuildZip({bomb});
  EXPECT_EQ("BOMB.ANS: size mismatch", ExtractError(archive, "BOMB.ANS"));
  // Stated truthfully, it passes the limit and is refused unread.
  bomb.size = static_cast<uint32_t>(zeros.size());
  EXPECT_EQ("BOMB.ANS is larger than 16 MiB",
            ExtractError(BuildZip({bomb}), "BOMB.ANS"));
}

// Single-byte changes and every truncation of small archives must give
// either the original content or a reason, never a crash (the test is most
// telling under the sanitizers).
TEST(ExtractEntryTest, SurvivesDamageAnywhere) {
  std::string screen;
  for (int i = 0; i < 40; ++i)
    screen += "\x1b[1;3" + std::to_string(i % 8) + "m*";
  const struct {
    std::vector<uint8_t> archive;
    const char* name;
  } cases[] = {
      {ReadFixture("shrink.zip"), "TEST2.XML"},
      {ReadFixture("reduce-4-small.zip"), "R.BIN"},
      {ReadFixture("implode-4k-2trees.zip"), "HEADER.TXT"},
      {ReadFixture("implode-8k-3trees.zip"), "LICENSE.TXT"},
      {ReadFixture("stored.zip"), "NOTES.TXT"},
      {BuildZip({DeflatedEntry("XMAS.ANS", Bytes(screen))}), "XMAS.ANS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t>& original = c.archive;
    std::string why;
    const auto expected = ExtractEntry(original, c.name, &why);
    ASSERT_TRUE(expected.has_value()) << why;
    int failures = 0;
    for (std::size_t i = 0; i < original.size(); ++i) {
      const std::span<const uint8_t> prefix(original.data(), i);
      EXPECT_FALSE(ExtractEntry(prefix, c.name, &why).has_value());
      // The headers and the start of the stream (its code tables) hold the
      // interesting fields; past them, damage only varies the code bits.
      if (i >= 768 && i + 256 < original.size()) continue;
      for (const uint8_t mask : {uint8_t{0xff}, uint8_t{0x01}}) {
        std::vector<uint8_t> damaged = original;
        damaged[i] ^= mask;
        why.clear();
        const auto bytes = ExtractEntry(damaged, c.name, &why);
        if (bytes) {
          ASSERT_EQ(*expected, *bytes) << "byte " << i;
        } else {
          ASSERT_FALSE(why.empty()) << "byte " << i;
          ++failures;
        }
      }
    }
    EXPECT_GT(failures, 0);
  }
}

// A source over bytes in memory that records the ranges it is asked for,
// hands out at most `most` bytes a call (fewer than a source may: the
// reader must cope), stops at `cut` as a file that shrank would, and throws
// a read fault at `fault`.
class ProbingSource final : public ByteSource {
 public:
  explicit ProbingSource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  uint64_t Size() const override { return bytes_.size(); }
  std::size_t ReadAt(uint64_t offset, std::span<uint8_t> out) override {
    if (offset >= fault) throw Error(ErrorCode::kDeviceIoError, "read fault");
    const uint64_t end = std::min<uint64_t>(cut, bytes_.size());
    if (offset >= end) return 0;
    const auto n = static_cast<std::size_t>(
        std::min<uint64_t>({out.size(), end - offset, most}));
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), n,
                out.begin());
    reads.push_back({offset, offset + n});
    return n;
  }
  uint64_t BytesRead() const {
    uint64_t total = 0;
    for (const auto& [from, to] : reads) total += to - from;
    return total;
  }

  std::vector<std::pair<uint64_t, uint64_t>> reads;
  uint64_t most = UINT64_MAX;
  uint64_t cut = UINT64_MAX;
  uint64_t fault = UINT64_MAX;

 private:
  std::span<const uint8_t> bytes_;
};

// Collects what is written, for comparing with the vector result.
std::string Streamed(ByteSource& archive, std::string_view name,
                     std::size_t max_size = kMaxEntrySize) {
  MemorySink sink;
  std::string why;
  if (!ExtractEntryTo(archive, name, sink, &why, max_size)) {
    return "error: " + why;
  }
  return std::string(sink.bytes.begin(), sink.bytes.end());
}

// Every fixture entry streamed into a sink, from a source that hands out
// its bytes a few at a time, gives the bytes of the in-memory extraction.
TEST(ArchiveReaderTest, StreamsEveryFixtureEntryAsExtractGivesIt) {
  for (const FixtureEntry& f : kFixtureEntries) {
    SCOPED_TRACE(std::string(f.archive) + " " + f.name);
    const std::vector<uint8_t> archive = ReadFixture(f.archive);
    const std::string expected = ContentOf(archive, f.name);
    ASSERT_EQ(f.size, expected.size());
    for (const uint64_t most : {uint64_t{1} << 40, uint64_t{7}}) {
      ProbingSource source(archive);
      source.most = most;
      EXPECT_EQ(expected, Streamed(source, f.name)) << most;
      std::string why;
      const auto bytes = ExtractEntry(source, f.name, &why);
      ASSERT_TRUE(bytes.has_value()) << why;
      EXPECT_EQ(expected, std::string(bytes->begin(), bytes->end()));
    }
  }
}

// The sink gets the same verdicts as the vector: a refusal before any byte,
// a stream that is too long or a wrong CRC after the bytes.
TEST(ArchiveReaderTest, StreamingFailsWithTheSameReasons) {
  const std::vector<uint8_t> content = Bytes("@CLS@\r\nMerry Christmas\r\n");
  TestEntry bad_crc = DeflatedEntry("XMAS.ANS", content);
  bad_crc.crc ^= 1;
  TestEntry stored_bad_crc = StoredEntry("XMAS.ANS", "@CLS@\r\n");
  stored_bad_crc.crc ^= 1;
  TestEntry long_stream = DeflatedEntry("XMAS.ANS", content);
  long_stream.size -= 1;
  TestEntry short_stored = StoredEntry("XMAS.ANS", "@CLS@\r\n");
  short_stored.size += 1;
  TestEntry encrypted = StoredEntry("XMAS.ANS", "x");
  encrypted.flags = 1;
  const std::vector<uint8_t> archives[] = {
      BuildZip({bad_crc}),
      BuildZip({stored_bad_crc}),
      BuildZip({long_stream}),
      BuildZip({short_stored}),
      BuildZip({encrypted}),
      BuildZip({StoredEntry("OTHER.ANS", "x")}),
      Bytes("not an archive at all"),
  };
  for (const std::vector<uint8_t>& archive : archives) {
    const std::string expected = "error: " + ExtractError(archive, "XMAS.ANS");
    MemorySource source(archive);
    EXPECT_EQ(expected, Streamed(source, "XMAS.ANS"));
  }
  MemorySource source(archives[0]);
  EXPECT_EQ("error: no file name given", Streamed(source, "   "));
  EXPECT_EQ("error: XMAS.ANS is larger than 10 bytes",
            Streamed(source, "XMAS.ANS", 10));
}

// One reader for several entries, as a run takes a day's screens: each
// deflated entry, also one after a corrupt one, comes out whole.
TEST(ArchiveReaderTest, ReadsEntryAfterEntry) {
  TestEntry corrupt = DeflatedEntry("BAD.ANS", Bytes("Ho ho ho"));
  corrupt.data = Bytes("\xff\xff\xff\xff\xff\xff\xff\xff");
  const std::string a(5000, 'a'), b = "\x1b[2J\r\nMerry Christmas\r\n";
  const std::vector<uint8_t> archive =
      BuildZip({DeflatedEntry("A.ANS", Bytes(a)), corrupt,
                DeflatedEntry("B.ANS", Bytes(b))});
  MemorySource source(archive);
  std::string why;
  std::optional<ArchiveReader> reader = ArchiveReader::Open(source, &why);
  ASSERT_TRUE(reader.has_value()) << why;
  auto text = [&](const char* name) {
    const auto bytes = reader->Extract(name, &why);
    return bytes ? std::string(bytes->begin(), bytes->end()) : "error: " + why;
  };
  auto streamed = [&](const char* name) {
    MemorySink sink;
    if (!reader->ExtractTo(name, sink, &why)) return "error: " + why;
    return std::string(sink.bytes.begin(), sink.bytes.end());
  };
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ("error: BAD.ANS: corrupt deflated data", text("BAD.ANS"));
    EXPECT_EQ(b, text("B.ANS"));
    EXPECT_EQ(a, text("A.ANS"));
    EXPECT_EQ("error: BAD.ANS: corrupt deflated data", streamed("BAD.ANS"));
    EXPECT_EQ(a, streamed("A.ANS"));
    EXPECT_EQ(b, streamed("B.ANS"));
  }
}

// Of an archive with large entries, finding one small entry reads the end
// record, the directory, its local header and its data, and no byte of the
// other entries.
TEST(ArchiveReaderTest, ReadsOnlyTheDirectoryAndTheWantedEntry) {
  const std::vector<uint8_t> big(3u << 20, 'x');
  std::vector<TestEntry> entries;
  for (int k = 0; k < 4; ++k) {
    entries.push_back(StoredEntry("BIG" + std::to_string(k) + ".BIN",
                                  std::string(big.begin(), big.end())));
  }
  entries.insert(entries.begin() + 2, DeflatedEntry("XMAS.ANS", Bytes("Ho!")));
  const std::vector<uint8_t> archive = BuildZip(entries);
  for (const bool streamed : {false, true}) {
    ProbingSource source(archive);
    if (streamed) {
      EXPECT_EQ("Ho!", Streamed(source, "xmas.ans"));
    } else {
      std::string why;
      EXPECT_TRUE(ExtractEntry(source, "xmas.ans", &why).has_value()) << why;
    }
    const uint64_t big_entry = big.size() + 30 + 8;  // data, header, name
    const uint64_t xmas_at = 2 * big_entry;
    const uint64_t directory_at = 4 * big_entry + (30 + 8 + 5);
    for (const auto& [from, to] : source.reads) {
      const bool in_xmas = from >= xmas_at && to <= directory_at;
      EXPECT_TRUE(from >= directory_at || in_xmas) << from << ".." << to;
    }
    EXPECT_LT(source.BytesRead(), 2u * (64u << 10));
  }
  // A second look-up in the same archive reads its entry, not the
  // directory again.
  ProbingSource source(archive);
  std::string why;
  std::optional<ArchiveReader> reader = ArchiveReader::Open(source, &why);
  ASSERT_TRUE(reader) << why;
  ASSERT_TRUE(reader->Extract("XMAS.ANS", &why)) << why;
  const std::size_t first_reads = source.reads.size();
  const uint64_t first_bytes = source.BytesRead();
  ASSERT_TRUE(reader->Extract("xmas.ans", &why)) << why;
  EXPECT_LE(source.BytesRead() - first_bytes, 30u + 8u + 5u + 16u);
  EXPECT_LE(source.reads.size() - first_reads, 2u);
}

// A source that ends before its size (a file cut short after the open) is
// a broken archive, never a crash; a read fault is thrown through, not
// taken for a missing entry.
TEST(ArchiveReaderTest, ShortSourcesFailAndReadFaultsPropagate) {
  const std::vector<uint8_t> archive =
      BuildZip({StoredEntry("A.ANS", "aaaa"),
                DeflatedEntry("XMAS.ANS", Bytes(std::string(3000, 'x')))});
  for (uint64_t cut = 0; cut < archive.size(); ++cut) {
    ProbingSource source(archive);
    source.cut = cut;
    std::string why;
    EXPECT_FALSE(ExtractEntry(source, "XMAS.ANS", &why).has_value()) << cut;
    EXPECT_FALSE(why.empty()) << cut;
    EXPECT_TRUE(Streamed(source, "XMAS.ANS").starts_with("error: ")) << cut;
  }
  for (const uint64_t fault : {uint64_t{0}, uint64_t{40}}) {
    ProbingSource source(archive);
    source.fault = fault;
    std::string why;
    EXPECT_THROW(ExtractEntry(source, "XMAS.ANS", &why), Error) << fault;
  }
}

}  // namespace
}  // namespace dayvex::zip
