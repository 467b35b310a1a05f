// Reading a command's words with getopt_long, and a command's help.
#include "dbtool/command.h"

#include <getopt.h>

#include <algorithm>
#include <array>

namespace dayvex {
namespace {

// GetoptTables puts these after the command's own options, and CommandHelp lists them last.
constexpr std::array<OptionEntry, 2> kCommonOptions = {{
    {"board", 'b', "DIR",
     "the board folder, where DAYVEX.INI and DAYVEX.DAT are (default: the "
     "current folder)"},
    {"help", 'h', "", "this help"},
}};

// The "--name" or "-c" spelling of an option, for messages.
std::string Spelling(const OptionEntry& option) {
  return "--" + std::string(option.long_name);
}

}  // namespace

// The first line is taken to start at column `indent` already, so only later lines get the blanks.
// With indent 2 and width 8, "aa bbb cc" becomes "aa bbb" (ending at column 8) and then "  cc",
// since 8 + 1 + 2 exceeds 8.
std::string Wrapped(std::string_view text, std::size_t indent,
                    std::size_t width) {
  std::string out;
  std::size_t column = indent;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find(' '), text.size());
    const std::string_view word = text.substr(0, end);
    // The last word has no blank after it, so end + 1 would pass the end of the view, which
    // remove_prefix does not allow.
    text.remove_prefix(std::min(end + 1, text.size()));
    // A break needs a word already on the line: a word longer than the width is therefore kept
    // whole, on a line of its own, and no empty line comes before it.
    if (column > indent && column + 1 + word.size() > width) {
      out += "\n" + std::string(indent, ' ');
      column = indent;
    } else if (column > indent) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
  }
  return out;
}

bool CommandLine::Has(std::string_view long_name) const {
  return options.find(long_name) != options.end();
}

std::optional<std::string> CommandLine::Value(
    std::string_view long_name) const {
  auto it = options.find(long_name);
  if (it == options.end()) return std::nullopt;
  return it->second;
}

std::string CommandLine::Board(std::size_t positional) const {
  std::optional<std::string> board = Value("board");
  // The conflict is checked before the value, so an empty --board beside a board word is reported
  // as given twice.
  if (board && positional < args.size()) {
    throw UsageError{"the board folder is given twice: --board " + *board +
                     " and " + args[positional]};
  }
  if (board) {
    if (board->empty()) throw UsageError{"--board needs a folder"};
    return *board;
  }
  return positional < args.size() ? args[positional] : "";
}

std::span<const OptionEntry> CommonOptions() { return kCommonOptions; }

namespace {

// getopt_long's tables for a command's options and the common ones: a long
// option returns its short letter when it has one, else 256 + its index.
class GetoptTables {
 public:
  explicit GetoptTables(const Command& command) {
    for (const OptionEntry& s : command.options) options_.push_back(&s);
    for (const OptionEntry& s : kCommonOptions) options_.push_back(&s);
    // longs_ keeps c_str() pointers into these strings. Without the reserve, a growing vector
    // would move them and leave the earlier pointers dangling.
    names_.reserve(options_.size());
    for (std::size_t i = 0; i < options_.size(); ++i) {
      const OptionEntry& option = *options_[i];
      const bool takes_value = !option.value.empty();
      names_.emplace_back(option.long_name);
      longs_.push_back({names_.back().c_str(),
                        takes_value ? required_argument : no_argument, nullptr,
                        Code(i)});
      if (option.short_name != 0) {
        shorts_ += option.short_name;
        if (takes_value) shorts_ += ':';
      }
    }
    // getopt_long finds the end of the table by this all-zero entry.
    longs_.push_back({nullptr, 0, nullptr, 0});
  }
  // The long options point into names_.
  GetoptTables(const GetoptTables&) = delete;
  GetoptTables& operator=(const GetoptTables&) = delete;

  const char* shorts() const { return shorts_.c_str(); }
  const option* longs() const { return longs_.data(); }

  /// The option getopt_long returned `code` for, or nullptr.
  const OptionEntry* Entry(int code) const {
    // Linear search by the same Code that filled longs_, so a short letter and its long form lead
    // to one entry.
    for (std::size_t i = 0; i < options_.size(); ++i) {
      if (code == Code(i)) return options_[i];
    }
    return nullptr;
  }

 private:
  // Codes from 256 up cannot collide with a letter. For init, --bbs has no letter and index 0, so
  // it returns 256, while --board returns 'b'.
  int Code(std::size_t i) const {
    return options_[i]->short_name != 0 ? options_[i]->short_name
                                        : 256 + static_cast<int>(i);
  }

