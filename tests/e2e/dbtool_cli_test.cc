// The command line of the real dayvex-db: GNU options anywhere, the board
// folder given the same way to every command, each command's help, writes
// that fail on a full disk, and the calendar page that never replaces what
// it must not.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_test.h"
#include "e2e/run_binary.h"
#include "testing/test_support.h"

namespace dayvex::e2e {
namespace {

RunResult Db(const fs::path& cwd, std::vector<std::string> args) {
  return RunIn(cwd, DbToolBinary(), std::move(args), "2026-12-01");
}

class DbCli : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(board_);
    MakeDemoBoard(board_);
  }
  ScopedTempDir dir_;
  fs::path board_ = dir_.path() / "board";
};

// The same output from every way of giving the options and the board.
TEST_F(DbCli, EveryFormGivesTheSameResult) {
  struct Forms {
    std::vector<std::vector<std::string>> in_board;  // run in the board
    std::vector<std::vector<std::string>> outside;   // run beside it
  } cases[] = {
      {{{"check", "DAYVEX.DAT", "DAYVEX.INI"}, {"check"}, {"check", "."}},
       {{"check", "board"},
        {"check", "--board=board"},
        {"-b", "board", "check"}}},
      {{{"dates", "DAYVEX.DAT", "2027"}, {"dates", "2027"}},
       {{"dates", "2027", "--board", "board"}}},
      {{{"calendar", "2027", "--target", "2", "--monday"},
        {"calendar", "--monday", "2027", "--target=2"},
        {"calendar", "-t2", "--monday", "--", "2027"}},
       {{"calendar", "2027", "board", "--target=2", "--monday"},
        {"calendar", "--board=board", "--monday", "2027", "-t", "2"}}},
      {{{"preview", "2026-12-25"}},
       {{"preview", "2026-12-25", "board"},
        {"preview", "--board", "board", "2026-12-25"}}},
  };
  for (const Forms& c : cases) {
    SCOPED_TRACE(c.in_board[0][0]);
    const RunResult first = Db(board_, c.in_board[0]);
    ASSERT_EQ(0, first.status) << first.err;
    for (const auto& args : c.in_board) {
      RunResult r = Db(board_, args);
      EXPECT_EQ(0, r.status) << args.back() << r.err;
      EXPECT_EQ(first.out, r.out) << args.back();
    }
    for (const auto& args : c.outside) {
      RunResult r = Db(dir_.path(), args);
      EXPECT_EQ(0, r.status) << args.back() << r.err;
      // The same text; check and dates name the board's files.
      std::string out = r.out;
      for (std::size_t at; (at = out.find("board/")) != std::string::npos;) {
        out.erase(at, 6);
      }
      EXPECT_EQ(first.out, out) << args.back();
    }
  }
  // The board folder given twice is an error, not a guess.
  RunResult twice = Db(dir_.path(), {"calendar", "2027", "board", "-b", "x"});
  EXPECT_EQ(64, twice.status);
  EXPECT_THAT(twice.err, HasSubstr("given twice"));
}

TEST_F(DbCli, EveryCommandExplainsItself) {
  for (const char* command : {"export", "import", "check", "dates", "preview",
                              "calendar", "ics", "init"}) {
    SCOPED_TRACE(command);
    RunResult r = Db(dir_.path(), {command, "--help"});
    EXPECT_EQ(0, r.status);
    EXPECT_THAT(r.out, ::testing::StartsWith(std::string("Usage: dayvex-db ") +
                                             command));
    EXPECT_THAT(r.out, HasSubstr("\n  dayvex-db " + std::string(command)));
    EXPECT_THAT(r.out, HasSubstr("--board=DIR"));
    EXPECT_EQ(r.out, Db(dir_.path(), {"help", command}).out);
  }
  RunResult version = Db(dir_.path(), {"--version"});
  EXPECT_THAT(version.out, HasSubstr("\nCopyright (c) 2026 The DAYVEX"));
  EXPECT_THAT(version.out, HasSubstr("\nLicense MIT"));
  EXPECT_THAT(version.out, HasSubstr("NO WARRANTY"));
}

