// libFuzzer entry point for DAYVEX.INI: the input is the file's text. It is
// parsed into settings, and the rotation write-back is applied with a
// position taken from the input; the rewritten text must parse to the same
// settings with the new position and keep everything after line 13.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "config/config.h"

namespace {

bool SameExceptLast(const dayvex::Settings& a, const dayvex::Settings& b) {
  return a.SOURCEPATH == b.SOURCEPATH && a.TARGETPATH == b.TARGETPATH &&
         a.targets == b.targets && a.ARCHIVE == b.ARCHIVE && a.ANSI == b.ANSI &&
         a.ASCII == b.ASCII &&
         (a.SEQUENCE == b.SEQUENCE ||
          (a.SEQUENCE != a.SEQUENCE && b.SEQUENCE != b.SEQUENCE)) &&
         a.sequence == b.sequence;
}

// True when one of the first 13 lines carries the LAST= key.
bool HasLastLine(std::string_view text) {
  auto lines = dayvex::SplitConfigLines(text, nullptr);
  for (std::size_t i = 0; i < lines.size() && i < 13; ++i) {
    std::string_view line = lines[i];
    if (line.size() >= 5 && (line[0] == 'L' || line[0] == 'l') &&
        (line[1] == 'A' || line[1] == 'a') &&
        (line[2] == 'S' || line[2] == 's') &&
        (line[3] == 'T' || line[3] == 't') && line[4] == '=') {
      return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // A rotation position as the selection produces them: a whole number of a
  // pool of at most 999 entries.
  const float last = static_cast<float>((data[0] | data[1] << 8) % 1000);
  const std::string_view text(reinterpret_cast<const char*>(data + 2),
                              size - 2);

  bool parsed = false;
  dayvex::Settings before;
  try {
    before = dayvex::ParseSettings(text);
    parsed = true;
  } catch (const dayvex::Error&) {
  }

  std::string rewritten;
  try {
    rewritten = dayvex::RewriteLastPosition(text, last);
  } catch (const dayvex::Error& e) {
    // Only too few lines may stop the rewrite, and then parsing fails too.
    if (e.code() != dayvex::ErrorCode::kInputPastEnd || parsed) {
      __builtin_trap();
    }
    return 0;
  }
  // Rewriting twice with the same position changes nothing more.
  if (dayvex::RewriteLastPosition(rewritten, last) != rewritten) {
    __builtin_trap();
  }
  // What follows the 13th line is kept byte for byte.
  std::vector<std::size_t> ends, new_ends;
  dayvex::SplitConfigLines(text, &ends);
  dayvex::SplitConfigLines(rewritten, &new_ends);
  if (ends.size() < 13 || new_ends.size() < 13) __builtin_trap();
  if (text.substr(ends[12]) !=
      std::string_view(rewritten).substr(new_ends[12])) {
    __builtin_trap();
  }

  if (parsed) {
    dayvex::Settings after = dayvex::ParseSettings(rewritten);
    if (!SameExceptLast(before, after)) __builtin_trap();
    if (HasLastLine(text) ? after.LAST != last : after.LAST != before.LAST) {
      __builtin_trap();
    }
  }
  return 0;
}
