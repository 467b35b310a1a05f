// libFuzzer entry point for the installation driven by DAYVEX.DAT: a few
// leading bytes choose today's date, the mode, the rotation position,
// whether an archive is used and which file operation (if any) fails and
// how; the rest is the database file. Today's screens are selected, the
// installation is planned on a scratch board and carried out there. Screen
// file names come from the database, so none of them may ever reach outside
// the source directory. Findings: a step naming a file outside SRC and DST;
// a file appearing, changing or going outside them (such as the empty decoys
// planted beside them); a source screen changing, or going without a step
// that deletes it; a display file that is neither its old self, nor the
// complete new one, nor absent because a step deleted it; any change at all
// when the plan is refused or a screen holds no line; a temporary file left
// behind; a failure that is not a numbered error.
#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "base/error.h"
#include "calendar/date.h"
#include "calendar/rules.h"
#include "config/config.h"
#include "fuzz/scratch_dir.h"
#include "fuzz/sink_console.h"
#include "holidaydb/holiday_db.h"
#include "platform/file_system.h"
#include "platform/random.h"
#include "swap/plan.h"
#include "swap/select.h"
#include "testing/faults/fault_file_system.h"
#include "testing/zip_test_support.h"

namespace {

using dayvex::fuzz::WriteBytes;

constexpr std::size_t kHeader = 6;

// SRC holds a few screens and an archive, DST old display files, and an
// empty decoy sits beside them and one level above the board.
void LayBoard(const std::string& dir) {
  using dayvex::zip::testing::StoredEntry;
  mkdir((dir + "/src").c_str(), 0700);
  mkdir((dir + "/dst").c_str(), 0700);
  WriteBytes(dir + "/src/xmas.ans", "\x1b[2J art\r\nline 2\r\n");
  WriteBytes(dir + "/src/pool.asc", "plain\r\n");
  static const std::vector<uint8_t> archive = dayvex::zip::testing::BuildZip(
      {StoredEntry("XMAS.ANS", "from the archive\r\n"),
       StoredEntry("../TEST.ANS", "climbing\r\n"),
       StoredEntry("TEST.ASC", "plain\r\n")});
  WriteBytes(dir + "/src/a.zip",
             std::string_view(reinterpret_cast<const char*>(archive.data()),
                              archive.size()));
  for (const char* name : {"bullet", "welcome", "third"}) {
    WriteBytes(dir + "/dst/" + name + ".ans", "old\r\n");
    WriteBytes(dir + "/dst/" + name + ".asc", "old\r\n");
  }
  WriteBytes(dir + "/xmas.ans", "");
  WriteBytes(dir + "/../xmas.ans", "");
}

// Whether "SRC\" + the name, read lexically, stays within the scratch
// root (the board's parent): names that could reach further are not run,
// so that a finding can never touch the rest of the machine.
bool WithinScratchRoot(const std::string& screen_file) {
  if (screen_file.find('\0') != std::string::npos) return false;
  dayvex::DosPath path = dayvex::SplitDosPath("SRC\\" + screen_file);
  if (path.drive != 0 || path.absolute) return false;
  int depth = 2;  // root/board/SRC
  for (const std::string& c : path.components) {
    if (c == "..") {
      if (--depth < 0) return false;
    } else if (c != ".") {
      ++depth;
    }
  }
  return true;
}

// Every regular file below the board (path relative to it -> content), and
// every other entry with a marker of its kind.
using Snapshot = std::map<std::string, std::string>;

Snapshot TakeSnapshot(const std::string& board) {
  Snapshot files;
  dayvex::fuzz::VisitTree(board, [&](const std::string& path) {
    struct stat st;
    std::string& entry = files[path.substr(board.size() + 1)];
    if (lstat(path.c_str(), &st) != 0) {
      entry = "<gone>";
    } else if (S_ISREG(st.st_mode)) {
      entry = std::string(std::istreambuf_iterator<char>(
                              std::ifstream(path, std::ios::binary).rdbuf()),
                          {});
    } else if (S_ISDIR(st.st_mode)) {
      entry = "<directory>";
    } else {
      entry = "<other>";
    }
  });
  return files;
}

// The name's place relative to the board when it resolves to SRC or DST
// themselves or a file directly in them; nullopt otherwise.
std::optional<std::string> InsideBoard(const dayvex::FileSystem& files,
                                       const std::string& board,
                                       const std::string& dos_name) {
  if (!dayvex::fuzz::StaysInside(dos_name)) return std::nullopt;
  const std::string path = files.Resolve(dos_name);
  if (path.rfind(board + "/", 0) != 0) return std::nullopt;
  std::string rel = path.substr(board.size() + 1);
  while (rel.size() > 1 && rel.back() == '/') rel.pop_back();
  if (rel == "src" || rel == "dst") return rel;
  if (rel.rfind("src/", 0) != 0 && rel.rfind("dst/", 0) != 0) {
    return std::nullopt;
  }
  const std::string name = rel.substr(4);
  if (name.empty() || name == "." || name == ".." ||
      name.find('/') != std::string::npos) {
    return std::nullopt;
  }
  return rel;
}

std::string AsText(std::span<const uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeader) return 0;
  const int mode = data[0];
  const int month = 1 + data[1] % 12;
  const int day = 1 + data[2] % 31;
  const bool archive = data[3] & 1;
  const float last = static_cast<float>(data[4]) - 2;
  dayvex::FaultPlan faults;
  faults.fault_at = data[5] & 15;  // 0: no injected fault
  static constexpr int kErrnos[] = {ENOSPC, EACCES, EIO};
  faults.fault_errno = kErrnos[(data[5] >> 4) % 3];
  std::vector<uint8_t> bytes(data + kHeader, data + size);
  if (bytes.size() >= 50) {  // record 1's count word, kept small
    int count = static_cast<int16_t>(bytes[48] | bytes[49] << 8);
    if (count > 99) {
      count %= 100;
      bytes[48] = static_cast<uint8_t>(count);
      bytes[49] = static_cast<uint8_t>(count >> 8);
    }
  }
  const auto records = dayvex::DecodeHolidayTable(bytes);
  const dayvex::YearTables tables = dayvex::BuildOccurrences(records, 2026);

