// End-to-end tests of where dayvex -LIST prints: the print spooler's own
// choice of queue, a named queue, and names that are refused, with a
// stand-in lp that keeps its arguments and the job and reports a job id as
// CUPS' lp does.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "e2e/e2e_test.h"
#include "e2e/run_binary.h"
#include "testing/test_support.h"

namespace dayvex::e2e {
namespace {

struct PrintingBoard {
  ScopedTempDir dir;
  ScopedTempDir bin;

  PrintingBoard() {
    WriteFile(dir.path() / "DAYVEX.INI",
              "SOURCEPATH=C:\\SCREENS\r\nTARGETPATH=C:\\BBS\\DISPLAY\r\n"
              "TARGETFILE1=HOLIDAY\r\nANSI=ans\r\nASCII=asc\r\nSEQUENCE=0\r\n"
              "LAST=0\r\n\r\n\r\n\r\n\r\n\r\n\r\n");
    WriteFile(dir.path() / "DAYVEX.DAT",
              DatabaseBytes({MakeRecord("Default screen", "DEFAULT.ANS", 4),
                             MakeRecord("No\x89l", "XMAS.ANS", 1, 12, 25),
                             MakeRecord("Box \xC4\xC5\xB3", "BOX.ANS", 1, 1, 1,
                                        0, 0, 1)}));
    WriteFile(bin.path() / "lp",
              "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" +
                  (bin.path() / "args").string() + "'\ncat > '" +
                  (bin.path() / "job").string() +
                  "'\necho 'request id is laser-7 (0 file(s))'\n");
    chmod((bin.path() / "lp").c_str(), 0755);
  }

  RunResult Print(const std::string& printer) {
    RunOptions options;
    options.cwd = dir.path();
    options.args = {"-LIST"};
    options.input = "1\ny\n";
    options.env = {{"DAYVEX_PRINTER", printer},
                   {"PATH", bin.path().string() + ":/usr/bin:/bin"}};
    options.date = "2026-12-01";
    return RunBinary(options);
  }
};

TEST(PrintingE2E, SpoolerQueueAndJobId) {
  const std::string job_args =
      "-t\nDAYVEX holiday list\n-o\ndocument-format=text/plain\n";
  struct Case {
    std::string printer;
    std::string args;
  } cases[] = {
      {"", job_args},  // lp chooses: LPDEST, PRINTER, the default queue
      {"queue:laser", "-d\nlaser\n" + job_args},
  };
  for (const Case& c : cases) {
    PrintingBoard board;
    RunResult run = board.Print(c.printer);
    EXPECT_EQ(0, run.status) << c.printer << run.err;
    EXPECT_THAT(run.out, HasSubstr("request id is laser-7 (0 file(s))\n"));
    EXPECT_EQ(c.args, ReadFile(board.bin.path() / "args")) << c.printer;
    // Plain ASCII for every queue's text filter; the switched-off holiday
    // has no mark.
    std::string job = ReadFile(board.bin.path() / "job");
    EXPECT_THAT(job, HasSubstr("\r\n    1         01/01         Box -+|"));
    EXPECT_THAT(job, HasSubstr(" v  2         12/25         Noel"));
    for (char ch : job) {
      EXPECT_TRUE((ch >= ' ' && ch <= '~') || ch == '\r' || ch == '\n' ||
                  ch == '\f')
          << static_cast<int>(static_cast<unsigned char>(ch));
    }
  }
}

TEST(PrintingE2E, BadQueueNameIsRefused) {
  for (const char* printer : {"queue:", "queue:two words", "queue:a/b"}) {
    PrintingBoard board;
    RunResult run = board.Print(printer);
    EXPECT_EQ(64, run.status) << printer;
    EXPECT_THAT(run.err, HasSubstr("is not a print queue name")) << printer;
    EXPECT_FALSE(std::filesystem::exists(board.bin.path() / "job"));
  }
}

}  // namespace
}  // namespace dayvex::e2e
