// Error numbers, their message lines and the errno mapping.
#include "base/error.h"

#include <cerrno>
#include <cstring>

namespace dayvex {

std::string MessageLine(ErrorCode code, const std::string& detail) {
  switch (code) {
    case ErrorCode::kConfigMissing:
      return "DayVex.ini does not exist.";
    case ErrorCode::kDatabaseMissing:
      return "DayVex.dat does not exist.";
    case ErrorCode::kSourceScreenMissing:
      return "Your source file " + detail + " does not exist.";
    case ErrorCode::kNothingCopied:
      return "Error, nothing was copied.";
    case ErrorCode::kBoardBusy:
      return "Another run of dayvex is busy with this board.  Aborted!";
    case ErrorCode::kSequenceInvalid:
      return "SEQUENCE must be 0, 1 or 2.";
    case ErrorCode::kNoTargetName:
      return "You must specify at least one target file!";
    case ErrorCode::kArchiveMissing:
      return "Archive file does not exist.  Aborted!";
    case ErrorCode::kTargetFilesMissing:
      return "Could not find target files.";
    case ErrorCode::kPathKeyMissing:
      return "DayVex.ini needs a " + detail + " line with a directory.";
    case ErrorCode::kDisplayFileUnsafe:
      return "The display file " + detail + " is not allowed.";
    default:
      return {};
  }
}

std::vector<std::string> MessageLines(const Error& error) {
  std::vector<std::string> lines;
  // The screen file named by 253 is part of its message line; every other
  // detail is a diagnostic that names the file and the reason.
  const bool detail_in_message =
      error.code() == ErrorCode::kSourceScreenMissing ||
      error.code() == ErrorCode::kPathKeyMissing ||
      error.code() == ErrorCode::kDisplayFileUnsafe;
  if (!error.detail().empty() && !detail_in_message) {
    lines.push_back("dayvex: " + error.detail());
  }
  if (!error.reason().empty()) lines.push_back("dayvex: " + error.reason());
  std::string message = MessageLine(error.code(), error.detail());
  if (!message.empty()) lines.push_back(std::move(message));
  return lines;
}

ErrorCode ErrorCodeFromErrno(int err) {
  switch (err) {
    case ENOENT:
      return ErrorCode::kFileNotFound;
    case ENOTDIR:
      return ErrorCode::kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return ErrorCode::kPermissionDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return ErrorCode::kDiskFull;
    case EIO:
      return ErrorCode::kDeviceIoError;
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ:
      return ErrorCode::kBadFileName;
    case EMFILE:
    case ENFILE:
      return ErrorCode::kTooManyFiles;
    case ENOMEM:
      return ErrorCode::kOutOfMemory;
    case EEXIST:
      return ErrorCode::kFileAlreadyExists;
    case ENXIO:
    case ENODEV:
      return ErrorCode::kDeviceUnavailable;
    case EBUSY:
    case ETIMEDOUT:
      return ErrorCode::kDeviceTimeout;
    default:
      return ErrorCode::kPathFileAccess;
  }
}

void ThrowSystemError(int err, const std::string& path) {
  throw Error(ErrorCodeFromErrno(err), path + ": " + std::strerror(err));
}

}  // namespace dayvex
