// The 56-byte record of DAYVEX.DAT and the screen entries made from it.
#ifndef DAYVEX_HOLIDAYDB_RECORD_H_
#define DAYVEX_HOLIDAYDB_RECORD_H_

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace dayvex {

inline constexpr std::size_t kRecordSize = 56;
inline constexpr std::size_t kNameWidth = 30;
inline constexpr std::size_t kScreenFileWidth = 12;

/// Values of `ruleType`.
enum RuleType : int16_t {
  kFixedDate = 1,
  kWeekdayOfMonth = 2,
  kMovable = 3,
  kDefaultScreen = 4,
  // Kinds beyond the four of the original reader, which passes over them.
  // "days added" is `param1` unless said otherwise.
  kEasterDate = 5,          // Gregorian Easter Sunday; month and day 0
  kOrthodoxEasterDate = 6,  // Orthodox Easter Sunday; month and day 0
  kWeekdayNearDate = 7,     // month, day: the date; param1: weekday;
                            // param2: a `Relation`; reserved: days added
  kJulianDate = 8,          // month, day of the Julian calendar
  kHebrewDate = 9,          // month from Nisan (1..13), day
  kIslamicDate = 10,        // Umm al-Qura month 1..12, day
  kChineseDate = 11,        // month 1..12, day; param2 1: the leap month
  kSeasonDate = 12,         // month 3, 6, 9, 12: that equinox or solstice;
                            // day 0; param2: time zone, minutes east of UTC
  kPersianDate = 13,        // Solar Hijri month 1..12 (1 Farvardin), day
  kKoreanDate = 14,         // Korean lunisolar month 1..12, day; param2 1:
                            // the leap month
  kSolarTermDate = 15,      // month: the sun's longitude in degrees, a
                            // multiple of 15 (15 Qingming); day 0; param2:
                            // time zone, minutes east of UTC
};

/// The last rule kind there is.
inline constexpr int16_t kLastCalendarRule = kSolarTermDate;

/// `param2` of a `kWeekdayNearDate` record: where the weekday lies from
/// the date.
enum Relation : int16_t {
  kBefore = 1,
  kOnOrBefore = 2,
  kAfter = 3,
  kOnOrAfter = 4,
};

/// True for the rule kinds 5 and up, whose records may fall twice in a year
/// and whose offsets never carry (see `BuildOccurrences`).
inline constexpr bool IsCalendarRule(int rule_type) {
  return rule_type >= kEasterDate && rule_type <= kLastCalendarRule;
}

/// Record numbers (counted from 1) whose movable rule type means a built-in
/// rule instead of a movable-feast column.
inline constexpr int kFridayThe13thRecord = 74;
inline constexpr int kLateAprilWednesdayRecord = 225;
/// `param1` of a weekday rule that asks for the last such weekday.
inline constexpr int16_t kLastOrdinal = 5;

/// A text field of a record, held in the record itself rather than on the
/// heap (a run decodes thousands of records and needs the texts of a few):
/// at most `Width` bytes, a longer text being cut as the file's field cuts
/// it. Reads as a std::string_view; converts to std::string where one is
/// wanted.
template <std::size_t Width>
class FieldText {
  static_assert(Width < 256, "the length is kept in one byte");

 public:
  /// A field of NUL bytes, as a record that was never written holds.
  FieldText() : size_(Width) {}
  FieldText(std::string_view text) { Assign(text); }
  FieldText(const std::string& text) { Assign(text); }
  FieldText(const char* text) { Assign(text); }
  FieldText(const char* text, std::size_t size) { Assign({text, size}); }
  /// Sets the field as a record's bytes hold it: the `Width` bytes at
  /// `field`, which must not overlap the field.
  void AssignField(const char* field) {
    std::memcpy(bytes_.data(), field, Width);
    size_ = Width;
  }
  FieldText& operator=(std::string_view text) {
    Assign(text);
    return *this;
  }
  FieldText& operator=(const std::string& text) {
    return *this = std::string_view(text);
  }
  FieldText& operator=(const char* text) {
    return *this = std::string_view(text);
  }

  std::string_view view() const { return {bytes_.data(), size_}; }
  operator std::string_view() const { return view(); }
  operator std::string() const { return std::string(view()); }

  friend bool operator==(const FieldText& a, const FieldText& b) {
    return a.view() == b.view();
  }
  friend bool operator==(const FieldText& a, std::string_view b) {
    return a.view() == b;
  }

 private:
  void Assign(std::string_view text) {
    size_ = static_cast<uint8_t>(std::min(text.size(), Width));
    std::copy_n(text.data(), size_, bytes_.data());
    std::fill(bytes_.begin() + size_, bytes_.end(), '\0');
  }

  std::array<char, Width> bytes_{};
  uint8_t size_ = 0;
};

/// One record of DAYVEX.DAT. Texts hold the raw CP437 bytes of their field,
/// always exactly their width, filler blanks kept. Words are little-endian
/// signed 16-bit numbers in the file.
struct HolidayRecord {
  FieldText<kNameWidth> name;
  FieldText<kScreenFileWidth> screenFile;
  int16_t reserved = 0;
  int16_t off = 0;
  int16_t ruleType = 0;
  int16_t month = 0;  // in record 1 also the number of records
  int16_t day = 0;
  int16_t param1 = 0;
  int16_t param2 = 0;

  bool operator==(const HolidayRecord&) const = default;
};

/// Decodes one record from its 56 bytes into `out`, which must not overlap
/// them. Inline: a run decodes every record of the database.
inline void DecodeRecordInto(std::span<const uint8_t, kRecordSize> bytes,
                             HolidayRecord& out) {
  const char* text = reinterpret_cast<const char*>(bytes.data());
  out.name.AssignField(text);
  out.screenFile.AssignField(text + kNameWidth);
  // The seven words follow the texts in the file as in the record, in the
  // same order: on a little-endian machine their bytes are the record's.
  constexpr std::size_t kWords = offsetof(HolidayRecord, reserved);
  static_assert(offsetof(HolidayRecord, param2) == kWords + 12 &&
                sizeof(HolidayRecord) >= kWords + 14);
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(reinterpret_cast<unsigned char*>(&out) + kWords,
                bytes.data() + 42, 14);
  } else {
    const auto word = [&](std::size_t offset) {
      return static_cast<int16_t>(
          static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8)));
    };
    out.reserved = word(42);
    out.off = word(44);
    out.ruleType = word(46);
    out.month = word(48);
    out.day = word(50);
    out.param1 = word(52);
    out.param2 = word(54);
  }
}
/// Decodes one record from its 56 bytes.
inline HolidayRecord DecodeRecord(std::span<const uint8_t, kRecordSize> bytes) {
  HolidayRecord record;
  DecodeRecordInto(bytes, record);
  return record;
}
/// Encodes a record; texts shorter than their field are filled with blanks,
/// longer ones are cut.
std::array<uint8_t, kRecordSize> EncodeRecord(const HolidayRecord& record);

/// A screen to install or to choose from: a holiday's or default screen's
/// name, its screen file (12 characters, blanks kept) and its switch.
struct ScreenEntry {
  std::string name;
  std::string screenFile;
  int16_t off = 0;  // 0 = on

  bool operator==(const ScreenEntry&) const = default;
};

}  // namespace dayvex

#endif  // DAYVEX_HOLIDAYDB_RECORD_H_