// A full disk under standard output is named, and the status says so.
TEST_F(DbCli, WritesToAFullDiskSaySo) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"calendar", "2027"},
                                             {"dates", "2027"},
                                             {"check"},
                                             {"ics", "2027"},
                                             {"export"}}) {
    SCOPED_TRACE(args[0]);
    RunOptions options;
    options.program = "/bin/sh";
    options.cwd = board_;
    std::string command = "exec '" + DbToolBinary() + "'";
    for (const std::string& a : args) command += " " + a;
    options.args = {"-c", command + " >/dev/full"};
    RunResult r = RunBinary(options);
    EXPECT_EQ(2, r.status) << r.err;
    EXPECT_EQ("dayvex-db: standard output: No space left on device\n", r.err);
  }
}

TEST_F(DbCli, PreviewMakesItsPictureFolderFirstOrRefuses) {
  RunResult made = Db(board_, {"preview", "2026-12-25", "--png=pictures"});
  EXPECT_EQ(0, made.status) << made.err;
  EXPECT_TRUE(fs::exists(board_ / "pictures" / "WELCOME.ANS.png"));
  // Refused before anything is printed: a folder two levels down, a file.
  WriteFile(board_ / "afile", "x");
  for (const char* dir : {"no/such", "afile"}) {
    SCOPED_TRACE(dir);
    RunResult r = Db(board_, {"preview", "2026-12-25", "--png", dir});
    EXPECT_EQ(2, r.status);
    EXPECT_EQ("", r.out);
    EXPECT_THAT(r.err, HasSubstr(std::string("--png ") + dir));
  }
  EXPECT_FALSE(fs::exists(board_ / "no"));
}

TEST_F(DbCli, ThePageNeverReplacesWhatItShouldNot) {
  // Its own earlier page is replaced; a new file is made.
  ASSERT_EQ(0, Db(board_, {"calendar", "2027", "--html", "page.html"}).status);
  const std::string page = ReadFile(board_ / "page.html");
  EXPECT_THAT(page, HasSubstr("<!-- dayvex-db calendar page"));
  EXPECT_EQ(0, Db(board_, {"calendar", "2027", "--html=page.html"}).status);

  // Another file is refused, and replaced with --force.
  WriteFile(board_ / "notes.html", "my notes");
  RunResult other = Db(board_, {"calendar", "2027", "--html", "notes.html"});
  EXPECT_EQ(2, other.status);
  EXPECT_THAT(other.err, HasSubstr("--force"));
  EXPECT_EQ("my notes", ReadFile(board_ / "notes.html"));
  EXPECT_EQ(
      0, Db(board_, {"calendar", "2027", "--html", "notes.html", "-f"}).status);
  EXPECT_THAT(ReadFile(board_ / "notes.html"), HasSubstr("<!DOCTYPE html>"));

  // The board's own files, even with --force, in any letter case, and a
  // display file that does not exist yet; DAYVEX.TXT, the database's text
  // that init makes beside it, too.
  const std::string welcome = ReadFile(board_ / "SCREENS" / "WELCOME1.ANS");
  const std::string database = ReadFile(board_ / "DAYVEX.DAT");
  WriteFile(board_ / "DAYVEX.TXT", "my holidays\n");
  for (const char* name :
       {"DAYVEX.INI", "dayvex.dat", "DAYVEX.LCK", "SCREENS/WELCOME1.ANS",
        "screens/xmas.ans", "DISPLAY/WELCOME.ANS", "DISPLAY/news.asc",
        "../board/DAYVEX.DAT", "DAYVEX.TXT", "dayvex.txt"}) {
    SCOPED_TRACE(name);
    RunResult r = Db(board_, {"calendar", "2027", "--html", name, "--force"});
    EXPECT_EQ(2, r.status);
    EXPECT_THAT(r.err, HasSubstr("not even with --force"));
  }
  RunResult from_outside = Db(
      dir_.path(), {"calendar", "2027", "board", "--html", "board/DAYVEX.INI"});
  EXPECT_EQ(2, from_outside.status);
  EXPECT_EQ(welcome, ReadFile(board_ / "SCREENS" / "WELCOME1.ANS"));
  EXPECT_EQ(database, ReadFile(board_ / "DAYVEX.DAT"));
  EXPECT_EQ("my holidays\n", ReadFile(board_ / "DAYVEX.TXT"));
  EXPECT_FALSE(fs::exists(board_ / "DISPLAY" / "WELCOME.ANS"));
  EXPECT_FALSE(fs::exists(board_ / "DAYVEX.LCK"));
}

