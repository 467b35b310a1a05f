// The text form of DAYVEX.DAT: export and import.
#include "dbtool/db_text.h"

#include <array>
#include <charconv>
#include <optional>

#include "calendar/rules.h"
#include "holidaydb/record.h"
#include "platform/dos_name.h"

namespace dayvex {
namespace {

constexpr const char* kTailDirective = "@tail";
constexpr const char* kCountMark = "*";
// Before a rule type of 5 and up: keep the record's words as they are,
// unchecked (how a record whose words make no date comes out of export).
constexpr char kUncheckedMark = '!';
constexpr std::size_t kMinFields = 4;
constexpr std::size_t kMaxFields = 9;
constexpr const char* kFieldNames[kMaxFields] = {
    "name", "screen file", "off",    "rule type", "month",
    "day",  "param1",      "param2", "reserved",
};

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One field of a line as written (for messages) and, for texts, its bytes.
struct Token {
  std::string raw;    // as it stands in the line
  std::string bytes;  // the text's bytes after unescaping
  bool quoted = false;
};

// Splits one line into tokens. Returns an error text on a syntax fault.
std::optional<std::string> Tokenize(std::string_view line,
                                    std::vector<Token>& tokens) {
  std::size_t i = 0;
  while (true) {
    while (i < line.size() && IsSpace(line[i])) ++i;
    if (i >= line.size() || line[i] == '#') return std::nullopt;
    Token token;
    const std::size_t start = i;
    if (line[i] == '"') {
      token.quoted = true;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char c = line[i];
        if (c == '"') {
          closed = true;
          ++i;
          break;
        }
        if (c != '\\') {
          token.bytes.push_back(c);
          ++i;
          continue;
        }
        if (i + 1 >= line.size()) break;
        char e = line[i + 1];
        if (e == '"' || e == '\\') {
          token.bytes.push_back(e);
          i += 2;
        } else if (e == 'x' && i + 3 < line.size() &&
                   HexValue(line[i + 2]) >= 0 && HexValue(line[i + 3]) >= 0) {
          token.bytes.push_back(static_cast<char>(HexValue(line[i + 2]) * 16 +
                                                  HexValue(line[i + 3])));
          i += 4;
        } else {
          std::size_t len =
              e == 'x' ? std::min<std::size_t>(4, line.size() - i) : 2;
          return "bad escape \"" + std::string(line.substr(i, len)) +
                 "\" (write \\\", \\\\ or \\x and two hex digits)";
        }
      }
      if (!closed) {
        return "missing closing double quote in field " +
               std::to_string(tokens.size() + 1);
      }
      if (i < line.size() && !IsSpace(line[i])) {
        return "a blank or tab must follow the closing double quote of field " +
               std::to_string(tokens.size() + 1);
      }
    } else {
      while (i < line.size() && !IsSpace(line[i])) {
        if (line[i] == '"' || line[i] == '\\') {
          return "field " + std::to_string(tokens.size() + 1) +
                 " holds a double quote or backslash: put it in double "
                 "quotes and escape it";
        }
        ++i;
      }
      token.bytes = std::string(line.substr(start, i - start));
    }
    token.raw = std::string(line.substr(start, i - start));
    tokens.push_back(std::move(token));
  }
}

// The token as a message shows it: a bare word in double quotes, a quoted
// one as it stands.
std::string Shown(const Token& token) {
  return token.quoted ? token.raw : "\"" + token.raw + "\"";
}

std::optional<int16_t> ParseWord(const Token& token, std::string* why,
                                 const char* field) {
  const std::string& s = token.raw;
  if (token.quoted || s.empty()) {
    *why = std::string(field) + " is not a number: " + Shown(token);
    return std::nullopt;
  }
  std::size_t start = (s[0] == '+' || s[0] == '-') ? 1 : 0;
  bool digits = start < s.size();
  for (std::size_t k = start; k < s.size(); ++k) {
    if (s[k] < '0' || s[k] > '9') digits = false;
  }
  if (!digits) {
    *why = std::string(field) + " is not a number: " + Shown(token);
    return std::nullopt;
  }
  long long value = 0;
  const char* first = s.data() + (s[0] == '+' ? 1 : 0);
  auto [end, ec] = std::from_chars(first, s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size() || value < -32768 ||
      value > 32767) {
    *why = std::string(field) +
           " is out of range -32768 to 32767: " + Shown(token);
    return std::nullopt;
  }
  return static_cast<int16_t>(value);
}

void AppendWord(std::string& out, int16_t value) {
  out += '\t';
  out += std::to_string(value);
}

}  // namespace

