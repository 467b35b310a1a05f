// What a run leaves on disk when it fails or dies part-way: every counted
// file operation of a holiday, a rotation and an archive run is failed in
// turn (ENOSPC, EACCES, EIO) and, separately, the process is killed there;
// and twenty rotation runs are started at once on one board. DAYVEX.INI and
// each display file must always be the old file, absent, or a complete new
// one, never a part of one.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_test.h"
#include "e2e/run_binary.h"
#include "formats/zip/zip_reader.h"
#include "testing/test_support.h"

namespace dayvex::e2e {
namespace {

using Content = std::optional<std::string>;  // nullopt: the file is absent
constexpr int kKilled = 128 + 9;

std::string Ini(std::vector<std::string> lines, std::string after = "") {
  return dayvex::testing::IniText(std::move(lines)) + after;
}

// A display file's expected text once installed: the first line of `screen`
// replaced by `code`, every line ending in CR LF, nothing from a Ctrl-Z on.
// The screens used here end their lines in CR LF already.
std::string Installed(std::string_view screen, std::string_view code) {
  screen = screen.substr(0, screen.find('\x1a'));
  std::size_t first_end = screen.find("\r\n");
  return std::string(code) + "\r\n" +
         std::string(screen.substr(first_end == std::string_view::npos
                                       ? screen.size()
                                       : first_end + 2));
}

// One kind of run: the board before it, and what each file may hold after
// it, whatever happened. `done` is the state after a run without faults.
struct Scenario {
  std::string name;
  std::string date;
  std::map<std::string, std::string> files;  // relative path -> bytes
  std::map<std::string, std::vector<Content>> allowed;
  std::map<std::string, std::string> done;
  // Directories whose temporary files a killed run may leave.
  std::set<std::string> written_dirs = {".", "display"};
};

const std::string kOld = "old display file\r\n";

void AddOldDisplayFiles(Scenario& s, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    for (const char* ext : {".ans", ".asc"}) {
      s.files["display/" + name + ext] = kOld + name + ext + "\r\n";
    }
  }
}

// Every file of the board may keep its old bytes; a file not named in
// `allowed` must keep them.
void AllowOld(Scenario& s) {
  for (const auto& [path, bytes] : s.files) {
    auto& states = s.allowed[path];
    if (std::find(states.begin(), states.end(), Content(bytes)) ==
        states.end()) {
      states.push_back(bytes);
    }
  }
}

Scenario HolidayScenario() {
  Scenario s;
  s.name = "holiday";
  s.date = "2026-12-25";
  const std::string ansi =
      "\x1b[2J\x1b[1;31mfirst line\r\nline 2\r\nline 3\r\n";
  const std::string ascii = "plain first\r\nplain 2\r\n";
  s.files["DAYVEX.INI"] =
      Ini({"TARGETFILE1=BULLET", "TARGETFILE2=WELCOME", "ANSI=ANS", "ASCII=ASC",
           "SOURCEPATH=SCREENS", "TARGETPATH=DISPLAY"});
  s.files["DAYVEX.DAT"] =
      DatabaseBytes({MakeRecord("Default", "DEFAULT.ANS", 4),
                     MakeRecord("Christmas", "XMAS.ANS", 1, 12, 25),
                     MakeRecord("Christmas (plain)", "XMAS.ASC", 1, 12, 25)});
  s.files["screens/xmas.ans"] = ansi;
  s.files["screens/xmas.asc"] = ascii;
  AddOldDisplayFiles(s, {"bullet", "welcome"});
  const std::string bullet = Installed(ansi, "@CLS@");
  const std::string welcome = Installed(ascii, "@0F@@CLS@@0F@");
  s.allowed["display/bullet.ans"] = {std::nullopt, ansi, bullet};
  s.allowed["display/bullet.asc"] = {std::nullopt, ""};
  s.allowed["display/welcome.ans"] = {std::nullopt};
  s.allowed["display/welcome.asc"] = {std::nullopt, ascii, welcome};
  AllowOld(s);
  s.done = {{"DAYVEX.INI", s.files["DAYVEX.INI"]},
            {"DAYVEX.DAT", s.files["DAYVEX.DAT"]},
            {"screens/xmas.ans", ansi},
            {"screens/xmas.asc", ascii},
            {"display/bullet.ans", bullet},
            {"display/bullet.asc", ""},
            {"display/welcome.asc", welcome}};
  return s;
}

// The rotation's configuration with LAST at `last`; a line after the 13th
// shows that the rewrite keeps what it does not read.
std::string RotationIni(const std::string& last) {
  return Ini({"TARGETFILE1=BULLET", "TARGETFILE2=WELCOME", "ANSI=ANS",
              "ASCII=ASC", "SOURCEPATH=SCREENS", "TARGETPATH=DISPLAY",
              "SEQUENCE=2", "LAST=" + last},
             "; line 14 stays\r\n");
}

std::string PoolScreen(int n) {
  return "pool screen " + std::to_string(n) + "\r\nbody of " +
         std::to_string(n) + "\r\n";
}

// A pool of `pool` default screens; odd ones are ANSI, even ones ASCII.
std::string PoolDatabase(int pool) {
  std::vector<HolidayRecord> records;
  for (int n = 1; n <= pool; ++n) {
    records.push_back(
        MakeRecord("Pool " + std::to_string(n),
                   "POOL" + std::to_string(n) + (n % 2 ? ".ANS" : ".ASC"), 4));
  }
  return DatabaseBytes(records);
}

std::string PoolFile(int n) {
  return "screens/pool" + std::to_string(n) + (n % 2 ? ".ans" : ".asc");
}

Scenario RotationScenario() {
  Scenario s;
  s.name = "rotation";
  s.date = "2026-12-22";
  s.files["DAYVEX.INI"] = RotationIni("3");
  s.files["DAYVEX.DAT"] = PoolDatabase(5);
  for (int n = 1; n <= 5; ++n) s.files[PoolFile(n)] = PoolScreen(n);
  AddOldDisplayFiles(s, {"bullet", "welcome"});
  // LAST 3 of a pool of 5: the two targets get screens 4 (ASCII) and 5
  // (ANSI), and LAST is saved after each pick.
  const std::string bullet = Installed(PoolScreen(4), "@0F@@CLS@@0F@");
  const std::string welcome = Installed(PoolScreen(5), "@CLS@");
  s.allowed["DAYVEX.INI"] = {RotationIni(" 4"), RotationIni(" 5")};
  s.allowed["display/bullet.ans"] = {std::nullopt};
  s.allowed["display/bullet.asc"] = {std::nullopt, PoolScreen(4), bullet};
  s.allowed["display/welcome.ans"] = {std::nullopt, PoolScreen(5), welcome};
  s.allowed["display/welcome.asc"] = {std::nullopt, ""};
  AllowOld(s);
  s.done = s.files;
  s.done["DAYVEX.INI"] = RotationIni(" 5");
  for (const char* gone : {"display/bullet.ans", "display/bullet.asc",
                           "display/welcome.ans", "display/welcome.asc"}) {
    s.done.erase(gone);
  }
  s.done["display/bullet.asc"] = bullet;
  s.done["display/welcome.ans"] = welcome;
  s.done["display/welcome.asc"] = "";
  return s;
}

std::string FixtureBytes(const std::string& name) {
  return ReadFile(FixtureDir() / "zip" / name);
}

Scenario ArchiveScenario() {
  Scenario s;
  s.name = "archive";
  s.date = "2026-12-25";
  const std::string archive = FixtureBytes("stored.zip");
  EXPECT_FALSE(archive.empty()) << "the ZIP fixtures are missing";
  std::string why;
  auto entry = zip::ExtractEntry(
      std::span(reinterpret_cast<const uint8_t*>(archive.data()),
                archive.size()),
      "TEST.ANS", &why);
  EXPECT_TRUE(entry) << why;
  const std::string screen =
      entry ? std::string(entry->begin(), entry->end()) : std::string();
  s.files["DAYVEX.INI"] =
      Ini({"TARGETFILE1=BULLET", "ANSI=ANS", "ASCII=ASC", "SOURCEPATH=SCREENS",
           "TARGETPATH=DISPLAY", "ARCHIVE=STORED.ZIP"});
  s.files["DAYVEX.DAT"] =
      DatabaseBytes({MakeRecord("Default", "DEFAULT.ANS", 4),
                     MakeRecord("Christmas", "TEST.ANS", 1, 12, 25)});
  s.files["screens/stored.zip"] = archive;
  AddOldDisplayFiles(s, {"bullet"});
  const std::string bullet = Installed(screen, "@CLS@");
  s.allowed["screens/test.ans"] = {std::nullopt, screen};
  s.allowed["display/bullet.ans"] = {std::nullopt, screen, bullet};
  s.allowed["display/bullet.asc"] = {std::nullopt, ""};
  AllowOld(s);
  s.done = s.files;
  s.done["display/bullet.ans"] = bullet;
  s.done["display/bullet.asc"] = "";
  s.written_dirs.insert("screens");
  return s;
}

void LayBoard(const Scenario& s, const fs::path& root) {
  fs::create_directories(root / "screens");
  fs::create_directories(root / "display");
  for (const auto& [path, bytes] : s.files) WriteFile(root / path, bytes);
}

// Every file under `root` by its relative path; links are reported as
// "-> TARGET" so that they never pass for content.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (auto it = fs::recursive_directory_iterator(root);
       it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = fs::relative(it->path(), root).string();
    if (it->is_symlink()) {
      files[rel] = "-> " + fs::read_symlink(it->path()).string();
    } else if (it->is_regular_file()) {
      files[rel] = ReadFile(it->path());
    }
  }
  return files;
}

