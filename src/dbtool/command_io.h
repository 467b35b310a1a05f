// What the commands of dayvex-db share: reading an input file or standard
// input, writing an output without losing what it replaces, the board's
// DAYVEX.INI and DAYVEX.DAT with the messages the commands give, and the
// numbers and dates of the command line.
#ifndef DAYVEX_DBTOOL_COMMAND_IO_H_
#define DAYVEX_DBTOOL_COMMAND_IO_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "config/config.h"
#include "dbtool/board.h"
#include "holidaydb/record.h"
#include "platform/clock.h"
#include "platform/file_system.h"

namespace dayvex {

/// The message of a file error about `name`.
std::string ErrorText(const Error& e, std::string_view name);

/// The bytes of `name`, or of standard input for "-". Throws InputError.
std::vector<uint8_t> ReadInput(FileSystem& files, const std::string& name);

/// Names that mean standard output.
bool IsStandardOutput(const std::string& name);

/// Writes standard output and says why when it cannot: a full disk is
/// "standard output: No space left on device". Throws InputError.
void WriteStandardOutput(std::span<const uint8_t> data);
void WriteStandardOutput(std::string_view text);

/// Writes an output file: standard output for "-" and its names, in place
/// for a device or FIFO (never replaced by an ordinary file), else an
/// atomic replace (of a link's target when `follow_link`). Throws
/// InputError.
void WriteOutput(FileSystem& files, const std::string& name,
                 std::span<const uint8_t> data, bool follow_link = false);

/// True when the two names are one existing file.
bool SameExistingFile(FileSystem& files, const std::string& a,
                      const std::string& b);

std::span<const uint8_t> Bytes(std::string_view text);
std::string_view Text(const std::vector<uint8_t>& bytes);

/// The directory part of a path, "" for a bare name.
std::string DirectoryOf(const std::string& path);

/// `name` inside the board folder `board_dir` ("" for the current folder).
std::string InBoard(const std::string& board_dir, std::string_view name);

/// A decimal number from `low` to `high`; throws UsageError naming `what`.
int ParseNumber(std::string_view text, int low, int high, const char* what);

/// "YYYY-MM-DD", a real Gregorian date; throws UsageError.
CivilDate ParseDate(std::string_view text);

/// What to do when the board's files are not where a command looked:
/// "run preview in the board directory or name it (BOARD, or --board DIR)"
/// for `command` "preview " ("" for none).
std::string BoardFolderHint(std::string_view command);

/// A board's DAYVEX.INI and DAYVEX.DAT, with the messages of the commands
/// that read a board: `where` is "" or the board folder with a "/";
/// `command` ("preview ") goes into the hint of a missing DAYVEX.INI.
Settings ReadBoardSettings(BoardFiles& board, const std::string& where,
                           std::string_view command = "");
std::vector<HolidayRecord> ReadBoardTable(BoardFiles& board,
                                          const std::string& where);

/// "" for the current folder, else the folder with a "/" after it.
std::string Where(const std::string& board_dir);

}  // namespace dayvex

#endif  // DAYVEX_DBTOOL_COMMAND_IO_H_
