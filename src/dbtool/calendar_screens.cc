// Drawing a board's screens as installed.
#include "dbtool/calendar_screens.h"

#include "base/error.h"
#include "config/profile.h"
#include "formats/art_render.h"
#include "platform/dos_name.h"
#include "swap/display_rewrite.h"
#include "swap/plan.h"

namespace dayvex {
namespace {

std::string Replaced(std::string text, std::string_view from,
                     std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace

std::optional<std::vector<uint8_t>> InstalledScreenBytes(
    const Settings& settings, std::string_view screen_file,
    std::span<const uint8_t> source, std::string* why) {
  const Variant variant = VariantOf(screen_file, settings);
  if (variant == Variant::kNone) {
    *why =
        "its extension is neither ANSI= nor ASCII=: dayvex stops with "
        "error 252";
    return std::nullopt;
  }
  if (!settings.profile.rewrites()) {
    return std::vector<uint8_t>(source.begin(), source.end());
  }
  // The board profile's own rewrite, as the installation does it.
  MemorySource in(source);
  MemorySink out;
  if (!RewriteDisplayFile(
          in, out, settings.profile.OptionsFor(variant == Variant::kAscii))) {
    *why = "it holds no line: dayvex stops with error 62";
    return std::nullopt;
  }
  return std::move(out.bytes);
}

std::vector<uint8_t> ShownScreenBytes(std::span<const uint8_t> installed,
                                      std::span<const uint8_t> source,
                                      BoardPackage package) {
  std::string text(installed.begin(), installed.end());
  switch (package) {
    case BoardPackage::kSynchronet:
      // @CLEAR@ swallows the line end after it.
      text = Replaced(std::move(text), std::string(kSynchronetClear) + "\r\n",
                      "\x1b[2J");
      text = Replaced(std::move(text), std::string(kSynchronetClear) + "\n",
                      "\x1b[2J");
      text = Replaced(std::move(text), kSynchronetClear, "\x1b[2J");
      text = Replaced(std::move(text), kClearScreenCode, "\x1b[2J");
      break;
    case BoardPackage::kMystic:
      text = Replaced(std::move(text), kMysticClear, "\x1b[2J");
      break;
    case BoardPackage::kWwiv:
      text = Replaced(std::move(text), kWwivClear, "\x1b[2J");
      break;
    case BoardPackage::kPcboard:
      text = Replaced(std::move(text), kClearScreenCode, "\x1b[2J");
      text = Replaced(std::move(text), kWhiteOnBlackCode, "\x1b[0;1;37m");
      break;
    default:
      break;  // no code is written, and none in the art is read
  }
  std::vector<uint8_t> shown(text.begin(), text.end());
  if (std::optional<SauceInfo> sauce = ReadSauce(source)) {
    shown.push_back(26);
    shown.insert(shown.end(), source.end() - 128, source.end());
  }
  return shown;
}

namespace {

FileSystemSettings BoardFileSettings(const BoardFiles& board) {
  FileSystemSettings settings = FileSystemSettingsFromEnvironment();
  settings.base_dir = board.dir();
  return settings;
}

}  // namespace

ScreenPictures::ScreenPictures(FileSystem&, BoardFiles& board,
                               const Settings& settings)
    : settings_(settings),
      board_files_(BoardFileSettings(board)),
      reader_(settings_, board_files_) {}

const ScreenPicture& ScreenPictures::Picture(const ScreenEntry& entry) {
  std::string key = ToUpperAscii(StripTrailingBlanks(entry.screenFile));
  auto it = drawn_.find(key);
  if (it == drawn_.end()) it = drawn_.emplace(key, Draw(entry)).first;
  return it->second;
}

ScreenPicture ScreenPictures::Draw(const ScreenEntry& entry) {
  ScreenPicture picture;
  const std::string bare(StripTrailingBlanks(entry.screenFile));
  if (!IsSafeScreenFile(entry.screenFile)) {
    picture.why =
        "the screen file name is blank or leaves the source directory: "
        "dayvex treats it as missing (error 253)";
    return picture;
  }
  std::vector<uint8_t> source;
  try {
    // The installation's own verdict on the screen.
    ScreenVerdict verdict = reader_.Judge(entry.screenFile);
    if (verdict.place == ScreenVerdict::Place::kSource) {
      picture.source = settings_.SOURCEPATH + bare;
      source = board_files_.ReadAll(picture.source, kMaxArtBytes * 4);
    } else if (verdict.place == ScreenVerdict::Place::kArchive) {
      picture.source = settings_.SOURCEPATH + settings_.ARCHIVE + ": " + bare;
      source = reader_.TakeEntry(entry.screenFile);
    } else {
      const FileInfo info =
          board_files_.Stat(settings_.SOURCEPATH + entry.screenFile);
      picture.why =
          info.regular() && info.size == 0
              ? "the screen file is empty: dayvex stops with error "
                "253"
              : "not in the source directory" +
                    (verdict.why.empty() ? "" : " (" + verdict.why + ")") +
                    ": dayvex stops with error 253";
      return picture;
    }
  } catch (const Error& e) {
    picture.why = e.detail().empty() ? "cannot be read (error " +
                                           std::to_string(e.number()) + ")"
                                     : e.detail();
    return picture;
  }
  std::optional<std::vector<uint8_t>> installed =
      InstalledScreenBytes(settings_, entry.screenFile, source, &picture.why);
  if (!installed) return picture;
  picture.png = RenderArtPng(
      ShownScreenBytes(*installed, source, settings_.profile.package),
      &picture.why);
  return picture;
}

}  // namespace dayvex