bool IsTemporaryName(const std::string& file_name) {
  if (file_name.size() != 14 || file_name.rfind(".dayvex-", 0) != 0) {
    return false;
  }
  return std::all_of(file_name.begin() + 8, file_name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c));
  });
}

// Checks the board against what the scenario allows. Temporary files are
// allowed only with `temporaries_allowed`, and then only in the directories
// the run writes; their paths are returned.
std::vector<fs::path> ExpectIntact(const Scenario& s, const fs::path& root,
                                   bool temporaries_allowed) {
  std::vector<fs::path> temporaries;
  const auto files = Snapshot(root);
  for (const auto& [path, bytes] : files) {
    if (path == "dayvex.lck") continue;
    const fs::path p(path);
    if (p.filename().string().rfind(".dayvex-", 0) == 0) {
      std::string dir =
          p.parent_path().empty() ? "." : p.parent_path().string();
      EXPECT_TRUE(temporaries_allowed && IsTemporaryName(p.filename()) &&
                  s.written_dirs.count(dir))
          << "temporary file left behind: " << path;
      temporaries.push_back(root / p);
      continue;
    }
    auto it = s.allowed.find(path);
    if (it == s.allowed.end()) {
      ADD_FAILURE() << "unexpected file " << path;
      continue;
    }
    EXPECT_THAT(it->second, ::testing::Contains(Content(bytes)))
        << path << " holds " << bytes.size() << " bytes that are neither its "
        << "old content nor a complete new one";
  }
  for (const auto& [path, states] : s.allowed) {
    if (!files.count(path)) {
      EXPECT_THAT(states, ::testing::Contains(Content(std::nullopt)))
          << path << " is missing";
    }
  }
  return temporaries;
}

