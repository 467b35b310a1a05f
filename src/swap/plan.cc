// Building, checking and carrying out the installation plan.
#include "swap/plan.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <utility>

#include "formats/zip/zip_reader.h"
#include "holidaydb/holiday_db.h"
#include "platform/dos_name.h"
#include "platform/run_lock.h"
#include "platform/zone_writer.h"
#include "swap/display_rewrite.h"
#include "swap/siblings.h"

namespace dayvex {
namespace {

std::string SourceFile(const Settings& settings, std::string_view screen) {
  return settings.SOURCEPATH + std::string(screen);
}

// The extension the board's package reads an ASCII (or ANSI) screen under:
// the profile's answer (".MSG" on WWIV), else ASCII= (ANSI=).
std::string DisplayExt(const Settings& settings, bool ascii) {
  return settings.profile.DisplayExtension(ascii, settings.ANSI,
                                           settings.ASCII);
}

}  // namespace

Variant VariantOf(std::string_view screen_file, const Settings& settings) {
  std::string_view name = StripTrailingBlanks(screen_file);
  std::string tail = ToUpperAscii(
      name.substr(name.size() - std::min<std::size_t>(4, name.size())));
  if (tail == settings.ASCII) return Variant::kAscii;
  if (tail == settings.ANSI) return Variant::kAnsi;
  return Variant::kNone;
}

bool IsSafeScreenFile(std::string_view screen_file) {
  std::string_view name = StripTrailingBlanks(screen_file);
  if (name.empty() || NameLeavesDirectory(name)) return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 32 || byte == 127;
  });
}

std::string DisplayFile(const Settings& settings, std::size_t target,
                        std::string_view extension) {
  return settings.TARGETPATH + settings.targets[target] +
         std::string(extension);
}

// The configured archive: only its directory and the entries asked for are
// read, so memory does not grow with the archive's size.
struct BoardReader::Archive {
  std::unique_ptr<ByteSource> source;
  std::optional<zip::ArchiveReader> reader;
  std::string why;  // why it cannot be read as an archive
  /// Entries decoded by Judge, by screen file name, for TakeEntry.
  std::map<std::string, std::vector<uint8_t>> decoded;
};

BoardReader::BoardReader(const Settings& settings, FileSystem& files)
    : settings_(settings), files_(files) {}

BoardReader::~BoardReader() = default;

void BoardReader::RequireArchive() {
  if (archive_) return;
  const std::string name = settings_.SOURCEPATH + settings_.ARCHIVE;
  if (!files_.HasData(name)) {
    throw Error(ErrorCode::kArchiveMissing,
                files_.MessagePath(name) + ": missing or empty");
  }
  archive_ = std::make_unique<Archive>();
  archive_->source = files_.OpenSource(name);
  archive_->reader =
      zip::ArchiveReader::Open(*archive_->source, &archive_->why);
}

ScreenVerdict BoardReader::Judge(std::string_view screen_file) {
  ScreenVerdict verdict;
  const std::string bare(StripTrailingBlanks(screen_file));
  if (!IsSafeScreenFile(screen_file)) {
    verdict.error = ErrorCode::kSourceScreenMissing;
    verdict.why = "the screen file \"" + bare + "\" " +
                  std::string(kUnsafeScreenFileReason);
    verdict.diagnostic = files_.MessagePath(settings_.SOURCEPATH) +
                         ": the screen file \"" + bare +
                         "\" is not a plain file name in this folder";
    verdict.hint =
        "give its record in DAYVEX.DAT a plain file name with dayvex-db "
        "export and import";
    return verdict;
  }
  const std::string source = SourceFile(settings_, screen_file);
  if (files_.HasData(source)) {
    verdict.place = ScreenVerdict::Place::kSource;
  } else if (!settings_.ARCHIVE.empty()) {
    RequireArchive();
    std::string why = archive_->why;
    std::optional<std::vector<uint8_t>> entry;
    if (archive_->decoded.count(bare)) {
      verdict.place = ScreenVerdict::Place::kArchive;
    } else if (archive_->reader &&
               (entry = archive_->reader->Extract(bare, &why))) {
      verdict.place = ScreenVerdict::Place::kArchive;
      archive_->decoded.emplace(bare, std::move(*entry));
    } else {
      const std::string archive =
          files_.MessagePath(settings_.SOURCEPATH + settings_.ARCHIVE);
      verdict.why =
          files_.Resolve(settings_.SOURCEPATH + settings_.ARCHIVE) + ": " + why;
      verdict.diagnostic = archive + ": " + why + ", and " + bare +
                           " is not in " +
                           files_.MessagePath(settings_.SOURCEPATH) + " either";
      verdict.hint =
          "add " + bare + " to the archive, or put it in that folder";
    }
  }
  if (verdict.place == ScreenVerdict::Place::kNowhere) {
    verdict.error = ErrorCode::kSourceScreenMissing;
    if (!verdict.diagnostic.empty()) return verdict;
    if (files_.Exists(source)) {
      verdict.diagnostic =
          files_.MessagePath(source) +
          ": the screen file is empty, so it counts as missing";
      verdict.hint = "draw the screen again, or switch its record off";
    } else {
      verdict.diagnostic = files_.MessagePath(settings_.SOURCEPATH) +
                           ": no screen file " + bare + " in this folder";
    }
    return verdict;
  }
  if (VariantOf(screen_file, settings_) == Variant::kNone) {
    verdict.error = ErrorCode::kNothingCopied;
    verdict.diagnostic =
        (verdict.place == ScreenVerdict::Place::kSource
             ? files_.MessagePath(source)
             : files_.MessagePath(settings_.SOURCEPATH + settings_.ARCHIVE) +
                   ": " + bare) +
        ": ends in neither " + settings_.ANSI + " (ANSI=) nor " +
        settings_.ASCII + " (ASCII=)";
  }
  return verdict;
}

