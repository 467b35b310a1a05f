// The board profile: which board package shows the display files, and so
// which clear-screen line each gets, whether it replaces the art's first
// line, whether the art's SAUCE record stays, and whether an ANSI screen gets
// an empty ASCII twin. Read from the DAYVEX.INI lines after the 13th.
#ifndef DAYVEX_CONFIG_PROFILE_H_
#define DAYVEX_CONFIG_PROFILE_H_

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dayvex {

/// How the clear line meets the screen's own first line.
enum class FirstLineMode {
  kReplace,  // the clear line takes the first line's place
  kInsert,   // the clear line goes above the first line
  kPrefix,   // the code stands at the start of the first line, no line end
};

/// How the screen's lines reach the display file.
enum class LineEnds {
  kDos,   // the design's rewrite: every line ends in CR LF, NULs dropped
  kAsIs,  // the art's own bytes and line ends, nothing added at the end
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
  LineEnds line_ends = LineEnds::kDos;
};

/// What the run does with the files the package would show instead of a
/// display file (width variants, random and menu-set siblings).
enum class SiblingsMode {
  kWarn,   // it names them in a warning
  kAside,  // while the target shows a holiday, they wait in .dayvex-aside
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

/// The other packages' clear codes: Synchronet's @CLEAR@ (which swallows
/// the line end after it), Mystic's |CL and WWIV's |[2J.
inline constexpr std::string_view kSynchronetClear = "@CLEAR@";
inline constexpr std::string_view kMysticClear = "|CL";
inline constexpr std::string_view kWwivClear = "|[2J";

/// A code that a package reads in its display files, with the ANSI that
/// the caller's terminal gets for it.
struct DisplayCode {
  std::string_view code;
  std::string_view ansi;
  /// The package drops the line end right after the code (Synchronet's
  /// @CLEAR@).
  bool takes_line_end = false;
};

/// The ANSI of a cleared screen.
inline constexpr std::string_view kAnsiClearScreen = "\x1b[2J";

struct BoardProfile {
  BoardPackage package = BoardPackage::kPcboard;
  std::string clear_ansi{kPcboardClearAnsi};
  std::string clear_ascii{kPcboardClearAscii};
  FirstLineMode first_line = FirstLineMode::kReplace;
  SauceMode sauce = SauceMode::kStrip;
  /// An ANSI screen gets an empty ASCII display file beside it.
  bool ascii_twin = true;
  /// The art's own bytes and last line end are kept (every package but
  /// PCBoard, whose display files are the design's CR LF lines).
  LineEnds line_ends = LineEnds::kDos;
  /// The extension the package reads an ASCII screen under, whatever
  /// ASCII= says (".MSG" for WWIV); empty: the ASCII= extension.
  std::string ascii_display_ext;
  /// SIBLINGS=warn|aside.
  SiblingsMode siblings = SiblingsMode::kWarn;

  /// Problems with the lines after the 13th, each "line N: ...".
  std::vector<std::string> warnings;
  /// Of those, the values a key does not know (the run warns of them too).
  std::vector<std::string> bad_values;
  /// Profile keys on lines 1 to 13, where they are not read: "line 8: BBS=
  /// is read only after line 13" (an error of check, a warning of the run).
  std::vector<std::string> misplaced;
  /// The BBS= value when it names no known package (installed as pcboard).
  std::optional<std::string> unknown_package;

  /// False for BBS=none: the display file is the screen as it is.
  bool rewrites() const { return package != BoardPackage::kNone; }
  /// The rewrite of an ASCII or an ANSI display file.
  RewriteOptions OptionsFor(bool ascii) const;
  /// The display file extension of an ASCII (`ascii`) or ANSI screen on a
  /// board whose ANSI= and ASCII= extensions are given.
  std::string DisplayExtension(bool ascii, const std::string& ansi_ext,
                               const std::string& ascii_ext) const;
  /// The profile in a few words: "BBS=wwiv (|[2J starts the first line;
  /// SAUCE stripped; the art's own line ends; ASCII screens as NAME.MSG; no
  /// ASCII twin)".
  [[gnu::cold]] std::string Summary() const;
};

/// The BBS= value of a package ("pcboard", "synchronet", ...).
std::string_view PackageName(BoardPackage package);
/// The BBS= names in the package table's order: "pcboard, synchronet, ...".
std::string PackageNameList();
/// The package named by a BBS= value (any letter case), if one is.
std::optional<BoardPackage> PackageNamed(std::string_view value);

/// The codes `package` reads in display files that its profiles write
/// (its clear codes, and PCBoard's white on black), in the order a
/// picture of a display file replaces them; none for a package that reads
/// none.
std::span<const DisplayCode> DisplayCodes(BoardPackage package);

/// A package's profile with no override.
BoardProfile DefaultProfile(BoardPackage package);

/// The profile set by `lines` (the DAYVEX.INI lines after the 13th, the
/// first of them numbered `first_number`). Keys, in capitals or small
/// letters at the start of a line: BBS=, CLEARANSI=, CLEARASCII=
/// (\e \f \r \n \\ escapes; empty: no line),
/// FIRSTLINE=replace|insert|prefix,
/// SAUCE=strip|keep, ASCIITWIN=empty|none, SIBLINGS=warn|aside. BBS= chooses
/// the base profile, wherever it stands; the other keys override one part of
/// it; a later line wins. Lines starting with ";" or "#", and empty lines, are
/// comments. Anything else is a warning, never an error.
BoardProfile ParseBoardProfile(const std::vector<std::string>& lines,
                               int first_number);
/// The same, of configuration text (every line of it, up to a Ctrl-Z, as
/// SplitConfigLines reads lines); nothing is kept of a line that sets
/// nothing, so a file of millions of lines costs no memory. At most
/// kMaxProfileWarnings problems are listed, then one line that more follow.
BoardProfile ParseBoardProfileText(std::string_view text, int first_number);

/// True for a line after the 13th that sets nothing: empty, blanks only, or
/// a comment (starting with ";" or "#").
bool IsProfileComment(std::string_view line);

inline constexpr std::size_t kMaxProfileWarnings = 50;

/// The clear-line text of a CLEARANSI=/CLEARASCII= value with its escapes
/// resolved; `bad` receives an escape that means nothing (kept as written).
std::string UnescapeClearLine(std::string_view value, std::string* bad);

/// The CLEARANSI=/CLEARASCII= spelling of a clear line (what
/// UnescapeClearLine reads back).
std::string EscapeClearLine(std::string_view line);

/// Every key of the lines after the 13th but BBS=, each "KEY=value" with the
/// value `profile` has: what reads back as that profile on top of its
/// package.
std::vector<std::string> ProfileKeyLines(const BoardProfile& profile);

/// The line dayvex prints on standard error for an unknown BBS= value.
[[gnu::cold]] std::string UnknownPackageWarning(const BoardProfile& profile);

/// True when `line` starts with a key of the lines after the 13th (BBS=,
/// CLEARANSI=, ...), in any letter case; `key` receives it in capitals.
bool IsProfileKey(std::string_view line, std::string* key = nullptr);

/// The problem of a profile key on line `number` of the first 13, where it
/// is not read: "line 8: BBS= is read only after line 13".
[[gnu::cold]] std::string MisplacedProfileKey(int number, std::string_view key);

/// The lines dayvex prints on standard error for the profile's problems:
/// keys in the wrong place and values it does not know (an unknown BBS=
/// value included), each "dayvex: DAYVEX.INI: warning: line N: ...".
std::vector<std::string> ProfileRunWarnings(const BoardProfile& profile);

}  // namespace dayvex

#endif  // DAYVEX_CONFIG_PROFILE_H_
