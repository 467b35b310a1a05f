// DOS-style name folding: pure text functions, no file system access.
#ifndef DAYVEX_PLATFORM_DOS_NAME_H_
#define DAYVEX_PLATFORM_DOS_NAME_H_

#include <string>
#include <string_view>
#include <vector>

namespace dayvex {

/// The text with the letters a to z turned into capitals; other bytes stay.
std::string ToUpperAscii(std::string_view text);
/// The text with the letters A to Z turned into small letters.
std::string ToLowerAscii(std::string_view text);
/// True when the texts are equal once A-Z and a-z are folded together.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);
/// The text without trailing blanks (character 32).
inline std::string_view StripTrailingBlanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

/// A DOS path taken apart: an optional drive letter (in capitals, or 0),
/// whether it starts at the root, and its non-empty components. `\` and `/`
/// both separate components; trailing blanks of the whole name are ignored.
struct DosPath {
  char drive = 0;
  bool absolute = false;
  std::vector<std::string> components;
};
DosPath SplitDosPath(std::string_view name);

/// True when a bare file name would reach outside its directory: it holds a
/// separator, a drive colon, or is "." or "..".
bool NameLeavesDirectory(std::string_view file_name);

}  // namespace dayvex

#endif  // DAYVEX_PLATFORM_DOS_NAME_H_
