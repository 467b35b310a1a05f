// The real dayvex-db: export and import round trips of real files, check and
// its exit statuses, a year's dates, a preview that changes nothing and
// agrees with a real run, usage errors, and the manual pages under groff.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e/e2e_test.h"
#include "e2e/run_binary.h"
#include "testing/test_support.h"
#include "version/version.h"

namespace dayvex::e2e {
namespace {

using ::testing::StartsWith;

const fs::path kData = SourceDir() / "tests" / "data" / "dbtool";

RunResult Db(const fs::path& cwd, std::vector<std::string> args,
             std::map<std::string, std::string> env = {}) {
  RunOptions options;
  options.program = DbToolBinary();
  options.cwd = cwd;
  options.args = std::move(args);
  options.env = std::move(env);
  return RunBinary(options);
}

// Every file under `dir` with its bytes and modification time.
std::map<std::string, std::pair<std::string, fs::file_time_type>> Snapshot(
    const fs::path& dir) {
  std::map<std::string, std::pair<std::string, fs::file_time_type>> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    std::string name = fs::relative(entry.path(), dir).string();
    if (entry.is_directory()) {
      files[name + "/"] = {"", entry.last_write_time()};
    } else {
      files[name] = {ReadFile(entry.path()), entry.last_write_time()};
    }
  }
  return files;
}

TEST(DbToolTest, ExportImportRoundTripIsByteExact) {
  ScopedTempDir dir;
  // The demo database, and a hostile one: CP437 and quotes in names,
  // negative words, a count that disagrees, a truncated last record.
  HolidayRecord odd = MakeRecord("Caf\x82 \"\xB0\"\t", "\xDB.ANS", -3, -32768,
                                 32767, -1, -2, -4);
  odd.reserved = -5;
  std::string hostile = DatabaseBytes({MakeRecord("D", "D.ANS", 4), odd}, 9) +
                        std::string("\x01\x02\0tail", 7);
  WriteFile(dir.path() / "HOSTILE.DAT", hostile);
  MakeDemoBoard(dir.path());
  for (const char* name : {"DAYVEX.DAT", "HOSTILE.DAT"}) {
    SCOPED_TRACE(name);
    RunResult exported = Db(dir.path(), {"export", name, "OUT.TXT"});
    ASSERT_EQ(0, exported.status) << exported.err;
    RunResult imported = Db(dir.path(), {"import", "OUT.TXT", "BACK.DAT"});
    ASSERT_EQ(0, imported.status) << imported.err;
    EXPECT_EQ(ReadFile(dir.path() / name), ReadFile(dir.path() / "BACK.DAT"));
    // Without OUT the text goes to standard output, the same text.
    EXPECT_EQ(ReadFile(dir.path() / "OUT.TXT"),
              Db(dir.path(), {"export", name}).out);
  }
  // The fixture is in export's own form: import then export gives it back.
  ASSERT_EQ(0,
            Db(dir.path(), {"import", (kData / "odd.txt").string(), "ODD.DAT"})
                .status);
  EXPECT_EQ(ReadFile(kData / "odd.txt"),
            Db(dir.path(), {"export", "ODD.DAT"}).out);
}

TEST(DbToolTest, ImportErrorsNameTheLineAndWriteNothing) {
  ScopedTempDir dir;
  WriteFile(dir.path() / "DAYVEX.TXT",
            "# holidays\n\"Default\" DEF.ANS 0 4\n\"Xmas\" XMAS.ANS 0 1 1x 25\n"
            "\"" +
                std::string(31, 'N') + "\" X.ANS 0 1 1 1\n");
  WriteFile(dir.path() / "DAYVEX.DAT", "old");
  RunResult r = Db(dir.path(), {"import", "DAYVEX.TXT", "DAYVEX.DAT"});
  EXPECT_EQ(2, r.status);
  EXPECT_EQ(
      "DAYVEX.TXT:3: month is not a number: \"1x\"\n"
      "DAYVEX.TXT:4: name is 31 bytes long; its field holds 30\n"
      "dayvex-db: DAYVEX.DAT not written\n",
      r.err);
  EXPECT_EQ("old", ReadFile(dir.path() / "DAYVEX.DAT"));
}

TEST(DbToolTest, CheckExplainsAndSetsTheExitStatus) {
  ScopedTempDir dir;
  MakeDemoBoard(dir.path());
  RunResult demo = Db(dir.path(), {"check", "DAYVEX.DAT", "DAYVEX.INI"});
  EXPECT_EQ(0, demo.status) << demo.out;
  EXPECT_THAT(demo.out, HasSubstr("record 74: every Friday the 13th [Friday "
                                  "the 13th; FRIDAY13.ASC]\n"));
  EXPECT_THAT(demo.out, HasSubstr("record 17: movable feast column 7: Easter "
                                  "Sunday [Easter Sunday; EASTER.ANS]\n"));
  EXPECT_THAT(demo.out, HasSubstr("\n0 errors, 0 warnings\n"));

  // A screen gone from the board is a warning for each record using it.
  fs::remove(dir.path() / "SCREENS" / "TURKEY.ANS");
  RunResult missing = Db(dir.path(), {"check", "DAYVEX.DAT", "DAYVEX.INI"});
  EXPECT_EQ(1, missing.status);
  EXPECT_THAT(missing.out,
              HasSubstr("record 35: warning: TURKEY.ANS is not in SCREENS\\: "
                        "dayvex stops with error 253 on its day\n"));

  WriteFile(dir.path() / "DAYVEX.DAT", ReadFile(kData / "odd.txt"));
  ASSERT_EQ(0, Db(dir.path(), {"import", "DAYVEX.DAT", "DAYVEX.DAT"}).status);
  RunResult odd =
      Db(dir.path(), {"check", "DAYVEX.DAT"}, {{"LANG", "C.UTF-8"}});
  EXPECT_EQ(1, odd.status);
  EXPECT_EQ(ReadFile(kData / "odd.check"), odd.out);

  WriteFile(dir.path() / "SHORT.INI", "TARGETFILE1=X\r\n");
  RunResult short_ini = Db(dir.path(), {"check", "DAYVEX.DAT", "SHORT.INI"});
  EXPECT_EQ(2, short_ini.status);
  EXPECT_THAT(short_ini.out, HasSubstr("SHORT.INI: error: has fewer than 13 "
                                       "lines: dayvex stops with error 62\n"));

  WriteFile(dir.path() / "EMPTY.DAT", "");
  EXPECT_EQ(2, Db(dir.path(), {"check", "EMPTY.DAT"}).status);
  RunResult absent = Db(dir.path(), {"check", "NONE.DAT"});
  EXPECT_EQ(2, absent.status);
  EXPECT_EQ("dayvex-db: NONE.DAT: No such file or directory\n", absent.err);
}

// Screen names with high and control bytes reach the check's warnings as
// the console shows text: UTF-8 in a UTF-8 locale, plain ASCII outside one.
TEST(DbToolTest, CheckShowsScreenNamesAsTheConsoleDoes) {
  ScopedTempDir dir;
  MakeDemoBoard(dir.path());
  WriteFile(dir.path() / "HIGH.TXT",
            "\"Default\" DEFAULT.ANS 0 4 *\n"
            "\"Cafe\" \"CAF\\x82.ANS\" 0 1 12 25\n"
            "\"Smile\" \"A\\x01.ANS\" 0 1 12 26\n");
  ASSERT_EQ(0, Db(dir.path(), {"import", "HIGH.TXT", "HIGH.DAT"}).status);
  for (const char* lang : {"C", "C.UTF-8"}) {
    SCOPED_TRACE(lang);
    const bool utf8 = std::string(lang) == "C.UTF-8";
    RunResult r =
        Db(dir.path(), {"check", "HIGH.DAT", "DAYVEX.INI"}, {{"LANG", lang}});
    EXPECT_EQ(1, r.status) << r.out;
    EXPECT_THAT(r.out, HasSubstr(utf8 ? "CAF\u00e9.ANS is not in SCREENS"
                                      : "CAFe.ANS is not in SCREENS"));
    EXPECT_THAT(r.out, HasSubstr(utf8 ? "screen file \"A\u263a.ANS\""
                                      : "screen file \"A?.ANS\""));
    if (!utf8) {
      EXPECT_TRUE(std::all_of(r.out.begin(), r.out.end(), [](char c) {
        return c == '\n' || (c >= 0x20 && c < 0x7f);
      })) << r.out;
    }
  }
}

TEST(DbToolTest, DatesOfAYearInDateOrder) {
  ScopedTempDir dir;
  MakeDemoBoard(dir.path());
  RunResult r = Db(dir.path(), {"dates", "DAYVEX.DAT", "2027"});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_THAT(r.out, StartsWith("Holidays of DAYVEX.DAT in 2027: "));
  EXPECT_THAT(r.out, HasSubstr("\n2027-03-28  Sunday     Easter Sunday"));
  EXPECT_THAT(r.out, HasSubstr("\n2027-11-25  Thursday   Thanksgiving"));
  EXPECT_THAT(r.out, HasSubstr("\n2027-08-13  Friday     Friday the 13th"));
  EXPECT_THAT(r.out, HasSubstr("Day after Thanksgiving          TURKEY.ANS  "
                               "(off)\n"));
  // Sorted: every dated line's date is at least the one before.
  std::string previous;
  for (std::size_t at = r.out.find('\n'); at + 1 < r.out.size();
       at = r.out.find('\n', at + 1)) {
    std::string date = r.out.substr(at + 1, 10);
    EXPECT_LE(previous, date);
    previous = date;
  }
  EXPECT_EQ(64, Db(dir.path(), {"dates", "DAYVEX.DAT", "20x7"}).status);
}

TEST(DbToolTest, PreviewChangesNothingAndAgreesWithARun) {
  ScopedTempDir dir;
  MakeDemoBoard(dir.path());
  WriteFile(dir.path() / "DISPLAY" / "welcome.ans", "yesterday's screen");
  // An empty screen file counts as missing; neither a run nor a preview
  // deletes it.
  WriteFile(dir.path() / "SCREENS" / "WELCOME2.ANS", "");
  auto before = Snapshot(dir.path());

  RunResult christmas = Db(dir.path(), {"preview", "2026-12-25"});
  EXPECT_EQ(0, christmas.status) << christmas.out << christmas.err;
  EXPECT_THAT(
      christmas.out,
      HasSubstr("Target 1 WELCOME: Christmas Day (XMAS.ANS)\n"
                "Target 2 NEWS: no screen today, no display file\n"
                "The run would:\n"
                "  DEL DISPLAY\\WELCOME.ANS\n"
                "  COPY SCREENS\\XMAS.ANS     DISPLAY\\WELCOME.ANS\n"
                "  create the empty DISPLAY\\WELCOME.ASC\n"
                "  first line of DISPLAY\\WELCOME.ANS becomes @CLS@\n"));
  // A plain day: the rotation's next screen is the empty one.
  RunResult plain = Db(dir.path(), {"preview", "2026-03-03"});
  EXPECT_EQ(1, plain.status);
  EXPECT_THAT(plain.out, HasSubstr("the run would save LAST= 3"));
  EXPECT_THAT(plain.out, HasSubstr("dayvex would stop with error 253"));
  // From elsewhere, naming the board.
  EXPECT_EQ(
      christmas.out,
      Db(SourceDir(), {"preview", "2026-12-25", dir.path().string()}).out);
  EXPECT_EQ(before, Snapshot(dir.path()));

  // dayvex itself on that date installs what the preview said.
  RunOptions run;
  run.cwd = dir.path();
  run.date = "2026-12-25";
  RunResult real = RunBinary(run);
  ASSERT_EQ(0, real.status) << real.err;
  std::string screen = ReadFile(dir.path() / "SCREENS" / "XMAS.ANS");
  EXPECT_EQ("@CLS@" + screen.substr(screen.find("\r\n")),
            ReadFile(dir.path() / "DISPLAY" / "welcome.ans"));
  EXPECT_EQ("", ReadFile(dir.path() / "DISPLAY" / "welcome.asc"));

  EXPECT_EQ(64, Db(dir.path(), {"preview", "2026-02-29"}).status);
  EXPECT_EQ(2, Db(dir.path() / "SCREENS", {"preview", "2026-12-25"}).status);
}

TEST(DbToolTest, HelpAndUsage) {
  RunResult help = Db({}, {"--help"});
  EXPECT_EQ(0, help.status);
  EXPECT_THAT(help.out, StartsWith("Usage: dayvex-db export DAYVEX.DAT [OUT]"));
  // A command's own help is its usage lines only.
  RunResult calendar = Db({}, {"calendar", "--help"});
  EXPECT_EQ(0, calendar.status);
  EXPECT_THAT(calendar.out, StartsWith("Usage: dayvex-db calendar YEAR"));
  EXPECT_EQ(std::string::npos, calendar.out.find("export"));
  EXPECT_EQ(VersionText("dayvex-db"), Db({}, {"--version"}).out);
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{}, "dayvex-db: no command given\n"},
      {{"exprot", "X"},
       "dayvex-db: unknown command \"exprot\"; did you mean "
       "\"export\"?\n"},
      {{"import", "X"}, "dayvex-db: import: wrong number of arguments\n"},
      {{"check", "A", "B", "C"},
       "dayvex-db: check: wrong number of arguments\n"},
  };
  for (const Case& c : cases) {
    RunResult r = Db({}, c.args);
    EXPECT_EQ(64, r.status);
    // The reason and one line that says where the help is, not the whole
    // usage text.
    EXPECT_EQ(c.message + std::string("Try 'dayvex-db --help'.\n"), r.err);
  }
}

