// The display-file rewrite as plainly as it can be said, one byte at a
// time: what the display file holds and its first line, for any options.
// Header only and no part of the program: the unit test and the fuzz target
// of the rewrite hold it to this.
#ifndef DAYVEX_SWAP_DISPLAY_REWRITE_MODEL_H_
#define DAYVEX_SWAP_DISPLAY_REWRITE_MODEL_H_

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/byte_stream.h"
#include "config/profile.h"
#include "formats/sauce.h"
#include "swap/display_rewrite.h"

namespace dayvex::rewrite_model {

namespace model_detail {
inline std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}
inline std::string WithoutNuls(std::string s) {
  std::erase(s, '\0');
  return s;
}
}  // namespace model_detail

struct RewriteModel {
  std::optional<std::string> out;  // nullopt: the screen holds no line
  std::string first_line;          // as FirstDisplayLine gives it
};

inline std::string KeptSauce(const std::string& in, bool dos, uint64_t text_end,
                             const RewriteOptions& options, uint64_t content) {
  if (options.sauce != SauceMode::kKeep) return "";
  MemorySource source(model_detail::Bytes(in));
  const std::optional<sauce::Sauce> trailer = FindSauce(source);
  if (!trailer || (dos && text_end >= trailer->start)) return "";
  const std::vector<uint8_t> kept = sauce::KeptTrailer(*trailer, content);
  return std::string(kept.begin(), kept.end());
}

// The DOS line rule: text ends at the first Ctrl-Z, NULs are dropped, a CR
// ends a line (an LF right after it belongs to it), a CR right after a bare
// LF is text.
inline RewriteModel DosModel(const std::string& in,
                             const RewriteOptions& options) {
  const std::size_t end = std::min(in.find('\x1A'), in.size());
  const std::string text = model_detail::WithoutNuls(in.substr(0, end));
  if (text.empty()) return {};
  std::vector<std::string> lines(1);
  bool open = false, after_cr = false, after_lf = false;
  for (char c : text) {
    const bool was_cr = after_cr, was_lf = after_lf;
    after_cr = after_lf = false;
    if (was_cr && c == '\n') continue;
    if (c == '\r' && !was_lf) {
      lines.emplace_back();
      open = false;
      after_cr = true;
      continue;
    }
    lines.back() += c;
    open = true;
    after_lf = c == '\n';
  }
  if (!open) lines.pop_back();
  const bool replace = options.first_line == FirstLineMode::kReplace &&
                       text.find('\r') != std::string::npos;
  const bool prefix = options.first_line == FirstLineMode::kPrefix;
  std::vector<std::string> written;
  if (!options.clear_line.empty() && !prefix) {
    written.push_back(options.clear_line);
  }
  for (std::size_t i = replace ? 1 : 0; i < lines.size(); ++i) {
    written.push_back(lines[i]);
  }
  std::string out = prefix ? options.clear_line : "";
  for (const std::string& line : written) out += line + "\r\n";
  RewriteModel model;
  // The first line: what a sink of kShapeLineKept + 2 bytes keeps of it.
  std::string first = written.empty() ? ""
                                      : (prefix ? options.clear_line : "") +
                                            written.front() + "\r\n";
  first.resize(std::min(first.size(), kShapeLineKept + 2));
  if (first.size() >= 2 && first.compare(first.size() - 2, 2, "\r\n") == 0) {
    first.resize(first.size() - 2);
  }
  first.resize(std::min(first.size(), kShapeLineKept));
  model.first_line = first;
  model.out = out + KeptSauce(in, true, end, options, out.size());
  return model;
}

// The art as it is: its bytes up to the first Ctrl-Z or its SAUCE trailer,
// the clear line where the mode puts it.
inline RewriteModel AsIsModel(const std::string& in,
                              const RewriteOptions& options) {
  MemorySource source(model_detail::Bytes(in));
  const std::optional<sauce::Sauce> trailer = FindSauce(source);
  const std::size_t limit =
      trailer ? static_cast<std::size_t>(trailer->start) : in.size();
  const std::size_t end = std::min(in.find('\x1A'), limit);
  const std::string text = in.substr(0, end);
  if (model_detail::WithoutNuls(text).empty()) return {};
  const std::size_t first_end = text.find_first_of("\r\n");
  std::string line_end = "\r\n";
  if (first_end != std::string::npos) {
    line_end = text.compare(first_end, 2, "\r\n") == 0
                   ? "\r\n"
                   : text.substr(first_end, 1);
  }
  std::string out = options.clear_line;
  if (out.empty()) {
    out = text;
  } else if (options.first_line == FirstLineMode::kReplace &&
             first_end != std::string::npos) {
    out += text.substr(first_end);
  } else {
    if (options.first_line != FirstLineMode::kPrefix) out += line_end;
    out += text;
  }
  out += KeptSauce(in, false, end, options, out.size());
  RewriteModel model;
  std::string first = out.substr(0, out.find_first_of("\r\n"));
  first.resize(std::min(first.size(), kShapeLineKept));
  model.first_line = first;
  // Nothing to change: the screen is copied whole, its trailer as it is.
  const bool whole = options.clear_line.empty() &&
                     (trailer ? options.sauce == SauceMode::kKeep &&
                                    sauce::StandsInPlace(*trailer, end)
                              : end == in.size());
  model.out = whole ? in : out;
  return model;
}

/// What RewriteDisplayFile writes for `in` under `options` (nullopt: the
/// screen holds no line) and what FirstDisplayLine gives.
inline RewriteModel ModelRewrite(const std::string& in,
                                 const RewriteOptions& options) {
  return options.line_ends == LineEnds::kDos ? DosModel(in, options)
                                             : AsIsModel(in, options);
}

}  // namespace dayvex::rewrite_model

#endif  // DAYVEX_SWAP_DISPLAY_REWRITE_MODEL_H_
