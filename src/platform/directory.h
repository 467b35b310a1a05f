// Making a directory, for the tools that set up a board or write pictures.
#ifndef DAYVEX_PLATFORM_DIRECTORY_H_
#define DAYVEX_PLATFORM_DIRECTORY_H_

#include <string>

namespace dayvex {

/// Makes the directory `path` (a Linux path whose parent exists), with the
/// mode 0777 less the umask. False when an entry of that name exists
/// already (of any kind: the caller looks at what it is). Throws the
/// service error, "PATH: reason", for any other failure.
bool MakeDirectory(const std::string& path);

/// True when `path` (a Linux path) is a symbolic link, whether what it
/// points at exists or not.
bool IsSymbolicLink(const std::string& path);

/// Removes the empty directory `path`; false when it cannot be removed.
bool RemoveEmptyDirectory(const std::string& path);

/// The absolute path of an existing `path`, links resolved; `path` itself
/// when it cannot be worked out.
std::string AbsolutePath(const std::string& path);

/// The directory of the running program ("/usr/bin"); "" when unknown.
std::string ProgramDirectory();

}  // namespace dayvex

#endif  // DAYVEX_PLATFORM_DIRECTORY_H_
