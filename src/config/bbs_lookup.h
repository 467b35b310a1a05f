// Which display file a board package shows a caller: a model of each
// package's own lookup (folders, names and extensions in its order, width
// variants, random and numbered siblings), as read from its public source.
// Pure: it is given what the folders hold and touches no file.
#ifndef DAYVEX_CONFIG_BBS_LOOKUP_H_
#define DAYVEX_CONFIG_BBS_LOOKUP_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "config/profile.h"

namespace dayvex {

/// One file in a folder a package looks in.
struct LookupFile {
  std::string name;    // as it is on disk
  bool empty = false;  // holds no byte (every package still picks it)
};

/// A folder a package looks in, and what it holds.
struct LookupFolder {
  std::string path;  // for messages only
  std::vector<LookupFile> files;
  /// WWIV: the menu set's gfiles folder (menus/<set>/gfiles), the only one
  /// where the random welcome screens welcome.0, welcome.1, ... count.
  bool menu_set = false;
  /// Synchronet: mods/text/menu, whose NAME.ext takes the place of the
  /// next folder's (text/menu) one extension at a time.
  bool mods = false;
};

/// The caller's terminal.
struct CallerTerminal {
  bool ansi = true;   // ANSI colour (false: plain ASCII)
  bool utf8 = false;  // a UTF-8 terminal (ENiGMA's .utf8ans)
  int width = 80;     // columns
};

/// What is looked up. `name` is the display name without extension as the
/// package asks for it: WWIV and Mystic match names in their letter case
/// (Linux names are case-sensitive; WWIV asks for "welcome"), Synchronet
/// and ENiGMA in any case. `folders` are in the order the package searches
/// them: WWIV menus/<set>/gfiles then gfiles; Synchronet the user's
/// language subfolder (mods first), then mods/text/menu, then text/menu;
/// Mystic the theme's text folder, then the system's when the theme falls
/// back; ENiGMA the user's theme, the default theme, then art/general.
struct LookupQuery {
  BoardPackage package = BoardPackage::kPcboard;
  std::string name;
  std::vector<LookupFolder> folders;
  CallerTerminal terminal;
  /// The board's ANSI= and ASCII= extensions: the display file names of
  /// PCBoard, Talisman and BBS=none, whose lookup is that and no more.
  std::string ansi_ext = ".ANS";
  std::string ascii_ext = ".ASC";
};

/// One file of an answer.
struct ShownFile {
  std::size_t folder = 0;  // index into LookupQuery::folders
  std::string name;
  bool empty = false;  // the caller sees an empty screen (or an error)
  bool operator==(const ShownFile&) const = default;
};

struct LookupResult {
  enum class Kind {
    kNone,      // nothing is shown
    kFile,      // files[0] is shown every time
    kRandom,    // one of files is picked at random at each display
    kSequence,  // files are shown one after the other
  };
  Kind kind = Kind::kNone;
  std::vector<ShownFile> files;

  /// True when `name` in `folder` is among the files shown.
  bool Shows(std::size_t folder, std::string_view name) const;
  /// The files shown instead of the installed file `name` in `folder`:
  /// the file shown when it is another, every other file of a random pool
  /// (each takes logons from it), or the whole sequence when it is not in
  /// it.
  std::vector<ShownFile> HidingFiles(std::size_t folder,
                                     std::string_view name) const;
};

/// The file (or pool, or sequence) the package shows for the query.
LookupResult LookUpDisplayFile(const LookupQuery& query);

}  // namespace dayvex

#endif  // DAYVEX_CONFIG_BBS_LOOKUP_H_
