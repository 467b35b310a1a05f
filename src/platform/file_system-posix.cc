// FileSystem on POSIX: name resolution by directory scans, atomic replace.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "base/error.h"
#include "platform/dos_name.h"
#include "platform/file_source.h"
#include "platform/file_system.h"

namespace dayvex {
namespace {

int64_t MtimeNs(const struct stat& st) {
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 +
         st.st_mtim.tv_nsec;
}

// How a directory is opened to read its names (as opendir opens it).
constexpr int kDirectoryFlags = O_RDONLY | O_NONBLOCK | O_DIRECTORY | O_CLOEXEC;

// The name a directory's listing is kept under: "dir/." is "dir", so that
// the board folder given as "." and as its full path is read once.
std::string_view ListingKey(std::string_view dir) {
  while (dir.size() > 2 && dir.ends_with("/.")) dir.remove_suffix(2);
  if (dir == "/.") return "/";
  if (dir.empty()) return ".";
  return dir;
}

// The directory of a Linux path, as ParentPath gives it.
std::string_view ParentOf(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Owns a file descriptor.
class FdCloser {
 public:
  explicit FdCloser(int fd) : fd_(fd) {}
  ~FdCloser() {
    if (fd_ >= 0) close(fd_);
  }
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;
  int get() const { return fd_; }
  void reset(int fd) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

}  // namespace

FileSystemSettings FileSystemSettingsFromEnvironment() {
  // One pass over the environment in place of a getenv per variable; as
  // getenv would, the first entry of a name is the one that counts.
  FileSystemSettings settings;
  constexpr std::string_view kDrive = "DAYVEX_DRIVE_";
  constexpr std::string_view kNameCase = "DAYVEX_NAMECASE=";
  uint32_t drives_seen = 0;
  bool name_case_seen = false;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    if (!text.starts_with("DAYVEX_")) continue;
    if (text.size() > kDrive.size() + 1 && text.starts_with(kDrive) &&
        text[kDrive.size()] >= 'A' && text[kDrive.size()] <= 'Z' &&
        text[kDrive.size() + 1] == '=') {
      const char letter = text[kDrive.size()];
      const uint32_t bit = 1u << (letter - 'A');
      if ((drives_seen & bit) != 0) continue;
      drives_seen |= bit;
      const std::string_view value = text.substr(kDrive.size() + 2);
      if (!value.empty()) settings.drives[letter] = std::string(value);
    } else if (!name_case_seen && text.starts_with(kNameCase)) {
      name_case_seen = true;
      settings.keep_name_case =
          EqualsIgnoringCase(text.substr(kNameCase.size()), "keep");
    }
  }
  return settings;
}

bool FileSystem::HasData(std::string_view dos_name, FileInfo* seen) {
  const FileInfo info = Stat(dos_name);
  if (seen != nullptr) *seen = info;
  if (info.kind == FileInfo::Kind::kMissing) return false;
  if (!info.regular()) {
    throw Error(ErrorCode::kPathFileAccess,
                Resolve(dos_name) + (info.kind == FileInfo::Kind::kDirectory
                                         ? ": is a directory"
                                         : ": not a regular file"));
  }
  return info.size > 0;
}

bool FileSystem::Exists(std::string_view dos_name) {
  try {
    return Stat(dos_name).kind != FileInfo::Kind::kMissing;
  } catch (const Error&) {
    return false;
  }
}

bool FileSystem::IsDirectory(std::string_view dos_name) {
  try {
    return Stat(dos_name).kind == FileInfo::Kind::kDirectory;
  } catch (const Error&) {
    return false;
  }
}

void FileSystem::WriteAtomic(std::string_view dos_name,
                             std::span<const uint8_t> data, bool follow_link) {
  std::unique_ptr<FileReplacement> out = BeginReplace(dos_name, follow_link);
  out->Write(data);
  out->Commit();
}

PosixFileSystem::PosixFileSystem(FileSystemSettings settings)
    : settings_(std::move(settings)) {}

const PosixFileSystem::Listing* PosixFileSystem::ListingOf(
    std::string_view dir, const DirStat* dir_seen) const {
  SettleChangedDirectories();
  const std::string_view where = ListingKey(dir);
  return CurrentListing(where, listings_.find(where), dir_seen);
}

const PosixFileSystem::Listing* PosixFileSystem::CurrentListing(
    std::string_view where, Listings::iterator known,
    const DirStat* dir_seen) const {
  std::string key;
  FdCloser dir_fd(-1);
  struct stat dir_st;
  DirStat now;
  if (dir_seen != nullptr && ListingKey(dir_seen->dir) == where) {
    now = *dir_seen;
  } else if (known != listings_.end()) {
    if (stat(known->first.c_str(), &dir_st) != 0) return nullptr;
    now = {where, MtimeNs(dir_st), static_cast<uint64_t>(dir_st.st_dev),
           static_cast<uint64_t>(dir_st.st_ino)};
  } else {
    // A directory not read before is opened at once: the stat of what was
    // opened is the one its names are read after.
    key = where;
    dir_fd.reset(open(key.c_str(), kDirectoryFlags));
    if (dir_fd.get() < 0 || fstat(dir_fd.get(), &dir_st) != 0) return nullptr;
    now = {where, MtimeNs(dir_st), static_cast<uint64_t>(dir_st.st_dev),
           static_cast<uint64_t>(dir_st.st_ino)};
  }
  // A folder replaced by another of the same time is read afresh too.
  if (known != listings_.end() && known->second.mtime_ns == now.mtime_ns &&
      known->second.device == now.device && known->second.inode == now.inode) {
    return &known->second;
  }
  if (key.empty()) key = where;
  if (dir_fd.get() < 0) {
    dir_fd.reset(open(key.c_str(), kDirectoryFlags));
    if (dir_fd.get() < 0) return nullptr;
  }
  Listing fresh{now.mtime_ns, now.device, now.inode, {}, {}};
  // The names go one after another into one buffer, each ended by a NUL
  // (which no name holds); the views into it are made once it is whole.
  fresh.text.reserve(256);
  alignas(struct dirent64) char buffer[32768];
  for (;;) {
    const ssize_t got = getdents64(dir_fd.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return nullptr;
    if (got == 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
      const std::size_t size = std::strlen(entry->d_name);
      fresh.text.insert(fresh.text.end(), entry->d_name,
                        entry->d_name + size + 1);
      at += entry->d_reclen;
    }
  }
  for (std::size_t at = 0; at < fresh.text.size();) {
    const std::string_view name(fresh.text.data() + at);
    fresh.names.push_back(name);
    at += name.size() + 1;
  }
  std::sort(fresh.names.begin(), fresh.names.end());
  if (known != listings_.end()) {
    known->second = std::move(fresh);
    return &known->second;
  }
  return &listings_.emplace(std::move(key), std::move(fresh)).first->second;
}

void PosixFileSystem::ForgetListingOf(std::string_view path) {
  // Within one tick of the clock a change may leave the modification time
  // as it was, so a directory this program changes is read again. It is
  // found by its identity: the same directory may be known under two names.
  const std::string_view parent = ListingKey(ParentOf(path));
  if (auto known = listings_.find(parent); known != listings_.end()) {
    const uint64_t device = known->second.device;
    const uint64_t inode = known->second.inode;
    listings_.erase(known);
    ForgetListingsOf(device, inode);
    return;
  }
  // Its listing under another name is looked for when a listing is next
  // used: a run that reads no directory after its changes (the carrying
  // out, after the plan) never has to.
  if (listings_.empty()) return;
  if (std::find(changed_dirs_.begin(), changed_dirs_.end(), parent) ==
      changed_dirs_.end()) {
    changed_dirs_.emplace_back(parent);
  }
}

void PosixFileSystem::ForgetListingsOf(uint64_t device, uint64_t inode) const {
  std::erase_if(listings_, [&](const auto& entry) {
    return entry.second.device == device && entry.second.inode == inode;
  });
}

void PosixFileSystem::SettleChangedDirectoriesNow() const {
  for (const std::string& dir : changed_dirs_) {
    struct stat dir_st;
    if (stat(dir.c_str(), &dir_st) != 0) {
      listings_.clear();
      break;
    }
    ForgetListingsOf(static_cast<uint64_t>(dir_st.st_dev),
                     static_cast<uint64_t>(dir_st.st_ino));
  }
  changed_dirs_.clear();
}

struct PosixFileSystem::ResolveCheck {
  /// An lstat of the whole path was made on the way (the check of a name
  /// resolved before, or the look-up of its last component): this one.
  bool have_lstat = false;
  struct stat lstat_st;  // read only when have_lstat
  /// Given by the caller: the stat of the directory of a name resolved
  /// before as missing, made just now.
  bool have_parent_st = false;
  struct stat parent_st;  // read only when have_parent_st
  /// Some component is missing (the name is one yet to be made).
  bool missing = false;
  /// The last component is missing, and the directory it was looked up in
  /// was just now seen to be there.
  bool parent_seen = false;
  /// The last component is missing from that directory's names, read or
  /// seen current just now: no look-up of the name itself would find it.
  bool listed_missing = false;
};

PosixFileSystem::DirStat PosixFileSystem::SeenDirectory(
    std::string_view dir, const ResolveCheck& check) {
  if (!check.have_lstat || S_ISLNK(check.lstat_st.st_mode)) return {};
  return {dir, MtimeNs(check.lstat_st),
          static_cast<uint64_t>(check.lstat_st.st_dev),
          static_cast<uint64_t>(check.lstat_st.st_ino)};
}

bool PosixFileSystem::StillListedMissing(const Resolved& r, uint64_t device,
                                         uint64_t inode) const {
  // The names it was missing from are still the directory's own: this
  // program changed nothing there since (each change forgets them), and
  // the directory's identity stands.
  if (!r.listed) return false;
  SettleChangedDirectories();
  const auto known = listings_.find(ListingKey(r.parent));
  return known != listings_.end() &&
         known->second.mtime_ns == r.parent_mtime_ns &&
         known->second.device == device && known->second.inode == inode;
}

bool PosixFileSystem::MatchInDirectory(std::string_view dir, std::string& path,
                                       std::size_t name_at,
                                       int64_t* dir_mtime_ns,
                                       ResolveCheck* seen,
                                       const DirStat* dir_seen) const {
  SettleChangedDirectories();
  const std::string_view where = ListingKey(dir);
  const std::string_view name = std::string_view(path).substr(name_at);
  // A name that a directory read before did not hold (DOS names in capitals
  // against small-letter files, a missing file) is looked up in its names
  // once one stat shows them current, without a failing look-up of the
  // name itself. Every change this program makes to a directory forgets
  // its names, so a file it made is never missed.
  const auto known = listings_.find(where);
  const bool known_without_it =
      known != listings_.end() &&
      !std::binary_search(known->second.names.begin(),
                          known->second.names.end(), name);
  const int64_t known_mtime_ns = known_without_it ? known->second.mtime_ns : 0;
  if (!known_without_it) {
    struct stat st;
    if (lstat(path.c_str(), &st) == 0) {
      if (seen != nullptr) {
        seen->have_lstat = true;
        seen->lstat_st = st;
      }
      return true;
    }
  }
  const Listing* listing = CurrentListing(where, known, dir_seen);
  if (listing == nullptr) return false;
  if (dir_mtime_ns != nullptr) *dir_mtime_ns = listing->mtime_ns;
  // A listing read again (its time moved) may hold the name by now.
  if (known_without_it && listing->mtime_ns != known_mtime_ns &&
      std::binary_search(listing->names.begin(), listing->names.end(), name)) {
    return true;  // made since the directory was read
  }
  for (const std::string_view candidate : listing->names) {
    if (candidate.size() == name.size() &&
        EqualsIgnoringCase(candidate, name)) {
      std::copy(candidate.begin(), candidate.end(), path.begin() + name_at);
      return true;
    }
  }
  return false;
}

std::string PosixFileSystem::Resolve(std::string_view dos_name) const {
  return ResolveChecked(dos_name, nullptr);
}

std::string PosixFileSystem::ResolveChecked(std::string_view dos_name,
                                            ResolveCheck* check) const {
  CheckDosName(dos_name);
  // Trailing blanks never change what a name means (the database pads its
  // screen names with them): the cache holds each name once.
  const std::string_view key = StripTrailingBlanks(dos_name);
  // The directory of a name resolved before as missing, when its stat shows
  // it changed: the look-up below starts from that stat.
  std::string stale_parent;
  DirStat parent_now;
  const DirStat* dir_seen = nullptr;
  if (auto hit = resolved_.find(key); hit != resolved_.end()) {
    Resolved& r = hit->second;
    struct stat st;
    if (r.exists) {
      if (lstat(r.path.c_str(), &st) == 0) {
        if (check != nullptr) {
          check->have_lstat = true;
          check->lstat_st = st;
        }
        return r.path;
      }
    } else if (check != nullptr && check->have_parent_st
                   ? (st = check->parent_st, true)
                   : stat(r.parent.c_str(), &st) == 0) {
      if (MtimeNs(st) == r.parent_mtime_ns) {
        if (check != nullptr) check->missing = true;
        return r.path;
      }
      stale_parent = std::move(r.parent);
      parent_now = {stale_parent, MtimeNs(st), static_cast<uint64_t>(st.st_dev),
                    static_cast<uint64_t>(st.st_ino)};
      dir_seen = &parent_now;
    }
    resolved_.erase(hit);
  }
  int64_t parent_mtime_ns = -1;  // as read before the last look-up
  // The lstat that found the last component looked up, and how long the
  // path it was made on is.
  ResolveCheck last;
  std::size_t last_size = 0;
  auto match = [&](std::string& path, std::size_t dir_size,
                   std::size_t name_at) {
    parent_mtime_ns = -1;
    last.have_lstat = false;
    const std::string_view dir =
        dir_size == 0 ? std::string_view(".")
                      : std::string_view(path).substr(0, dir_size);
    const bool found =
        MatchInDirectory(dir, path, name_at, &parent_mtime_ns,
                         check != nullptr ? &last : nullptr, dir_seen);
    if (last.have_lstat) last_size = path.size();
    return found;
  };
  // A name whose directory part was resolved before to a directory still
  // there (one lstat, which also stands for the stat its names are checked
  // against) is looked up in that directory alone: the walk from the
  // start would only find that directory again.
  DirStat known_dir;
  DosNameResolution name;
  if (!ResolveInKnownDirectory(key, &known_dir, &dir_seen, match, name)) {
    name = ResolveDosName(dos_name, settings_, match);
  }
  std::string& path = name.path;
  // That lstat is the one of the whole name unless "." or ".." follow it.
  if (check != nullptr && name.missing == 0 && last.have_lstat &&
      last_size == path.size()) {
    check->have_lstat = true;
    check->lstat_st = last.lstat_st;
  }
  if (check != nullptr) check->missing = name.missing > 0;
  if (name.missing == 0) {
    resolved_.insert_or_assign(std::string(key), Resolved{path, true, {}, 0});
  } else if (name.missing == 1) {
    // A directory whose listing was read is there; another one is looked at.
    const bool listed = parent_mtime_ns != -1;
    bool parent_seen = listed;
    std::string parent(name.parent());
    struct stat st;
    if (parent_mtime_ns == -1 && stat(parent.c_str(), &st) == 0) {
      parent_mtime_ns = MtimeNs(st);
      parent_seen = S_ISDIR(st.st_mode);
    }
    if (check != nullptr) {
      check->parent_seen = parent_seen;
      check->listed_missing = listed;
    }
    if (parent_mtime_ns != -1) {
      resolved_.insert_or_assign(
          std::string(key),
          Resolved{path, false, std::move(parent), parent_mtime_ns, listed});
    }
  }
  return std::move(path);
}

bool PosixFileSystem::ResolveInKnownDirectory(std::string_view key,
                                              DirStat* dir_now,
                                              const DirStat** dir_seen,
                                              DosComponentMatch match,
                                              DosNameResolution& out) const {
  if (*dir_seen != nullptr) return false;
  const std::size_t cut = key.find_last_of("\\/");
  if (cut == std::string_view::npos || cut + 1 == key.size()) return false;
  const std::string_view component = key.substr(cut + 1);
  // The directory part as it was resolved, with its separator or without.
  auto known = resolved_.find(key.substr(0, cut + 1));
  if (known == resolved_.end() || !known->second.exists) {
    std::size_t end = cut;
    while (end > 0 && (key[end - 1] == '\\' || key[end - 1] == '/')) --end;
    if (end == 0) return false;
    known = resolved_.find(key.substr(0, end));
    if (known == resolved_.end() || !known->second.exists) return false;
  }
  std::string& path = out.path;
  path = known->second.path;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return false;  // walked as any other
  const bool dot = component == "." || component == "..";
  if (!S_ISDIR(st.st_mode) && !(dot || S_ISLNK(st.st_mode))) return false;
  // The component joined as ResolveDosName joins it.
  if (path == ".") path.clear();
  out.parent_size = path.size();
  if (!path.empty() && path.back() != '/') path.push_back('/');
  const std::size_t name_at = path.size();
  path.append(component);
  if (dot) return true;  // not looked up, as in the walk
  if (S_ISDIR(st.st_mode)) {
    *dir_now = {std::string_view(path).substr(0, out.parent_size), MtimeNs(st),
                static_cast<uint64_t>(st.st_dev),
                static_cast<uint64_t>(st.st_ino)};
    if (out.parent_size == 0) dir_now->dir = ".";
    *dir_seen = dir_now;
  }
  const bool found = match(path, out.parent_size, name_at);
  *dir_seen = nullptr;
  if (!found) {
    out.missing = 1;
    if (!settings_.keep_name_case) {
      for (std::size_t i = name_at; i < path.size(); ++i) {
        if (path[i] >= 'A' && path[i] <= 'Z') {
          path[i] = static_cast<char>(path[i] - 'A' + 'a');
        }
      }
    }
  }
  return true;
}

uid_t PosixFileSystem::EffectiveUser() const {
  if (!euid_) euid_ = geteuid();
  return *euid_;
}

std::string PosixFileSystem::ResolveToCreate(std::string_view dos_name) {
  ResolveCheck check;
  std::string path = ResolveChecked(dos_name, &check);
  if (check.missing) ForgetListingOf(path);
  return path;
}

std::string PosixFileSystem::MessagePath(std::string_view dos_name) {
  // A name resolved before to a file that is still there is shown as it
  // resolved: one stat shows both.
  const std::string_view key = StripTrailingBlanks(dos_name);
  if (auto hit = resolved_.find(key);
      hit != resolved_.end() && hit->second.exists) {
    struct stat st;
    if (stat(hit->second.path.c_str(), &st) == 0) return hit->second.path;
  }
  return FileSystem::MessagePath(dos_name);
}

namespace {

FileInfo InfoOf(const struct stat& st) {
  FileInfo info;
  info.kind = S_ISREG(st.st_mode)   ? FileInfo::Kind::kRegular
              : S_ISDIR(st.st_mode) ? FileInfo::Kind::kDirectory
                                    : FileInfo::Kind::kOther;
  info.size = static_cast<uint64_t>(st.st_size);
  info.owner_writable = (st.st_mode & S_IWUSR) != 0;
  info.device = st.st_dev;
  info.inode = st.st_ino;
  info.mtime_ns = MtimeNs(st);
  return info;
}

}  // namespace

FileInfo PosixFileSystem::Stat(std::string_view dos_name) {
  struct stat st;
  ResolveCheck check;
  // A name resolved before to an existing file is still right when the
  // file is there: the stat itself is the check. One resolved to a missing
  // file is right while its directory is unchanged, and that check shows
  // the directory is there.
  if (auto hit = resolved_.find(StripTrailingBlanks(dos_name));
      hit != resolved_.end()) {
    const Resolved& r = hit->second;
    if (r.exists) {
      if (stat(r.path.c_str(), &st) == 0) return InfoOf(st);
    } else if (stat(r.parent.c_str(), &check.parent_st) == 0) {
      if (MtimeNs(check.parent_st) == r.parent_mtime_ns &&
          S_ISDIR(check.parent_st.st_mode)) {
        if (StillListedMissing(r, static_cast<uint64_t>(check.parent_st.st_dev),
                               static_cast<uint64_t>(check.parent_st.st_ino))) {
          return FileInfo{};
        }
        if (stat(r.path.c_str(), &st) == 0) return InfoOf(st);
        if (errno == ENOENT) return FileInfo{};
      }
      check.have_parent_st = true;  // the look-up below starts from it
    }
  }
  std::string path = ResolveChecked(dos_name, &check);
  // What the look-up found is what a stat would show, but for a link; a
  // name just seen missing from its directory's current names is missing.
  if (check.have_lstat && !S_ISLNK(check.lstat_st.st_mode)) {
    return InfoOf(check.lstat_st);
  }
  if (check.listed_missing) return FileInfo{};
  FileInfo info;
  if (stat(path.c_str(), &st) != 0) {
    int err = errno;
    if (err != ENOENT) ThrowSystemError(err, path);
    // The look-up has just read the directory the name is missing from.
    if (check.parent_seen) return info;
    std::string parent = ParentPath(path);
    struct stat dir_st;
    if (stat(parent.c_str(), &dir_st) != 0) {
      throw Error(ErrorCode::kPathNotFound,
                  parent + ": " + std::strerror(errno));
    }
    if (!S_ISDIR(dir_st.st_mode)) {
      throw Error(ErrorCode::kPathNotFound, parent + ": not a directory");
    }
    return info;  // missing (or a dangling link)
  }
  return InfoOf(st);
}

namespace {

// The temporary file of an atomic replace: removed unless committed.
class PosixReplacement final : public FileReplacement {
 public:
  PosixReplacement(std::string path, std::string temp, int fd,
                   PosixFileSystem* files,
                   void (*renamed)(PosixFileSystem&, std::string_view))
      : path_(std::move(path)),
        temp_(std::move(temp)),
        fd_(fd),
        files_(files),
        renamed_(renamed) {}
  ~PosixReplacement() override {
    if (!committed_) unlink(temp_.c_str());
  }

  void Write(std::span<const uint8_t> data) override {
    std::size_t written = 0;
    while (written < data.size()) {
      ssize_t n =
          write(fd_.get(), data.data() + written, data.size() - written);
      if (n < 0) {
        if (errno == EINTR) continue;
        ThrowSystemError(errno, path_ + ": cannot replace it");
      }
      written += static_cast<std::size_t>(n);
    }
  }

  void StartFlush() override {
    (void)sync_file_range(fd_.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
  }

  void Flush() override {
    if (flushed_) return;
    // A failed flush is final: the kernel may report a lost write only
    // once, and a second fsync that succeeds proves nothing.
    if (flush_error_ == 0 && fsync(fd_.get()) != 0) flush_error_ = errno;
    if (flush_error_ != 0)
      ThrowSystemError(flush_error_, path_ + ": cannot replace it");
    flushed_ = true;
  }

  void Commit() override {
    // The data is on disk before the rename, so after a crash the name holds
    // the old file or the complete new one. The directory itself is not
    // flushed: that would only make the new name durable sooner, at the cost
    // of a second flush for every file written.
    Flush();
    if (close(fd_.release()) != 0)
      ThrowSystemError(errno, path_ + ": cannot replace it");
    const int renamed = rename(temp_.c_str(), path_.c_str());
    const int error = errno;
    renamed_(*files_, path_);
    if (renamed != 0) ThrowSystemError(error, path_ + ": cannot replace it");
    committed_ = true;
  }

 private:
  std::string path_;
  std::string temp_;
  FdCloser fd_;
  // Told when the directory changed.
  PosixFileSystem* files_;
  void (*renamed_)(PosixFileSystem&, std::string_view path);
  bool flushed_ = false;
  int flush_error_ = 0;
  bool committed_ = false;
};

// The file a link finally points at, for a replace that follows links.
std::string FollowLinks(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    char target[PATH_MAX];
    ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    if (n < 0) return path;
    target[n] = '\0';
    if (target[0] == '/') {
      path = target;
    } else {
      path = JoinPath(ParentPath(path), target);
    }
  }
  return path;
}

// The mode a temporary is made with, before TakeOverMode: the permissions
// of the file it replaces, but for group permissions beyond those of all
// others (the new file may start in another group, whose members must not
// open it before it is in its own), or 0666 less the umask when there was
// none.
mode_t TemporaryMode(const struct stat* old) {
  if (old == nullptr) return 0666;
  mode_t mode = old->st_mode & 0777;
  if (((mode >> 3) & 07 & ~mode) != 0) mode &= ~static_cast<mode_t>(070);
  return mode;
}

// Makes the temporary of a replace: `temp` ends in six characters that are
// replaced by letters and digits until the name is one not yet taken.
// Returns the descriptor, open for reading and writing, or -1 with errno.
int OpenTemporary(std::string& temp, mode_t mode) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  // The clock and where the stack lies (which differs from run to run)
  // make the first name; each name taken makes the next (splitmix64).
  uint64_t state = static_cast<uint64_t>(now.tv_sec) * 1000000007u ^
                   static_cast<uint64_t>(now.tv_nsec) ^
                   reinterpret_cast<uintptr_t>(&now);
  const std::size_t at = temp.size() - 6;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    state += 0x9e3779b97f4a7c15u;
    uint64_t bits = state;
    bits = (bits ^ (bits >> 30)) * 0xbf58476d1ce4e5b9u;
    bits = (bits ^ (bits >> 27)) * 0x94d049bb133111ebu;
    bits ^= bits >> 31;
    for (std::size_t i = 0; i < 6; ++i) {
      temp[at + i] = kAlphabet[bits % 62];
      bits /= 62;
    }
    const int fd =
        open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Gives a new file the permissions, group and (for root) owner of the file
// it replaces, or 0666 less the umask when there was none; what the file
// was made with already is left as it is.
// `euid` is this process's effective user.
void TakeOverMode(int fd, const std::string& path, const struct stat* old,
                  uid_t euid) {
  struct stat made;
  if (fstat(fd, &made) != 0)
    ThrowSystemError(errno, path + ": cannot replace it");
  mode_t mode;
  if (old != nullptr) {
    mode = old->st_mode & 07777;
    uid_t owner = euid == 0 ? old->st_uid : static_cast<uid_t>(-1);
    if ((owner != static_cast<uid_t>(-1) && owner != made.st_uid) ||
        old->st_gid != made.st_gid) {
      // The owner and group first: a change of either clears the
      // set-user-ID and set-group-ID bits, which the mode then puts back.
      // Only a group the user belongs to can be given; otherwise the file
      // keeps the user's own group, as any new file would.
      (void)!fchown(fd, owner, old->st_gid);
      made.st_mode = 0;
    }
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  if ((made.st_mode & 07777) != mode && fchmod(fd, mode) != 0)
    ThrowSystemError(errno, path + ": cannot replace it");
}

// The regular file at `path`, or nullptr when there is none; anything else
// of that name is refused, never replaced.
// `seen`, when given, is the lstat of `path` that its look-up made.
const struct stat* ExistingRegular(const std::string& path, struct stat& st,
                                   bool follow_link,
                                   const struct stat* seen = nullptr) {
  int rc = 0;
  if (seen != nullptr && !follow_link) {
    st = *seen;
  } else {
    rc = follow_link ? stat(path.c_str(), &st) : lstat(path.c_str(), &st);
  }
  if (rc != 0) return nullptr;
  if (S_ISLNK(st.st_mode)) return nullptr;  // the link itself is replaced
  if (S_ISDIR(st.st_mode)) {
    throw Error(ErrorCode::kPathFileAccess, path + ": is a directory");
  }
  if (!S_ISREG(st.st_mode)) {
    throw Error(ErrorCode::kPathFileAccess, path + ": not a regular file");
  }
  return &st;
}

}  // namespace

void WriteSpecialFile(const std::string& path, std::span<const uint8_t> data) {
  int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENXIO) {
      throw Error(ErrorCode::kDeviceUnavailable,
                  path + ": a FIFO that nobody reads");
    }
    ThrowSystemError(errno, path);
  }
  FdCloser closer(fd);
  std::size_t written = 0;
  while (written < data.size()) {
    ssize_t n = write(fd, data.data() + written, data.size() - written);
    if (n >= 0) {
      written += static_cast<std::size_t>(n);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN) ThrowSystemError(errno, path);
    pollfd p{fd, POLLOUT, 0};
    int ready = poll(&p, 1, 30 * 1000);
    if (ready == 0) {
      throw Error(ErrorCode::kDeviceTimeout,
                  path + ": took no data for 30 seconds");
    }
    if (ready < 0 && errno != EINTR) ThrowSystemError(errno, path);
  }
  if (close(closer.release()) != 0) ThrowSystemError(errno, path);
}

std::vector<uint8_t> PosixFileSystem::Read(std::string_view dos_name,
                                           std::size_t max_size,
                                           bool refuse_larger) {
  ToRead file = OpenToRead(dos_name);
  FileSource source = file.fd >= 0 ? FileSource(std::move(file.path), file.fd)
                                   : FileSource(std::move(file.path));
  if (refuse_larger && source.Size() > max_size) {
    throw Error(ErrorCode::kOutOfMemory,
                source.path() + ": file is too large (more than " +
                    std::to_string(max_size >> 20) + " MiB)");
  }
  std::vector<uint8_t> data(
      static_cast<std::size_t>(std::min<uint64_t>(source.Size(), max_size)));
  data.resize(source.ReadAt(0, data));
  return data;
}

std::unique_ptr<ByteSource> PosixFileSystem::OpenSource(
    std::string_view dos_name) {
  ToRead file = OpenToRead(dos_name);
  if (file.fd >= 0) {
    return std::make_unique<FileSource>(std::move(file.path), file.fd);
  }
  return std::make_unique<FileSource>(std::move(file.path));
}

PosixFileSystem::ToRead PosixFileSystem::OpenToRead(std::string_view dos_name) {
  CheckDosName(dos_name);
  if (auto hit = resolved_.find(StripTrailingBlanks(dos_name));
      hit != resolved_.end() && hit->second.exists) {
    const int fd = FileSource::Open(hit->second.path);
    if (fd >= 0) return {hit->second.path, fd};
    // Gone, or not to be opened: the name is looked up again, and the
    // file opened as any other.
  }
  return {Resolve(dos_name), -1};
}

std::unique_ptr<FileReplacement> PosixFileSystem::BeginReplace(
    std::string_view dos_name, bool follow_link) {
  ResolveCheck check;
  std::string path = ResolveChecked(dos_name, &check);
  // A name its look-up saw to be no link is where a link would lead.
  const bool follow =
      follow_link && !(check.have_lstat && !S_ISLNK(check.lstat_st.st_mode));
  if (follow) path = FollowLinks(path);
  ForgetListingOf(path);
  struct stat old_st;
  const struct stat* old = ExistingRegular(
      path, old_st, follow, check.have_lstat ? &check.lstat_st : nullptr);
  // The temporary's name: in the file's directory, as JoinPath joins it.
  std::string temp;
  if (const std::string_view dir = ParentOf(path); dir != ".") {
    temp = dir;
    if (temp.back() != '/') temp.push_back('/');
  }
  temp += kTemporaryPrefix;
  temp += "XXXXXX";
  int fd = OpenTemporary(temp, TemporaryMode(old));
  if (fd < 0) ThrowSystemError(errno, path + ": cannot replace it");
  auto out = std::make_unique<PosixReplacement>(
      path, std::move(temp), fd, this,
      [](PosixFileSystem& files, std::string_view renamed) {
        files.ForgetListingOf(renamed);
      });
  TakeOverMode(fd, path, old, EffectiveUser());
  return out;
}

void PosixFileSystem::CreateEmpty(std::string_view dos_name) {
  ResolveCheck check;
  std::string path = ResolveChecked(dos_name, &check);
  ForgetListingOf(path);
  struct stat old_st;
  const struct stat* old = ExistingRegular(
      path, old_st, false, check.have_lstat ? &check.lstat_st : nullptr);
  // A link, or a file linked elsewhere too, is replaced by a new file rather
  // than truncated, so that nothing outside the name changes.
  if (old == nullptr || old->st_nlink > 1) {
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
      ThrowSystemError(errno, path + ": cannot create it");
    }
    int fd = open(path.c_str(),
                  O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) ThrowSystemError(errno, path + ": cannot create it");
    FdCloser closer(fd);
    if (old != nullptr) TakeOverMode(fd, path, old, EffectiveUser());
    if (close(closer.release()) != 0)
      ThrowSystemError(errno, path + ": cannot create it");
    return;
  }
  int fd = open(path.c_str(),
                O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) ThrowSystemError(errno, path + ": cannot create it");
  if (close(fd) != 0) ThrowSystemError(errno, path + ": cannot create it");
}

int PosixFileSystem::RemoveStaleTemporaries(std::string_view dos_dir,
                                            int64_t before) {
  std::string dir;
  ResolveCheck check;
  try {
    dir = ResolveChecked(dos_dir, &check);
  } catch (const Error&) {
    return 0;
  }
  // The names are read once for this and for the case-blind look-ups.
  const DirStat seen = SeenDirectory(dir, check);
  const Listing* listing = ListingOf(dir, seen.dir.empty() ? nullptr : &seen);
  if (listing == nullptr) return 0;
  int removed = 0;
  std::string path;
  for (const std::string_view name : listing->names) {
    if (!IsTemporaryName(name)) continue;
    path = JoinPath(dir, std::string(name));
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != EffectiveUser() || st.st_mtime >= before) {
      continue;
    }
    if (unlink(path.c_str()) == 0) ++removed;
  }
  if (removed > 0) ForgetListingOf(JoinPath(dir, kTemporaryPrefix));
  return removed;
}