void ExpectDone(const Scenario& s, const fs::path& root) {
  auto files = Snapshot(root);
  files.erase("dayvex.lck");
  EXPECT_EQ(s.done, files);
}

RunResult RunOn(const Scenario& s, const fs::path& root,
                std::map<std::string, std::string> env = {}) {
  RunOptions options;
  options.cwd = root;
  options.date = s.date;
  options.env = std::move(env);
  return RunBinary(options);
}

struct Fault {
  const char* name;
  int err;
  int status;
};
constexpr Fault kFaults[] = {
    {"ENOSPC", ENOSPC, 61}, {"EACCES", EACCES, 70}, {"EIO", EIO, 57}};

// The trap's first line for a service error: "dayvex: PATH: reason (what
// to do)", PATH being one of the board's files or directories.
void ExpectNamesFileAndReason(const Scenario& s, const std::string& err,
                              const Fault& fault) {
  const std::string reason = std::string(": ") + std::strerror(fault.err);
  std::string first = err.substr(0, err.find('\n'));
  ASSERT_TRUE(first.ends_with(")")) << err;
  first.erase(first.rfind(" ("));
  ASSERT_EQ(0u, first.rfind("dayvex: ", 0)) << err;
  ASSERT_GT(first.size(), 8 + reason.size()) << err;
  ASSERT_EQ(reason, first.substr(first.size() - reason.size())) << err;
  std::string path = first.substr(8, first.size() - 8 - reason.size());
  // A write names its operation after the file.
  for (const char* verb :
       {": cannot replace it", ": cannot create it", ": cannot delete it"}) {
    if (path.ends_with(verb)) path.erase(path.size() - std::strlen(verb));
  }
  std::string lower = path;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  bool known = false;
  for (const auto& [file, states] : s.allowed) {
    std::string f = file;
    std::transform(f.begin(), f.end(), f.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    // Named in full: the board folder's path, then the file in it.
    known = known || lower.ends_with("/" + f);
  }
  EXPECT_TRUE(known) << "the message names " << path;
  EXPECT_NE(std::string::npos,
            err.find("Error!!!!\n " + std::to_string(fault.status) + " \n::\n"))
      << err;
}

std::vector<Scenario> Scenarios() {
  return {HolidayScenario(), RotationScenario(), ArchiveScenario()};
}

TEST(ReliabilityTest, ARunWithoutFaultsInstallsEverything) {
  for (const Scenario& s : Scenarios()) {
    SCOPED_TRACE(s.name);
    ScopedTempDir dir;
    LayBoard(s, dir.path());
    RunResult r = RunOn(s, dir.path());
    EXPECT_EQ(0, r.status) << r.err;
    ExpectDone(s, dir.path());
  }
}

// Fails operation n = 1, 2, ... until runs succeed because no operation is
// left to fail. Every failed run must end with the fault's number and a
// message naming the file, and leave the board intact with no temporary
// file.
TEST(ReliabilityTest, EveryInjectedFaultLeavesTheBoardIntact) {
  int runs = 0;
  for (const Scenario& s : Scenarios()) {
    for (const Fault& fault : kFaults) {
      int successes = 0;
      int operations = 0;
      for (int n = 1; successes < 2 && n < 500; ++n) {
        SCOPED_TRACE(s.name + " " + fault.name + " at operation " +
                     std::to_string(n));
        ScopedTempDir dir;
        LayBoard(s, dir.path());
        RunResult r = RunOn(
            s, dir.path(),
            {{"DAYVEX_TEST_FAULT", std::to_string(n) + ":" + fault.name}});
        ++runs;
        if (r.status == 0) {
          if (successes == 0) operations = n - 1;
          ++successes;
          ExpectDone(s, dir.path());
          continue;
        }
        EXPECT_EQ(0, successes) << "a fault past the first success";
        EXPECT_EQ(fault.status, r.status) << r.err;
        ExpectNamesFileAndReason(s, r.err, fault);
        ExpectIntact(s, dir.path(), /*temporaries_allowed=*/false);
      }
      EXPECT_GT(operations, 5);
      RecordProperty(s.name + "_operations", operations);
    }
  }
  RecordProperty("runs", runs);
}

// Runs with the file size limit at `limit` bytes and SIGXFSZ ignored, so
// that a write past the limit really fails with EFBIG, as writes on a full
// disk fail: the system's own error paths, not the test seam's.
RunResult RunWithFileSizeLimit(const Scenario& s, const fs::path& root,
                               rlim_t limit) {
  RunOptions options;
  options.cwd = root;
  options.date = s.date;
  options.file_size_limit = limit;
  return RunBinary(options);
}

TEST(ReliabilityTest, RealWriteFailuresLeaveTheBoardIntact) {
  int failed = 0;
  for (const Scenario& s : {HolidayScenario(), RotationScenario()}) {
    for (rlim_t limit : {0, 1, 20, 30, 45, 100000}) {
      SCOPED_TRACE(s.name + ", files limited to " + std::to_string(limit) +
                   " bytes");
      ScopedTempDir dir;
      LayBoard(s, dir.path());
      RunResult r = RunWithFileSizeLimit(s, dir.path(), limit);
      if (r.status == 0) {
        ExpectDone(s, dir.path());
        continue;
      }
      ++failed;
      EXPECT_EQ(61, r.status) << r.err;
      EXPECT_NE(std::string::npos, r.err.find(": File too large (")) << r.err;
      ExpectIntact(s, dir.path(), /*temporaries_allowed=*/false);
    }
  }
  EXPECT_GT(failed, 6);
}

// Backdates a file by an hour, as if a run had died long ago.
void Backdate(const fs::path& path) {
  timespec times[2] = {{std::time(nullptr) - 3600, 0},
                       {std::time(nullptr) - 3600, 0}};
  ASSERT_EQ(0, utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW));
}

