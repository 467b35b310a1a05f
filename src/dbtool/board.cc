// Looking at a board directory without changing it.
#include "dbtool/board.h"

#include "base/error.h"
#include "holidaydb/holiday_db.h"
#include "holidaydb/record.h"
#include "platform/directory.h"
#include "platform/dos_name.h"

namespace dayvex {
namespace {

// The loader never reads past the 32767 records its count word allows.
constexpr std::size_t kLargestDatabaseRead = 32767 * kRecordSize;

}  // namespace

BoardFiles::BoardFiles(FileSystem& files, std::string board_dir)
    : files_(files), board_dir_(std::move(board_dir)) {}

std::string BoardFiles::Name(std::string_view dos_name) const {
  DosPath parts = SplitDosPath(dos_name);
  if (board_dir_.empty() || parts.drive != 0 || parts.absolute) {
    return std::string(dos_name);
  }
  return board_dir_ + "/" + std::string(dos_name);
}

bool BoardFiles::HasEntry(std::string_view dos_name) {
  return files_.Exists(Name(dos_name));
}

bool BoardFiles::HasDirectory(std::string_view dos_name) {
  return files_.IsDirectory(Name(dos_name));
}

bool BoardFiles::HasFile(std::string_view dos_name) {
  std::string name = Name(dos_name);
  if (!files_.Exists(name) || files_.IsDirectory(name)) return false;
  try {
    return !files_.ReadPrefix(name, 1).empty();
  } catch (const Error& e) {
    // A dangling link: there is no file to read.
    if (e.code() == ErrorCode::kFileNotFound) return false;
    throw;
  }
}

std::string BoardFiles::FullName(std::string_view dos_name) const {
  const std::string dir = AbsolutePath(board_dir_.empty() ? "." : board_dir_);
  const std::string name = Name(dos_name);
  try {
    if (files_.Exists(name)) return AbsolutePath(files_.Resolve(name));
  } catch (const Error&) {
  }
  return JoinPath(dir, std::string(dos_name));
}

Settings BoardFiles::ReadSettings() {
  if (!HasFile(kConfigFileName)) {
    throw Error(ErrorCode::kConfigMissing,
                FullName(kConfigFileName) + ": missing or empty");
  }
  std::vector<uint8_t> bytes = files_.ReadAll(Name(kConfigFileName));
  // Named in full, as the run names it.
  return ParseSettings(
      std::string_view(reinterpret_cast<const char*>(bytes.data()),
                       bytes.size()),
      FullName(kConfigFileName));
}

std::vector<uint8_t> BoardFiles::ReadDatabase() {
  if (!HasFile(kDatabaseFileName)) {
    throw Error(ErrorCode::kDatabaseMissing,
                FullName(kDatabaseFileName) + ": missing or empty");
  }
  return files_.ReadPrefix(Name(kDatabaseFileName), kLargestDatabaseRead);
}

}  // namespace dayvex
