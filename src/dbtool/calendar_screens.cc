// Drawing a board's screens as installed.
#include "dbtool/calendar_screens.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "base/error.h"
#include "config/profile.h"
#include "formats/art_render.h"
#include "platform/dos_name.h"
#include "swap/display_rewrite.h"
#include "swap/plan.h"

namespace dayvex {
namespace {

// Turns a screen entry into the picture a caller would see, or into a reason why there is none.
// The source bytes are found in the source directory or the archive, rewritten as the installation
// does it, have their display codes replaced by ANSI sequences and are rendered to a PNG with a
// thumbnail. ScreenPictures keeps the results in one map, filled in bulk on several threads or
// singly on request. Reading is serialised because the reader is shared; rendering touches a
// thread's own data and runs in parallel.
std::string Replaced(std::string text, std::string_view from,
                     std::string_view to) {
  // The search resumes behind the inserted text, so a replacement that contains `from` is not
  // replaced again. `from` must not be empty: an empty string is found at any position and the
  // loop would not end.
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
  // The extension is checked before the profile, so a screen with neither extension is refused
  // even on a board whose profile rewrites nothing.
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
  for (const DisplayCode& c : DisplayCodes(package)) {
    // The code with its line end goes first: once the bare code were replaced, the line end it
    // swallows would stay behind. For Synchronet, "@CLEAR@\nart" thus becomes the clear sequence
    // and "art" with no line feed between.
    if (c.takes_line_end) {
      text = Replaced(std::move(text), std::string(c.code) + "\r\n", c.ansi);
      text = Replaced(std::move(text), std::string(c.code) + "\n", c.ansi);
    }
    text = Replaced(std::move(text), c.code, c.ansi);
  }
  std::vector<uint8_t> shown(text.begin(), text.end());
  // The record is taken from the source's last 128 bytes, behind a Ctrl-Z (26), because the
  // rewritten bytes may have ended before it.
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

// The reader is built from the members settings_ and board_files_, which must therefore be
// declared before it: members are initialised in declaration order, whatever this list says.
ScreenPictures::ScreenPictures(FileSystem&, BoardFiles& board,
                               const Settings& settings)
    : settings_(settings),
      board_files_(BoardFileSettings(board)),
      reader_(settings_, board_files_) {}

namespace {

// Both DrawAll and Picture look screens up by this key, so "good.ans" and "GOOD.ANS    " share one
// drawing.
std::string PictureKey(const ScreenEntry& entry) {
  return ToUpperAscii(StripTrailingBlanks(entry.screenFile));
}

// Runs work(0) .. work(count - 1) on `jobs` threads, each index once; each
// thread takes the next index when it is done with one. `done` is called
// under a lock after each. The first exception a call throws stops the
// others from taking more and is thrown here.
void RunOnThreads(std::size_t count, unsigned jobs,
                  const std::function<void(std::size_t)>& work,
                  const std::function<void()>& done) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex lock;
  std::exception_ptr error;
  const auto worker = [&] {
    // Each increment hands out a different index, so no two threads get the same one. After a
    // failure, threads finish the call they are in and take no more.
    for (std::size_t i = next++; i < count && !failed; i = next++) {
      try {
        work(i);
      } catch (...) {
        const std::lock_guard<std::mutex> guard(lock);
        if (!error) error = std::current_exception();
        failed = true;
        return;
      }
      const std::lock_guard<std::mutex> guard(lock);
      if (done) done();
    }
  };
  const auto threads = static_cast<std::size_t>(std::max(1u, jobs));
  std::vector<std::thread> pool;
  try {
    // The calling thread works too, so counting starts at 1: four jobs and two items start one
    // extra thread, and no items start none.
    for (std::size_t t = 1; t < std::min(threads, count); ++t) {
      pool.emplace_back(worker);
    }
  } catch (const std::system_error&) {
    // No more threads to be had: the ones started (and this one) do it.
  }
  worker();
  // Joining comes before the rethrow: the workers hold references to this function's locals, and
  // destroying a joinable thread ends the program.
  for (std::thread& thread : pool) thread.join();
  if (error) std::rethrow_exception(error);
}

}  // namespace

void ScreenPictures::DrawAll(std::span<const ScreenEntry> screens,
                             const DrawOptions& options) {
  std::vector<std::string> keys;
  std::vector<const ScreenEntry*> entries;
  std::set<std::string> seen;
  for (const ScreenEntry& entry : screens) {
    std::string key = PictureKey(entry);
    // Skips what is cached and what repeats within this call; insert takes a copy, so the key can
    // still be moved into `keys` below.
    if (drawn_.count(key) || !seen.insert(key).second) continue;
    keys.push_back(std::move(key));
    entries.push_back(&entry);
  }
  // Reading goes through the board's one reader (and its archive), one
  // screen at a time; the drawing is what takes the time. A thread holds
  // one screen's bytes at a time, so however many screens and however
  // large, no more than a screen a thread is in memory before it is drawn.
  std::mutex reading;
  std::vector<ScreenPicture> pictures(entries.size());
  std::size_t done = 0;
  RunOnThreads(
      entries.size(), options.jobs,
      [&](std::size_t i) {
        Loaded loaded;
        {
          const std::lock_guard<std::mutex> guard(reading);
          loaded = Load(*entries[i]);
        }
        Draw(loaded);
        pictures[i] = std::move(loaded.picture);
      },
      [&] {
        if (options.progress) options.progress(++done, entries.size());
      });
  // The map is filled after the threads have ended, by this thread alone; if a draw throws,
  // nothing of the batch is kept.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    drawn_.emplace(std::move(keys[i]), std::move(pictures[i]));
  }
}

const ScreenPicture& ScreenPictures::Picture(const ScreenEntry& entry) {
  std::string key = PictureKey(entry);
  auto it = drawn_.find(key);
  if (it == drawn_.end()) {
    Loaded loaded = Load(entry);
    Draw(loaded);
    it = drawn_.emplace(key, std::move(loaded.picture)).first;
  }
  // The reference stays good across later drawings, since inserting into a std::map does not move
  // its elements.
  return it->second;
}

ScreenPictures::Loaded ScreenPictures::Load(const ScreenEntry& entry) {
  Loaded loaded;
  ScreenPicture& picture = loaded.picture;
  const std::string bare(StripTrailingBlanks(entry.screenFile));
  if (!IsSafeScreenFile(entry.screenFile)) {
    picture.why =
        "the screen file name is blank or leaves the source directory: "
        "dayvex treats it as missing (error 253)";
    return loaded;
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
      // Asked just to word the reason: a regular file of size 0 is reported as empty, anything
      // else as not there.
      const FileInfo info =
          board_files_.Stat(settings_.SOURCEPATH + entry.screenFile);
      picture.why =
          info.regular() && info.size == 0
              ? "the screen file is empty: dayvex stops with error "
                "253"
              : "not in the source directory" +
                    (verdict.why.empty() ? "" : " (" + verdict.why + ")") +
                    ": dayvex stops with error 253";
      return loaded;
    }
  } catch (const Error& e) {
    picture.why = e.detail().empty() ? "cannot be read (error " +
                                           std::to_string(e.number()) + ")"
                                     : e.detail();
    return loaded;
  }
  std::optional<std::vector<uint8_t>> installed =
      InstalledScreenBytes(settings_, entry.screenFile, source, &picture.why);
  if (installed)
    loaded.shown =
        ShownScreenBytes(*installed, source, settings_.profile.package);
  return loaded;
}

void ScreenPictures::Draw(Loaded& loaded) {
  if (!loaded.shown) return;
  ScreenPicture& picture = loaded.picture;
  picture.png = RenderArtPng(*loaded.shown, &picture.why);
  loaded.shown.reset();
  if (picture.png.empty()) return;
  // A failed thumbnail is kept out of picture.why, which stands for a missing picture.
  std::string why;
  picture.thumbnail =
      ThumbnailPng(picture.png, kThumbnailWidth, kThumbnailHeight, &why);
}

}  // namespace dayvex
