// Words for the tool's reports: month and weekday names, ordinals, offsets,
// feast names, and database texts made printable.
#ifndef DAYVEX_DBTOOL_DESCRIBE_H_
#define DAYVEX_DBTOOL_DESCRIBE_H_

#include <string>
#include <string_view>

#include "holidaydb/record.h"

namespace dayvex {

/// "January" .. "December", or "month 13" for a value outside 1..12.
std::string MonthText(int month);
/// "Friday" .. "Thursday" for weekday numbers 1..7, else "weekday 9".
std::string WeekdayText(int weekday_number);
/// "25 December"; "25 of month 13" outside 1..12.
std::string DayMonthText(int month, int day);
/// ", +1 day", ", -3 days", or "" for 0.
std::string OffsetText(int days);
/// The name of feast column 1..14 ("Easter Sunday" for 7), "" otherwise.
std::string FeastName(int column);
/// The column (1..14) whose feast the text names, by whole words such as
/// "Easter" or "Pentecost"; 0 when it names none or several.
int FeastNamedIn(std::string_view name);

/// What the record's rule means, in words: "fixed date: 25 December",
/// "4th Thursday of November", "last Monday of May, +1 day", "movable feast
/// column 7: Easter Sunday", "every Friday the 13th", "default screen",
/// "Easter Sunday, +1 day", "the Monday before 25 May", "25 December of
/// the Julian calendar", "14 Adar (Adar II in a leap year) of the Hebrew
/// calendar", "1 Shawwal of the Islamic calendar (Umm al-Qura)", "day 1 of
/// month 1 of the Chinese calendar" ...
/// `movable_column` is the record's place among the movable records (1 for
/// the first), 0 when it is not one.
std::string ExplainRule(const HolidayRecord& record, int record_number,
                        int movable_column);

/// A CP437 text field for the reports: trailing blanks and NULs cut, shown
/// as the console shows text (UTF-8 in a UTF-8 locale, else ASCII; control
/// bytes never pass).
std::string ShownText(std::string_view cp437);

}  // namespace dayvex

#endif  // DAYVEX_DBTOOL_DESCRIBE_H_
