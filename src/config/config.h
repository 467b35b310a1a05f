// DAYVEX.INI: reading the settings and writing the rotation position back.
#ifndef DAYVEX_CONFIG_CONFIG_H_
#define DAYVEX_CONFIG_CONFIG_H_

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/profile.h"
#include "platform/file_system.h"

namespace dayvex {

inline constexpr const char* kConfigFileName = "DAYVEX.INI";
inline constexpr int kConfigLinesRead = 13;
inline constexpr int kMaxTargets = 3;

/// What SEQUENCE= means for a day without a holiday.
enum class Sequence {
  kRecord1,   // 0: the database's first record
  kRandom,    // 1: random picks from the default screens
  kRotation,  // 2: the next default screens after LAST=
  kInvalid,   // any other number: such a day stops the run (error 250)
};

/// The meaning of a SEQUENCE= value as read.
Sequence SequenceOf(float value);

/// The values of DAYVEX.INI, named by their keys.
struct Settings {
  std::string SOURCEPATH = "\\";  // always ends in a backslash
  std::string TARGETPATH = "\\";  // always ends in a backslash
  /// The display-file base names in use (one to kMaxTargets), in the order
  /// of TARGETFILE1= to TARGETFILE3= with gaps closed, each cut at its first
  /// dot (so a name may be empty). Target i is targets[i].
  std::vector<std::string> targets;
  std::string ARCHIVE;  // empty: no archive
  std::string ANSI;     // capitals, begins with "." when the key is present
  std::string ASCII;
  float SEQUENCE = 0;  // as read, for messages; `sequence` is its meaning
  Sequence sequence = Sequence::kRecord1;
  float LAST = 0;
  /// Which keys the first 13 lines gave: SOURCEPATH= and TARGETPATH= with a
  /// value, and any LAST= line (the rotation saves only into one).
  bool has_source_path = false;
  bool has_target_path = false;
  bool has_last_line = false;
  /// DAYVEX.INI as messages name it (a full path when it was read through
  /// a file system with a full base directory).
  std::string config_path = kConfigFileName;
  /// The board package's profile, from the lines after the 13th.
  BoardProfile profile;
};

/// Splits configuration text into its first 13 lines (fewer when it has
/// fewer): a line ends at CR LF, CR or LF, a Ctrl-Z ends the text, and a
/// last line without a line end counts. `ends`, when given, receives each
/// line's end offset (after its line end). The rest is not looked at.
std::vector<std::string> SplitConfigLines(std::string_view text,
                                          std::vector<std::size_t>* ends);

/// Reads "a value read as a number": leading blanks, sign, digits, decimal
/// point, exponent; stops at the first character that does not fit; 0 when
/// there is no number.
float ReadNumber(std::string_view text);

/// The text of a single-precision number in a file: a blank or "-", then the
/// shortest decimal form with at most seven significant digits.
std::string NumberText(float value);

/// NumberText without the blank that stands for a plus sign, as a value is
/// quoted in a message ("LAST=3").
std::string BareNumberText(float value);

/// True when `line` starts with `key` in any letter case.
bool HasKey(std::string_view line, std::string_view key);

/// True when `line` starts with one of the keys the first 13 lines are
/// read for.
bool IsFirstLinesKey(std::string_view line);

/// Parses the first 13 lines into settings (pure; for tests and tools).
/// Throws kInputPastEnd when the text has fewer than 13 lines and
/// kNoTargetName when no target name is given; their messages name the
/// file `name`.
Settings ParseSettings(std::string_view text,
                       std::string_view name = kConfigFileName);

/// DAYVEX.INI as it was read: its bytes, and the file they came from as it
/// was just before they were read.
struct ConfigFile {
  std::vector<uint8_t> bytes;
  FileInfo info;
  std::string path;  // as messages name it

  std::string_view text() const {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
  }
};

/// Throws kConfigMissing for the DAYVEX.INI of `files`, naming where it was
/// looked for.
[[noreturn]] void ThrowConfigMissing(FileSystem& files);

/// Reads DAYVEX.INI from the current directory. Throws kConfigMissing when
/// it is missing or empty.
ConfigFile ReadConfigFile(FileSystem& files);

/// Reads DAYVEX.INI from the current directory. Throws kConfigMissing when it
/// is missing or empty, and what ParseSettings throws.
Settings ReadSettings(FileSystem& files);

/// The configuration text with every "LAST=" line among the first 13
/// replaced by "LAST=" and the position's text. Everything else, the lines'
/// own line ends and every line after the 13th included, stays byte for
/// byte. Throws kInputPastEnd for fewer than 13 lines, naming `name`.
std::string RewriteLastPosition(std::string_view text, float last,
                                std::string_view name = kConfigFileName);

/// Writes `last` into DAYVEX.INI (atomically: the old file stays whole on
/// any failure; a DAYVEX.INI that is a symbolic link has its target
/// replaced). Throws kConfigMissing when the file is missing or empty.
void SaveLastPosition(FileSystem& files, float last);

/// SaveLastPosition in two halves, so that the new DAYVEX.INI can go to the
/// disk together with other files: the new text written under a temporary
/// name, every check done, and Commit to put it in place.
class PendingLastPosition {
 public:
  PendingLastPosition(FileSystem& files, float last, FileInfo before,
                      std::unique_ptr<FileReplacement> out);
  /// The temporary, for flushing it with others.
  FileReplacement& file() { return *out_; }
  /// Puts the new text in place. When a sysop saved an edit of DAYVEX.INI
  /// meanwhile, the file is read and rewritten again instead.
  void Commit();

 private:
  FileSystem& files_;
  float last_;
  FileInfo before_;
  std::unique_ptr<FileReplacement> out_;
};

/// The first half: throws what SaveLastPosition throws before its write;
/// nullptr when the position is already the one in the file. Given the
/// file as the run read it, rewrites that text instead of reading the file
/// again (Commit still finds an edit saved since, and redoes the rewrite).
std::unique_ptr<PendingLastPosition> BeginSaveLastPosition(
    FileSystem& files, float last, const ConfigFile* read = nullptr);

}  // namespace dayvex

#endif  // DAYVEX_CONFIG_CONFIG_H_