  std::vector<const OptionEntry*> options_;
  std::vector<std::string> names_;
  std::vector<option> longs_;
  std::string shorts_ = ":";  // ':' for a missing value, no message printed
};

// The usage error for what getopt_long refused (':' or '?') in `word`.
UsageError Refusal(const std::string& command, int c, const GetoptTables& t,
                   const std::string& word) {
  // getopt_long leaves in optopt the code of a known option it refused, the letter of an unknown
  // short one, or 0 for an unknown long one; only the first finds an entry here.
  const OptionEntry* option = optopt != 0 ? t.Entry(optopt) : nullptr;
  if (c == ':') {
    return {command + ": " + (option ? Spelling(*option) : word) +
            " needs a value"};
  }
  // A flag given a value, such as --force=x: the option is known and takes none, and the word
  // holds '='.
  if (option != nullptr && option->value.empty() &&
      word.find('=') != std::string::npos) {
    return {command + ": " + Spelling(*option) + " takes no value"};
  }
  // An unknown letter is shown alone, because it may stand inside a cluster such as -xb; an
  // unknown long option is shown as the word typed.
  const std::string shown = optopt != 0 && option == nullptr
                                ? std::string("-") + static_cast<char>(optopt)
                                : word;
  return {command + ": unknown option \"" + shown + "\""};
}

}  // namespace

CommandLine ParseCommandLine(const Command& command,
                             const std::vector<std::string>& words) {
  const GetoptTables tables(command);
  // getopt_long permutes the array it is given: a copy of the words.
  std::string program = "dayvex-db";
  // argv and optarg point into these strings, so they must outlive the scan; what is kept in
  // `line` is copied out of them.
  std::vector<std::string> copies = words;
  std::vector<char*> argv;
  argv.push_back(program.data());
  for (std::string& w : copies) argv.push_back(w.data());
  argv.push_back(nullptr);
  // The closing null pointer is not counted.
  const int argc = static_cast<int>(argv.size()) - 1;

  CommandLine line;
  optind = 0;  // a full restart of getopt's scan
  opterr = 0;
  for (;;) {
    const int c = getopt_long(argc, argv.data(), tables.shorts(),
                              tables.longs(), nullptr);
    if (c == -1) break;
    if (c == ':' || c == '?') {
      throw Refusal(std::string(command.name), c, tables,
                    argv[optind - 1] ? argv[optind - 1] : "");
    }
    if (const OptionEntry* option = tables.Entry(c)) {
      // Stored under the full long name, whether the user typed the letter or an abbreviation
      // getopt_long accepts, so Has and Value need only that name. optarg is null for a flag.
      line.options[std::string(option->long_name)] = optarg ? optarg : "";
    }
  }
  // Unless POSIXLY_CORRECT is set, the scan has moved the words that are not options to the end,
  // in their given order; those after "--" are among them.
  for (int i = optind; i < argc; ++i) line.args.emplace_back(argv[i]);
  return line;
}

std::vector<std::string> SynopsisLines(const Command& command) {
  std::vector<std::string> lines;
  std::string_view rest = command.synopsis;
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    lines.emplace_back(rest.substr(0, end));
    // Skips the line end too, clamped for a last line without one; a final '\n' therefore adds no
    // empty line.
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  return lines;
}

std::vector<std::string> UsageLines(const Command& command,
                                    std::string_view first_lead) {
  constexpr std::string_view kProgram = "dayvex-db ";
  std::vector<std::string> lines;
  const std::string blanks(first_lead.size(), ' ');
  for (const std::string& line : SynopsisLines(command)) {
    if (line.starts_with(' ')) {
      // With the lead "Usage: " this puts 7 + 10 blanks before the line, whose own leading blanks
      // are kept on top of that.
      lines.push_back(blanks + std::string(kProgram.size(), ' ') + line);
    } else {
      lines.push_back(std::string(lines.empty() ? first_lead : blanks) +
                      std::string(kProgram) + line);
    }
  }
  return lines;
}

std::string CommandHelp(const Command& command) {
  std::string text;
  for (const std::string& line : UsageLines(command, "Usage: ")) {
    text += line + "\n";
  }
  text += std::string(command.summary) + "\n\n" + std::string(command.help);
  if (!text.ends_with('\n')) text += '\n';
  text += "\nOptions:\n";
  auto add = [&](const OptionEntry& s) {
    std::string left = "  ";
    // Four blanks take the place of "-b, ", so that the long names line up.
    left += s.short_name != 0 ? std::string("-") + s.short_name + ", "
                              : std::string("    ");
    left += "--" + std::string(s.long_name);
    if (!s.value.empty()) left += "=" + std::string(s.value);
    // The help text starts at column 24. "  -b, --board=DIR" has 17 characters and is padded; a
    // left part of 24 or more would touch the help, so the help moves to the next line.
    if (left.size() < 24) {
      left.resize(24, ' ');
    } else {
      left += "\n" + std::string(24, ' ');
    }
    text += left + Wrapped(s.help, 24, 79) + "\n";
  };
  for (const OptionEntry& s : command.options) add(s);
  for (const OptionEntry& s : kCommonOptions) add(s);
  text += "\nSee dayvex-db(1).\n";
  return text;
}

// Levenshtein distance with a single row: after round i, row[j] is the distance from the first i
// characters of `a` to the first j of `b`. For "ab" and "b" the row goes from 0 1 to 1 1 to 2 1,
// so the result is 1. An empty `a` gives the length of `b`.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // The old row[j] is the diagonal neighbour of the next column and must be saved before it is
      // overwritten.
      std::size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1,
                         diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[b.size()];
}

}  // namespace dayvex