// The rotation position that a board's DAYVEX.INI holds.
std::string LastOf(const fs::path& root) {
  std::string ini = ReadFile(root / "DAYVEX.INI");
  std::size_t at = ini.find("LAST=");
  return ini.substr(at + 5, ini.find('\r', at) - at - 5);
}

// Kills the run at operation n = 1, 2, ... until a run gets through. After
// every kill the board holds only old or complete files (and perhaps the
// temporary file of the write under way), and the next run, started an hour
// later as far as the temporary files are concerned, completes the work
// and clears them away.
TEST(ReliabilityTest, AKilledRunLosesNothingAndTheNextRunRecovers) {
  int kills = 0;
  int temporaries_seen = 0;
  for (const Scenario& s : Scenarios()) {
    for (int n = 1; n < 500; ++n) {
      SCOPED_TRACE(s.name + " killed at operation " + std::to_string(n));
      ScopedTempDir dir;
      LayBoard(s, dir.path());
      RunResult r =
          RunOn(s, dir.path(), {{"DAYVEX_TEST_KILL_AT", std::to_string(n)}});
      if (r.status == 0) {
        ExpectDone(s, dir.path());
        break;
      }
      ++kills;
      ASSERT_EQ(kKilled, r.status) << r.err;
      std::vector<fs::path> temporaries =
          ExpectIntact(s, dir.path(), /*temporaries_allowed=*/true);
      temporaries_seen += static_cast<int>(temporaries.size());
      for (const fs::path& t : temporaries) Backdate(t);

      // The next run starts from whatever position the killed one saved.
      Scenario next = s;
      if (s.name == "rotation") {
        const std::string last = LastOf(dir.path());
        next.files["DAYVEX.INI"] = ReadFile(dir.path() / "DAYVEX.INI");
        if (last == " 4") {
          // Screens 5 and 1 come next.
          next.done["DAYVEX.INI"] = RotationIni(" 1");
          next.done.erase("display/bullet.asc");
          next.done["display/bullet.ans"] = Installed(PoolScreen(5), "@CLS@");
          next.done["display/bullet.asc"] = "";
          next.done.erase("display/welcome.asc");
          next.done.erase("display/welcome.ans");
          next.done["display/welcome.ans"] = Installed(PoolScreen(1), "@CLS@");
          next.done["display/welcome.asc"] = "";
        } else if (last == " 5") {
          // Screens 1 and 2 come next.
          next.done["DAYVEX.INI"] = RotationIni(" 2");
          next.done.erase("display/bullet.asc");
          next.done["display/bullet.ans"] = Installed(PoolScreen(1), "@CLS@");
          next.done["display/bullet.asc"] = "";
          next.done.erase("display/welcome.ans");
          next.done["display/welcome.asc"] =
              Installed(PoolScreen(2), "@0F@@CLS@@0F@");
        }
      }
      RunResult again = RunOn(next, dir.path());
      EXPECT_EQ(0, again.status) << again.err;
      ExpectDone(next, dir.path());
    }
  }
  EXPECT_GT(temporaries_seen, 0) << "no kill fell inside an atomic write";
  RecordProperty("kills", kills);
}

