// Tests of `dayvex-db check`: rules explained in words, and the warnings
// about the file, its records and the board.
#include "dbtool/db_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

#include "dbtool/describe.h"
#include "testing/test_support.h"

namespace dayvex {
namespace {

using ::testing::Contains;
using testing::DatabaseBytes;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::MakeRecord;
using ::testing::Not;

// Copies the characters one for one, embedded NUL bytes included, because the view carries its
// length. The tests pass the result straight to CheckDatabase, so the span it receives is valid
// only until the end of that call expression.
std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

// Every finding as "where: level: text".
std::vector<std::string> Findings(const CheckReport& report) {
  // Works on the printed report rather than on the Finding objects, so the order and wording are
  // those a user sees. Record, summary and count lines drop out because they hold none of the
  // three severity markers.
  std::vector<std::string> lines;
  std::string text = FormatCheckReport(report);
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    std::string line = text.substr(at, end - at);
    if (line.find(": warning: ") != std::string::npos ||
        line.find(": error: ") != std::string::npos ||
        line.find(": note: ") != std::string::npos) {
      lines.push_back(line);
    }
    // Relies on the report ending in a newline. Without one, find would return npos, the sum would
    // wrap to 0 and the scan would start over without end.
    at = end + 1;
  }
  return lines;
}

HolidayRecord Default() { return MakeRecord("Default", "DEF.ANS", 4); }

// The last two arguments of ExplainRule matter for rule type 3: numbers 74 and 225 carry their own
// rule even with column 0, while other movable records are explained by column. The final case
// holds month 13, weekday 9 and ordinal 7, and shows that values out of range are printed as raw
// numbers instead of being looked up as names.
TEST(DbCheckTest, ExplainsRulesInWords) {
  struct Case {
    // After the rule type, type 1 takes month, day and offset, while type 2 takes month, weekday,
    // ordinal and offset. Weekdays count from 1 for Friday to 7 for Thursday, and ordinal 5 means
    // the last one, so 2, 5, 4, 5, 1 is May, Monday, last, plus one day.
    HolidayRecord record;
    int number;
    // The place among the movable feasts, starting at 1, or 0 when the record takes none. There
    // are fourteen columns, so 15 reaches the "no date" answer.
    int column;
    const char* meaning;
  } cases[] = {
      {MakeRecord("", "", 1, 12, 25), 2, 0, "fixed date: 25 December"},
      {MakeRecord("", "", 1, 3, 1, -1), 2, 0, "fixed date: 1 March, -1 day"},
      {MakeRecord("", "", 2, 11, 7, 4), 2, 0, "4th Thursday of November"},
      {MakeRecord("", "", 2, 5, 4, 5, 1), 2, 0, "last Monday of May, +1 day"},
      {MakeRecord("", "", 2, 9, 4, 1, 6), 2, 0,
       "1st Monday of September, +6 days"},
      {MakeRecord("", "", 3), 9, 7, "movable feast column 7: Easter Sunday"},
      {MakeRecord("", "", 3), 74, 0, "every Friday the 13th"},
      {MakeRecord("", "", 3), 225, 0,
       "Wednesday before the last Saturday of April"},
      {MakeRecord("", "", 3), 30, 15,
       "movable, but past the fourteenth movable record: no date"},
      {MakeRecord("", "", 4), 1, 0, "default screen"},
      {MakeRecord("", "", 0), 3, 0, "no rule (rule type 0): not used"},
      {MakeRecord("", "", 2, 13, 9, 7), 2, 0,
       "ordinal 7 weekday 9 of month 13"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.meaning, ExplainRule(c.record, c.number, c.column));
  }
}

TEST(DbCheckTest, CleanDatabaseHasNoFindings) {
  // Each record sits close to a warning without earning it: Shrove Tuesday is the first movable
  // record and so matches column 1, the switched-off record may lack a screen file, and rule type
  // 0 is accepted as a spare slot.
  std::string db = DatabaseBytes(
      {Default(), MakeRecord("Xmas", "XMAS.ANS", 1, 12, 25),
       MakeRecord("Shrove Tuesday", "EGG.ANS", 3),
       MakeRecord("Off", "", 1, 1, 1, 0, 0, 1), MakeRecord("Spare", "", 0)});
  CheckReport report = CheckDatabase(Bytes(db), nullptr);
  EXPECT_THAT(Findings(report), ElementsAre());
  EXPECT_EQ(0, report.ExitStatus());
  // The brackets hold name, screen file and state. An empty screen file still keeps its place
  // between the semicolons.
  EXPECT_THAT(FormatCheckReport(report),
              HasSubstr("record 2: fixed date: 25 December [Xmas; XMAS.ANS]\n"
                        "record 3: movable feast column 1: Shrove Tuesday "
                        "[Shrove Tuesday; EGG.ANS]\n"
                        "record 4: fixed date: 1 January [Off; ; switched "
                        "off]\n"));
}

TEST(DbCheckTest, WarnsAboutTheFileAndItsRecords) {
  // Only the first 10 bytes of this are used, appended to a whole database to make a last record
  // that is cut short.
  std::string two = DatabaseBytes({Default(), Default()});
  std::vector<HolidayRecord> sixteen = {Default()};
  // Fifteen movable records follow the default one. Records 2 to 15 take columns 1 to 14, which
  // leaves record 16 without a column.
  for (int i = 0; i < 15; ++i) sixteen.push_back(MakeRecord("M", "M.ANS", 3));
  // The second argument of DatabaseBytes overrides the count kept in record 1's month word.
  // Impossible dates are reported as far as the calculation carried them: 1 January less 40 days
  // is day -39, and adding December's 31 gives month 12, day -8. The last Monday of December 2024
  // is the 30th; 100 days more make 130, and taking off 31 twice leaves month 2, day 68.
  struct Case {
    std::string database;
    // The whole line as printed, not a fragment. In the control byte case the tab is shown as a
    // circle, and the literal is split after its last hex escape because the B that follows would
    // otherwise be read as another hex digit.
    std::string finding;
    // Follows the worst finding in the report: a note alone leaves 0, a warning gives 1 and an
    // error gives 2.
    int status;
  } cases[] = {
      {"",
       "DAYVEX.DAT: error: the file is empty: dayvex treats it as missing "
       "and stops with error 254",
       2},
      {DatabaseBytes({Default(), Default()}, 5),
       "DAYVEX.DAT: warning: record 1 gives the count 5 but the file holds 2 "
       "records: records 3 to 5 read as zero records",
       1},
      {DatabaseBytes({Default(), Default(), Default()}, 1),
       "DAYVEX.DAT: warning: record 1 gives the count 1 but the file holds 3 "
       "records: records 2 to 3 are not loaded",
       1},
      {DatabaseBytes({Default()}, 32767),
       "DAYVEX.DAT: warning: record 1 gives the count 32767 but the file holds "
       "1 record: records 2 to 32767 read as zero records",
       1},
      {DatabaseBytes({Default()}, 0),
       "DAYVEX.DAT: warning: record 1's count (its month word) is 0, below 1: "
       "dayvex loads record 1 only and no rule is evaluated",
       1},
      {DatabaseBytes({Default(), Default()}, 3) + two.substr(0, 10),
       "DAYVEX.DAT: warning: record 3 is cut short (10 of 56 bytes): its "
       "missing bytes read as zeros",
       1},
      {DatabaseBytes({Default()}) + two.substr(0, 10),
       "DAYVEX.DAT: warning: record 1 gives the count 1 but the file holds 2 "
       "records (the last one partial): record 2 is not loaded",
       1},
      {DatabaseBytes(sixteen),
       "record 16: warning: rule type 3 record past the fourteenth movable "
       "one: it gets no date",
       1},
      {DatabaseBytes({Default(), MakeRecord("X", "X.ANS", 1, 13, 5)}),
       "record 2: warning: gets no real date (month 15, day 5 in 2024): it "
       "never shows",
       1},
      {DatabaseBytes({Default(), MakeRecord("X", "X.ANS", 1, 4, 31)}),
       "record 2: warning: day 31 is not a day of April: the date works out "
       "to 1 May",
       1},
      {DatabaseBytes({Default(), MakeRecord("X", "X.ANS", 1, 1, 1, -40)}),
       "record 2: warning: gets no real date (month 12, day -8 in 2024): it "
       "never shows",
       1},
      {DatabaseBytes({Default(), MakeRecord("Leap", "X.ANS", 1, 2, 29)}),
       "record 2: note: 29 February falls on 1 March in years not divisible "
       "by 4",
       0},
      {DatabaseBytes({Default(), MakeRecord("X", "X.ANS", 2, 5, 8, 1)}),
       "record 2: warning: weekday 8 is not 1 (Friday) to 7 (Thursday): the "
       "record gets no date",
       1},
      {DatabaseBytes({Default(), MakeRecord("X", "X.ANS", 2, 5, 4, 6)}),
       "record 2: warning: ordinal 6 is not 1 to 4 or 5 (last): the record "
       "gets no date",
       1},
      {DatabaseBytes({Default(), MakeRecord("X", "X.ANS", 2, 12, 4, 5, 100)}),
       "record 2: warning: the offset of 100 days takes the date out of the "
       "calendar (month 2, day 68 in 2024): it never shows",
       1},
      {DatabaseBytes({Default(), MakeRecord("X", "X.ANS", 99)}),
       "record 2: warning: rule type 99 is not 1 to 15: the record takes "
       "part in no rule",
       1},
      {DatabaseBytes({Default(), MakeRecord("Good Friday", "GF.ANS", 3)}),
       "record 2: warning: named like Good Friday (column 6) but takes the "
       "date of column 1, Shrove Tuesday: movable records must stand in "
       "column order",
       1},
      {DatabaseBytes({Default(), MakeRecord("X", "", 1, 7, 4)}),
       "record 2: warning: no screen file: the installation fails on its day",
       1},
      {DatabaseBytes({Default(), MakeRecord("X", "A\tB.ANS", 1, 7, 4)}),
       "record 2: warning: screen file \"A\xE2\x97\x8B"
       "B.ANS\" is not a plain file "
       "name in the source directory (it holds a path, a drive or a control "
       "byte): error 253 on its day",
       1},
      {DatabaseBytes({Default(), MakeRecord("X", "..\\A.ANS", 1, 7, 4)}),
       "record 2: warning: screen file \"..\\A.ANS\" is not a plain file "
       "name in the source directory (it holds a path, a drive or a control "
       "byte): error 253 on its day",
       1},

  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.finding);
    CheckReport report = CheckDatabase(Bytes(c.database), nullptr);
    // Other findings may appear beside the expected one. The exit status below still catches an
    // unexpected finding of a higher severity.
    EXPECT_THAT(Findings(report), Contains(c.finding));
    EXPECT_EQ(c.status, report.ExitStatus());
  }
}

