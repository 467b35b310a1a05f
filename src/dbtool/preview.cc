// Predicting an installation run.
#include "dbtool/preview.h"

#include <optional>
#include <variant>
#include <vector>

#include "base/error.h"
#include "calendar/date.h"
#include "calendar/lunar.h"
#include "calendar/rules.h"
#include "dbtool/describe.h"
#include "platform/dos_name.h"
#include "platform/random.h"
#include "platform/terminal.h"
#include "swap/plan.h"
#include "swap/select.h"
#include "swap/siblings.h"

namespace dayvex {
namespace {

std::string Describe(const ScreenEntry& e) {
  return ShownText(e.name) + " (" + ShownText(e.screenFile) + ")";
}

// The error that would stop the run, with the run's own message lines:
// the message line (or, for a service error, its diagnostic) after the
// number, any further diagnostic below it. A screen name's bytes are shown
// as the console shows them (never raw control bytes).
std::string StopLine(const Error& error) {
  std::vector<std::string> lines = MessageLines(error);
  for (std::string& line : lines) line = ConsoleText(line, LocaleIsUtf8());
  std::string out =
      "dayvex would stop with error " + std::to_string(error.number()) + ":";
  if (!lines.empty()) out += " " + lines.back();
  out += "\n";
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    out += "  " + lines[i] + "\n";
  }
  return out;
}

// The screens of the date that are switched off, which the run passes over.
std::string SwitchedOffLines(const YearTables& tables, const Today& today) {
  std::string out;
  for (const HolidayOccurrence& o : tables.occurrences) {
    if (o.month != today.month || o.day != today.day || o.off == 0) continue;
    out += "Switched off, not installed: " +
           Describe(ScreenEntry{o.name, o.screenFile, o.off}) + "\n";
  }
  return out;
}

// Why the selection took the screens it took: the date's holidays, or which
// SEQUENCE rule chose the default screens.
std::string ChoiceLines(const Selection& selection, const YearTables& tables,
                        const Settings& settings) {
  std::string out;
  const bool random_mode = selection.choice == Choice::kRandom;
  const std::size_t targets = settings.targets.size();
  if (selection.choice == Choice::kHoliday) {
    out += "Holidays on this date:";
    for (std::size_t i = 0; i < selection.matches.size(); ++i) {
      out += (i ? ", " : " ") + Describe(selection.matches[i]);
    }
    out += "\n";
    if (static_cast<std::size_t>(selection.match_count) > targets) {
      out += "Only the first " + std::to_string(targets) +
             " are installed: the board has " + std::to_string(targets) +
             " target name(s).\n";
    }
  } else if (selection.choice == Choice::kRecord1) {
    out +=
        "No holiday on this date: SEQUENCE=0 installs the database's "
        "first record.\n";
  } else if (tables.pool.empty()) {
    out += "No holiday on this date, and SEQUENCE=" +
           std::string(random_mode ? "1" : "2") +
           " takes default screens (rule type 4), of which the database has "
           "none: nothing is installed.\n";
  } else if (random_mode) {
    out +=
        "No holiday on this date: SEQUENCE=1 picks default screens at "
        "random, so only the possible ones can be shown.\n";
  } else if (selection.screens.empty()) {
    out +=
        "No holiday on this date, and every default screen of the "
        "rotation is switched off: nothing is installed.\n";
  } else {
    out +=
        "No holiday on this date: SEQUENCE=2 takes the next default "
        "screens of the rotation: LAST=" +
        NumberText(settings.LAST) + " now, the run would save LAST=" +
        NumberText(selection.last.value_or(settings.LAST)) +
        " (the preview saves nothing).\n";
  }
  return out;
}

// What each target name would get: a screen, one of the possible default
// screens (random mode), or nothing.
std::string TargetLines(const Selection& selection, const YearTables& tables,
                        const Settings& settings) {
  std::string out;
  const bool random_mode = selection.choice == Choice::kRandom;
  for (std::size_t i = 0; i < settings.targets.size(); ++i) {
    out += "Target " + std::to_string(i + 1) + " " + settings.targets[i] + ": ";
    if (i >= selection.screens.size()) {
      out += "no screen today, no display file\n";
    } else if (random_mode) {
      out += "one of the " + std::to_string(tables.pool.size()) +
             " default screens:";
      for (const ScreenEntry& e : tables.pool) {
        out += " " + ShownText(e.screenFile);
        if (e.off != 0) out += " (off: installs nothing)";
      }
      out += "\n";
    } else {
      const ScreenEntry& entry = selection.screens[i];
      out += Describe(entry) +
             (entry.off != 0 ? ": switched off, the target keeps no display "
                               "file\n"
                             : "\n");
    }
  }
  return out;
}

// Random mode: each possible pick is checked the way the run checks it; a
// pick that would stop the run is told and makes the preview's status 1.
void CheckRandomPicks(FileSystem& files, const Settings& settings,
                      const YearTables& tables, PreviewResult& result) {
  BoardReader reader(settings, files);
  for (const ScreenEntry& e : tables.pool) {
    if (e.off != 0) continue;
    try {
      if (!settings.ARCHIVE.empty()) reader.RequireArchive();
      ScreenVerdict verdict = reader.Judge(e.screenFile);
      if (verdict.error) throw VerdictError(verdict, e.screenFile);
      reader.RequireLine(e.screenFile, verdict.place);
    } catch (const Error& error) {
      result.text +=
          "If " + ShownText(e.screenFile) + " is picked, " + StopLine(error);
      result.status = 1;
    }
  }
}

// The installation plan for the selected screens, printed with what callers
// would then see; the display files it would write go to result.installs.
void PreviewPlan(const Settings& settings, const CheckedBoard& board,
                 const Selection& selection, PreviewResult& result) {
  std::string& out = result.text;
  InstallPlan plan;
  std::vector<std::string> warnings;
  try {
    plan = PlanInstallation(board, selection.screens);
    PlanSiblings(board, HolidayTargets(selection, settings.targets.size()),
                 plan, warnings);
  } catch (const Error& e) {
    out += StopLine(e);
    result.status = 1;
    return;
  }
  out += "The run would:\n";
  for (const std::string& line : PlanLines(plan)) {
    out += "  " + ShownText(line) + "\n";
  }
  for (const std::string& line : warnings) {
    out += "The run would warn: " + ShownText(line) + "\n";
  }
  out += "Callers would see:\n";
  for (const TargetSight& sight : SeeTargets(board, plan)) {
    for (const std::string& line : SightLines(settings, sight)) {
      out += "  " + ShownText(line) + "\n";
    }
  }
  for (const InstallStep& step : plan.steps) {
    if (const auto* replace = std::get_if<ReplaceDisplay>(&step)) {
      result.installs.emplace_back(
          replace->path,
          selection.screens[static_cast<std::size_t>(replace->screen - 1)]);
    }
  }
}

}  // namespace