// SIBLINGS=aside on a Mystic board: bullet.an1 and bullet.an2 would take
// logons from the Christmas screen, so the Christmas run sets them aside in
// display/.dayvex-aside, and a plain day's run brings them back.
const std::string kSiblingOne = "sibling one\r\n";
const std::string kSiblingTwo = "sibling two\r\n";

std::map<std::string, std::string> AsideBoard() {
  return {{"DAYVEX.INI", Ini({"TARGETFILE1=BULLET", "ANSI=ANS", "ASCII=ASC",
                              "SOURCEPATH=SCREENS", "TARGETPATH=DISPLAY"},
                             "BBS=mystic\r\nSIBLINGS=aside\r\n")},
          {"DAYVEX.DAT",
           DatabaseBytes({MakeRecord("Default", "DEFAULT.ANS", 4),
                          MakeRecord("Christmas", "XMAS.ANS", 1, 12, 25)})},
          {"screens/xmas.ans", "christmas\r\n"},
          {"screens/default.ans", "every day\r\n"},
          {"display/bullet.ans", kOld},
          {"display/bullet.an1", kSiblingOne},
          {"display/bullet.an2", kSiblingTwo}};
}

// Each sibling whole in exactly one place, aside only while DAYVEX.ASD
// lists it; the display file old or new; with `in_place`, both at home.
void ExpectSiblingsAccountedFor(const fs::path& root, bool in_place) {
  const auto files = Snapshot(root);
  auto at = [&](const std::string& path) -> Content {
    auto it = files.find(path);
    return it == files.end() ? Content() : Content(it->second);
  };
  for (const auto& [name, bytes] :
       {std::pair{std::string("bullet.an1"), kSiblingOne},
        std::pair{std::string("bullet.an2"), kSiblingTwo}}) {
    const Content here = at("display/" + name);
    const Content aside = at("display/.dayvex-aside/" + name);
    EXPECT_NE(here.has_value(), aside.has_value()) << name;
    EXPECT_EQ(bytes, here ? *here : aside.value_or("")) << name;
    if (aside) {
      EXPECT_NE(std::string::npos,
                at("dayvex.asd").value_or("").find("\tdisplay/" + name))
          << name << " is aside without its record";
    }
    if (in_place) {
      EXPECT_TRUE(here.has_value()) << name << " is not back";
    }
  }
  EXPECT_THAT((std::vector<Content>{kOld, "|CLchristmas\r\n"}),
              ::testing::Contains(at("display/bullet.ans")));
}