void PosixFileSystem::Remove(std::string_view dos_name) {
  ResolveCheck check;
  std::string path = ResolveChecked(dos_name, &check);
  ForgetListingOf(path);
  struct stat st;
  if (check.have_lstat) st = check.lstat_st;
  if ((check.have_lstat || lstat(path.c_str(), &st) == 0) &&
      !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
    throw Error(ErrorCode::kPathFileAccess, path + ": not a regular file");
  }
  if (unlink(path.c_str()) != 0 && errno != ENOENT) {
    ThrowSystemError(errno, path + ": cannot delete it");
  }
}

std::vector<std::string> PosixFileSystem::List(std::string_view dos_dir) {
  std::string dir;
  ResolveCheck check;
  try {
    dir = ResolveChecked(dos_dir, &check);
  } catch (const Error&) {
    return {};
  }
  const DirStat seen = SeenDirectory(dir, check);
  const Listing* listing = ListingOf(dir, seen.dir.empty() ? nullptr : &seen);
  if (listing == nullptr) return {};
  std::vector<std::string> names;
  names.reserve(listing->names.size());
  for (const std::string_view name : listing->names) {
    if (name != "." && name != "..") names.emplace_back(name);
  }
  return names;
}

namespace {

// Puts a directory's changed entries on disk.
void SyncDirectory(const std::string& dir) {
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)fsync(fd);
  close(fd);
}

}  // namespace

