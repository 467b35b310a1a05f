// ICU's Islamic and Chinese calendars through its C API, loaded on demand.
#include "calendar/lunar.h"

#include <unicode/ucal.h>
#include <unicode/uvernum.h>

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

// The entry points used, looked up once. Loading is the only state: the
// library stays mapped for the life of the process and the table never
// changes after it is filled.
struct IcuApi {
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

template <typename F>
void Look(void* library, const char* name, F& slot) {
  slot = reinterpret_cast<F>(SharedLibrarySymbol(library, name));
}

IcuApi LoadIcu() {
  IcuApi api;
  void* library = OpenSharedLibrary(kLibrary);
  if (library == nullptr) return api;
  Look(library, DAYVEX_ICU_TEXT(ucal_open), api.open);
  Look(library, DAYVEX_ICU_TEXT(ucal_close), api.close);
  Look(library, DAYVEX_ICU_TEXT(ucal_clear), api.clear);
  Look(library, DAYVEX_ICU_TEXT(ucal_set), api.set);
  Look(library, DAYVEX_ICU_TEXT(ucal_get), api.get);
  Look(library, DAYVEX_ICU_TEXT(ucal_getMillis), api.get_millis);
  Look(library, DAYVEX_ICU_TEXT(ucal_setMillis), api.set_millis);
  if (!api.Complete()) return IcuApi{};
  return api;
}

const IcuApi& Icu() {
  static const IcuApi api = LoadIcu();
  return api;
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

}  // namespace

struct LunarCalendars::Calendar {
  const IcuApi& api;
  UCalendar* calendar;
  bool chinese;
  ~Calendar() { api.close(calendar); }
};

LunarCalendars::LunarCalendars() = default;
LunarCalendars::~LunarCalendars() = default;

LunarCalendars::Calendar* LunarCalendars::Open(LunarKind kind) {
  std::unique_ptr<Calendar>& slot =
      kind == LunarKind::kIslamic ? islamic_ : chinese_;
  if (slot) return slot.get();
  if (failed_) return nullptr;
  const IcuApi& api = Icu();
  if (!api.Complete()) {
    failed_ = true;
    return nullptr;
  }
  // Days are counted in UTC: a calendar day then begins at midnight of the
  // day counts of <chrono>, whatever the machine's zone.
  static constexpr UChar kUtc[] = u"UTC";
  const char* locale = kind == LunarKind::kIslamic
                           ? "en@calendar=islamic-umalqura"
                           : "en@calendar=chinese";
  UErrorCode status = U_ZERO_ERROR;
  UCalendar* calendar = api.open(kUtc, 3, locale, UCAL_TRADITIONAL, &status);
  if (U_FAILURE(status) || calendar == nullptr) {
    if (calendar != nullptr) api.close(calendar);
    failed_ = true;
    return nullptr;
  }
  slot.reset(new Calendar{api, calendar, kind == LunarKind::kChinese});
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
  if (leap && kind != LunarKind::kChinese) return std::nullopt;
  Calendar* c = Open(kind);
  if (c == nullptr) return std::nullopt;
  if (kind == LunarKind::kChinese) {
    for (const ChineseFix& fix : kChineseFixes) {
      if (fix.year == year && fix.month == month && fix.leap == leap) {
        if (!fix.first) return std::nullopt;
        return sys_days{*fix.first};
      }
    }
  }
  const IcuApi& api = c->api;
  UErrorCode status = U_ZERO_ERROR;
  api.clear(c->calendar);
  api.set(c->calendar, UCAL_EXTENDED_YEAR, year);
  api.set(c->calendar, UCAL_MONTH, month - 1);
  if (c->chinese) api.set(c->calendar, UCAL_IS_LEAP_MONTH, leap ? 1 : 0);
  api.set(c->calendar, UCAL_DATE, 1);
  const UDate millis = api.get_millis(c->calendar, &status);
  if (U_FAILURE(status)) return std::nullopt;
  // ICU is lenient: a leap month the year lacks comes back as another
  // month. Read the day back and keep it only when it is the month asked.
  api.set_millis(c->calendar, millis, &status);
  const bool same = api.get(c->calendar, UCAL_EXTENDED_YEAR, &status) == year &&
                    api.get(c->calendar, UCAL_MONTH, &status) == month - 1 &&
                    api.get(c->calendar, UCAL_DATE, &status) == 1 &&
                    (!c->chinese || (api.get(c->calendar, UCAL_IS_LEAP_MONTH,
                                             &status) != 0) == leap);
  if (U_FAILURE(status) || !same) return std::nullopt;
  // Midnight UTC of the day: a whole number of days.
  const double day_count = millis / kMillisPerDay;
  return sys_days{days{static_cast<long long>(
      day_count < 0 ? day_count - 0.5 : day_count + 0.5)}};
}

}  // namespace dayvex
