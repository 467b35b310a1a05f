// `dayvex-db dates`: the holidays of a database with their dates in a year.
#ifndef DAYVEX_DBTOOL_DB_DATES_H_
#define DAYVEX_DBTOOL_DB_DATES_H_

#include <string>
#include <vector>

#include "calendar/occurrence.h"
#include "holidaydb/record.h"

namespace dayvex {

/// This year's occurrences as dayvex computes them (`BuildOccurrences`),
/// sorted by month and day, the table's order kept among equal dates;
/// occurrences that are no real date of `year` (a movable holiday without a
/// date, an offset carried out of the calendar) come last.
/// `calendar_missing`, when given, is set true when a record got no date
/// because ICU could not be loaded (`YearTables`).
std::vector<HolidayOccurrence> DatedHolidays(
    const std::vector<HolidayRecord>& table, int year,
    bool* calendar_missing = nullptr);

/// One line per occurrence: "2027-03-28  Sunday     Easter Sunday  EASTER.ANS",
/// "(off)" after switched-off ones, "no date" for the last group.
std::string FormatDates(const std::vector<HolidayOccurrence>& dated, int year);

}  // namespace dayvex

#endif  // DAYVEX_DBTOOL_DB_DATES_H_