Error VerdictError(const ScreenVerdict& verdict, std::string_view screen_file) {
  const ErrorCode code = verdict.error.value_or(ErrorCode::kNothingCopied);
  if (code == ErrorCode::kSourceScreenMissing) {
    return Error(code, std::string(screen_file), verdict.diagnostic,
                 verdict.hint);
  }
  return Error(code, verdict.diagnostic, {}, verdict.hint);
}

Error NoLineError(std::string_view name) {
  return Error(
      ErrorCode::kInputPastEnd,
      std::string(name) + ": input past end of file: the screen holds no line",
      {}, "draw the screen again, or switch its record off");
}

void BoardReader::RequireLine(std::string_view screen_file,
                              ScreenVerdict::Place place) {
  if (!settings_.profile.rewrites()) return;
  const Variant variant = VariantOf(screen_file, settings_);
  if (variant == Variant::kNone) return;
  const RewriteOptions options =
      settings_.profile.OptionsFor(variant == Variant::kAscii);
  const std::string source = SourceFile(settings_, screen_file);
  const std::string bare(StripTrailingBlanks(screen_file));
  bool holds_line = true;
  if (place == ScreenVerdict::Place::kSource) {
    std::unique_ptr<ByteSource> in = files_.OpenSource(source);
    holds_line = ScreenHoldsLine(*in, options);
  } else if (place == ScreenVerdict::Place::kArchive && archive_) {
    auto it = archive_->decoded.find(bare);
    if (it == archive_->decoded.end()) return;
    MemorySource in(it->second);
    holds_line = ScreenHoldsLine(in, options);
  }
  if (!holds_line) throw NoLineError(files_.MessagePath(source));
}

std::vector<uint8_t> BoardReader::TakeEntry(std::string_view screen_file) {
  RequireArchive();
  const std::string bare(StripTrailingBlanks(screen_file));
  if (auto it = archive_->decoded.find(bare); it != archive_->decoded.end()) {
    std::vector<uint8_t> content = std::move(it->second);
    archive_->decoded.erase(it);
    return content;
  }
  std::string why;
  std::optional<std::vector<uint8_t>> content;
  if (archive_->reader) content = archive_->reader->Extract(bare, &why);
  if (!content) {
    throw Error(ErrorCode::kSourceScreenMissing, std::string(screen_file),
                files_.MessagePath(settings_.SOURCEPATH + settings_.ARCHIVE) +
                    ": " + why);
  }
  return std::move(*content);
}

namespace {

// A screen file field without its filler, in capitals: how the check and
// the plan key screens (the file system looks names up case-blind).
std::string ScreenKey(std::string_view screen_file) {
  return ToUpperAscii(StripTrailingBlanks(screen_file));
}

// A name as the file system resolves it, and the file it is (when it
// exists), so that names can be compared as files.
struct FileIdentity {
  std::string path;
  std::string plain;  // `path` without "." components, as paths compare
  bool path_known = true;
  std::optional<FileInfo> info;  // nullopt when it could not be looked at
  bool exists() const { return info && info->kind != FileInfo::Kind::kMissing; }
  void SetPath(std::string resolved) {
    path = std::move(resolved);
    plain = WithoutDotComponents(path);
  }
};

FileIdentity IdentityOf(FileSystem& files, std::string_view name) {
  FileIdentity id;
  id.SetPath(files.Resolve(name));
  try {
    id.info = files.Stat(name);
  } catch (const Error&) {
  }
  return id;
}

// The identity of a file that is only compared with others: an existing
// one by its device and inode alone (a name of the same path is the same
// file), another one by its path too.
FileIdentity ComparedIdentityOf(FileSystem& files, std::string_view name) {
  FileIdentity id;
  try {
    id.info = files.Stat(name);
  } catch (const Error&) {
  }
  if (id.exists()) {
    id.path_known = false;
  } else {
    id.SetPath(files.Resolve(name));
  }
  return id;
}

// True when the two are one file: the same resolved path, or both existing
// with the same device and inode (links, "..", a drive letter).
bool SameFile(const FileIdentity& a, const FileIdentity& b) {
  return (a.path_known && b.path_known && a.plain == b.plain) ||
         (a.exists() && b.exists() && a.info->device == b.info->device &&
          a.info->inode == b.info->inode);
}

bool LeavesDirectory(std::string_view text) {
  return text.find_first_of("\\/:") != std::string_view::npos ||
         text.find("..") != std::string_view::npos;
}

// The DOS directory a composed name lies in ("." for a bare name).
std::string DosDirectoryOf(std::string_view name) {
  const std::size_t cut = name.find_last_of("\\/:");
  if (cut == std::string_view::npos) return ".";
  return std::string(name.substr(0, cut + 1));
}

// A missing or empty SOURCEPATH= or TARGETPATH=.
void AddPathKeyProblems(const Settings& settings, std::vector<Error>& out) {
  if (!settings.has_source_path) {
    out.emplace_back(ErrorCode::kPathKeyMissing, "SOURCEPATH=",
                     settings.config_path +
                         ": no SOURCEPATH= line with a folder among the "
                         "first 13 lines",
                     "give the folder of the screen files, for example "
                     "SOURCEPATH=SCREENS");
  }
  if (!settings.has_target_path) {
    out.emplace_back(ErrorCode::kPathKeyMissing, "TARGETPATH=",
                     settings.config_path +
                         ": no TARGETPATH= line with a folder among the "
                         "first 13 lines",
                     "give the folder the board shows its display files "
                     "from, for example TARGETPATH=/srv/bbs/text");
  }
}

// Extensions that leave the target directory, and target names that are
// empty once cut at their first dot.
void AddNameProblems(const Settings& settings, FileSystem& files,
                     std::vector<Error>& out) {
  auto unsafe = [&](const std::string& file, const std::string& why) {
    out.emplace_back(ErrorCode::kDisplayFileUnsafe, file,
                     files.MessagePath(file) + ": " + why);
  };
  for (const auto& [key, ext] :
       {std::pair<const char*, const std::string&>{"ANSI=", settings.ANSI},
        std::pair<const char*, const std::string&>{"ASCII=", settings.ASCII}}) {
    if (LeavesDirectory(ext)) {
      unsafe(DisplayFile(settings, 0, ext),
             std::string(key) + ext +
                 " would put display files outside the target directory");
    }
  }
  for (std::size_t t = 0; t < settings.targets.size(); ++t) {
    if (settings.targets[t].empty()) {
      unsafe(DisplayFile(settings, t, settings.ANSI),
             "target name " + std::to_string(t + 1) +
                 " is empty once cut at its first dot");
    }
  }
}

// True when the two names are equal but for the case of ASCII letters.
bool SameNameBlind(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x != y && std::toupper(x) != std::toupper(y)) return false;
  }
  return true;
}

