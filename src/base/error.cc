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

namespace {

// The three errors whose detail is part of their message line; the
// diagnostic of each is its reason.
bool DetailInMessage(ErrorCode code) {
  return code == ErrorCode::kSourceScreenMissing ||
         code == ErrorCode::kPathKeyMissing ||
         code == ErrorCode::kDisplayFileUnsafe;
}

std::string WithoutTrailingBlanks(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The diagnostic of an error whose thrower named no file: what the number
// means, naming the file by its DOS name.
std::string FallbackDiagnostic(const Error& error) {
  switch (error.code()) {
    case ErrorCode::kConfigMissing:
      return "DAYVEX.INI: missing or empty";
    case ErrorCode::kDatabaseMissing:
      return "DAYVEX.DAT: missing or empty";
    case ErrorCode::kSourceScreenMissing:
      return WithoutTrailingBlanks(error.detail()) +
             ": not in the source folder";
    case ErrorCode::kNothingCopied:
      return "the screen file ends in neither the ANSI= nor the ASCII= "
             "extension";
    case ErrorCode::kBoardBusy:
      return "the board: locked by another run";
    case ErrorCode::kSequenceInvalid:
      return "DAYVEX.INI: SEQUENCE= is not 0, 1 or 2";
    case ErrorCode::kNoTargetName:
      return "DAYVEX.INI: no target name among the first 13 lines";
    case ErrorCode::kArchiveMissing:
      return "the archive: missing or empty";
    case ErrorCode::kTargetFilesMissing:
      return "a display file: holds no data";
    case ErrorCode::kPathKeyMissing:
      return "DAYVEX.INI: no " + error.detail() + " line with a directory";
    case ErrorCode::kDisplayFileUnsafe:
      return error.detail() + ": not allowed as a display file";
    default:
      return "error " + std::to_string(error.number());
  }
}

}  // namespace

std::string Advice(ErrorCode code) {
  switch (code) {
    case ErrorCode::kConfigMissing:
      return "run dayvex in the board folder, or give --board DIR";
    case ErrorCode::kDatabaseMissing:
      return "make it with dayvex-db import TEXT BOARD, or start a board "
             "with dayvex-db init";
    case ErrorCode::kSourceScreenMissing:
      return "put the screen file there, or name another in DAYVEX.DAT "
             "with dayvex-db export and import";
    case ErrorCode::kNothingCopied:
      return "rename the screen to end in the ANSI= or ASCII= extension, or "
             "change those lines of DAYVEX.INI";
    case ErrorCode::kBoardBusy:
      return "let the other run end, or wait longer with "
             "DAYVEX_LOCK_WAIT=SECONDS";
    case ErrorCode::kSequenceInvalid:
      return "set SEQUENCE=0, 1 or 2 in DAYVEX.INI";
    case ErrorCode::kNoTargetName:
      return "name the display file in TARGETFILE1=, among the first 13 "
             "lines";
    case ErrorCode::kArchiveMissing:
      return "put the archive there, or leave ARCHIVE= empty to use the "
             "screen files";
    case ErrorCode::kTargetFilesMissing:
      return "the screen it was made from is empty: draw it again, or "
             "switch its record off";
    case ErrorCode::kPathKeyMissing:
      return "give the folder in DAYVEX.INI, among the first 13 lines";
    case ErrorCode::kDisplayFileUnsafe:
      return "change TARGETPATH=, TARGETFILE1= to TARGETFILE3=, ANSI= or "
             "ASCII= in DAYVEX.INI";
    case ErrorCode::kInputPastEnd:
      return "the file holds no line: give it at least one";
    case ErrorCode::kPermissionDenied:
      return "run dayvex as the user that owns the board's files, or give "
             "that user the right to change it";
    case ErrorCode::kDiskFull:
      return "free some space on that disk and run dayvex again";
    case ErrorCode::kPathNotFound:
    case ErrorCode::kFileNotFound:
      return "make the folder, or correct the path in DAYVEX.INI";
    case ErrorCode::kBadFileName:
      return "correct the name in DAYVEX.INI or DAYVEX.DAT";
    case ErrorCode::kPathFileAccess:
      return "put a regular file there, or point DAYVEX.INI elsewhere";
    case ErrorCode::kOutOfMemory:
      return "the file is too large for dayvex, or the machine is out of "
             "memory";
    case ErrorCode::kTooManyFiles:
      return "close some programs, or raise the limit of open files";
    case ErrorCode::kDeviceIoError:
    case ErrorCode::kDiskNotReady:
      return "check the disk, then run dayvex again";
    case ErrorCode::kDeviceTimeout:
    case ErrorCode::kDeviceFault:
    case ErrorCode::kOutOfPaper:
    case ErrorCode::kDeviceUnavailable:
      return "check the device; for the printer, see DAYVEX_PRINTER in "
             "dayvex(1)";
    case ErrorCode::kIllegalFunctionCall:
      return "correct the setting named, see dayvex(1)";
    case ErrorCode::kFileAlreadyExists:
      return "move the file aside, then run dayvex again";
    case ErrorCode::kBadFileMode:
      return "see dayvex(1)";
  }
  return "see dayvex(1)";
}

std::string DiagnosticLine(const Error& error) {
  std::string what = error.reason();
  if (what.empty() && !DetailInMessage(error.code())) what = error.detail();
  if (what.empty()) what = FallbackDiagnostic(error);
  const std::string& hint = error.hint();
  return "dayvex: " + what + " (" +
         (hint.empty() ? Advice(error.code()) : hint) + ")";
}

std::vector<std::string> MessageLines(const Error& error) {
  std::vector<std::string> lines{DiagnosticLine(error)};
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
