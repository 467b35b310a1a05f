// Tests of the text form of DAYVEX.DAT: byte-exact round trips of odd and
// hostile files, the import syntax, and import errors with line numbers.
#include "dbtool/db_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

#include "testing/test_support.h"

namespace dayvex {
namespace {

using testing::DatabaseBytes;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::MakeRecord;

std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

std::string RoundTrip(const std::string& database) {
  std::string text = ExportText(Bytes(database));
  ImportResult back = ImportText(text, "T");
  EXPECT_THAT(back.errors, ElementsAre()) << text;
  return std::string(back.bytes.begin(), back.bytes.end());
}

HolidayRecord WithText(std::string name, std::string screen) {
  HolidayRecord r = MakeRecord("", "", 1, 12, 25);
  r.name = std::move(name);
  r.screenFile = std::move(screen);
  return r;
}

TEST(DbTextTest, RoundTripIsByteExact) {
  std::string one =
      DatabaseBytes({MakeRecord("Christmas", "XMAS.ANS", 1, 12, 25)});
  std::string two = DatabaseBytes(
      {MakeRecord("Default", "DEF.ANS", 4), MakeRecord("X", "X.ANS", 1, 1, 1)});
  HolidayRecord negative =
      MakeRecord("Neg", "N.ANS", -1, -32768, -5, -1, 32767);
  negative.reserved = -2;
  negative.off = -7;
  std::string all_ff(56, '\xFF');
  struct Case {
    std::string database;
    const char* why;
  } cases[] = {
      {"", "empty file"},
      {"A", "one byte: only a tail"},
      {one.substr(0, 55), "one byte short of a record"},
      {one, "one ordinary record"},
      {two + one.substr(0, 44), "a truncated last record"},
      {DatabaseBytes({MakeRecord("D", "D.ANS", 4), MakeRecord("E", "E", 4)}, 5),
       "a count larger than the file"},
      {DatabaseBytes({MakeRecord("D", "D.ANS", 4), MakeRecord("E", "E", 4)}, 1),
       "a count smaller than the file"},
      {DatabaseBytes({MakeRecord("D", "D.ANS", 4)}, 32767), "a huge count"},
      {DatabaseBytes({MakeRecord("D", "D.ANS", 4)}, -1), "a negative count"},
      {DatabaseBytes({MakeRecord("D", "D.ANS", 4), negative}),
       "negative words"},
      {DatabaseBytes(
           {WithText("Caf\x82 \x9B\xB0\xB1\xB2\xDB\xFF", "\xB3.ANS")}),
       "CP437 bytes in the texts"},
      {DatabaseBytes({WithText("say \"hi\"\t\\n\\x41 #x", "A\"B\\C.ANS")}),
       "quotes, tabs, backslashes and a hash in the texts"},
      {DatabaseBytes({WithText("line\r\nbreak\x1A", " LEAD.ANS")}),
       "CR, LF, Ctrl-Z and a leading blank"},
      {DatabaseBytes({WithText(std::string(30, ' '), std::string(12, ' '))}),
       "texts of blanks only"},
      {DatabaseBytes({WithText(std::string(30, '\0'), "XMAS.ANS\0\0\0\0")}),
       "texts filled with NULs instead of blanks"},
      {DatabaseBytes({WithText("trailing   ", "T.ANS  x   ")}),
       "blanks inside kept, filler blanks left out"},
      {all_ff + all_ff, "every byte 0xFF: count -1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.database, RoundTrip(c.database));
  }
}

TEST(DbTextTest, RoundTripOfRandomGarbage) {
  std::mt19937 engine(1993);
  for (int n = 0; n < 300; ++n) {
    std::string data(engine() % 400, '\0');
    for (char& c : data) c = static_cast<char>(engine());
    // Half of the files get a plausible count so that "*" is exercised.
    if (n % 2 == 0 && data.size() >= 50) {
      data[48] = static_cast<char>(data.size() / 56);
      data[49] = 0;
    }
    SCOPED_TRACE(n);
    ASSERT_EQ(data, RoundTrip(data));
  }
}

TEST(DbTextTest, ExportIsReadable) {
  std::string db = DatabaseBytes(
      {MakeRecord("Default", "DEF.ANS", 4),
       MakeRecord("Thanksgiving", "TURKEY.ANS", 2, 11, 7, 4, 1, 1)});
  EXPECT_THAT(ExportText(Bytes(db)),
              HasSubstr(std::string(kTextHeader) +
                        "\n\"Default\"\t\"DEF.ANS\"\t0\t4\t*\t0\t0\t0\t0\n"
                        "\"Thanksgiving\"\t\"TURKEY.ANS\"\t1\t2\t11\t7\t4\t1\t0"
                        "\n"));
  // A count that disagrees with the file is written as the number it is.
  EXPECT_THAT(ExportText(Bytes(DatabaseBytes({MakeRecord("D", "D", 4)}, 3))),
              HasSubstr("\"D\"\t\"D\"\t0\t4\t3\t"));
  EXPECT_THAT(ExportText(Bytes("ABC")), HasSubstr("\n@tail\t\"ABC\"\n"));
}

TEST(DbTextTest, ImportSyntax) {
  struct Case {
    std::string text;
    std::string database;
    const char* why;
  } cases[] = {
      {"\"Default\" DEF.ANS 0 4\n\"Xmas\" XMAS.ANS 0 1 12 25\n",
       DatabaseBytes({MakeRecord("Default", "DEF.ANS", 4),
                      MakeRecord("Xmas", "XMAS.ANS", 1, 12, 25)}),
       "bare words, missing trailing words are 0, record 1's count set"},
      {"# comment\r\n\r\n  \"D\"\t\"D.ANS\"\t0\t4\t*  # why\r\n",
       DatabaseBytes({MakeRecord("D", "D.ANS", 4)}),
       "CR LF lines, comments, blank lines, a comment after the fields"},
      {"D D.ANS 0 4 7\n", DatabaseBytes({MakeRecord("D", "D.ANS", 4)}, 7),
       "an explicit count in record 1's month stays"},
      {"D D.ANS +1 4 * 0 -0 0 -32768\n",
       [] {
         HolidayRecord r = MakeRecord("D", "D.ANS", 4, 0, 0, 0, 0, 1);
         r.reserved = -32768;
         return DatabaseBytes({r});
       }(),
       "signs and the reserved word"},
      {"\"\\x41\\x62\\\"\\\\\" \"\xB0.ANS\" 0 4\n",
       DatabaseBytes({MakeRecord("Ab\"\\", "\xB0.ANS", 4)}),
       "escapes; raw CP437 bytes taken as they are"},
      {"", "", "no records: an empty file"},
      {"@tail \"xyz\"\n", "xyz", "a tail alone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ImportResult r = ImportText(c.text, "T");
    EXPECT_THAT(r.errors, ElementsAre());
    EXPECT_EQ(c.database, std::string(r.bytes.begin(), r.bytes.end()));
  }
}

TEST(DbTextTest, ImportErrorsNameTheLine) {
  const std::string ok = "\"Default\" DEF.ANS 0 4\n";
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {ok + "# c\n\"X\" X.ANS 0 1 1x 25\n",
       "DAYVEX.TXT:3: month is not a number: \"1x\""},
      {ok + "X X.ANS 0 1 12 40000\n",
       "DAYVEX.TXT:2: day is out of range -32768 to 32767: \"40000\""},
      {ok + "X X.ANS 0 1 12 \"25\"\n",
       "DAYVEX.TXT:2: day is not a number: \"25\""},
      {ok + "X X.ANS 0 - 12 25\n",
       "DAYVEX.TXT:2: rule type is not a number: \"-\""},
      {ok + "\"" + std::string(31, 'n') + "\" X.ANS 0 1\n",
       "DAYVEX.TXT:2: name is 31 bytes long; its field holds 30"},
      {ok + "X ABCDEFGH.ANSI 0 1\n",
       "DAYVEX.TXT:2: screen file is 13 bytes long; its field holds 12"},
      {ok + "\"X X.ANS 0 1\n",
       "DAYVEX.TXT:2: missing closing double quote in field 1"},
      {ok + "\"X\"X.ANS 0 1\n",
       "DAYVEX.TXT:2: a blank or tab must follow the closing double quote of "
       "field 1"},
      {ok + "\"a\\qb\" X.ANS 0 1\n",
       "DAYVEX.TXT:2: bad escape \"\\q\" (write \\\", \\\\ or \\x and two hex "
       "digits)"},
      {ok + "\"a\\x4\" X.ANS 0 1\n",
       "DAYVEX.TXT:2: bad escape \"\\x4\"\" (write \\\", \\\\ or \\x and two "
       "hex digits)"},
      {ok + "a\"b X.ANS 0 1\n",
       "DAYVEX.TXT:2: field 1 holds a double quote or backslash: put it in "
       "double quotes and escape it"},
      {ok + "X X.ANS 0\n",
       "DAYVEX.TXT:2: expected 4 to 9 fields (name, screen file, off, rule "
       "type, month, day, param1, param2, reserved), found 3"},
      {ok + "X X.ANS 0 1 2 3 4 5 6 7\n",
       "DAYVEX.TXT:2: expected 4 to 9 fields (name, screen file, off, rule "
       "type, month, day, param1, param2, reserved), found 10"},
      {ok + "X X.ANS 0 1 *\n",
       "DAYVEX.TXT:2: \"*\" (the record count) belongs in record 1's month "
       "only"},
      {ok + "@tail \"" + std::string(56, 'x') + "\"\n",
       "DAYVEX.TXT:2: @tail holds 56 bytes; a partial record has 1 to 55"},
      {ok + "@tail x\nX X.ANS 0 1\n",
       "DAYVEX.TXT:3: nothing may follow the @tail line"},
      {ok + "@count 3\n",
       "DAYVEX.TXT:2: unknown directive \"@count\" (the only one is @tail)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ImportResult r = ImportText(c.text, "DAYVEX.TXT");
    EXPECT_THAT(r.errors, ElementsAre(c.error));
    EXPECT_TRUE(r.bytes.empty());
  }
}

TEST(DbTextTest, ImportStopsAfterTwentyErrors) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += "X X.ANS 0 1 1x\n";
  ImportResult r = ImportText(text, "T");
  ASSERT_EQ(kMaxImportErrors + 1, r.errors.size());
  EXPECT_EQ("T: too many errors; stopped", r.errors.back());
}

// The rule types from 5 on: sound words come and go as numbers; words that
// make no date are refused on import unless marked "!", and export marks
// them, so that every file still comes back byte for byte.
TEST(DbTextTest, RuleTypesFromFiveOn) {
  HolidayRecord easter_monday = MakeRecord("Easter Monday", "EASTER.ANS", 5);
  easter_monday.param1 = 1;
  HolidayRecord victoria = MakeRecord("Victoria Day", "V.ANS", 7, 5, 25, 4, 1);
  victoria.reserved = -3;
  HolidayRecord faulty = MakeRecord("Bad", "B.ANS", 10, 9, 31);
  HolidayRecord header = MakeRecord("Default", "DEF.ANS", 4);
  const std::string db =
      DatabaseBytes({header, easter_monday, victoria, faulty});
  const std::string text = ExportText(Bytes(db));
  EXPECT_THAT(text, HasSubstr("\"Easter Monday\"\t\"EASTER.ANS\"\t0\t5\t0\t0\t1"
                              "\t0\t0\n"));
  EXPECT_THAT(text, HasSubstr("\"Victoria Day\"\t\"V.ANS\"\t0\t7\t5\t25\t4\t1"
                              "\t-3\n"));
  EXPECT_THAT(text, HasSubstr("\"Bad\"\t\"B.ANS\"\t0\t!10\t9\t31\t0\t0\t0\n"));
  // The comment lines are comments to the import.
  ImportResult commented =
      ImportText(std::string(kRuleTypesComment) + text, "T");
  EXPECT_EQ(db, std::string(commented.bytes.begin(), commented.bytes.end()));

  struct Case {
    const char* line;
    const char* error;
  } cases[] = {
      {"E E.ANS 0 5 3 0 1",
       "T:2: rule type 5: month is 3; this rule type does not use it and it "
       "must be 0 (write the rule type as !5 to keep such words as they "
       "are)"},
      {"V V.ANS 0 7 2 30 4 1",
       "T:2: rule type 7: day is 30; it must be 1 to 29 (write the rule type "
       "as !7 to keep such words as they are)"},
      {"V V.ANS 0 7 5 25 4 0",
       "T:2: rule type 7: param2 (1 before, 2 on or before, 3 after, 4 on or "
       "after) is 0; it must be 1 to 4 (write the rule type as !7 to keep "
       "such words as they are)"},
      {"H H.ANS 0 9 14 1",
       "T:2: rule type 9: month (1 Nisan .. 12 Adar, 13 Adar I) is 14; it "
       "must be 1 to 13 (write the rule type as !9 to keep such words as "
       "they are)"},
      {"C C.ANS 0 11 1 1 0 2",
       "T:2: rule type 11: param2 (1 for the leap month, else 0) is 2; it "
       "must be 0 to 1 (write the rule type as !11 to keep such words as "
       "they are)"},
      {"X X.ANS 0 !4 1 1",
       "T:2: \"!\" keeps the words of rule types 5 to 15 unchecked; it cannot "
       "stand before \"4\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ImportResult r = ImportText(std::string("D D.ANS 0 4\n") + c.line, "T");
    EXPECT_THAT(r.errors, ElementsAre(c.error));
  }
  // Sound words of every kind import; "!" takes any words.
  ImportResult sound = ImportText(
      "D D.ANS 0 4\nA A 0 6 0 0 -2\nB B 0 8 12 25\nC C 0 9 12 14\n"
      "E E 0 10 10 1\nF F 0 11 2 1 0 1\nG G 0 !11 0 99 0 7 7\n",
      "T");
  EXPECT_THAT(sound.errors, ElementsAre());
  EXPECT_EQ(7, sound.record_count);
}

}  // namespace
}  // namespace dayvex