TEST(ReliabilityTest, SiblingsSetAsideAreAlwaysAccountedFor) {
  int interrupted = 0;
  for (const char* plan : {"DAYVEX_TEST_FAULT", "DAYVEX_TEST_KILL_AT"}) {
    const bool kill = std::string(plan) == "DAYVEX_TEST_KILL_AT";
    for (int n = 1; n < 200; ++n) {
      SCOPED_TRACE(std::string(plan) + " at operation " + std::to_string(n));
      ScopedTempDir dir;
      Scenario s;
      s.date = "2026-12-25";
      s.files = AsideBoard();
      LayBoard(s, dir.path());
      RunResult r = RunOn(
          s, dir.path(), {{plan, std::to_string(n) + (kill ? "" : ":ENOSPC")}});
      if (r.status == 0) {
        EXPECT_EQ(kSiblingOne,
                  ReadFile(dir.path() / "display/.dayvex-aside/bullet.an1"));
        break;
      }
      ++interrupted;
      ASSERT_EQ(kill ? kKilled : 61, r.status) << r.err;
      // A failed run puts them back; a killed one may leave them aside.
      ExpectSiblingsAccountedFor(dir.path(), !kill);
      for (const auto& [path, bytes] : Snapshot(dir.path())) {
        if (IsTemporaryName(fs::path(path).filename())) {
          Backdate(dir.path() / path);
        }
      }
      // The next run, on a day without a holiday, brings them back.
      s.date = "2026-12-22";
      RunResult again = RunOn(s, dir.path());
      ASSERT_EQ(0, again.status) << again.err;
      const auto after = Snapshot(dir.path());
      EXPECT_EQ(kSiblingOne, after.at("display/bullet.an1"));
      EXPECT_EQ(kSiblingTwo, after.at("display/bullet.an2"));
      EXPECT_EQ("|CLevery day\r\n", after.at("display/bullet.ans"));
      for (const auto& [path, bytes] : after) {
        EXPECT_EQ(std::string::npos, path.find(".dayvex-")) << path;
        EXPECT_NE("dayvex.asd", path);
      }
    }
  }
  EXPECT_GT(interrupted, 16) << "the faults reach the moves";
}

// A temporary file younger than ten minutes may belong to a write under way
// (another board sharing the directory): a later run leaves it alone.
TEST(ReliabilityTest, FreshTemporaryFilesAreLeftAlone) {
  Scenario s = HolidayScenario();
  ScopedTempDir dir;
  LayBoard(s, dir.path());
  WriteFile(dir.path() / "display" / ".dayvex-Fresh1", "being written");
  WriteFile(dir.path() / "display" / ".dayvex-Stale1", "left by a crash");
  Backdate(dir.path() / "display" / ".dayvex-Stale1");
  RunResult r = RunOn(s, dir.path());
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_TRUE(fs::exists(dir.path() / "display" / ".dayvex-Fresh1"));
  EXPECT_FALSE(fs::exists(dir.path() / "display" / ".dayvex-Stale1"));
}

