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

std::vector<uint8_t> BoardFiles::ReadBoardFile(std::string_view dos_name,
                                               ErrorCode missing,
                                               std::size_t max_size,
                                               bool refuse_larger) {
  const std::string name = Name(dos_name);
  FileInfo info;
  try {
    info = files_.Stat(name);
  } catch (const Error&) {
    // A name that cannot be looked at is no file to read.
    info = FileInfo{};
  }
  // Named in full, as the run names it.
  if (info.kind == FileInfo::Kind::kDirectory) {
    throw Error(ErrorCode::kPathFileAccess,
                FullName(dos_name) + ": is a directory");
  }
  if (info.kind == FileInfo::Kind::kOther) {
    throw Error(ErrorCode::kPathFileAccess,
                FullName(dos_name) + ": not a regular file");
  }
  if (!info.has_data()) {
    throw Error(missing, FullName(dos_name) + ": missing or empty");
  }
  return files_.Read(name, max_size, refuse_larger);
}

Settings BoardFiles::ReadSettings() {
  std::vector<uint8_t> bytes = ReadBoardFile(
      kConfigFileName, ErrorCode::kConfigMissing, kMaxReadSize, true);
  // Named in full, as the run names it.
  return ParseSettings(
      std::string_view(reinterpret_cast<const char*>(bytes.data()),
                       bytes.size()),
      FullName(kConfigFileName));
}

std::vector<uint8_t> BoardFiles::ReadDatabase() {
  return ReadBoardFile(kDatabaseFileName, ErrorCode::kDatabaseMissing,
                       kLargestDatabaseRead, false);
}

}  // namespace dayvex
