// Tests of loading DAYVEX.DAT.
#include "holidaydb/holiday_db.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "testing/memory_file_system.h"
#include "testing/test_support.h"

namespace dayvex {
namespace {

using testing::DatabaseBytes;
using testing::MakeRecord;

// Checks the decoder on byte images built in memory, and the loader on an in-memory file system.
// Most tests build records with `MakeRecord`, turn them into file bytes, decode those and compare
// the table field by field. The record count travels in record 1's `month`, so the tests steer the
// table's size through that word and the file's length separately.
std::vector<HolidayRecord> Decode(const std::string& bytes) {
  return DecodeHolidayTable(
      std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

TEST(HolidayDbTest, RecordLayoutRoundTrips) {
  HolidayRecord r = MakeRecord("Christmas", "XMAS.ANS", 1, 12, 25, -1, -32768);
  // Two different bytes, so that a swapped byte order would show at offsets 42 and 43.
  r.reserved = 0x1234;
  r.off = 7;
  auto bytes = EncodeRecord(r);
  EXPECT_EQ('C', bytes[0]);
  // "Christmas" fills bytes 0 to 8 and blanks run through byte 29, the last of the name; the
  // screen file starts at byte 30.
  EXPECT_EQ(' ', bytes[29]);
  EXPECT_EQ('X', bytes[30]);
  EXPECT_EQ(0x34, bytes[42]);
  EXPECT_EQ(0x12, bytes[43]);
  EXPECT_EQ(0xFF, bytes[52]);  // -1, little-endian
  // The high byte of -32768 (0x8000), in the last byte of the 56-byte record.
  EXPECT_EQ(0x80, bytes[55]);
  EXPECT_EQ(r, DecodeRecord(bytes));
}

// A text longer than its field is cut to the field, and one shorter is
// filled with blanks in the file; a record never written holds NULs.
TEST(HolidayDbTest, TextsFitTheirFields) {
  HolidayRecord r;
  EXPECT_EQ(std::string(kNameWidth, '\0'), r.name.view());
  EXPECT_EQ(std::string(kScreenFileWidth, '\0'), r.screenFile.view());
  r.name = std::string(40, 'N');
  r.screenFile = "LONGER-THAN-TWELVE.ANS";
  EXPECT_EQ(std::string(kNameWidth, 'N'), r.name.view());
  EXPECT_EQ("LONGER-THAN-", r.screenFile.view());
  EXPECT_EQ(r, DecodeRecord(EncodeRecord(r)));
  r.screenFile = "X.ANS";
  // Five characters and seven blanks make up the 12-byte field; decoding keeps the blanks.
  EXPECT_EQ("X.ANS       ", DecodeRecord(EncodeRecord(r)).screenFile.view());
}

TEST(HolidayDbTest, RecordCount) {
  std::vector<HolidayRecord> records_made;
  for (int i = 0; i < 300; ++i) {
    // Each name is distinct, so a record decoded in place into the wrong entry is noticed.
    records_made.push_back(
        MakeRecord("R" + std::to_string(i), "R.ANS", 1, 1, 1));
  }
  struct Case {
    int16_t count;
    std::size_t records_in_file;
    std::size_t loaded;
    const char* why;
  } cases[] = {
      {3, 5, 3, "records past the count are ignored"},
      {4, 2, 4, "records past the end read as zeros"},
      {0, 5, 1, "a count of 0 loads record 1 only"},
      {-7, 5, 1, "a negative count loads record 1 only"},
      {300, 300, 300, "a table longer than one read comes whole, in order"},
      {300, 200, 300, "and is padded with zeros past the end of its file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::vector<HolidayRecord> records(
        records_made.begin(),
        records_made.begin() + static_cast<std::ptrdiff_t>(c.records_in_file));
    auto table = Decode(DatabaseBytes(records, c.count));
    ASSERT_EQ(c.loaded, table.size());
    // Starts at 1 because record 1's `month` carries the count in the file and so may differ from
    // the record made above. With count 4 and 2 records in the file, this loop compares entry 1
    // and the next one expects zeros in entries 2 and 3.
    for (std::size_t i = 1; i < std::min(c.records_in_file, table.size());
         ++i) {
      EXPECT_EQ(records[i], table[i]) << i;
    }
    for (std::size_t i = c.records_in_file; i < table.size(); ++i) {
      EXPECT_EQ(0, table[i].ruleType);
      EXPECT_EQ(std::string(30, '\0'), table[i].name);
    }
  }
}

TEST(HolidayDbTest, PartialRecordIsPaddedWithZeros) {
  std::string bytes =
      DatabaseBytes({MakeRecord("A", "A.ANS", 1), MakeRecord("B", "B.ANS", 1)});
  // The cut falls just after `reserved`, so the texts survive and the numeric fields from byte 44
  // on read as zeros.
  bytes.resize(100);  // one record and 44 bytes of the second
  auto table = Decode(bytes);
  ASSERT_EQ(2u, table.size());
  // Only the first letter is compared, since the decoded name is blank-filled to 30 characters.
  EXPECT_EQ("B", table[1].name.view().substr(0, 1));
  EXPECT_EQ(0, table[1].off);
  EXPECT_EQ(0, table[1].ruleType);
  EXPECT_EQ(0, table[1].param2);
}

TEST(HolidayDbTest, LoadFromDisk) {
  testing::MemoryFileSystem files;
  // Gives the error's number, or 0 when loading succeeds; `files` is captured by reference, so
  // each call sees its current contents.
  auto number = [&] {
    try {
      LoadHolidayDatabase(files);
    } catch (const Error& e) {
      return e.number();
    }
    return 0;
  };
  EXPECT_EQ(254, number());
  files.AddFile("dayvex.dat", "");
  EXPECT_EQ(254, number());
  EXPECT_EQ("", files.Content("dayvex.dat"))
      << "an empty file counts as missing and is left for its writer";
  files.Remove("dayvex.dat");
  // The loader asks for "DAYVEX.DAT", so this also needs the lookup to ignore case.
  files.AddFile("DayVex.Dat", DatabaseBytes({MakeRecord("A", "A", 4)}));
  EXPECT_EQ(0, number());
  // Random bytes never crash: the table holds at most 32767 records.
  std::string noise(300000, '\0');
  for (std::size_t i = 0; i < noise.size(); ++i) {
    // Computed from the index, so the noise is the same on each run.
    noise[i] = static_cast<char>((i * 2654435761u) >> 13);
  }
  files.AddFile("DayVex.Dat", noise);
  // The count is a signed 16-bit word, which bounds the table whatever the bytes say.
  EXPECT_LE(LoadHolidayDatabase(files).size(), 32767u);
}

}  // namespace
}  // namespace dayvex