void PosixFileSystem::MakeDirectory(std::string_view dos_dir) {
  const std::string path = Resolve(dos_dir);
  ForgetListingOf(path);
  if (mkdir(path.c_str(), 0777) == 0) {
    SyncDirectory(ParentPath(path));
    return;
  }
  const int err = errno;
  struct stat st;
  if (err == EEXIST && stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return;
    throw Error(ErrorCode::kPathFileAccess, path + ": not a directory");
  }
  ThrowSystemError(err, "cannot make " + path);
}

bool PosixFileSystem::MoveNoReplace(std::string_view from,
                                    std::string_view to) {
  const std::string source = Resolve(from);
  if (Stat(to).kind != FileInfo::Kind::kMissing) return false;
  const std::string target = ResolveKeepingName(*this, to);
  ForgetListingOf(source);
  ForgetListingOf(target);
  struct stat st;
  if (lstat(source.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    throw Error(ErrorCode::kPathFileAccess, source + ": not a regular file");
  }
  int err = 0;
  if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(),
                RENAME_NOREPLACE) != 0) {
    err = errno;
    if (err == EINVAL || err == ENOSYS) {
      // No RENAME_NOREPLACE here: a hard link refuses an existing name too.
      err = link(source.c_str(), target.c_str()) == 0 ? 0 : errno;
      if (err == 0 && unlink(source.c_str()) != 0) err = errno;
    }
  }
  if (err == EEXIST) return false;
  if (err != 0) ThrowSystemError(err, "cannot move " + source);
  SyncDirectory(ParentPath(target));
  SyncDirectory(ParentPath(source));
  return true;
}

}  // namespace dayvex