// The first screen file field of the database that names `file`, without
// its filler; nullopt when none does.
std::optional<std::string_view> ScreenNamed(
    std::span<const HolidayRecord> database, std::string_view file) {
  for (const HolidayRecord& record : database) {
    const std::string_view bare = StripTrailingBlanks(record.screenFile);
    if (SameNameBlind(bare, file)) return bare;
  }
  return std::nullopt;
}

// The protected files as the file system sees them: each file row looked
// up once; the screens row by directory first, so that the database is
// read only for a display file that lies among the screens.
class ProtectedSet {
 public:
  ProtectedSet(FileSystem& files, std::span<const ProtectedFile> table,
               std::span<const HolidayRecord> database)
      : files_(files), database_(database) {
    for (const ProtectedFile& row : table) {
      if (row.kind == ProtectedFile::Kind::kScreens) {
        screen_dir_ = row.name;
      } else if (row.name == kConfigFileName) {
        // A bare name lies in the folder where relative names start.
        named_.push_back({IdentityOf(files, row.name), row.what});
        folder_ = ParentPath(named_.back().id.path);
      } else {
        named_.push_back({ComparedIdentityOf(files, row.name), row.what});
        if (row.name == kAsideRecordName) {
          const std::optional<FileInfo>& info = named_.back().id.info;
          aside_record_missing_ =
              info && info->kind == FileInfo::Kind::kMissing;
        }
      }
    }
    if (!folder_) folder_ = ParentPath(files.Resolve("x"));
  }

  // The folder where relative names start, as the file system spells it.
  const std::string& folder() const { return *folder_; }
  // True when the record of the files set aside was seen not to exist.
  bool aside_record_missing() const { return aside_record_missing_; }

  // What the display file of this identity is, for each row it matches.
  std::vector<std::string> Matches(std::string_view display,
                                   const FileIdentity& id) {
    std::vector<std::string> found;
    for (const Named& file : named_) {
      if (SameFile(id, file.id)) found.push_back(file.what);
    }
    if (screen_dir_ && InScreenDirectory(display, id)) {
      const std::string_view path = id.path;
      if (auto screen =
              ScreenNamed(database_, path.substr(path.find_last_of('/') + 1))) {
        found.push_back("the screen " + std::string(*screen));
      }
    }
    return found;
  }

 private:
  struct Named {
    FileIdentity id;
    std::string what;
  };

  // True when the display file lies in the directory of the screens.
  bool InScreenDirectory(std::string_view display, const FileIdentity& id) {
    const FileIdentity& screens = DirectoryIdentity(*screen_dir_);
    const FileIdentity& dir = DirectoryIdentity(DosDirectoryOf(display));
    const std::string parent = id.path.substr(0, id.path.find_last_of('/'));
    return SameFile(dir, screens) || parent == screens.path;
  }

  // A directory as the file system resolves it, looked up once.
  const FileIdentity& DirectoryIdentity(const std::string& dos_dir) {
    auto [it, added] = directories_.try_emplace(dos_dir);
    if (added) {
      try {
        it->second = IdentityOf(files_, dos_dir == "." ? "." : dos_dir + ".");
        it->second.SetPath(
            it->second.path.substr(0, it->second.path.find_last_of('/')));
      } catch (const Error&) {
      }
    }
    return it->second;
  }

  FileSystem& files_;
  std::span<const HolidayRecord> database_;
  std::vector<Named> named_;
  std::optional<std::string> screen_dir_;
  std::map<std::string, FileIdentity> directories_;
  std::optional<std::string> folder_;
  bool aside_record_missing_ = false;
};

// What the board check found: the settings' problems, and (when it got as
// far as the display files) each display file as it looked it up.
struct BoardFindings {
  std::vector<Error> problems;
  std::string folder;
  std::vector<CheckedDisplay> displays;  // two for each target
  bool aside_record_missing = false;
};

