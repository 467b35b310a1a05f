// The services a run uses, in one value: built by main from the machine's
// own, and by tests from fakes (testing/fake_platform.h).
#ifndef DAYVEX_PLATFORM_PLATFORM_H_
#define DAYVEX_PLATFORM_PLATFORM_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/printer.h"
#include "platform/speaker.h"
#include "platform/terminal.h"

namespace dayvex {

struct Platform {
  FileSystem& files;
  Console& console;
  Speaker& speaker;
  std::function<CivilDate()> today = LocalToday;
  std::function<uint32_t()> seed = TimeOfDaySeed;
  std::function<std::unique_ptr<Printer>()> open_printer = OpenSystemPrinter;
  /// Where the calendars of ICU are looked for: empty for the library the
  /// program was built against (a test names a missing one).
  std::string icu_library = {};
  /// A warning line for the log (standard error); the run goes on.
  std::function<void(const std::string&)> warn = [](const std::string&) {};
};

}  // namespace dayvex

#endif  // DAYVEX_PLATFORM_PLATFORM_H_
