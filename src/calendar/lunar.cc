// ICU's Islamic, Chinese, Persian and Korean calendars through its C API,
// loaded on demand.
#include "calendar/lunar.h"

#include <unicode/ucal.h>
#include <unicode/uvernum.h>

#include <cstddef>
#include <iterator>
#include <span>

#include "platform/shared_library.h"

namespace dayvex {
namespace {

using std::chrono::days;
using std::chrono::sys_days;

// ICU's exported names carry its major version ("ucal_open_72"); the
// macros of its headers spell them, and the library of that version is
// the one the program was built against.
#define DAYVEX_ICU_TEXT2(x) #x
#define DAYVEX_ICU_TEXT(x) DAYVEX_ICU_TEXT2(x)

constexpr const char* kLibrary =
    "libicui18n.so." DAYVEX_ICU_TEXT(U_ICU_VERSION_MAJOR_NUM);
constexpr double kMillisPerDay = 86400000.0;

template <typename F>
void Look(void* library, const char* name, F& slot) {
  slot = reinterpret_cast<F>(SharedLibrarySymbol(library, name));
}

// Months of 1950..2100 whose first day ICU's Chinese calendar misplaces:
// its approximation of the new moon lands on the wrong side of Beijing
// midnight when the true one is minutes from it, and
// in 1987 that moves the leap month. Each entry is the month as the Hong
// Kong Observatory's conversion tables give it (cross-checked with the
// VSOP87 computation of the date-chinese library): its extended year,
// month, leap flag, and first day, or none for a leap month ICU invents.
// Left as ICU has them: the 9th month of 2057 (29 September; the new moon
// falls seconds before Beijing midnight and the Observatory's own note says its
// table may be a day out there), the months before 1950 that the
// observatories of the time set by other rules (1906, the leap months of
// 1917 and 1922), and those after 2100, which no published table reaches.
struct ChineseFix {
  int year, month;
  bool leap;
  std::optional<std::chrono::year_month_day> first;
};
constexpr std::chrono::year_month_day Ymd(int y, unsigned m, unsigned d) {
  return std::chrono::year{y} / std::chrono::month{m} / std::chrono::day{d};
}
const ChineseFix kChineseFixes[] = {
    {4591, 1, false, Ymd(1954, 2, 3)},  {4592, 2, false, Ymd(1955, 2, 22)},
    {4624, 6, true, Ymd(1987, 7, 26)},  {4624, 7, false, Ymd(1987, 8, 24)},
    {4624, 7, true, std::nullopt},      {4635, 12, false, Ymd(1999, 1, 17)},
    {4649, 7, false, Ymd(2012, 8, 17)}, {4655, 10, false, Ymd(2018, 11, 8)},
    {4664, 1, false, Ymd(2027, 2, 6)},  {4667, 1, false, Ymd(2030, 2, 3)},
    {4707, 2, false, Ymd(2070, 3, 12)},
};

// Months of 1912..2100 whose first day ICU's Korean (Dangi) calendar
// misplaces for the same reason: the new moon lies within minutes of
// Seoul midnight. Each entry is the month as the VSOP87 computation of the
// date-chinese library (CalendarKorean) gives it; for 26 February 2017
// the new moon is that of the annular eclipse of the day, 14:58 UT, 23:58
// in Seoul, so the month begins that day and not the next. Left as ICU
// has them: the months of 1903..1911, which ICU counts on the meridians of
// the time (UTC+8, then +8:30) and date-chinese on Seoul's local mean
// time.
const ChineseFix kKoreanFixes[] = {
    {4350, 2, false, Ymd(2017, 2, 26)},
    {4384, 7, false, Ymd(2051, 8, 7)},
    {4384, 10, false, Ymd(2051, 11, 3)},
    {4429, 12, false, Ymd(2097, 1, 13)},
};

// The Umm al-Qura calendar of 1451..1500 AH (May 2029 to November 2077):
// the first day of each year and a bit for each month of 30 days,
// Muharram the highest. ICU's table begins 211 of these 600 months a day
// late (1 Muharram 1452 on 4 May 2030, 1 Shawwal 1454 on 3 January 2033),
// against the calendar's published rule since 1423 AH: a month begins
// after its 29th day when, that evening at Mecca, the conjunction comes
// before sunset and the moon sets after the sun. Those months have the
// conjunction hours before sunset and the moon up to 3 degrees above the
// horizon at sunset. The rows are the Umm al-Qura table of the
// moment-hijri library (1356..1500 AH), which keeps the rule in every
// month of 1424..1500 but two (tests/oracle/umalqura-rule.js computes
// it). The earlier years are ICU's: they agree with the published first
// days of Shawwal 2000..2030 (calendars_test.cc) and with moment-hijri in
// every month of 1424..1450 but Jumada al-Thani 1427 (27 June 2006 for
// 26 June, a conjunction minutes from sunset). No table reaches past 1500.
struct HijriYear {
  int year;
  std::chrono::year_month_day muharram;
  unsigned long_months;
};
constexpr int kFirstHijriFix = 1451;
constexpr HijriYear kUmmAlQura[] = {
    {1451, Ymd(2029, 5, 14), 0b110100101010},
    {1452, Ymd(2030, 5, 3), 0b111010010101},
    {1453, Ymd(2031, 4, 23), 0b011100101010},
    {1454, Ymd(2032, 4, 11), 0b011101010101},
    {1455, Ymd(2033, 4, 1), 0b001101011010},
    {1456, Ymd(2034, 3, 21), 0b100101011101},
    {1457, Ymd(2035, 3, 11), 0b010010011011},
    {1458, Ymd(2036, 2, 28), 0b101001001101},
    {1459, Ymd(2037, 2, 16), 0b110100100110},
    {1460, Ymd(2038, 2, 5), 0b110101010011},
    {1461, Ymd(2039, 1, 26), 0b010110101010},
    {1462, Ymd(2040, 1, 15), 0b101010101101},
    {1463, Ymd(2041, 1, 4), 0b010010110110},
    {1464, Ymd(2041, 12, 24), 0b101001010111},
    {1465, Ymd(2042, 12, 14), 0b010100100111},
    {1466, Ymd(2043, 12, 3), 0b101010010101},
    {1467, Ymd(2044, 11, 21), 0b101101001010},
    {1468, Ymd(2045, 11, 10), 0b101101010101},
    {1469, Ymd(2046, 10, 31), 0b001101101100},
    {1470, Ymd(2047, 10, 20), 0b100110101110},
    {1471, Ymd(2048, 10, 9), 0b010010110110},
    {1472, Ymd(2049, 9, 28), 0b101010010110},
    {1473, Ymd(2050, 9, 17), 0b101101001010},
    {1474, Ymd(2051, 9, 6), 0b110110100101},
    {1475, Ymd(2052, 8, 26), 0b010111010010},
    {1476, Ymd(2053, 8, 15), 0b010111011001},
    {1477, Ymd(2054, 8, 5), 0b001011011100},
    {1478, Ymd(2055, 7, 25), 0b100101101101},
    {1479, Ymd(2056, 7, 14), 0b010010101101},
    {1480, Ymd(2057, 7, 3), 0b011001010101},
    {1481, Ymd(2058, 6, 22), 0b011011010010},
    {1482, Ymd(2059, 6, 11), 0b101101101001},
    {1483, Ymd(2060, 5, 31), 0b001101110100},
    {1484, Ymd(2061, 5, 20), 0b100110110110},
    {1485, Ymd(2062, 5, 10), 0b010011010111},
    {1486, Ymd(2063, 4, 30), 0b001010101011},
    {1487, Ymd(2064, 4, 18), 0b010101001011},
    {1488, Ymd(2065, 4, 7), 0b011010100101},
    {1489, Ymd(2066, 3, 27), 0b011101010010},
    {1490, Ymd(2067, 3, 16), 0b101101101001},
    {1491, Ymd(2068, 3, 5), 0b010101101011},
    {1492, Ymd(2069, 2, 23), 0b001010101101},
    {1493, Ymd(2070, 2, 12), 0b100101001101},
    {1494, Ymd(2071, 2, 1), 0b110010010101},
    {1495, Ymd(2072, 1, 21), 0b110101001010},
    {1496, Ymd(2073, 1, 9), 0b111010100101},
    {1497, Ymd(2073, 12, 30), 0b011011001010},
    {1498, Ymd(2074, 12, 19), 0b101011010101},
    {1499, Ymd(2075, 12, 9), 0b010101010110},
    {1500, Ymd(2076, 11, 27), 0b110010010111},
};

}  // namespace

const char* IcuLibraryName() { return kLibrary; }

std::string IcuMissingText(const std::string& library) {
  return "ICU (" + library +
         ") could not be loaded: holidays of the Islamic, Chinese, Persian "
         "and Korean calendars get no date";
}

// The entry points used, looked up at the first question of each
// `LunarCalendars` (the library itself stays mapped once opened, so a
// second lookup costs a few symbol searches).
struct LunarCalendars::Api {
  decltype(&ucal_open) open = nullptr;
  decltype(&ucal_close) close = nullptr;
  decltype(&ucal_clear) clear = nullptr;
  decltype(&ucal_set) set = nullptr;
  decltype(&ucal_get) get = nullptr;
  decltype(&ucal_getMillis) get_millis = nullptr;
  decltype(&ucal_setMillis) set_millis = nullptr;