TEST(DbCheckTest, ShowsOnlyTheRecordsDayvexLoads) {
  // A count of 32767 over a single stored record must not fill the report with zero records. The
  // list is bounded by what the file holds as well as by the count, as the next case shows with 2
  // of 3.
  CheckReport huge =
      CheckDatabase(Bytes(DatabaseBytes({Default()}, 32767)), nullptr);
  EXPECT_EQ(1u, huge.records.size());
  CheckReport few = CheckDatabase(
      Bytes(DatabaseBytes({Default(), Default(), Default()}, 2)), nullptr);
  EXPECT_EQ(2u, few.records.size());
  // Record 74 and 225 take no feast column: the next movable one is column 1.
  std::vector<HolidayRecord> records(226, MakeRecord("Spare", "", 0));
  records[0] = Default();
  // Indexes are one less than record numbers: 73 is record 74 and 224 is record 225.
  records[73] = MakeRecord("Friday 13th", "F13.ANS", 3);
  records[224] = MakeRecord("Late April", "APR.ANS", 3);
  records[225] = MakeRecord("Shrove", "S.ANS", 3);
  CheckReport report = CheckDatabase(Bytes(DatabaseBytes(records)), nullptr);
  // Must stop the test on failure, since the lines below index up to 225.
  ASSERT_EQ(226u, report.records.size());
  EXPECT_EQ("every Friday the 13th", report.records[73].meaning);
  EXPECT_EQ("Wednesday before the last Saturday of April",
            report.records[224].meaning);
  EXPECT_EQ("movable feast column 1: Shrove Tuesday",
            report.records[225].meaning);
}

