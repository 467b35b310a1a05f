// The Islamic (Umm al-Qura), Chinese, Persian (Solar Hijri) and Korean
// calendars, as ICU computes them.
//
// ICU is opened at the first question rather than linked into the program:
// an installation run that has no such holiday never pays for loading it
// (mapping ICU and the shared C++ runtime it needs would more than double
// the start of the run).
#ifndef DAYVEX_CALENDAR_LUNAR_H_
#define DAYVEX_CALENDAR_LUNAR_H_

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

namespace dayvex {

enum class LunarKind {
  kIslamic,  // ICU "islamic-umalqura"
  kChinese,  // ICU "chinese"
  kPersian,  // ICU "persian": the Solar Hijri calendar of Iran
  kKorean,   // ICU "dangi": the Korean lunisolar calendar
};

/// The soname of the ICU library the program was built against
/// ("libicui18n.so.72").
const char* IcuLibraryName();

/// What a report says when ICU could not be loaded: "ICU (libicui18n.so.72)
/// could not be loaded: holidays of the Islamic, Chinese, Persian and
/// Korean calendars get no date".
[[gnu::cold]] std::string IcuMissingText(
    const std::string& library = IcuLibraryName());

/// The calendars for one computation (one `BuildOccurrences`, say): each
/// is opened when first asked and closed with this object.
class LunarCalendars {
 public:
  /// ICU is looked for as `library` (a soname or a path): the one the
  /// program was built against unless a test names a missing one.
  explicit LunarCalendars(std::string library = IcuLibraryName());
  ~LunarCalendars();
  LunarCalendars(const LunarCalendars&) = delete;
  LunarCalendars& operator=(const LunarCalendars&) = delete;

  /// The calendar's year (Islamic: anno Hegirae; Chinese: ICU's extended
  /// year, 4661 beginning on 10 February 2024; Persian: anno Persico, 1403
  /// beginning on 20 March 2024; Korean: the Dangi year, 4357 beginning on
  /// 10 February 2024) that holds `date`. Nothing when ICU is missing or
  /// fails.
  std::optional<int> YearOf(LunarKind kind, std::chrono::sys_days date);

  /// The first day of `month` (1..12) of `year`; for the Chinese and
  /// Korean calendars with `leap`, of the leap month that follows month
  /// `month`. Nothing
  /// when the year has no such month (a leap month the year lacks), when
  /// ICU is missing, or for a month outside 1..12.
  std::optional<std::chrono::sys_days> MonthStart(LunarKind kind, int year,
                                                  int month, bool leap);

  /// Where ICU is looked for.
  const std::string& LibraryName() const { return library_; }

  /// False once ICU could not be loaded or a calendar not opened: the
  /// answers above are then all nothing.
  bool Available() const { return !failed_; }

 private:
  struct Calendar;
  Calendar* Open(LunarKind kind);
  std::optional<int> ComputeYearOf(LunarKind kind, std::chrono::sys_days date);
  std::optional<std::chrono::sys_days> ComputeMonthStart(LunarKind kind,
                                                         int year, int month,
                                                         bool leap);

  struct Api;
  const Api* LoadedApi();

  std::string library_;
  std::unique_ptr<Api> api_;  // filled at the first question
  std::map<LunarKind, std::unique_ptr<Calendar>> calendars_;
  bool failed_ = false;
  // Answers already given: the records of a database ask for the same few
  // months again and again, and each answer costs ICU several field
  // computations.
  std::map<std::pair<LunarKind, long long>, std::optional<int>> years_;
  std::map<std::tuple<LunarKind, int, int, bool>,
           std::optional<std::chrono::sys_days>>
      starts_;
};

}  // namespace dayvex

#endif  // DAYVEX_CALENDAR_LUNAR_H_
