// Runs the built dayvex in a directory and captures what it prints.
#ifndef DAYVEX_TESTS_E2E_RUN_BINARY_H_
#define DAYVEX_TESTS_E2E_RUN_BINARY_H_

#include <sys/resource.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace dayvex::e2e {

struct RunResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
  long max_rss_kib = 0;  // the run's peak memory
};

struct RunOptions {
  std::filesystem::path cwd;
  std::vector<std::string> args;
  std::string input;  // standard input; closed after it
  /// Extra environment on top of a small clean one (PATH, HOME, LANG=C,
  /// TERM=dumb). A value "" removes the variable.
  std::map<std::string, std::string> env;
  /// "YYYY-MM-DD": the date the program sees, through faketime.
  std::string date;
  /// dayvex, or its test build when `env` plans an injected fault or kill.
  std::string program = DAYVEX_BINARY;
  /// The largest file the program may write (RLIMIT_FSIZE), with SIGXFSZ
  /// ignored, so that a write past it fails with EFBIG as on a full disk.
  std::optional<rlim_t> file_size_limit;
};

RunResult RunBinary(const RunOptions& options);

/// `program` run in `cwd` with `args`, on `date` when one is given, with
/// `input` on its standard input.
RunResult RunIn(const std::filesystem::path& cwd, const std::string& program,
                std::vector<std::string> args, const std::string& date = "",
                const std::string& input = "");

/// The project's source folder and its test fixtures (tests/data).
std::filesystem::path SourceDir();
std::filesystem::path FixtureDir();

/// The built dayvex-db.
std::string DbToolBinary();

/// A copy of the demo board in `board`: its DAYVEX.INI and SCREENS, an
/// empty DISPLAY, and DAYVEX.DAT imported from its DAYVEX.TXT by dayvex-db.
/// Throws std::runtime_error when the import fails.
void MakeDemoBoard(const std::filesystem::path& board);

}  // namespace dayvex::e2e

#endif  // DAYVEX_TESTS_E2E_RUN_BINARY_H_
