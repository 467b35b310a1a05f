// What callers see of each target, and the files set aside for it.
#include "swap/siblings.h"

#include <algorithm>
#include <map>
#include <utility>

#include "base/error.h"
#include "platform/dos_name.h"

namespace dayvex {
namespace {

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool Contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

void AddOnce(std::vector<std::string>& list, const std::string& item) {
  if (!Contains(list, item)) list.push_back(item);
}

// Names looked up as BoardPath does, the board folder being known.
struct BoardLookup {
  FileSystem& files;
  const std::string& folder;
  std::optional<std::string> operator()(std::string_view name) const {
    try {
      return BoardRelativePath(folder,
                               WithoutDotComponents(files.Resolve(name)));
    } catch (const Error&) {
      return std::nullopt;
    }
  }
};

bool IsRegular(FileSystem& files, const std::string& path) {
  try {
    return files.Stat(path).regular();
  } catch (const Error&) {
    return false;
  }
}

LookupFolder Folder(const std::string& path, bool menu_set = false,
                    bool mods = false) {
  LookupFolder folder;
  folder.path = path;
  folder.menu_set = menu_set;
  folder.mods = mods;
  return folder;
}

// The folders a package looks in for one group of callers.
struct FolderGroup {
  std::string label;  // "menu set wwiv"; empty when there is one group
  std::vector<LookupFolder> folders;
};

// The components of a path, and a path of components.
std::vector<std::string> Components(const std::string& path) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at <= path.size()) {
    const std::size_t slash = std::min(path.find('/', at), path.size());
    out.push_back(path.substr(at, slash - at));
    at = slash + 1;
  }
  return out;
}

std::string Joined(const std::vector<std::string>& parts, std::size_t from,
                   std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) {
    if (i > from || (!out.empty() && out.back() != '/')) out += "/";
    out += parts[i];
  }
  return out;
}

// WWIV: the target folder is gfiles/ or a menu set's menus/<set>/gfiles/;
// the callers of each menu set look in its gfiles first, then in gfiles/.
std::vector<FolderGroup> WwivGroups(const BoardLookup& look,
                                    const std::string& dir) {
  FileSystem& files = look.files;
  const std::string parent = ParentPath(dir);
  const std::string menus = ParentPath(parent);
  if (EqualsIgnoringCase(BaseName(dir), "gfiles") && parent != "." &&
      EqualsIgnoringCase(BaseName(menus), "menus")) {
    LookupFolder set = Folder(dir, true);
    std::optional<std::string> gfiles =
        look(JoinPath(ParentPath(menus), "gfiles"));
    FolderGroup group{"menu set " + BaseName(parent), {set}};
    if (gfiles && files.IsDirectory(*gfiles)) {
      group.folders.push_back(Folder(*gfiles));
    }
    return {group};
  }
  std::vector<FolderGroup> groups;
  if (EqualsIgnoringCase(BaseName(dir), "gfiles")) {
    if (std::optional<std::string> sets = look(JoinPath(parent, "menus"))) {
      for (const std::string& name : files.List(*sets)) {
        std::optional<std::string> g =
            look(JoinPath(JoinPath(*sets, name), "gfiles"));
        if (!g || !files.IsDirectory(*g)) continue;
        groups.push_back({"menu set " + name, {Folder(*g, true), Folder(dir)}});
      }
    }
  }
  if (groups.empty()) groups.push_back({"", {Folder(dir)}});
  return groups;
}