// Display files that are a protected file or another target's display file.
void AddDisplayFileProblems(const Settings& settings, FileSystem& files,
                            std::span<const HolidayRecord> database,
                            BoardFindings& found) {
  std::vector<Error>& out = found.problems;
  const std::vector<ProtectedFile> table = ProtectedFiles(settings);
  ProtectedSet kept(files, table, database);
  found.folder = kept.folder();
  found.aside_record_missing = kept.aside_record_missing();
  struct Display {
    FileIdentity id;
    std::size_t target;
  };
  std::vector<Display> displays;
  for (std::size_t t = 0; t < settings.targets.size(); ++t) {
    for (const bool ascii : {false, true}) {
      std::string name = DisplayFile(settings, t, DisplayExt(settings, ascii));
      Display display{IdentityOf(files, name), t};
      for (const std::string& what : kept.Matches(name, display.id)) {
        out.emplace_back(ErrorCode::kDisplayFileUnsafe, name,
                         files.MessagePath(name) + ": it is " + what);
      }
      for (const Display& other : displays) {
        if (other.target != t && SameFile(display.id, other.id)) {
          out.emplace_back(ErrorCode::kDisplayFileUnsafe, name,
                           files.MessagePath(name) + ": target names " +
                               std::to_string(other.target + 1) + " and " +
                               std::to_string(t + 1) +
                               " name the same display file");
        }
      }
      found.displays.push_back(
          {std::move(name), display.id.path,
           BoardRelativePath(found.folder, display.id.plain), display.id.info});
      displays.push_back(std::move(display));
    }
  }
}

BoardFindings CheckBoardSettings(const Settings& settings, FileSystem& files,
                                 std::span<const HolidayRecord> database) {
  BoardFindings found;
  AddPathKeyProblems(settings, found.problems);
  if (!found.problems.empty()) return found;
  AddNameProblems(settings, files, found.problems);
  if (!found.problems.empty()) return found;
  AddDisplayFileProblems(settings, files, database, found);
  return found;
}

}  // namespace

std::vector<ProtectedFile> ProtectedFiles(const Settings& settings) {
  std::vector<ProtectedFile> table = {
      {kConfigFileName, "DAYVEX.INI"},
      {kDatabaseFileName, "DAYVEX.DAT"},
      {kLockFileName, "the lock file"},
      {kAsideRecordName, "the record of the files set aside"},
  };
  if (!settings.ARCHIVE.empty()) {
    table.push_back({settings.SOURCEPATH + settings.ARCHIVE, "the archive"});
  }
  table.push_back({settings.SOURCEPATH, "a screen the database names",
                   ProtectedFile::Kind::kScreens});
  return table;
}

std::vector<Error> BoardSettingsProblems(
    const Settings& settings, FileSystem& files,
    std::span<const HolidayRecord> database) {
  return CheckBoardSettings(settings, files, database).problems;
}

CheckedBoard::CheckedBoard(const Settings& settings, FileSystem& files,
                           std::span<const HolidayRecord> database)
    : settings_(settings), files_(&files), database_(database) {}

bool CheckedBoard::Covers(std::span<const ScreenEntry> screens) const {
  std::vector<std::string_view> missing;
  for (const ScreenEntry& screen : screens) {
    if (IsSafeScreenFile(screen.screenFile)) {
      missing.push_back(StripTrailingBlanks(screen.screenFile));
    }
  }
  // One pass over the database, however many screens.
  for (const HolidayRecord& record : database_) {
    if (missing.empty()) break;
    const std::string_view bare = StripTrailingBlanks(record.screenFile);
    std::erase_if(missing, [&](std::string_view name) {
      return SameNameBlind(bare, name);
    });
  }
  return missing.empty();
}

bool CheckedBoard::NamesScreen(std::string_view file) const {
  return ScreenNamed(database_, file).has_value();
}

CheckedBoard CheckBoard(const Settings& settings, FileSystem& files,
                        std::span<const HolidayRecord> database) {
  BoardFindings found = CheckBoardSettings(settings, files, database);
  if (!found.problems.empty()) throw found.problems.front();
  CheckedBoard board(settings, files, database);
  board.folder_ = std::move(found.folder);
  board.displays_ = std::move(found.displays);
  board.aside_record_missing_ = found.aside_record_missing;
  return board;
}

const ReplaceDisplay* InstallPlan::ReplacementFor(int screen) const {
  for (const InstallStep& step : steps) {
    const auto* replace = std::get_if<ReplaceDisplay>(&step);
    if (replace != nullptr && replace->screen == screen) return replace;
  }
  return nullptr;
}

namespace {

// Everything that can stop the run, found before the first step: the
// archive, then each screen that is on, in order. Returns where each
// screen is (kNowhere for one that is off).
std::vector<ScreenVerdict::Place> RequireScreens(
    BoardReader& reader, std::span<const ScreenEntry> screens) {
  if (!reader.settings().ARCHIVE.empty()) reader.RequireArchive();
  std::vector<ScreenVerdict::Place> places;
  for (const ScreenEntry& screen : screens) {
    places.push_back(ScreenVerdict::Place::kNowhere);
    if (screen.off != 0) continue;
    const ScreenVerdict verdict = reader.Judge(screen.screenFile);
    if (verdict.error) throw VerdictError(verdict, screen.screenFile);
    places.back() = verdict.place;
  }
  return places;
}

// An old display file of a target in use: it goes, unless nothing is there.
// The board check looked at it; one it could not look at is asked again,
// for the reason.
void PlanOldDisplayFile(const CheckedDisplay& display, FileSystem& files,
                        std::vector<InstallStep>& steps) {
  const FileInfo info = display.info ? *display.info : files.Stat(display.name);
  if (info.kind == FileInfo::Kind::kMissing) return;
  if (!info.regular()) {
    throw Error(ErrorCode::kPathFileAccess,
                display.path + (info.kind == FileInfo::Kind::kDirectory
                                    ? ": is a directory"
                                    : ": not a regular file"));
  }
  if (!info.owner_writable) {
    throw Error(ErrorCode::kPermissionDenied,
                files.MessagePath(display.name) +
                    ": the file is read-only; dayvex does not replace it",
                {}, "make it writable with chmod u+w if dayvex may replace it");
  }
  steps.push_back(
      RemoveDisplay{display.name, info.size > 0, false, display.board_path});
}

// Which of today's screens are in the source directory as the steps go:
// on disk before the run, taken out of the archive (into memory), or gone
// by the clean-up.
class SourceDirectory {
 public:
  explicit SourceDirectory(BoardReader& reader) : reader_(reader) {}

