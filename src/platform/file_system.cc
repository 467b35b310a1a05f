// The rules of DOS names that every FileSystem shares.
#include "platform/file_system.h"

#include <climits>

#include "base/error.h"
#include "platform/dos_name.h"

namespace dayvex {

// Turns DOS names into Linux paths as text, reaching the disk only through the `match` callable or
// a FileSystem's own methods. ResolveDosName picks a starting directory, then joins and matches
// one component at a time. It does not call CheckDosName, which is a separate step. MessagePath
// builds on Resolve and Exists, and uses ParentPath and JoinPath to show a name that is not there
// yet as it was typed.
void CheckDosName(std::string_view dos_name) {
  if (std::size_t nul = dos_name.find('\0'); nul != std::string_view::npos) {
    throw Error(ErrorCode::kBadFileName,
                std::string(dos_name.substr(0, nul)) +
                    "<NUL>: bad file name (it holds a NUL byte)");
  }
  // PATH_MAX counts the ending NUL, so the longest name let through is PATH_MAX - 1 bytes.
  if (dos_name.size() >= PATH_MAX) {
    throw Error(ErrorCode::kBadFileName,
                std::string(dos_name.substr(0, 60)) +
                    "...: bad file name (longer than the system allows)");
  }
}

DosNameResolution ResolveDosName(std::string_view dos_name,
                                 const FileSystemSettings& settings,
                                 DosComponentMatch match) {
  // The path is built in one string, each component joined to it in place
  // and handed to `match` there: no string per component.
  const std::string_view whole = StripTrailingBlanks(dos_name);
  // `name` loses its drive prefix below, while `whole` keeps it for the error message.
  std::string_view name = whole;
  char drive = 0;
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') ||
       (name[0] >= 'a' && name[0] <= 'z'))) {
    // The drive map is looked up by capital letter, so "c:" becomes 'C' first.
    drive = name[0] >= 'a' ? static_cast<char>(name[0] - 'a' + 'A') : name[0];
    name.remove_prefix(2);
  }
  DosNameResolution out;
  std::string& path = out.path;
  if (drive != 0) {
    auto it = settings.drives.find(drive);
    if (it == settings.drives.end()) {
      throw Error(ErrorCode::kPathNotFound,
                  std::string(whole) + ": drive " + drive +
                      ": is not mapped; set DAYVEX_DRIVE_" + drive +
                      " to its directory");
    }
    // Leading separators are skipped later, so "C:X" and "C:\X" both start at the mapped
    // directory.
    path = it->second;
  } else if (!name.empty() && (name[0] == '\\' || name[0] == '/')) {
    path = "/";
  } else if (!settings.base_dir.empty() && settings.base_dir != ".") {
    path = settings.base_dir;
  }
  // The extra byte is for the slash between the starting directory and the first component.
  path.reserve(path.size() + name.size() + 1);
  std::size_t at = 0;
  while (at < name.size()) {
    if (name[at] == '\\' || name[at] == '/') {
      ++at;
      continue;
    }
    std::size_t end = at + 1;
    while (end < name.size() && name[end] != '\\' && name[end] != '/') ++end;
    const std::string_view component = name.substr(at, end - at);
    at = end;
    // The component joined as JoinPath joins it.
    if (path == ".") path.clear();
    // Taken before the slash goes on: for "bbs" joined with "new.ans", parent_size is 3 and
    // name_at is 4.
    out.parent_size = path.size();
    if (!path.empty() && path.back() != '/') path.push_back('/');
    const std::size_t name_at = path.size();
    path.append(component);
    // With B missing in "A\B\C", `match` is asked for A and B only, and `missing` ends at 2. After
    // a missing component, "." and ".." count as missing too.
    if (out.missing == 0 && component != "." && component != "..") {
      if (!match(path, out.parent_size, name_at)) out.missing = 1;
    } else if (out.missing > 0) {
      ++out.missing;
    }
    // Components that were found keep their spelling on disk; only ASCII capitals change.
    if (out.missing > 0 && !settings.keep_name_case) {
      for (std::size_t i = name_at; i < path.size(); ++i) {
        if (path[i] >= 'A' && path[i] <= 'Z') {
          path[i] = static_cast<char>(path[i] - 'A' + 'a');
        }
      }
    }
  }
  if (path.empty()) path = ".";
  return out;
}

std::string FileSystem::MessagePath(std::string_view dos_name) {
  const std::string shown(StripTrailingBlanks(dos_name));
  try {
    std::string path = Resolve(shown);
    // Resolve may have put a missing name in small letters, so only an existing one is shown as
    // resolved.
    if (Exists(shown)) return path;
    const DosPath parts = SplitDosPath(shown);
    if (parts.components.empty()) return path;
    return JoinPath(ParentPath(path), parts.components.back());
  } catch (const Error&) {
    return shown;
  }
}

std::string ParentPath(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  // A slash at 0 would otherwise give an empty string instead of the root.
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string WithoutDotComponents(std::string path) {
  // Most paths hold no "." component, which a look at their dots shows.
  bool dot_component = false;
  // A dot counts only when it fills a whole component, so "../a" and ".dayvex-aside/x" come back
  // unchanged.
  for (std::size_t i = path.find('.'); i != std::string::npos && !dot_component;
       i = path.find('.', i + 1)) {
    dot_component = (i == 0 || path[i - 1] == '/') &&
                    (i + 1 == path.size() || path[i + 1] == '/');
  }
  if (!dot_component) return path;
  while (path.size() > 2 && path.compare(0, 2, "./") == 0) path.erase(0, 2);
  for (std::size_t at; (at = path.find("/./")) != std::string::npos;) {
    // Erases "/." and leaves the second slash, so a new search handles runs: "a/././b", "a/./b",
    // "a/b".
    path.erase(at, 2);
  }
  if (path.size() > 2 && path.compare(path.size() - 2, 2, "/.") == 0) {
    path.erase(path.size() - 2);
  }
  return path;
}

std::string ResolveKeepingName(const FileSystem& files,
                               std::string_view dos_name) {
  const std::string path = files.Resolve(dos_name);
  // The colon is a cut as well, so "C:NEW.ANS" gives "NEW.ANS".
  const std::size_t cut = dos_name.find_last_of("\\/:");
  const std::string given(
      cut == std::string_view::npos ? dos_name : dos_name.substr(cut + 1));
  const std::size_t slash = path.find_last_of('/');
  const std::string found =
      slash == std::string::npos ? path : path.substr(slash + 1);
  // A name of its own that Resolve gave in small letters: as given.
  if (given.empty() || given == found || given == "." || given == "..") {
    return path;
  }
  return path.substr(0, path.size() - found.size()) + given;
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir == ".") return name;
  // Keeps the root from doubling its slash: "/" and "etc" give "/etc".
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

bool IsTemporaryName(std::string_view file_name) {
  const std::string_view prefix = kTemporaryPrefix;
  // The exact length comes first: the prefix has 8 bytes, so only 14-byte names go on.
  if (file_name.size() != prefix.size() + 6 || !file_name.starts_with(prefix)) {
    return false;
  }
  // Explicit ranges keep the test independent of the locale and of negative char values.
  for (char c : file_name.substr(prefix.size())) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
          (c >= 'a' && c <= 'z'))) {
      return false;
    }
  }
  return true;
}

}  // namespace dayvex
