// The real binaries as a console program: memory for a huge DAYVEX.INI,
// closed standard descriptors, hostile names on the terminal, the lock wait
// setting, output errors, the journal's priorities and output buffering.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e/e2e_test.h"
#include "e2e/run_binary.h"
#include "testing/test_support.h"

namespace dayvex::e2e {
namespace {

constexpr const char* kThanksgiving = "1993-11-25";  // a Thursday
constexpr const char* kPlainDay = "1993-06-15";      // no holiday

std::string Ini(std::vector<std::string> extra = {}) {
  std::vector<std::string> lines = {"SOURCEPATH=SCREENS", "TARGETPATH=BBS",
                                    "TARGETFILE1=BULLET", "ANSI=.ANS",
                                    "ASCII=.ASC"};
  lines.insert(lines.end(), extra.begin(), extra.end());
  return dayvex::testing::IniText(std::move(lines));
}

// A board: SCREENS\ with the default and the Thanksgiving screen, BBS\ for
// the display files.
struct Board {
  ScopedTempDir dir;

  explicit Board(const std::string& ini = Ini(),
                 const std::string& turkey = "TURKEY.ANS") {
    fs::create_directory(dir.path() / "screens");
    fs::create_directory(dir.path() / "bbs");
    WriteFile(dir.path() / "DAYVEX.INI", ini);
    WriteFile(dir.path() / "DAYVEX.DAT",
              DatabaseBytes({MakeRecord("Default screen", "DEFAULT.ANS", 4),
                             MakeRecord("Thanksgiving", turkey, 2, 11, 7, 4)}));
    WriteFile(dir.path() / "screens" / "default.ans", "default\r\n");
    WriteFile(dir.path() / "screens" / "turkey.ans", "turkey\r\n");
  }

  RunResult Run(std::vector<std::string> args = {},
                std::map<std::string, std::string> env = {},
                const std::string& date = kThanksgiving) const {
    RunOptions options;
    options.cwd = dir.path();
    options.args = std::move(args);
    options.env = std::move(env);
    options.date = date;
    return RunBinary(options);
  }
  fs::path path() const { return dir.path(); }
};

// Runs `program` with `args` through the shell, with `redirections` applied
// to it (">&-" closes standard output, ">/dev/full" makes it fail).
RunResult RunRedirected(const fs::path& cwd, const std::string& program,
                        std::vector<std::string> args,
                        const std::string& redirections,
                        std::map<std::string, std::string> env = {},
                        const std::string& date = kThanksgiving) {
  RunOptions options;
  options.cwd = cwd;
  options.program = "/bin/sh";
  options.args = {"-c", "exec \"$0\" \"$@\" " + redirections, program};
  options.args.insert(options.args.end(), args.begin(), args.end());
  options.env = std::move(env);
  options.date = date;
  return RunBinary(options);
}

// Bytes that must never reach a terminal or a log outside a UTF-8 locale:
// control bytes other than the line feed, and everything from 0x80 up.
bool IsPlainAscii(std::string_view text) {
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if ((byte < 32 && byte != '\n') || byte >= 127) return false;
  }
  return true;
}

// No control byte (C0 but the line feed, DEL, and C1 as bytes or as UTF-8
// characters) in a UTF-8 text.
bool HasNoControls(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    if ((byte < 32 && byte != '\n') || byte == 127) return false;
    if (byte == 0xC2 && i + 1 < text.size() &&
        static_cast<unsigned char>(text[i + 1]) < 0xA0) {
      return false;
    }
  }
  return true;
}

// Peak memory of a run on a small board: the yardstick that a sanitizer
// build, which starts far higher, is measured against.
long BaselineRssKib() {
  static long baseline = [] {
    Board b;
    RunResult r = b.Run({}, {}, kPlainDay);
    EXPECT_EQ(0, r.status) << r.err;
    return r.max_rss_kib;
  }();
  return baseline;
}