  // What the reader's verdict found: a screen at `place` before the run
  // (kNowhere: not looked for).
  void Found(const ScreenEntry& screen, ScreenVerdict::Place place) {
    if (place == ScreenVerdict::Place::kNowhere) return;
    const std::string_view bare = StripTrailingBlanks(screen.screenFile);
    const std::string key = ToUpperAscii(bare);
    // The first name of a screen is the one its copies use, as when the
    // steps look it up in order.
    if (place == ScreenVerdict::Place::kSource) {
      where_.try_emplace(key, ScreenSource(ScreenOnDisk{SourceFile(
                                  reader_.settings(), screen.screenFile)}));
    } else {
      where_.try_emplace(key, std::nullopt);
    }
  }

  // Where the screen is: nullopt when it is not there (or not safely
  // named). The archive is asked for one that is not on disk.
  std::optional<ScreenSource> Find(const ScreenEntry& screen) {
    const std::string_view bare = StripTrailingBlanks(screen.screenFile);
    if (!IsSafeScreenFile(bare)) return std::nullopt;
    const std::string key = ToUpperAscii(bare);
    if (auto it = where_.find(key); it != where_.end()) return it->second;
    const std::string path = SourceFile(reader_.settings(), screen.screenFile);
    if (reader_.files().HasData(path)) {
      return where_[key] = ScreenSource(ScreenOnDisk{path});
    }
    return std::nullopt;
  }

  // The screen taken out of the archive, once for every target it goes to.
  ScreenSource Extract(const ScreenEntry& screen) {
    const std::string key = ScreenKey(screen.screenFile);
    if (auto it = where_.find(key); it != where_.end() && it->second) {
      return *it->second;
    }
    const Settings& settings = reader_.settings();
    ScreenInArchive entry{settings.SOURCEPATH + settings.ARCHIVE,
                          screen.screenFile, settings.SOURCEPATH,
                          SourceFile(settings, screen.screenFile),
                          std::make_shared<const std::vector<uint8_t>>(
                              reader_.TakeEntry(screen.screenFile))};
    return *(where_[key] = ScreenSource(std::move(entry)));
  }

  // The screen leaves the directory; nullopt when it is not there.
  std::optional<ScreenSource> Remove(const ScreenEntry& screen) {
    std::optional<ScreenSource> place = Find(screen);
    if (place) where_[ScreenKey(screen.screenFile)] = std::nullopt;
    return place;
  }

 private:
  BoardReader& reader_;
  std::map<std::string, std::optional<ScreenSource>> where_;
};

// Target `t`'s new display files: the screen through the profile's rewrite,
// and the empty ASCII file beside an ANSI screen when the board wants both.
void PlanTarget(const CheckedBoard& board, std::size_t t,
                const ScreenEntry& screen, SourceDirectory& sources,
                std::vector<InstallStep>& steps) {
  const Settings& settings = board.settings();
  const int number = static_cast<int>(t + 1);
  const bool ascii = VariantOf(screen.screenFile, settings) == Variant::kAscii;
  std::optional<ScreenSource> source = sources.Find(screen);
  const CheckedDisplay& display = board.Display(t, ascii);
  ReplaceDisplay replace{number, display.name,
                         source ? *source : sources.Extract(screen),
                         std::nullopt, display.board_path};
  if (settings.profile.rewrites()) {
    replace.rewrite = settings.profile.OptionsFor(ascii);
  }
  steps.push_back(std::move(replace));
  if (!ascii && settings.profile.ascii_twin) {
    const CheckedDisplay& twin = board.Display(t, true);
    steps.push_back(CreateEmptyDisplay{number, twin.name, twin.board_path});
  }
}

// Old display files that a new one replaces. The names are composed alike
// and the check refused two names for one file, so equal names are equal
// files.
void MarkReplacedDisplayFiles(std::vector<InstallStep>& steps) {
  std::set<std::string_view> made;
  for (const InstallStep& step : steps) {
    if (const auto* r = std::get_if<ReplaceDisplay>(&step))
      made.insert(r->path);
    if (const auto* c = std::get_if<CreateEmptyDisplay>(&step)) {
      made.insert(c->path);
    }
  }
  for (InstallStep& step : steps) {
    if (auto* remove = std::get_if<RemoveDisplay>(&step)) {
      remove->replaced = made.count(remove->path) > 0;
    }
  }
}

}  // namespace

InstallPlan PlanInstallation(const CheckedBoard& board,
                             const std::vector<ScreenEntry>& screens) {
  const Settings& settings = board.settings();
  FileSystem& files = board.files();
  if (!board.Covers(screens)) {
    throw std::logic_error("the board was not checked for today's screens");
  }
  const std::span<const ScreenEntry> today(
      screens.data(), std::min(screens.size(), settings.targets.size()));
  BoardReader reader(settings, files);
  const std::vector<ScreenVerdict::Place> places =
      RequireScreens(reader, today);

  InstallPlan plan;
  plan.targets_filled = static_cast<int>(today.size());
  plan.writes_clear_lines =
      settings.profile.rewrites() && (!settings.profile.clear_ansi.empty() ||
                                      !settings.profile.clear_ascii.empty());
  for (std::size_t t = 0; t < settings.targets.size(); ++t) {
    PlanOldDisplayFile(board.Display(t, false), files, plan.steps);
    PlanOldDisplayFile(board.Display(t, true), files, plan.steps);
  }
  // A screen that would leave its display file without a line stops the
  // run while it writes the display files: found here, before the first
  // step (and after what the old display files refuse, as the run meets
  // them), so that the preview and the dry run say it too.
  for (std::size_t t = 0; t < today.size(); ++t) {
    if (today[t].off == 0) reader.RequireLine(today[t].screenFile, places[t]);
  }
  SourceDirectory sources(reader);
  for (std::size_t t = 0; t < today.size(); ++t) {
    sources.Found(today[t], places[t]);
  }
  for (std::size_t t = 0; t < today.size(); ++t) {
    if (today[t].off == 0) {
      PlanTarget(board, t, today[t], sources, plan.steps);
    }
  }
  MarkReplacedDisplayFiles(plan.steps);
  if (!settings.ARCHIVE.empty()) {
    // Every one of today's screens leaves the source directory, also one
    // that was there before the run (and one that is switched off).
    for (const ScreenEntry& screen : today) {
      if (std::optional<ScreenSource> place = sources.Remove(screen)) {
        plan.steps.push_back(
            RemoveSource{SourceFile(settings, screen.screenFile),
                         std::holds_alternative<ScreenOnDisk>(*place)});
      }
    }
  }
  return plan;
}

