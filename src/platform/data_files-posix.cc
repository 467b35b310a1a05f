// The program's data files on Linux.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/data_files.h"

namespace dayvex {

bool IsDataDirectory(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

std::vector<std::string> DataFilesIn(const std::string& path,
                                     std::string_view suffix) {
  std::vector<std::string> names;
  std::error_code error;
  std::filesystem::directory_iterator it(path, error), end;
  for (; !error && it != end; it.increment(error)) {
    std::error_code kind_error;
    if (!it->is_regular_file(kind_error)) continue;
    std::string name = it->path().filename().string();
    if (name.size() > suffix.size() && name.ends_with(suffix)) {
      names.push_back(std::move(name));
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace dayvex
