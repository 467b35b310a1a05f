// The board that `dayvex-db init` makes: a DAYVEX.INI that says what each of
// its lines is, a small holiday database with a rotation of default
// screens, and sample screens for it.
#ifndef DAYVEX_DBTOOL_STARTER_BOARD_H_
#define DAYVEX_DBTOOL_STARTER_BOARD_H_

#include <string>
#include <vector>

#include "config/profile.h"

namespace dayvex {

/// The folders of the starter board, relative to it.
inline constexpr const char* kStarterScreens = "SCREENS";
inline constexpr const char* kStarterDisplay = "DISPLAY";

struct StarterFile {
  std::string name;  // relative to the board, "SCREENS/XMAS.ANS"
  std::string bytes;
};

/// DAYVEX.INI: the 13 lines dayvex reads (CR LF line ends), then a comment
/// that says what each line is, the BBS= line of `package`, and that
/// package's profile keys as comments with the values it uses.
std::string StarterIni(BoardPackage package);

/// DAYVEX.TXT, the database in the text form of `dayvex-db import`: two
/// default screens for the rotation, a few holidays on fixed dates and
/// weekdays, and one switched off to show how.
std::string StarterDatabaseText();

/// The sample screens every record of the starter database names (ANSI art
/// of a framed box, and one plain-ASCII screen), under SCREENS/, drawn for
/// `package`: a first line that clears the screen only where the
/// installation replaces the first line.
std::vector<StarterFile> StarterScreens(BoardPackage package);

/// What to do after init, for a board made in `board` (an absolute path)
/// for `package`; `bin_dir` holds the programs, `doc_dir` the guide and
/// the examples.
std::string StarterNextSteps(const std::string& board, BoardPackage package,
                             const std::string& bin_dir,
                             const std::string& doc_dir);

}  // namespace dayvex

#endif  // DAYVEX_DBTOOL_STARTER_BOARD_H_
