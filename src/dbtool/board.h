// A read-only view of a board directory: its DAYVEX.INI, DAYVEX.DAT and
// screen files, looked at the way dayvex finds them but without the probe's
// deletion of empty files, so that looking never changes the board.
#ifndef DAYVEX_DBTOOL_BOARD_H_
#define DAYVEX_DBTOOL_BOARD_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "config/config.h"
#include "platform/file_system.h"

namespace dayvex {

class BoardFiles {
 public:
  /// `board_dir`: the directory dayvex would run in ("" for the current
  /// one); relative SOURCEPATH and TARGETPATH are taken from there.
  BoardFiles(FileSystem& files, std::string board_dir);

  /// The board directory ("" for the current one).
  const std::string& dir() const { return board_dir_; }

  /// The name `files` resolves for a DOS name relative to the board.
  std::string Name(std::string_view dos_name) const;

  /// The full path of a DOS name relative to the board, as the run's
  /// messages name it.
  std::string FullName(std::string_view dos_name) const;

  /// True for an existing file of at least one byte. Never deletes.
  bool HasFile(std::string_view dos_name);
  bool HasDirectory(std::string_view dos_name);
  /// True when an entry of any kind has that name.
  bool HasEntry(std::string_view dos_name);

  /// DAYVEX.INI's settings. Throws kConfigMissing when it is missing or
  /// empty, kPathFileAccess ("PATH: is a directory", "PATH: not a regular
  /// file") when it is not a file, as the run does, and what ParseSettings
  /// throws. The errors name the file in full (FullName).
  Settings ReadSettings();
  /// DAYVEX.DAT's bytes (the part dayvex reads). Throws kDatabaseMissing when
  /// it is missing or empty, and kPathFileAccess when it is not a file.
  std::vector<uint8_t> ReadDatabase();

 private:
  /// The bytes of a file the run reads, up to `max_size`: `missing` when
  /// there is none or it is empty (a dangling link included), and
  /// kPathFileAccess naming the path and what it is when it is not a file.
  std::vector<uint8_t> ReadBoardFile(std::string_view dos_name,
                                     ErrorCode missing, std::size_t max_size,
                                     bool refuse_larger);

  FileSystem& files_;
  std::string board_dir_;
};

}  // namespace dayvex

#endif  // DAYVEX_DBTOOL_BOARD_H_