TEST(DbToolTest, ManualPagesPassGroff) {
  if (!fs::exists("/usr/bin/groff")) GTEST_SKIP() << "groff is not installed";
  for (const char* page : {"dayvex.1", "dayvex-db.1", "dayvex.ini.5"}) {
    RunOptions options;
    options.program = "/usr/bin/groff";
    options.args = {"-ww", "-man", "-Tutf8", "-z",
                    (SourceDir() / "man" / page).string()};
    RunResult r = RunBinary(options);
    EXPECT_EQ(0, r.status) << page;
    EXPECT_EQ("", r.err) << page;
  }
}

// The slips a sysop makes with export and import never cost the database
// or a special file: outputs that are devices are written in place, empty
// or swapped inputs are refused unless --force.
TEST(DbToolTest, SlipsOfExportAndImportLoseNothing) {
  ScopedTempDir dir;
  MakeDemoBoard(dir.path());
  const fs::path dat = dir.path() / "DAYVEX.DAT";
  const std::string database = ReadFile(dat);
  ASSERT_EQ(0, Db(dir.path(), {"export", "DAYVEX.DAT", "DAYVEX.TXT"}).status);
  const std::string text = ReadFile(dir.path() / "DAYVEX.TXT");

  RunResult null = Db(dir.path(), {"export", "DAYVEX.DAT", "/dev/null"});
  EXPECT_EQ(0, null.status) << null.err;
  EXPECT_TRUE(fs::is_character_file("/dev/null")) << "never replaced";
  RunResult out = Db(dir.path(), {"export", "DAYVEX.DAT", "/dev/stdout"});
  EXPECT_EQ(0, out.status) << out.err;
  EXPECT_EQ(text, out.out);

  struct Case {
    std::vector<std::string> args;
    const char* why;
  } refused[] = {
      {{"export", "DAYVEX.TXT", "DAYVEX.DAT"},
       "the arguments in import's order"},
      {{"export", "DAYVEX.DAT", "DAYVEX.DAT"}, "the output is the input"},
      {{"import", "-", "DAYVEX.DAT"}, "an empty standard input"},
      {{"import", "EMPTY.TXT", "DAYVEX.DAT"}, "a text without records"},
  };
  WriteFile(dir.path() / "EMPTY.TXT", "# nothing here\n");
  for (const Case& c : refused) {
    SCOPED_TRACE(c.why);
    RunResult r = Db(dir.path(), c.args);
    EXPECT_EQ(2, r.status) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("--force")) << r.err;
    EXPECT_EQ(database, ReadFile(dat));
  }
  std::vector<std::string> forced = refused[3].args;
  forced.push_back("--force");
  EXPECT_EQ(0, Db(dir.path(), forced).status);
  EXPECT_EQ("", ReadFile(dat)) << "--force writes what it was told to";

  // A linked DAYVEX.DAT stays a link; its target gets the import.
  fs::rename(dat, dir.path() / "real.dat");
  fs::create_symlink("real.dat", dat);
  EXPECT_EQ(0, Db(dir.path(), {"import", "DAYVEX.TXT", "DAYVEX.DAT"}).status);
  EXPECT_TRUE(fs::is_symlink(dat));
  EXPECT_EQ(database, ReadFile(dir.path() / "real.dat"));
}

TEST(DbToolTest, PreviewDrawsTheDisplayFilesItWouldInstall) {
  ScopedTempDir dir;
  MakeDemoBoard(dir.path());
  fs::create_directory(dir.path() / "pictures");
  const auto before = Snapshot(dir.path());
  RunResult r = Db(dir.path(), {"preview", "2026-12-25", "--png", "pictures"});
  EXPECT_EQ(0, r.status) << r.err;
  const std::string png = ReadFile(dir.path() / "pictures" / "WELCOME.ANS.png");
  EXPECT_EQ(0u, png.rfind("\x89PNG\r\n\x1a\n", 0)) << r.out;
  auto after = Snapshot(dir.path());
  after.erase("pictures/WELCOME.ANS.png");
  after.erase("pictures/");
  auto board = before;
  board.erase("pictures/");
  EXPECT_EQ(board, after) << "only the pictures were written";
}

}  // namespace
}  // namespace dayvex::e2e
