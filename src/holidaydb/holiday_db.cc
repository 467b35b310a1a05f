// Loading DAYVEX.DAT.
#include "holidaydb/holiday_db.h"

#include <algorithm>
#include <array>

#include "base/error.h"

namespace dayvex {

std::vector<HolidayRecord> DecodeHolidayTable(ByteSource& source) {
  // The records are read a block at a time, so that a run holds the table
  // and never the file's bytes as well. The count word allows at most 32767
  // records, so nothing past them is read.
  constexpr std::size_t kBlockRecords = 128;
  std::array<uint8_t, kBlockRecords * kRecordSize> block;
  std::vector<HolidayRecord> table;
  std::size_t count = 1;
  for (std::size_t number = 1; number <= count;) {
    const uint64_t offset = (number - 1) * kRecordSize;
    const std::size_t got =
        offset < source.Size() ? source.ReadAt(offset, block) : 0;
    // Records wholly or partly past the end read as zeros there.
    std::fill(block.begin() + static_cast<std::ptrdiff_t>(got), block.end(),
              uint8_t{0});
    for (std::size_t i = 0; i < kBlockRecords && number <= count;
         ++i, ++number) {
      table.push_back(DecodeRecord(std::span<const uint8_t, kRecordSize>(
          &block[i * kRecordSize], kRecordSize)));
      if (number == 1) {
        count = static_cast<std::size_t>(std::max<int>(1, table[0].month));
        table.reserve(count);
      }
    }
  }
  return table;
}

std::vector<HolidayRecord> DecodeHolidayTable(std::span<const uint8_t> data) {
  MemorySource source(data);
  return DecodeHolidayTable(source);
}

std::vector<HolidayRecord> LoadHolidayDatabase(FileSystem& files) {
  if (!files.HasData(kDatabaseFileName)) {
    throw Error(ErrorCode::kDatabaseMissing,
                files.MessagePath(kDatabaseFileName) + ": missing or empty");
  }
  return DecodeHolidayTable(*files.OpenSource(kDatabaseFileName));
}

}  // namespace dayvex