  std::string ini =
      "TARGETFILE1=BULLET\r\nTARGETFILE2=WELCOME\r\nTARGETFILE3=THIRD\r\n"
      "SOURCEPATH=SRC\r\nTARGETPATH=DST\r\nANSI=ANS\r\nASCII=ASC\r\n"
      "SEQUENCE=" +
      std::to_string(mode % 4) + "\r\n" +
      (archive ? "ARCHIVE=A.ZIP\r\n" : "; no archive\r\n") +
      "; 10\r\n; 11\r\n; 12\r\n; 13\r\n";
  dayvex::Settings settings = dayvex::ParseSettings(ini);
  settings.LAST = last;
  settings.targets.resize(static_cast<std::size_t>(1 + (mode >> 2) % 3));
  const dayvex::Today today = dayvex::MakeToday(2026, month, day);
  dayvex::Random random;
  std::vector<dayvex::ScreenEntry> screens;
  try {
    screens = dayvex::SelectTodayScreens({today, tables, records.front()},
                                         settings, random, 7u)
                  .screens;
  } catch (const dayvex::Error&) {
    return 0;
  }
  for (const dayvex::ScreenEntry& screen : screens) {
    if (!WithinScratchRoot(screen.screenFile)) return 0;
    // What the installation takes for safe must really stay in SRC.
    if (dayvex::IsSafeScreenFile(screen.screenFile) &&
        !dayvex::fuzz::StaysInside("SRC\\" + screen.screenFile)) {
      __builtin_trap();
    }
  }

  auto& scratch = dayvex::fuzz::ScratchDir::Get();
  scratch.Enter(LayBoard);
  const std::string& board = scratch.path();
  dayvex::FileSystemSettings where;
  where.base_dir = board;
  dayvex::PosixFileSystem system_files(where);
  dayvex::FaultInjectingFileSystem files(system_files, faults);
  dayvex::fuzz::SinkConsole console;
  const Snapshot before = TakeSnapshot(board);

