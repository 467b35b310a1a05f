// Tests of LPT1 on POSIX: a printer file or device, and jobs for a stand-in
// `lp` on a private search path.
#include "platform/printer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "base/error.h"
#include "testing/test_support.h"

namespace dayvex {
namespace {

using testing::ReadFile;
using testing::ScopedTempDir;
using testing::WriteFile;

// One short page: text with a check mark and a control byte, a line break,
// a zone, and a form feed.
void PrintPage(Printer& printer) {
  printer.Print(" \xFB=On");
  printer.NextZone();
  printer.Print("\x01");
  printer.NewLine();
  printer.WriteRaw("\f");
}

const std::string kRawPage = std::string(" \xFB=On         \x01\r\n\f");
const std::string kAsciiPage = " v=On         ?\r\n\f";
const std::string kSpoolerArgs =
    "-t\nDAYVEX holiday list\n-o\ndocument-format=text/plain\n";

PrinterTarget Device(const std::filesystem::path& path,
                     std::chrono::milliseconds timeout = kPrinterTimeout) {
  PrinterTarget target;
  target.device = path.string();
  target.timeout = timeout;
  return target;
}

PrinterTarget Spooler(const std::string& search_path,
                      std::optional<std::string> queue = std::nullopt) {
  PrinterTarget target;
  target.search_path = search_path;
  target.queue = std::move(queue);
  return target;
}

// A stand-in lp that keeps its arguments and standard input in `dir` and
// exits with `status`.
void WriteFakeLp(const std::filesystem::path& dir, int status,
                 bool read_input = true) {
  std::string script =
      "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + (dir / "args").string() + "'\n";
  if (read_input) script += "cat > '" + (dir / "job").string() + "'\n";
  script += "exit " + std::to_string(status) + "\n";
  WriteFile(dir / "lp", script);
  chmod((dir / "lp").c_str(), 0755);
}

TEST(OpenPrinter, FileGetsRawBytesAndIsTruncated) {
  ScopedTempDir dir;
  std::filesystem::path file = dir.path() / "lpt1.prn";
  WriteFile(file, "an old job that is longer than the new one");
  std::unique_ptr<Printer> printer = OpenPrinter(Device(file));
  PrintPage(*printer);
  printer->Close();
  EXPECT_EQ(kRawPage, ReadFile(file));
}

TEST(OpenPrinter, DeviceErrors) {
  ScopedTempDir dir;
  struct Case {
    std::string device;
    ErrorCode code;
  } cases[] = {
      // A missing directory is "path not found", as for every other file.
      {(dir.path() / "no-such-dir" / "lpt1").string(),
       ErrorCode::kPathNotFound},
      {"/dev/no-such-printer", ErrorCode::kFileNotFound},
      {dir.path().string(), ErrorCode::kPathFileAccess},  // a directory
  };
  for (const Case& c : cases) {
    try {
      OpenPrinter(Device(c.device));
      ADD_FAILURE() << c.device << " opened";
    } catch (const Error& e) {
      EXPECT_EQ(c.code, e.code()) << c.device << ": " << e.detail();
      EXPECT_NE(std::string::npos, e.detail().find(c.device));
    }
  }
  EXPECT_FALSE(std::filesystem::exists("/dev/no-such-printer"));
}

TEST(OpenPrinter, FullDeviceIsDiskFull) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  std::unique_ptr<Printer> printer = OpenPrinter(Device("/dev/full"));
  try {
    for (int k = 0; k < 10000; ++k) PrintPage(*printer);
    printer->Close();
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(ErrorCode::kDiskFull, e.code()) << e.detail();
  }
}

TEST(OpenPrinter, SpoolerGetsAsciiWithLineBreaksAndFormFeeds) {
  ScopedTempDir dir;
  WriteFakeLp(dir.path(), 0);
  std::unique_ptr<Printer> printer =
      OpenPrinter(Spooler("/nonexistent:" + dir.path().string() + ":/bin"));
  PrintPage(*printer);
  printer->Close();
  EXPECT_EQ(kAsciiPage, ReadFile(dir.path() / "job"));
  // Without a queue, lp chooses it (LPDEST, PRINTER, the default queue).
  EXPECT_EQ(kSpoolerArgs, ReadFile(dir.path() / "args"));
}

TEST(OpenPrinter, SpoolerTextIsPlainAscii) {
  ScopedTempDir dir;
  WriteFakeLp(dir.path(), 0);
  std::unique_ptr<Printer> printer = OpenPrinter(Spooler(dir.path().string()));
  printer->Print(
      "No\x89l \x80\x90 \xC4\xB3\xC5\xC9\xCD\xBB \xFB \xB0\xDB "
      "\xE1\xFF\x1B[2J\x7F");
  std::string every_byte;
  for (int byte = 1; byte < 256; ++byte) every_byte += static_cast<char>(byte);
  printer->Print(every_byte);
  printer->Close();
  std::string job = ReadFile(dir.path() / "job");
  EXPECT_EQ("Noel CE -|++-+ v ## s ?[2J?", job.substr(0, 27));
  ASSERT_EQ(27u + 255u, job.size());  // one character for each byte
  for (char c : job) {
    EXPECT_TRUE(c >= ' ' && c <= '~') << static_cast<int>(c);
  }
}

TEST(OpenPrinter, SpoolerQueue) {
  ScopedTempDir dir;
  WriteFakeLp(dir.path(), 0);
  std::unique_ptr<Printer> printer =
      OpenPrinter(Spooler(dir.path().string(), "laser-2.floor_1@x"));
  PrintPage(*printer);
  printer->Close();
  EXPECT_EQ("-d\nlaser-2.floor_1@x\n" + kSpoolerArgs,
            ReadFile(dir.path() / "args"));

  const std::string bad_names[] = {
      "",        "two words",          "a/b", "a#b", "tab\tx",
      "esc\x1b", std::string(128, 'q')};
  for (const std::string& bad : bad_names) {
    try {
      OpenPrinter(Spooler(dir.path().string(), bad));
      ADD_FAILURE() << bad << " opened";
    } catch (const Error& e) {
      EXPECT_EQ(ErrorCode::kBadFileName, e.code()) << bad;
      EXPECT_EQ("DAYVEX_PRINTER: \"" + bad + "\" is not a print queue name",
                e.detail());
    }
  }
}

TEST(PrinterTargetFromEnvironment, DeviceQueueOrSpoolerDefault) {
  struct Case {
    const char* value;  // nullptr: unset
    std::string device;
    std::optional<std::string> queue;
  } cases[] = {
      {nullptr, "", std::nullopt},
      {"", "", std::nullopt},
      {"/dev/usb/lp0", "/dev/usb/lp0", std::nullopt},
      {"queue:laser", "", "laser"},
      {"queue:", "", ""},  // refused when opened
      {"./queue:laser", "./queue:laser", std::nullopt},
  };
  const char* saved = std::getenv("DAYVEX_PRINTER");
  std::optional<std::string> old;
  if (saved != nullptr) old = saved;
  for (const Case& c : cases) {
    if (c.value == nullptr) {
      unsetenv("DAYVEX_PRINTER");
    } else {
      setenv("DAYVEX_PRINTER", c.value, 1);
    }
    PrinterTarget target = PrinterTargetFromEnvironment();
    EXPECT_EQ(c.device, target.device) << (c.value ? c.value : "unset");
    EXPECT_EQ(c.queue, target.queue) << (c.value ? c.value : "unset");
    EXPECT_EQ(kPrinterTimeout, target.timeout);
  }
  if (old) {
    setenv("DAYVEX_PRINTER", old->c_str(), 1);
  } else {
    unsetenv("DAYVEX_PRINTER");
  }
}

// A FIFO never holds the program: one without a reader, and one whose
// reader takes nothing, end with a device timeout after the printer's
// timeout.
TEST(OpenPrinter, FifoThatTakesNoDataTimesOut) {
  signal(SIGPIPE, SIG_IGN);
  ScopedTempDir dir;
  const std::filesystem::path fifo = dir.path() / "lpt1";
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  constexpr std::chrono::milliseconds kTimeout(300);
  for (bool with_reader : {false, true}) {
    int reader = with_reader ? open(fifo.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    auto start = std::chrono::steady_clock::now();
    try {
      std::unique_ptr<Printer> printer = OpenPrinter(Device(fifo, kTimeout));
      for (int k = 0; k < 100000; ++k) PrintPage(*printer);
      printer->Close();
      ADD_FAILURE() << "no error, reader " << with_reader;
    } catch (const Error& e) {
      EXPECT_EQ(ErrorCode::kDeviceTimeout, e.code()) << e.detail();
      EXPECT_EQ(
          fifo.string() + ": the printer took no data for 300 milliseconds",
          e.detail());
    }
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, kTimeout);
    EXPECT_LT(took, kTimeout * 10);
    if (reader >= 0) close(reader);
  }
}

// A reader that comes late gets the whole job.
TEST(OpenPrinter, FifoWaitsForItsReader) {
  ScopedTempDir dir;
  const std::filesystem::path fifo = dir.path() / "lpt1";
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  std::string received;
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    received = ReadFile(fifo);
  });
  std::unique_ptr<Printer> printer =
      OpenPrinter(Device(fifo, std::chrono::seconds(20)));
  PrintPage(*printer);
  printer->Close();
  reader.join();
  EXPECT_EQ(kRawPage, received);
}

