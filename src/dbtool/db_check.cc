// Explaining and checking a holiday database.
#include "dbtool/db_check.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>

#include "calendar/date.h"
#include "calendar/lunar.h"
#include "calendar/movable.h"
#include "calendar/rules.h"
#include "dbtool/art_lint.h"
#include "dbtool/describe.h"
#include "dbtool/pack.h"
#include "holidaydb/holiday_db.h"
#include "platform/dos_name.h"
#include "platform/terminal.h"
#include "swap/plan.h"

namespace dayvex {
namespace {

// Years in which the date rules are tried: a leap year and the three after
// it, so that February's two lengths and several weekday patterns show up.
constexpr std::array<int, 4> kTrialYears = {2024, 2025, 2026, 2027};

// `number` counts from 1. Bytes the file does not hold stay zero, so a record cut short is filled
// up and one wholly past the end decodes as zeros. With 56-byte records and a file of 100 bytes,
// record 2 starts at 56, gets 44 bytes of the file and 12 zeros.
HolidayRecord RecordAt(std::span<const uint8_t> data, std::size_t number) {
  std::array<uint8_t, kRecordSize> bytes{};
  std::size_t offset = (number - 1) * kRecordSize;
  if (offset < data.size()) {
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(offset),
                std::min(kRecordSize, data.size() - offset), bytes.begin());
  }
  return DecodeRecord(bytes);
}

// The month is tested before DaysInMonth is asked, so that function is not called here with a
// month outside 1 to 12.
bool IsRealDate(int month, int day, int year) {
  return month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInMonth(month, year);
}

// The occurrence dayvex makes of a fixed-date or weekday record in `year`,
// computed by the calendar code itself (the record as record 2 of a table
// of two, so that its own month is not taken for the count).
std::optional<HolidayOccurrence> OccurrenceIn(const HolidayRecord& record,
                                              int year) {
  HolidayRecord head;
  // The month word of record 1 is the table's count, here the two records handed over. The record
  // under test must therefore come second.
  head.month = 2;
  YearTables tables = BuildOccurrences({head, record}, year);
  if (tables.occurrences.empty()) return std::nullopt;
  return tables.occurrences.front();
}

// The first trial year in which the record gets no real date, or 0.
int YearWithoutDate(const HolidayRecord& record, HolidayOccurrence* seen) {
  // The search stops at the first year that fails, so a record passes when it has a real date in
  // all four years. The date that was no real one goes to `seen` for the caller's message.
  for (int year : kTrialYears) {
    auto o = OccurrenceIn(record, year);
    if (!o) return year;
    if (!IsRealDate(o->month, o->day, year)) {
      *seen = *o;
      return year;
    }
  }
  // No trial year is 0, so callers can use the result as a condition and as the year to name.
  return 0;
}

// Plain numbers, since the month or day to be shown may lie outside the calendar and have no name.
std::string DateSeen(const HolidayOccurrence& o, int year) {
  return "month " + std::to_string(o.month) + ", day " + std::to_string(o.day) +
         " in " + std::to_string(year);
}

std::string Quoted(std::string_view bare) {
  return "\"" + ShownText(bare) + "\"";
}

// " (next: Monday 29 March 2027)": the first date of a rule of kind 5 and
// up from `today` on, within today's year and the three after it; "" when
// there is none.
std::string NextDateText(const HolidayRecord& record, const CivilDate& today,
                         LunarCalendars& lunar) {
  for (int year = today.year; year <= today.year + 3; ++year) {
    for (MonthDay d : CalendarRuleDates(record, year, lunar).dates) {
      // Dates before today are skipped in today's year alone; today itself still counts. For 10
      // March 2027, a date on 5 March is passed over and one on 29 March is taken. The first date
      // left is returned at once, so the dates of a year must come in calendar order.
      if (year == today.year &&
          (d.month < today.month ||
           (d.month == today.month && d.day < today.day))) {
        continue;
      }
      return " (next: " +
             std::string(WeekdayName(WeekdayOf(year, d.month, d.day))) + " " +
             DayMonthText(d.month, d.day) + " " + std::to_string(year) + ")";
    }
  }
  return "";  // the check's note says so, over the same days
}

// Adds a finding about record c.
void AddFinding(CheckedRecord& c, Severity s, std::string text) {
  c.findings.push_back(
      {s, "record " + std::to_string(c.number), std::move(text)});
}

// The checks of each rule kind; each returns true when the record gets a
// date, so that its screen matters.

bool CheckFixedDate(CheckedRecord& c) {
  const HolidayRecord& r = c.record;
  HolidayOccurrence seen;
  // A record that fails in one trial year is reported with that year's date and goes no further;
  // its screen is then not checked for its rule.
  if (int year = YearWithoutDate(r, &seen)) {
    AddFinding(
        c, Severity::kWarning,
        "gets no real date (" + DateSeen(seen, year) + "): it never shows");
    return false;
  }
  // The optional can be read without a test because YearWithoutDate has just found a date in each
  // trial year, and 2025 is one of them. If kTrialYears changes, this year must stay among them.
  HolidayOccurrence o = *OccurrenceIn(r, 2025);
  std::string works_out = DayMonthText(o.month, o.day);
  // At most one finding comes out of this chain, and the record still counts as dated after it.
  // The month comes first because the later branches look up the length of that month.
  if (r.month < 1 || r.month > 12) {
    AddFinding(c, Severity::kWarning,
               "month " + std::to_string(r.month) +
                   " is not 1 to 12 (the date works out "
                   "to " +
                   works_out + ")");
  } else if (r.param1 == 0 && r.month == 2 && r.day == 29) {
    // A note and not a warning: the date is a real one in each year, it just moves. In 2024 it is
    // 29 February, in 2025 it is 1 March.
    AddFinding(c, Severity::kNote,
               "29 February falls on 1 March in years not divisible by 4");
  } else if (r.param1 == 0 &&
             (r.day < 1 || r.day > DaysInMonth(r.month, 2024))) {
    // The length is taken from 2024, a leap year, so February's limit is 29. Day 30 of February is
    // reported here; day 29 with the same fields has already gone to the branch above.
    AddFinding(c, Severity::kWarning,
               "day " + std::to_string(r.day) + " is not a day of " +
                   MonthText(r.month) + ": the date works out to " + works_out);
  }
  return true;
}

bool CheckWeekdayOfMonth(CheckedRecord& c) {
  const HolidayRecord& r = c.record;
  // The three fields are judged one after another before giving up, so a record with a bad month
  // and a bad ordinal gets both warnings in one run.
  bool valid = true;
  if (r.month < 1 || r.month > 12) {
    AddFinding(c, Severity::kWarning,
               "month " + std::to_string(r.month) +
                   " is not 1 to 12: the record gets no "
                   "date");
    valid = false;
  }
  // Weekdays are numbered from Friday in these records: 1 is Friday, 2 Saturday, 3 Sunday, up to 7
  // for Thursday.
  if (r.day < 1 || r.day > 7) {
    AddFinding(c, Severity::kWarning,
               "weekday " + std::to_string(r.day) +
                   " is not 1 (Friday) to 7 (Thursday): "
                   "the record gets no date");
    valid = false;
  }
  if (r.param1 < 1 || r.param1 > kLastOrdinal) {
    AddFinding(c, Severity::kWarning,
               "ordinal " + std::to_string(r.param1) +
                   " is not 1 to 4 or 5 (last): the "
                   "record gets no date");
    valid = false;
  }
  // The trial below needs valid fields: its warning blames the offset, which is the right cause
  // only when month, weekday and ordinal are in range.
  if (!valid) return false;
  HolidayOccurrence seen;
  if (int year = YearWithoutDate(r, &seen)) {
    AddFinding(c, Severity::kWarning,
               "the offset of " + std::to_string(r.param2) +
                   " days takes the date out of the calendar (" +
                   DateSeen(seen, year) + "): it never shows");
    return false;
  }
  return true;
}

// column: the record's place among the movable-feast records.
bool CheckMovable(CheckedRecord& c, int column) {
  const HolidayRecord& r = c.record;
  // These two records are known by their place in the table, not by their contents. They take no
  // column, so they must leave before the column tests.
  if (c.number == kFridayThe13thRecord ||
      c.number == kLateAprilWednesdayRecord) {
    return true;
  }
  // Columns are handed out in table order by CheckRecords, so the fifteenth movable record has no
  // feast left to take.
  if (column > kMovableFeastCount) {
    AddFinding(c, Severity::kWarning,
               "rule type 3 record past the fourteenth movable one: it gets "
               "no date");
    return false;
  }
  int named = FeastNamedIn(r.name);
  // The position decides the date, the name does not. A record named after the feast of column 5
  // but standing third among the movable ones gets the date of column 3. That is worth a warning,
  // yet the record is dated, so its screen is still checked. A name that matches no feast gives 0
  // and is left alone.
  if (named != 0 && named != column) {
    AddFinding(c, Severity::kWarning,
               "named like " + FeastName(named) + " (column " +
                   std::to_string(named) + ") but takes the date of column " +
                   std::to_string(column) + ", " + FeastName(column) +
                   ": movable records must stand in column order");
  }
  return true;
}

// The rule kinds 5 and up: the record's words, and whether the calendar
// gives it a date in any of the trial years.
// With `today`, the days tried are those `NextDateText` looks at, from
// today to the end of the third year after, so that the record's line and
// its note tell of the same days.
bool CheckCalendarRule(CheckedRecord& c, LunarCalendars& lunar,
                       const std::optional<CivilDate>& today) {
  const HolidayRecord& r = c.record;
  // A record that breaks the rule's own limits is turned away before the calendars are asked.
  // CheckRecords makes the same test before it adds a next date.
  if (auto fault = CalendarRuleFault(r)) {
    AddFinding(c, Severity::kWarning, *fault + ": the record gets no date");
    return false;
  }
  const int first = today ? today->year : kTrialYears.front();
  const int last = today ? today->year + 3 : kTrialYears.back();
  bool dated = false;
  for (int year = first; year <= last; ++year) {
    CalendarDates found = CalendarRuleDates(r, year, lunar);
    // Returning at the first year keeps this to one warning; the other years would repeat it.
    if (found.calendar_missing) {
      AddFinding(c, Severity::kWarning,
                 "this calendar comes from ICU (libicu), which could not be "
                 "loaded: the record gets no date");
      return false;
    }
    for (MonthDay d : found.dates) {
      // Month and day are joined into one number to compare them: with today 15 October (1015), 5
      // November (1105) counts and 3 October (1003) does not. The comparison matters only in
      // today's year; without `today`, or in a later year, one date is enough.
      dated = dated || !today || year > today->year ||
              d.month * 100 + d.day >= today->month * 100 + today->day;
    }
  }
  // Having no date in these few years is not a fault of the record, so this is a note and the
  // result stays true: the screen is still checked.
  if (!dated) {
    AddFinding(c, Severity::kNote,
               today ? "no date from " +
                           IsoDate(today->year, today->month, today->day) +
                           " to " + std::to_string(last) + "-12-31"
                     : "no date in " + std::to_string(first) + " to " +
                           std::to_string(last));
  }
  return true;
}

// Judges records one at a time: CheckRule says whether the rule gives a date, and the caller then
// decides whether CheckScreen is worth running. The object lives through the whole table because
// it remembers what it learned about each screen name. Records that share a screen cause one
// lookup and one lint, but each gets the findings under its own number.
class Checker {
 public:
  Checker(const BoardFacts* board, std::optional<CivilDate> today)
      : board_(board), today_(today) {}

