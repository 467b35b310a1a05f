// The program's own read-only data files (the holiday packs): a data
// directory and the files in it.
#ifndef DAYVEX_PLATFORM_DATA_FILES_H_
#define DAYVEX_PLATFORM_DATA_FILES_H_

#include <string>
#include <string_view>
#include <vector>

namespace dayvex {

/// True when `path` is a directory.
bool IsDataDirectory(const std::string& path);

/// The names (not paths) of the regular files in directory `path` whose
/// names end in `suffix`, sorted by byte order; empty when the directory
/// cannot be read.
std::vector<std::string> DataFilesIn(const std::string& path,
                                     std::string_view suffix);

}  // namespace dayvex

#endif  // DAYVEX_PLATFORM_DATA_FILES_H_