std::optional<std::string> ReplaceFirstLine(std::span<const uint8_t> data,
                                            std::string_view code) {
  MemorySource in(data);
  MemorySink out;
  const RewriteOptions options{std::string(code), FirstLineMode::kReplace,
                               SauceMode::kStrip};
  if (!RewriteDisplayFile(in, out, options)) return std::nullopt;
  return std::string(out.bytes.begin(), out.bytes.end());
}

namespace {

// What a display file's rewrite does, as the preview says it.
std::string RewriteNote(const ReplaceDisplay& replace) {
  const std::string& path = replace.path;
  if (!replace.rewrite) return path + " stays as copied";
  if (replace.rewrite->clear_line.empty()) {
    if (replace.rewrite->line_ends == LineEnds::kAsIs) {
      return path + " keeps the art as it is" +
             (replace.rewrite->sauce == SauceMode::kStrip ? ", without SAUCE"
                                                          : "");
    }
    return "lines of " + path + " end in CR LF";
  }
  if (replace.rewrite->first_line == FirstLineMode::kPrefix) {
    return replace.rewrite->clear_line +
           " goes at the start of the first line of " + path;
  }
  if (replace.rewrite->first_line == FirstLineMode::kReplace) {
    return "first line of " + path + " becomes " + replace.rewrite->clear_line;
  }
  return replace.rewrite->clear_line + " goes above the first line of " + path;
}

// The name the design copied a screen from.
const std::string& CopiedFrom(const ScreenSource& source) {
  if (const auto* disk = std::get_if<ScreenOnDisk>(&source)) return disk->path;
  return std::get<ScreenInArchive>(source).path;
}

int ScreenOf(const InstallStep& step) {
  if (const auto* r = std::get_if<ReplaceDisplay>(&step)) return r->screen;
  if (const auto* c = std::get_if<CreateEmptyDisplay>(&step)) return c->screen;
  return 0;
}

// The script as it is written: its lines, with their words (the commands
// and the notes) only when they are wanted; carrying the plan out reads
// the messages and the steps alone.
class Script {
 public:
  explicit Script(bool words) : words_(words) {}

  bool words() const { return words_; }
  // The line of step `n`: `words` gives its command and its note (the
  // command when empty), asked only when the words are wanted.
  template <typename Words>
  void Step(std::size_t n, std::string message, Words&& words) {
    ScriptLine line{ScriptLine::Kind::kStep, n, std::move(message), {}, {}};
    if (words_) {
      std::tie(line.command, line.note) = words();
      if (line.note.empty()) line.note = line.command;
    }
    lines_.push_back(std::move(line));
  }
  void Add(ScriptLine line) { lines_.push_back(std::move(line)); }
  void Reserve(std::size_t lines) { lines_.reserve(lines); }
  std::vector<ScriptLine> Take() { return std::move(lines_); }

