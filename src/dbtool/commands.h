// The table of dayvex-db's commands, in the order the help lists them.
//
// To add a command NAME: write its handler and its `Command` row in a file
// of its own (cmd_NAME.cc, or NAME.cc with its helpers in NAME_*.cc), as
//
//     const Command& NameCommand() {
//       static constexpr OptionEntry kOptions[] = {{"screen", 0, "FILE",
//       "..."}}; static constexpr Command kCommand{"name", "name ARG [--screen
//       FILE]",
//                                         "one line", "long help and an "
//                                         "example", kOptions, Run};
//       return kCommand;
//     }
//
// declare it below, and add `&NameCommand()` to the list in commands.cc.
// Nothing else: the overview of --help, `dayvex-db NAME --help`, the "did
// you mean" hint and the bash completion (which asks the program) follow
// the table. A source file in this folder is built into the library by
// itself (cmake/DayvexModule.cmake).
#ifndef DAYVEX_DBTOOL_COMMANDS_H_
#define DAYVEX_DBTOOL_COMMANDS_H_

#include <span>
#include <string_view>

#include "dbtool/command.h"

namespace dayvex {

const Command& ExportCommand();
const Command& ImportCommand();
const Command& CheckCommand();
const Command& DatesCommand();
const Command& PreviewCommand();
const Command& CalendarCommand();
const Command& IcsCommand();
const Command& InitCommand();
const Command& PackCommand();

/// Every command, in the help's order.
std::span<const Command* const> AllCommands();

/// The command called `name`, or nullptr.
const Command* FindCommand(std::string_view name);

}  // namespace dayvex

#endif  // DAYVEX_DBTOOL_COMMANDS_H_
