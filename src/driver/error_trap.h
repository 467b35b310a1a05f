// The one error trap: the lines a failed run ends with.
#ifndef DAYVEX_DRIVER_ERROR_TRAP_H_
#define DAYVEX_DRIVER_ERROR_TRAP_H_

#include <string>

#include "base/error.h"

namespace dayvex {

/// The trap's text for an error, each line ending in a line feed: for a
/// service error a diagnostic line "dayvex: PATH: reason" first, then the
/// message line of the number (if it has one), "Error!!!!", the number as
/// the console prints it, and "::".
std::string ErrorTrapText(const Error& error);

/// The service error for a failed write to standard output (errno `err`),
/// with the diagnostic "standard output: reason": a run whose report or
/// progress lines were lost must not end as a success.
Error StandardOutputError(int err);

}  // namespace dayvex

#endif  // DAYVEX_DRIVER_ERROR_TRAP_H_
