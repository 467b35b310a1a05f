// Test helpers.
#include "testing/test_support.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "base/error.h"

namespace dayvex::testing {

void FakeConsole::ClearScreen() {
  pieces.push_back({fg_, bg_, "<CLS>"});
  set_column(1);
}

void FakeConsole::MoveTo(int row, int column) {
  pieces.push_back(
      {fg_, bg_,
       "<AT " + std::to_string(row) + "," + std::to_string(column) + ">"});
  set_column(column);
}

void FakeConsole::CursorUp() { pieces.push_back({fg_, bg_, "<UP>"}); }

void FakeConsole::WaitForKey() {
  ++keys_waited;
  pieces.push_back({fg_, bg_, "<KEY>"});
}

std::optional<std::string> FakeConsole::ReadLine() {
  if (input.empty()) {
    NewLine();
    return std::nullopt;
  }
  std::string line = input.front();
  input.pop_front();
  Print(line);
  NewLine();
  return line;
}

void FakeConsole::Emit(std::string_view cp437) {
  pieces.push_back({fg_, bg_, std::string(cp437)});
}

void FakeConsole::EmitLineBreak() { pieces.push_back({fg_, bg_, "\n"}); }

std::string FakeConsole::Text() const {
  std::string text;
  for (const Piece& p : pieces) text += p.text;
  return text;
}

std::string FakeConsole::PlainText() const {
  std::string text;
  for (const Piece& p : pieces) {
    if (!p.text.empty() && p.text[0] == '<' && p.text.back() == '>') continue;
    text += p.text;
  }
  return text;
}

ScopedTempDir::ScopedTempDir(bool enter) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "dayvex-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  path_ = pattern;
  if (enter) {
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
}

ScopedTempDir::~ScopedTempDir() {
  std::error_code ec;
  if (old_cwd_) std::filesystem::current_path(*old_cwd_, ec);
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

namespace {

std::string FindFaketimeLibrary() {
  for (const char* path :
       {"/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
        "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1",
        "/usr/lib/faketime/libfaketime.so.1"}) {
    if (access(path, R_OK) == 0) return path;
  }
  throw std::runtime_error("libfaketime not found (apt-get install faketime)");
}

}  // namespace

std::vector<std::string> ChildEnvironment(
    std::map<std::string, std::string> base, const std::string& date,
    const std::map<std::string, std::string>& overrides) {
  // A sanitizer build must accept faketime's preload ahead of its own
  // runtime; the option means nothing to a normal build.
  base.try_emplace("ASAN_OPTIONS", "verify_asan_link_order=0");
  if (!date.empty()) {
    base["LD_PRELOAD"] = FindFaketimeLibrary();
    base["FAKETIME"] = "@" + date + " 12:00:00";
    base["FAKETIME_DONT_RESET"] = "1";
    base["TZ"] = "UTC";
  }
  for (const auto& [key, value] : overrides) {
    if (value.empty()) {
      base.erase(key);
    } else {
      base[key] = value;
    }
  }
  std::vector<std::string> env;
  for (const auto& [key, value] : base) env.push_back(key + "=" + value);
  return env;
}

std::vector<char*> CStrings(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (auto& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

int ErrorNumberOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const Error& e) {
    return e.number();
  }
  return 0;
}

std::string IniText(std::vector<std::string> lines, const char* eol) {
  while (lines.size() < 13) lines.push_back("; comment");
  std::string text;
  for (const auto& line : lines) text += line + eol;
  return text;
}

HolidayRecord MakeRecord(std::string name, std::string screen_file,
                         int16_t rule_type, int16_t month, int16_t day,
                         int16_t param1, int16_t param2, int16_t off) {
  HolidayRecord r;
  name.resize(kNameWidth, ' ');
  screen_file.resize(kScreenFileWidth, ' ');
  r.name = name;
  r.screenFile = screen_file;
  r.ruleType = rule_type;
  r.month = month;
  r.day = day;
  r.param1 = param1;
  r.param2 = param2;
  r.off = off;
  return r;
}

std::string DatabaseBytes(std::vector<HolidayRecord> records,
                          std::optional<int16_t> count) {
  if (records.empty()) records.push_back(HolidayRecord{});
  records[0].month = count.value_or(static_cast<int16_t>(records.size()));
  std::string bytes;
  for (const HolidayRecord& r : records) {
    auto encoded = EncodeRecord(r);
    bytes.append(reinterpret_cast<const char*>(encoded.data()), encoded.size());
  }
  return bytes;
}

}  // namespace dayvex::testing
