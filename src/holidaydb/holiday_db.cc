// Loading DAYVEX.DAT.
#include "holidaydb/holiday_db.h"

#include <algorithm>
#include <array>

#include "base/error.h"

namespace dayvex {

std::vector<HolidayRecord> DecodeHolidayTable(ByteSource& source) {
  // Record 1 says how many records there are (at most 32767, so nothing
  // past them is read); records wholly or partly past the end of the data
  // read as zeros there.
  std::array<uint8_t, kRecordSize> first{};
  source.ReadAt(0, first);
  const HolidayRecord head = DecodeRecord(first);
  const std::size_t count =
      static_cast<std::size_t>(std::max<int>(1, head.month));
  std::vector<HolidayRecord> table(count);
  if (count == 1) {
    table[0] = head;
    return table;
  }

  // The other records come in one read, into the table's own storage, and
  // are decoded there: the run never holds the file's bytes beside the
  // table. Record k (from 0) lies at byte 56 (k - 1) of what was read,
  // wholly before its own entry at byte 58 k; decoding from the last
  // record down, an entry is written only over bytes of records already
  // decoded.
  static_assert(sizeof(HolidayRecord) >= kRecordSize);
  const std::size_t rest_bytes = (count - 1) * kRecordSize;
  uint8_t* const rest = reinterpret_cast<uint8_t*>(table.data());
  const std::size_t got = source.ReadAt(kRecordSize, {rest, rest_bytes});
  std::fill(rest + got, rest + rest_bytes, uint8_t{0});
  for (std::size_t k = count - 1; k >= 1; --k) {
    DecodeRecordInto(std::span<const uint8_t, kRecordSize>(
                         rest + (k - 1) * kRecordSize, kRecordSize),
                     table[k]);
  }
  table[0] = head;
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