  bool Complete() const {
    return open && close && clear && set && get && get_millis && set_millis;
  }
};

const LunarCalendars::Api* LunarCalendars::LoadedApi() {
  if (api_) return api_->Complete() ? api_.get() : nullptr;
  api_ = std::make_unique<Api>();
  void* library = OpenSharedLibrary(library_.c_str());
  if (library == nullptr) return nullptr;
  Api& api = *api_;
  Look(library, DAYVEX_ICU_TEXT(ucal_open), api.open);
  Look(library, DAYVEX_ICU_TEXT(ucal_close), api.close);
  Look(library, DAYVEX_ICU_TEXT(ucal_clear), api.clear);
  Look(library, DAYVEX_ICU_TEXT(ucal_set), api.set);
  Look(library, DAYVEX_ICU_TEXT(ucal_get), api.get);
  Look(library, DAYVEX_ICU_TEXT(ucal_getMillis), api.get_millis);
  Look(library, DAYVEX_ICU_TEXT(ucal_setMillis), api.set_millis);
  return api.Complete() ? api_.get() : nullptr;
}

struct LunarCalendars::Calendar {
  const Api& api;
  UCalendar* calendar;
  bool lunisolar;  // Chinese or Korean: months may be leap months
  ~Calendar() { api.close(calendar); }
};

LunarCalendars::LunarCalendars(std::string library)
    : library_(std::move(library)) {}
LunarCalendars::~LunarCalendars() = default;

LunarCalendars::Calendar* LunarCalendars::Open(LunarKind kind) {
  std::unique_ptr<Calendar>& slot = calendars_[kind];
  if (slot) return slot.get();
  if (failed_) return nullptr;
  const Api* loaded = LoadedApi();
  if (loaded == nullptr) {
    failed_ = true;
    return nullptr;
  }
  const Api& api = *loaded;
  // Days are counted in UTC: a calendar day then begins at midnight of the
  // day counts of <chrono>, whatever the machine's zone.
  static constexpr UChar kUtc[] = u"UTC";
  const char* locale = "en@calendar=islamic-umalqura";
  if (kind == LunarKind::kChinese) locale = "en@calendar=chinese";
  if (kind == LunarKind::kPersian) locale = "en@calendar=persian";
  if (kind == LunarKind::kKorean) locale = "en@calendar=dangi";
  const bool lunisolar =
      kind == LunarKind::kChinese || kind == LunarKind::kKorean;
  UErrorCode status = U_ZERO_ERROR;
  UCalendar* calendar = api.open(kUtc, 3, locale, UCAL_TRADITIONAL, &status);
  if (U_FAILURE(status) || calendar == nullptr) {
    if (calendar != nullptr) api.close(calendar);
    failed_ = true;
    return nullptr;
  }
  slot.reset(new Calendar{api, calendar, lunisolar});
  return slot.get();
}

std::optional<int> LunarCalendars::YearOf(LunarKind kind, sys_days date) {
  const auto key = std::pair{kind, date.time_since_epoch().count()};
  if (auto known = years_.find(key); known != years_.end()) {
    return known->second;
  }
  std::optional<int> year = ComputeYearOf(kind, date);
  if (!failed_) years_.emplace(key, year);
  return year;
}

std::optional<sys_days> LunarCalendars::MonthStart(LunarKind kind, int year,
                                                   int month, bool leap) {
  const auto key = std::tuple{kind, year, month, leap};
  if (auto known = starts_.find(key); known != starts_.end()) {
    return known->second;
  }
  std::optional<sys_days> start = ComputeMonthStart(kind, year, month, leap);
  if (!failed_) starts_.emplace(key, start);
  return start;
}

std::optional<int> LunarCalendars::ComputeYearOf(LunarKind kind,
                                                 sys_days date) {
  Calendar* c = Open(kind);
  if (c == nullptr) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  c->api.set_millis(
      c->calendar,
      static_cast<double>(date.time_since_epoch().count()) * kMillisPerDay,
      &status);
  const int year = c->api.get(c->calendar, UCAL_EXTENDED_YEAR, &status);
  if (U_FAILURE(status)) return std::nullopt;
  return year;
}

std::optional<sys_days> LunarCalendars::ComputeMonthStart(LunarKind kind,
                                                          int year, int month,
                                                          bool leap) {
  if (month < 1 || month > 12) return std::nullopt;
  if (leap && kind != LunarKind::kChinese && kind != LunarKind::kKorean) {
    return std::nullopt;
  }
  Calendar* c = Open(kind);
  if (c == nullptr) return std::nullopt;
  if (kind == LunarKind::kChinese || kind == LunarKind::kKorean) {
    const std::span<const ChineseFix> fixes =
        kind == LunarKind::kChinese ? std::span<const ChineseFix>(kChineseFixes)
                                    : std::span<const ChineseFix>(kKoreanFixes);
    for (const ChineseFix& fix : fixes) {
      if (fix.year == year && fix.month == month && fix.leap == leap) {
        if (!fix.first) return std::nullopt;
        return sys_days{*fix.first};
      }
    }
  }
  if (kind == LunarKind::kIslamic && year >= kFirstHijriFix &&
      year < kFirstHijriFix + static_cast<int>(std::size(kUmmAlQura))) {
    const HijriYear& row =
        kUmmAlQura[static_cast<std::size_t>(year - kFirstHijriFix)];
    sys_days first{row.muharram};
    for (int m = 1; m < month; ++m) {
      first += days{(row.long_months >> (12 - m)) & 1u ? 30 : 29};
    }
    return first;
  }
  const Api& api = c->api;
  UErrorCode status = U_ZERO_ERROR;
  api.clear(c->calendar);
  api.set(c->calendar, UCAL_EXTENDED_YEAR, year);
  api.set(c->calendar, UCAL_MONTH, month - 1);
  if (c->lunisolar) api.set(c->calendar, UCAL_IS_LEAP_MONTH, leap ? 1 : 0);
  api.set(c->calendar, UCAL_DATE, 1);
  const UDate millis = api.get_millis(c->calendar, &status);
  if (U_FAILURE(status)) return std::nullopt;
  // ICU is lenient: a leap month the year lacks comes back as another
  // month. Read the day back and keep it only when it is the month asked.
  api.set_millis(c->calendar, millis, &status);
  const bool same = api.get(c->calendar, UCAL_EXTENDED_YEAR, &status) == year &&
                    api.get(c->calendar, UCAL_MONTH, &status) == month - 1 &&
                    api.get(c->calendar, UCAL_DATE, &status) == 1 &&
                    (!c->lunisolar || (api.get(c->calendar, UCAL_IS_LEAP_MONTH,
                                               &status) != 0) == leap);
  if (U_FAILURE(status) || !same) return std::nullopt;
  // Midnight UTC of the day: a whole number of days.
  const double day_count = millis / kMillisPerDay;
  return sys_days{days{static_cast<long long>(
      day_count < 0 ? day_count - 0.5 : day_count + 0.5)}};
}

}  // namespace dayvex