 private:
  bool words_;
  std::vector<ScriptLine> lines_;
};

using Words = std::pair<std::string, std::string>;  // command, note

// The old display files go: "DEL" and its message, or the silent probe.
void ScriptOldDisplayFiles(const InstallPlan& plan, Script& script) {
  for (std::size_t n = 0; n < plan.steps.size(); ++n) {
    const auto* remove = std::get_if<RemoveDisplay>(&plan.steps[n]);
    if (remove == nullptr) continue;
    if (remove->had_data) {
      script.Step(n, "Deleted old file.", [&] {
        return Words{"DEL " + remove->path, {}};
      });
    } else {
      script.Step(n, {}, [&] {
        return Words{{}, "remove the empty " + remove->path};
      });
    }
  }
}

// The extractions, once for each entry, before the first copy: words
// only.
void ScriptExtractions(const InstallPlan& plan, Script& script) {
  if (!script.words()) return;
  std::set<const std::vector<uint8_t>*> said;
  for (const InstallStep& step : plan.steps) {
    const auto* replace = std::get_if<ReplaceDisplay>(&step);
    if (replace == nullptr) continue;
    const auto* entry = std::get_if<ScreenInArchive>(&replace->source);
    if (entry == nullptr || !said.insert(entry->bytes.get()).second) continue;
    std::string command =
        "PKUNZIP -en " + entry->archive + " " + entry->field + " " + entry->dir;
    script.Add(
        {ScriptLine::Kind::kWords, 0, {}, command, command + " (into memory)"});
  }
}

// Each target's copy and empty file, and the colour reset after each.
void ScriptTargets(const InstallPlan& plan, Script& script) {
  for (int t = 1; t <= plan.targets_filled; ++t) {
    for (std::size_t n = 0; n < plan.steps.size(); ++n) {
      const InstallStep& step = plan.steps[n];
      if (ScreenOf(step) != t) continue;
      if (const auto* replace = std::get_if<ReplaceDisplay>(&step)) {
        script.Step(n, {}, [&] {
          return Words{
              "COPY " + CopiedFrom(replace->source) + " " + replace->path, {}};
        });
      } else {
        const auto& empty = std::get<CreateEmptyDisplay>(step);
        script.Step(n, {}, [&] {
          return Words{{}, "create the empty " + empty.path};
        });
      }
    }
    ScriptLine end;
    end.kind = ScriptLine::Kind::kEndScreen;
    script.Add(std::move(end));
  }
}

// The clean-up of the source directory, then the clear-screen messages,
// each with its display file's check.
void ScriptSourcesAndClearScreens(const InstallPlan& plan, Script& script) {
  for (std::size_t n = 0; n < plan.steps.size(); ++n) {
    if (const auto* remove = std::get_if<RemoveSource>(&plan.steps[n])) {
      script.Step(n, {}, [&] { return Words{"del " + remove->path, {}}; });
    }
  }
  // The clear-screen step says what it does only where it writes a clear
  // line; every display file is still checked for data.
  if (plan.writes_clear_lines) {
    ScriptLine wait;
    wait.message = "One moment please...";
    script.Add(std::move(wait));
  }
  for (std::size_t n = 0; n < plan.steps.size(); ++n) {
    if (const auto* replace = std::get_if<ReplaceDisplay>(&plan.steps[n])) {
      const bool clears =
          replace->rewrite && !replace->rewrite->clear_line.empty();
      script.Add({ScriptLine::Kind::kConfirm,
                  n,
                  clears ? "Adding clear screen to file#" +
                               ConsoleNumber(replace->screen) + "..."
                         : std::string(),
                  {},
                  script.words() ? RewriteNote(*replace) : std::string()});
    }
  }
}

// SIBLINGS=aside: the record and the moves before everything else (`last`
// false), or the record once they are done (`last`).
void ScriptSiblings(const InstallPlan& plan, bool last, Script& script) {
  for (std::size_t n = 0; n < plan.steps.size(); ++n) {
    const InstallStep& step = plan.steps[n];
    if (const auto* record = std::get_if<WriteAsideRecord>(&step)) {
      if (record->after_moves != last) continue;
      script.Step(n, {}, [&] {
        return Words{{},
                     (record->entries.empty()
                          ? "remove the record of the files set aside, "
                          : "write the record of the files set aside, ") +
                         record->path};
      });
    } else if (last) {
      continue;
    } else if (const auto* away = std::get_if<SetAsideSibling>(&step)) {
      script.Step(n, {}, [&] {
        return Words{
            {},
            "set aside " + away->entry.path + " in " + ParentPath(away->aside)};
      });
    } else if (const auto* back = std::get_if<BringBackSibling>(&step)) {
      script.Step(n, {}, [&] {
        return Words{{},
                     "bring back " + back->entry.path + " from " +
                         ParentPath(back->aside)};
      });
    }
  }
}

// The plan's script, with its words or without.
std::vector<ScriptLine> WriteScript(const InstallPlan& plan, bool words) {
  Script script(words);
  // At most a line, an extraction and a confirmation for each step, and
  // the end of each screen and the wait: room for all at once.
  script.Reserve(3 * plan.steps.size() +
                 static_cast<std::size_t>(plan.targets_filled) + 1);
  ScriptSiblings(plan, false, script);
  ScriptOldDisplayFiles(plan, script);
  ScriptExtractions(plan, script);
  ScriptTargets(plan, script);
  ScriptSourcesAndClearScreens(plan, script);
  ScriptSiblings(plan, true, script);
  return script.Take();
}

}  // namespace

std::vector<ScriptLine> PlanScript(const InstallPlan& plan) {
  return WriteScript(plan, true);
}

std::vector<std::string> PlanCommands(const InstallPlan& plan) {
  std::vector<std::string> out;
  for (ScriptLine& line : PlanScript(plan)) {
    if (!line.command.empty()) out.push_back(std::move(line.command));
  }
  return out;
}

std::vector<std::string> PlanLines(const InstallPlan& plan) {
  std::vector<std::string> out;
  for (ScriptLine& line : PlanScript(plan)) {
    if (!line.note.empty()) out.push_back(std::move(line.note));
  }
  return out;
}

namespace {

// A sink that counts what goes through it.
class CountingSink final : public ByteSink {
 public:
  explicit CountingSink(ByteSink& inner) : inner_(inner) {}
  void Write(std::span<const uint8_t> data) override {
    inner_.Write(data);
    count_ += data.size();
  }
  uint64_t count() const { return count_; }

 private:
  ByteSink& inner_;
  uint64_t count_ = 0;
};

// Streams a screen into a display file's temporary, through the rewrite
// when there is one. Returns how many bytes the display file holds.
uint64_t WriteReplacement(const ReplaceDisplay& replace, FileSystem& files,
                          FileReplacement& file) {
  CountingSink out(file);
  std::unique_ptr<ByteSource> source;
  std::string name;
  if (const auto* disk = std::get_if<ScreenOnDisk>(&replace.source)) {
    source = files.OpenSource(disk->path);
    name = disk->path;
  } else {
    const auto& entry = std::get<ScreenInArchive>(replace.source);
    source = std::make_unique<MemorySource>(*entry.bytes);
    name = entry.path;
  }
  if (replace.rewrite) {
    if (!RewriteDisplayFile(*source, out, *replace.rewrite)) {
      throw NoLineError(files.MessagePath(name));
    }
    return out.count();
  }
  std::vector<uint8_t> buffer(kRewriteChunk);
  for (uint64_t at = 0;;) {
    std::size_t got = source->ReadAt(at, buffer);
    if (got == 0) break;
    out.Write(std::span(buffer.data(), got));
    at += got;
  }
  return out.count();
}

// A new display file under its temporary name, and its size.
struct Written {
  std::unique_ptr<FileReplacement> file;
  uint64_t size = 0;
};

// Every new display file written in full under a temporary name, by the
// number of its step, and all of them (with `first`) flushed together.
std::map<std::size_t, Written> WriteDisplayFiles(const InstallPlan& plan,
                                                 FileSystem& files,
                                                 const CommitFirst& first) {
  std::map<std::size_t, Written> written;
  for (std::size_t n = 0; n < plan.steps.size(); ++n) {
    if (const auto* replace = std::get_if<ReplaceDisplay>(&plan.steps[n])) {
      Written out{files.BeginReplace(replace->path)};
      out.size = WriteReplacement(*replace, files, *out.file);
      written[n] = std::move(out);
    }
  }
  if (first.file) first.file->StartFlush();
  for (auto& [n, out] : written) out.file->StartFlush();
  if (first.file) first.file->Flush();
  for (auto& [n, out] : written) out.file->Flush();
  return written;
}

// The moves of SIBLINGS=aside as they are carried out: the files this run
// set aside (put back when the run fails), and the ones that could not come
// back (still in the record written after the moves).
class SiblingMoves {
 public:
  explicit SiblingMoves(FileSystem& files) : files_(files) {}

