// The numbered errors that end a run through the driver's one error trap,
// and the message lines of the program's own numbers.
#ifndef DAYVEX_BASE_ERROR_H_
#define DAYVEX_BASE_ERROR_H_

#include <stdexcept>
#include <string>
#include <vector>

namespace dayvex {

/// Error numbers. The 24x-25x numbers are the program's own and have a fixed
/// message line; the small numbers are the classic PC BASIC run-time error
/// numbers that file, device and process failures are reported with.
enum class ErrorCode : int {
  kConfigMissing = 255,
  kDatabaseMissing = 254,
  kSourceScreenMissing = 253,
  kNothingCopied = 252,
  kBoardBusy = 251,
  kSequenceInvalid = 250,
  kNoTargetName = 249,
  kArchiveMissing = 248,
  kTargetFilesMissing = 247,
  kPathKeyMissing = 246,
  kDisplayFileUnsafe = 245,
  // Service errors.
  kIllegalFunctionCall = 5,
  kOutOfMemory = 7,
  kDeviceTimeout = 24,
  kDeviceFault = 25,
  kOutOfPaper = 27,
  kBadFileMode = 54,
  kFileNotFound = 53,
  kDeviceIoError = 57,
  kFileAlreadyExists = 58,
  kDiskFull = 61,
  kInputPastEnd = 62,
  kBadFileName = 64,
  kTooManyFiles = 67,
  kDeviceUnavailable = 68,
  kPermissionDenied = 70,
  kDiskNotReady = 71,
  kPathFileAccess = 75,
  kPathNotFound = 76,
};

/// A numbered error. `detail` is what the message line needs besides the
/// number (the screen file field for kSourceScreenMissing, the key for
/// kPathKeyMissing, the display file for kDisplayFileUnsafe), or for every
/// other error the diagnostic "PATH: what" naming the file and what is
/// wrong with it. `reason`, for the three errors whose detail is part of
/// their message line, is that diagnostic. `hint` says what to do about it,
/// when the thrower knows better than the number's own advice.
class Error : public std::runtime_error {
 public:
  Error(ErrorCode code, std::string detail = {}, std::string reason = {},
        std::string hint = {})
      : std::runtime_error(detail),
        code_(code),
        detail_(std::move(detail)),
        reason_(std::move(reason)),
        hint_(std::move(hint)) {}

  ErrorCode code() const { return code_; }
  int number() const { return static_cast<int>(code_); }
  const std::string& detail() const { return detail_; }
  /// For an error whose detail is part of its message line: the diagnostic
  /// "PATH: what".
  const std::string& reason() const { return reason_; }
  /// What to do, said in the diagnostic line; empty: the number's advice.
  const std::string& hint() const { return hint_; }

 private:
  ErrorCode code_;
  std::string detail_;
  std::string reason_;
  std::string hint_;
};

// The message builders below run only on the way out of a failed run: marked
// cold, they and the paths that call them go to .text.unlikely, away from
// the code an installation runs.

/// The message line of one of the program's own errors, or an empty text when
/// the number has none (every service error). kSourceScreenMissing names
/// `detail`, the screen file field exactly as stored.
[[gnu::cold]] std::string MessageLine(ErrorCode code,
                                      const std::string& detail);

/// The one line a failed run shows before the design's own lines, without
/// its line end: "dayvex: PATH: what (what to do)", PATH the file or folder
/// concerned as a full path. The error trap, `dayvex-db preview` and
/// `dayvex-db check` all say this line.
[[gnu::cold]] std::string DiagnosticLine(const Error& error);

/// What to do about an error of number `code`, when its thrower gave no
/// hint of its own.
[[gnu::cold]] std::string Advice(ErrorCode code);

/// The lines a failed run shows for an error before "Error!!!!", each
/// without its line end: DiagnosticLine, then the message line of the
/// number (if it has one).
[[gnu::cold]] std::vector<std::string> MessageLines(const Error& error);

/// Maps an errno value to the service error number a DOS program would have
/// seen for the same fault.
ErrorCode ErrorCodeFromErrno(int err);

/// Throws the service error for `err` with the diagnostic "PATH: reason".
[[noreturn, gnu::cold]] void ThrowSystemError(int err, const std::string& path);

}  // namespace dayvex

#endif  // DAYVEX_BASE_ERROR_H_
