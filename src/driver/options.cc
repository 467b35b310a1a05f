// Reading dayvex's command line.
#include "driver/options.h"

#include "platform/dos_name.h"

namespace dayvex {

bool IsListingTail(std::string_view tail) {
  std::size_t start = tail.find_first_not_of(' ');
  if (start == std::string_view::npos) return false;
  tail.remove_prefix(start);
  tail = tail.substr(0, tail.find_first_of(std::string_view("\r\0", 2)));
  return ToUpperAscii(tail.substr(0, 5)) == "-LIST";
}

namespace {

// The short spellings of --help that sysops type: -h, -? and DOS's /?.
bool IsHelpWord(std::string_view word) {
  return word == "-h" || word == "-?" || word == "/?";
}

// First words that look like options of another program, or like one of
// dayvex's long options with one dash: each would otherwise run a real
// installation (the DOS rule installs for any tail but -LIST), so they are
// usage errors instead, and the board is not touched.
void RefuseMistypedOption(std::string_view word) {
  if (word == "-v" || word == "-V" || word == "-n") {
    throw UsageError{"unrecognized option '" + std::string(word) + "'"};
  }
  if (!word.starts_with('-')) return;
  std::string_view spelled = word.substr(1);
  const std::string name = ToLowerAscii(spelled.substr(0, spelled.find('=')));
  for (std::string_view long_name : {"dry-run", "board", "help", "version"}) {
    if (name == long_name) {
      throw UsageError{"unrecognized option '" + std::string(word) +
                       "' (the long options have two dashes: --" +
                       std::string(long_name) + ")"};
    }
  }
}

}  // namespace

Options ParseOptions(const std::vector<std::string>& args) {
  Options options;
  if (args.empty()) return options;
  if (!args[0].starts_with("--")) {
    if (IsHelpWord(args[0])) {
      if (args.size() > 1) {
        throw UsageError{"unexpected argument '" + args[1] + "'"};
      }
      options.mode = RunMode::kShowHelp;
      return options;
    }
    RefuseMistypedOption(args[0]);
    std::string tail;
    for (std::size_t i = 0; i < args.size(); ++i) {
      if (i > 0) tail += ' ';
      tail += args[i];
    }
    options.mode = IsListingTail(tail) ? RunMode::kList : RunMode::kInstall;
    return options;
  }

  bool mode_given = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (mode_given) {
      throw UsageError{"unexpected argument '" + word + "'"};
    }
    if (word == "--board" || word.starts_with("--board=")) {
      if (!options.board.empty()) throw UsageError{"--board given twice"};
      if (word == "--board") {
        if (i + 1 >= args.size() || args[i + 1].empty()) {
          throw UsageError{"option '--board' requires a directory"};
        }
        options.board = args[++i];
      } else {
        options.board = word.substr(8);
        if (options.board.empty()) {
          throw UsageError{"option '--board' requires a directory"};
        }
      }
      continue;
    }
    if (word == "--list") {
      options.mode = RunMode::kList;
    } else if (word == "--dry-run") {
      options.mode = RunMode::kDryRun;
    } else if (word == "--help") {
      options.mode = RunMode::kShowHelp;
    } else if (word == "--version") {
      options.mode = RunMode::kShowVersion;
    } else {
      throw UsageError{"unrecognized option '" + word + "'"};
    }
    mode_given = true;
  }
  return options;
}

}  // namespace dayvex