// Synchronet: mods/text/... takes the place of text/... one file at a time.
std::vector<FolderGroup> SynchronetGroups(const BoardLookup& look,
                                          const std::string& dir) {
  FileSystem& files = look.files;
  const std::vector<std::string> parts = Components(dir);
  for (std::size_t i = parts.size(); i-- > 0;) {
    if (!EqualsIgnoringCase(parts[i], "text")) continue;
    const std::string rest = Joined(parts, i + 1, parts.size());
    if (i > 0 && EqualsIgnoringCase(parts[i - 1], "mods")) {
      const std::string root = Joined(parts, 0, i - 1);
      const std::string text_dir = JoinPath(root, "text");
      std::optional<std::string> text =
          look(rest.empty() ? text_dir : JoinPath(text_dir, rest));
      FolderGroup group{"", {Folder(dir, false, true)}};
      if (text && files.IsDirectory(*text)) {
        group.folders.push_back(Folder(*text));
      }
      return {group};
    }
    const std::string root = Joined(parts, 0, i);
    const std::string mods_text = JoinPath(JoinPath(root, "mods"), "text");
    std::optional<std::string> mods =
        look(rest.empty() ? mods_text : JoinPath(mods_text, rest));
    if (mods && files.IsDirectory(*mods)) {
      return {{"", {Folder(*mods, false, true), Folder(dir)}}};
    }
    break;
  }
  return {{"", {Folder(dir)}}};
}

std::vector<FolderGroup> Groups(BoardPackage package, const BoardLookup& look,
                                const std::string& dir) {
  switch (package) {
    case BoardPackage::kWwiv:
      return WwivGroups(look, dir);
    case BoardPackage::kSynchronet:
      return SynchronetGroups(look, dir);
    default:
      return {{"", {Folder(dir)}}};
  }
}

// True when the name starts with `stem` (in any case: every name any
// package's lookup takes does).
bool Wanted(const std::string& name, const std::string& stem) {
  return name.size() >= stem.size() &&
         EqualsIgnoringCase(std::string_view(name).substr(0, stem.size()),
                            stem);
}

// A change as the folder it is made in and the name it is made to.
struct NamedChange {
  std::string folder;
  std::string name;
  FolderChange::Kind kind;
};

std::vector<NamedChange> NamedChanges(
    const std::vector<FolderChange>& changes) {
  std::vector<NamedChange> out;
  out.reserve(changes.size());
  for (const FolderChange& change : changes) {
    out.push_back(
        {ParentPath(change.path), BaseName(change.path), change.kind});
  }
  return out;
}

// The names in the folders that the sights of one plan read, each folder
// listed once: nothing on disk changes while a plan is made.
class FolderNames {
 public:
  explicit FolderNames(FileSystem& files) : files_(files) {}
  FileSystem& files() const { return files_; }
  const std::vector<std::string>& Of(const std::string& folder) {
    auto [it, added] = names_.try_emplace(folder);
    if (added) it->second = files_.List(folder);
    return it->second;
  }

 private:
  FileSystem& files_;
  std::map<std::string, std::vector<std::string>> names_;
};

// The folder's files whose names start with `stem`, as they lie now, but
// for the names that `changes` change: those take their state from the
// change (ChangeFolder), so the file as it lies now is not looked at.
void ListFolder(FolderNames& names, LookupFolder& folder,
                const std::string& stem,
                const std::vector<NamedChange>& changes) {
  auto changed = [&](const std::string& name) {
    return std::any_of(
        changes.begin(), changes.end(), [&](const NamedChange& change) {
          return change.folder == folder.path && change.name == name;
        });
  };
  for (const std::string& name : names.Of(folder.path)) {
    if (!Wanted(name, stem) || changed(name)) continue;
    try {
      const FileInfo info = names.files().Stat(JoinPath(folder.path, name));
      if (info.regular()) folder.files.push_back({name, info.size == 0});
    } catch (const Error&) {
    }
  }
}

// A folder that ListFolder filled, as the changes (those it was listed
// with, and any more) leave it, its files in name order.
void ChangeFolder(LookupFolder& folder, const std::string& stem,
                  const std::vector<NamedChange>& changes) {
  for (const NamedChange& change : changes) {
    if (change.folder != folder.path) continue;
    const std::string& name = change.name;
    std::erase_if(folder.files,
                  [&](const LookupFile& f) { return f.name == name; });
    if (change.kind != FolderChange::Kind::kGone && Wanted(name, stem)) {
      folder.files.push_back({name, change.kind == FolderChange::Kind::kEmpty});
    }
  }
  std::sort(
      folder.files.begin(), folder.files.end(),
      [](const LookupFile& a, const LookupFile& b) { return a.name < b.name; });
}

