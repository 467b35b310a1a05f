// dayvex-db: the sysop's tool for a board's holiday database. This file only
// finds the command and runs it; each command is in a file of its own
// (cmd_*.cc) behind the table of commands.h.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "base/error.h"
#include "dbtool/command.h"
#include "dbtool/command_io.h"
#include "dbtool/commands.h"
#include "platform/file_system.h"
#include "platform/std_fds.h"
#include "platform/terminal.h"
#include "version/version.h"

namespace dayvex {
namespace {

// The words after the usage lines of `dayvex-db --help`.
constexpr const char* kOverviewTail =
    "\n"
    "Every command reads the board in the current folder, or in the folder\n"
    "given as BOARD or with --board DIR (-b DIR). Options take the GNU\n"
    "forms, anywhere after the command: --opt=value or --opt value; \"--\"\n"
    "ends them. \"dayvex-db COMMAND --help\" explains a command, with an\n"
    "example.\n"
    "\n"
    "Exit status: 0 ok; 1 check found warnings, or preview found that the\n"
    "run would stop with an error; 2 bad input or a file error; 64 usage.\n"
    "See dayvex-db(1).\n";

std::string Overview() {
  std::string text;
  const char* lead = "Usage: ";
  for (const Command* c : AllCommands()) {
    for (const std::string& line : UsageLines(*c, lead)) text += line + "\n";
    lead = "       ";
  }
  text += std::string(lead) + "dayvex-db --help | --version\n\nCommands:\n";
  for (const Command* c : AllCommands()) {
    std::string name(c->name);
    name.resize(10, ' ');
    text += "  " + name + std::string(c->summary) + "\n";
  }
  return text + kOverviewTail;
}

// Where the command's name stands among the words: the first word that is
// not an option nor the value of --board; words.size() when there is none.
std::size_t CommandIndex(const std::vector<std::string>& words) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (w == "--") return i + 1;
    if (w == "--board" || w == "-b") {
      ++i;
      continue;
    }
    if (w.size() < 2 || w[0] != '-') return i;
  }
  return words.size();
}

// A command line without a command: the help, the version, or a usage
// error.
int RunWithoutCommand(const std::vector<std::string>& words) {
  for (const std::string& w : words) {
    if (w == "--version") {
      WriteStandardOutput(VersionText("dayvex-db"));
      return kExitOk;
    }
    if (w == "--help" || w == "-h") {
      WriteStandardOutput(Overview());
      return kExitOk;
    }
  }
  if (words.empty() || words.back() == "--") {
    throw UsageError{"no command given"};
  }
  for (const std::string& w : words) {
    if (w != "--board" && w != "-b" && w.starts_with('-')) {
      throw UsageError{"unknown option \"" + w + "\""};
    }
  }
  throw UsageError{"no command given"};
}

const Command& CommandNamed(const std::string& name) {
  if (const Command* command = FindCommand(name)) return *command;
  std::string message = "unknown command \"" + name + "\"";
  for (const Command* c : AllCommands()) {
    if (EditDistance(name, c->name) <= 2) {
      message += "; did you mean \"" + std::string(c->name) + "\"?";
      break;
    }
  }
  throw UsageError{message};
}

int Main(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  const std::size_t at = CommandIndex(words);
  if (at >= words.size()) return RunWithoutCommand(words);
  if (words[at] == "help") {
    // "dayvex-db help [COMMAND]".
    if (at + 1 < words.size()) {
      WriteStandardOutput(CommandHelp(CommandNamed(words[at + 1])));
    } else {
      WriteStandardOutput(Overview());
    }
    return kExitOk;
  }
  const Command& command = CommandNamed(words[at]);
  std::vector<std::string> rest(words.begin(), words.begin() + at);
  rest.insert(rest.end(), words.begin() + at + 1, words.end());
  const CommandLine line = ParseCommandLine(command, rest);
  if (line.Has("help")) {
    WriteStandardOutput(CommandHelp(command));
    return kExitOk;
  }
  FileSystemSettings settings = FileSystemSettingsFromEnvironment();
  // The sysop names files on a Linux command line: new files keep that case.
  settings.keep_name_case = true;
  PosixFileSystem files(settings);
  return command.run({files, line});
}

}  // namespace
}  // namespace dayvex

int main(int argc, char** argv) {
  using namespace dayvex;
  if (!OpenMissingStandardFds()) return 1;
  // `lines` end in a line feed.
  auto fail = [](const std::string& lines, int status) {
    std::fflush(stdout);
    PrintToStandardError("dayvex-db: " + lines, kJournalError);
    return status;
  };
  try {
    int status = Main(argc, argv);
    if (int err = FlushStandardOutput()) {
      return fail(std::string("standard output: ") + std::strerror(err) + "\n",
                  kExitBadInput);
    }
    return status;
  } catch (const UsageError& e) {
    return fail(e.message + "\nTry 'dayvex-db --help'.\n", kExitUsage);
  } catch (const InputError& e) {
    return fail(e.message + "\n", kExitBadInput);
  } catch (const Error& e) {
    return fail(ErrorText(e, "file") + "\n", kExitBadInput);
  } catch (const std::bad_alloc&) {
    return fail("out of memory\n", kExitBadInput);
  }
}