std::string QuoteText(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (char c : bytes) {
    auto b = static_cast<uint8_t>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b >= 0x20 && b <= 0x7E) {
      out += c;
    } else {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  out += '"';
  return out;
}

std::string ExportText(std::span<const uint8_t> database) {
  const std::size_t whole = database.size() / kRecordSize;
  std::string out =
      "# DAYVEX.DAT as text; turn it back with: dayvex-db import TEXT "
      "DAYVEX.DAT\n";
  out += kTextHeader;
  out += '\n';
  for (std::size_t n = 0; n < whole; ++n) {
    std::span<const uint8_t, kRecordSize> bytes(
        database.data() + n * kRecordSize, kRecordSize);
    HolidayRecord r = DecodeRecord(bytes);
    out += QuoteText(StripTrailingBlanks(r.name));
    out += '\t';
    out += QuoteText(StripTrailingBlanks(r.screenFile));
    AppendWord(out, r.off);
    if (IsCalendarRule(r.ruleType) && CalendarRuleFault(r)) {
      out += '\t';
      out += kUncheckedMark;
      out += std::to_string(r.ruleType);
    } else {
      AppendWord(out, r.ruleType);
    }
    if (n == 0 && static_cast<std::size_t>(r.month) == whole) {
      out += '\t';
      out += kCountMark;
    } else {
      AppendWord(out, r.month);
    }
    AppendWord(out, r.day);
    AppendWord(out, r.param1);
    AppendWord(out, r.param2);
    AppendWord(out, r.reserved);
    out += '\n';
  }
  std::span<const uint8_t> tail = database.subspan(whole * kRecordSize);
  if (!tail.empty()) {
    out += "# the file ends with " + std::to_string(tail.size()) +
           " bytes of a partial record, kept as they are:\n";
    out += kTailDirective;
    out += '\t';
    out += QuoteText(std::string_view(
        reinterpret_cast<const char*>(tail.data()), tail.size()));
    out += '\n';
  }
  return out;
}

namespace {

// What an import has read so far, and the errors it has found.
struct ImportState {
  std::string_view source_name;
  ImportResult result;
  std::vector<HolidayRecord> records;
  std::string tail;
  bool have_tail = false;
  bool count_is_auto = false;
  bool stopped = false;

  void Error(std::size_t line_number, const std::string& what) {
    if (result.errors.size() == kMaxImportErrors) {
      result.errors.push_back(std::string(source_name) +
                              ": too many errors; stopped");
      stopped = true;
      return;
    }
    result.errors.push_back(std::string(source_name) + ":" +
                            std::to_string(line_number) + ": " + what);
  }
};

// The line that starts at `pos`, without its LF and a CR before it; `pos`
// moves to the next line.
std::string_view NextLine(std::string_view text, std::size_t& pos) {
  std::size_t end = text.find('\n', pos);
  if (end == std::string_view::npos) end = text.size();
  std::string_view line = text.substr(pos, end - pos);
  pos = end + 1;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

bool IsDirective(const Token& token) {
  return !token.quoted && token.raw[0] == '@';
}

// The @tail line: the bytes after the last whole record.
void ReadTail(const std::vector<Token>& tokens, std::size_t line_number,
              ImportState& state) {
  if (tokens.size() != 2) {
    state.Error(line_number,
                "@tail takes one text: the bytes after the last "
                "whole record");
    return;
  }
  if (tokens[1].bytes.empty() || tokens[1].bytes.size() >= kRecordSize) {
    state.Error(line_number, "@tail holds " +
                                 std::to_string(tokens[1].bytes.size()) +
                                 " bytes; a partial record has 1 to " +
                                 std::to_string(kRecordSize - 1));
    return;
  }
  state.tail = tokens[1].bytes;
  state.have_tail = true;
}

void CheckTextWidths(const std::vector<Token>& tokens, std::size_t line_number,
                     ImportState& state) {
  if (tokens[0].bytes.size() > kNameWidth) {
    state.Error(line_number, "name is " +
                                 std::to_string(tokens[0].bytes.size()) +
                                 " bytes long; its field holds " +
                                 std::to_string(kNameWidth));
  }
  if (tokens[1].bytes.size() > kScreenFileWidth) {
    state.Error(line_number, "screen file is " +
                                 std::to_string(tokens[1].bytes.size()) +
                                 " bytes long; its field holds " +
                                 std::to_string(kScreenFileWidth));
  }
}

// The seven words of a record line, and the marks that stood for them.
struct RecordWords {
  std::array<int16_t, kMaxFields> words{};  // indexed by field
  bool auto_count = false;  // record 1's month is the record count
  bool unchecked = false;   // the rule type was written "!N"
};

// The rule type written "!N": N, whose words are kept unchecked; nothing
// (after an error) when N is no rule type of 5 and up.
std::optional<int16_t> UncheckedRuleType(const Token& token,
                                         std::size_t line_number,
                                         ImportState& state) {
  Token rest = token;
  rest.raw.erase(0, 1);
  std::string why;
  auto value = ParseWord(rest, &why, kFieldNames[3]);
  if (value && IsCalendarRule(*value)) return value;
  state.Error(line_number, "\"!\" keeps the words of rule types " +
                               std::to_string(kEasterDate) + " to " +
                               std::to_string(kLastCalendarRule) +
                               " unchecked; it cannot stand before " +
                               Shown(rest));
  return std::nullopt;
}

RecordWords ReadWords(const std::vector<Token>& tokens, bool first_record,
                      std::size_t line_number, ImportState& state) {
  RecordWords out;
  out.auto_count = first_record && tokens.size() <= 4;
  for (std::size_t f = 2; f < tokens.size(); ++f) {
    if (f == 3 && !tokens[f].quoted && tokens[f].raw.size() > 1 &&
        tokens[f].raw[0] == kUncheckedMark) {
      if (auto value = UncheckedRuleType(tokens[f], line_number, state)) {
        out.words[f] = *value;
        out.unchecked = true;
      }
      continue;
    }
    if (f == 4 && !tokens[f].quoted && tokens[f].raw == kCountMark) {
      if (first_record) {
        out.auto_count = true;
      } else {
        state.Error(line_number,
                    "\"*\" (the record count) belongs in record 1's month "
                    "only");
      }
      continue;
    }
    std::string why;
    if (auto value = ParseWord(tokens[f], &why, kFieldNames[f])) {
      out.words[f] = *value;
    } else {
      state.Error(line_number, why);
    }
  }
  return out;
}

void CheckRuleWords(const HolidayRecord& record, std::size_t line_number,
                    ImportState& state) {
  if (auto fault = CalendarRuleFault(record)) {
    state.Error(line_number, "rule type " + std::to_string(record.ruleType) +
                                 ": " + *fault + " (write the rule type as !" +
                                 std::to_string(record.ruleType) +
                                 " to keep such words as they are)");
  }
}

// One line of 4 to 9 fields as a record.
void ReadRecord(const std::vector<Token>& tokens, std::size_t line_number,
                ImportState& state) {
  HolidayRecord record;
  const bool first_record = state.records.empty();
  CheckTextWidths(tokens, line_number, state);
  record.name = tokens[0].bytes;
  record.screenFile = tokens[1].bytes;
  const RecordWords words = ReadWords(tokens, first_record, line_number, state);
  record.off = words.words[2];
  record.ruleType = words.words[3];
  record.month = words.words[4];
  record.day = words.words[5];
  record.param1 = words.words[6];
  record.param2 = words.words[7];
  record.reserved = words.words[8];
  if (first_record) state.count_is_auto = words.auto_count;
  // The count in record 1's month is no rule word; judge the record with
  // the month it would have were it not record 1.
  if (!words.unchecked && IsCalendarRule(record.ruleType) &&
      !words.auto_count && !first_record) {
    CheckRuleWords(record, line_number, state);
  }
  // A faulty record is kept too, so that record 1 stays the first line;
  // nothing is written when there are errors.
  state.records.push_back(std::move(record));
}

// One line of the text: a comment, the @tail line or a record.
void ReadLine(std::string_view line, std::size_t line_number,
              ImportState& state) {
  std::vector<Token> tokens;
  if (auto why = Tokenize(line, tokens)) {
    state.Error(line_number, *why);
    return;
  }
  if (tokens.empty()) return;
  if (state.have_tail) {
    state.Error(line_number, "nothing may follow the @tail line");
    return;
  }
  if (!tokens[0].quoted && tokens[0].raw == kTailDirective) {
    ReadTail(tokens, line_number, state);
    return;
  }
  if (IsDirective(tokens[0])) {
    state.Error(line_number, "unknown directive " + Shown(tokens[0]) +
                                 " (the only one is @tail)");
    return;
  }
  if (tokens.size() < kMinFields || tokens.size() > kMaxFields) {
    state.Error(line_number,
                "expected 4 to 9 fields (name, screen file, off, rule type, "
                "month, day, param1, param2, reserved), found " +
                    std::to_string(tokens.size()));
    return;
  }
  ReadRecord(tokens, line_number, state);
}

// Record 1's month written "*" or left out: the number of records.
void FillInCount(std::size_t line_number, ImportState& state) {
  if (!state.count_is_auto || state.records.empty()) return;
  if (state.records.size() > 32767) {
    state.Error(line_number, "\"*\": " + std::to_string(state.records.size()) +
                                 " records do not fit the count word "
                                 "(at most 32767)");
  } else {
    state.records[0].month = static_cast<int16_t>(state.records.size());
  }
}

std::vector<uint8_t> DatabaseBytes(const std::vector<HolidayRecord>& records,
                                   const std::string& tail) {
  std::vector<uint8_t> out;
  out.reserve(records.size() * kRecordSize + tail.size());
  for (const HolidayRecord& record : records) {
    auto bytes = EncodeRecord(record);
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

}  // namespace

ImportResult ImportText(std::string_view text, std::string_view source_name) {
  ImportState state;
  state.source_name = source_name;
  std::size_t line_number = 0;
  std::size_t pos = 0;
  while (pos < text.size() && !state.stopped) {
    const std::string_view line = NextLine(text, pos);
    ReadLine(line, ++line_number, state);
  }
  FillInCount(line_number, state);
  if (!state.result.errors.empty()) return std::move(state.result);
  state.result.bytes = DatabaseBytes(state.records, state.tail);
  state.result.record_count = static_cast<int>(state.records.size());
  return std::move(state.result);
}

}  // namespace dayvex
