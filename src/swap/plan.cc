// Building, checking and carrying out the installation plan.
#include "swap/plan.h"

#include <algorithm>
#include <set>

#include "formats/zip/zip_reader.h"
#include "platform/dos_name.h"
#include "swap/display_rewrite.h"

namespace dayvex {
namespace {

std::string SourceFile(const Settings& settings, std::string_view screen) {
  return settings.SOURCEPATH + std::string(screen);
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
  return settings.TARGETPATH + settings.TargetNames[target] +
         std::string(extension);
}

std::string InstallStep::Command() const {
  switch (kind) {
    case StepKind::kDeleteDisplay:
      return "DEL " + path;
    case StepKind::kExtract:
      return "PKUNZIP -en " + source + " " + entry + " " + dir;
    case StepKind::kCopy:
      return "COPY " + source + " " + path;
    case StepKind::kDeleteSource:
      return "del " + path;
    default:
      return {};
  }
}

std::string InstallStep::Description() const {
  switch (kind) {
    case StepKind::kDropEmptyDisplay:
      return "remove the empty " + path;
    case StepKind::kCreateEmpty:
      return "create the empty " + path;
    case StepKind::kAddClearScreen:
      if (!rewrite) return path + " stays as copied";
      if (rewrite->clear_line.empty()) {
        return "lines of " + path + " end in CR LF";
      }
      if (rewrite->first_line == FirstLineMode::kReplace) {
        return "first line of " + path + " becomes " + rewrite->clear_line;
      }
      return rewrite->clear_line + " goes above the first line of " + path;
    case StepKind::kEndScreen:
    case StepKind::kBeginClearScreen:
      return {};
    default:
      return Command();
  }
}

std::vector<std::string> InstallPlan::Commands() const {
  std::vector<std::string> out;
  for (const InstallStep& step : steps) {
    std::string command = step.Command();
    if (!command.empty()) out.push_back(std::move(command));
  }
  return out;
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
  if (!files_.HasData(name)) throw Error(ErrorCode::kArchiveMissing);
  archive_ = std::make_unique<Archive>();
  archive_->source = files_.OpenSource(name);
  archive_->reader =
      zip::ArchiveReader::Open(*archive_->source, &archive_->why);
}

ScreenVerdict BoardReader::Judge(std::string_view screen_file) {
  ScreenVerdict verdict;
  if (!IsSafeScreenFile(screen_file)) {
    verdict.error = ErrorCode::kSourceScreenMissing;
    verdict.why = "the screen file \"" +
                  std::string(StripTrailingBlanks(screen_file)) + "\" " +
                  std::string(kUnsafeScreenFileReason);
    return verdict;
  }
  if (files_.HasData(SourceFile(settings_, screen_file))) {
    verdict.place = ScreenVerdict::Place::kSource;
  } else if (!settings_.ARCHIVE.empty()) {
    RequireArchive();
    const std::string bare(StripTrailingBlanks(screen_file));
    std::string why = archive_->why;
    std::optional<std::vector<uint8_t>> entry;
    if (archive_->decoded.count(bare)) {
      verdict.place = ScreenVerdict::Place::kArchive;
    } else if (archive_->reader &&
               (entry = archive_->reader->Extract(bare, &why))) {
      verdict.place = ScreenVerdict::Place::kArchive;
      archive_->decoded.emplace(bare, std::move(*entry));
    } else {
      verdict.why =
          files_.Resolve(settings_.SOURCEPATH + settings_.ARCHIVE) + ": " + why;
    }
  }
  if (verdict.place == ScreenVerdict::Place::kNowhere) {
    verdict.error = ErrorCode::kSourceScreenMissing;
    return verdict;
  }
  if (VariantOf(screen_file, settings_) == Variant::kNone) {
    verdict.error = ErrorCode::kNothingCopied;
  }
  return verdict;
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
    throw Error(ErrorCode::kSourceScreenMissing, std::string(screen_file));
  }
  return std::move(*content);
}

namespace {

// What the plan builder knows of a display file before the run.
void PlanOldDisplayFile(const std::string& path, FileSystem& files,
                        std::vector<InstallStep>& steps) {
  FileInfo info = files.Stat(path);
  if (info.kind == FileInfo::Kind::kMissing) return;
  if (!info.regular()) {
    throw Error(ErrorCode::kPathFileAccess,
                files.Resolve(path) + (info.kind == FileInfo::Kind::kDirectory
                                           ? ": is a directory"
                                           : ": not a regular file"));
  }
  if (!info.owner_writable) {
    throw Error(ErrorCode::kPermissionDenied,
                files.Resolve(path) +
                    ": the file is read-only; dayvex does not replace it");
  }
  steps.emplace_back(
      info.size > 0 ? StepKind::kDeleteDisplay : StepKind::kDropEmptyDisplay,
      path);
}

// A name as the file system resolves it, and the file it is (when it
// exists), so that names can be compared as files.
struct FileIdentity {
  std::string path;
  bool exists = false;
  uint64_t device = 0, inode = 0;
};

FileIdentity IdentityOf(FileSystem& files, const std::string& name) {
  FileIdentity id{files.Resolve(name)};
  try {
    FileInfo info = files.Stat(name);
    id.exists = info.kind != FileInfo::Kind::kMissing;
    id.device = info.device;
    id.inode = info.inode;
  } catch (const Error&) {
  }
  return id;
}

// True when the two are one file: the same resolved path, or both existing
// with the same device and inode (links, "..", a drive letter).
bool SameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.path == b.path ||
         (a.exists && b.exists && a.device == b.device && a.inode == b.inode);
}

bool LeavesDirectory(std::string_view text) {
  return text.find_first_of("\\/:") != std::string_view::npos ||
         text.find("..") != std::string_view::npos;
}

}  // namespace