TEST(DbCheckTest, GarbageNeverBreaksTheCheck) {
  // The fixed seed makes a failing input repeatable, as the standard defines the output of this
  // engine exactly.
  std::mt19937 engine(74);
  for (int n = 0; n < 200; ++n) {
    // Lengths run from 0 to 599 bytes, so the empty file, partial records and about ten whole
    // records can all occur.
    std::string data(engine() % 600, '\0');
    for (char& c : data) c = static_cast<char>(engine());
    CheckReport report = CheckDatabase(Bytes(data), nullptr);
    EXPECT_FALSE(FormatCheckReport(report).empty());
    // The extra one allows for a partial last record: 599 bytes hold 10 whole records of 56 and a
    // remainder, so 11 at most. Counts read from random bytes must not push past this.
    EXPECT_LE(report.records.size(), data.size() / 56 + 1);
  }
}

std::string IniText(std::string_view sequence, std::string_view archive = "",
                    std::string_view ansi = ".ANS") {
  return "SOURCEPATH=SCREENS\r\nTARGETPATH=DISPLAY\r\nTARGETFILE1=BULLET\r\n"
         "ANSI=" +
         std::string(ansi) +
         "\r\nASCII=.ASC\r\nSEQUENCE=" + std::string(sequence) +
         "\r\nLAST=0\r\nARCHIVE=" + std::string(archive) +
         "\r\n;\r\n;\r\n;\r\n;\r\n;\r\n";
}

