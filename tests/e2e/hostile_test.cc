// Boards laid out by someone who means harm, or by accident: symbolic links
// where display and temporary files go, archives whose entries climb out of
// the source directory or blow up, damaged archives, odd file types and
// files hundreds of megabytes large. The run must never write through a
// link or outside the board's directories, must end with a clear message,
// and must keep its memory small.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "e2e/e2e_test.h"
#include "e2e/run_binary.h"
#include "testing/test_support.h"
#include "testing/zip_test_support.h"

namespace dayvex::e2e {
namespace {

using zip::testing::BuildZip;
using zip::testing::StoredEntry;
using zip::testing::TestEntry;

constexpr const char* kDate = "2026-12-25";
const std::string kScreen = "\x1b[2J first line\r\nsecond line\r\n";
const std::string kInstalled = "@CLS@\r\nsecond line\r\n";

std::string Ini(std::vector<std::string> lines) {
  return dayvex::testing::IniText(std::move(lines));
}

// A board in root/board with today's holiday on screen `screen_file`, and
// a directory root/outside that the run has no business touching.
struct Board {
  explicit Board(const std::string& screen_file = "XMAS.ANS",
                 const std::string& archive = "") {
    fs::create_directories(board() / "screens");
    fs::create_directories(board() / "display");
    fs::create_directories(outside());
    std::vector<std::string> ini = {"TARGETFILE1=BULLET", "ANSI=ANS",
                                    "ASCII=ASC", "SOURCEPATH=SCREENS",
                                    "TARGETPATH=DISPLAY"};
    if (!archive.empty()) ini.push_back("ARCHIVE=" + archive);
    WriteFile(board() / "DAYVEX.INI", Ini(ini));
    WriteFile(board() / "DAYVEX.DAT",
              DatabaseBytes({MakeRecord("Default", "DEFAULT.ANS", 4),
                             MakeRecord("Christmas", screen_file, 1, 12, 25)}));
    WriteFile(outside() / "precious.txt", "the sysop's own file\r\n");
  }
  fs::path board() const { return root.path() / "board"; }
  fs::path outside() const { return root.path() / "outside"; }
  fs::path display(const std::string& name) const {
    return board() / "display" / name;
  }