// Twenty runs at once on one rotation board: the lock lines them up, so the
// rotation advances exactly twice per run (two targets), and a reader that
// watches the display files and DAYVEX.INI meanwhile never sees a part of
// a file.
TEST(ReliabilityTest, TwentyRunsAtOnceAdvanceTheRotationOncePerRunAndTarget) {
  constexpr int kRuns = 20;
  constexpr int kPool = 7;
  Scenario s;
  s.date = "2026-12-22";
  s.files["DAYVEX.INI"] = RotationIni("3");
  s.files["DAYVEX.DAT"] = PoolDatabase(kPool);
  for (int n = 1; n <= kPool; ++n) s.files[PoolFile(n)] = PoolScreen(n);
  ScopedTempDir dir;
  LayBoard(s, dir.path());

  // Everything a display file may hold at any moment.
  std::set<std::string> display_states = {""};
  for (int n = 1; n <= kPool; ++n) {
    display_states.insert(PoolScreen(n));
    display_states.insert(Installed(PoolScreen(n), "@CLS@"));
    display_states.insert(Installed(PoolScreen(n), "@0F@@CLS@@0F@"));
  }
  std::set<std::string> ini_states;
  for (int n = 1; n <= kPool; ++n)
    ini_states.insert(RotationIni(" " + std::to_string(n)));
  ini_states.insert(RotationIni("3"));

  std::atomic<bool> stop{false};
  std::atomic<int> reads{0};
  std::vector<std::string> bad;
  std::thread reader([&] {
    while (!stop) {
      for (const char* name :
           {"bullet.ans", "bullet.asc", "welcome.ans", "welcome.asc"}) {
        const fs::path p = dir.path() / "display" / name;
        int fd = open(p.c_str(), O_RDONLY);
        if (fd < 0) continue;
        std::string bytes;
        char buffer[4096];
        for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) {
          bytes.append(buffer, static_cast<std::size_t>(got));
        }
        close(fd);
        ++reads;
        if (!display_states.count(bytes)) bad.push_back(name + (": " + bytes));
      }
      std::string ini = ReadFile(dir.path() / "DAYVEX.INI");
      if (!ini_states.count(ini)) bad.push_back("DAYVEX.INI: " + ini);
    }
  });

  std::vector<RunResult> results(kRuns);
  std::vector<std::thread> runs;
  for (int i = 0; i < kRuns; ++i) {
    runs.emplace_back([&, i] {
      results[static_cast<std::size_t>(i)] = RunOn(s, dir.path());
    });
  }
  for (auto& t : runs) t.join();
  stop = true;
  reader.join();

  for (const RunResult& r : results) EXPECT_EQ(0, r.status) << r.err;
  EXPECT_THAT(bad, ::testing::IsEmpty());
  EXPECT_GT(reads.load(), 0);
  // 3 + 20 runs x 2 targets, around a pool of 7.
  const int last = (3 - 1 + kRuns * 2) % kPool + 1;
  EXPECT_EQ(RotationIni(" " + std::to_string(last)),
            ReadFile(dir.path() / "DAYVEX.INI"));
  // The last run installed the two screens before that position.
  const int first = (last + kPool - 2) % kPool + 1;
  for (auto [target, n] :
       {std::pair{"bullet", first}, std::pair{"welcome", last}}) {
    const fs::path ans =
        dir.path() / "display" / (std::string(target) + ".ans");
    const fs::path asc =
        dir.path() / "display" / (std::string(target) + ".asc");
    if (n % 2) {
      EXPECT_EQ(Installed(PoolScreen(n), "@CLS@"), ReadFile(ans)) << target;
      EXPECT_EQ("", ReadFile(asc)) << target;
    } else {
      EXPECT_FALSE(fs::exists(ans)) << target;
      EXPECT_EQ(Installed(PoolScreen(n), "@0F@@CLS@@0F@"), ReadFile(asc))
          << target;
    }
  }
  for (auto& e : fs::recursive_directory_iterator(dir.path())) {
    EXPECT_FALSE(IsTemporaryName(e.path().filename().string())) << e.path();
  }
}

}  // namespace
}  // namespace dayvex::e2e