std::string ShownPath(const std::vector<std::string>& folders,
                      const ShownFile& f) {
  return JoinPath(folders[f.folder], f.name);
}

// The display files the plan installs for target `t`, as the board check
// found them.
std::vector<std::string> InstalledBy(const InstallPlan& plan, std::size_t t) {
  std::vector<std::string> out;
  const int screen = static_cast<int>(t + 1);
  for (const InstallStep& step : plan.steps) {
    const std::string* path = nullptr;
    if (const auto* r = std::get_if<ReplaceDisplay>(&step)) {
      if (r->screen == screen) path = &r->board_path;
    } else if (const auto* c = std::get_if<CreateEmptyDisplay>(&step)) {
      if (c->screen == screen) path = &c->board_path;
    }
    if (path && !path->empty()) AddOnce(out, *path);
  }
  return out;
}

// Target `t`'s display files, as the board check found them.
TargetDisplays DisplaysOf(const CheckedBoard& board, std::size_t t) {
  return {board.Display(t, false).board_path,
          board.Display(t, true).board_path};
}

std::string Bbs(const Settings& settings) {
  return "BBS=" + std::string(PackageName(settings.profile.package));
}

}  // namespace

std::string BoardRelativePath(const std::string& folder, std::string path) {
  if (folder != "." && path.size() > folder.size() + 1 &&
      path.compare(0, folder.size(), folder) == 0 &&
      path[folder.size()] == '/') {
    path.erase(0, folder.size() + 1);
  }
  return path;
}

std::optional<std::string> BoardPath(FileSystem& files, std::string_view name) {
  try {
    std::string path = WithoutDotComponents(files.Resolve(name));
    return BoardRelativePath(ParentPath(files.Resolve("x")), std::move(path));
  } catch (const Error&) {
    return std::nullopt;
  }
}

std::string AsidePath(const std::string& path) {
  return JoinPath(JoinPath(ParentPath(path), kAsideFolderName), BaseName(path));
}

std::string AsideRecordText(const std::vector<AsideEntry>& entries,
                            const std::vector<std::string>& unread) {
  std::string out =
      "; dayvex: files set aside in .dayvex-aside while a holiday screen "
      "shows: target, then the file's own place\n";
  for (const AsideEntry& e : entries) {
    out += std::to_string(e.target) + "\t" + e.path + "\n";
  }
  for (const std::string& line : unread) out += line + "\n";
  return out;
}

std::vector<AsideEntry> ParseAsideRecord(std::string_view text,
                                         std::vector<std::string>* unread,
                                         std::vector<int>* unread_numbers) {
  std::vector<AsideEntry> out;
  for (int number = 1; !text.empty(); ++number) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == ';') continue;
    const std::size_t tab = line.find('\t');
    if (tab != 1 || line[0] < '1' || line[0] > '9' || tab + 1 == line.size()) {
      // Kept, so that a line the sysop wrote is never lost.
      if (unread) unread->emplace_back(line);
      if (unread_numbers) unread_numbers->push_back(number);
      continue;
    }
    out.push_back({line[0] - '0', std::string(line.substr(tab + 1))});
  }
  return out;
}

std::vector<AsideEntry> ReadAsideRecord(FileSystem& files,
                                        std::vector<std::string>* unread,
                                        std::vector<int>* unread_numbers) {
  if (!files.Exists(kAsideRecordName)) return {};
  const std::vector<uint8_t> bytes = files.ReadAll(kAsideRecordName);
  return ParseAsideRecord(
      std::string_view(reinterpret_cast<const char*>(bytes.data()),
                       bytes.size()),
      unread, unread_numbers);
}

std::vector<std::string> AsideRecordWarnings(
    FileSystem& files, const std::vector<int>& unread_numbers) {
  std::vector<std::string> out;
  for (int number : unread_numbers) {
    out.push_back(files.MessagePath(kAsideRecordName) + ": line " +
                  std::to_string(number) +
                  " is not a target number, a tab and a file's place: it "
                  "stays in the record, unread");
  }
  return out;
}

