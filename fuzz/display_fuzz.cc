// libFuzzer entry point for the display-file rewrite: the input is a
// display file. Its first line is replaced by the clear-screen code; the
// result starts with the code, ends every line with CR LF, holds no NUL or
// Ctrl-Z, and stays within a small multiple of the input's size. Under every
// option the rewrite, its first line and the line check agree with the
// byte-by-byte model of the rule.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "base/byte_stream.h"
#include "config/profile.h"
#include "swap/display_rewrite.h"
#include "swap/display_rewrite_model.h"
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
  const std::string screen(file.begin(), file.end());
  for (const char* clear : {"", "@CLS@"}) {
    for (auto mode :
         {dayvex::FirstLineMode::kReplace, dayvex::FirstLineMode::kInsert,
          dayvex::FirstLineMode::kPrefix}) {
      for (auto sauce : {dayvex::SauceMode::kStrip, dayvex::SauceMode::kKeep}) {
        for (auto ends : {dayvex::LineEnds::kDos, dayvex::LineEnds::kAsIs}) {
          const dayvex::RewriteOptions options{clear, mode, sauce, ends};
          const dayvex::rewrite_model::RewriteModel model =
              dayvex::rewrite_model::ModelRewrite(screen, options);
          dayvex::MemorySource in(file);
          dayvex::MemorySink out;
          const bool written =
              dayvex::RewriteDisplayFile(in, out, options).has_value();
          if (written != model.out.has_value()) __builtin_trap();
          if (written &&
              std::string(out.bytes.begin(), out.bytes.end()) != *model.out) {
            __builtin_trap();
          }
          if (dayvex::ScreenHoldsLine(in, options) != written) {
            __builtin_trap();
          }
          const auto first = dayvex::FirstDisplayLine(in, options);
          if (first.has_value() != written) __builtin_trap();
          if (first && *first != model.first_line) __builtin_trap();
        }
      }
    }
  }
  return 0;
}
