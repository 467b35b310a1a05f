// `dayvex-db preview`: what dayvex would install on a date, and as which
// display files, without touching the board; with --png, the pictures of
// those display files.
#include <cstdio>

#include "dbtool/board.h"
#include "dbtool/calendar_screens.h"
#include "dbtool/command_io.h"
#include "dbtool/commands.h"
#include "dbtool/preview.h"
#include "platform/clock.h"
#include "platform/directory.h"

namespace dayvex {
namespace {

// The folder the pictures go to: made when it is missing (one level, its
// parent must exist), refused when it is something else. Done before the
// preview prints anything.
void PreparePictureFolder(FileSystem& files, const std::string& dir) {
  try {
    if (MakeDirectory(files.Resolve(dir))) return;
    if (!files.IsDirectory(dir)) {
      throw InputError{"--png " + dir + ": not a directory"};
    }
  } catch (const Error& e) {
    throw InputError{"--png " + ErrorText(e, dir)};
  }
}

// The picture of each display file the run would write, as DIR/NAME.png.
void WritePictures(FileSystem& files, BoardFiles& board,
                   const Settings& settings, const PreviewResult& result,
                   const std::string& dir) {
  ScreenPictures pictures(files, board, settings);
  for (const auto& [display, screen] : result.installs) {
    const ScreenPicture& picture = pictures.Picture(screen);
    std::string name = display.substr(display.find_last_of("\\/") + 1);
    const std::string path = dir + "/" + name + ".png";
    if (picture.png.empty()) {
      std::printf("%s: cannot be drawn: %s\n", path.c_str(),
                  picture.why.c_str());
      continue;
    }
    WriteOutput(files, path, picture.png);
    std::printf("%s: the picture of %s\n", path.c_str(), display.c_str());
  }
}

int Run(const CommandContext& c) {
  const auto& args = c.line.args;
  if (args.size() > 2) throw UsageError{"preview: wrong number of arguments"};
  const CivilDate date = args.empty() ? LocalToday() : ParseDate(args[0]);
  const std::string board_dir = c.line.Board(1);
  const std::optional<std::string> png_dir = c.line.Value("png");
  if (png_dir && png_dir->empty()) {
    throw UsageError{"preview: --png needs a directory"};
  }
  BoardFiles board(c.files, board_dir);
  const std::string where = Where(board_dir);
  Settings settings = ReadBoardSettings(board, where, "preview ");
  const std::vector<HolidayRecord> table = ReadBoardTable(board, where);
  if (png_dir) PreparePictureFolder(c.files, *png_dir);

  FileSystemSettings board_settings = FileSystemSettingsFromEnvironment();
  // Names start in the board folder as a full path, as in the run, so
  // that the preview's messages are the run's.
  board_settings.base_dir = AbsolutePath(board_dir);
  PosixFileSystem board_files(board_settings);
  settings.config_path = board_files.MessagePath(kConfigFileName);
  const PreviewResult result = PreviewDate(board_files, settings, table,
                                           date.year, date.month, date.day);
  WriteStandardOutput(result.text);
  if (png_dir) WritePictures(c.files, board, settings, result, *png_dir);
  return result.status == 0 ? kExitOk : kExitWarnings;
}

constexpr OptionEntry kOptions[] = {
    {"png", 0, "DIR",
     "also draw each display file the run would write, as DIR/NAME.png "
     "(DIR is made when it is missing)"},
};

}  // namespace

const Command& PreviewCommand() {
  static constexpr Command kCommand{
      "preview",
      "preview [YYYY-MM-DD [BOARD]] [--png DIR]",
      "what dayvex would install",
      "Shows which screens dayvex would install on the date (default:\n"
      "today) and as which display files, the rotation position it would\n"
      "save, and the steps of the run, worked out by the installation's own\n"
      "code. BOARD (or --board DIR) is the board folder; without one it is\n"
      "the current folder. Changes nothing on the board.\n"
      "Exit status 1 when the run would stop with an error.\n"
      "\n"
      "Example:\n"
      "  dayvex-db preview 2027-12-25 /srv/bbs/dayvex --png /tmp/xmas\n",
      kOptions,
      Run};
  return kCommand;
}

}  // namespace dayvex
