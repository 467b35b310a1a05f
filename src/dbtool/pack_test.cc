// Tests of the holiday packs: every pack of data/packs reads and dates, and
// adding a pack appends the right records, leaves out the holidays a
// database has, and refuses what would break the database.
#include "dbtool/pack.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "calendar/rules.h"
#include "holidaydb/holiday_db.h"
#include "platform/dos_name.h"
#include "testing/test_support.h"

namespace dayvex {
namespace {

using testing::DatabaseBytes;
using ::testing::HasSubstr;
using testing::MakeRecord;

std::vector<uint8_t> Bytes(const std::string& s) {
  return {s.begin(), s.end()};
}

Pack MakePack(std::vector<HolidayRecord> records) {
  Pack pack{"XX", "Testland", {}};
  for (HolidayRecord& r : records) pack.holidays.push_back({r, ""});
  return pack;
}

// A database: record 1 a default screen, then `rest`.
std::vector<uint8_t> Database(std::vector<HolidayRecord> rest) {
  rest.insert(rest.begin(), MakeRecord("Welcome", "WELCOME.ANS", 4));
  return Bytes(DatabaseBytes(rest));
}

const HolidayRecord kEasterMonday =
    MakeRecord("Easter Monday", "EASTERMO.ANS", kEasterDate, 0, 0, 1);
const HolidayRecord kChristmas =
    MakeRecord("Christmas Day", "XMAS.ANS", kFixedDate, 12, 25);

TEST(PackFilesTest, EveryPackReadsAndEveryHolidayHasADateAndASource) {
  const std::string dir = std::string(DAYVEX_SOURCE_DIR) + "/data/packs";
  std::set<std::string> codes;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string file = entry.path().filename().string();
    const std::string code = file.substr(0, 2);
    SCOPED_TRACE(file);
    ASSERT_TRUE(IsPackCode(code) && file == code + ".txt");
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const Pack pack = ParsePack(text.str(), code, file);
    codes.insert(code);
    EXPECT_FALSE(pack.country.empty());
    std::set<std::string> names;
    for (const PackHoliday& h : pack.holidays) {
      const std::string name(StripTrailingBlanks(h.record.name));
      SCOPED_TRACE(name);
      EXPECT_TRUE(names.insert(name).second) << "two holidays of one name";
      EXPECT_THAT(h.source, HasSubstr("date-holidays " + code + ": \""));
      EXPECT_EQ(CalendarRuleFault(h.record), std::nullopt);
      // An 8.3 name in capitals.
      const std::string screen(StripTrailingBlanks(h.record.screenFile));
      EXPECT_THAT(screen, ::testing::MatchesRegex("[A-Z0-9]{1,8}\\.ANS"));
    }
    // Every holiday has a date in the years a board runs in.
    for (int year = 2026; year <= 2030; ++year) {
      EXPECT_GE(BuildOccurrences(PackTable(pack), year).occurrences.size(),
                pack.holidays.size() - (code == "EG" || code == "TR" ? 1 : 0))
          << year;
    }
  }
  for (const char* code :
       {"US", "CA", "GB", "IE", "AU", "NZ", "DE", "AT", "CH", "NL", "BE",
        "FR", "IT", "ES", "PT", "SE", "NO", "DK", "FI", "PL", "CZ", "BR",
        "MX", "JP", "GR", "RO", "RU", "IL", "TR", "EG", "TW", "KR", "IR"}) {
    EXPECT_TRUE(codes.count(code)) << code;
  }
  EXPECT_GE(codes.size(), 30u);
}

TEST(PackTest, ParseFaultsNameTheFileAndLine) {
  auto message = [](const std::string& text) {
    try {
      ParsePack(text, "XX", "XX.txt");
    } catch (const PackError& e) {
      return e.message;
    }
    return std::string("no error");
  };
  EXPECT_THAT(message("\"A\" A.ANS 0 1 1 1\n"),
              HasSubstr("no \"# country: NAME\" line"));
  EXPECT_THAT(message("# country: X\n\"A\" A.ANS 0 1 1 x\n"),
              HasSubstr("XX.txt:2:"));
  // A movable column or default screen, or a switched-off record, is no
  // pack holiday.
  for (const char* line :
       {"\"A\" A.ANS 0 3\n", "\"A\" A.ANS 0 4\n", "\"A\" A.ANS 1 1 1 1\n"}) {
    EXPECT_THROW(ParsePack(std::string("# country: X\n") + line, "XX", "X"),
                 PackError)
        << line;
  }
  const Pack pack = ParsePack(
      "# country: Germany\n# date-holidays DE: \"easter 1\"\n"
      "\"Easter Monday\" EASTERMO.ANS 0 5 0 0 1 0 0\n",
      "DE", "DE.txt");
  ASSERT_EQ(pack.holidays.size(), 1u);
  EXPECT_EQ(pack.holidays[0].record, kEasterMonday);
  EXPECT_EQ(pack.holidays[0].source, "date-holidays DE: \"easter 1\"\n");
}

TEST(PackTest, AddAppendsSwitchedOnRecordsAndSetsTheCount) {
  const std::vector<uint8_t> before = Database({kChristmas});
  const Pack pack =
      MakePack({kEasterMonday, MakeRecord("Whit Monday", "WHITMON.ANS",
                                          kEasterDate, 0, 0, 50)});
  PackAddition a = AddPack(before, pack, "");
  ASSERT_EQ(a.added.size(), 2u);
  EXPECT_EQ(a.added[0].record_number, 3);
  EXPECT_EQ(a.added[1].screen, "WHITMON.ANS");
  ASSERT_EQ(a.database.size(), 4 * kRecordSize);
  // The records before are kept byte for byte, but for record 1's count.
  EXPECT_TRUE(
      std::equal(before.begin() + 50, before.end(), a.database.begin() + 50));
  std::vector<HolidayRecord> table = DecodeHolidayTable(a.database);
  EXPECT_EQ(table[0].month, 4);
  EXPECT_EQ(table[2], kEasterMonday);
  // 2027: Easter Monday 29 March, Whit Monday 17 May.
  std::vector<HolidayOccurrence> dated =
      BuildOccurrences(table, 2027).occurrences;
  ASSERT_EQ(dated.size(), 3u);
  EXPECT_EQ(dated[1].month * 100 + dated[1].day, 329);
  EXPECT_EQ(dated[2].month * 100 + dated[2].day, 517);

  // --screen: every holiday gets that screen.
  PackAddition one = AddPack(before, pack, "HOLIDAY.ANS");
  EXPECT_EQ(DecodeHolidayTable(one.database)[3].screenFile,
            std::string_view("HOLIDAY.ANS "));
}

TEST(PackTest, AHolidayTheDatabaseHasIsLeftOut) {
  struct Case {
    const char* what;
    HolidayRecord there;
  } cases[] = {
      {"the same name in other letters",
       MakeRecord("EASTER MONDAY  ", "X.ANS", kFixedDate, 4, 1)},
      {"the same rule under another name",
       MakeRecord("Ostermontag", "X.ANS", kEasterDate, 0, 0, 1)},
  };
  const Pack easter_monday = MakePack({kEasterMonday});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PackAddition a = AddPack(Database({c.there}), easter_monday, "");
    EXPECT_TRUE(a.added.empty());
    EXPECT_TRUE(a.database.empty());
    ASSERT_EQ(a.skipped.size(), 1u);
    EXPECT_THAT(a.skipped[0], HasSubstr("record 2"));
  }
  // Christmas Eve as 25 December less a day, and Easter Sunday as the
  // seventh movable column, are the pack's 24 December and Easter.
  const std::vector<uint8_t> db =
      Database({MakeRecord("Xmas eve", "X.ANS", kFixedDate, 12, 25, -1),
                MakeRecord("Shrove Tuesday", "S.ANS", kMovable),
                MakeRecord("Ash Wednesday", "S.ANS", kMovable),
                MakeRecord("Palm Sunday", "S.ANS", kMovable),
                MakeRecord("Passover", "S.ANS", kMovable),
                MakeRecord("Maundy Thursday", "S.ANS", kMovable),
                MakeRecord("Good Friday", "S.ANS", kMovable),
                MakeRecord("Ostern", "S.ANS", kMovable)});
  // The addition points into the pack, which must outlive it.
  const Pack pack =
      MakePack({MakeRecord("Christmas Eve", "XMASEVE.ANS", kFixedDate, 12, 24),
                MakeRecord("Easter Sunday", "EASTER.ANS", kEasterDate),
                MakeRecord("Whit Monday", "W.ANS", kEasterDate, 0, 0, 50)});
  PackAddition a = AddPack(db, pack, "");
  ASSERT_EQ(a.added.size(), 1u);
  EXPECT_EQ(std::string_view(a.added[0].holiday->record.name).substr(0, 5),
            "Whit ");
  EXPECT_EQ(a.skipped.size(), 2u);
  // A default screen of the same name is no holiday.
  const Pack christmas = MakePack({kChristmas});
  EXPECT_EQ(AddPack(Bytes(DatabaseBytes({MakeRecord("Christmas Day", "W.ANS",
                                                    kDefaultScreen)})),
                    christmas, "")
                .added.size(),
            1u);
}

