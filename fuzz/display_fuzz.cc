// libFuzzer entry point for the display-file rewrite: the input is a
// display file. Its first line is replaced by the clear-screen code; the
// result starts with the code, ends every line with CR LF, holds no NUL or
// Ctrl-Z, and stays within a small multiple of the input's size.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "config/profile.h"
#include "swap/plan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> file(data, size);
  for (std::string_view code :
       {dayvex::kPcboardClearAnsi, dayvex::kPcboardClearAscii}) {
    const auto text = dayvex::ReplaceFirstLine(file, code);
    const bool has_line =
        std::any_of(file.begin(), std::find(file.begin(), file.end(), 26),
                    [](uint8_t c) { return c != 0; });
    if (text.has_value() != has_line) __builtin_trap();
    if (!text) continue;
    if (text->compare(0, code.size(), code) != 0) __builtin_trap();
    if (text->size() < code.size() + 2 ||
        text->compare(text->size() - 2, 2, "\r\n") != 0) {
      __builtin_trap();
    }
    if (text->find('\0') != std::string::npos ||
        text->find('\x1a') != std::string::npos) {
      __builtin_trap();
    }
    if (text->size() > code.size() + 4 + 2 * size) __builtin_trap();
  }
  return 0;
}
