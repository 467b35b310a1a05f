// The board profile: which board package shows the display files, and so
// which clear-screen line each gets, whether it replaces the art's first
// line, whether the art's SAUCE record stays, and whether an ANSI screen gets
// an empty ASCII twin. Read from the DAYVEX.INI lines after the 13th.
#ifndef DAYVEX_CONFIG_PROFILE_H_
#define DAYVEX_CONFIG_PROFILE_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dayvex {

/// How the clear line meets the screen's own first line.
enum class FirstLineMode {
  kReplace,  // the clear line takes the first line's place
  kInsert,   // the clear line goes above the first line
};

/// What happens to a SAUCE record after the screen's Ctrl-Z.
enum class SauceMode {
  kStrip,  // dropped with everything else from the Ctrl-Z on
  kKeep,   // written back after the rewritten lines, its FileSize updated
};

/// How one display file is rewritten.
struct RewriteOptions {
  /// The line to write first, without line end; empty: no line.
  std::string clear_line;
  FirstLineMode first_line = FirstLineMode::kReplace;
  SauceMode sauce = SauceMode::kStrip;
};

enum class BoardPackage {
  kPcboard,
  kSynchronet,
  kMystic,
  kEnigma,
  kWwiv,
  kTalisman,
  kNone,  // the art is copied as it is
};

/// The PCBoard @-codes of display files that the profiles write: clear the
/// screen, and white on black (Wildcat's colour code).
inline constexpr std::string_view kClearScreenCode = "@CLS@";
inline constexpr std::string_view kWhiteOnBlackCode = "@0F@";

/// The clear-screen lines of the default (PCBoard) profile, which replace a
/// display file's first line.
inline constexpr std::string_view kPcboardClearAnsi = kClearScreenCode;
inline constexpr std::string_view kPcboardClearAscii = "@0F@@CLS@@0F@";

struct BoardProfile {
  BoardPackage package = BoardPackage::kPcboard;
  std::string clear_ansi{kPcboardClearAnsi};
  std::string clear_ascii{kPcboardClearAscii};
  FirstLineMode first_line = FirstLineMode::kReplace;
  SauceMode sauce = SauceMode::kStrip;
  /// An ANSI screen gets an empty ASCII display file beside it.
  bool ascii_twin = true;

  /// Problems with the lines after the 13th, each "line N: ...".
  std::vector<std::string> warnings;
  /// The BBS= value when it names no known package (installed as pcboard).
  std::optional<std::string> unknown_package;

  /// False for BBS=none: the display file is the screen as it is.
  bool rewrites() const { return package != BoardPackage::kNone; }
  /// The rewrite of an ASCII or an ANSI display file.
  RewriteOptions OptionsFor(bool ascii) const;
};

/// The BBS= value of a package ("pcboard", "synchronet", ...).
std::string_view PackageName(BoardPackage package);
/// The package named by a BBS= value (any letter case), if one is.
std::optional<BoardPackage> PackageNamed(std::string_view value);

/// A package's profile with no override.
BoardProfile DefaultProfile(BoardPackage package);

/// The profile set by `lines` (the DAYVEX.INI lines after the 13th, the
/// first of them numbered `first_number`). Keys, in capitals or small
/// letters at the start of a line: BBS=, CLEARANSI=, CLEARASCII=
/// (\e \f \r \n \\ escapes; empty: no line), FIRSTLINE=replace|insert,
/// SAUCE=strip|keep, ASCIITWIN=empty|none. BBS= chooses the base profile,
/// wherever it stands; the other keys override one part of it; a later line
/// wins. Lines starting with ";" or "#", and empty lines, are comments.
/// Anything else is a warning, never an error.
BoardProfile ParseBoardProfile(const std::vector<std::string>& lines,
                               int first_number);

/// The clear-line text of a CLEARANSI=/CLEARASCII= value with its escapes
/// resolved; `bad` receives an escape that means nothing (kept as written).
std::string UnescapeClearLine(std::string_view value, std::string* bad);

/// The line dayvex prints on standard error for an unknown BBS= value.
std::string UnknownPackageWarning(const BoardProfile& profile);

}  // namespace dayvex

#endif  // DAYVEX_CONFIG_PROFILE_H_
