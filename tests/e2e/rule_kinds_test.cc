// The rule types from 5 on through the real programs: a board whose
// database holds one holiday of each kind, written in the text form, is
// listed, installed, dated, checked, drawn, exported and previewed, and
// every surface shows the same 2027 dates.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_test.h"
#include "e2e/run_binary.h"
#include "testing/test_support.h"

namespace dayvex::e2e {
namespace {

// name, screen, off, rule type, month, day, param1, param2, reserved.
// In export's own form, so that export gives it back as it stands.
constexpr const char kText[] =
    "# DAYVEX.DAT as text; turn it back with: dayvex-db import TEXT "
    "DAYVEX.DAT\n"
    "# name\tscreenFile\toff\truleType\tmonth\tday\tparam1\tparam2\treserved\n"
    "\"Welcome\"\t\"WELCOME.ANS\"\t0\t4\t*\t0\t0\t0\t0\n"
    "\"Easter Monday\"\t\"EASTERMO.ANS\"\t0\t5\t0\t0\t1\t0\t0\n"
    "\"Orthodox Easter\"\t\"ORTHODOX.ANS\"\t0\t6\t0\t0\t0\t0\t0\n"
    "\"Victoria Day\"\t\"VICTORIA.ANS\"\t0\t7\t5\t25\t4\t1\t0\n"
    "\"Orthodox Christmas\"\t\"OXMAS.ANS\"\t0\t8\t12\t25\t0\t0\t0\n"
    "\"Purim\"\t\"PURIM.ANS\"\t0\t9\t12\t14\t0\t0\t0\n"
    "\"Eid al-Fitr\"\t\"EID.ANS\"\t0\t10\t10\t1\t0\t0\t0\n"
    "\"Lunar New Year\"\t\"LUNAR.ANS\"\t0\t11\t1\t1\t0\t0\t0\n"
    "\"Vernal Equinox Day\"\t\"EQUINOX.ANS\"\t0\t12\t3\t0\t0\t540\t0\n";

// One expected result per rule kind. The name and screen must match the fields of kText, because
// MakeBoard writes the screen files from them and the test looks for them in the programs' output.
struct Holiday {
  const char* name;
  const char* screen;
  const char* date;   // in 2027
  const char* words;  // as check explains it
};
// The dates are fixed by hand, so the programs are not checked against their own arithmetic.
// Victoria Day: 25 May 2027 is a Tuesday, so the Monday before it is the 24th. Orthodox Christmas:
// the Julian calendar runs 13 days behind, so its 25 December 2026 is 7 January 2027. The equinox
// row's 540 in kText is the offset in minutes, 9 hours.
constexpr Holiday kHolidays[] = {
    {"Easter Monday", "EASTERMO.ANS", "2027-03-29", "Easter Sunday, +1 day"},
    {"Orthodox Easter", "ORTHODOX.ANS", "2027-05-02", "Orthodox Easter Sunday"},
    {"Victoria Day", "VICTORIA.ANS", "2027-05-24", "the Monday before 25 May"},
    {"Orthodox Christmas", "OXMAS.ANS", "2027-01-07",
     "25 December of the Julian calendar"},
    {"Purim", "PURIM.ANS", "2027-03-23",
     "14 Adar (Adar II in a leap year) of the Hebrew calendar"},
    {"Eid al-Fitr", "EID.ANS", "2027-03-09",
     "1 Shawwal of the Islamic calendar (Umm al-Qura)"},
    {"Lunar New Year", "LUNAR.ANS", "2027-02-06",
     "day 1 of month 1 of the Chinese calendar"},
    {"Vernal Equinox Day", "EQUINOX.ANS", "2027-03-21",
     "the day of the March equinox (UTC+09:00)"},
};

// SCREENS and DISPLAY are the directories MakeBoard creates. Only the first target has a name, so
// the test reads a single installed file.
const char kIni[] =
    "SOURCEPATH=SCREENS\r\nTARGETPATH=DISPLAY\r\nTARGETFILE1=WELCOME\r\n"
    "TARGETFILE2=\r\nTARGETFILE3=\r\nARCHIVE=\r\nANSI=.ANS\r\nASCII=.ASC\r\n"
    "SEQUENCE=0\r\nLAST=0\r\n\r\n\r\n\r\n";

// The date stands in for today and is given only where the answer depends on it, as with the next
// dates of check.
RunResult Db(const fs::path& cwd, std::vector<std::string> args,
             const std::string& date = "") {
  return RunIn(cwd, DbToolBinary(), std::move(args), date);
}

// The program is left at the default of RunOptions. Without arguments this is the daily run that
// installs a screen.
RunResult Dayvex(const fs::path& cwd, std::string date,
                 std::vector<std::string> args = {}) {
  RunOptions options;
  options.cwd = cwd;
  options.date = std::move(date);
  options.args = std::move(args);
  return RunBinary(options);
}

// An ASSERT here only returns from this function, so the caller has to wrap the call in
// ASSERT_NO_FATAL_FAILURE to stop as well.
void MakeBoard(const fs::path& dir) {
  fs::create_directories(dir / "SCREENS");
  WriteFile(dir / "DAYVEX.INI", kIni);
  WriteFile(dir / "DAYVEX.TXT", kText);
  WriteFile(dir / "SCREENS" / "WELCOME.ANS", "\r\nto the board\r\n");
  // Each screen holds its holiday's name, so the installed file tells which one was chosen. The
  // empty first line is where the installed copy shows @CLS@.
  for (const Holiday& h : kHolidays) {
    WriteFile(dir / "SCREENS" / h.screen,
              std::string("\r\n") + h.name + "\r\n");
  }
  fs::create_directories(dir / "DISPLAY");
  RunResult imported = Db(dir, {"import", "DAYVEX.TXT", "DAYVEX.DAT"});
  ASSERT_EQ(0, imported.status) << imported.err;
}

TEST(RuleKindsTest, EverySurfaceShowsTheNewKindsDates) {
  ScopedTempDir dir;
  ASSERT_NO_FATAL_FAILURE(MakeBoard(dir.path()));

  // The text form comes back byte for byte.
  RunResult exported = Db(dir.path(), {"export", "DAYVEX.DAT"});
  ASSERT_EQ(0, exported.status) << exported.err;
  EXPECT_EQ(kText, exported.out);
  // A second round trip: the database made from the exported text must equal the first one byte
  // for byte, so the text loses nothing.
  WriteFile(dir.path() / "OUT.TXT", exported.out);
  ASSERT_EQ(0, Db(dir.path(), {"import", "OUT.TXT", "BACK.DAT"}).status);
  EXPECT_EQ(ReadFile(dir.path() / "DAYVEX.DAT"),
            ReadFile(dir.path() / "BACK.DAT"));

  RunResult dates = Db(dir.path(), {"dates", "DAYVEX.DAT", "2027"});
  ASSERT_EQ(0, dates.status) << dates.err;
  // The earliest holiday in the table is 7 January, so from 1 January every next date still falls
  // in 2027.
  RunResult check =
      Db(dir.path(), {"check", "DAYVEX.DAT", "DAYVEX.INI"}, "2027-01-01");
  EXPECT_EQ(0, check.status) << check.out << check.err;
  RunResult calendar = Db(dir.path(), {"calendar", "2027"});
  ASSERT_EQ(0, calendar.status) << calendar.err;
  RunResult ics = Db(dir.path(), {"ics", "2027"});
  ASSERT_EQ(0, ics.status) << ics.err;
  RunResult listing = Dayvex(dir.path(), "2027-06-01", {"-LIST"});
  ASSERT_EQ(0, listing.status) << listing.err;

  for (const Holiday& h : kHolidays) {
    SCOPED_TRACE(h.name);
    // The calendar file writes dates without dashes: 2027-03-29 becomes 20270329.
    const std::string date = h.date;
    const std::string compact =
        date.substr(0, 4) + date.substr(5, 2) + date.substr(8, 2);
    EXPECT_THAT(dates.out, HasSubstr(date));
    EXPECT_THAT(dates.out, HasSubstr(h.name));
    // The text after the words pins their end, so a longer explanation would not match.
    EXPECT_THAT(check.out, HasSubstr(std::string(h.words) + " (next: "));
    EXPECT_THAT(check.out, HasSubstr(h.name));
    EXPECT_THAT(ics.out, HasSubstr("DTSTART;VALUE=DATE:" + compact));
    EXPECT_THAT(calendar.out, HasSubstr(h.screen));
    EXPECT_THAT(listing.out, HasSubstr(h.name));

    // The preview and the real run of that day install its screen.
    RunResult preview = Db(dir.path(), {"preview", date});
    EXPECT_THAT(preview.out, HasSubstr(std::string("Target 1 WELCOME: ") +
                                       h.name + " (" + h.screen + ")"));
    // The table is not in date order, so the runs also step back in time, as from 24 May to 7
    // January. Each run must replace the screen left by the one before.
    RunResult run = Dayvex(dir.path(), date);
    ASSERT_EQ(0, run.status) << run.err;
    EXPECT_EQ(std::string("@CLS@\r\n") + h.name + "\r\n",
              ReadFile(dir.path() / "DISPLAY" / "welcome.ans"));
  }
  // The loop stops at the opening of the next date; this checks one in full, with its weekday.
  EXPECT_THAT(check.out, HasSubstr("(next: Monday 29 March 2027)"));
  EXPECT_THAT(check.out, HasSubstr("0 errors, 0 warnings\n"));

  // A day without a holiday gets the default screen.
  ASSERT_EQ(0, Dayvex(dir.path(), "2027-03-30").status);
  // The last run of the loop left the equinox screen here, so a run that installed nothing would
  // fail this.
  EXPECT_EQ("@CLS@\r\nto the board\r\n",
            ReadFile(dir.path() / "DISPLAY" / "welcome.ans"));
}

TEST(RuleKindsTest, ImportRefusesWordsThatMakeNoDate) {
  ScopedTempDir dir;
  WriteFile(dir.path() / "BAD.TXT",
            "Welcome WELCOME.ANS 0 4\n"
            "\"Eid al-Fitr\" EID.ANS 0 10 13 1\n");
  RunResult r = Db(dir.path(), {"import", "BAD.TXT", "DAYVEX.DAT"});
  EXPECT_EQ(2, r.status);
  EXPECT_THAT(r.err, HasSubstr("BAD.TXT:2: rule type 10: month is 13; it must "
                               "be 1 to 12"));
  // One bad line refuses the whole import: no database is left behind, not even one with the good
  // line.
  EXPECT_FALSE(fs::exists(dir.path() / "DAYVEX.DAT"));
}

}  // namespace
}  // namespace dayvex::e2e