  void Record(const WriteAsideRecord& step) {
    std::vector<AsideEntry> entries = step.entries;
    if (step.after_moves) {
      entries.insert(entries.end(), stayed_.begin(), stayed_.end());
    }
    if (entries.empty() && step.unread.empty()) {
      files_.Remove(step.path);
      return;
    }
    const std::string text = AsideRecordText(entries, step.unread);
    files_.WriteAtomic(
        step.path,
        std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  }

  // A file that another takes the aside name of meanwhile stays where it
  // is (the record's entry for it is dropped by the next run).
  // A symbolic link is not moved (in .dayvex-aside a relative one would
  // point elsewhere): it stays, and the record's entry is dropped.
  void SetAside(const SetAsideSibling& step) {
    files_.MakeDirectory(ParentPath(step.aside));
    try {
      if (files_.MoveNoReplace(step.entry.path, step.aside)) {
        moved_.push_back(&step);
      }
    } catch (const Error& e) {
      if (e.code() != ErrorCode::kPathFileAccess) throw;
    }
  }

  bool BringBack(const BringBackSibling& step) {
    if (files_.MoveNoReplace(step.aside, step.entry.path)) return true;
    stayed_.push_back(step.entry);
    return false;
  }

  // Unless the plan got through (Keep), what it set aside goes back,
  // newest first, unless a file has taken its name meanwhile. Nothing here
  // may hide the failure.
  ~SiblingMoves() {
    for (auto it = moved_.rbegin(); it != moved_.rend(); ++it) {
      try {
        files_.MoveNoReplace((*it)->aside, (*it)->entry.path);
      } catch (...) {
      }
    }
  }
  SiblingMoves(const SiblingMoves&) = delete;
  SiblingMoves& operator=(const SiblingMoves&) = delete;

  void Keep() { moved_.clear(); }

 private:
  FileSystem& files_;
  std::vector<const SetAsideSibling*> moved_;
  std::vector<AsideEntry> stayed_;
};

}  // namespace

void CarryOutPlan(const InstallPlan& plan, FileSystem& files, Console& console,
                  const CommitFirst& first) {
  std::map<std::size_t, Written> written =
      WriteDisplayFiles(plan, files, first);
  if (first.commit) first.commit();

  auto say = [&](const std::string& message) {
    if (message.empty()) return;
    console.Print(message);
    console.NewLine();
  };
  // What the loop sets aside goes back when it throws.
  SiblingMoves siblings(files);
  // The messages and steps of the script; its words are the preview's.
  for (const ScriptLine& line : WriteScript(plan, false)) {
    say(line.message);
    switch (line.kind) {
      case ScriptLine::Kind::kStep:
        std::visit(
            [&](const auto& step) {
              using Step = std::decay_t<decltype(step)>;
              if constexpr (std::is_same_v<Step, RemoveDisplay>) {
                if (!step.replaced) files.Remove(step.path);
              } else if constexpr (std::is_same_v<Step, ReplaceDisplay>) {
                written.at(line.step).file->Commit();
              } else if constexpr (std::is_same_v<Step, CreateEmptyDisplay>) {
                files.CreateEmpty(step.path);
              } else if constexpr (std::is_same_v<Step, WriteAsideRecord>) {
                siblings.Record(step);
              } else if constexpr (std::is_same_v<Step, SetAsideSibling>) {
                siblings.SetAside(step);
              } else if constexpr (std::is_same_v<Step, BringBackSibling>) {
                if (!siblings.BringBack(step)) {
                  say(step.entry.path + " stays aside in " +
                      ParentPath(step.aside) +
                      ": a file of that name has appeared since");
                }
              } else {
                // An extracted screen was never written to the source dir.
                if (step.on_disk) files.Remove(step.path);
              }
            },
            plan.steps[line.step]);
        break;
      case ScriptLine::Kind::kEndScreen:
        console.SetColor(Color::kWhite, Color::kBlack);
        break;
      case ScriptLine::Kind::kConfirm:
        // A display file that its copy left empty (an empty archive entry
        // copied as it is) is caught here: its size was counted as it was
        // written, and the rename that put it in place keeps it whole.
        if (written.at(line.step).size == 0) {
          throw Error(
              ErrorCode::kTargetFilesMissing,
              files.MessagePath(
                  std::get<ReplaceDisplay>(plan.steps[line.step]).path) +
                  ": the display file would hold no data");
        }
        break;
      case ScriptLine::Kind::kWords:  // decoded while the plan was made
      case ScriptLine::Kind::kMessage:
        break;
    }
  }
  siblings.Keep();
}

}  // namespace dayvex