PreviewResult PreviewDate(FileSystem& files, const Settings& settings,
                          const std::vector<HolidayRecord>& table, int year,
                          int month, int day) {
  PreviewResult result;
  std::string& out = result.text;
  const Today today = MakeToday(year, month, day);
  const YearTables tables = BuildOccurrences(table, today.year);
  out += "Preview of " + IsoDate(year, month, day) + " (" + today.name +
         "); nothing is changed.\n";
  out += "Board profile: " + settings.profile.Summary() + "\n";
  if (tables.calendar_missing) out += "Warning: " + IcuMissingText() + ".\n";
  out += SwitchedOffLines(tables, today);

  Random random;  // random mode shows only which screens are possible
  Selection selection;
  try {
    selection =
        SelectTodayScreens({today, tables, table.front()}, settings, random, 0);
  } catch (const Error& e) {
    out += StopLine(e);
    result.status = 1;
    return result;
  }
  out += ChoiceLines(selection, tables, settings);
  out += TargetLines(selection, tables, settings);

  // The board is checked the way the run checks it, whatever the day.
  std::optional<CheckedBoard> board;
  try {
    board.emplace(CheckBoard(settings, files, table));
  } catch (const Error& e) {
    out += StopLine(e);
    result.status = 1;
    return result;
  }
  if (selection.choice == Choice::kRandom) {
    CheckRandomPicks(files, settings, tables, result);
  } else {
    PreviewPlan(settings, *board, selection, result);
  }
  return result;
}

}  // namespace dayvex