std::vector<FolderChange> PlanChanges(const InstallPlan& plan) {
  std::vector<FolderChange> out;
  auto add = [&](const std::string& path, FolderChange::Kind kind) {
    if (!path.empty()) out.push_back({path, kind});
  };
  for (const InstallStep& step : plan.steps) {
    if (const auto* r = std::get_if<RemoveDisplay>(&step)) {
      if (!r->replaced) add(r->board_path, FolderChange::Kind::kGone);
    } else if (const auto* p = std::get_if<ReplaceDisplay>(&step)) {
      add(p->board_path, FolderChange::Kind::kData);
    } else if (const auto* c = std::get_if<CreateEmptyDisplay>(&step)) {
      add(c->board_path, FolderChange::Kind::kEmpty);
    } else if (const auto* a = std::get_if<SetAsideSibling>(&step)) {
      out.push_back({a->entry.path, FolderChange::Kind::kGone});
    } else if (const auto* b = std::get_if<BringBackSibling>(&step)) {
      out.push_back({b->entry.path, FolderChange::Kind::kData});
    }
  }
  return out;
}

std::string CallerSight::Shown() const {
  auto name = [&](const ShownFile& f) {
    return ShownPath(folders, f) + (f.empty ? " (empty)" : "");
  };
  std::string list;
  for (const ShownFile& f : result.files) {
    list += (list.empty() ? "" : ", ") + name(f);
  }
  switch (result.kind) {
    case LookupResult::Kind::kNone:
      return "nothing";
    case LookupResult::Kind::kFile:
      return name(result.files[0]);
    case LookupResult::Kind::kRandom:
      return "one of " + list + " at random";
    case LookupResult::Kind::kSequence:
      return list + " one after the other";
  }
  return list;
}

std::vector<std::string> TargetSight::Hiding() const {
  std::vector<std::string> out;
  for (const CallerSight& caller : callers) {
    for (const std::string& path : caller.hiding) AddOnce(out, path);
  }
  for (const std::string& path : uncovered) AddOnce(out, path);
  return out;
}

namespace {

// What callers see of a target: the folders its package looks in, read
// once as they lie now, and how each look sees them.
class TargetLooks {
 public:
  TargetLooks(const Settings& settings, FolderNames& names,
              const std::string& folder, std::size_t target,
              const TargetDisplays& displays,
              const std::vector<std::string>& installed,
              const std::vector<NamedChange>& changes)
      : settings_(settings), target_(target), installed_(installed) {
    // The name the package asks for: the display file's own, up to its dot.
    const std::string base =
        BaseName(installed.empty() ? displays.ansi : installed[0]);
    stem_ = base.substr(0, base.find('.'));
    if (stem_.empty()) return;
    // The ASCII display file, for the callers without ANSI it is meant for.
    if (Contains(installed, displays.ascii)) ascii_display_ = displays.ascii;
    groups_ =
        Groups(settings.profile.package, BoardLookup{names.files(), folder},
               ParentPath(displays.ansi));
    for (FolderGroup& group : groups_) {
      for (LookupFolder& f : group.folders) {
        ListFolder(names, f, stem_, changes);
      }
    }
  }

  // True when, once `changes` are made, the folders hold no file the
  // package could show but those the target gets today: then nothing can
  // hide its screen, whichever file each caller is shown.
  bool HoldsOnlyInstalled(const std::vector<NamedChange>& changes) const {
    for (const FolderGroup& group : groups_) {
      for (LookupFolder folder : group.folders) {
        ChangeFolder(folder, stem_, changes);
        for (const LookupFile& f : folder.files) {
          if (!Contains(installed_, JoinPath(folder.path, f.name))) {
            return false;
          }
        }
      }
    }
    return true;
  }

