// DOS-style name folding.
#include "platform/dos_name.h"

namespace dayvex {

std::string ToUpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string ToLowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char x = a[i], y = b[i];
    if (x == y) continue;
    // Bytes that differ are equal only as the two cases of one letter,
    // which differ in bit 0x20 alone.
    const char lower = static_cast<char>(x | 0x20);
    if (lower != static_cast<char>(y | 0x20) || lower < 'a' || lower > 'z') {
      return false;
    }
  }
  return true;
}

DosPath SplitDosPath(std::string_view name) {
  DosPath path;
  name = StripTrailingBlanks(name);
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') ||
       (name[0] >= 'a' && name[0] <= 'z'))) {
    path.drive = ToUpperAscii(name.substr(0, 1))[0];
    name.remove_prefix(2);
  }
  if (!name.empty() && (name[0] == '\\' || name[0] == '/')) {
    path.absolute = true;
  }
  std::string current;
  for (char c : name) {
    if (c == '\\' || c == '/') {
      if (!current.empty()) path.components.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) path.components.push_back(std::move(current));
  return path;
}

bool NameLeavesDirectory(std::string_view file_name) {
  std::string_view name = StripTrailingBlanks(file_name);
  if (name.find_first_of("\\/:") != std::string_view::npos) return true;
  return name == "." || name == ".." ||
         name.find("..") != std::string_view::npos;
}

}  // namespace dayvex
