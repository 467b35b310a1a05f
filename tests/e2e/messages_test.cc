// The real binary's messages as a sysop meets them: each error says first,
// in one line, which file or folder (in full) and what to do, above the
// design's own lines; dayvex-db preview and check say the same line; a
// good run's log line names the display files as they are on disk; and the
// clear-screen lines come only where a clear line is written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_test.h"
#include "e2e/run_binary.h"
#include "testing/test_support.h"
#include "testing/zip_test_support.h"

namespace dayvex::e2e {
namespace {

constexpr const char* kChristmas = "2026-12-25";

const std::vector<std::string> kIniLines = {
    "SOURCEPATH=Screens", "TARGETPATH=DISPLAY", "TARGETFILE1=LOGON", "ANSI=ANS",
    "ASCII=ASC"};

std::string Ini(std::vector<std::string> extra = {}) {
  std::vector<std::string> lines = kIniLines;
  lines.insert(lines.end(), extra.begin(), extra.end());
  return dayvex::testing::IniText(std::move(lines));
}

std::string Dat(const std::string& screen) {
  return DatabaseBytes({MakeRecord("Default", "DEFAULT.ANS", 4),
                        MakeRecord("Christmas", screen, 1, 12, 25)});
}

// A board folder: DAYVEX.INI, DAYVEX.DAT naming DEF2.ANS for Christmas,
// the folder Screens and the display folder.
struct Board {
  ScopedTempDir dir;
  fs::path path = fs::canonical(dir.path());

  explicit Board(const std::string& ini = Ini()) {
    fs::create_directory(path / "Screens");
    fs::create_directory(path / "display");
    WriteFile(path / "DAYVEX.INI", ini);
    WriteFile(path / "DAYVEX.DAT", Dat("DEF2.ANS"));
  }

