// The commands of dayvex-db: what each one is called, what it says about
// itself, which options it takes, and the function that runs it. The command
// line is read with getopt_long, so that every command takes its options in
// the GNU forms (--opt=value, --opt value, options anywhere, "--" ends them).
#ifndef DAYVEX_DBTOOL_COMMAND_H_
#define DAYVEX_DBTOOL_COMMAND_H_

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace dayvex {

// Exit statuses of dayvex-db.
inline constexpr int kExitOk = 0;
inline constexpr int kExitWarnings = 1;
inline constexpr int kExitBadInput = 2;
inline constexpr int kExitUsage = 64;

/// A command line that the command cannot take; ends with status 64 and the
/// hint to the help.
struct UsageError {
  std::string message;
};

/// A failure that ends the command with status 2; `message` is one or more
/// lines without the last line end.
struct InputError {
  std::string message;
};

/// One option of a command, for getopt_long and for the help.
struct OptionEntry {
  std::string_view long_name;  // "target": --target
  char short_name = 0;         // 't': -t; 0 for none
  std::string_view value;      // "N": takes a value; "" for a flag
  std::string_view help;       // one line
};

/// What the command line gave a command.
struct CommandLine {
  std::vector<std::string> args;  // the words that are not options, in order
  /// Each option given, by long name, with its value ("" for a flag); an
  /// option given twice keeps the later value.
  std::map<std::string, std::string, std::less<>> options;

  bool Has(std::string_view long_name) const;
  /// The option's value, or nullopt when it was not given.
  std::optional<std::string> Value(std::string_view long_name) const;
  /// The board folder: --board, else the `positional`th word when there is
  /// one (--board and that word together are a usage error), else "" (the
  /// current folder).
  std::string Board(std::size_t positional) const;
};

/// What a command runs with.
struct CommandContext {
  FileSystem& files;
  const CommandLine& line;
};

struct Command {
  std::string_view name;
  /// The usage after "dayvex-db ", one line per form of the command (or
  /// more, a line that starts with blanks going on with the one above).
  std::string_view synopsis;
  std::string_view summary;  // one line, for the overview
  std::string_view help;     // what it does, with an example
  std::span<const OptionEntry> options;
  int (*run)(const CommandContext&);
};

/// The options every command takes (--board, --help), in the help's order.
std::span<const OptionEntry> CommonOptions();

/// Reads a command's words (everything after the command's name, options
/// anywhere among them) against its options and the common ones. Throws
/// UsageError for an unknown option, a missing or unwanted value.
CommandLine ParseCommandLine(const Command& command,
                             const std::vector<std::string>& words);

/// The lines of the command's synopsis. A line that starts with a blank
/// goes on with the form above it.
std::vector<std::string> SynopsisLines(const Command& command);

/// The usage lines of the command: each form as "dayvex-db FORM", the
/// first after `first_lead` and the others after blanks as wide; a line
/// that goes on with a form stands under the words after "dayvex-db ".
std::vector<std::string> UsageLines(const Command& command,
                                    std::string_view first_lead);

/// `dayvex-db CMD --help`: the usage line, the summary, the long help and
/// the options.
std::string CommandHelp(const Command& command);

/// `text` broken at blanks into lines of at most `width` columns, the lines
/// after the first indented by `indent` (the first starts at that column).
std::string Wrapped(std::string_view text, std::size_t indent,
                    std::size_t width);

/// Edit distance, for a "did you mean" hint.
std::size_t EditDistance(std::string_view a, std::string_view b);

}  // namespace dayvex

#endif  // DAYVEX_DBTOOL_COMMAND_H_