  // Build the plan; a refused plan (or an injected fault while checking it)
  // leaves the board exactly as it was.
  dayvex::InstallPlan plan;
  try {
    const dayvex::CheckedBoard checked =
        dayvex::CheckBoard(settings, files, records);
    plan = dayvex::PlanInstallation(checked, screens);
  } catch (const dayvex::Error& e) {
    if (e.number() <= 0) __builtin_trap();
    if (TakeSnapshot(board) != before) __builtin_trap();
    scratch.Leave();
    return 0;
  }

  // Every file a step names is in SRC or DST, and what each may leave
  // behind: a deleted file may go, a display file may hold its complete
  // new text (or be empty, beside an ANSI screen).
  std::set<std::string> may_go;
  std::map<std::string, std::set<std::string>> may_hold;
  // The board-relative name of a file a step names, which must lie in
  // `dir` ("src/" or "dst/").
  auto inside = [&](const std::string& name, const char* dir) {
    std::optional<std::string> rel = InsideBoard(files, board, name);
    if (!rel || rel->rfind(dir, 0) != 0) __builtin_trap();
    return *rel;
  };
  for (const dayvex::InstallStep& step : plan.steps) {
    if (const auto* remove = std::get_if<dayvex::RemoveDisplay>(&step)) {
      may_go.insert(inside(remove->path, "dst/"));
    } else if (const auto* source = std::get_if<dayvex::RemoveSource>(&step)) {
      const std::string rel = inside(source->path, "src/");
      // An extracted screen never lies on disk; only one that did goes.
      if (source->on_disk) may_go.insert(rel);
    } else if (const auto* empty =
                   std::get_if<dayvex::CreateEmptyDisplay>(&step)) {
      may_hold[inside(empty->path, "dst/")].insert("");
    } else {
      const auto& replace = std::get<dayvex::ReplaceDisplay>(step);
      const std::string rel = inside(replace.path, "dst/");
      std::string screen;
      if (const auto* entry =
              std::get_if<dayvex::ScreenInArchive>(&replace.source)) {
        inside(entry->archive, "src/");
        inside(entry->path, "src/");
        screen = AsText(*entry->bytes);
      } else {
        const auto& disk = std::get<dayvex::ScreenOnDisk>(replace.source);
        auto it = before.find(inside(disk.path, "src/"));
        if (it == before.end()) __builtin_trap();
        screen = it->second;
      }
      const auto text = dayvex::ReplaceFirstLine(
          std::span(reinterpret_cast<const uint8_t*>(screen.data()),
                    screen.size()),
          replace.rewrite ? replace.rewrite->clear_line : "");
      if (text) may_hold[rel].insert(*text);
    }
  }

  bool done = false;
  std::optional<dayvex::ErrorCode> failure;
  try {
    dayvex::CarryOutPlan(plan, files, console);
    done = true;
  } catch (const dayvex::Error& e) {
    if (e.number() <= 0) __builtin_trap();
    failure = e.code();
  }

  const Snapshot after = TakeSnapshot(board);
  // A screen without a line stops the run before the first file changes.
  if (failure == dayvex::ErrorCode::kInputPastEnd && after != before) {
    __builtin_trap();
  }
  // The decoys beside the board stay, untouched.
  struct stat st;
  if (lstat((board + "/../xmas.ans").c_str(), &st) != 0 ||
      !S_ISREG(st.st_mode) || st.st_size != 0) {
    __builtin_trap();
  }
  for (const auto& [rel, content] : after) {
    if (rel.find(".dayvex-") != std::string::npos) __builtin_trap();
    const auto old = before.find(rel);
    if (old != before.end() && old->second == content) continue;
    // Only display files change, and each to its complete new text.
    const auto allowed = may_hold.find(rel);
    if (allowed == may_hold.end() || !allowed->second.count(content)) {
      __builtin_trap();
    }
  }
  for (const auto& [rel, content] : before) {
    if (!after.count(rel) && !may_go.count(rel)) __builtin_trap();
  }
  if (done) {
    // A run that succeeded left every new display file in place and every
    // deleted file that nothing replaced gone.
    for (const auto& [rel, texts] : may_hold) {
      const auto now = after.find(rel);
      if (now == after.end() || !texts.count(now->second)) __builtin_trap();
    }
    for (const std::string& rel : may_go) {
      if (after.count(rel) && !may_hold.count(rel)) __builtin_trap();
    }
  }
  scratch.Leave();
  return 0;
}
