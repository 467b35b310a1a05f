// Tests of the -LIST report: the rows, the questions, the screen report
// with its colours and pauses, and the printer's bytes.
#include "listing/report.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "testing/test_support.h"

namespace dayvex {
namespace {

using testing::FakeConsole;

std::string Name(std::string text) {
  text.resize(30, ' ');
  return text;
}

HolidayOccurrence Occ(std::string name, int16_t month, int16_t day,
                      int16_t off = 0) {
  HolidayOccurrence o;
  o.month = month;
  o.day = day;
  o.name = Name(std::move(name));
  o.screenFile = "SCREEN.ANS  ";
  o.off = off;
  return o;
}

// A printer whose bytes outlive the report, and that can fail once it has
// taken `fail_after` bytes.
class RecordingPrinter : public Printer {
 public:
  struct Log {
    std::string bytes;
    bool closed = false;
    std::size_t fail_after = std::string::npos;
  };
  explicit RecordingPrinter(Log& log) : log_(log) {}
  void WriteRaw(std::string_view bytes) override { Add(bytes); }
  void Close() override { log_.closed = true; }

 protected:
  void Emit(std::string_view cp437) override { Add(cp437); }
  void EmitLineBreak() override { Add("\r\n"); }

 private:
  void Add(std::string_view bytes) {
    if (log_.bytes.size() + bytes.size() > log_.fail_after) {
      throw Error(ErrorCode::kOutOfPaper, "LPT1: out of paper");
    }
    log_.bytes += bytes;
  }
  Log& log_;
};

struct Listing {
  FakeConsole console;
  RecordingPrinter::Log printer;
  int printers_opened = 0;

  explicit Listing(bool smart = false) : console(smart) {}

  void Run(const std::vector<HolidayOccurrence>& occurrences,
           std::vector<std::string> answers, int year = 1993) {
    console.input.assign(answers.begin(), answers.end());
    Random random;
    ListHolidays(occurrences, year, console, random, [this] {
      ++printers_opened;
      return std::make_unique<RecordingPrinter>(printer);
    });
  }