  RunResult Run(std::vector<std::string> args = {},
                const std::string& program = DAYVEX_BINARY) const {
    RunOptions options;
    options.cwd = path;
    options.args = std::move(args);
    options.date = kChristmas;
    options.program = program;
    return RunBinary(options);
  }
  RunResult Db(std::vector<std::string> args) const {
    return Run(std::move(args), DbToolBinary());
  }
};

std::string FirstLine(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

std::string TrapTail(int number) {
  return "Error!!!!\n " + std::to_string(number) + " \n::\n";
}

TEST(MessagesE2eTest, NoDayvexIniNamesWhereItLookedAndTheBoardOption) {
  ScopedTempDir dir;
  const fs::path here = fs::canonical(dir.path());
  fs::create_directory(here / "board");
  const std::string no_ini = "DayVex.ini does not exist.\n" + TrapTail(255);
  const std::string hint =
      "/DAYVEX.INI: missing or empty (run dayvex in the board folder, or "
      "give --board DIR)\n";
  RunOptions options;
  options.cwd = here;
  options.date = kChristmas;
  RunResult r = RunBinary(options);
  EXPECT_EQ(255, r.status);
  EXPECT_EQ("dayvex: " + here.string() + hint + no_ini, r.err);

  // A relative --board is named in full.
  options.args = {"--board", "board"};
  r = RunBinary(options);
  EXPECT_EQ(255, r.status);
  EXPECT_EQ("dayvex: " + (here / "board").string() + hint + no_ini, r.err);

  // A board folder that does not exist: the one line, then the design's.
  options.args = {"--board", "nowhere"};
  r = RunBinary(options);
  EXPECT_EQ(76, r.status);
  EXPECT_EQ("dayvex: " + (here / "nowhere").string() +
                ": no such board folder (give --board the folder that holds "
                "DAYVEX.INI and DAYVEX.DAT)\n" +
                TrapTail(76),
            r.err);

  // The preview of the board says the run's line under its own.
  options.program = DbToolBinary();
  options.args = {"preview", kChristmas, "board"};
  r = RunBinary(options);
  EXPECT_NE(0, r.status);
  EXPECT_THAT(r.err, HasSubstr("\ndayvex: " + (here / "board").string() + hint))
      << r.err;
}

// The run stops with 253 for the missing default screen DEF2.ANS, its
// first line `added`, and the preview and the check say the same line.
void ExpectMissingDefault(Board& b, const std::string& added) {
  RunResult r = b.Run();
  EXPECT_EQ(253, r.status);
  EXPECT_EQ(added + "\nYour source file DEF2.ANS     does not exist.\n" +
                TrapTail(253),
            r.err);
  EXPECT_THAT(b.Db({"preview", kChristmas}).out,
              HasSubstr("\n  " + added + "\n"));
  EXPECT_THAT(b.Db({"check"}).out, HasSubstr("\n  " + added + "\n"));
}

TEST(MessagesE2eTest, AMissingScreenNamesTheFolderOrArchiveSearched) {
  {
    SCOPED_TRACE("the source folder");
    Board b;
    const std::string added = "dayvex: " + (b.path / "Screens").string() +
                              ": no screen file DEF2.ANS in this folder (put "
                              "the screen file there, or name another in "
                              "DAYVEX.DAT with dayvex-db export and import)";
    ExpectMissingDefault(b, added);
  }
  {
    SCOPED_TRACE("the archive and the folder");
    Board b(Ini({"ARCHIVE=Pack.zip"}));
    const std::vector<uint8_t> zip = zip::testing::BuildZip(
        {zip::testing::StoredEntry("OTHER.ANS", "x\r\n")});
    WriteFile(b.path / "Screens" / "Pack.zip",
              std::string(zip.begin(), zip.end()));
    const std::string added =
        "dayvex: " + (b.path / "Screens" / "Pack.zip").string() +
        ": no entry DEF2.ANS in the archive, and DEF2.ANS is not in " +
        (b.path / "Screens").string() +
        " either (add DEF2.ANS to the archive, or put it in that folder)";
    ExpectMissingDefault(b, added);
  }
}

// Eight lines: the run says how many there are and how to fill them up; a
// line holding ";" is one the reader skips, so padding with them works.
TEST(MessagesE2eTest, AShortDayvexIniSaysHowToPadIt) {
  std::string eight;
  for (const std::string& line : kIniLines) eight += line + "\r\n";
  eight += "SEQUENCE=0\r\nLAST=0\r\nARCHIVE=\r\n";
  Board b(eight);
  WriteFile(b.path / "Screens" / "DEF2.ANS", "Merry\r\nChristmas\r\n");
  const std::string added =
      "dayvex: " + (b.path / "DAYVEX.INI").string() +
      ": input past end of file: it has 8 lines, and dayvex reads the first "
      "13 (give it 13 lines: a key that is not used takes a line with \";\", "
      "which dayvex skips)";
  RunResult r = b.Run();
  EXPECT_EQ(62, r.status);
  EXPECT_EQ(added + "\n" + TrapTail(62), r.err);
  EXPECT_THAT(b.Db({"check"}).out, HasSubstr("\n  " + added + "\n"));
  EXPECT_THAT(b.Db({"preview", kChristmas}).err,
              HasSubstr("\n" + added + "\n"));

  WriteFile(b.path / "DAYVEX.INI", eight + ";\r\n;\r\n;\r\n;\r\n;\r\n");
  r = b.Run();
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ("@CLS@\r\nChristmas\r\n",
            ReadFile(b.path / "display" / "logon.ans"));
}

// The display file in TARGETPATH=, a full Linux path, is logon.ans on
// disk: the log line names it so, joined with "/".
TEST(MessagesE2eTest, TheLogLineNamesTheDisplayFileAsOnDisk) {
  ScopedTempDir dir;
  const fs::path root = fs::canonical(dir.path());
  const fs::path menu = root / "text" / "menu";
  fs::create_directories(menu);
  Board b(dayvex::testing::IniText(
      {"SOURCEPATH=Screens", "TARGETPATH=" + menu.string(), "TARGETFILE1=LOGON",
       "ANSI=ANS", "ASCII=ASC"}));
  WriteFile(menu / "logon.ans", "yesterday\r\n");
  WriteFile(b.path / "Screens" / "def2.ans", "Merry\r\nChristmas\r\n");
  RunResult r = b.Run();
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_THAT(r.out,
              HasSubstr("dayvex: installed 2026-12-25: LOGON DEF2.ANS as " +
                        (menu / "logon.ans").string() + "\n"));
  EXPECT_THAT(FirstLine(r.out.substr(r.out.find("dayvex: installed"))),
              Not(HasSubstr("\\")));
  EXPECT_EQ("@CLS@\r\nChristmas\r\n", ReadFile(menu / "logon.ans"));
}

// A package with no clear code (ENiGMA's menus clear the screen) gets no
// clear line, so the run does not say it adds one.
TEST(MessagesE2eTest, TheClearScreenLinesOnlyWhereOneIsWritten) {
  Board b(Ini() + "BBS=enigma\r\n");
  WriteFile(b.path / "Screens" / "DEF2.ANS", "Merry\r\nChristmas\r\n");
  RunResult r = b.Run();
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_THAT(r.out, Not(HasSubstr("Adding clear screen")));
  EXPECT_THAT(r.out, Not(HasSubstr("One moment please...")));
  EXPECT_EQ("Merry\r\nChristmas\r\n",
            ReadFile(b.path / "display" / "logon.ans"));

  WriteFile(b.path / "DAYVEX.INI", Ini() + "BBS=synchronet\r\n");
  r = b.Run();
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_THAT(r.out, HasSubstr("One moment please...\n"
                               "Adding clear screen to file# 1 ...\n"));
}

}  // namespace
}  // namespace dayvex::e2e
