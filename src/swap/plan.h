// The installation as a value: the typed steps that put today's screens in
// place as the board's display files, built and checked before anything is
// touched, then carried out through the file system. `dayvex` runs the plan,
// `dayvex-db preview` prints it and `dayvex-db check` asks it for its
// verdict on each screen, so the rules live here once.
#ifndef DAYVEX_SWAP_PLAN_H_
#define DAYVEX_SWAP_PLAN_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "config/config.h"
#include "config/profile.h"
#include "holidaydb/record.h"
#include "platform/file_system.h"
#include "platform/terminal.h"

namespace dayvex {

/// Which version of a display file a screen is.
enum class Variant { kNone, kAnsi, kAscii };

/// The variant of a screen file field: its last four characters (trailing
/// blanks removed) in capitals, tested against the ASCII extension first.
Variant VariantOf(std::string_view screen_file, const Settings& settings);

/// True when a screen file field names a file inside the source directory:
/// not blank, no control character, no separator, drive colon or "..".
/// Blanks inside the name, a leading "-" and quotes are ordinary bytes.
bool IsSafeScreenFile(std::string_view screen_file);
/// What is wrong with a field that is not safe, said after its name.
inline constexpr std::string_view kUnsafeScreenFileReason =
    "is not a plain file name in the source directory";

/// The display file of target `target` (from 0) with `extension`.
std::string DisplayFile(const Settings& settings, std::size_t target,
                        std::string_view extension);

enum class StepKind {
  kDeleteDisplay,     // an old display file goes ("Deleted old file.")
  kDropEmptyDisplay,  // an empty old display file, which counts as absent
  kExtract,           // a screen taken out of the archive
  kCopy,              // a screen becomes a display file
  kCreateEmpty,       // the empty ASCII display file beside an ANSI screen
  kEndScreen,         // the colour reset after each screen's copy
  kDeleteSource,      // with an archive, today's screen leaves the source dir
  kBeginClearScreen,  // "One moment please..."
  kAddClearScreen,    // the display file's first line becomes the code
};

struct InstallStep {
  explicit InstallStep(StepKind k, std::string p = {}, std::string s = {},
                       std::string e = {}, std::string d = {})
      : kind(k),
        path(std::move(p)),
        source(std::move(s)),
        entry(std::move(e)),
        dir(std::move(d)) {}

  StepKind kind;
  std::string path;    // the file acted on, as composed from DAYVEX.INI
  std::string source;  // kCopy: the screen file; kExtract: the archive
  std::string entry;   // kExtract: the screen file field
  std::string dir;     // kExtract: the source directory
  /// kAddClearScreen: how the display file is rewritten; none for a board
  /// profile that copies the art as it is.
  std::optional<RewriteOptions> rewrite;
  int screen = 0;  // the screen's number, from 1
  /// kCopy, kDeleteSource: the screen is the one this plan extracts, so it
  /// is taken from the plan's decoded entries and never lies on disk.
  bool from_archive = false;

  /// The step as the DOS design wrote it: "DEL PATH", "COPY SOURCE TARGET",
  /// "PKUNZIP -en ARCHIVE FILE DIR", "del PATH"; empty for the steps that
  /// are no command (messages, colour, the probe's silent removal).
  std::string Command() const;
  /// One line a sysop reads: the command, or what the step does.
  std::string Description() const;
};

struct InstallPlan {
  std::vector<InstallStep> steps;
  /// The archive entries the plan extracts, decoded while checking it.
  std::map<std::string, std::vector<uint8_t>> extracted;

  /// Every command of the plan, in order.
  std::vector<std::string> Commands() const;
};

/// Where a screen comes from, or why it cannot be installed.
struct ScreenVerdict {
  enum class Place { kSource, kArchive, kNowhere };
  Place place = Place::kNowhere;
  /// 0 when the screen can be installed; else kSourceScreenMissing or
  /// kNothingCopied.
  std::optional<ErrorCode> error;
  std::string why;  // for a screen the archive cannot give: the reason
};

/// Reads the board the way the installation does, without changing it: the
/// source directory and the archive (read once).
class BoardReader {
 public:
  BoardReader(const Settings& settings, FileSystem& files);
  ~BoardReader();