  // Lent to NextDateText, so that the next date and the rule's check work from the same calendars.
  LunarCalendars& lunar() { return lunar_; }

  // Judges one record's rule; returns true when the record gets a date (or
  // is a default screen), so that its screen matters.
  bool CheckRule(CheckedRecord& c, int column) {
    const HolidayRecord& r = c.record;
    // The calendar rules are a range of kinds handled together, so they are taken out before the
    // switch, whose default would call them unknown.
    if (IsCalendarRule(r.ruleType)) {
      return CheckCalendarRule(c, lunar_, today_);
    }
    switch (r.ruleType) {
      case kFixedDate:
        return CheckFixedDate(c);
      case kWeekdayOfMonth:
        return CheckWeekdayOfMonth(c);
      case kMovable:
        return CheckMovable(c, column);
      case kDefaultScreen:
        return true;
      // A zero record has this type. It takes part in no rule and gets no finding, unlike the
      // unknown types below.
      case 0:
        return false;
      default:
        AddFinding(c, Severity::kWarning,
                   "rule type " + std::to_string(r.ruleType) + " is not 1 to " +
                       std::to_string(kLastCalendarRule) +
                       ": the record takes part in no rule");
        return false;
    }
  }

  // The tests go from the name alone to what the board knows of it. An empty name ends the check.
  // An unsafe name or a wrong ending does not, so one screen can collect several warnings; the
  // guards further down keep such names out of the steps that cannot use them.
  void CheckScreen(CheckedRecord& c) {
    std::string_view bare = StripTrailingBlanks(c.record.screenFile);
    if (bare.empty()) {
      AddFinding(c, Severity::kWarning,
                 "no screen file: the installation fails on its day");
      return;
    }
    // The installation's own rule of what a usable screen name is.
    if (!IsSafeScreenFile(bare)) {
      AddFinding(
          c, Severity::kWarning,
          "screen file " + Quoted(bare) + " " +
              std::string(kUnsafeScreenFileReason) +
              " (it holds a path, a drive or a control byte): error 253 on "
              "its day");
    }
    // Without a board there are no endings to compare with and no place to look in; the name alone
    // has been judged.
    if (board_ == nullptr) return;
    const Settings& s = board_->settings;
    // A name with neither ending is still searched for below, but its art is not linted, since the
    // lint must know whether it reads an ANSI or an ASCII screen.
    if (VariantOf(bare, s) == Variant::kNone) {
      AddFinding(c, Severity::kWarning,
                 ShownText(bare) + " ends in neither " + s.ANSI +
                     " (ANSI=) nor " + s.ASCII +
                     " (ASCII=): dayvex stops with error 252 on its day");
    }
    // An unsafe name is not passed on to the lookup. A missing source directory is reported once
    // by CheckBoardPlaces, which spares a "not in" warning for each record. The lookup itself is
    // optional, so it is tested before use.
    if (!IsSafeScreenFile(bare) || !board_->source_dir_exists ||
        !board_->find_screen) {
      return;
    }
    // The answer is kept under the bare name whatever it is, so a missing screen is not searched
    // for again when another record names it.
    auto found = verdicts_.find(std::string(bare));
    if (found == verdicts_.end()) {
      found =
          verdicts_.emplace(std::string(bare), board_->find_screen(bare)).first;
    }
    const ScreenVerdict& verdict = found->second;
    if (verdict.place == ScreenVerdict::Place::kNowhere) {
      std::string text = ShownText(bare) + " is not in " + s.SOURCEPATH;
      // The archive is mentioned only when the settings name one; `why` then tells what went wrong
      // there, if the lookup gave a reason.
      if (!s.ARCHIVE.empty()) {
        text += " nor in the archive";
        if (!verdict.why.empty()) text += " (" + verdict.why + ")";
      }
      AddFinding(c, Severity::kWarning,
                 text + ": dayvex stops with error 253 on its day");
      if (verdict.error) {
        // This completes the finding just added, so nothing may be added between AddFinding and
        // this line.
        c.findings.back().diagnostic =
            DiagnosticLine(VerdictError(verdict, bare));
      }
    }
    if (verdict.place != ScreenVerdict::Place::kNowhere &&
        board_->read_screen && VariantOf(bare, s) != Variant::kNone) {
      auto linted = lints_.find(std::string(bare));
      if (linted == lints_.end()) {
        std::vector<std::string> texts;
        // A screen that cannot be read leaves an empty list, which is stored like any other: it
        // yields no lint findings and is not read again.
        if (auto bytes = board_->read_screen(bare)) {
          texts = LintScreenArt(
              s.profile, VariantOf(bare, s) == Variant::kAscii, bare, *bytes);
        }
        linted = lints_.emplace(std::string(bare), std::move(texts)).first;
      }
      for (const std::string& text : linted->second) {
        AddFinding(c, Severity::kWarning, text);
      }
    }
  }