TEST(ConsoleE2eTest, AHugeIniOfLineBreaksTakesLessThanTwiceItsSize) {
  constexpr std::size_t kBreaks = 48u << 20;
  const long baseline = BaselineRssKib();
  Board board;
  {
    // Written in pieces: the runner's figure includes this process's own
    // peak, which a 48 MiB string would raise.
    int fd = open((board.path() / "DAYVEX.INI").c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    const std::string chunk(1u << 20, '\n');
    for (std::size_t done = 0; done < kBreaks; done += chunk.size()) {
      ASSERT_EQ(static_cast<ssize_t>(chunk.size()),
                write(fd, chunk.data(), chunk.size()));
    }
    close(fd);
  }
  const long file_kib = static_cast<long>(kBreaks / 1024);
  for (const auto& args :
       {std::vector<std::string>{}, std::vector<std::string>{"-LIST"}}) {
    SCOPED_TRACE(args.empty() ? "install" : "-LIST");
    RunResult r = board.Run(args, {}, kPlainDay);
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_LT(r.max_rss_kib - baseline, 2 * file_kib);
  }
  EXPECT_EQ("@CLS@\r\n", ReadFile(board.path() / "bbs" / "bullet.ans"));
}

// `program` and `args` run as the plain user nobody through setpriv, with
// the board handed to that user.
void AsNobody(const fs::path& board, std::string& program,
              std::vector<std::string>& args) {
  for (const auto& entry : fs::recursive_directory_iterator(board)) {
    ASSERT_EQ(0, lchown(entry.path().c_str(), 65534, 65534));
  }
  ASSERT_EQ(0, chown(board.c_str(), 65534, 65534));
  args.insert(args.begin(),
              {"--reuid=65534", "--regid=65534", "--clear-groups", program});
  program = "/usr/bin/setpriv";
}

TEST(ConsoleE2eTest, ClosedStandardDescriptorsGetDevNull) {
  // With descriptor 1 closed, the lock file would be opened as descriptor 1
  // and receive the console's text.
  for (bool nobody : {false, true}) {
    if (nobody && geteuid() != 0) continue;  // a plain user already
    for (const char* closed : {">&-", "<&- >&- 2>&-", ">&- 2>&-"}) {
      SCOPED_TRACE(std::string(closed) + (nobody ? " as nobody" : ""));
      Board board;
      std::string program = DAYVEX_BINARY;
      std::vector<std::string> args;
      if (nobody) AsNobody(board.path(), program, args);
      // faketime's shared memory belongs to root: nobody runs on the real
      // date, which is no holiday of this board either.
      const std::string date = nobody ? "" : kPlainDay;
      RunResult r =
          RunRedirected(board.path(), program, args, closed, {}, date);
      EXPECT_EQ(0, r.status) << r.err;
      EXPECT_EQ("", ReadFile(board.path() / "dayvex.lck"));
      EXPECT_EQ("@CLS@\r\n", ReadFile(board.path() / "bbs" / "bullet.ans"));

      const std::string before = ReadFile(board.path() / "DAYVEX.DAT");
      program = DbToolBinary();
      args = {"export", "DAYVEX.DAT", "OUT.TXT"};
      if (nobody) AsNobody(board.path(), program, args);
      RunResult db =
          RunRedirected(board.path(), program, args, closed, {}, date);
      EXPECT_EQ(0, db.status) << db.err;
      EXPECT_EQ(before, ReadFile(board.path() / "DAYVEX.DAT"));
      EXPECT_THAT(ReadFile(board.path() / "OUT.TXT"),
                  HasSubstr("Thanksgiving"));
    }
  }
}

TEST(ConsoleE2eTest, ScreenNamesNeverReachTheTerminalRaw) {
  // A screen file field that clears the screen, sets the window title and
  // holds a C1 control (CSI): error 253 names it, preview shows it.
  const std::string hostile = "\x1b[2J\x1b]0;pw\x07\x9b";
  for (const char* lang : {"C", "C.UTF-8"}) {
    SCOPED_TRACE(lang);
    const bool utf8 = std::string(lang) == "C.UTF-8";
    Board board(Ini(), hostile);
    RunResult r = board.Run({}, {{"LANG", lang}});
    EXPECT_EQ(253, r.status);
    EXPECT_THAT(r.err, HasSubstr("Your source file "));
    EXPECT_THAT(r.err, HasSubstr(utf8 ? "←[2J←]0;pw•¢" : "?[2J?]0;pw?c"));
    EXPECT_TRUE(utf8 ? HasNoControls(r.err) : IsPlainAscii(r.err)) << r.err;
    EXPECT_TRUE(utf8 ? HasNoControls(r.out) : IsPlainAscii(r.out)) << r.out;

    RunOptions options;
    options.program = DbToolBinary();
    options.cwd = board.path();
    options.args = {"preview", "1993-11-25"};
    options.env = {{"LANG", lang}};
    RunResult preview = RunBinary(options);
    // The lines that name the day's screens.
    const std::string named =
        preview.out.substr(0, preview.out.find("would stop"));
    EXPECT_THAT(named, HasSubstr(utf8 ? "Thanksgiving (←[2J←]0;pw•¢)"
                                      : "Thanksgiving (?[2J?]0;pw?c)"));
    EXPECT_TRUE(utf8 ? HasNoControls(named) : IsPlainAscii(named)) << named;
  }
}

TEST(ConsoleE2eTest, HighCharactersAreAsciiOutsideAUtf8Locale) {
  Board board;
  struct Case {
    std::vector<std::string> args;
    std::string lang;
    const char* shown;
  } cases[] = {
      {{}, "C", " +-----"},
      {{}, "", " +-----"},
      {{}, "C.UTF-8", " ┌─────"},
      {{"-LIST"}, "C", " v = On"},
      {{"-LIST"}, "C.UTF-8", " √ = On"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang + (c.args.empty() ? " install" : " -LIST"));
    RunResult r = board.Run(c.args, {{"LANG", c.lang}});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_THAT(r.out, HasSubstr(c.shown));
    if (c.lang != "C.UTF-8") {
      EXPECT_TRUE(IsPlainAscii(r.out)) << r.out;
    }
  }
}

TEST(ConsoleE2eTest, BadLockWaitIsRefusedTouchingNothing) {
  for (const char* value :
       {"abc", "-1", "86401", "99999999999999999999", " 5", "1.5", "5s"}) {
    SCOPED_TRACE(value);
    Board board;
    RunResult r = board.Run({}, {{"DAYVEX_LOCK_WAIT", value}});
    EXPECT_NE(0, r.status);
    EXPECT_THAT(r.err, HasSubstr(std::string("DAYVEX_LOCK_WAIT=") + value +
                                 ": not a whole number of seconds from 0 to "
                                 "86400"));
    EXPECT_FALSE(fs::exists(board.path() / "dayvex.lck"));
    EXPECT_FALSE(fs::exists(board.path() / "bbs" / "bullet.ans"));
  }
  for (const char* value : {"0", "86400", ""}) {
    SCOPED_TRACE(value);
    Board board;
    RunResult r = board.Run({}, {{"DAYVEX_LOCK_WAIT", value}});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("@CLS@\r\n", ReadFile(board.path() / "bbs" / "bullet.ans"));
  }
}

TEST(ConsoleE2eTest, AWriteErrorOnStandardOutputIsAFailure) {
  Board board;
  struct Case {
    std::string program;
    std::vector<std::string> args;
  } cases[] = {
      {DAYVEX_BINARY, {}},
      {DAYVEX_BINARY, {"-LIST"}},
      {DbToolBinary(), {"export", "DAYVEX.DAT"}},
      {DbToolBinary(), {"check", "DAYVEX.DAT", "DAYVEX.INI"}},
      {DbToolBinary(), {"preview", "1993-11-25"}},
      {DbToolBinary(), {"dates", "DAYVEX.DAT", "1993"}},
      {DbToolBinary(), {"--help"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fs::path(c.program).filename().string() + " " +
                 (c.args.empty() ? "" : c.args[0]));
    RunResult r = RunRedirected(board.path(), c.program, c.args, ">/dev/full");
    EXPECT_NE(0, r.status);
    EXPECT_THAT(r.err, HasSubstr("standard output: No space left on device"));
  }
  // The installation itself was done: only its report was lost.
  EXPECT_EQ("@CLS@\r\n", ReadFile(board.path() / "bbs" / "bullet.ans"));
}

TEST(ConsoleE2eTest, ErrorLinesOnTheJournalCarryTheirPriority) {
  Board board(Ini(), "MISSING.ANS");
  const fs::path log = board.path() / "journal.log";
  WriteFile(log, "");
  struct stat st;
  ASSERT_EQ(0, stat(log.c_str(), &st));
  const std::string stream =
      std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);

  RunResult r = RunRedirected(board.path(), DAYVEX_BINARY, {}, "2>>journal.log",
                              {{"JOURNAL_STREAM", stream}});
  EXPECT_EQ(253, r.status);
  std::string err = ReadFile(log);
  // The line that says where first, then the design's lines: each line
  // with the priority.
  ASSERT_EQ(0u, err.find("<3>dayvex: ")) << err;
  EXPECT_EQ(
      "<3>Your source file MISSING.ANS  does not exist.\n<3>Error!!!!\n"
      "<3> 253 \n<3>::\n",
      err.substr(err.find('\n') + 1));
  // Progress lines stay on standard output, without a priority (info).
  EXPECT_THAT(r.out, HasSubstr("Today is"));
  EXPECT_THAT(r.out, Not(HasSubstr("<")));

  WriteFile(log, "");
  RunResult db =
      RunRedirected(board.path(), DbToolBinary(), {"check", "NONE.DAT"},
                    "2>>journal.log", {{"JOURNAL_STREAM", stream}});
  EXPECT_EQ(2, db.status);
  EXPECT_EQ(0u, ReadFile(log).find("<3>dayvex-db: "));

  // Another stream (the journal is the parent's, not this standard error):
  // no prefix.
  WriteFile(log, "");
  RunResult other =
      RunRedirected(board.path(), DAYVEX_BINARY, {}, "2>>journal.log",
                    {{"JOURNAL_STREAM", "1:1"}});
  EXPECT_EQ(0u, ReadFile(log).find("dayvex: "));
  EXPECT_THAT(ReadFile(log), HasSubstr("\nYour source file MISSING.ANS"));
}

// The number of write(2) calls a run makes to its standard output, seen as
// the records of a sequenced-packet socket.
int StandardOutputWrites(const fs::path& cwd, std::vector<std::string> args,
                         const std::string& date) {
  int sockets[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sockets) != 0) {
    return -1;
  }
  std::vector<std::string> env =
      dayvex::testing::ChildEnvironment({{"PATH", "/usr/bin:/bin"},
                                         {"LANG", "C"},
                                         {"TERM", "dumb"},
                                         {"DAYVEX_PRINTER", "/dev/null"}},
                                        date, {});
  std::vector<char*> envp = dayvex::testing::CStrings(env);
  args.insert(args.begin(), DAYVEX_BINARY);
  std::vector<char*> argv = dayvex::testing::CStrings(args);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, sockets[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  pid_t pid;
  int rc =
      posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(sockets[1]);
  int records = 0;
  if (rc == 0) {
    char buffer[1 << 17];
    while (recv(sockets[0], buffer, sizeof buffer, 0) > 0) ++records;
    int status;
    waitpid(pid, &status, 0);
  }
  close(sockets[0]);
  return rc == 0 ? records : -1;
}

TEST(ConsoleE2eTest, OutputIntoAPipeIsSentInBlocks) {
  Board board;
  // The installation prints about ten lines; the listing asks two questions
  // (each sends what came before it) and prints a line per holiday.
  EXPECT_LE(StandardOutputWrites(board.path(), {}, kThanksgiving), 2);
  EXPECT_LE(StandardOutputWrites(board.path(), {"-LIST"}, kThanksgiving), 4);
}

}  // namespace
}  // namespace dayvex::e2e
