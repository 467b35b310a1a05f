// The error trap's text.
#include "driver/error_trap.h"

#include <cstring>

#include "platform/zone_writer.h"

namespace dayvex {

std::string ErrorTrapText(const Error& error) {
  std::string text;
  std::string message = MessageLine(error.code(), error.detail());
  // The screen file named by 253 is part of its message line; every other
  // detail is a diagnostic that names the file and the reason.
  const bool detail_in_message =
      error.code() == ErrorCode::kSourceScreenMissing ||
      error.code() == ErrorCode::kPathKeyMissing ||
      error.code() == ErrorCode::kDisplayFileUnsafe;
  if (!error.detail().empty() && !detail_in_message) {
    text += "dayvex: " + error.detail() + "\n";
  }
  if (!error.reason().empty()) text += "dayvex: " + error.reason() + "\n";
  if (!message.empty()) text += message + "\n";
  text += "Error!!!!\n";
  text += ConsoleNumber(error.number()) + "\n";
  text += "::\n";
  return text;
}

Error StandardOutputError(int err) {
  return Error(ErrorCodeFromErrno(err),
               std::string("standard output: ") + std::strerror(err));
}

}  // namespace dayvex