TEST(PackTest, RefusesWhatWouldBreakTheDatabase) {
  auto message = [](const std::vector<uint8_t>& db, const Pack& pack) {
    try {
      AddPack(db, pack, "");
    } catch (const PackError& e) {
      return e.message;
    }
    return std::string("no error");
  };
  const Pack easter = MakePack({kEasterMonday});
  // Bytes beyond the records the count names, or fewer.
  std::vector<uint8_t> longer = Database({kChristmas});
  longer.push_back(0);
  EXPECT_THAT(message(longer, easter), HasSubstr("tidy it"));
  EXPECT_THAT(message(Bytes(DatabaseBytes(
                          {MakeRecord("W", "W.ANS", 4), kChristmas}, 3)),
                      easter),
              HasSubstr("counts 3 records"));
  // Record 1 a fixed date: its month is the count.
  EXPECT_THAT(message(Bytes(DatabaseBytes(
                          {MakeRecord("Feb", "F.ANS", 1, 2, 1), kChristmas})),
                      easter),
              HasSubstr("record 1"));
  // 999 dates a year at most: 997 fixed dates and a Friday-the-13th record
  // at 74 (three a year) make 1000 with one more.
  std::vector<HolidayRecord> many(996, kChristmas);
  many[72] = MakeRecord("Friday 13th", "F.ANS", kMovable);
  const std::vector<uint8_t> full = Database(many);
  EXPECT_EQ(MostOccurrencesInAYear(DecodeHolidayTable(full)), 998);
  EXPECT_EQ(AddPack(full, easter, "").occurrence_bound, 999);
  EXPECT_THAT(
      message(full,
              MakePack({kEasterMonday, MakeRecord("Whit Monday", "W.ANS",
                                                  kEasterDate, 0, 0, 50)})),
      HasSubstr("1000 holiday dates in its worst year (998 without them)"));
  // 32767 records at most, whatever they are.
  std::vector<HolidayRecord> screens(
      32766, MakeRecord("Screen", "S.ANS", kDefaultScreen));
  EXPECT_THAT(message(Database(screens), easter), HasSubstr("at most 32767"));
}

