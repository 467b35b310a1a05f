// What callers see of each target, asked of the board package's lookup
// model with the folders as they are (or as a plan leaves them), and the
// files that would hide today's screen: named in warnings (SIBLINGS=warn)
// or set aside while the target shows a holiday (SIBLINGS=aside).
#ifndef DAYVEX_SWAP_SIBLINGS_H_
#define DAYVEX_SWAP_SIBLINGS_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/bbs_lookup.h"
#include "config/config.h"
#include "platform/file_system.h"
#include "swap/plan.h"
#include "swap/select.h"

namespace dayvex {

/// The record of the files set aside, in the board folder.
inline constexpr const char* kAsideRecordName = "DAYVEX.ASD";
/// The folder, beside each file set aside, that holds it meanwhile.
inline constexpr const char* kAsideFolderName = ".dayvex-aside";

/// A name as the file system resolves it, relative to the folder where
/// relative names start (the board folder) when it lies under it: how the
/// sights, the moves and the record name files. nullopt when it cannot be
/// resolved.
std::optional<std::string> BoardPath(FileSystem& files, std::string_view name);
/// A resolved path without "." components as BoardPath gives it, `folder`
/// being the board folder (ParentPath of a bare name resolved).
std::string BoardRelativePath(const std::string& folder, std::string path);

/// The name in .dayvex-aside of a file set aside from `path`.
std::string AsidePath(const std::string& path);

/// The record's text: a comment line, the entries, then the lines it held
/// that are not entries (`unread`), kept as they were.
std::string AsideRecordText(const std::vector<AsideEntry>& entries,
                            const std::vector<std::string>& unread = {});
/// The entries of a record's text. Empty lines and comments (";" first) are
/// skipped; any other line that is no entry goes to `unread`, as written,
/// and its number (from 1) to `unread_numbers`.
std::vector<AsideEntry> ParseAsideRecord(
    std::string_view text, std::vector<std::string>* unread = nullptr,
    std::vector<int>* unread_numbers = nullptr);
/// The entries of the board's record; none when it is missing.
std::vector<AsideEntry> ReadAsideRecord(
    FileSystem& files, std::vector<std::string>* unread = nullptr,
    std::vector<int>* unread_numbers = nullptr);
/// The warnings of the record's lines that are no entries, by their
/// numbers: "dayvex.asd: line 3 is not a target number, a tab and a file's
/// place: it stays in the record, unread".
std::vector<std::string> AsideRecordWarnings(
    FileSystem& files, const std::vector<int>& unread_numbers);

/// A change a plan makes to a folder the package looks in.
struct FolderChange {
  enum class Kind { kGone, kData, kEmpty };
  std::string path;  // as the file system resolves it
  Kind kind = Kind::kGone;
};
/// The changes the plan makes, in its order, its display files named as
/// the board check found them.
std::vector<FolderChange> PlanChanges(const InstallPlan& plan);

/// What one kind of caller sees of a target.
struct CallerSight {
  std::string who;  // "ANSI callers at 80 columns", ...
  LookupResult result;
  std::vector<std::string> folders;  // of the query, as resolved
  /// The files shown instead of today's display files (empty when the
  /// target gets none, or one of them is shown).
  std::vector<std::string> hiding;
  /// The display file of `installed` these callers are meant to get (the
  /// ASCII one for callers without ANSI, when the target gets one).
  std::string meant;
  /// "gfiles/welcome.ans", "one of A, B at random", "nothing", ...
  std::string Shown() const;
};

/// What callers see of one target.
struct TargetSight {
  std::size_t target = 0;  // from 0
  std::string name;        // the target name
  /// The display files the run installs for it (data or empty), as
  /// resolved; empty when it gets none.
  std::vector<std::string> installed;
  std::vector<CallerSight> callers;
  /// The files that would hide it once those the callers see are gone (a
  /// width variant under a menu set's random welcome screen).
  std::vector<std::string> uncovered;
  /// Every file that hides today's screen from any caller, in order.
  std::vector<std::string> Hiding() const;
};

/// A target's display files as BoardPath gives them: the ANSI one, and the
/// ASCII one its package reads ("" when it cannot be resolved).
struct TargetDisplays {
  std::string ansi;
  std::string ascii;
};

/// What callers will see of target `target` once `changes` are made (none:
/// the folders as they are), each display file of `installed` being one
/// the target gets. Reads the folders through `files`; never throws for a
/// folder that cannot be read. `folder` is the board folder and `displays`
/// the target's display files, as BoardRelativePath and BoardPath give them.
TargetSight SeeTarget(const Settings& settings, FileSystem& files,
                      const std::string& folder, std::size_t target,
                      const TargetDisplays& displays,
                      const std::vector<std::string>& installed,
                      const std::vector<FolderChange>& changes);
/// The same, the display files composed from the settings and looked up.
TargetSight SeeTarget(const Settings& settings, FileSystem& files,
                      std::size_t target,
                      const std::vector<std::string>& installed,
                      const std::vector<FolderChange>& changes);

/// Every target's sight once the plan, made on `board`, is carried out.
std::vector<TargetSight> SeeTargets(const CheckedBoard& board,
                                    const InstallPlan& plan);
/// The same for what hides today's screens alone (`Hiding` as SeeTargets
/// gives it): a target whose folders will hold no file its package could
/// show but those it gets today has no callers' sights, which are not
/// worked out.
std::vector<TargetSight> SeeWhatHides(const CheckedBoard& board,
                                      const InstallPlan& plan);

/// The lines that say what callers see, and what hides today's screen:
/// "WELCOME: ANSI callers at 80 columns see gfiles/welcome.ans", "WELCOME:
/// hidden by gfiles/welcome.80.ans (BBS=wwiv shows it instead of
/// gfiles/welcome.ans)".
std::vector<std::string> SightLines(const Settings& settings,
                                    const TargetSight& sight);
/// Appends to `out` the lines of SightLines that say what each kind of
/// caller sees ("WELCOME: ANSI callers at 80 columns see ...").
void AddCallerLines(const TargetSight& sight, std::vector<std::string>& out);
/// Appends to `out` the lines of SightLines that say what hides today's
/// screen ("WELCOME: hidden by ..."), without the callers' lines.
void AddHiddenLines(const Settings& settings, const TargetSight& sight,
                    std::vector<std::string>& out);

/// Which of `targets` targets show a holiday screen with this selection:
/// a holiday's screen that is on goes to them.
std::vector<bool> HolidayTargets(const Selection& selection,
                                 std::size_t targets);

/// Adds to `plan` the moves of SIBLINGS=aside: the files set aside for a
/// target that shows no holiday today (`holiday[t]` false, or SIBLINGS=warn)
/// go back, and with SIBLINGS=aside the files that would hide a holiday
/// screen go aside; the record goes first, and again last. `warnings` gets
/// a line for each file that cannot move ("... stays aside: ..."). Changes
/// nothing on disk.
void PlanSiblings(const CheckedBoard& board, const std::vector<bool>& holiday,
                  InstallPlan& plan, std::vector<std::string>& warnings);

/// The lines of `dayvex-db check` about the record: a file set aside, each
/// "FILE is set aside in DIR for target N (NAME)", or one that is missing.
std::vector<std::string> AsideLines(const Settings& settings,
                                    FileSystem& files);

}  // namespace dayvex

#endif  // DAYVEX_SWAP_SIBLINGS_H_