// A board on which the screens named in `present` are in the source
// directory and every other one is missing.
BoardFacts Board(std::string_view ini, std::vector<std::string> present) {
  // Both directories exist and the archive does not unless a test changes the fields, so naming an
  // ARCHIVE is enough to provoke error 248. The read_screen callback stays empty, so the check has
  // to manage without the screens' bytes.
  BoardFacts board;
  board.settings = ParseSettings(ini);
  // The list is captured by value because the callback lives on in the returned BoardFacts, after
  // the parameter is gone. Names must match exactly, including case.
  board.find_screen = [present](std::string_view screen) {
    for (const std::string& p : present) {
      if (p == screen)
        return ScreenVerdict{
            ScreenVerdict::Place::kSource, std::nullopt, {}, {}, {}};
    }
    return ScreenVerdict{ScreenVerdict::Place::kNowhere,
                         ErrorCode::kSourceScreenMissing,
                         {},
                         {},
                         {}};
  };
  return board;
}

TEST(DbCheckTest, WarnsAboutTheBoard) {
  // ODD.TXT has an unusable extension and so adds a warning whenever this database is checked with
  // SEQUENCE=2. That is why the case expecting only a note still has status 1.
  const std::string db = DatabaseBytes(
      {Default(), MakeRecord("Xmas", "XMAS.ANS", 1, 12, 25),
       MakeRecord("Pool", "POOL.ASC", 4), MakeRecord("Odd", "ODD.TXT", 1, 7, 4),
       MakeRecord("Gone", "GONE.ANS", 1, 7, 5, 0, 0, 1)});
  // GONE.ANS is left out on purpose: its record is switched off, so its absence is no reason for a
  // warning.
  const std::vector<std::string> all = {"DEF.ANS", "XMAS.ANS", "POOL.ASC",
                                        "ODD.TXT"};
  BoardFacts missing_dirs = Board(IniText("2"), all);
  missing_dirs.source_dir_exists = false;
  missing_dirs.target_dir_exists = false;
  // Holds no record of rule type 4, despite the name: D.ANS has rule type 0. SEQUENCE=1 therefore
  // finds nothing to take on a day without a holiday.
  const std::string only_defaults = DatabaseBytes(
      {MakeRecord("D", "D.ANS", 0), MakeRecord("X", "X.ANS", 1, 1, 1)});
  struct Case {
    std::string database;
    BoardFacts board;
    std::string finding;
    int status;
  } cases[] = {
      {db, Board(IniText("2"), {"DEF.ANS", "POOL.ASC", "ODD.TXT"}),
       "record 2: warning: XMAS.ANS is not in SCREENS\\: dayvex stops with "
       "error 253 on its day",
       1},
      {db, Board(IniText("2"), all),
       "record 4: warning: ODD.TXT ends in neither .ANS (ANSI=) nor .ASC "
       "(ASCII=): dayvex stops with error 252 on its day",
       1},
      {db, Board(IniText("3"), all),
       "DAYVEX.INI: error: SEQUENCE=3 is not 0, 1 or 2: dayvex stops with "
       "error 250 on days without a holiday",
       2},
      {db, Board(IniText("2", "SCREENS.ZIP"), all),
       "DAYVEX.INI: error: ARCHIVE=SCREENS.ZIP: SCREENS\\SCREENS.ZIP does not "
       "exist: every installation run stops with error 248",
       2},
      {db, missing_dirs,
       "DAYVEX.INI: error: the source directory SCREENS\\ does not exist", 2},
      {db, missing_dirs,
       "DAYVEX.INI: error: the target directory DISPLAY\\ does not exist: "
       "dayvex cannot write display files",
       2},
      {db, Board(IniText("2", "", ".AN"), all),
       "DAYVEX.INI: warning: ANSI=.AN is not a dot and three characters: it "
       "never matches a screen file",
       1},
      {only_defaults, Board(IniText("1"), {"D.ANS", "X.ANS"}),
       "DAYVEX.INI: warning: SEQUENCE=1 takes default screens (rule type 4), "
       "but the database has none: nothing is installed on days without a "
       "holiday",
       1},
      {db, Board(IniText("2"), all),
       "DAYVEX.INI: note: targets BULLET in DISPLAY\\; screens from SCREENS\\; "
       "SEQUENCE=2 (rotation), LAST=0",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.finding);
    CheckReport report = CheckDatabase(Bytes(c.database), &c.board);
    EXPECT_THAT(Findings(report), Contains(c.finding));
    EXPECT_EQ(c.status, report.ExitStatus());
  }
}

