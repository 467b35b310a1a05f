// The -LIST report of every holiday with this year's date.
#ifndef DAYVEX_LISTING_REPORT_H_
#define DAYVEX_LISTING_REPORT_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "calendar/occurrence.h"
#include "listing/sort.h"
#include "platform/printer.h"
#include "platform/random.h"
#include "platform/terminal.h"

namespace dayvex {

/// Rows before each of which the screen report pauses (21, 42, ...).
inline constexpr int kRowsPerScreen = 21;
/// Lines of a printed page; rows 54, 108, ... start a new one.
inline constexpr int kPrinterPageLines = 66;

/// The date text of a row: month and day each as their decimal text, with
/// a "0" in front when below 10, joined by "/": 03/05, 12/25, 00/00.
std::string ListingDateText(int month, int day);

/// `ListingKeys` for the occurrences in table order: element r + 1 holds
/// occurrence r's name, date text and flag text; element 0 stays empty.
ListingKeys BuildListingKeys(const std::vector<HolidayOccurrence>& occurrences);

/// Builds the rows, asks for the order and the destination, and prints the
/// report on `console` or on the printer that `open_printer` opens. Pauses
/// every 21 rows only when the console is smart and can wait for a key; the
/// end of the console's input answers every question left with an empty
/// line. Throws the service errors of the printer (no closing form feed
/// then) and Interrupted from a pause.
[[gnu::cold]] void ListHolidays(
    const std::vector<HolidayOccurrence>& occurrences, int today_year,
    Console& console, Random& random,
    const std::function<std::unique_ptr<Printer>()>& open_printer);

}  // namespace dayvex

#endif  // DAYVEX_LISTING_REPORT_H_
