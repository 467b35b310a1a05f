// DAYVEX.INI reading and the rotation write-back.
#include "config/config.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>

#include "base/error.h"
#include "platform/dos_name.h"
#include "platform/text.h"

namespace dayvex {
namespace {

constexpr char kCtrlZ = 26;

// Significant digits of a single-precision number's text.
constexpr int kSignificantDigits = 7;

std::string Extension(std::string_view value) {
  std::string ext = TrimBlanks(ToUpperAscii(value));
  if (ext.empty() || ext[0] != '.') ext.insert(0, ".");
  return ext;
}

void AppendBackslash(std::string& path) {
  if (path.empty() || path.back() != '\\') path += '\\';
}

// A DAYVEX.INI of fewer than the 13 lines that are read: the design's
// input past end of file, with what to do about it.
[[noreturn]] void ThrowTooFewLines(std::size_t count, std::string_view name) {
  throw Error(ErrorCode::kInputPastEnd,
              std::string(name) + ": input past end of file: it has " +
                  std::to_string(count) + (count == 1 ? " line" : " lines") +
                  ", and dayvex reads the first " +
                  std::to_string(kConfigLinesRead),
              {},
              "give it " + std::to_string(kConfigLinesRead) +
                  " lines: a key that is not used takes a line with \";\", "
                  "which dayvex skips");
}

}  // namespace

namespace {

// Calls `fn(line, end)` for each line of the text, up to `max_lines` of
// them: a line ends at CR LF, CR or LF, a Ctrl-Z ends the text, and a last
// line without a line end counts; `end` is the offset after the line end.
template <typename Fn>
void EachLine(std::string_view text, std::size_t max_lines, Fn&& fn) {
  std::size_t count = 0;
  std::size_t start = 0;
  std::size_t i = 0;
  for (; i < text.size() && text[i] != kCtrlZ && count < max_lines; ++i) {
    char c = text[i];
    if (c != '\r' && c != '\n') continue;
    const std::string_view line = text.substr(start, i - start);
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    fn(line, i + 1);
    ++count;
    start = i + 1;
  }
  if (count < max_lines && i > start) fn(text.substr(start, i - start), i);
}

}  // namespace

void ForEachConfigLine(std::string_view text,
                       const std::function<void(std::string_view)>& fn) {
  EachLine(text, std::numeric_limits<std::size_t>::max(),
           [&](std::string_view line, std::size_t) { fn(line); });
}

namespace {

// The first 13 lines of a text as SplitConfigLines splits it, as views of
// the text: what ParseSettings and RewriteLastPosition read.
struct FirstLines {
  std::array<std::string_view, kConfigLinesRead> lines;
  std::array<std::size_t, kConfigLinesRead> ends;  // offset after each
  std::size_t count = 0;
};

FirstLines FirstLinesOf(std::string_view text) {
  FirstLines first;
  EachLine(text, first.lines.size(),
           [&](std::string_view line, std::size_t end) {
             first.lines[first.count] = line;
             first.ends[first.count] = end;
             ++first.count;
           });
  return first;
}

}  // namespace

std::vector<std::string> SplitConfigLines(std::string_view text,
                                          std::vector<std::size_t>* ends) {
  // Only the lines asked for are copied out: a file of millions of line
  // breaks costs no more than its first lines.
  const FirstLines first = FirstLinesOf(text);
  std::vector<std::string> lines(first.lines.begin(),
                                 first.lines.begin() + first.count);
  if (ends) ends->assign(first.ends.begin(), first.ends.begin() + first.count);
  return lines;
}

float ReadNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  std::size_t start = i;
  auto digits = [&] {
    std::size_t from = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i - from;
  };
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t mantissa = digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return 0;
  std::size_t end = i;
  if (i < text.size() &&
      (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (digits() > 0) end = i;
  }
  std::string number(text.substr(start, end - start));
  for (char& c : number) {
    if (c == 'D' || c == 'd') c = 'E';
  }
  // A value beyond the single-precision range stays at its largest value,
  // so that it never becomes an infinity that has no text.
  float value = std::strtof(number.c_str(), nullptr);
  constexpr float kMax = std::numeric_limits<float>::max();
  return std::clamp(value, -kMax, kMax);
}

std::string NumberText(float value) {
  if (std::isnan(value)) return " 0";
  const float magnitude =
      std::isinf(value) ? std::numeric_limits<float>::max() : std::fabs(value);
  const std::string sign = std::signbit(value) && value != 0 ? "-" : " ";
  if (magnitude == 0) return " 0";
  // A whole number below 10^7 (a rotation position) is its digits: the
  // shortest form that reads back as it, without an exponent.
  if (magnitude < 1e7f &&
      static_cast<float>(static_cast<long>(magnitude)) == magnitude) {
    return sign + std::to_string(static_cast<long>(magnitude));
  }
  // The fewest significant digits (at most seven) that read back as the
  // same single-precision value.
  char buffer[32];
  for (int precision = 1; precision <= 7; ++precision) {
    std::snprintf(buffer, sizeof buffer, "%.*e", precision - 1,
                  static_cast<double>(magnitude));
    if (std::strtof(buffer, nullptr) == magnitude) break;
  }
  // buffer is "d.ddde+XX": the digits and the decimal exponent.
  std::string text = buffer;
  std::size_t e_at = text.find('e');
  int exponent = std::atoi(text.c_str() + e_at + 1);
  std::string digits;
  for (char c : text.substr(0, e_at)) {
    if (c != '.') digits += c;
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const int count = static_cast<int>(digits.size());

  // Without an exponent when that takes at most seven digits: 1234567, .5,
  // .0000001; 1E+07 and 1E-08 keep theirs.
  if (exponent >= 0 && exponent < kSignificantDigits) {
    if (count <= exponent + 1) {
      return sign + digits +
             std::string(static_cast<std::size_t>(exponent + 1 - count), '0');
    }
    return sign + digits.substr(0, static_cast<std::size_t>(exponent + 1)) +
           "." + digits.substr(static_cast<std::size_t>(exponent + 1));
  }
  if (exponent < 0 && count - exponent - 1 <= kSignificantDigits) {
    return sign + "." +
           std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  }
  std::string mantissa = digits.substr(0, 1);
  if (count > 1) mantissa += "." + digits.substr(1);
  char exp_text[16];
  std::snprintf(exp_text, sizeof exp_text, "E%c%02d", exponent < 0 ? '-' : '+',
                exponent < 0 ? -exponent : exponent);
  return sign + mantissa + exp_text;
}

std::string BareNumberText(float value) {
  std::string text = NumberText(value);
  if (text.front() == ' ') text.erase(0, 1);
  return text;
}

namespace {

// The TARGETFILE1= to TARGETFILE3= values as read, before gaps are closed.
struct RawSettings {
  Settings settings;
  std::array<std::string, kMaxTargets> target_files;
};

// How one key's value is read into the settings.
struct KeyRule {
  std::string_view key;
  void (*read)(RawSettings& s, std::string_view value);
};

template <int kSlot>
void ReadTargetName(RawSettings& s, std::string_view value) {
  if (value.empty()) return;  // an earlier value of the slot stays
  std::string name = TrimBlanks(value);
  if (!name.empty() && name.back() == '.') name.pop_back();
  s.target_files[kSlot] = name;
}

// The keys of the first 13 lines, each a case-blind prefix of its line; the
// first rule whose key starts the line reads it.
constexpr KeyRule kKeyRules[] = {
    {"TARGETFILE1=", ReadTargetName<0>},
    {"TARGETFILE2=", ReadTargetName<1>},
    {"TARGETFILE3=", ReadTargetName<2>},
    {"SOURCEPATH=",
     [](RawSettings& r, std::string_view v) {
       r.settings.SOURCEPATH = TrimBlanks(v);
       r.settings.has_source_path = !r.settings.SOURCEPATH.empty();
     }},
    {"TARGETPATH=",
     [](RawSettings& r, std::string_view v) {
       r.settings.TARGETPATH = TrimBlanks(v);
       r.settings.has_target_path = !r.settings.TARGETPATH.empty();
     }},
    {"SEQUENCE=",
     [](RawSettings& r, std::string_view v) {
       r.settings.SEQUENCE = ReadNumber(v);
     }},
    {"LAST=",
     [](RawSettings& r, std::string_view v) {
       r.settings.LAST = ReadNumber(v);
       r.settings.has_last_line = true;
     }},
    {"ARCHIVE=",
     [](RawSettings& r, std::string_view v) {
       r.settings.ARCHIVE = TrimBlanks(v);
     }},
    {"ANSI=", [](RawSettings& r,
                 std::string_view v) { r.settings.ANSI = Extension(v); }},
    {"ASCII=", [](RawSettings& r,
                  std::string_view v) { r.settings.ASCII = Extension(v); }},
};

}  // namespace

Sequence SequenceOf(float value) {
  if (value == 0) return Sequence::kRecord1;
  if (value == 1) return Sequence::kRandom;
  if (value == 2) return Sequence::kRotation;
  return Sequence::kInvalid;
}

bool HasKey(std::string_view line, std::string_view key) {
  if (line.size() < key.size()) return false;
  for (std::size_t i = 0; i < key.size(); ++i) {
    char c = line[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != key[i]) return false;
  }
  return true;
}

bool IsFirstLinesKey(std::string_view line) {
  return std::any_of(
      std::begin(kKeyRules), std::end(kKeyRules),
      [&](const KeyRule& rule) { return HasKey(line, rule.key); });
}

Settings ParseSettings(std::string_view text, std::string_view file_name) {
  const FirstLines first = FirstLinesOf(text);
  if (first.count < first.lines.size()) {
    ThrowTooFewLines(first.count, file_name);
  }
  const auto& lines = first.lines;
  const auto& ends = first.ends;
  RawSettings raw;
  Settings& s = raw.settings;
  s.config_path = std::string(file_name);
  // The profile keys live on every line after the 13 the format reads.
  s.profile = ParseBoardProfileText(text.substr(ends[kConfigLinesRead - 1]),
                                    kConfigLinesRead + 1);
  for (int n = 0; n < kConfigLinesRead; ++n) {
    std::string_view line = lines[static_cast<std::size_t>(n)];
    bool read = false;
    for (const KeyRule& rule : kKeyRules) {
      if (!HasKey(line, rule.key)) continue;
      rule.read(raw, line.substr(rule.key.size()));
      read = true;
      break;
    }
    // The format skips any other line; a profile key there was meant to
    // count and does not.
    std::string key;
    if (!read && IsProfileKey(line, &key)) {
      s.profile.misplaced.push_back(MisplacedProfileKey(n + 1, key));
    }
  }
  AppendBackslash(s.SOURCEPATH);
  AppendBackslash(s.TARGETPATH);

  s.sequence = SequenceOf(s.SEQUENCE);
  // The names given, gaps closed, in order; a name is counted before it is
  // cut at its first dot, so ".X" is a target whose name is empty.
  for (const std::string& name : raw.target_files) {
    if (!name.empty()) s.targets.push_back(name.substr(0, name.find('.')));
  }
  if (s.targets.empty()) {
    throw Error(ErrorCode::kNoTargetName,
                std::string(file_name) +
                    ": no target name: TARGETFILE1= to TARGETFILE3= are "
                    "missing or empty among the first 13 lines");
  }
  return std::move(raw.settings);
}

void ThrowConfigMissing(FileSystem& files) {
  throw Error(ErrorCode::kConfigMissing,
              files.MessagePath(kConfigFileName) + ": missing or empty");
}

ConfigFile ReadConfigFile(FileSystem& files) {
  ConfigFile file;
  // One look at the file serves the check and the later comparison.
  if (!files.HasData(kConfigFileName, &file.info)) ThrowConfigMissing(files);
  file.path = files.MessagePath(kConfigFileName);
  file.bytes = files.ReadAll(kConfigFileName);
  return file;
}

Settings ReadSettings(FileSystem& files) {
  const ConfigFile file = ReadConfigFile(files);
  return ParseSettings(file.text(), file.path);
}

std::string RewriteLastPosition(std::string_view text, float last,
                                std::string_view name) {
  const FirstLines first = FirstLinesOf(text);
  if (first.count < first.lines.size()) ThrowTooFewLines(first.count, name);
  const auto& lines = first.lines;
  const auto& ends = first.ends;
  std::string out;
  out.reserve(text.size() + 16);  // room for a longer LAST= value
  std::size_t start = 0;
  for (int n = 0; n < kConfigLinesRead; ++n) {
    const std::string_view line = lines[static_cast<std::size_t>(n)];
    std::size_t end = ends[static_cast<std::size_t>(n)];
    std::size_t line_end_bytes = end - start - line.size();
    if (HasKey(line, "LAST=")) {
      out += "LAST=" + NumberText(last);
      out.append(text.substr(start + line.size(), line_end_bytes));
    } else {
      out.append(text.substr(start, end - start));
    }
    start = end;
  }
  out.append(text.substr(start));
  return out;
}

namespace {

// True when DAYVEX.INI is still the file that was read.
bool Unchanged(FileSystem& files, const FileInfo& before) {
  const FileInfo now = files.Stat(kConfigFileName);
  return now.device == before.device && now.inode == before.inode &&
         now.size == before.size && now.mtime_ns == before.mtime_ns;
}

}  // namespace

PendingLastPosition::PendingLastPosition(FileSystem& files, float last,
                                         FileInfo before,
                                         std::unique_ptr<FileReplacement> out)
    : files_(files), last_(last), before_(before), out_(std::move(out)) {}

void PendingLastPosition::Commit() {
  // A sysop may save an edit of DAYVEX.INI while the rotation rewrites it:
  // the rewrite is put in place only if the file is still the one read,
  // else it is read again and redone.
  constexpr int kAttempts = 5;
  std::unique_ptr<PendingLastPosition> redo;
  PendingLastPosition* pending = this;
  for (int attempt = 1;; ++attempt) {
    if (Unchanged(files_, pending->before_) || attempt == kAttempts) {
      pending->out_->Commit();
      return;
    }
    redo = BeginSaveLastPosition(files_, last_);
    if (!redo) return;  // the edited file already holds the position
    pending = redo.get();
  }
}

std::unique_ptr<PendingLastPosition> BeginSaveLastPosition(
    FileSystem& files, float last, const ConfigFile* read) {
  ConfigFile fresh;
  if (read == nullptr) {
    fresh = ReadConfigFile(files);
    read = &fresh;
  }
  const FileInfo& before = read->info;
  if (!before.owner_writable) {
    throw Error(ErrorCode::kPermissionDenied,
                files.Resolve(kConfigFileName) +
                    ": the file is read-only; dayvex does not replace it");
  }
  std::string text = RewriteLastPosition(read->text(), last, read->path);
  if (text == read->text()) {
    return nullptr;  // nothing changes: leave the file alone
  }
  std::unique_ptr<FileReplacement> out =
      files.BeginReplace(kConfigFileName, /*follow_link=*/true);
  out->Write(
      std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  return std::make_unique<PendingLastPosition>(files, last, before,
                                               std::move(out));
}

void SaveLastPosition(FileSystem& files, float last) {
  if (auto pending = BeginSaveLastPosition(files, last)) pending->Commit();
}

}  // namespace dayvex