TEST(DbCheckTest, ChecksTheScreensThatCanBeInstalled) {
  // Record 1 is installed by SEQUENCE=0 whatever its rule; the pool is not
  // used then, and switched-off holidays are never installed.
  const std::string db = DatabaseBytes(
      {MakeRecord("First", "FIRST.ANS", 0), MakeRecord("Pool", "POOL.ANS", 4),
       MakeRecord("Off", "OFF.ANS", 1, 1, 1, 0, 0, 1)});
  // With no screen present, a lookup of any screen reports it missing. A name that does not appear
  // in the findings therefore shows that its record was passed over, not that its file was found.
  BoardFacts sequence0 = Board(IniText("0"), {});
  std::vector<std::string> findings =
      Findings(CheckDatabase(Bytes(db), &sequence0));
  EXPECT_THAT(findings, Contains(HasSubstr("FIRST.ANS is not in SCREENS\\")));
  EXPECT_THAT(findings, Not(Contains(HasSubstr("POOL.ANS"))));
  EXPECT_THAT(findings, Not(Contains(HasSubstr("OFF.ANS"))));

  // The same records under rotation swap roles: the rule type 4 pool is now needed, and record 1
  // has no special standing, so its rule type 0 leaves it unused.
  BoardFacts sequence2 = Board(IniText("2"), {});
  findings = Findings(CheckDatabase(Bytes(db), &sequence2));
  EXPECT_THAT(findings, Not(Contains(HasSubstr("FIRST.ANS"))));
  EXPECT_THAT(findings, Contains(HasSubstr("POOL.ANS is not in SCREENS\\")));
}

}  // namespace
}  // namespace dayvex
