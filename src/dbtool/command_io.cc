// Files, standard input and output, and command-line values of dayvex-db.
#include "dbtool/command_io.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "dbtool/command.h"
#include "holidaydb/holiday_db.h"

namespace dayvex {

// Out of memory is tested first, so a file too big to hold gets its plain message even when the
// error carries a detail. A detail comes next and stands alone, without `name` before it. The bare
// number is the last resort, as in "x.txt: error 5".
std::string ErrorText(const Error& e, std::string_view name) {
  if (e.code() == ErrorCode::kOutOfMemory) {
    return std::string(name) + ": file too large";
  }
  if (!e.detail().empty()) return e.detail();
  return std::string(name) + ": error " + std::to_string(e.number());
}

std::vector<uint8_t> ReadInput(FileSystem& files, const std::string& name) {
  if (name == "-") {
    std::vector<uint8_t> data;
    char buffer[65536];
    // A read cut short by the end of input fails but still leaves its bytes, so gcount decides
    // whether to go on. With 70000 bytes the first read takes 65536, the second fails with 4464
    // that must be kept, and the third gets 0 and ends the loop.
    while (std::cin.read(buffer, sizeof buffer) || std::cin.gcount() > 0) {
      data.insert(data.end(), buffer, buffer + std::cin.gcount());
      if (data.size() > kMaxReadSize) {
        throw InputError{"standard input: too large"};
      }
    }
    // The loop ends the same way at the end of input and on a device error; bad() tells them
    // apart, so that half an input is not taken for the whole.
    if (std::cin.bad()) throw InputError{"standard input: read error"};
    return data;
  }
  if (files.IsDirectory(name)) throw InputError{name + ": is a directory"};
  try {
    return files.ReadAll(name);
  } catch (const Error& e) {
    throw InputError{ErrorText(e, name)};
  }
}

bool IsStandardOutput(const std::string& name) {
  return name == "-" || name == "/dev/stdout" || name == "/dev/fd/1" ||
         name == "/proc/self/fd/1";
}

void WriteStandardOutput(std::span<const uint8_t> data) {
  // Flushed at once: a full disk or a closed pipe is reported here, with
  // its reason, before the command says it is done.
  if (std::fwrite(data.data(), 1, data.size(), stdout) != data.size() ||
      std::fflush(stdout) != 0) {
    // Copied first, since clearerr and building the message may change errno.
    const int err = errno;
    std::clearerr(stdout);
    throw InputError{"standard output: " + std::string(std::strerror(err))};
  }
}

void WriteStandardOutput(std::string_view text) {
  WriteStandardOutput(Bytes(text));
}

void WriteOutput(FileSystem& files, const std::string& name,
                 std::span<const uint8_t> data, bool follow_link) {
  if (IsStandardOutput(name)) {
    WriteStandardOutput(data);
    return;
  }
  try {
    FileInfo info;
    try {
      info = files.Stat(name);
    } catch (const Error&) {
      // A missing directory and the like: the write names the file.
    }
    if (info.kind == FileInfo::Kind::kDirectory) {
      throw InputError{name + ": is a directory"};
    }
    if (info.kind == FileInfo::Kind::kOther) {
      // The special file is written under its resolved name; `follow_link` matters only to the
      // atomic replace below.
      WriteSpecialFile(files.Resolve(name), data);
      return;
    }
    files.WriteAtomic(name, data, follow_link);
  } catch (const Error& e) {
    throw InputError{ErrorText(e, name)};
  }
}

bool SameExistingFile(FileSystem& files, const std::string& a,
                      const std::string& b) {
  try {
    FileInfo x = files.Stat(a), y = files.Stat(b);
    // Inode numbers are unique only within one device, so both must agree. Missing files are ruled
    // out first, as they have no identity to compare.
    return x.kind != FileInfo::Kind::kMissing &&
           y.kind != FileInfo::Kind::kMissing && x.device == y.device &&
           x.inode == y.inode;
  } catch (const Error&) {
    // A name that cannot be examined counts as a different file.
    return false;
  }
}

// A view, not a copy: the text must outlive the span. `Text` below asks the same of its vector.
std::span<const uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::string_view Text(const std::vector<uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return "";
  // "/x" has its slash at 0, where the substr below would give "", the sign for the current
  // folder.
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string InBoard(const std::string& board_dir, std::string_view name) {
  // "" and "." leave the name bare, while "b" and "b/" both give "b/" and the name.
  if (board_dir.empty() || board_dir == ".") return std::string(name);
  if (board_dir.ends_with('/')) return board_dir + std::string(name);
  return board_dir + "/" + std::string(name);
}

std::string Where(const std::string& board_dir) {
  return board_dir.empty() ? "" : board_dir + "/";
}

int ParseNumber(std::string_view text, int low, int high, const char* what) {
  int value = 0;
  // Digits only, so a sign or a blank is refused. The limit of 5 characters counts leading zeros:
  // "00012" gives 12, "000012" is refused.
  bool ok = !text.empty() && text.size() <= 5;
  for (char c : text) {
    if (c < '0' || c > '9') ok = false;
    value = value * 10 + (c - '0');
  }
  if (!ok || value < low || value > high) {
    throw UsageError{std::string(what) + " must be a number from " +
                     std::to_string(low) + " to " + std::to_string(high) +
                     ": \"" + std::string(text) + "\""};
  }
  return value;
}

CivilDate ParseDate(std::string_view text) {
  auto bad = [&] {
    return UsageError{"DATE must be YYYY-MM-DD, a real date: \"" +
                      std::string(text) + "\""};
  };
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') throw bad();
  CivilDate date;
  try {
    date.year = ParseNumber(text.substr(0, 4), 1, 9999, "year");
    date.month = ParseNumber(text.substr(5, 2), 1, 12, "month");
    date.day = ParseNumber(text.substr(8, 2), 1, 31, "day");
  } catch (const UsageError&) {
    // ParseNumber's message would name one field; this one shows the whole date.
    throw bad();
  }
  std::chrono::year_month_day ymd{
      std::chrono::year(date.year),
      std::chrono::month(static_cast<unsigned>(date.month)),
      std::chrono::day(static_cast<unsigned>(date.day))};
  // The ranges above let every month have 31 days; this refuses 2027-02-29 and 2027-04-31.
  if (!ymd.ok()) throw bad();
  return date;
}

std::string BoardFolderHint(std::string_view command) {
  // `command` is joined on as it comes, so it must bring its own blank at the end.
  return "run " + std::string(command) +
         "in the board directory or name it (BOARD, or --board DIR)";
}

Settings ReadBoardSettings(BoardFiles& board, const std::string& where,
                           std::string_view command) {
  try {
    return board.ReadSettings();
  } catch (const Error& e) {
    // Then the line the run would say first about it.
    if (e.code() == ErrorCode::kConfigMissing) {
      throw InputError{where + "DAYVEX.INI is missing or empty: " +
                       BoardFolderHint(command) + "\n" + DiagnosticLine(e)};
    }
    throw InputError{where + "DAYVEX.INI: dayvex stops with error " +
                     std::to_string(e.number()) + "\n" + DiagnosticLine(e)};
  }
}

std::vector<HolidayRecord> ReadBoardTable(BoardFiles& board,
                                          const std::string& where) {
  try {
    // Decoding stands inside the try too, so an Error from either step becomes an InputError.
    return DecodeHolidayTable(board.ReadDatabase());
  } catch (const Error& e) {
    if (e.code() == ErrorCode::kDatabaseMissing) {
      throw InputError{where + "DAYVEX.DAT is missing or empty\n" +
                       DiagnosticLine(e)};
    }
    throw InputError{ErrorText(e, where + "DAYVEX.DAT")};
  }
}

}  // namespace dayvex
