// `dayvex-db calendar --html`: the year grid as one self-contained HTML
// page, each screen drawn as installed and embedded as a PNG.
#ifndef DAYVEX_DBTOOL_HTML_PAGE_H_
#define DAYVEX_DBTOOL_HTML_PAGE_H_

#include <functional>
#include <string>
#include <vector>

#include "dbtool/calendar.h"
#include "dbtool/calendar_screens.h"

namespace dayvex {

/// The picture of a screen, as `ScreenPictures::Picture` gives it.
using PictureFn = std::function<const ScreenPicture&(const ScreenEntry&)>;

/// Every screen the page shows (a screen installed on some day for some
/// target), once, in order of first appearance: the pictures to draw before
/// CalendarHtml.
std::vector<ScreenEntry> PlanScreens(const CalendarPlan& plan);

/// The page: a month table per month with a cell per day (id "d2027-01-01")
/// holding the thumbnail of the screen `options.target` gets, in the page
/// itself; the legend of the cells' colours and marks; the collisions; every
/// screen of the year once, full size, with its file and the holidays that
/// use it (or a placeholder with the reason it cannot be drawn); and an
/// inline script that opens a day's screens, full size, with target,
/// holiday and file, when the day is clicked. Nothing is loaded from
/// elsewhere, and everything but that view shows without JavaScript.
std::string CalendarHtml(const CalendarPlan& plan,
                         const CalendarOptions& options,
                         const PictureFn& picture);

/// `text` (UTF-8) with &, <, >, " and ' escaped for HTML.
std::string HtmlEscape(std::string_view text);

/// `text` (UTF-8) as a JSON string literal that is safe inside a <script>
/// element: quotes, backslashes, control characters, "<", ">", "&" and the
/// line separators U+2028 and U+2029 escaped.
std::string JsonString(std::string_view text);

/// Standard base64 with padding.
std::string Base64(std::span<const uint8_t> bytes);

}  // namespace dayvex

#endif  // DAYVEX_DBTOOL_HTML_PAGE_H_
