// The table of dayvex-db's commands (see commands.h for adding one).
#include "dbtool/commands.h"

namespace dayvex {

std::span<const Command* const> AllCommands() {
  static const Command* const kTable[] = {
      &ExportCommand(), &ImportCommand(),  &CheckCommand(),
      &DatesCommand(),  &PreviewCommand(), &CalendarCommand(),
      &IcsCommand(),    &InitCommand(),    &PackCommand(),
  };
  return kTable;
}

const Command* FindCommand(std::string_view name) {
  for (const Command* c : AllCommands()) {
    if (c->name == name) return c;
  }
  return nullptr;
}

}  // namespace dayvex