TEST(PackTest, MostDatesInAYearBoundsEveryYear) {
  struct Case {
    HolidayRecord record;
    int most;
  } cases[] = {
      {kChristmas, 1},
      {kEasterMonday, 1},
      // Easter + 260 days: from 7 December to 10 January, so twice in the
      // years whose Easter is late after an early one.
      {MakeRecord("E", "E", kEasterDate, 0, 0, 260), 2},
      {MakeRecord("J", "J", kJulianDate, 12, 25), 1},
      {MakeRecord("H", "H", kHebrewDate, 10, 10), 2},
      {MakeRecord("I", "I", kIslamicDate, 10, 1), 2},
      {MakeRecord("S", "S", kSeasonDate, 3, 0, 0, 540), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.record.name));
    HolidayRecord count = MakeRecord("W", "W", kDefaultScreen, 2);
    const std::vector<HolidayRecord> table = {count, c.record};
    EXPECT_EQ(MostOccurrencesInAYear(table), c.most);
    // The bound holds: no year has more.
    std::size_t seen = 0;
    for (int year = 1900; year <= 2200; ++year) {
      seen = std::max(seen, BuildOccurrences(table, year).occurrences.size());
    }
    EXPECT_LE(seen, static_cast<std::size_t>(c.most));
    if (c.most == 2 && c.record.ruleType != kHebrewDate) {
      EXPECT_EQ(seen, 2u) << "a bound of two that never happens";
    }
  }
}

}  // namespace
}  // namespace dayvex
