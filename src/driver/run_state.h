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
#include "platform/platform.h"
#include "platform/random.h"
#include "swap/select.h"
#include "swap/siblings.h"

namespace dayvex {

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
  /// What callers will see of each target once the plan is carried out.
  std::vector<TargetSight> sights;
};

}  // namespace dayvex

#endif  // DAYVEX_DRIVER_RUN_STATE_H_
