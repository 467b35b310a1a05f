// The entry of dayvex: builds the platform, runs, and traps every error.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "driver/banner.h"
#include "driver/error_trap.h"
#include "driver/options.h"
#include "driver/run.h"
#include "platform/directory.h"
#include "platform/file_system.h"
#include "platform/speaker.h"
#include "platform/std_fds.h"
#include "platform/terminal.h"
#include "version/version.h"
#ifdef DAYVEX_FAULT_INJECTION
#include "testing/faults/fault_file_system.h"
#endif

namespace dayvex {
namespace {

constexpr const char* kHelp =
    "Usage: dayvex [--board DIR]            install today's holiday screens\n"
    "       dayvex [--board DIR] --list     list every holiday with this "
    "year's date\n"
    "       dayvex [--board DIR] --dry-run  print the installation it would "
    "run,\n"
    "                                       touching nothing\n"
    "       dayvex -LIST                    the listing, as boards' event "
    "scripts\n"
    "                                       call it\n"
    "       dayvex --help | -h | -? | /?    this help\n"
    "       dayvex --version\n"
    "\n"
    "dayvex reads DAYVEX.INI and DAYVEX.DAT from the current directory (or "
    "DIR).\n"
    "Any other option is a usage error (exit status 64), and so are -v, -V, "
    "-n\n"
    "and a long option with one dash (-dry-run): they never touch the "
    "board.\n"
    "Exit status: 0 on success, else the error number shown.\n"
    "See dayvex(1) and dayvex.ini(5).\n";

constexpr int kExitUsage = 64;

// The board folder as a full path: the current folder when none is given.
// A folder that does not exist keeps its name, under the current one.
std::string FullBoardPath(const std::string& board) {
  const std::string here = dayvex::AbsolutePath(".");
  if (board.empty()) return here;
  const std::string full = dayvex::AbsolutePath(board);
  if (full != board || board.front() == '/') return full;
  return dayvex::JoinPath(here, board);
}

// The options of the command line; nothing, after the usage message, when
// they are wrong.
std::optional<Options> ParsedOptions(int argc, char** argv) {
  try {
    return ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const UsageError& e) {
    std::fprintf(stderr, "dayvex: %s. Try 'dayvex --help'.\n",
                 e.message.c_str());
    return std::nullopt;
  }
}

int ShowHelpOrVersion(RunMode mode) {
  if (mode == RunMode::kShowHelp) {
    std::fputs(kHelp, stdout);
  } else {
    std::fputs(VersionText("dayvex").c_str(), stdout);
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "dayvex: standard output: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}

// The terminal given back, and `text` after all of standard output.
int Report(Console& console, const std::string& text, int status) {
  console.Restore();
  std::fflush(stdout);
  const std::string shown = ForStandardError(text, kJournalError);
  std::fwrite(shown.data(), 1, shown.size(), stderr);
  return status;
}

// The run in the board folder, through this system's files and speaker;
// the terminal is given back while the speaker is still open.
void RunOnBoard(const Options& options, Console& console) {
  FileSystemSettings file_settings = FileSystemSettingsFromEnvironment();
  // Names start in the board folder as a full path, so that every message
  // names its file in full.
  file_settings.base_dir = FullBoardPath(options.board);
  PosixFileSystem system_files(file_settings);
  if (!options.board.empty() && !system_files.IsDirectory(".")) {
    throw Error(ErrorCode::kPathNotFound,
                file_settings.base_dir + ": no such board folder", {},
                "give --board the folder that holds DAYVEX.INI and "
                "DAYVEX.DAT");
  }
#ifdef DAYVEX_FAULT_INJECTION
  FaultInjectingFileSystem files(system_files, FaultPlanFromEnvironment());
#else
  FileSystem& files = system_files;
#endif
  std::unique_ptr<Speaker> speaker = MakeSystemSpeaker();
  Platform platform{files, console, *speaker};
  platform.warn = [&](const std::string& line) {
    console.Flush();
    std::fputs(ForStandardError(line + "\n", kJournalWarning).c_str(), stderr);
  };
  RunProgram(options.mode, platform);
  console.Restore();
}

// The run with every error trapped: the exit status.
int RunTrapped(const Options& options) {
  std::unique_ptr<Console> console = MakeTerminalConsole();
  try {
    RunOnBoard(options, *console);
    if (int err = console->write_error()) {
      Error error = StandardOutputError(err);
      return Report(*console, ErrorTrapText(error), error.number());
    }
    return 0;
  } catch (const Error& error) {
    return Report(*console, ErrorTrapText(error), error.number());
  } catch (const Interrupted&) {
    return Report(*console, "\n", 130);
  } catch (const std::bad_alloc&) {
    return Report(
        *console,
        ErrorTrapText(Error(ErrorCode::kOutOfMemory, "out of memory")),
        static_cast<int>(ErrorCode::kOutOfMemory));
  } catch (const std::exception& e) {
    return Report(*console,
                  std::string("dayvex: internal error: ") + e.what() + "\n", 1);
  }
}

}  // namespace
}  // namespace dayvex

int main(int argc, char** argv) {
  using namespace dayvex;
  if (!OpenMissingStandardFds()) return 1;
  const std::optional<Options> options = ParsedOptions(argc, argv);
  if (!options) return kExitUsage;
  if (options->mode == RunMode::kShowHelp ||
      options->mode == RunMode::kShowVersion) {
    return ShowHelpOrVersion(options->mode);
  }
  return RunTrapped(*options);
}