  // What was printed after the screen was cleared.
  std::string Report() const {
    std::string text;
    bool cleared = false;
    for (const auto& piece : console.pieces) {
      if (piece.text == "<CLS>") cleared = true;
      if (cleared && !(piece.text[0] == '<' && piece.text.back() == '>')) {
        text += piece.text;
      }
    }
    return text;
  }
};

// The names in the order they appear in a text.
std::vector<std::string> NamesInOrder(const std::string& text,
                                      const std::vector<std::string>& names) {
  std::vector<std::pair<std::size_t, std::string>> found;
  for (const std::string& name : names) {
    std::size_t at = text.find(Name(name));
    if (at != std::string::npos) found.emplace_back(at, name);
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> out;
  for (const auto& [at, name] : found) out.push_back(name);
  return out;
}

// A report line from its columns: `lead` (mark and row number) from column
// 1, the date from column 15, the name from column 29.
std::string Line(std::string lead, const std::string& date,
                 const std::string& name) {
  lead.resize(14, ' ');
  std::string line = lead + date;
  line.resize(28, ' ');
  return line + name;
}

std::string ScreenHeading(int year) {
  std::string heading = " \xFB = On    # " + std::string(" Date ");
  heading.resize(28, ' ');
  return heading + " Holiday Name    " + " " + std::to_string(year) + " \n" +
         std::string(68, '-') + "\n";
}

TEST(BuildListingKeys, RowTexts) {
  ListingKeys keys = BuildListingKeys(
      {Occ("Fifth of March", 3, 5), Occ("Christmas", 12, 25, 1),
       Occ("Unknown", 0, 0, -1), Occ("Ninth", 10, 9, 32767),
       Occ("Carried", -3, 40, -32768)});
  ASSERT_EQ(6u, keys.size());
  EXPECT_EQ(ListingRow{}, keys[0]);
  EXPECT_EQ((ListingRow{Name("Fifth of March"), "03/05", " 0"}), keys[1]);
  EXPECT_EQ((ListingRow{Name("Christmas"), "12/25", " 1"}), keys[2]);
  EXPECT_EQ((ListingRow{Name("Unknown"), "00/00", "-1"}), keys[3]);
  EXPECT_EQ((ListingRow{Name("Ninth"), "10/09", " 32767"}), keys[4]);
  // Below 10 gets the "0" in front, negative values too.
  EXPECT_EQ((ListingRow{Name("Carried"), "0-3/40", "-32768"}), keys[5]);
}

TEST(ListHolidays, OrderAnswers) {
  const std::vector<HolidayOccurrence> table = {
      Occ("Zulu", 1, 5), Occ("alpha", 12, 1), Occ("Mike", 6, 30)};
  const std::vector<std::string> names = {"Zulu", "alpha", "Mike"};
  const std::vector<std::string> by_date = {"Zulu", "Mike", "alpha"};
  const std::vector<std::string> by_name = {"Mike", "Zulu", "alpha"};
  struct Case {
    std::string answer;
    std::vector<std::string> order;
  } cases[] = {
      {"1", by_date},    {"2", by_name},     {"  2  ", by_name},
      {"\t1", by_date},  {"\"2\"", by_name}, {"02", names},
      {"2a", names},     {"3", names},       {"", names},
      {"\" 2\"", names}, {"x", names},
  };
  for (const Case& c : cases) {
    Listing listing;
    listing.Run(table, {c.answer, "n"});
    EXPECT_EQ(c.order, NamesInOrder(listing.Report(), names))
        << "answer [" << c.answer << "]";
  }
}

TEST(ListHolidays, DestinationAnswers) {
  struct Case {
    std::vector<std::string> answers;
    bool printer;
  } cases[] = {
      {{"3", "y"}, true},
      {{"3", "Y"}, true},
      {{"3", "yes"}, true},
      {{"3", " y"}, true},
      {{"3", "\"y\""}, true},
      {{"3", "n"}, false},
      {{"3", "NO"}, false},
      {{"3", ""}, false},
      {{"3", "1"}, false},
      {{"3"}, false},
      {{}, false},
  };
  for (const Case& c : cases) {
    Listing listing;
    listing.Run({Occ("One", 1, 1)}, c.answers);
    EXPECT_EQ(c.printer ? 1 : 0, listing.printers_opened)
        << (c.answers.size() > 1 ? c.answers[1] : "<end of input>");
    EXPECT_EQ(c.printer, listing.printer.closed);
  }
}

TEST(ListHolidays, QuestionsAndRedoFromStart) {
  Listing listing;
  listing.Run({}, {"1,2", "\"1\"x", "1", "y,n", "n"});
  EXPECT_EQ(
      "How would you like them sorted?\n"
      "  [1] By Date \n"
      "  [2] By Name \n"
      "  [3] Who cares (Database order)? 1,2\n"
      "Redo from start\n"
      "? \"1\"x\n"
      "Redo from start\n"
      "? 1\n"
      "\n"
      "SEND TO PRINTER?? y,n\n"
      "Redo from start\n"
      "SEND TO PRINTER?? n\n",
      listing.console.PlainText().substr(
          0, listing.console.PlainText().find(" \xFB = On")));
  EXPECT_EQ(0, listing.printers_opened);
}

TEST(ListHolidays, EndOfInputStopsAsking) {
  Listing listing;
  listing.Run({Occ("One", 1, 1)}, {"1,2"});
  std::string text = listing.console.PlainText();
  EXPECT_EQ(1u, [&] {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = text.find("Redo", at)) != std::string::npos;
         ++at) {
      ++n;
    }
    return n;
  }());
  EXPECT_NE(std::string::npos, text.find(Name("One")));
}

TEST(ListHolidays, ScreenReportTextAndColours) {
  Listing listing;
  listing.Run({Occ("Christmas", 12, 25), Occ("Boxing", 12, 25, 1),
               Occ("New Year", 1, 1), Occ("Switched off", 7, 4, -1)},
              {"3", "n"}, 1993);
  EXPECT_EQ(ScreenHeading(1993) +
                Line(" \xFB  1 ", "12/25", Name("Christmas")) + "\n" +
                Line("    2 ", "12/25", Name("Boxing")) + "\n" +
                Line(" \xFB  3 ", "01/01", Name("New Year")) + "\n" +
                Line("    4 ", "07/04", Name("Switched off")) + "\n",
            listing.Report());
  // The columns themselves, counted once by hand.
  EXPECT_EQ(" \xFB = On    #  Date           Holiday Name     1993 \n",
            ScreenHeading(1993).substr(0, 52));
  EXPECT_EQ(" \xFB  1         12/25         C",
            Line(" \xFB  1 ", "12/25", "C"));

  std::map<std::string, std::vector<Color>> colours;
  bool cleared = false;
  for (const auto& piece : listing.console.pieces) {
    cleared = cleared || piece.text == "<CLS>";
    if (!cleared) continue;
    EXPECT_EQ(Color::kBlack, piece.background) << piece.text;
    colours[piece.text].push_back(piece.foreground);
  }
  using C = Color;
  EXPECT_EQ(std::vector<C>{C::kWhite}, colours[" \xFB = On    # "]);
  EXPECT_EQ(std::vector<C>{C::kWhite}, colours[std::string(68, '-')]);
  EXPECT_EQ((std::vector<C>{C::kLightBlue, C::kLightBlue}), colours[" \xFB "]);
  EXPECT_EQ(std::vector<C>{C::kLightCyan}, colours[" 3 "]);
  // Same-date rows in light green, the others in green.
  EXPECT_EQ((std::vector<C>{C::kLightGreen, C::kLightGreen}), colours["12/25"]);
  EXPECT_EQ(std::vector<C>{C::kGreen}, colours["01/01"]);
  EXPECT_EQ(std::vector<C>{C::kLightRed}, colours[Name("Boxing")]);
  EXPECT_EQ(Color::kLightGrey, listing.console.foreground());
}

TEST(ListHolidays, EmptyScreenReport) {
  Listing listing;
  listing.Run({}, {"1", ""}, 2000);
  EXPECT_EQ(ScreenHeading(2000), listing.Report());
}

std::vector<HolidayOccurrence> Numbered(int n) {
  std::vector<HolidayOccurrence> out;
  for (int k = 1; k <= n; ++k) {
    out.push_back(Occ("Holiday " + std::to_string(k),
                      static_cast<int16_t>(1 + (k / 3) % 12),
                      static_cast<int16_t>(1 + (k / 3) % 28),
                      static_cast<int16_t>(k % 4 == 3 ? 1 : 0)));
  }
  return out;
}

TEST(ListHolidays, PausesBeforeEvery21stRow) {
  const std::string kPause = "PRESS ANY KEY TO CONTINUE...\n<KEY><UP>" +
                             std::string(28, ' ') + "\n<UP>";
  for (int n : {0, 20, 21, 41, 42, 63}) {
    Listing listing(/*smart=*/true);
    listing.Run(Numbered(n), {"3", "n"});
    EXPECT_EQ(n / 21, listing.console.keys_waited) << n << " rows";
    std::string text = listing.console.Text();
    for (int r = 21; r <= n; r += 21) {
      std::string row = " " + std::to_string(r) + " ";
      std::size_t at =
          text.find(kPause + (r % 4 == 3 ? "   " : " \xFB ") + row);
      EXPECT_NE(std::string::npos, at) << "pause before row " << r;
    }
  }
  // The prompt in yellow; the blanks that erase it in white.
  Listing listing(/*smart=*/true);
  listing.Run(Numbered(21), {"3", "n"});
  for (const auto& piece : listing.console.pieces) {
    if (piece.text == "PRESS ANY KEY TO CONTINUE...") {
      EXPECT_EQ(Color::kYellow, piece.foreground);
    }
    if (piece.text == std::string(28, ' ')) {
      EXPECT_EQ(Color::kWhite, piece.foreground);
    }
  }
}

TEST(ListHolidays, NoPausesWhenNotAScreen) {
  Listing listing(/*smart=*/false);
  listing.Run(Numbered(63), {"3", "n"});
  EXPECT_EQ(0, listing.console.keys_waited);
  EXPECT_EQ(std::string::npos, listing.console.Text().find("PRESS"));
}

// The printer's bytes for the table `occurrences` in table order, built
// from the layout rules: page breaks before rows 54, 108, ...
std::string ExpectedPaper(const std::vector<HolidayOccurrence>& occurrences,
                          int year) {
  const std::string crlf = "\r\n";
  const std::string empty4 = crlf + crlf + crlf + crlf;
  const std::string dashes = std::string(68, '-') + crlf;
  const std::string year_text = " " + std::to_string(year) + " ";
  std::string out = empty4 + " \xFB=On    # " + "   " + " Date " +
                    " Holiday Name   " + year_text + crlf + dashes;
  const int n = static_cast<int>(occurrences.size());
  for (int r = 1; r <= n; ++r) {
    const HolidayOccurrence& o = occurrences[static_cast<std::size_t>(r - 1)];
    if (r % 54 == 0) {
      out += "\f" + empty4 + " \xFB=On    # " + "   " + " Date " +
             std::string(8, ' ') + " Holiday Name    " + year_text + crlf +
             dashes;
    }
    auto same = [&](int other) {
      if (other < 1 || other > n) return false;
      const HolidayOccurrence& p =
          occurrences[static_cast<std::size_t>(other - 1)];
      return p.month == o.month && p.day == o.day;
    };
    char date[16];
    std::snprintf(date, sizeof date, "%02d/%02d", o.month, o.day);
    std::string line = std::string(o.off == 0 ? " \xFB " : "   ") + " " +
                       std::to_string(r) + " ";
    line.resize(14, ' ');
    line += date;
    if (same(r - 1) || same(r + 1)) line += "*";
    line.resize(28, ' ');
    out += line + o.name + crlf;
  }
  return out + "\f";
}

TEST(ListHolidays, PrinterBytes) {
  for (int n : {0, 1, 53, 54, 107, 108, 120}) {
    Listing listing;
    std::vector<HolidayOccurrence> table = Numbered(n);
    listing.Run(table, {"3", "y"}, 1994);
    EXPECT_EQ(ExpectedPaper(table, 1994), listing.printer.bytes)
        << n << " rows";
    EXPECT_TRUE(listing.printer.closed);
  }
}

TEST(ListHolidays, PrinterSameDateStarAndScreenEcho) {
  Listing listing;
  listing.Run({Occ("Eve", 12, 24), Occ("Christmas", 12, 25),
               Occ("Boxing", 12, 26), Occ("Christmas II", 12, 25, 2)},
              {"1", "y"});
  const std::string& paper = listing.printer.bytes;
  for (const std::string& line :
       {Line(" \xFB  1 ", "12/24", Name("Eve")),
        Line(" \xFB  2 ", "12/25*", Name("Christmas")),
        Line("    3 ", "12/25*", Name("Christmas II")),
        Line(" \xFB  4 ", "12/26", Name("Boxing"))}) {
    EXPECT_NE(std::string::npos, paper.find("\r\n" + line + "\r\n")) << line;
  }
  // The screen shows each row without mark and star, and is not cleared.
  std::string screen = listing.console.Text();
  EXPECT_EQ(std::string::npos, screen.find("<CLS>"));
  EXPECT_NE(
      std::string::npos,
      screen.find("SEND TO PRINTER?? y\n" + Line(" 1 ", "12/24", Name("Eve")) +
                  "\n" + Line(" 2 ", "12/25", Name("Christmas")) + "\n"));
  EXPECT_EQ(Color::kLightGrey, listing.console.foreground());
}

TEST(ListHolidays, PrinterFailureEndsWithoutFormFeed) {
  for (std::size_t fail_after : {0u, 10u, 400u, 2000u}) {
    Listing listing;
    listing.printer.fail_after = fail_after;
    try {
      listing.Run(Numbered(60), {"3", "y"});
      ADD_FAILURE() << "no error after " << fail_after << " bytes";
    } catch (const Error& e) {
      EXPECT_EQ(ErrorCode::kOutOfPaper, e.code());
    }
    EXPECT_FALSE(listing.printer.closed);
    EXPECT_LE(listing.printer.bytes.size(), fail_after);
  }
  // A printer that cannot be opened: nothing shown, the error passes on.
  FakeConsole console;
  console.input = {"3", "y"};
  Random random;
  EXPECT_THROW(ListHolidays({Occ("One", 1, 1)}, 1993, console, random,
                            []() -> std::unique_ptr<Printer> {
                              throw Error(ErrorCode::kDeviceUnavailable);
                            }),
               Error);
  EXPECT_EQ(std::string::npos, console.PlainText().find(Name("One")));
}

// Odd dates and a table far past 999 rows still list.
TEST(ListHolidays, LargeAndOddTables) {
  std::vector<HolidayOccurrence> table;
  for (int k = 0; k < 3000; ++k) {
    table.push_back(Occ(std::string(30, static_cast<char>(k % 256)),
                        static_cast<int16_t>(k % 7 - 3),
                        static_cast<int16_t>(-32768 + k), k % 2));
  }
  for (std::string order : {"1", "2"}) {
    Listing listing;
    listing.Run(table, {order, "y"});
    EXPECT_TRUE(listing.printer.closed);
    EXPECT_EQ('\f', listing.printer.bytes.back());
  }
}

}  // namespace
}  // namespace dayvex