 private:
  // Null when the database is checked without its board. Not owned: the facts must outlive the
  // checker.
  const BoardFacts* board_;
  // When set, the calendar rules are tried from this day on; when empty, in the trial years.
  std::optional<CivilDate> today_;
  // Both maps are keyed by the name without trailing blanks. The match is exact, so names that
  // differ in case have separate entries.
  std::map<std::string, ScreenVerdict> verdicts_;
  std::map<std::string, std::vector<std::string>> lints_;
  LunarCalendars lunar_;  // opened only for Islamic and Chinese records
};

// SEQUENCE='s value with what it means.
std::string SequenceMeaning(const Settings& s) {
  switch (s.sequence) {
    case Sequence::kRecord1:
      return "0 (the database's first record)";
    case Sequence::kRandom:
      return "1 (random default screens)";
    case Sequence::kRotation:
      return "2 (rotation)";
    case Sequence::kInvalid:
      break;
  }
  // Reached for kInvalid: the value as it stands in the settings, since it has no meaning to add.
  return NumberText(s.SEQUENCE);
}

// Adds findings about the board, each named after its DAYVEX.INI.
struct BoardFindings {
  // Findings go straight into the list referred to here, so the helper must not outlive the
  // report. `ini_name` is likewise a view of the caller's text.
  std::vector<Finding>& findings;
  std::string_view ini_name;

