// The real dayvex-db calendar and ics on the demo board: every holiday of
// `dates` on its day and target, the rotation's forecast on the other days,
// the collisions, colour only on a terminal, the page with its pictures, and
// a board left as it was.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_test.h"
#include "e2e/run_binary.h"
#include "testing/test_support.h"

namespace dayvex::e2e {
namespace {

// The date the demo's forecast starts from: the run of 30 December 2026
// takes pool entries 2 and 3 (LAST=0 counts as 1), 31 December is a holiday.
constexpr const char* kToday = "2026-12-30";

RunResult Db(const fs::path& cwd, std::vector<std::string> args,
             std::map<std::string, std::string> env = {}) {
  RunOptions options;
  options.program = DbToolBinary();
  options.cwd = cwd;
  options.args = std::move(args);
  options.date = kToday;
  options.env = std::move(env);
  return RunBinary(options);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Trim(std::string text) {
  text.erase(0, text.find_first_not_of(' '));
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// What the terminal calendar says: the mark of every day ("MM-DD") and the
// screen file and names behind each mark.
struct Calendar {
  std::map<std::string, char> marks;
  std::map<char, std::string> files;
  std::map<char, std::string> names;
};

// The grid has as many months a row as fit (two through a pipe, which is
// taken as 80 columns): each row of months starts with the months' weekday
// heads, a day is "DDm" and a blank, months are three blanks apart.
Calendar ParseCalendar(const std::string& text) {
  constexpr std::size_t kCell = 4;
  constexpr std::size_t kMonth = 7 * kCell - 1 + 3;
  Calendar c;
  std::vector<std::string> lines = Lines(text);
  int month = 1;
  char last_mark = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.starts_with("Su  Mo  Tu")) {
      int months = 0;
      for (std::size_t at = 0;
           (at = line.find("Su  Mo", at)) != std::string::npos; at += 6) {
        ++months;
      }
      for (++i; i < lines.size() && !lines[i].empty(); ++i) {
        for (int k = 0; k < months; ++k) {
          for (std::size_t col = 0; col < 7; ++col) {
            std::size_t at = static_cast<std::size_t>(k) * kMonth + col * kCell;
            if (at + 3 > lines[i].size()) continue;
            std::string cell = lines[i].substr(at, 3);
            if (cell == "   ") continue;
            char date[32];
            std::snprintf(date, sizeof date, "%02d-%02d", month + k,
                          std::stoi(cell.substr(0, 2)));
            c.marks[date] = cell[2];
          }
        }
      }
      month += months;
      continue;
    }
    static const std::regex kLegend(R"(^  (\S)  (\S+) +(.*)$)");
    std::smatch m;
    if (month > 12 && std::regex_match(line, m, kLegend)) {
      last_mark = m[1].str()[0];
      c.files[last_mark] = m[2];
      c.names[last_mark] = m[3];
    } else if (last_mark && line.starts_with(std::string(18, ' '))) {
      c.names[last_mark] += " " + Trim(line);
    } else {
      last_mark = 0;
    }
  }
  return c;
}

struct Holiday {
  std::string date;  // "MM-DD"
  std::string name;
  std::string file;
};

// The holidays that are on, from `dates`, in its order.
std::vector<Holiday> OnHolidays(const std::string& dates) {
  std::vector<Holiday> holidays;
  for (const std::string& line : Lines(dates)) {
    if (!line.starts_with("2027-") || line.find("(off)") != std::string::npos) {
      continue;
    }
    holidays.push_back(
        {line.substr(5, 5), Trim(line.substr(23, 32)), Trim(line.substr(55))});
  }
  return holidays;
}

class CalendarDemo : public ::testing::Test {
 protected:
  void SetUp() override { MakeDemoBoard(dir_.path()); }
  ScopedTempDir dir_;
};

TEST_F(CalendarDemo, EveryHolidayOnItsDayAndTheRotationOnTheOthers) {
  RunResult dates = Db(dir_.path(), {"dates", "DAYVEX.DAT", "2027"});
  ASSERT_EQ(0, dates.status) << dates.err;
  const std::vector<Holiday> holidays = OnHolidays(dates.out);
  ASSERT_GT(holidays.size(), 30u);
  std::vector<Calendar> targets;
  for (const char* target : {"1", "2"}) {
    RunResult r = Db(dir_.path(), {"calendar", "2027", "--target", target});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_THAT(r.out, Not(HasSubstr("\x1b"))) << "escapes through a pipe";
    targets.push_back(ParseCalendar(r.out));
    ASSERT_EQ(365u, targets.back().marks.size()) << r.out;
  }
  // The holidays of a date go to the targets in the order `dates` lists them.
  std::map<std::string, int> taken;
  for (const Holiday& h : holidays) {
    SCOPED_TRACE(h.date + " " + h.name);
    const int slot = taken[h.date]++;
    ASSERT_LT(slot, 2) << "the demo has two targets";
    const Calendar& c = targets[static_cast<std::size_t>(slot)];
    const char mark = c.marks.at(h.date);
    EXPECT_EQ(h.file, c.files.at(mark));
    EXPECT_THAT(c.names.at(mark), HasSubstr(h.name));
  }
  // The other days: one run a day, each taking the next two pool entries.
  const std::vector<std::string> pool = {"WELCOME1.ANS", "WELCOME2.ANS",
                                         "WELCOME3.ASC"};
  int last = 3;  // after the run of 30 December 2026
  int plain_days = 0;
  for (const auto& [date, mark] : targets[0].marks) {
    if (taken.count(date)) continue;
    SCOPED_TRACE(date);
    ++plain_days;
    const int first = last % 3 + 1;
    const int second = first % 3 + 1;
    last = second;
    EXPECT_EQ(pool[first - 1], targets[0].files.at(mark));
    EXPECT_EQ(pool[second - 1], targets[1].files.at(targets[1].marks.at(date)));
  }
  EXPECT_EQ(365 - static_cast<int>(taken.size()), plain_days);
}

TEST_F(CalendarDemo, CollisionsShowWhatIsInstalledAndWhatFallsOff) {
  RunResult two = Db(dir_.path(), {"calendar", "2027"});
  ASSERT_EQ(0, two.status) << two.err;
  EXPECT_THAT(two.out,
              HasSubstr("Collisions: 2 day(s) with more than one holiday, for "
                        "2 target(s)\n"
                        "  2027-10-11  WELCOME: Columbus Day (HOLIDAY.ANS), "
                        "NEWS: Yom Kippur\n"
                        "              (HOLIDAY.ANS)\n"
                        "  2027-12-25  WELCOME: Christmas Day (XMAS.ANS), "
                        "NEWS: Hanukkah (HOLIDAY.ANS)\n"));
  // With one target the second holiday of each date falls off.
  std::string ini = ReadFile(dir_.path() / "DAYVEX.INI");
  ini.replace(ini.find("TARGETFILE2=NEWS"), 16, "TARGETFILE2=");
  WriteFile(dir_.path() / "DAYVEX.INI", ini);
  RunResult one = Db(dir_.path(), {"calendar", "2027"});
  ASSERT_EQ(0, one.status) << one.err;
  EXPECT_THAT(one.out,
              HasSubstr("  2027-12-25  WELCOME: Christmas Day (XMAS.ANS); not "
                        "installed: Hanukkah\n"
                        "              (HOLIDAY.ANS)\n"));
  EXPECT_THAT(one.out, HasSubstr("; not installed: Yom Kippur\n"));
  RunResult second = Db(dir_.path(), {"calendar", "2027", "--target", "2"});
  EXPECT_EQ(64, second.status);
  EXPECT_THAT(second.err,
              HasSubstr("--target 2: the board has 1 target name(s)"));
}

// Colour needs a terminal: through `script` the holidays are coloured,
// unless NO_COLOR or TERM=dumb says otherwise.
TEST_F(CalendarDemo, ColourOnlyOnATerminal) {
  const std::string command = DbToolBinary() + " calendar 2027";
  struct Case {
    std::map<std::string, std::string> env;
    bool colour;
  } cases[] = {
      {{{"TERM", "xterm"}}, true},
      {{{"TERM", "xterm"}, {"NO_COLOR", "1"}}, false},
      {{{"TERM", "dumb"}}, false},
  };
  for (const Case& c : cases) {
    RunOptions options;
    options.program = "/usr/bin/script";
    options.cwd = dir_.path();
    options.args = {"-qec", command, "/dev/null"};
    options.date = kToday;
    options.env = c.env;
    RunResult r = RunBinary(options);
    ASSERT_EQ(0, r.status) << r.err;
    SCOPED_TRACE(c.env.size() > 1 ? "NO_COLOR" : c.env.at("TERM"));
    EXPECT_EQ(c.colour, r.out.find("\x1b[0;93;40m 1A") != std::string::npos)
        << r.out.substr(0, 400);
    if (!c.colour) {
      EXPECT_THAT(r.out, Not(HasSubstr("\x1b[0;9")));
    }
  }
}

TEST_F(CalendarDemo, PageHasEveryDayAndThePicturesAndTheBoardStaysAsItWas) {
  fs::remove(dir_.path() / "SCREENS" / "PUMPKIN.ANS");
  auto snapshot = [&] {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir_.path())) {
      if (e.is_regular_file()) {
        files[e.path().string()] =
            ReadFile(e.path()) + "@" +
            std::to_string(e.last_write_time().time_since_epoch().count());
      }
    }
    return files;
  };
  const auto before = snapshot();
  const fs::path page = dir_.path().parent_path() /
                        (dir_.path().filename().string() + "-page.html");
  RunResult r = Db(dir_.path(), {"calendar", "2027", "--html", page.string()});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_THAT(r.out, HasSubstr(": the calendar of 2027, "));
  EXPECT_EQ(before, snapshot());
  const std::string html = ReadFile(page);
  fs::remove(page);
  const std::regex cell(R"re(<td class="day[^"]*" id="d2027-)re");
  EXPECT_EQ(365,
            std::distance(std::sregex_iterator(html.begin(), html.end(), cell),
                          std::sregex_iterator()));
  // Twelve screens in the demo, eleven still there; a thumbnail in every
  // day's cell but Halloween's (PUMPKIN.ANS).
  const std::regex png(
      "<img id=\"s[0-9]+\" alt=\"[^\"]+\" src=\"data:image/png;base64,"
      "iVBORw0KGgo");
  EXPECT_EQ(11,
            std::distance(std::sregex_iterator(html.begin(), html.end(), png),
                          std::sregex_iterator()));
  const std::regex thumb(
      "<img class=\"thumb\" alt=\"[^\"]+\" src=\"data:image/png;base64,"
      "iVBORw0KGgo");
  EXPECT_EQ(364,
            std::distance(std::sregex_iterator(html.begin(), html.end(), thumb),
                          std::sregex_iterator()));
  EXPECT_THAT(r.err, Not(HasSubstr("Drawing"))) << "no progress on a pipe";
  EXPECT_THAT(html, HasSubstr("PUMPKIN.ANS cannot be shown: not in the source "
                              "directory: dayvex stops with error 253"));
}

// The pictures are drawn on every processor the run may have: held to one,
// it writes the same page. On a terminal a line counts the screens.
TEST_F(CalendarDemo, PageIsTheSameOnOneProcessorAndCountsOnATerminal) {
  const fs::path all = dir_.path() / "all.html";
  const fs::path one = dir_.path() / "one.html";
  RunResult r = Db(dir_.path(), {"calendar", "2027", "--html", all.string()});
  ASSERT_EQ(0, r.status) << r.err;
  RunOptions options;
  options.program = "/usr/bin/taskset";
  options.cwd = dir_.path();
  options.args = {"-c",   "0",      DbToolBinary(), "calendar",
                  "2027", "--html", one.string()};
  options.date = kToday;
  r = RunBinary(options);
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ(ReadFile(all), ReadFile(one));

  // script(1) gives the run a terminal for its standard error.
  options.program = "/usr/bin/script";
  options.args = {"-qec",
                  DbToolBinary() + " calendar 2027 --html " +
                      (dir_.path() / "tty.html").string(),
                  "/dev/null"};
  r = RunBinary(options);
  ASSERT_EQ(0, r.status) << r.out << r.err;
  EXPECT_THAT(r.out, HasSubstr("Drawing the screens: 12 of 12"));
}

// A screen that sends the cursor 30000 rows down is drawn within the
// renderer's 1000 rows, in little time and memory.
TEST_F(CalendarDemo, AScreenThatMovesFarDownStaysSmall) {
  WriteFile(dir_.path() / "SCREENS" / "XMAS.ANS",
            "replaced\r\nTop\x1b[30000;1HBottom\r\n");
  const fs::path page = dir_.path() / "page.html";
  RunResult r = Db(dir_.path(), {"calendar", "2027", "--html", page.string()});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_LT(r.max_rss_kib, 100 * 1024);
  EXPECT_LT(fs::file_size(page), 4u << 20);
}

TEST_F(CalendarDemo, BadArgumentsAndBoardsEndWithAMessage) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* message;
  } cases[] = {
      {{"calendar"}, 64, "calendar: wrong number of arguments"},
      {{"calendar", "20x7"}, 64, "YEAR must be a number from 1 to 9999"},
      {{"calendar", "2027", "--target"}, 64, "--target needs a value"},
      {{"calendar", "2027", "--target", "4"},
       64,
       "--target must be a number from 1 to 3"},
      {{"calendar", "2027", "--week"}, 64, "unknown option \"--week\""},
      {{"calendar", "2027", "nowhere"},
       2,
       "nowhere/DAYVEX.INI is missing or empty"},
      {{"calendar", "2027", ".", "--html", "no/such/dir/page.html"},
       2,
       "no/such/dir/page.html"},
      {{"ics", "2027", "nowhere"}, 2, "nowhere/DAYVEX.DAT is missing or empty"},
      {{"ics", "0"}, 64, "YEAR must be a number from 1 to 9999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    RunResult r = Db(dir_.path(), c.args);
    EXPECT_EQ(c.status, r.status) << r.out;
    EXPECT_THAT(r.err, HasSubstr(c.message));
  }
}

TEST_F(CalendarDemo, IcsHasAnEventForEveryHolidayThatIsOn) {
  RunResult dates = Db(dir_.path(), {"dates", "DAYVEX.DAT", "2027"});
  RunResult r = Db(dir_.path(), {"ics", "2027"});
  ASSERT_EQ(0, r.status) << r.err;
  std::vector<std::string> starts;
  for (const std::string& line : Lines(r.out)) {
    if (line.starts_with("DTSTART;VALUE=DATE:"))
      starts.push_back(line.substr(19, 8));
  }
  std::vector<std::string> expected;
  for (const Holiday& h : OnHolidays(dates.out)) {
    expected.push_back("2027" + h.date.substr(0, 2) + h.date.substr(3, 2));
  }
  EXPECT_EQ(expected, starts);
}

}  // namespace
}  // namespace dayvex::e2e
