// `dayvex-db pack`: list the holiday packs, show one with its dates, add one
// to a board's database.
#ifndef DAYVEX_DBTOOL_PACK_COMMAND_H_
#define DAYVEX_DBTOOL_PACK_COMMAND_H_

#include <string>
#include <vector>

#include "platform/file_system.h"

namespace dayvex {

/// Runs `dayvex-db pack ARGS...`; prints its report on standard output and
/// its errors on standard error ("dayvex-db: ..."). Returns the exit status:
/// 0 done, 2 bad input or a refused addition (the database untouched), 64
/// a usage error.
int RunPackCommand(FileSystem& files, const std::vector<std::string>& args);

}  // namespace dayvex

#endif  // DAYVEX_DBTOOL_PACK_COMMAND_H_
