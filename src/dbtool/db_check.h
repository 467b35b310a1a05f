// `dayvex-db check`: every record explained in words, and warnings about
// what will not work, alone or together with the board's DAYVEX.INI.
#ifndef DAYVEX_DBTOOL_DB_CHECK_H_
#define DAYVEX_DBTOOL_DB_CHECK_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "dbtool/board.h"
#include "holidaydb/record.h"
#include "platform/clock.h"
#include "swap/plan.h"

namespace dayvex {

enum class Severity { kNote, kWarning, kError };

struct Finding {
  Severity severity = Severity::kWarning;
  std::string where;  // "DAYVEX.DAT", "DAYVEX.INI" or "record 12"
  std::string text;
  /// For what stops the run: the line the run says first about it
  /// ("dayvex: PATH: what (what to do)"), shown below the finding.
  std::string diagnostic = {};
};

struct CheckedRecord {
  int number = 0;  // from 1
  HolidayRecord record;
  std::string meaning;  // `ExplainRule`
  std::vector<Finding> findings;
};

struct CheckReport {
  std::string summary;  // what the file holds, in one line
  std::vector<Finding> file_findings;
  std::vector<CheckedRecord> records;  // the records dayvex loads and has
  std::vector<Finding> board_findings;

  int Count(Severity severity) const;
  /// 0 clean (notes allowed), 1 warnings, 2 errors.
  int ExitStatus() const;
};

/// What is known about the board when DAYVEX.INI is given.
struct BoardFacts {
  Settings settings;
  bool source_dir_exists = true;
  bool target_dir_exists = true;
  bool archive_exists = false;  // meaningful when ARCHIVE is set
  /// The installation's verdict on a screen file (see BoardReader::Judge).
  std::function<ScreenVerdict(std::string_view screen_file)> find_screen;
  /// The bytes of a screen file that find_screen found (for the art lint);
  /// nullopt when they cannot be read.
  std::function<std::optional<std::vector<uint8_t>>(std::string_view)>
      read_screen;
  /// What callers would see of each target with an ANSI screen installed,
  /// by the package's lookup over the folders it reads (SightLines): the
  /// lines that say what is shown, and those naming a file that hides it.
  std::vector<std::string> caller_lines;
  std::vector<std::string> hiding_lines;
  /// The files set aside by SIBLINGS=aside (AsideLines).
  std::vector<std::string> aside_lines;
};

/// Checks database bytes. Without `board` only the file and its records are
/// judged; with it also the settings and the screens each record needs.
/// `db_name` and `ini_name` name the files in findings. With `today`, each
/// record of rule type 5 and up also tells its next date from that day.
/// Throws nothing but std::bad_alloc.
CheckReport CheckDatabase(std::span<const uint8_t> database,
                          const BoardFacts* board,
                          std::string_view db_name = "DAYVEX.DAT",
                          std::string_view ini_name = "DAYVEX.INI",
                          std::optional<CivilDate> today = std::nullopt);

/// A finding for a DAYVEX.INI that cannot be used at all (missing, too
/// short, no target name), from the error that reading it raised.
Finding SettingsProblem(const std::string& ini_name, int error_number,
                        const std::string& detail);

/// The report as printed: the summary, one line per record with its
/// findings under it, the board's findings, and a count line.
std::string FormatCheckReport(const CheckReport& report);

}  // namespace dayvex

#endif  // DAYVEX_DBTOOL_DB_CHECK_H_