  /// Throws kArchiveMissing when an archive is configured and absent or
  /// empty, and kPathFileAccess when it is not a regular file.
  void RequireArchive();
  /// The verdict on one screen file field that is switched on.
  ScreenVerdict Judge(std::string_view screen_file);
  /// The decoded archive entry (after Judge found it there).
  std::vector<uint8_t> TakeEntry(std::string_view screen_file);

  const Settings& settings() const { return settings_; }
  FileSystem& files() { return files_; }

 private:
  struct Archive;
  Settings
      settings_;  // a copy: readers outlive the settings they were made from
  FileSystem& files_;
  std::unique_ptr<Archive> archive_;
};

/// What in the settings makes an installation run unsafe, before anything
/// is touched: a missing or empty SOURCEPATH= or TARGETPATH=
/// (kPathKeyMissing, detail the key), an extension that leaves the target
/// directory, a target name that is empty once cut at its first dot, or a
/// display file that is DAYVEX.INI, DAYVEX.DAT, the lock file, the archive,
/// one of `screens`' source files or another target's display file
/// (kDisplayFileUnsafe, detail the display file, reason why). Empty when
/// the board is sound.
std::vector<Error> BoardSettingsProblems(
    const Settings& settings, FileSystem& files,
    const std::vector<ScreenEntry>& screens);

/// Throws the first of BoardSettingsProblems.
void CheckBoardSettings(const Settings& settings, FileSystem& files,
                        const std::vector<ScreenEntry>& screens);

/// Builds and checks the installation of `screens` (screen i goes to target
/// name i): the old display files of every target in use go, missing
/// screens come out of the archive, each screen is copied over its display
/// file (an ANSI one with an empty ASCII file beside it), with an archive
/// today's screens leave the source directory, and each display file gets
/// the clear-screen code as its first line. Throws, before anything is
/// touched: kArchiveMissing, kSourceScreenMissing (detail: the 12-character
/// screen file field) for a screen that is on and is missing, unreadable in
/// the archive or unsafely named, kNothingCopied for one whose name ends in
/// neither extension, kPermissionDenied for a display file that its owner
/// made read-only, kPathFileAccess for a display file name held by a
/// directory or special file.
/// The board's settings are checked first, with CheckBoardSettings's errors.
InstallPlan PlanInstallation(const Settings& settings,
                             const std::vector<ScreenEntry>& screens,
                             FileSystem& files);

/// PlanInstallation for settings and screens that CheckBoardSettings has
/// passed: the same plan, without looking at the board's names again.
InstallPlan PlanCheckedInstallation(const Settings& settings,
                                    const std::vector<ScreenEntry>& screens,
                                    FileSystem& files);

/// The plan as a sysop reads it, a line per step that does something (the
/// commands, the empty file, each display file's first line).
std::vector<std::string> PlanLines(const InstallPlan& plan);

/// Carries the plan out, printing its progress lines on `console`. Every
/// new display file is written in full under a temporary name first (so an
/// unreadable screen or a full disk stops the run before an old display
/// file goes), then the steps take effect in the plan's order. Throws
/// kInputPastEnd for a screen that holds no line, and service errors.
///
/// `first`, when given, is a file that goes to the disk with the display
/// files and is put in place (by `commit`) before any of them changes. When
/// the plan throws before that, putting it in place is the caller's.
struct CommitFirst {
  FileReplacement* file = nullptr;
  std::function<void()> commit;
};
void CarryOutPlan(const InstallPlan& plan, FileSystem& files, Console& console,
                  const CommitFirst& first = {});

/// The display file's text with its first line replaced by `code` and every
/// line ended by CR LF. Lines end at CR or CR LF; a bare LF (and a CR right
/// after it) stays in the text; NUL bytes are dropped; a Ctrl-Z ends the
/// input; a last line without line end counts. nullopt when the data holds
/// no line at all (empty, or Ctrl-Z first).
std::optional<std::string> ReplaceFirstLine(std::span<const uint8_t> data,
                                            std::string_view code);

}  // namespace dayvex

#endif  // DAYVEX_SWAP_PLAN_H_
