// A Platform made of fakes, for running the program in a test's process:
// the disk in memory, a console and a speaker that record, a fixed date
// and seed, a printer whose bytes are kept, and the warnings collected.
#ifndef DAYVEX_TESTING_FAKE_PLATFORM_H_
#define DAYVEX_TESTING_FAKE_PLATFORM_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/speaker.h"
#include "testing/memory_file_system.h"
#include "testing/test_support.h"

namespace dayvex::testing {

/// A speaker that keeps each tone as (hertz, milliseconds).
class FakeSpeaker : public Speaker {
 public:
  void Tone(int hertz, int milliseconds) override {
    tones.emplace_back(hertz, milliseconds);
  }
  std::vector<std::pair<int, int>> tones;
};

/// The fakes and the Platform over them (`platform`). The run may be given
/// another file system in front of `files` (a fault injector) through
/// `platform_over`.
class FakePlatform {
 public:
  explicit FakePlatform(CivilDate today = {2026, 12, 25});
  FakePlatform(const FakePlatform&) = delete;
  FakePlatform& operator=(const FakePlatform&) = delete;

  /// The Platform of these fakes with `files` as its file system.
  Platform platform_over(FileSystem& files);

  MemoryFileSystem files;
  FakeConsole console;
  FakeSpeaker speaker;
  CivilDate date;
  uint32_t seed = 1;
  /// The bytes of every print job, and how many were started.
  std::string printed;
  int printers_opened = 0;
  std::vector<std::string> warnings;
  Platform platform;
};

}  // namespace dayvex::testing

#endif  // DAYVEX_TESTING_FAKE_PLATFORM_H_
