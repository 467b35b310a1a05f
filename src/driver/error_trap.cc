// The error trap's text.
#include "driver/error_trap.h"

#include <cstring>

#include "platform/zone_writer.h"

namespace dayvex {

// Turns an error into the lines a failed run ends with, and makes such an error out of a failed
// write to standard output.
std::string ErrorTrapText(const Error& error) {
  std::string text;
  for (const std::string& line : MessageLines(error)) text += line + "\n";
  text += "Error!!!!\n";
  text += ConsoleNumber(error.number()) + "\n";
  text += "::\n";
  return text;
}

// `err` gives both the number and the reason, so it must be the errno saved right after the write.
Error StandardOutputError(int err) {
  return Error(ErrorCodeFromErrno(err),
               std::string("standard output: ") + std::strerror(err));
}

}  // namespace dayvex
