// The installation as a value: the board check, then the typed steps that
// put today's screens in place as the board's display files, built before
// anything is touched and carried out through the file system. `dayvex`
// runs the plan, `dayvex-db preview` prints it and `dayvex-db check` asks
// the check and the board reader for their verdicts, so the rules live
// here once.
#ifndef DAYVEX_SWAP_PLAN_H_
#define DAYVEX_SWAP_PLAN_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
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

/// Where a screen comes from, or why it cannot be installed.
struct ScreenVerdict {
  enum class Place { kSource, kArchive, kNowhere };
  Place place = Place::kNowhere;
  /// 0 when the screen can be installed; else kSourceScreenMissing or
  /// kNothingCopied.
  std::optional<ErrorCode> error;
  std::string why;  // for a screen the archive cannot give: the reason
  /// For an error: the run's diagnostic "PATH: what", PATH the folder or
  /// archive searched (or the screen), and what to do when the number's
  /// own advice does not fit.
  std::string diagnostic;
  std::string hint;
};

/// The error of a screen that holds no line, `name` as messages name it.
Error NoLineError(std::string_view name);

/// The error a verdict stops the run with, for the screen file field
/// `screen_file` (kept as stored, for the message line of 253).
Error VerdictError(const ScreenVerdict& verdict, std::string_view screen_file);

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
  /// Throws kInputPastEnd, as the installation would while writing its
  /// display file, when the board's profile rewrites the screen and it
  /// holds no line for that rewrite. `place` is where Judge found the
  /// screen, which is not looked for again.
  void RequireLine(std::string_view screen_file, ScreenVerdict::Place place);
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

/// A display file as the board check looked it up: the plan and the sight
/// of the callers start from it instead of looking again.
struct CheckedDisplay {
  std::string name;  // as composed from DAYVEX.INI
  std::string path;  // as the file system resolves it
  /// `path` without "." components, relative to the board folder when it
  /// lies under it (what BoardPath gives).
  std::string board_path;
  /// What the name points at; nullopt when it could not be looked at (the
  /// plan asks again, and stops with the reason).
  std::optional<FileInfo> info;
};

/// A board whose settings passed the board check, against the screens of
/// one database: the only thing a plan is made from. Made by CheckBoard;
/// the database it was checked against must outlive it. It holds what the
/// check saw of the display files and of the record of the files set
/// aside, which the plan starts from: a board is checked again before the
/// next plan once its files have changed (each run checks it).
class CheckedBoard {
 public:
  const Settings& settings() const { return settings_; }
  FileSystem& files() const { return *files_; }
  /// The folder where relative names start, as the file system spells it
  /// ("." when it resolves names relative to it).
  const std::string& folder() const { return folder_; }
  /// Target `target`'s (from 0) ANSI display file, or the ASCII one the
  /// board's package reads (`ascii`).
  const CheckedDisplay& Display(std::size_t target, bool ascii) const {
    return displays_[2 * target + (ascii ? 1 : 0)];
  }
  /// True when the check saw that there is no record of the files set
  /// aside (dayvex.asd).
  bool aside_record_missing() const { return aside_record_missing_; }
  /// True when the database the check looked at names every one of these
  /// screens that is safely named: a plan installs only such screens.
  bool Covers(std::span<const ScreenEntry> screens) const;
  /// True when the database names a screen file of this name (in any
  /// letter case).
  bool NamesScreen(std::string_view file) const;

 private:
  friend CheckedBoard CheckBoard(const Settings& settings, FileSystem& files,
                                 std::span<const HolidayRecord> database);
  CheckedBoard(const Settings& settings, FileSystem& files,
               std::span<const HolidayRecord> database);

  Settings settings_;
  FileSystem* files_;
  std::span<const HolidayRecord> database_;
  std::string folder_;
  std::vector<CheckedDisplay> displays_;  // two for each target
  bool aside_record_missing_ = false;
};

/// One row of the files a display file may never be.
struct ProtectedFile {
  enum class Kind {
    kFile,     // `name` is the file, as composed from DAYVEX.INI
    kScreens,  // `name` is the source directory: any screen the database
               // names there, whether it lies on disk or in the archive
  };
  std::string name;
  std::string what;  // for the message: "it is ..."
  Kind kind = Kind::kFile;
};

/// The files a display file may never be: DAYVEX.INI, DAYVEX.DAT, the lock
/// file, the record of the files set aside (dayvex.asd on disk), the archive,
/// and every screen the database names (so that a display file in the source
/// directory never replaces another day's art).
std::vector<ProtectedFile> ProtectedFiles(const Settings& settings);

/// What in the settings makes an installation run unsafe, before anything
/// is touched: a missing or empty SOURCEPATH= or TARGETPATH=
/// (kPathKeyMissing, detail the key), an extension that leaves the target
/// directory, a target name that is empty once cut at its first dot, or a
/// display file that is one of ProtectedFiles or another target's display
/// file (kDisplayFileUnsafe, detail the display file, reason why). Empty
/// when the board is sound.
std::vector<Error> BoardSettingsProblems(
    const Settings& settings, FileSystem& files,
    std::span<const HolidayRecord> database);

/// The board check: the checked board, or the first of
/// BoardSettingsProblems thrown. The board refers to `database`, which
/// must outlive it (so a temporary one is refused).
CheckedBoard CheckBoard(const Settings& settings, FileSystem& files,
                        std::span<const HolidayRecord> database);
CheckedBoard CheckBoard(const Settings& settings, FileSystem& files,
                        std::vector<HolidayRecord>&& database) = delete;

