// libFuzzer entry point for DAYVEX.DAT: a few leading bytes choose today's
// date, the selection mode, the rotation position and the listing's
// answers; the rest is the database file. It is loaded, placed in the year,
// today's screens are selected, and the -LIST report is built, sorted and
// printed on a console and a printer that keep nothing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"
#include "calendar/date.h"
#include "calendar/rules.h"
#include "config/config.h"
#include "fuzz/sink_console.h"
#include "holidaydb/holiday_db.h"
#include "listing/report.h"
#include "listing/sort.h"
#include "platform/random.h"
#include "swap/select.h"

namespace {

constexpr std::size_t kHeader = 6;

// The SEQUENCE values: the database's first record, random picks, rotation.
constexpr float kRecord1 = 0, kRandom = 1, kRotation = 2;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeader) return 0;
  const int year = 1900 + (data[0] | data[1] << 8) % 300;
  const int month = 1 + data[2] % 12;
  const int day = 1 + data[3] % 31;
  const int mode = data[4];
  const float last = static_cast<float>(data[5]) - 2;
  // Record 1's count word is kept below 300 (real databases hold a few
  // hundred records; the capacity is 999) so
  // that each input runs quickly; the full range of the
  // word is the loader's unit tests' business.
  std::vector<uint8_t> bytes(data + kHeader, data + size);
  if (bytes.size() >= 50) {
    int count = static_cast<int16_t>(bytes[48] | bytes[49] << 8);
    if (count > 299) {
      count %= 300;
      bytes[48] = static_cast<uint8_t>(count);
      bytes[49] = static_cast<uint8_t>(count >> 8);
    }
  }
  const std::span<const uint8_t> file(bytes);

  const std::vector<dayvex::HolidayRecord> records =
      dayvex::DecodeHolidayTable(file);
  if (records.empty()) __builtin_trap();
  const dayvex::YearTables tables = dayvex::BuildOccurrences(records, year);

  // Today's screens, in the mode the header byte picks; what the selection
  // chose must fit the settings.
  dayvex::Settings settings;
  settings.SEQUENCE = static_cast<float>(mode % 4);
  settings.sequence = dayvex::SequenceOf(settings.SEQUENCE);
  settings.LAST = last;
  const auto targets = static_cast<std::size_t>(1 + (mode >> 2) % 3);
  settings.targets.assign(targets, "T");
  const dayvex::Today today = dayvex::MakeToday(year, month, day);
  dayvex::Random random;
  try {
    const dayvex::Selection chosen = dayvex::SelectTodayScreens(
        {today, tables, records.front()}, settings, random, 1u);
    // The first ten matches are kept, all are counted.
    if (chosen.match_count < 0 ||
        chosen.matches.size() !=
            std::min(static_cast<std::size_t>(chosen.match_count),
                     dayvex::kTodayScreensCapacity)) {
      __builtin_trap();
    }
    if (chosen.screens.size() > targets) __builtin_trap();
    if (chosen.match_count > 0) {
      // A holiday day installs the first matches, one per target name, and
      // leaves the rotation where it was.
      if (chosen.screens.size() != std::min(targets, chosen.matches.size()) ||
          !std::equal(chosen.screens.begin(), chosen.screens.end(),
                      chosen.matches.begin()) ||
          chosen.last) {
        __builtin_trap();
      }
    } else {
      const auto pool = static_cast<float>(tables.pool.size());
      if (chosen.last && (settings.SEQUENCE != kRotation ||
                          !(*chosen.last >= 1 && *chosen.last <= pool))) {
        __builtin_trap();
      }
      if (settings.SEQUENCE == kRecord1 && chosen.screens.size() != 1) {
        __builtin_trap();
      }
      if (settings.SEQUENCE == kRandom &&
          chosen.screens.size() != std::min(targets, tables.pool.size())) {
        __builtin_trap();
      }
    }
    // The same seed picks the same screens, whatever the generator held.
    dayvex::Random other;
    other.Seed(12345u);
    other.Next();
    const dayvex::Selection again = dayvex::SelectTodayScreens(
        {today, tables, records.front()}, settings, other, 1u);
    if (again.screens != chosen.screens || again.last != chosen.last) {
      __builtin_trap();
    }
  } catch (const dayvex::Error& e) {
    if (e.code() != dayvex::ErrorCode::kSequenceInvalid) __builtin_trap();
  }

  // The listing rows, sorted both ways: whole rows move, and the keys end
  // in order.
  const dayvex::ListingKeys keys = dayvex::BuildListingKeys(tables.occurrences);
  std::size_t draw_at = 0;
  const dayvex::DrawFunction draw = [&] {
    const uint8_t b = file.empty() ? 0 : file[draw_at++ % file.size()];
    return static_cast<float>(b) / 256.0f;
  };
  for (auto choice :
       {dayvex::SortChoice::kByDate, dayvex::SortChoice::kByName}) {
    dayvex::ListingKeys sorted = keys;
    dayvex::SortListingRows(sorted, 1, static_cast<int>(sorted.size()) - 1,
                            choice, draw);
    for (std::size_t r = 2; r < sorted.size(); ++r) {
      const auto& a = sorted[r - 1];
      const auto& b = sorted[r];
      const int order = choice == dayvex::SortChoice::kByDate
                            ? dayvex::CompareTexts(a.date, b.date)
                            : dayvex::CompareTexts(a.name, b.name);
      if (order > 0) __builtin_trap();
    }
  }

  // The whole report, on the screen or the printer.
  const char* order = (mode & 0x30) == 0      ? "1"
                      : (mode & 0x30) == 0x10 ? "2"
                                              : "3";
  dayvex::fuzz::SinkConsole console({order, (mode & 0x40) ? "Y" : "N"});
  dayvex::ListHolidays(tables.occurrences, year, console, random, [] {
    return std::make_unique<dayvex::fuzz::SinkPrinter>();
  });
  return 0;
}
