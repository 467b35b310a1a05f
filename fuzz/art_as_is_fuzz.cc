// libFuzzer entry point for the rewrite that keeps the art as it is (every
// package but PCBoard) and for the SAUCE reader: the input is a screen file.
// Under each package's profile the display file is the clear code, the
// art's own bytes up to its Ctrl-Z or SAUCE record, and (kept) a trailer
// that the reader finds again with a Ctrl-Z before it and a comment count
// that matches its block.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "base/byte_stream.h"
#include "config/profile.h"
#include "formats/sauce.h"
#include "swap/display_rewrite.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> file(data, size);
  const auto found = dayvex::sauce::FindSauce(file);
  if (found && (found->content_end() > size || found->start > found->record ||
                found->record + dayvex::sauce::kRecordSize != size)) {
    __builtin_trap();
  }
  for (dayvex::BoardPackage package :
       {dayvex::BoardPackage::kSynchronet, dayvex::BoardPackage::kMystic,
        dayvex::BoardPackage::kEnigma, dayvex::BoardPackage::kWwiv}) {
    const dayvex::RewriteOptions options =
        dayvex::DefaultProfile(package).OptionsFor(false);
    dayvex::MemorySource in(file);
    dayvex::MemorySink out;
    const auto result = dayvex::RewriteDisplayFile(in, out, options);
    if (!result) continue;
    const std::span<const uint8_t> written(out.bytes);
    if (result->content_bytes > written.size()) __builtin_trap();
    // The art's bytes follow the code (and the line end insert adds), as
    // they are, and nothing more before the trailer.
    const std::string text(written.begin(),
                           written.begin() + result->content_bytes);
    const std::string input(file.begin(), file.end());
    const std::size_t code = options.clear_line.size();
    if (text.compare(0, code, options.clear_line) != 0) __builtin_trap();
    // The art as it is from its first byte: after the code, and with
    // FIRSTLINE=insert after the one or two bytes of its line end.
    auto art_follows = [&](std::size_t from) {
      return from <= text.size() &&
             input.compare(0, text.size() - from, text, from) == 0;
    };
    const bool insert =
        options.first_line == dayvex::FirstLineMode::kInsert && code > 0;
    if (insert ? !(art_follows(code + 1) || art_follows(code + 2))
               : !art_follows(code)) {
      __builtin_trap();
    }
    if (result->sauce_kept) {
      const auto kept = dayvex::sauce::FindSauce(written);
      if (!kept || !kept->ctrl_z ||
          kept->comments_field != kept->comment_lines ||
          kept->content_end() != result->content_bytes) {
        __builtin_trap();
      }
    } else if (written.size() != result->content_bytes) {
      __builtin_trap();
    }
  }
  return 0;
}