  // What callers see once `changes` are made: those the folders were read
  // with, and any more.
  TargetSight See(const std::vector<NamedChange>& changes) const {
    TargetSight sight{target_, settings_.targets[target_], installed_, {}, {}};
    if (stem_.empty()) return sight;
    struct Kind {
      const char* who;
      CallerTerminal terminal;
    };
    static constexpr Kind kKinds[] = {
        {"ANSI callers", {true, false, 80}},
        {"callers without ANSI", {false, false, 80}},
        {"UTF-8 callers", {true, true, 80}},  // ENiGMA's alone
    };
    const std::size_t kinds =
        settings_.profile.package == BoardPackage::kEnigma ? 3 : 2;
    sight.callers.reserve(groups_.size() * kinds);
    for (const FolderGroup& group : groups_) {
      // One query for the group's callers, its folders as the changes
      // leave them.
      LookupQuery query{settings_.profile.package,
                        stem_,
                        group.folders,
                        {},
                        settings_.ANSI,
                        settings_.ASCII};
      std::vector<std::string> folders;
      folders.reserve(query.folders.size());
      for (LookupFolder& folder : query.folders) {
        ChangeFolder(folder, stem_, changes);
        folders.push_back(folder.path);
      }
      for (std::size_t k = 0; k < kinds; ++k) {
        query.terminal = kKinds[k].terminal;
        sight.callers.push_back(
            See(query, group.label, folders, kKinds[k].who));
      }
    }
    return sight;
  }

 private:
  CallerSight See(const LookupQuery& query, const std::string& label,
                  const std::vector<std::string>& folders,
                  const char* who) const {
    CallerSight caller;
    caller.who = std::string(who) + (label.empty() ? "" : " of " + label) +
                 " at 80 columns";
    caller.result = LookUpDisplayFile(query);
    if (!installed_.empty()) {
      caller.meant = !query.terminal.ansi && ascii_display_ ? *ascii_display_
                                                            : installed_[0];
    }
    caller.folders = folders;
    std::vector<std::string> shown;
    for (const ShownFile& f : caller.result.files) {
      shown.push_back(ShownPath(folders, f));
    }
    const bool today = std::any_of(
        shown.begin(), shown.end(),
        [&](const std::string& p) { return Contains(installed_, p); });
    if (!installed_.empty() &&
        !(today && caller.result.kind == LookupResult::Kind::kSequence)) {
      for (const std::string& p : shown) {
        if (!Contains(installed_, p)) AddOnce(caller.hiding, p);
      }
    }
    return caller;
  }

  const Settings& settings_;
  std::size_t target_;
  const std::vector<std::string>& installed_;
  std::string stem_;
  std::optional<std::string> ascii_display_;
  std::vector<FolderGroup> groups_;  // their folders as they lie now
};

// SeeTarget, the folders' names read through `names`. With `callers`
// false, only what hides today's screen is worked out: a target whose
// folders hold nothing else gets no callers' sights.
TargetSight SeeTargetIn(const Settings& settings, FolderNames& names,
                        const std::string& folder, std::size_t target,
                        const TargetDisplays& displays,
                        const std::vector<std::string>& installed,
                        const std::vector<NamedChange>& changes,
                        bool callers = true) {
  const TargetLooks looks(settings, names, folder, target, displays, installed,
                          changes);
  if (!callers && looks.HoldsOnlyInstalled(changes)) {
    return TargetSight{target, settings.targets[target], installed, {}, {}};
  }
  TargetSight sight = looks.See(changes);
  // Looked at again without the files that hide it, until no new one
  // shows: every file that stands between the callers and today's screen.
  std::vector<NamedChange> without = changes;
  std::vector<std::string> named = sight.Hiding();
  for (std::size_t done = 0; done < named.size() && named.size() < 100;) {
    for (; done < named.size(); ++done) {
      without.push_back({ParentPath(named[done]), BaseName(named[done]),
                         FolderChange::Kind::kGone});
    }
    for (const std::string& path : looks.See(without).Hiding()) {
      if (!Contains(named, path)) {
        named.push_back(path);
        sight.uncovered.push_back(path);
      }
    }
  }
  return sight;
}

}  // namespace