/// Where a new display file's bytes come from.
struct ScreenOnDisk {
  std::string path;  // the screen file in the source directory
};
struct ScreenInArchive {
  std::string archive;  // SOURCEPATH + ARCHIVE
  std::string field;    // the screen file field as stored
  std::string dir;      // SOURCEPATH, where the design extracted it to
  std::string path;     // the name it had there
  /// The entry, decoded while the plan was made; shared by the targets
  /// that install the same screen.
  std::shared_ptr<const std::vector<uint8_t>> bytes;
};

using ScreenSource = std::variant<ScreenOnDisk, ScreenInArchive>;

/// An old display file goes. One holding no data counts as absent: the
/// design's probe removes it without a word. One that a later step puts a
/// new file under is not removed first but replaced by it, so that the new
/// file keeps the old one's permissions and the name is never empty.
struct RemoveDisplay {
  std::string path;
  bool had_data = true;
  bool replaced = false;
  std::string board_path;  // as the board check found it (BoardPath)
};
/// Target `screen`'s display file becomes the screen, rewritten on the
/// way (no rewrite: copied as it is).
struct ReplaceDisplay {
  int screen = 0;  // from 1
  std::string path;
  ScreenSource source;
  std::optional<RewriteOptions> rewrite;
  std::string board_path;  // as the board check found it (BoardPath)
};
/// The empty ASCII display file beside an ANSI screen.
struct CreateEmptyDisplay {
  int screen = 0;
  std::string path;
  std::string board_path;  // as the board check found it (BoardPath)
};
/// With an archive, one of today's screens leaves the source directory; an
/// extracted one was never written there.
struct RemoveSource {
  std::string path;
  bool on_disk = true;
};

/// One file set aside for a target (SIBLINGS=aside), as the record holds
/// it: where it belongs; it waits in the folder .dayvex-aside beside that.
struct AsideEntry {
  int target = 0;    // from 1
  std::string path;  // as the file system resolves it
  bool operator==(const AsideEntry&) const = default;
};
/// A file the package would show instead of a target's holiday screen goes
/// into .dayvex-aside beside it (the folder made when missing).
struct SetAsideSibling {
  AsideEntry entry;
  std::string aside;  // its name in .dayvex-aside
};
/// A file set aside goes back where it was: its target shows no holiday.
/// A file that has appeared under its name since is never replaced: it
/// then stays aside.
struct BringBackSibling {
  AsideEntry entry;
  std::string aside;
};
/// The record of the files set aside, replaced whole: written before any
/// file is moved (listing every file that is or will be aside), and again
/// once they are (`after_moves`, without the ones brought back). With no
/// entry (and no unread line) the record goes.
struct WriteAsideRecord {
  std::string path;
  std::vector<AsideEntry> entries;
  bool after_moves = false;
  /// The record's lines that are no entries, written back as they were.
  std::vector<std::string> unread;
};

using InstallStep =
    std::variant<RemoveDisplay, ReplaceDisplay, CreateEmptyDisplay,
                 RemoveSource, WriteAsideRecord, SetAsideSibling,
                 BringBackSibling>;

struct InstallPlan {
  /// In the order they take effect: the old display files, each target's
  /// new ones in target order, then the sources.
  std::vector<InstallStep> steps;
  /// The targets today's selection filled (on or off); each ends with the
  /// console's colour reset.
  int targets_filled = 0;
  /// The board's profile writes a clear line into a display file (its
  /// clear-screen step, with "One moment please...", belongs to the run).
  bool writes_clear_lines = true;

  /// The display file a target's screen becomes; nullptr when it gets none.
  const ReplaceDisplay* ReplacementFor(int screen) const;
};

/// One line of what the design says while it installs, made from the plan
/// by PlanScript: the DOS command it ran for a step, the console message it
/// printed, or what the step does that no command says.
struct ScriptLine {
  enum class Kind {
    kStep,       // carry out step `step`; `command` and `note` tell of it
    kWords,      // a command with no work left (the extraction), words only
    kMessage,    // a console progress message
    kEndScreen,  // the colour reset after a target's screen
    kConfirm,    // `message`, then display file `step` must hold data
  };
  Kind kind = Kind::kMessage;
  std::size_t step = 0;
  std::string message;  // printed on the console
  std::string command;  // the DOS command, as the design wrote it
  std::string note;     // the line a sysop reads in the preview
};

/// The plan as the design runs and tells it, in order.
std::vector<ScriptLine> PlanScript(const InstallPlan& plan);

/// Builds the installation of `screens` (screen i goes to target i) on a
/// checked board: the old display files of every target go, missing
/// screens come out of the archive, each screen replaces its display file
/// (an ANSI one with an empty ASCII file beside it when the board's profile
/// wants both), and with an archive today's screens leave the source
/// directory. Throws, before anything is touched: kArchiveMissing,
/// kSourceScreenMissing (detail: the 12-character screen file field) for a
/// screen that is on and is missing, unreadable in the archive or unsafely
/// named, kNothingCopied for one whose name ends in neither extension,
/// kPermissionDenied for a display file that its owner made read-only,
/// kPathFileAccess for a display file name held by a directory or special
/// file. A screen that is not of the checked database is a logic_error.
InstallPlan PlanInstallation(const CheckedBoard& board,
                             const std::vector<ScreenEntry>& screens);

/// Every DOS command of the plan, in order.
std::vector<std::string> PlanCommands(const InstallPlan& plan);

/// The plan as a sysop reads it, a line per thing done (the commands, the
/// empty files, each display file's first line).
std::vector<std::string> PlanLines(const InstallPlan& plan);

/// Carries the plan out, printing its progress lines on `console`. Every
/// new display file is written in full under a temporary name first (so an
/// unreadable screen or a full disk stops the run before an old display
/// file goes), then the steps take effect in the plan's order. Throws
/// kInputPastEnd for a screen that holds no line, kTargetFilesMissing for
/// a display file left without data, and service errors.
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