  void operator()(Severity severity, std::string text) {
    findings.push_back({severity, std::string(ini_name), std::move(text)});
  }
};

// The board in one line: its targets, where its screens come from and how
// it chooses the default screens.
std::string BoardSummaryLine(const Settings& s) {
  std::string targets;
  for (std::size_t i = 0; i < s.targets.size(); ++i) {
    targets += (i ? ", " : "") + s.targets[i];
  }
  std::string line = "targets " + targets + " in " + s.TARGETPATH +
                     "; screens from " + s.SOURCEPATH;
  if (!s.ARCHIVE.empty()) line += " and " + s.ARCHIVE;
  line += "; SEQUENCE=" + SequenceMeaning(s);
  // LAST= is shown for rotation alone, the mode in which CheckDefaultDays compares it with the
  // number of default screens.
  if (s.sequence == Sequence::kRotation)
    line += ", LAST=" + BareNumberText(s.LAST);
  return line;
}

// The directories and the archive the settings name, which must exist.
void CheckBoardPlaces(BoardFindings& add, const BoardFacts& board) {
  const Settings& s = board.settings;
  if (!board.source_dir_exists) {
    add(Severity::kError,
        "the source directory " + s.SOURCEPATH + " does not exist");
  }
  if (!board.target_dir_exists) {
    add(Severity::kError, "the target directory " + s.TARGETPATH +
                              " does not exist: dayvex cannot write display "
                              "files");
  }
  if (!s.ARCHIVE.empty() && !board.archive_exists) {
    // SOURCEPATH and ARCHIVE are joined with nothing between them, so the path reads right when
    // SOURCEPATH ends in its own separator.
    add(Severity::kError, "ARCHIVE=" + s.ARCHIVE + ": " + s.SOURCEPATH +
                              s.ARCHIVE +
                              " does not exist: every installation run "
                              "stops with error 248");
  }
}

// ANSI= and ASCII=: the endings that tell the two versions of a screen.
void CheckScreenEndings(BoardFindings& add, const Settings& s) {
  // The pairs hold references to the settings' strings, so nothing is copied; the key is there for
  // the messages.
  for (const auto& [key, ext] :
       {std::pair<const char*, const std::string&>{"ANSI", s.ANSI},
        std::pair<const char*, const std::string&>{"ASCII", s.ASCII}}) {
    if (ext.empty()) {
      add(Severity::kWarning, std::string(key) +
                                  "= is not set: no screen file counts as "
                                  "that version");
    } else if (ext.size() != 4) {
      // The length alone is tested: ".ANS" has 4 characters and passes, "ANS" has 3 and is
      // reported.
      add(Severity::kWarning, std::string(key) + "=" + ext +
                                  " is not a dot and three characters: it "
                                  "never matches a screen file");
    }
  }
  // Two unset endings are equal as well, but each has had its warning above.
  if (!s.ANSI.empty() && s.ANSI == s.ASCII) {
    add(Severity::kWarning,
        "ANSI= and ASCII= are the same: every such screen counts as ASCII");
  }
}

// What days without a holiday get: the default screens (rule type 4, the
// pool) or record 1 that SEQUENCE= takes.
void CheckDefaultDays(BoardFindings& add, const Settings& s,
                      const std::vector<ScreenEntry>& pool,
                      const HolidayRecord& record1) {
  // These two modes draw on the pool, so it is measured against them. The chain gives one finding
  // at most, the gravest first.
  if (s.sequence == Sequence::kRandom || s.sequence == Sequence::kRotation) {
    // Must come before the all_of test, which is true for an empty list and would call missing
    // screens switched off.
    if (pool.empty()) {
      add(Severity::kWarning,
          "SEQUENCE=" + BareNumberText(s.SEQUENCE) +
              " takes default screens (rule type 4), but the database has "
              "none: nothing is installed on days without a holiday");
    } else if (s.sequence == Sequence::kRotation &&
               std::all_of(pool.begin(), pool.end(),
                           [](const ScreenEntry& e) { return e.off == 1; })) {
      add(Severity::kWarning,
          "every default screen is switched off (off 1): the rotation finds "
          "nothing to install");
    } else if (s.targets.size() > pool.size()) {
      // With 3 targets and 2 default screens, this says that the first 2 get one. The count takes
      // in switched-off screens, since the pool holds them too.
      add(Severity::kNote,
          std::to_string(s.targets.size()) + " targets but " +
              std::to_string(pool.size()) +
              " default screens: on days without a holiday only the first " +
              std::to_string(pool.size()) + " get one");
    }
    // Apart from the chain above, so it can join its findings. With 5 default screens, LAST=5
    // passes and LAST=6 gets the note. LAST is a float, hence the cast.
    if (s.sequence == Sequence::kRotation && !pool.empty() &&
        s.LAST > static_cast<float>(pool.size())) {
      add(Severity::kNote, "LAST=" + BareNumberText(s.LAST) + " is past the " +
                               std::to_string(pool.size()) +
                               " default screens: the rotation starts again "
                               "at the first");
    }
  }
  // SEQUENCE=0 does not use the pool; record 1 alone decides what such days get.
  if (s.sequence == Sequence::kRecord1 && record1.off != 0) {
    add(Severity::kNote,
        "record 1 (the default screen for SEQUENCE=0) is switched off: "
        "nothing is installed on days without a holiday");
  }
}

// The board profile and what callers would see of the display files.
void CheckBoardProfile(BoardFindings& add, const BoardFacts& board) {
  const Settings& s = board.settings;
  // The board profile of the lines after the 13th, and the files its
  // package would show instead of the display files.
  add(Severity::kNote, "board profile: " + s.profile.Summary());
  // The severity decides the exit status: a misplaced line is an error and gives 2, a profile
  // warning gives 1, and the notes leave it alone.
  for (const std::string& text : s.profile.misplaced) {
    add(Severity::kError, text);
  }
  for (const std::string& text : s.profile.warnings) {
    add(Severity::kWarning, text);
  }
  // These strings are moved into the findings. The other lists belong to the board's facts, which
  // are const, so their texts are copied.
  for (std::string& text : LintAsciiTwin(s)) {
    add(Severity::kWarning, std::move(text));
  }
  for (const std::string& text : board.caller_lines) {
    add(Severity::kNote, "callers see, with an ANSI screen installed: " + text);
  }
  for (const std::string& text : board.hiding_lines) {
    add(Severity::kWarning, text);
  }
  for (const std::string& text : board.aside_lines) {
    add(Severity::kNote, text);
  }
}

// The findings about the board's settings and files, after the records'.
void CheckBoardSettings(CheckReport& report, const BoardFacts& board,
                        const std::vector<ScreenEntry>& pool,
                        const HolidayRecord& record1,
                        std::string_view ini_name) {
  const Settings& s = board.settings;
  BoardFindings add{report.board_findings, ini_name};
  // The order of the calls is the order of the lines in the report, with the summary first.
  add(Severity::kNote, BoardSummaryLine(s));
  CheckBoardPlaces(add, board);
  // Reported here because CheckDefaultDays knows the three valid modes and adds nothing for this
  // one.
  if (s.sequence == Sequence::kInvalid) {
    add(Severity::kError, "SEQUENCE=" + BareNumberText(s.SEQUENCE) +
                              " is not 0, 1 or 2: dayvex stops with error "
                              "250 on days without a holiday");
  }
  CheckScreenEndings(add, s);
  CheckDefaultDays(add, s, pool, record1);
  CheckBoardProfile(add, board);
}

// 0 gives "0 records", 1 gives "1 record". It just adds an "s", so `word` must form its plural
// that way.
std::string Plural(std::size_t n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// How much of a record table the file holds, and how much record 1 says.
struct TableShape {
  std::size_t whole;    // complete records
  std::size_t partial;  // bytes of a record cut short, 0 when none
  std::size_t present;  // records, a partial one counted
  long count;           // record 1's count (its month word)
  std::size_t loaded;   // the records dayvex loads
};

// Separates what the file holds from what record 1 claims. With 56-byte records, a file of 180
// bytes has 3 whole ones and 12 bytes over, so `present` is 4. If record 1 says 5, `loaded` is 5
// and the last one is not in the file at all. A count below 1 still loads one record, so `loaded`
// is at least 1; `count` keeps the raw value for the messages and tests.
TableShape ShapeOf(std::span<const uint8_t> database,
                   const HolidayRecord& first) {
  TableShape t;
  t.whole = database.size() / kRecordSize;
  t.partial = database.size() % kRecordSize;
  t.present = t.whole + (t.partial ? 1 : 0);
  t.count = first.month;
  t.loaded = t.count < 1 ? 1 : static_cast<std::size_t>(t.count);
  return t;
}

// Shows the count as record 1 gives it, even below 1, beside the whole records and leftover bytes;
// the comparison is left to CheckRecordCount.
std::string SummaryLine(const std::string& db, std::size_t bytes,
                        const TableShape& t) {
  std::string summary = db + ": " + std::to_string(bytes) + " bytes, " +
                        Plural(t.whole, "record") + " of 56 bytes";
  if (t.partial) {
    summary +=
        " and " + std::to_string(t.partial) + " bytes of a partial record";
  }
  return summary + "; record 1 gives the count " + std::to_string(t.count);
}

// Record 1's count against the records the file holds, and a record cut
// short.
void CheckRecordCount(std::vector<Finding>& findings, const std::string& db,
                      const TableShape& t) {
  auto file_finding = [&](Severity s, std::string text) {
    findings.push_back({s, db, std::move(text)});
  };
  // The cut record follows the whole ones: after 3 whole records it is record 4.
  const std::string partial_number = std::to_string(t.whole + 1);
  // Tested first, because `loaded` is then 1 by rule and comparing it with the file would blame
  // the wrong thing.
  if (t.count < 1) {
    file_finding(Severity::kWarning,
                 "record 1's count (its month word) is " +
                     std::to_string(t.count) +
                     ", below 1: dayvex loads record 1 only and no rule is "
                     "evaluated");
  } else if (t.loaded > t.present) {
    // With 3 records present, a count of 4 gives "record 4 reads as a zero record" and a count of
    // 6 gives "records 4 to 6 read as zero records".
    std::string zeros =
        t.loaded == t.present + 1
            ? "record " + std::to_string(t.loaded) + " reads as a zero record"
            : "records " + std::to_string(t.present + 1) + " to " +
                  std::to_string(t.loaded) + " read as zero records";
    file_finding(Severity::kWarning,
                 "record 1 gives the count " + std::to_string(t.count) +
                     " but the file holds " + Plural(t.present, "record") +
                     ": " + zeros);
  } else if (t.loaded < t.present) {
    // With 5 records present, a count of 4 gives "record 5 is" and a count of 3 gives "records 4
    // to 5 are".
    std::string ignored = t.loaded + 1 == t.present
                              ? "record " + std::to_string(t.present) + " is"
                              : "records " + std::to_string(t.loaded + 1) +
                                    " to " + std::to_string(t.present) + " are";
    file_finding(Severity::kWarning,
                 "record 1 gives the count " + std::to_string(t.count) +
                     " but the file holds " + Plural(t.present, "record") +
                     (t.partial ? " (the last one partial)" : "") + ": " +
                     ignored + " not loaded");
  }
  // Said only when the cut record is among those loaded. If the count stops before it, its missing
  // bytes do not matter.
  if (t.partial && t.loaded >= t.present) {
    file_finding(Severity::kWarning,
                 "record " + partial_number + " is cut short (" +
                     std::to_string(t.partial) +
                     " of 56 bytes): its missing bytes read as zeros");
  }
}

// Each record the file holds and dayvex loads, with its rule's meaning (and
// next date, from today) and its findings; returns the default screens (the
// pool) for the board's check.
std::vector<ScreenEntry> CheckRecords(CheckReport& report,
                                      std::span<const uint8_t> database,
                                      const BoardFacts* board,
                                      const TableShape& t,
                                      std::optional<CivilDate> today) {
  const long count = t.count;
  Checker checker(board, today);
  std::vector<ScreenEntry> pool;
  int column = 0;
  // Records the count leaves out are not listed, nor are those it claims past the end of the file;
  // CheckRecordCount tells of both.
  const std::size_t shown = std::min(t.loaded, t.present);
  for (std::size_t n = 1; n <= shown; ++n) {
    CheckedRecord c;
    c.number = static_cast<int>(n);
    c.record = RecordAt(database, n);
    const HolidayRecord& r = c.record;
    int own_column = 0;
    // The column number grows by one with each movable record outside the two fixed places.
    // Movable records at three ordinary places thus get 1, 2 and 3, whatever stands between them.
    // Other records keep 0.
    if (r.ruleType == kMovable && c.number != kFridayThe13thRecord &&
        c.number != kLateAprilWednesdayRecord && count >= 1) {
      own_column = ++column;
    }
    c.meaning = ExplainRule(r, c.number, own_column);
    // The next date is asked for only when the rule can be evaluated: a count of at least 1 and
    // fields without fault.
    if (today && count >= 1 && IsCalendarRule(r.ruleType) &&
        !CalendarRuleFault(r)) {
      c.meaning += NextDateText(r, *today, checker.lunar());
    }
    // With a count below 1 no rule is evaluated at all.
    bool dated = count >= 1 && checker.CheckRule(c, own_column);
    // Switched-off screens go into the pool too, because CheckDefaultDays has to see whether all
    // of them are off.
    if (r.ruleType == kDefaultScreen && count >= 1) {
      pool.push_back({r.name, r.screenFile, r.off});
    }
    // A switched-off record is not installed, so its screen is left unchecked; its rule has been
    // judged all the same.
    bool installable = r.off == 0 && dated;
    if (board != nullptr) {
      const bool record1_mode = board->settings.sequence == Sequence::kRecord1;
      if (r.ruleType == kDefaultScreen && record1_mode) {
        installable = false;  // the pool is not used
      }
      // Under SEQUENCE=0 record 1 is installed on days without a holiday, whether or not its own
      // rule gives a date. This test comes after the one above so that it wins when record 1 is
      // itself a default screen.
      if (n == 1 && record1_mode && r.off == 0) {
        installable = true;
      }
    }
    if (installable) checker.CheckScreen(c);
    // Must come last: `r` refers into `c`, which is moved from here.
    report.records.push_back(std::move(c));
  }
  return pool;
}

}  // namespace

// Walks the file's, the records' and the board's findings, so the exit status and the totals line
// rest on the same count.
int CheckReport::Count(Severity severity) const {
  int n = 0;
  auto count = [&](const std::vector<Finding>& findings) {
    for (const Finding& f : findings) n += f.severity == severity ? 1 : 0;
  };
  count(file_findings);
  for (const CheckedRecord& r : records) count(r.findings);
  count(board_findings);
  return n;
}

// The worst severity decides: one error gives 2 whatever the number of warnings, and notes alone
// give 0.
int CheckReport::ExitStatus() const {
  if (Count(Severity::kError) > 0) return 2;
  if (Count(Severity::kWarning) > 0) return 1;
  return 0;
}

// Builds one error finding named after the settings file, for settings that could not be loaded.
// The three known numbers have fixed texts that leave `detail` out; another number is shown as it
// is, with `detail` after it when there is one.
Finding SettingsProblem(const std::string& ini_name, int error_number,
                        const std::string& detail) {
  std::string text;
  switch (error_number) {
    case 255:
      text = "is missing or empty: dayvex stops with error 255";
      break;
    case 62:
      text = "has fewer than 13 lines: dayvex stops with error 62";
      break;
    case 249:
      text =
          "names no target file (TARGETFILE1= to TARGETFILE3=): dayvex "
          "stops with error 249";
      break;
    default:
      text = "cannot be read (error " + std::to_string(error_number) + ")";
      if (!detail.empty()) text += ": " + detail;
  }
  return {Severity::kError, ini_name, text};
}

// Checks in the order the report is printed, except that the warning about the year's dates joins
// the file's findings after the records are done. An empty database ends the check at once,
// without records or board. Otherwise the records come before the board, because
// CheckBoardSettings needs the pool of default screens they yield. `board` may be null, which
// leaves the board's findings empty, and `today` may be unset, which drops the next dates.
CheckReport CheckDatabase(std::span<const uint8_t> database,
                          const BoardFacts* board, std::string_view db_name,
                          std::string_view ini_name,
                          std::optional<CivilDate> today) {
  CheckReport report;
  const std::string db(db_name);
  if (database.empty()) {
    report.summary = db + ": 0 bytes";
    report.file_findings.push_back(
        {Severity::kError, db,
         "the file is empty: dayvex treats it as missing and stops with "
         "error 254"});
    return report;
  }
  const HolidayRecord first = RecordAt(database, 1);
  const TableShape shape = ShapeOf(database, first);
  report.summary = SummaryLine(db, database.size(), shape);
  CheckRecordCount(report.file_findings, db, shape);
  const std::vector<ScreenEntry> pool =
      CheckRecords(report, database, board, shape, today);
  // The year's dates of all the records together, by the bound that pack
  // add keeps to.
  if (shape.count >= 1) {
    std::optional<int> year;
    if (today) year = today->year;
    if (auto room = YearDateRoomWarning(DecodeHolidayTable(database), year)) {
      report.file_findings.push_back({Severity::kWarning, db, *room});
    }
  }
  if (board != nullptr) {
    CheckBoardSettings(report, *board, pool, first, ini_name);
  }
  return report;
}

// Prints the summary, the file's findings, each record followed by its own findings, and the
// board's findings. The totals line counts errors and warnings but not notes, so a report with
// nothing but notes ends in "0 errors, 0 warnings".
std::string FormatCheckReport(const CheckReport& report) {
  auto finding_line = [](const Finding& f) {
    const char* level = f.severity == Severity::kError     ? "error"
                        : f.severity == Severity::kWarning ? "warning"
                                                           : "note";
    std::string line = f.where + ": " + level + ": " + f.text + "\n";
    // The diagnostic goes on an indented line of its own, below the finding it belongs to.
    if (!f.diagnostic.empty()) line += "  " + ShownText(f.diagnostic) + "\n";
    return line;
  };
  std::string out = report.summary + "\n";
  for (const Finding& f : report.file_findings) out += finding_line(f);
  for (const CheckedRecord& c : report.records) {
    out += "record " + std::to_string(c.number) + ": " + c.meaning + " [" +
           ShownText(c.record.name) + "; " + ShownText(c.record.screenFile);
    if (c.record.off != 0) out += "; switched off";
    out += "]\n";
    for (const Finding& f : c.findings) out += finding_line(f);
  }
  for (const Finding& f : report.board_findings) out += finding_line(f);
  int errors = report.Count(Severity::kError);
  int warnings = report.Count(Severity::kWarning);
  // Count gives an int that starts at 0 and only grows, so the cast to Plural's unsigned type
  // keeps its value.
  out += Plural(static_cast<std::size_t>(errors), "error") + ", " +
         Plural(static_cast<std::size_t>(warnings), "warning") + "\n";
  return out;
}

}  // namespace dayvex