TargetSight SeeTarget(const Settings& settings, FileSystem& files,
                      const std::string& folder, std::size_t target,
                      const TargetDisplays& displays,
                      const std::vector<std::string>& installed,
                      const std::vector<FolderChange>& changes) {
  FolderNames names(files);
  return SeeTargetIn(settings, names, folder, target, displays, installed,
                     NamedChanges(changes));
}

TargetSight SeeTarget(const Settings& settings, FileSystem& files,
                      std::size_t target,
                      const std::vector<std::string>& installed,
                      const std::vector<FolderChange>& changes) {
  std::string folder;
  try {
    folder = ParentPath(files.Resolve("x"));
  } catch (const Error&) {
    return TargetSight{target, settings.targets[target], installed, {}, {}};
  }
  const BoardLookup look{files, folder};
  const std::optional<std::string> ansi =
      look(DisplayFile(settings, target, settings.ANSI));
  if (!ansi) {
    return TargetSight{target, settings.targets[target], installed, {}, {}};
  }
  const std::optional<std::string> ascii = look(DisplayFile(
      settings, target,
      settings.profile.DisplayExtension(true, settings.ANSI, settings.ASCII)));
  return SeeTarget(settings, files, folder, target,
                   {*ansi, ascii.value_or(std::string())}, installed, changes);
}

namespace {

std::vector<TargetSight> SeeTargetsOf(const CheckedBoard& board,
                                      const InstallPlan& plan, bool callers) {
  const Settings& settings = board.settings();
  const std::vector<NamedChange> changes = NamedChanges(PlanChanges(plan));
  FolderNames names(board.files());
  std::vector<TargetSight> out;
  for (std::size_t t = 0; t < settings.targets.size(); ++t) {
    if (settings.targets[t].empty()) continue;
    out.push_back(SeeTargetIn(settings, names, board.folder(), t,
                              DisplaysOf(board, t), InstalledBy(plan, t),
                              changes, callers));
  }
  return out;
}

}  // namespace

std::vector<TargetSight> SeeTargets(const CheckedBoard& board,
                                    const InstallPlan& plan) {
  return SeeTargetsOf(board, plan, /*callers=*/true);
}

std::vector<TargetSight> SeeWhatHides(const CheckedBoard& board,
                                      const InstallPlan& plan) {
  return SeeTargetsOf(board, plan, /*callers=*/false);
}

std::vector<std::string> SightLines(const Settings& settings,
                                    const TargetSight& sight) {
  std::vector<std::string> out;
  AddCallerLines(sight, out);
  AddHiddenLines(settings, sight, out);
  return out;
}

void AddCallerLines(const TargetSight& sight, std::vector<std::string>& out) {
  for (const CallerSight& caller : sight.callers) {
    out.push_back(sight.name + ": " + caller.who + " see " + caller.Shown());
  }
}

void AddHiddenLines(const Settings& settings, const TargetSight& sight,
                    std::vector<std::string>& out) {
  const std::string today =
      sight.installed.empty() ? std::string() : sight.installed[0];
  for (const std::string& path : sight.Hiding()) {
    // Named with the display file of the first callers it hides it from.
    std::string meant = today;
    for (const CallerSight& caller : sight.callers) {
      if (Contains(caller.hiding, path) && !caller.meant.empty()) {
        meant = caller.meant;
        break;
      }
    }
    out.push_back(sight.name + ": hidden by " + path + " (" + Bbs(settings) +
                  " shows it instead of " + meant + ")");
  }
}

std::vector<bool> HolidayTargets(const Selection& selection,
                                 std::size_t targets) {
  std::vector<bool> out(targets, false);
  if (selection.choice != Choice::kHoliday) return out;
  for (std::size_t t = 0; t < targets; ++t) {
    out[t] = t < selection.screens.size() && selection.screens[t].off == 0;
  }
  return out;
}