TEST(OpenPrinter, SpoolerThatTakesNoDataTimesOut) {
  signal(SIGPIPE, SIG_IGN);
  ScopedTempDir dir;
  WriteFile(dir.path() / "lp", "#!/bin/sh\nexec sleep 60\n");
  chmod((dir.path() / "lp").c_str(), 0755);
  PrinterTarget target = Spooler(dir.path().string());
  target.timeout = std::chrono::milliseconds(300);
  auto start = std::chrono::steady_clock::now();
  try {
    std::unique_ptr<Printer> printer = OpenPrinter(target);
    for (int k = 0; k < 100000; ++k) PrintPage(*printer);
    printer->Close();
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(ErrorCode::kDeviceTimeout, e.code()) << e.detail();
  }
  // The job is cancelled: lp is ended, not waited for.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(OpenPrinter, SpoolerFailureIsDeviceFault) {
  ScopedTempDir dir;
  WriteFakeLp(dir.path(), 3);
  std::unique_ptr<Printer> printer = OpenPrinter(Spooler(dir.path().string()));
  PrintPage(*printer);
  try {
    printer->Close();
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(ErrorCode::kDeviceFault, e.code());
    EXPECT_EQ("lp: the print spooler exited with status 3", e.detail());
  }
}

TEST(OpenPrinter, SpoolerThatStopsReading) {
  // The console ignores SIGPIPE for the whole program; so does this test.
  signal(SIGPIPE, SIG_IGN);
  ScopedTempDir dir;
  WriteFakeLp(dir.path(), 0, /*read_input=*/false);
  std::unique_ptr<Printer> printer = OpenPrinter(Spooler(dir.path().string()));
  EXPECT_THROW(
      {
        for (int k = 0; k < 100000; ++k) PrintPage(*printer);
        printer->Close();
      },
      Error);
}

TEST(OpenPrinter, NoSpooler) {
  ScopedTempDir dir;
  // A directory and a file that is not executable, both named lp, do not
  // count.
  std::filesystem::create_directory(dir.path() / "a");
  std::filesystem::create_directory(dir.path() / "a" / "lp");
  std::filesystem::create_directory(dir.path() / "b");
  WriteFile(dir.path() / "b" / "lp", "#!/bin/sh\n");
  try {
    OpenPrinter(Spooler((dir.path() / "a").string() + ":" +
                        (dir.path() / "b").string() + "::"));
    ADD_FAILURE() << "opened";
  } catch (const Error& e) {
    EXPECT_EQ(ErrorCode::kDeviceUnavailable, e.code());
    EXPECT_EQ(
        "LPT1: no print spooler (lp) found; set DAYVEX_PRINTER to a printer "
        "device or file",
        e.detail());
  }
}

}  // namespace
}  // namespace dayvex
