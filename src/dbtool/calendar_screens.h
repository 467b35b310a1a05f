// Screens as the board will show them: the source file (from the source
// directory or the archive) with the installation's clear-screen line, drawn
// as a PNG picture. Used by the calendar's page and the preview's pictures.
#ifndef DAYVEX_DBTOOL_CALENDAR_SCREENS_H_
#define DAYVEX_DBTOOL_CALENDAR_SCREENS_H_

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "dbtool/board.h"
#include "holidaydb/record.h"
#include "platform/file_system.h"
#include "swap/plan.h"

namespace dayvex {

/// The display file the installation makes of a screen's bytes: its first
/// line replaced by the clear-screen code of its variant. nullopt with `why`
/// when the installation would not make one (no variant, no line).
std::optional<std::vector<uint8_t>> InstalledScreenBytes(
    const Settings& settings, std::string_view screen_file,
    std::span<const uint8_t> source, std::string* why);

/// What a caller sees of a display file: the package turns the codes dayvex
/// writes into what its profile table says (DisplayCodes: a cleared screen
/// for a clear code, with the line end a code swallows; PCBoard's white on
/// black; nothing for a package that reads none); a SAUCE record of the
/// source (lost by a rewrite that ends at Ctrl-Z) is kept so that its iCE
/// colour flag still counts.
std::vector<uint8_t> ShownScreenBytes(
    std::span<const uint8_t> installed, std::span<const uint8_t> source,
    BoardPackage package = BoardPackage::kPcboard);

/// The thumbnail of a screen: a pixel per column, two per row, at most the
/// first 25 rows (an 80x25 screen whole, a taller one cut at the bottom).
inline constexpr unsigned kThumbnailWidth = 80;
inline constexpr unsigned kThumbnailHeight = 50;

struct ScreenPicture {
  std::vector<uint8_t> png;        // empty when the screen cannot be drawn
  std::vector<uint8_t> thumbnail;  // the top of `png`, kThumbnailWidth wide
  std::string why;                 // no picture: the reason, for a placeholder
  std::string source;              // where the screen comes from, for the page
};

/// How ScreenPictures::DrawAll works: on `jobs` threads (at least one), and
/// calling `progress`, when given, after each screen with the number drawn
/// so far and the number to draw (on one thread at a time).
struct DrawOptions {
  unsigned jobs = 1;
  std::function<void(std::size_t done, std::size_t total)> progress;
};

/// Draws screens of one board, reading them through `files` without
/// changing anything; each screen file is drawn once.
class ScreenPictures {
 public:
  ScreenPictures(FileSystem& files, BoardFiles& board,
                 const Settings& settings);

  /// Draws every screen of `screens` not drawn yet on `options.jobs`
  /// threads; the files are read one at a time. The pictures are the same
  /// whatever the number of threads. Throws only std::bad_alloc.
  void DrawAll(std::span<const ScreenEntry> screens,
               const DrawOptions& options);

  /// The picture of `entry` as installed, drawn now unless DrawAll drew
  /// it. Never throws except std::bad_alloc: a screen that cannot be read
  /// gets a reason instead.
  const ScreenPicture& Picture(const ScreenEntry& entry);

 private:
  // A screen read and rewritten as the board shows it, to be drawn.
  struct Loaded {
    ScreenPicture picture;
    std::optional<std::vector<uint8_t>> shown;  // nullopt: picture.why says
  };
  Loaded Load(const ScreenEntry& entry);
  static void Draw(Loaded& loaded);

  Settings settings_;
  PosixFileSystem board_files_;  // relative names start in the board
  BoardReader reader_;
  std::map<std::string, ScreenPicture> drawn_;
};

}  // namespace dayvex

#endif  // DAYVEX_DBTOOL_CALENDAR_SCREENS_H_