  ScopedTempDir root;
};

// Every entry under `dir`, links shown as "-> TARGET".
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (auto it = fs::recursive_directory_iterator(dir);
       it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = fs::relative(it->path(), dir).string();
    if (it->is_symlink()) {
      files[rel] = "-> " + fs::read_symlink(it->path()).string();
    } else if (it->is_regular_file()) {
      files[rel] = ReadFile(it->path());
    } else {
      files[rel] = "<dir>";
    }
  }
  return files;
}

// Everything in the temporary root except the board itself.
std::map<std::string, std::string> AroundTheBoard(const Board& b) {
  auto files = Snapshot(b.root.path());
  std::erase_if(files, [](const auto& entry) {
    return entry.first == "board" || entry.first.rfind("board/", 0) == 0;
  });
  return files;
}

RunResult RunIn(const fs::path& dir,
                std::map<std::string, std::string> env = {}) {
  RunOptions options;
  options.cwd = dir;
  options.date = kDate;
  options.env = std::move(env);
  return RunBinary(options);
}

// The peak memory of an ordinary run on a small board, the yardstick for
// runs on large files (a sanitizer build starts far higher than a plain
// one).
long BaselineRssKib() {
  static long baseline = [] {
    Board b;
    WriteFile(b.board() / "screens" / "xmas.ans", kScreen);
    RunResult m = RunIn(b.board());
    EXPECT_EQ(0, m.status) << m.err;
    return m.max_rss_kib;
  }();
  return baseline;
}

constexpr long kExtraKib = 32 << 10;  // what a run may add for large files

TEST(HostileTest, LinksAreReplacedOrRemovedNeverWrittenThrough) {
  Board b;
  WriteFile(b.board() / "screens" / "xmas.ans", kScreen);
  WriteFile(b.outside() / "old.ans", "a display file elsewhere\r\n");
  WriteFile(b.outside() / "empty.asc", "");
  WriteFile(b.outside() / "victim", "must stay\r\n");
  // The old ANSI display file links to a file elsewhere (DEL removes the
  // link), the ASCII one dangles (the new file replaces the link), and a
  // stale-looking temporary name links out (the clean-up skips links).
  fs::create_symlink(b.outside() / "old.ans", b.display("bullet.ans"));
  fs::create_symlink(b.outside() / "not-there.asc", b.display("bullet.asc"));
  fs::create_symlink(b.outside() / "victim", b.display(".dayvex-Ab12Cd"));
  timespec old_times[2] = {{std::time(nullptr) - 7200, 0},
                           {std::time(nullptr) - 7200, 0}};
  for (const fs::path& p :
       {b.display(".dayvex-Ab12Cd"), b.outside() / "victim"}) {
    ASSERT_EQ(0,
              utimensat(AT_FDCWD, p.c_str(), old_times, AT_SYMLINK_NOFOLLOW));
  }
  const auto around = AroundTheBoard(b);

  RunResult r = RunIn(b.board());
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ(around, AroundTheBoard(b)) << "a file outside the board changed";
  EXPECT_FALSE(fs::is_symlink(b.display("bullet.ans")));
  EXPECT_EQ(kInstalled, ReadFile(b.display("bullet.ans")));
  EXPECT_FALSE(fs::is_symlink(b.display("bullet.asc")));
  EXPECT_EQ("", ReadFile(b.display("bullet.asc")));
  EXPECT_TRUE(fs::is_symlink(b.display(".dayvex-Ab12Cd")));

  // An empty target: the probe deletes the link, and the file it named
  // stays.
  fs::remove(b.display("bullet.asc"));
  fs::create_symlink(b.outside() / "empty.asc", b.display("bullet.asc"));
  r = RunIn(b.board());
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ(around, AroundTheBoard(b));
  EXPECT_FALSE(fs::is_symlink(b.display("bullet.asc")));
}

TEST(HostileTest, ALinkedScreenIsReadAndItsLinkDeleted) {
  // With an archive, today's screens are deleted from the source directory
  // after the copy; a screen that is a link loses the link only.
  Board b("XMAS.ANS", "SCREENS.ZIP");
  WriteFile(b.outside() / "xmas.ans", kScreen);
  fs::create_symlink(b.outside() / "xmas.ans",
                     b.board() / "screens" / "xmas.ans");
  auto archive = BuildZip({StoredEntry("OTHER.ANS", "x\r\n")});
  WriteFile(b.board() / "screens" / "screens.zip",
            std::string(archive.begin(), archive.end()));
  const auto around = AroundTheBoard(b);
  RunResult r = RunIn(b.board());
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ(kInstalled, ReadFile(b.display("bullet.ans")));
  EXPECT_FALSE(
      fs::exists(fs::symlink_status(b.board() / "screens" / "xmas.ans")));
  EXPECT_EQ(around, AroundTheBoard(b));
}

TEST(HostileTest, ALinkedLockFileStopsTheRunBeforeAnything) {
  Board b;
  WriteFile(b.board() / "screens" / "xmas.ans", kScreen);
  WriteFile(b.display("bullet.ans"), "old\r\n");
  fs::create_symlink(b.outside() / "lock", b.board() / "DAYVEX.LCK");
  const auto around = AroundTheBoard(b);
  const auto before = Snapshot(b.board());
  RunResult r = RunIn(b.board());
  EXPECT_NE(0, r.status);
  EXPECT_NE(std::string::npos, r.err.find("DAYVEX.LCK")) << r.err;
  EXPECT_NE(std::string::npos, r.err.find("Error!!!!")) << r.err;
  EXPECT_EQ(around, AroundTheBoard(b))
      << "the lock was created through the link";
  EXPECT_EQ(before, Snapshot(b.board()));
}

TEST(HostileTest, ArchiveEntriesNeverLeaveTheSourceDirectory) {
  for (std::string stored :
       {"../../ESCAPE.ANS", "..\\..\\ESCAPE.ANS", "C:\\ESCAPE.ANS",
        "/OUTSIDE/ESCAPE.ANS", "a/../../../ESCAPE.ANS"}) {
    SCOPED_TRACE(stored);
    Board b("ESCAPE.ANS", "SCREENS.ZIP");
    if (stored[0] == '/') stored = b.outside().string() + "/ESCAPE.ANS";
    auto archive = BuildZip({StoredEntry(stored, kScreen)});
    WriteFile(b.board() / "screens" / "screens.zip",
              std::string(archive.begin(), archive.end()));
    const auto around = AroundTheBoard(b);
    RunResult r = RunIn(b.board());
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(kInstalled, ReadFile(b.display("bullet.ans")));
    EXPECT_EQ(around, AroundTheBoard(b)) << "extracted outside the board";
    // The extracted screen went into the source directory and was cleaned
    // up there; nothing else appeared in the board.
    EXPECT_EQ(
        (std::map<std::string, std::string>{
            {"screens.zip", std::string(archive.begin(), archive.end())}}),
        Snapshot(b.board() / "screens"));
  }
}

// A raw deflate stream of `gib` GiB of zero bytes, about a megabyte long:
// one flushed block of 1 MiB of zeros repeated (a full flush leaves the
// compressor as it started, so each repetition has the same bytes).
std::vector<uint8_t> ZeroBomb(int gib, uint32_t* crc) {
  std::vector<uint8_t> zeros(1 << 20, 0);
  z_stream s{};
  EXPECT_EQ(Z_OK, deflateInit2(&s, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY));
  std::vector<uint8_t> block(1 << 16), tail(64);
  s.next_in = zeros.data();
  s.avail_in = static_cast<uInt>(zeros.size());
  s.next_out = block.data();
  s.avail_out = static_cast<uInt>(block.size());
  EXPECT_EQ(Z_OK, deflate(&s, Z_FULL_FLUSH));
  // Shrinking by erase: g++ 12 at -O3 takes a resize here for a growth
  // into an empty array and warns.
  block.erase(block.end() - s.avail_out, block.end());
  s.next_out = tail.data();
  s.avail_out = static_cast<uInt>(tail.size());
  EXPECT_EQ(Z_STREAM_END, deflate(&s, Z_FINISH));
  tail.erase(tail.end() - s.avail_out, tail.end());
  deflateEnd(&s);
  std::vector<uint8_t> stream;
  const uLong mib_crc = crc32(0, zeros.data(), static_cast<uInt>(zeros.size()));
  *crc = 0;
  for (int i = 0; i < gib * 1024; ++i) {
    stream.insert(stream.end(), block.begin(), block.end());
    *crc = static_cast<uint32_t>(crc32_combine(*crc, mib_crc, 1 << 20));
  }
  stream.insert(stream.end(), tail.begin(), tail.end());
  return stream;
}

TEST(HostileTest, BadArchivesLeaveTheScreenMissingWithLittleMemory) {
  uint32_t bomb_crc = 0;
  const std::vector<uint8_t> bomb = ZeroBomb(1, &bomb_crc);
  TestEntry honest;  // says what it holds: 1 GiB
  honest.name = "TEST.ANS";
  honest.method = 8;
  honest.data = bomb;
  honest.crc = bomb_crc;
  honest.size = 1u << 30;
  TestEntry lying = honest;  // says it holds a screen's worth
  lying.size = 1468;
  TestEntry bad_crc = StoredEntry("TEST.ANS", kScreen);
  bad_crc.crc ^= 1;
  std::vector<uint8_t> bad_directory = zip::testing::ReadFixture("stored.zip");
  ASSERT_FALSE(bad_directory.empty()) << "the ZIP fixtures are missing";
  zip::testing::Put32(
      bad_directory, zip::testing::EndRecordAt(bad_directory) + 16, 0xfffffff0);
  const std::string not_zip = "PK but not an archive at all\r\n";
  struct Case {
    const char* why;
    std::vector<uint8_t> archive;
  } cases[] = {
      {"an entry of 1 GiB", BuildZip({honest})},
      {"an entry that inflates to 1 GiB against its size", BuildZip({lying})},
      {"an entry whose CRC does not match", BuildZip({bad_crc})},
      {"a central directory out of bounds", bad_directory},
      {"a text that is not an archive", {not_zip.begin(), not_zip.end()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Board b("TEST.ANS", "SCREENS.ZIP");
    WriteFile(b.board() / "screens" / "screens.zip",
              std::string(c.archive.begin(), c.archive.end()));
    WriteFile(b.display("bullet.ans"), "old\r\n");
    RunResult m = RunIn(b.board());
    EXPECT_EQ(253, m.status) << m.err;
    EXPECT_NE(std::string::npos, m.err.find("dayvex: ")) << m.err;
    EXPECT_NE(std::string::npos, m.err.find("screens.zip")) << m.err;
    EXPECT_NE(std::string::npos,
              m.err.find("Your source file TEST.ANS     does not exist."))
        << m.err;
    EXPECT_LT(m.max_rss_kib, BaselineRssKib() + kExtraKib);
    // The archive is read before anything is touched: the old display file
    // stays up, and nothing was extracted.
    EXPECT_EQ("old\r\n", ReadFile(b.display("bullet.ans")));
    EXPECT_EQ(1u, Snapshot(b.board() / "screens").size());
  }
}

TEST(HostileTest, HugeFilesAreRefusedOrReadWithBoundedMemory) {
  // Twice the largest file read whole and four times what a run may add
  // in memory, small enough to be read quickly on a slow disk.
  constexpr uintmax_t kHuge = uintmax_t{128} << 20;
  struct Case {
    const char* why;
    const char* file;  // made sparse to kHuge after its real bytes
    int status;
    const char* message;
  } cases[] = {
      {"a database of 128 MiB", "DAYVEX.DAT", 0, ""},
      {"an old display file of 128 MiB", "display/bullet.ans", 0, ""},
      {"a configuration of 128 MiB", "DAYVEX.INI", 7, "file is too large"},
      // A screen streams into its display file: any size installs in
      // bounded memory (its NUL padding is dropped by the rewrite).
      {"a screen of 128 MiB", "screens/xmas.ans", 0, ""},
      // Only an archive's directory is read: a large one costs no memory,
      // and this one, holding no directory, is no archive at all.
      {"an archive of 128 MiB", "screens/screens.zip", 253,
       "screens.zip: not a ZIP archive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const bool archive = std::string(c.file).find(".zip") != std::string::npos;
    Board b("XMAS.ANS", archive ? "SCREENS.ZIP" : "");
    if (!archive) WriteFile(b.board() / "screens" / "xmas.ans", kScreen);
    if (!fs::exists(b.board() / c.file)) WriteFile(b.board() / c.file, "x");
    fs::resize_file(b.board() / c.file, kHuge);
    RunResult m = RunIn(b.board());
    EXPECT_EQ(c.status, m.status) << m.err;
    EXPECT_NE(std::string::npos, m.err.find(c.message)) << m.err;
    if (c.status == 0) {
      EXPECT_EQ(kInstalled, ReadFile(b.display("bullet.ans")));
    }
    EXPECT_LT(m.max_rss_kib, BaselineRssKib() + kExtraKib);
  }
}

TEST(HostileTest, OddFileTypesNeverHang) {
  // A FIFO would block a reader forever: anything but a regular file where
  // a file is expected stops the run before anything is touched, is named
  // in the message, and is never deleted.
  struct Case {
    const char* why;
    const char* path;
    bool fifo;
    int status;
  } cases[] = {
      {"a FIFO as DAYVEX.INI", "DAYVEX.INI", true, 75},
      {"a FIFO as today's screen", "screens/xmas.ans", true, 75},
      {"a FIFO as the old display file", "display/bullet.ans", true, 75},
      {"a directory as the old display file", "display/bullet.ans", false, 75},
      {"a directory as today's screen", "screens/xmas.ans", false, 75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Board b;
    WriteFile(b.board() / "screens" / "xmas.ans", kScreen);
    fs::remove(b.board() / c.path);
    if (c.fifo) {
      ASSERT_EQ(0, mkfifo((b.board() / c.path).c_str(), 0644));
    } else {
      fs::create_directory(b.board() / c.path);
    }
    RunResult r = RunIn(b.board());
    EXPECT_EQ(c.status, r.status) << r.err;
    EXPECT_NE(std::string::npos,
              r.err.find(c.fifo ? ": not a regular file" : ": is a directory"))
        << r.err;
    EXPECT_EQ(c.fifo, fs::is_fifo(b.board() / c.path));
  }
}

}  // namespace
}  // namespace dayvex::e2e
