// The peak memory of extracting one small entry from a 200 MiB archive of
// thousands of entries, measured on zip_probe in a process of its own
// (getrusage of the child), so that no other test's allocations count.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/zip_test_support.h"

namespace dayvex::zip {
namespace {

using testing::AppendCentralRecord;
using testing::AppendEndRecord;
using testing::AppendLocalHeader;
using testing::Bytes;
using testing::Crc32;
using testing::EntryHeader;
using testing::RawDeflate;

// Writes an archive of `count` stored entries of `entry_size` bytes that do
// not compress, with a small deflated XMAS.ANS in the middle of them; the
// file is written as it goes, so the test holds one entry at a time.
// Returns the size and CRC-32 of XMAS.ANS.
std::pair<uint64_t, uint32_t> WriteBigArchive(const std::string& path,
                                              int count,
                                              std::size_t entry_size) {
  FILE* file = std::fopen(path.c_str(), "wb");
  EXPECT_NE(nullptr, file);
  if (file == nullptr) return {};
  std::vector<uint8_t> directory;
  uint64_t offset = 0;
  auto add = [&](const std::string& name, uint16_t method,
                 const std::vector<uint8_t>& data, uint32_t crc,
                 uint32_t size) {
    const EntryHeader header{
        name, method, 0, crc, static_cast<uint32_t>(data.size()), size};
    std::vector<uint8_t> local;
    AppendLocalHeader(local, header);
    std::fwrite(local.data(), 1, local.size(), file);
    std::fwrite(data.data(), 1, data.size(), file);
    AppendCentralRecord(directory, header, static_cast<uint32_t>(offset));
    offset += local.size() + data.size();
  };
  std::vector<uint8_t> noise(entry_size);
  uint64_t state = 0x9e3779b97f4a7c15u;
  const std::vector<uint8_t> screen =
      Bytes("\x1b[2J\r\n" + std::string(4000, '*') + "\r\nMerry Christmas\r\n");
  for (int k = 0; k < count; ++k) {
    if (k == count / 2) {
      add("SCREENS/XMAS.ANS", 8, RawDeflate(screen), Crc32(screen),
          static_cast<uint32_t>(screen.size()));
    }
    for (uint8_t& byte : noise) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      byte = static_cast<uint8_t>(state >> 32);
    }
    char name[16];
    std::snprintf(name, sizeof name, "S%05d.ANS", k);
    add(name, 0, noise, Crc32(noise), static_cast<uint32_t>(noise.size()));
  }
  std::vector<uint8_t> end;
  AppendEndRecord(end, static_cast<uint32_t>(count + 1),
                  static_cast<uint32_t>(directory.size()),
                  static_cast<uint32_t>(offset));
  std::fwrite(directory.data(), 1, directory.size(), file);
  std::fwrite(end.data(), 1, end.size(), file);
  EXPECT_EQ(0, std::fclose(file));
  return {screen.size(), Crc32(screen)};
}

struct ProbeRun {
  int status = -1;
  std::string output;
  long peak_kib = 0;
};

// Runs zip_probe with `args` and returns its exit status, its output and
// its peak resident set size.
ProbeRun RunProbe(const std::vector<std::string>& args) {
  ProbeRun run;
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return run;
  std::vector<std::string> strings = {DAYVEX_ZIP_PROBE};
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipe_fds[1], 1);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(pipe_fds[1]);
  char buffer[256];
  ssize_t n;
  while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) {
    run.output.append(buffer, static_cast<std::size_t>(n));
  }
  close(pipe_fds[0]);
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status)) {
    run.status = WEXITSTATUS(status);
  }
  run.peak_kib = usage.ru_maxrss;
  return run;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;  // shadow memory swamps the figure
#else
constexpr bool kSanitized = false;
#endif

TEST(ArchiveMemoryTest, OneSmallEntryOfA200MiBArchiveTakesLittleMemory) {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir_pattern =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
      "/dayvex-zip-XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(dir_pattern.data()));
  const std::filesystem::path dir = dir_pattern;
  struct Remover {
    const std::filesystem::path& dir;
    ~Remover() { std::filesystem::remove_all(dir); }
  } remover{dir};
  const std::string archive = (dir / "SCREENS.ZIP").string();
  // 4100 entries of 50 KiB: 200 MiB, and a directory of about 240 KB.
  const auto [size, crc] = WriteBigArchive(archive, 4100, 50u << 10);
  ASSERT_GT(std::filesystem::file_size(archive), 200u << 20);

  char expected[32];
  std::snprintf(expected, sizeof expected, "%llu %08x\n",
                static_cast<unsigned long long>(size),
                static_cast<unsigned>(crc));
  const ProbeRun run = RunProbe({archive, "xmas.ans"});
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(expected, run.output);
  RecordProperty("peak_rss_kib", std::to_string(run.peak_kib));
  if (!kSanitized) {
    EXPECT_LT(run.peak_kib, 8 * 1024) << "peak RSS in KiB";
  }
  // The last entry, past the middle of the directory, and a missing one.
  EXPECT_EQ(0, RunProbe({archive, "S04099.ANS"}).status);
  const ProbeRun missing = RunProbe({archive, "NEWYEAR.ANS"});
  EXPECT_EQ(1, missing.status);
  EXPECT_EQ("error: no entry NEWYEAR.ANS in the archive\n", missing.output);
}

}  // namespace
}  // namespace dayvex::zip