std::vector<Error> BoardSettingsProblems(
    const Settings& settings, FileSystem& files,
    const std::vector<ScreenEntry>& screens) {
  std::vector<Error> problems;
  if (!settings.has_source_path) {
    problems.emplace_back(ErrorCode::kPathKeyMissing, "SOURCEPATH=");
  }
  if (!settings.has_target_path) {
    problems.emplace_back(ErrorCode::kPathKeyMissing, "TARGETPATH=");
  }
  if (!problems.empty()) return problems;

  const std::size_t targets = static_cast<std::size_t>(
      std::clamp(settings.TargetCount, 0, kMaxTargets));
  auto unsafe = [&](const std::string& file, const std::string& why) {
    problems.emplace_back(ErrorCode::kDisplayFileUnsafe, file, why);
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
  for (std::size_t t = 0; t < targets; ++t) {
    if (settings.TargetNames[t].empty()) {
      unsafe(DisplayFile(settings, t, settings.ANSI),
             "target name " + std::to_string(t + 1) +
                 " is empty once cut at its first dot");
    }
  }
  if (!problems.empty()) return problems;

  // The files no display file may be, each looked up once.
  struct Named {
    FileIdentity id;
    std::string what;
  };
  std::vector<Named> kept;
  auto keep = [&](const std::string& name, std::string what) {
    kept.push_back({IdentityOf(files, name), std::move(what)});
  };
  keep(kConfigFileName, "DAYVEX.INI");
  keep("DAYVEX.DAT", "DAYVEX.DAT");
  keep("DAYVEX.LCK", "the lock file");
  if (!settings.ARCHIVE.empty()) {
    keep(settings.SOURCEPATH + settings.ARCHIVE, "the archive");
  }
  for (const ScreenEntry& screen : screens) {
    if (!IsSafeScreenFile(screen.screenFile)) continue;
    const std::string bare(StripTrailingBlanks(screen.screenFile));
    keep(settings.SOURCEPATH + bare, "the screen " + bare);
  }
  struct Display {
    std::string name;
    FileIdentity id;
    std::size_t target;
  };
  std::vector<Display> displays;
  for (std::size_t t = 0; t < targets; ++t) {
    for (const std::string* ext : {&settings.ANSI, &settings.ASCII}) {
      const std::string name = DisplayFile(settings, t, *ext);
      Display display{name, IdentityOf(files, name), t};
      for (const Named& file : kept) {
        if (SameFile(display.id, file.id)) unsafe(name, "it is " + file.what);
      }
      for (const Display& other : displays) {
        if (other.target != t && SameFile(display.id, other.id)) {
          unsafe(name, "target names " + std::to_string(other.target + 1) +
                           " and " + std::to_string(t + 1) +
                           " name the same display file");
        }
      }
      displays.push_back(std::move(display));
    }
  }
  return problems;
}

void CheckBoardSettings(const Settings& settings, FileSystem& files,
                        const std::vector<ScreenEntry>& screens) {
  std::vector<Error> problems = BoardSettingsProblems(settings, files, screens);
  if (!problems.empty()) throw problems.front();
}

InstallPlan PlanInstallation(const Settings& settings,
                             const std::vector<ScreenEntry>& screens,
                             FileSystem& files) {
  CheckBoardSettings(settings, files, screens);
  return PlanCheckedInstallation(settings, screens, files);
}

InstallPlan PlanCheckedInstallation(const Settings& settings,
                                    const std::vector<ScreenEntry>& screens,
                                    FileSystem& files) {
  InstallPlan plan;
  std::vector<InstallStep>& steps = plan.steps;
  BoardReader board(settings, files);
  const bool archive = !settings.ARCHIVE.empty();
  const std::size_t targets = static_cast<std::size_t>(
      std::clamp(settings.TargetCount, 0, kMaxTargets));
  const std::size_t count = std::min(screens.size(), targets);

  // Everything that can stop the run is found before the first step: the
  // settings (checked already), the archive, then each screen that is on,
  // in order.
  if (archive) board.RequireArchive();
  for (std::size_t i = 0; i < count; ++i) {
    if (screens[i].off != 0) continue;
    const ScreenVerdict verdict = board.Judge(screens[i].screenFile);
    if (verdict.error) {
      const bool missing = *verdict.error == ErrorCode::kSourceScreenMissing;
      throw Error(*verdict.error, missing ? screens[i].screenFile : "",
                  missing ? verdict.why : "");
    }
  }

  // Old display files of every target in use.
  for (std::size_t t = 0; t < targets; ++t) {
    PlanOldDisplayFile(DisplayFile(settings, t, settings.ANSI), files, steps);
    PlanOldDisplayFile(DisplayFile(settings, t, settings.ASCII), files, steps);
  }

  // Which screens are in the source directory as the steps go: on disk
  // before the run, put there by an extraction, or deleted by the clean-up.
  enum class Where { kDisk, kExtracted, kGone };
  std::map<std::string, Where> where;
  auto place_of = [&](const ScreenEntry& screen) -> std::optional<Where> {
    const std::string bare(StripTrailingBlanks(screen.screenFile));
    if (!IsSafeScreenFile(bare)) return std::nullopt;
    const std::string key = ToUpperAscii(bare);
    if (auto it = where.find(key); it != where.end()) {
      if (it->second == Where::kGone) return std::nullopt;
      return it->second;
    }
    if (!files.HasData(SourceFile(settings, screen.screenFile))) {
      return std::nullopt;
    }
    where[key] = Where::kDisk;
    return Where::kDisk;
  };
  auto key_of = [](const ScreenEntry& screen) {
    return ToUpperAscii(std::string(StripTrailingBlanks(screen.screenFile)));
  };

  if (archive) {
    for (std::size_t i = 0; i < count; ++i) {
      const ScreenEntry& screen = screens[i];
      if (screen.off != 0 || place_of(screen)) continue;
      InstallStep step(StepKind::kExtract,
                       SourceFile(settings, screen.screenFile),
                       settings.SOURCEPATH + settings.ARCHIVE,
                       screen.screenFile, settings.SOURCEPATH);
      steps.push_back(std::move(step));
      where[key_of(screen)] = Where::kExtracted;
      plan.extracted[key_of(screen)] = board.TakeEntry(screen.screenFile);
    }
  }

  for (std::size_t i = 0; i < count; ++i) {
    const ScreenEntry& screen = screens[i];
    const int number = static_cast<int>(i + 1);
    if (screen.off == 0) {
      InstallStep copy(StepKind::kCopy, "",
                       SourceFile(settings, screen.screenFile), key_of(screen));
      copy.screen = number;
      copy.from_archive = place_of(screen) == Where::kExtracted;
      const bool ascii =
          VariantOf(screen.screenFile, settings) == Variant::kAscii;
      copy.path =
          DisplayFile(settings, i, ascii ? settings.ASCII : settings.ANSI);
      steps.push_back(std::move(copy));
      if (!ascii && settings.profile.ascii_twin) {
        // The board expects both versions; an ANSI screen gets an empty
        // ASCII display file beside it.
        steps.emplace_back(StepKind::kCreateEmpty,
                           DisplayFile(settings, i, settings.ASCII));
        steps.back().screen = number;
      }
    }
    steps.emplace_back(StepKind::kEndScreen);
    steps.back().screen = number;
  }

  if (archive) {
    // Every one of today's screens leaves the source directory, also one
    // that was there before the run.
    for (std::size_t i = 0; i < count; ++i) {
      const ScreenEntry& screen = screens[i];
      std::optional<Where> place = place_of(screen);
      if (!place) continue;
      InstallStep step(StepKind::kDeleteSource,
                       SourceFile(settings, screen.screenFile));
      step.screen = static_cast<int>(i + 1);
      step.from_archive = *place == Where::kExtracted;
      steps.push_back(std::move(step));
      where[key_of(screen)] = Where::kGone;
    }
  }

  steps.emplace_back(StepKind::kBeginClearScreen);
  for (std::size_t i = 0; i < count; ++i) {
    const ScreenEntry& screen = screens[i];
    if (screen.off != 0) continue;
    InstallStep step(StepKind::kAddClearScreen);
    step.screen = static_cast<int>(i + 1);
    const bool ascii =
        VariantOf(screen.screenFile, settings) == Variant::kAscii;
    step.path =
        DisplayFile(settings, i, ascii ? settings.ASCII : settings.ANSI);
    if (settings.profile.rewrites()) {
      step.rewrite = settings.profile.OptionsFor(ascii);
    }
    steps.push_back(std::move(step));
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

std::vector<std::string> PlanLines(const InstallPlan& plan) {
  std::vector<std::string> lines;
  for (const InstallStep& step : plan.steps) {
    std::string line = step.Description();
    if (step.kind == StepKind::kExtract) line += " (into memory)";
    if (!line.empty()) lines.push_back(std::move(line));
  }
  return lines;
}

namespace {

// Writes every new display file in full under a temporary name, keyed by
// its step.
void WriteDisplayFiles(
    const InstallPlan& plan, FileSystem& files,
    const std::map<std::string, const InstallStep*>& rewrites,
    std::map<std::size_t, std::unique_ptr<FileReplacement>>& written) {
  for (std::size_t n = 0; n < plan.steps.size(); ++n) {
    const InstallStep& step = plan.steps[n];
    if (step.kind != StepKind::kCopy) continue;
    // A screen streams from its file into the display file's temporary,
    // rewritten on the way; an extracted one comes from memory.
    std::unique_ptr<ByteSource> source;
    if (step.from_archive) {
      source = std::make_unique<MemorySource>(plan.extracted.at(step.entry));
    } else {
      source = files.OpenSource(step.source);
    }
    std::unique_ptr<FileReplacement> out = files.BeginReplace(step.path);
    auto rewrite = rewrites.find(step.path);
    if (rewrite != rewrites.end() && rewrite->second->rewrite) {
      if (!RewriteDisplayFile(*source, *out, *rewrite->second->rewrite)) {
        throw Error(ErrorCode::kInputPastEnd,
                    files.Resolve(step.source) + ": input past end of file");
      }
    } else {
      std::vector<uint8_t> buffer(kRewriteChunk);
      for (uint64_t at = 0;;) {
        std::size_t got = source->ReadAt(at, buffer);
        if (got == 0) break;
        out->Write(std::span(buffer.data(), got));
        at += got;
      }
    }
    written[n] = std::move(out);
  }
}

}  // namespace

void CarryOutPlan(const InstallPlan& plan, FileSystem& files, Console& console,
                  const CommitFirst& first) {
  // The clear-screen code each display file gets, and which names a later
  // step puts a new file under (those are replaced, not deleted first, so
  // that the new file keeps the old one's permissions and the name is never
  // empty in between).
  std::map<std::string, const InstallStep*> rewrites;
  std::set<std::string> replaced;
  for (const InstallStep& step : plan.steps) {
    if (step.kind == StepKind::kAddClearScreen) rewrites[step.path] = &step;
    if (step.kind == StepKind::kCopy || step.kind == StepKind::kCreateEmpty) {
      replaced.insert(files.Resolve(step.path));
    }
  }
  // Every new display file is written in full first.
  std::map<std::size_t, std::unique_ptr<FileReplacement>> written;
  WriteDisplayFiles(plan, files, rewrites, written);
  // All of them go to the disk together, before any name changes.
  if (first.file) first.file->StartFlush();
  for (auto& [n, out] : written) out->StartFlush();
  if (first.file) first.file->Flush();
  for (auto& [n, out] : written) out->Flush();
  if (first.commit) first.commit();

  for (std::size_t n = 0; n < plan.steps.size(); ++n) {
    const InstallStep& step = plan.steps[n];
    switch (step.kind) {
      case StepKind::kDeleteDisplay:
        console.Print("Deleted old file.");
        console.NewLine();
        if (!replaced.count(files.Resolve(step.path))) files.Remove(step.path);
        break;
      case StepKind::kDropEmptyDisplay:
        if (!replaced.count(files.Resolve(step.path))) files.Remove(step.path);
        break;
      case StepKind::kExtract:
        break;  // decoded while the plan was checked
      case StepKind::kCopy:
        written.at(n)->Commit();
        break;
      case StepKind::kCreateEmpty:
        files.CreateEmpty(step.path);
        break;
      case StepKind::kEndScreen:
        console.SetColor(Color::kWhite, Color::kBlack);
        break;
      case StepKind::kDeleteSource:
        // An extracted screen was never written to the source directory.
        if (!step.from_archive) files.Remove(step.path);
        break;
      case StepKind::kBeginClearScreen:
        console.Print("One moment please...");
        console.NewLine();
        break;
      case StepKind::kAddClearScreen:
        console.Print("Adding clear screen to file#");
        console.PrintNumber(step.screen);
        console.Print("...");
        console.NewLine();
        // A display file that its copy did not leave is caught here.
        if (!files.HasData(step.path)) {
          throw Error(ErrorCode::kTargetFilesMissing);
        }
        break;
    }
  }
}

}  // namespace dayvex
