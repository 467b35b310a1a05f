// DAYVEX.DAT: loading the holiday database into the holiday table.
#ifndef DAYVEX_HOLIDAYDB_HOLIDAY_DB_H_
#define DAYVEX_HOLIDAYDB_HOLIDAY_DB_H_

#include <cstdint>
#include <span>
#include <vector>

#include "base/byte_stream.h"
#include "holidaydb/record.h"
#include "platform/file_system.h"

namespace dayvex {

inline constexpr const char* kDatabaseFileName = "DAYVEX.DAT";

/// The holiday table from the bytes of a database file: element 0 is record
/// 1, and record 1's `month` word N says how many records there are. N below
/// 1 loads record 1 alone. Records that lie wholly or partly beyond the end
/// of the data read as the bytes there followed by zeros.
std::vector<HolidayRecord> DecodeHolidayTable(std::span<const uint8_t> data);
/// The same, read from `source` a block of records at a time.
std::vector<HolidayRecord> DecodeHolidayTable(ByteSource& source);

/// Loads DAYVEX.DAT from the current directory. Throws kDatabaseMissing when
/// it is missing or empty, and service errors when it cannot be read.
std::vector<HolidayRecord> LoadHolidayDatabase(FileSystem& files);

}  // namespace dayvex

#endif  // DAYVEX_HOLIDAYDB_HOLIDAY_DB_H_
