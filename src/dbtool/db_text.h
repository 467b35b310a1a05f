// DAYVEX.DAT as an editable text table and back, byte for byte.
#ifndef DAYVEX_DBTOOL_DB_TEXT_H_
#define DAYVEX_DBTOOL_DB_TEXT_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dayvex {

/// The name of the database's text form beside DAYVEX.DAT on a board that
/// init made (and in the examples).
inline constexpr const char* kDatabaseTextFileName = "DAYVEX.TXT";

/// What the words of each rule type mean, as comment lines of the text form
/// (for files written by hand and the packs; export writes the bare
/// header). "days added" is a signed number of days.
inline constexpr const char* kRuleTypesComment =
    "# Rule types (month, day, param1, param2, reserved):\n"
    "#   1 fixed date: month, day; param1 days added\n"
    "#   2 weekday of a month: month; day weekday (1 Friday 2 Saturday\n"
    "#     3 Sunday 4 Monday 5 Tuesday 6 Wednesday 7 Thursday); param1 1st\n"
    "#     to 4th or 5 last; param2 days added\n"
    "#   3 movable-feast column (record 74 every Friday the 13th, 225 the\n"
    "#     Wednesday before April's last Saturday); 4 default screen\n"
    "#   5 Easter Sunday, 6 Orthodox Easter Sunday: month, day 0; param1\n"
    "#     days added\n"
    "#   7 weekday near a date: month, day; param1 weekday; param2 1 before,\n"
    "#     2 on or before, 3 after, 4 on or after; reserved days added\n"
    "#   8 Julian-calendar month, day; param1 days added\n"
    "#   9 Hebrew month (1 Nisan .. 6 Elul, 7 Tishrei .. 11 Shevat, 12 Adar\n"
    "#     or Adar II, 13 Adar I or Adar), day; param1 days added\n"
    "#   10 Islamic (Umm al-Qura) month 1..12, day; param1 days added\n"
    "#   11 Chinese month 1..12, day; param1 days added; param2 1 for the\n"
    "#     leap month\n"
    "#   12 equinox or solstice: month 3, 6, 9 or 12; day 0; param1 days\n"
    "#     added; param2 the time zone in minutes east of UTC\n"
    "#   13 Persian (Solar Hijri) month 1..12 (1 Farvardin), day; param1\n"
    "#     days added\n"
    "#   14 Korean month 1..12, day; param1 days added; param2 1 for the\n"
    "#     leap month\n"
    "#   15 solar term: month the sun's longitude in degrees, a multiple of\n"
    "#     15 (15 Qingming); day 0; param1 days added; param2 the time zone\n"
    "#     in minutes east of UTC\n"
    "#   Day 30 of a 29-day month is the day after its 29th. Words a rule\n"
    "#   type 5 and up does not use are 0; \"!\" before its number keeps\n"
    "#   words that make no date.\n";

/// The field names of one record line, in their order.
inline constexpr const char* kTextHeader =
    "# name\tscreenFile\toff\truleType\tmonth\tday\tparam1\tparam2\treserved";

/// The text form of a database file: a comment header naming the fields,
/// then one line per whole record: name and screen file in double quotes
/// (trailing filler blanks left out; `"` and `\` escaped as \" and \\, every
/// byte outside printable ASCII as \xNN), then the seven words in decimal,
/// separated by tabs; a record of rule type 5 and up whose words make no
/// date (`CalendarRuleFault`) has its rule type written "!N", so that the
/// import takes it unchecked. Record 1's month is written "*" when it equals
/// the number of whole records (the usual case), else as its number. Bytes
/// after the last whole record follow on one "@tail" line. Any input gives a
/// text that `ImportText` turns back into the same bytes. Throws nothing but
/// std::bad_alloc.
std::string ExportText(std::span<const uint8_t> database);

/// What `ImportText` made of a text.
struct ImportResult {
  std::vector<uint8_t> bytes;       // the database file; empty on errors
  std::vector<std::string> errors;  // "NAME:LINE: what", in line order
  int record_count = 0;             // whole records written
};

/// Builds database bytes from the text form. Lines are split at LF (a CR
/// before it is dropped); empty lines and lines starting with "#" are
/// skipped. A record line holds 4 to 9 fields separated by blanks or tabs:
/// name, screen file, off, ruleType, month, day, param1, param2, reserved;
/// missing trailing words are 0. Texts are in double quotes with the
/// escapes of `ExportText`, or a bare word without blanks, quotes or
/// backslashes; other bytes, CP437 ones included, are taken as they are.
/// Record 1's month "*" (or an absent month) becomes the number of records.
/// A name longer than 30 bytes, a screen file longer than 12, a word outside
/// -32768..32767, the words of a rule type 5 and up that make no date
/// (unless written "!N"; record 1 is not judged, its month being the
/// count) and any syntax fault is an error naming `source_name` and
/// the line; up to `kMaxImportErrors` are reported. Throws nothing but
/// std::bad_alloc.
ImportResult ImportText(std::string_view text, std::string_view source_name);

inline constexpr std::size_t kMaxImportErrors = 20;

/// A text field's bytes in the quoted form of `ExportText`.
std::string QuoteText(std::string_view bytes);

}  // namespace dayvex

#endif  // DAYVEX_DBTOOL_DB_TEXT_H_
