// The -LIST report: rows, questions, and the screen and printer reports.
#include "listing/report.h"

#include <charconv>

#include "listing/answer.h"
#include "platform/text.h"

namespace dayvex {
namespace {

constexpr std::string_view kOnMark = " \xFB ";
constexpr std::string_view kOffMark = "   ";
constexpr std::string_view kNameHeading = " Holiday Name    ";
// 68 dashes, as a constant: no string is built at every start.
constexpr std::string_view kDashLine =
    "--------------------------------------------------------------------";
static_assert(kDashLine.size() == 68);
constexpr char kFormFeed[] = "\f";

// A colour on the black background, as every change in this report is.
void Colour(Console& console, Color foreground) {
  console.SetColor(foreground, Color::kBlack);
}

std::string PaddedNumberText(int value) {
  std::string text = TrimBlanks(FileNumber(value));
  return value < 10 ? "0" + text : text;
}

// Prints the question and "? " and reads answers until one line holds a
// single answer. The end of input answers with an empty line.
std::string Ask(Console& console, std::string_view question) {
  for (;;) {
    console.Print(question);
    console.Print("? ");
    std::optional<std::string> line = console.ReadLine();
    if (!line) return {};
    if (std::optional<std::string> answer = ParseAnswer(*line)) return *answer;
    console.Print("Redo from start");
    console.NewLine();
  }
}

// Switched on when the flag text's number is 0.
bool IsOn(const ListingRow& row) {
  std::string text = TrimBlanks(row.flag);
  int value = 1;
  auto [end, err] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  return err == std::errc() && value == 0;
}

// Row r shares its date text with the row before or after it; row 0 and
// the rows past the end are empty.
bool IsSameDate(const ListingKeys& keys, std::size_t r) {
  const std::string& date = keys[r].date;
  if (r > 1 && keys[r - 1].date == date) return true;
  return r + 1 < keys.size() && keys[r + 1].date == date;
}

void ScreenReport(Console& console, const ListingKeys& keys, int year) {
  console.ClearScreen();
  Colour(console, Color::kWhite);
  console.Print(" \xFB = On    # ");
  console.Print(" Date ");
  console.NextZone();
  console.Print(kNameHeading);
  console.PrintNumber(year);
  console.NewLine();
  console.Print(kDashLine);
  console.NewLine();
  // Output that is not a screen runs on without pauses, as through a pager.
  const bool pause = console.is_smart() && console.can_wait_for_key();
  for (std::size_t r = 1; r < keys.size(); ++r) {
    const ListingRow& row = keys[r];
    if (pause && r % kRowsPerScreen == 0) {
      Colour(console, Color::kYellow);
      console.Print("PRESS ANY KEY TO CONTINUE...");
      console.NewLine();
      Colour(console, Color::kWhite);
      console.WaitForKey();
      console.CursorUp();
      console.Print(std::string(28, ' '));
      console.NewLine();
      console.CursorUp();
    }
    if (IsOn(row)) {
      Colour(console, Color::kLightBlue);
      console.Print(kOnMark);
    } else {
      console.Print(kOffMark);
    }
    Colour(console, Color::kLightCyan);
    console.PrintNumber(static_cast<long>(r));
    console.NextZone();
    Colour(console, IsSameDate(keys, r) ? Color::kLightGreen : Color::kGreen);
    console.Print(row.date);
    console.NextZone();
    Colour(console, Color::kLightRed);
    console.Print(row.name);
    console.NewLine();
  }
}

void PrinterHeading(Printer& printer, int year, bool first_page) {
  printer.Print(" \xFB=On    # ");
  printer.NextZone();
  printer.Print(" Date ");
  if (first_page) {
    printer.Print(" Holiday Name   ");
  } else {
    printer.NextZone();
    printer.Print(kNameHeading);
  }
  printer.PrintNumber(year);
  printer.NewLine();
  printer.Print(kDashLine);
  printer.NewLine();
}

void FourEmptyLines(Printer& printer) {
  for (int k = 0; k < 4; ++k) printer.NewLine();
}

void PrinterReport(Printer& printer, Console& console, const ListingKeys& keys,
                   int year) {
  FourEmptyLines(printer);
  PrinterHeading(printer, year, /*first_page=*/true);
  int page_offset = 0;
  for (std::size_t r = 1; r < keys.size(); ++r) {
    const ListingRow& row = keys[r];
    const auto number = static_cast<long>(r);
    if ((number + 12 + page_offset) % kPrinterPageLines == 0) {
      page_offset += 12;
      printer.WriteRaw(kFormFeed);
      FourEmptyLines(printer);
      PrinterHeading(printer, year, /*first_page=*/false);
    }
    console.PrintNumber(number);
    console.NextZone();
    console.Print(row.date);
    console.NextZone();
    console.Print(row.name);
    console.NewLine();

    printer.Print(IsOn(row) ? kOnMark : kOffMark);
    printer.PrintNumber(number);
    printer.NextZone();
    printer.Print(row.date);
    if (IsSameDate(keys, r)) printer.Print("*");
    printer.NextZone();
    printer.Print(row.name);
    printer.NewLine();
  }
  printer.WriteRaw(kFormFeed);
  // The spooler prints its job id on standard output when the job closes:
  // the report's own lines go out first, so that the id has a line of its
  // own.
  console.Flush();
  printer.Close();
}

}  // namespace

std::string ListingDateText(int month, int day) {
  return PaddedNumberText(month) + "/" + PaddedNumberText(day);
}

ListingKeys BuildListingKeys(
    const std::vector<HolidayOccurrence>& occurrences) {
  ListingKeys keys(occurrences.size() + 1);
  for (std::size_t r = 1; r < keys.size(); ++r) {
    const HolidayOccurrence& o = occurrences[r - 1];
    keys[r].name = o.name;
    keys[r].flag = FileNumber(o.off);
    keys[r].date = ListingDateText(o.month, o.day);
  }
  return keys;
}

void ListHolidays(
    const std::vector<HolidayOccurrence>& occurrences, int today_year,
    Console& console, Random& random,
    const std::function<std::unique_ptr<Printer>()>& open_printer) {
  SortChoice choice = SortChoice::kDatabase;
  ListingKeys keys = BuildListingKeys(occurrences);

  for (std::string_view line : {"How would you like them sorted?",
                                "  [1] By Date ", "  [2] By Name "}) {
    console.Print(line);
    console.NewLine();
  }
  console.Print("  [3] Who cares (Database order)");
  std::string order = Ask(console, "");
  if (order == "1") choice = SortChoice::kByDate;
  if (order == "2") choice = SortChoice::kByName;
  if (choice != SortChoice::kDatabase) {
    SortListingRows(keys, 1, static_cast<int>(occurrences.size()), choice,
                    [&random] { return random.Next(); });
  }
  console.NewLine();

  std::string destination = Ask(console, "SEND TO PRINTER?");
  const bool to_printer =
      !destination.empty() && (destination[0] == 'Y' || destination[0] == 'y');
  if (to_printer) {
    std::unique_ptr<Printer> printer = open_printer();
    PrinterReport(*printer, console, keys, today_year);
  } else {
    ScreenReport(console, keys, today_year);
  }
  Colour(console, Color::kLightGrey);
}

}  // namespace dayvex
