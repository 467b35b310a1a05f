// End-to-end tests of dayvex -LIST: a small board listed to a printer file,
// to a pipe and to a stand-in print spooler, compared with fixtures byte
// for byte, and odd databases that must list without a crash.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "e2e/e2e_test.h"
#include "e2e/run_binary.h"
#include "testing/test_support.h"

namespace dayvex::e2e {
namespace {

// The listing's date: Thanksgiving 1997.
constexpr const char* kDate = "1997-11-27";

// These are thirteen CRLF lines, seven keys and six blank ones. dayvex reads the first 13 lines
// and stops with status 62 on a shorter file, so a key added here should take the place of a blank
// line.
const char kIni[] =
    "SOURCEPATH=C:\\SCREENS\r\nTARGETPATH=C:\\BBS\\DISPLAY\r\n"
    "TARGETFILE1=HOLIDAY\r\nANSI=ans\r\nASCII=asc\r\nSEQUENCE=0\r\n"
    "LAST=0\r\n\r\n\r\n\r\n\r\n\r\n\r\n";

// Row order matters: a record's position is the number the listing shows, counted from 0 at the
// default screen, so Valentine's Day is 2. Inserting, moving or renaming a row changes the
// fixtures and the row that PrintSpooler looks for.
std::vector<HolidayRecord> SmallBoard() {
  return {
      MakeRecord("Default screen", "DEFAULT.ANS", 4),
      MakeRecord("New Year's Day", "NEWYEAR.ANS", 1, 1, 1),
      MakeRecord("Valentine's Day", "VALENTIN.ANS", 1, 2, 14),
      MakeRecord("st. Patrick's Day", "PATRICK.ANS", 1, 3, 17),
      MakeRecord("Mardi Gras", "MARDI.ANS", 3),
      MakeRecord("Ash Wednesday", "ASH.ANS", 3),
      MakeRecord("Palm Sunday", "PALM.ANS", 3),
      MakeRecord("Passover", "PASSOVER.ANS", 3),
      MakeRecord("Memorial Day", "MEMORIAL.ANS", 2, 5, 4, 5),
      MakeRecord("Independence Day", "JULY4.ANS", 1, 7, 4),
      MakeRecord("Labor Day", "LABOR.ANS", 2, 9, 4, 1),
      MakeRecord("Halloween", "HALLOWEN.ANS", 1, 10, 31),
      MakeRecord("Thanksgiving", "TURKEY.ANS", 2, 11, 7, 4),
      MakeRecord("Day after Thanksgiving", "SHOPPING.ANS", 2, 11, 7, 4, 1, 1),
      MakeRecord("Christmas Eve", "XMASEVE.ANS", 1, 12, 24),
      MakeRecord("Christmas", "XMAS.ANS", 1, 12, 25),
      MakeRecord("CHRISTMAS (loud)", "XMAS2.ANS", 1, 12, 25, 0, 0, 1),
      MakeRecord("New Year's Eve", "NYEVE.ANS", 1, 12, 31),
  };
}

// Writes the two files alone. The folders that the settings name are not made, and a listing still
// ends with status 0.
void WriteBoard(const std::filesystem::path& dir, const std::string& database) {
  WriteFile(dir / "DAYVEX.INI", kIni);
  WriteFile(dir / "DAYVEX.DAT", database);
}

std::filesystem::path Fixture(const std::string& name) {
  return SourceDir() / "tests" / "data" / "listing" / name;
}

// Compares with a fixture; DAYVEX_UPDATE_FIXTURES=1 rewrites it instead.
void ExpectFixture(const std::string& name, const std::string& actual) {
  // Only the presence of the variable counts, so an empty value or 0 also rewrites. The comparison
  // below still runs afterwards.
  if (std::getenv("DAYVEX_UPDATE_FIXTURES") != nullptr) {
    WriteFile(Fixture(name), actual);
  }
  std::string expected = ReadFile(Fixture(name));
  // An empty fixture counts as missing, so a run that printed nothing cannot pass, even while
  // rewriting. The assertion leaves this helper only; the calling test goes on.
  ASSERT_FALSE(expected.empty()) << "missing fixture " << name;
  EXPECT_EQ(expected, actual) << "differs from " << Fixture(name);
}

// A board in a temporary folder of its own. Several List calls on one object share that folder,
// which lasts as long as the object.
struct Board {
  ScopedTempDir dir;
  explicit Board(const std::string& database = DatabaseBytes(SmallBoard())) {
    WriteBoard(dir.path(), database);
  }
  // `input` is the whole of standard input, one answer per line: first the order (1 by date, 2 by
  // name, 3 table order), then whether to print. "1\ny\n" lists by date to the printer.
  RunResult List(const std::string& input,
                 std::map<std::string, std::string> env = {},
                 std::vector<std::string> args = {"-LIST"}) {
    RunOptions options;
    options.cwd = dir.path();
    options.args = std::move(args);
    options.input = input;
    options.env = std::move(env);
    // Holidays that move from year to year need a fixed date, or the fixtures would match in one
    // year and fail in the next.
    options.date = kDate;
    return RunBinary(options);
  }
};

TEST(ListingE2E, ByDateToPrinterFile) {
  Board board;
  std::filesystem::path paper = board.dir.path() / "paper.prn";
  RunResult run = board.List("1\ny\n", {{"DAYVEX_PRINTER", paper.string()}});
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_EQ("", run.err);
  ExpectFixture("by_date_printer.prn", ReadFile(paper));
  ExpectFixture("by_date_printer.txt", run.out);
}

TEST(ListingE2E, ByNameToPipe) {
  Board board;
  // The option is taken in lower case and with a further argument behind it.
  RunResult run = board.List("2\nn\n", {}, {"-list", "extra words"});
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_EQ("", run.err);
  ExpectFixture("by_name_pipe.txt", run.out);
}

TEST(ListingE2E, RedoFromStartAndEndOfInput) {
  Board board;
  // Two fields (1,2) and text after a closing quote are asked again, while a quoted 3 with blanks
  // around it is taken. After no,thanks the input ends, which counts as an empty answer.
  RunResult run = board.List("1,2\n\"1\"x\n  \"3\"  \nno,thanks\n");
  EXPECT_EQ(0, run.status) << run.err;
  ExpectFixture("redo_pipe.txt", run.out);
  // Without any input every answer is empty: table order on the screen.
  RunResult silent = board.List("");
  EXPECT_EQ(0, silent.status) << silent.err;
  EXPECT_NE(std::string::npos, silent.out.find("SEND TO PRINTER?? \n"));
  // The prompts differ between the two runs, so only the text from the heading on is compared.
  EXPECT_EQ(run.out.substr(run.out.find(" v = On")),
            silent.out.substr(silent.out.find(" v = On")));
}

TEST(ListingE2E, PrintSpooler) {
  Board board;
  ScopedTempDir bin;
  WriteFile(bin.path() / "lp",
            "#!/bin/sh\ncat > '" + (bin.path() / "job").string() + "'\n");
  chmod((bin.path() / "lp").c_str(), 0755);
  std::string path = bin.path().string() + ":/usr/bin:/bin";
  RunResult run =
      board.List("3\ny\n", {{"DAYVEX_PRINTER", ""}, {"PATH", path}});
  EXPECT_EQ(0, run.status) << run.err;
  std::string job = ReadFile(bin.path() / "job");
  // Plain ASCII, which every queue's filters take: the check mark is "v".
  EXPECT_EQ(0u, job.find("\r\n\r\n\r\n\r\n v=On    #     Date  Holiday Name"));
  EXPECT_NE(std::string::npos,
            job.find("\r\n v  2         02/14         Valentine's Day"));
  // The form feed at the end ejects the last page.
  EXPECT_EQ('\f', job.back());

  // Without lp the run ends through the error trap.
  RunResult none = board.List(
      "3\ny\n", {{"DAYVEX_PRINTER", ""}, {"PATH", board.dir.path().string()}});
  EXPECT_EQ(68, none.status);
  EXPECT_NE(std::string::npos,
            none.err.find("LPT1: no print spooler (lp) found; set "
                          "DAYVEX_PRINTER to a printer device or file"));
  EXPECT_NE(std::string::npos, none.err.find("Error!!!!"));
}

TEST(ListingE2E, PrinterThatCannotBeOpened) {
  Board board;
  // A capital Y is a yes as well: the run gets as far as opening the printer file.
  RunResult run = board.List(
      "1\nY\n",
      {{"DAYVEX_PRINTER", (board.dir.path() / "no" / "lpt1").string()}});
  EXPECT_EQ(76, run.status);  // path not found: the directory is missing
  EXPECT_NE(std::string::npos, run.err.find("Error!!!!"));
}

// Rule values outside their ranges, and a database of 32767 records, list
// in every order without a crash.
TEST(ListingE2E, OddDatabasesList) {
  // -32768 is the lowest 16-bit value, where negating or subtracting would overflow.
  std::vector<HolidayRecord> odd = {
      MakeRecord("Header", "DEFAULT.ANS", 4),
      MakeRecord("Month 13", "A.ANS", 1, 13, 45),
      MakeRecord("Far back", "B.ANS", 1, 3, 1, -200),
      MakeRecord("Far ahead", "C.ANS", 1, 12, 1, 32000),
      MakeRecord("Month 0", "D.ANS", 1, 0, 0),
      MakeRecord("Weekday 9", "E.ANS", 2, 5, 9, 2),
      MakeRecord("Ordinal 7", "F.ANS", 2, 5, 2, 7),
      MakeRecord("Month -4 weekday", "G.ANS", 2, -4, 1, 1),
      MakeRecord("Rule 99", "H.ANS", 99, 1, 1),
      MakeRecord(std::string("\x00\x1b[2J\xff", 5), "I.ANS", 1, -32768, -32768,
                 -32768, 0, -32768),
  };
  std::vector<HolidayRecord> big = {MakeRecord("Header", "DEFAULT.ANS", 4)};
  // With the header, k from 1 to 32766 makes 32767 records, the highest signed 16-bit number.
  for (int k = 1; k < 32767; ++k) {
    // Names repeat every 500 records, so sorting meets many ties. Months stay in 1 to 12 and days
    // in 1 to 28, valid in every month: k = 12 gives month 1, day 13.
    big.push_back(MakeRecord("Holiday " + std::to_string(k % 500), "X.ANS", 1,
                             static_cast<int16_t>(1 + k % 12),
                             static_cast<int16_t>(1 + k % 28)));
  }
  for (const auto& database : {DatabaseBytes(odd), DatabaseBytes(big)}) {
    Board board(database);
    for (const char* input : {"1\nn\n", "2\ny\n", "3\nn\n"}) {
      RunResult run = board.List(input);
      EXPECT_EQ(0, run.status) << input << run.err;
      EXPECT_EQ("", run.err);
      // Row 1 on the screen or echoed from the printer.
      EXPECT_NE(std::string::npos,
                run.out.find(" 1 ", run.out.find("SEND TO PRINTER??")))
          << input;
    }
  }
}

}  // namespace
}  // namespace dayvex::e2e
