// Everything one run loads and computes, handed from step to step.
#ifndef DAYVEX_DRIVER_RUN_STATE_H_
#define DAYVEX_DRIVER_RUN_STATE_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "calendar/date.h"
#include "calendar/rules.h"
#include "config/config.h"
#include "holidaydb/record.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/printer.h"
#include "platform/random.h"
#include "platform/speaker.h"
#include "platform/terminal.h"
#include "swap/select.h"

namespace dayvex {

/// The services a run uses; built by main, faked by tests.
struct Platform {
  FileSystem& files;
  Console& console;
  Speaker& speaker;
  std::function<CivilDate()> today = LocalToday;
  std::function<uint32_t()> seed = TimeOfDaySeed;
  std::function<std::unique_ptr<Printer>()> open_printer = OpenSystemPrinter;
  /// A warning line for the log (standard error); the run goes on.
  std::function<void(const std::string&)> warn = [](const std::string&) {};
};

struct RunState {
  explicit RunState(Platform& p) : platform(p) {}

  Platform& platform;
  Random random;
  Today today;
  ConfigFile config;  // DAYVEX.INI as read, for the rotation save
  Settings settings;
  std::vector<HolidayRecord> holidays;  // element 0 is record 1
  YearTables year;                      // occurrences, pool
  Selection selection;                  // today's screens
};

}  // namespace dayvex

#endif  // DAYVEX_DRIVER_RUN_STATE_H_