namespace {

// The siblings of the aside record still aside: those that stay there (their
// target shows a holiday today, or a file of their name has appeared since,
// which is warned of) and those that go back.
struct RecordedSiblings {
  std::vector<AsideEntry> keep;
  std::vector<BringBackSibling> back;
};

// True when target (counted from 1) shows a holiday today and the profile
// sets hiding siblings aside.
bool SetsAsideFor(const Settings& settings, const std::vector<bool>& holiday,
                  int target) {
  return settings.profile.siblings == SiblingsMode::kAside && target >= 1 &&
         static_cast<std::size_t>(target) <= holiday.size() &&
         holiday[static_cast<std::size_t>(target - 1)];
}

RecordedSiblings SortRecordedSiblings(const Settings& settings,
                                      FileSystem& files,
                                      const std::vector<bool>& holiday,
                                      const std::vector<AsideEntry>& record,
                                      std::vector<std::string>& warnings) {
  RecordedSiblings sorted;
  for (const AsideEntry& entry : record) {
    const std::string aside = AsidePath(entry.path);
    if (!IsRegular(files, aside)) continue;  // never moved, or taken away
    if (SetsAsideFor(settings, holiday, entry.target)) {
      sorted.keep.push_back(entry);
    } else if (files.Exists(entry.path)) {
      warnings.push_back(entry.path + " stays aside in " + ParentPath(aside) +
                         ": a file of that name has appeared since");
      sorted.keep.push_back(entry);
    } else {
      sorted.back.push_back({entry, aside});
    }
  }
  return sorted;
}

// Every target's display files, as they are and as the plan installs them:
// they stay where they are, whatever hides whom. The board check found all
// but an ASCII one that the package does not read (WWIV reads .MSG).
std::vector<std::string> DisplayFiles(const CheckedBoard& board,
                                      const InstallPlan& plan) {
  const Settings& settings = board.settings();
  const BoardLookup look{board.files(), board.folder()};
  std::vector<std::string> displays;
  for (std::size_t t = 0; t < settings.targets.size(); ++t) {
    displays.push_back(board.Display(t, false).board_path);
    const CheckedDisplay& ascii = board.Display(t, true);
    const std::string name = DisplayFile(settings, t, settings.ASCII);
    if (ascii.name == name) {
      displays.push_back(ascii.board_path);
    } else if (auto p = look(name)) {
      displays.push_back(*p);
    }
    for (const std::string& p : InstalledBy(plan, t)) {
      displays.push_back(p);
    }
  }
  return displays;
}

// The files that hide a holiday target's screen once the plan and the
// siblings going back are carried out, to be set aside; a file that cannot
// go aside is warned of instead.
std::vector<SetAsideSibling> SiblingsToSetAside(
    const CheckedBoard& board, const std::vector<bool>& holiday,
    const InstallPlan& plan, const RecordedSiblings& recorded,
    std::vector<std::string>& warnings) {
  const Settings& settings = board.settings();
  FileSystem& files = board.files();
  std::vector<SetAsideSibling> away;
  const std::vector<std::string> displays = DisplayFiles(board, plan);
  std::vector<FolderChange> changes = PlanChanges(plan);
  for (const BringBackSibling& b : recorded.back) {
    changes.push_back({b.entry.path, FolderChange::Kind::kData});
  }
  std::vector<std::string> taken;
  for (const AsideEntry& e : recorded.keep) taken.push_back(e.path);
  FolderNames names(files);
  for (std::size_t t = 0; t < settings.targets.size(); ++t) {
    if (settings.targets[t].empty() ||
        !SetsAsideFor(settings, holiday, static_cast<int>(t + 1))) {
      continue;
    }
    // A file set aside may uncover the next (a menu set's random
    // welcome.0 over a width variant): looked at again until none is new.
    for (bool more = true; more;) {
      more = false;
      const TargetSight sight =
          SeeTargetIn(settings, names, board.folder(), t, DisplaysOf(board, t),
                      InstalledBy(plan, t), NamedChanges(changes));
      for (const std::string& path : sight.Hiding()) {
        if (Contains(taken, path)) continue;
        taken.push_back(path);
        const std::string why = sight.name + ": " + path +
                                " hides today's screen but is not set "
                                "aside: ";
        if (Contains(displays, path)) {
          warnings.push_back(why + "it is a target's display file");
        } else if (board.NamesScreen(BaseName(path))) {
          warnings.push_back(why + "the database names a screen of that name");
        } else if (path.find_first_of("\\:") != std::string::npos) {
          warnings.push_back(why + "its name holds \\ or :");
        } else if (files.Exists(AsidePath(path))) {
          warnings.push_back(why + ParentPath(AsidePath(path)) +
                             " holds a file of that name");
        } else {
          away.push_back({{static_cast<int>(t + 1), path}, AsidePath(path)});
          changes.push_back({path, FolderChange::Kind::kGone});
          more = true;
        }
      }
    }
  }
  return away;
}

// The moves before the plan's own steps (the record first, naming every
// sibling that is aside or on its way), and the record as it ends after
// them.
void AddSiblingMoves(InstallPlan& plan, const std::vector<AsideEntry>& record,
                     const std::vector<std::string>& unread,
                     RecordedSiblings& recorded,
                     std::vector<SetAsideSibling>& away) {
  std::vector<AsideEntry> after = recorded.keep;
  for (const SetAsideSibling& a : away) after.push_back(a.entry);
  if (recorded.back.empty() && away.empty()) {
    if (after != record) {
      plan.steps.push_back(
          WriteAsideRecord{kAsideRecordName, after, true, unread});
    }
    return;
  }
  std::vector<AsideEntry> first = after;
  for (const BringBackSibling& b : recorded.back) first.push_back(b.entry);
  std::vector<InstallStep> moves = {
      WriteAsideRecord{kAsideRecordName, first, false, unread}};
  for (SetAsideSibling& a : away) moves.push_back(std::move(a));
  for (BringBackSibling& b : recorded.back) moves.push_back(std::move(b));
  plan.steps.insert(plan.steps.begin(), std::make_move_iterator(moves.begin()),
                    std::make_move_iterator(moves.end()));
  if (after != first) {
    plan.steps.push_back(
        WriteAsideRecord{kAsideRecordName, after, true, unread});
  }
}

}  // namespace