// A board file that is a FIFO or a folder is named once on each line, with
// what it is, by every command that reads it, from inside the board and
// from beside it; DAYVEX.INI's line is the run's own. check says what the
// run would stop with.
TEST_F(DbCli, ABoardFileThatIsNotAFileIsNamedOnceWithWhatItIs) {
  struct Case {
    const char* file;
    bool fifo;
    const char* what;
  } cases[] = {
      {"DAYVEX.INI", true, "not a regular file"},
      {"DAYVEX.INI", false, "is a directory"},
      {"DAYVEX.DAT", true, "not a regular file"},
      {"DAYVEX.DAT", false, "is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.fifo ? " FIFO" : " folder"));
    const std::string file = c.file;
    const std::string kept = ReadFile(board_ / file);
    fs::remove(board_ / file);
    if (c.fifo) {
      ASSERT_EQ(0, mkfifo((board_ / file).c_str(), 0644));
    } else {
      fs::create_directory(board_ / file);
    }
    const std::string full = (fs::canonical(board_) / file).string();
    // The run's own first line about it.
    RunOptions options;
    options.cwd = board_;
    options.date = "2027-12-25";
    options.args = {"--dry-run"};
    const RunResult run = RunBinary(options);
    EXPECT_EQ(75, run.status);
    const std::string run_line = run.err.substr(0, run.err.find('\n') + 1);
    EXPECT_THAT(run_line, ::testing::StartsWith("dayvex: " + full + ": " +
                                                c.what + " ("));
    std::vector<std::vector<std::string>> commands = {{"preview", "2027-12-25"},
                                                      {"calendar", "2027"}};
    if (file == "DAYVEX.DAT") commands.push_back({"ics", "2027"});
    for (const auto& args : commands) {
      SCOPED_TRACE(args[0]);
      std::vector<std::string> outside = args;
      outside.push_back("board");
      for (const bool beside : {false, true}) {
        RunResult r = beside ? Db(dir_.path(), outside) : Db(board_, args);
        EXPECT_EQ(2, r.status);
        if (file == "DAYVEX.INI") {
          EXPECT_EQ(std::string("dayvex-db: ") + (beside ? "board/" : "") +
                        "DAYVEX.INI: dayvex stops with error 75\n" + run_line,
                    r.err);
        } else {
          EXPECT_EQ("dayvex-db: " + full + ": " + c.what + "\n", r.err);
        }
      }
    }
    if (file == "DAYVEX.INI") {
      RunResult check = Db(board_, {"check"});
      EXPECT_EQ(2, check.status);
      EXPECT_THAT(check.out,
                  HasSubstr("\nDAYVEX.INI: error: cannot be read (error 75): " +
                            std::string(c.what) + "\n"));
    }
    fs::remove(board_ / file);
    WriteFile(board_ / file, kept);
  }
}

// check outside a board gives the hint that preview and calendar give, with
// the full path it looked at; in a board without its database it names the
// file as before.
TEST_F(DbCli, CheckOutsideABoardSaysWhereItLookedAndWhatToDo) {
  const fs::path empty = dir_.path() / "empty";
  fs::create_directory(empty);
  const std::string hint =
      " is missing: run check in the board directory or name it (BOARD, or "
      "--board DIR)\n";
  const std::string full = fs::canonical(empty).string() + "/DAYVEX.DAT";
  fs::remove(board_ / "DAYVEX.DAT");
  struct Case {
    fs::path cwd;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {empty, {"check"}, "dayvex-db: " + full + hint},
      {dir_.path(), {"check", "empty"}, "dayvex-db: " + full + hint},
      {dir_.path(), {"check", "--board=empty"}, "dayvex-db: " + full + hint},
      {board_, {"check"}, "dayvex-db: DAYVEX.DAT: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    RunResult r = Db(c.cwd, c.args);
    EXPECT_EQ(2, r.status);
    EXPECT_EQ(c.err, r.err);
  }
}

}  // namespace
}  // namespace dayvex::e2e