void PlanSiblings(const CheckedBoard& board, const std::vector<bool>& holiday,
                  InstallPlan& plan, std::vector<std::string>& warnings) {
  const Settings& settings = board.settings();
  std::vector<std::string> unread;
  std::vector<int> numbers;
  // The board check looked for the record already.
  const std::vector<AsideEntry> record =
      board.aside_record_missing()
          ? std::vector<AsideEntry>()
          : ReadAsideRecord(board.files(), &unread, &numbers);
  for (std::string& text : AsideRecordWarnings(board.files(), numbers)) {
    warnings.push_back(std::move(text));
  }
  RecordedSiblings recorded =
      SortRecordedSiblings(settings, board.files(), holiday, record, warnings);
  std::vector<SetAsideSibling> away;
  if (settings.profile.siblings == SiblingsMode::kAside) {
    away = SiblingsToSetAside(board, holiday, plan, recorded, warnings);
  }
  AddSiblingMoves(plan, record, unread, recorded, away);
}

std::vector<std::string> AsideLines(const Settings& settings,
                                    FileSystem& files) {
  std::vector<std::string> out;
  std::vector<AsideEntry> record;
  try {
    record = ReadAsideRecord(files);
  } catch (const Error& e) {
    return {std::string(kAsideRecordName) +
            " (the record of the files set aside) cannot be read: " + e.what()};
  }
  for (const AsideEntry& e : record) {
    const std::string aside = AsidePath(e.path);
    const std::size_t t = static_cast<std::size_t>(e.target - 1);
    const std::string name =
        t < settings.targets.size() ? " (" + settings.targets[t] + ")" : "";
    if (IsRegular(files, aside)) {
      out.push_back(e.path + " is set aside in " + ParentPath(aside) +
                    " for target " + std::to_string(e.target) + name +
                    ": the first run on which it shows no holiday brings it "
                    "back");
    } else {
      out.push_back(e.path + " is in " + kAsideRecordName + " but not in " +
                    ParentPath(aside) +
                    ": the next run drops it from the "
                    "record");
    }
  }
  return out;
}

}  // namespace dayvex
