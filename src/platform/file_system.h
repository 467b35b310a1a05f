// Files as a DOS program sees them: case-blind names, drive letters, and the
// look-up, read, atomic replace and delete operations the core needs. The
// core sees only the `FileSystem` interface; `PosixFileSystem` is the real
// one, and tests put fakes or decorators in its place.
#ifndef DAYVEX_PLATFORM_FILE_SYSTEM_H_
#define DAYVEX_PLATFORM_FILE_SYSTEM_H_

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "base/byte_stream.h"

namespace dayvex {

/// How DOS names map onto this machine. Read once from the environment by
/// `FileSystemSettingsFromEnvironment`:
///   DAYVEX_DRIVE_C=/srv/bbs   drive C: is that directory (any letter A-Z)
///   DAYVEX_NAMECASE=keep      new files keep the case of the composed name
///                             (default: new files are named in small letters)
struct FileSystemSettings {
  std::map<char, std::string> drives;
  bool keep_name_case = false;
  /// Where relative names start ("" or "." for the current directory).
  std::string base_dir;
};

FileSystemSettings FileSystemSettingsFromEnvironment();

/// How the temporary files of an atomic replace are named: this prefix and
/// six letters or digits, in the directory of the file being replaced.
inline constexpr const char* kTemporaryPrefix = ".dayvex-";

/// The largest file the program reads whole (a display file or configuration
/// file far above any real one is refused, not loaded).
inline constexpr std::size_t kMaxReadSize = 64u << 20;

/// What a name points at (links followed).
struct FileInfo {
  enum class Kind { kMissing, kRegular, kDirectory, kOther };
  Kind kind = Kind::kMissing;
  uint64_t size = 0;
  /// The owner may write it (mode bit 0200): a file its owner made read-only
  /// is one the run must not replace or delete.
  bool owner_writable = true;
  uint64_t device = 0, inode = 0;
  int64_t mtime_ns = 0;

  bool regular() const { return kind == Kind::kRegular; }
  /// A regular file of at least one byte: what the program counts as there.
  bool has_data() const { return regular() && size > 0; }
};

/// A file being written under a temporary name beside its final one. Commit
/// flushes it and puts it in place atomically (readers see the old file or
/// the complete new one); destroying it uncommitted removes the temporary.
class FileReplacement : public ByteSink {
 public:
  /// Starts writing the data out without waiting for it: called for every
  /// file of a batch before the first Flush, so that their writes go to
  /// the disk together. A hint; errors show at Flush.
  virtual void StartFlush() {}
  /// Waits until the data is on disk.
  virtual void Flush() = 0;
  /// Flushes the data (when Flush was not called) and renames the temporary
  /// over the name.
  virtual void Commit() = 0;
};

/// An exclusive lock on a file, held for the object's lifetime.
class FileLock {
 public:
  virtual ~FileLock() = default;
  /// When the lock was taken, in seconds since 1970 by the file system's
  /// clock.
  virtual int64_t taken_at() const = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  /// The Linux path of a DOS name. Each existing component is matched
  /// case-blind in its directory: an exact match wins, and among case-blind
  /// twins the one first in byte order. Components that do not exist yet get
  /// the name in small letters unless keep_name_case. A name that starts at
  /// the root (`\`) starts at "/"; a drive letter starts at its mapped
  /// directory. Throws kPathNotFound for a drive letter without a mapping,
  /// kBadFileName for a name holding a NUL byte (which the system would
  /// silently cut the name at) or longer than the system allows.
  virtual std::string Resolve(std::string_view dos_name) const = 0;

  /// What the name points at. Throws kPathNotFound when its directory does
  /// not exist, and a service error when it cannot be looked at.
  virtual FileInfo Stat(std::string_view dos_name) = 0;

  /// The file's first `max_size` bytes; with `refuse_larger`, a larger file
  /// is kOutOfMemory instead. Throws a service error when it cannot be read,
  /// kPathFileAccess for anything but a regular file.
  virtual std::vector<uint8_t> Read(std::string_view dos_name,
                                    std::size_t max_size,
                                    bool refuse_larger) = 0;

  /// The file as a source read in pieces (for files too large to hold).
  virtual std::unique_ptr<ByteSource> OpenSource(std::string_view dos_name) = 0;

  /// Starts replacing the file (see FileReplacement). A symbolic link of
  /// that name is replaced, not written through, unless `follow_link`; the
  /// permissions, group and (for root) owner of the file replaced are kept.
  /// The replacement is committed while this file system lives: it tells
  /// the file system when it has changed the directory.
  virtual std::unique_ptr<FileReplacement> BeginReplace(
      std::string_view dos_name, bool follow_link = false) = 0;

  /// Makes the name an empty file without a temporary (an empty file is
  /// complete the moment it exists); the mode of a file that was there is
  /// kept, a link of that name is replaced.
  virtual void CreateEmpty(std::string_view dos_name) = 0;

  /// Deletes one file (a symbolic link itself, never its target). A missing
  /// file is no error. Throws a service error on any other failure.
  virtual void Remove(std::string_view dos_name) = 0;

  /// The names in the directory `dos_dir`, in byte order, without "." and
  /// "..": empty when it does not exist or is not a directory. Never
  /// throws for a directory that cannot be read (it lists as empty).
  virtual std::vector<std::string> List(std::string_view dos_dir) = 0;

  /// Makes the directory `dos_dir` (its parent must exist). An existing
  /// directory is no error; a name held by anything else is
  /// kPathFileAccess. Throws a service error on any other failure.
  virtual void MakeDirectory(std::string_view dos_dir) = 0;

  /// Gives the regular file `from` the name `to` (on the same file system)
  /// without replacing anything: false, and nothing moved, when `to`
  /// exists (in any letter case). The last component of `to` keeps the
  /// letter case it is given in, so that a file moved away and back keeps
  /// its name. The move is on disk when it returns. Throws a service error on
  /// any other failure.
  virtual bool MoveNoReplace(std::string_view from, std::string_view to) = 0;

  /// Deletes the temporary files that an interrupted replace left in the
  /// directory `dos_dir`: only regular files (never links) of this user,
  /// named kTemporaryPrefix and six letters or digits, last modified before
  /// `before` (seconds since 1970 by the file system's clock). Returns how
  /// many it deleted. Never throws: what cannot be listed or deleted stays.
  virtual int RemoveStaleTemporaries(std::string_view dos_dir,
                                     int64_t before) = 0;

  /// Takes an exclusive lock on the file (created if needed), waiting up
  /// to `wait_seconds` for another holder to let go, then throws
  /// kBoardBusy. Once held, the file's modification time is set to now.
  virtual std::unique_ptr<FileLock> Lock(std::string_view dos_name,
                                         int wait_seconds) = 0;

  // Conveniences built on the operations above.

  /// True when the name is a regular file holding at least one byte. An
  /// empty file counts as missing and is left alone. Throws kPathFileAccess
  /// ("not a regular file") for a directory, FIFO, socket or device.
  /// `info`, when given, receives what the look made out.
  bool HasData(std::string_view dos_name, FileInfo* info = nullptr);
  bool Exists(std::string_view dos_name);
  bool IsDirectory(std::string_view dos_name);
  /// The name as a message shows it: the Linux path Resolve gives (a full
  /// one when base_dir is), the real letter case of what exists; a last
  /// component that does not exist is shown as written. Never throws: a
  /// name that cannot be resolved is shown as it is.
  virtual std::string MessagePath(std::string_view dos_name);
  std::vector<uint8_t> ReadAll(std::string_view dos_name,
                               std::size_t max_size = kMaxReadSize) {
    return Read(dos_name, max_size, true);
  }
  std::vector<uint8_t> ReadPrefix(std::string_view dos_name,
                                  std::size_t max_size) {
    return Read(dos_name, max_size, false);
  }
  /// Replaces the file with `data` through BeginReplace.
  void WriteAtomic(std::string_view dos_name, std::span<const uint8_t> data,
                   bool follow_link = false);
};

// The rules of DOS names that every FileSystem shares.

/// Refuses a name that no look-up may be given: one holding a NUL byte
/// (which the system would silently cut the name at) or longer than the
/// system allows, with kBadFileName.
void CheckDosName(std::string_view dos_name);

/// A DOS name as Linux path, from the look-ups of its components.
struct DosNameResolution {
  std::string path;
  /// How many components do not exist (0: the whole name does).
  std::size_t missing = 0;
  /// The directory the last component was looked up in is the first
  /// `parent_size` bytes of `path` ("." when none).
  std::size_t parent_size = 0;

  /// The directory the last component was looked up in.
  std::string_view parent() const {
    if (parent_size == 0) return ".";
    return std::string_view(path).substr(0, parent_size);
  }
};

/// How ResolveDosName asks for one component, without owning the callable
/// it refers to (no allocation per look-up): `match(path, dir_size,
/// name_at)` gets the directory's path (the first `dir_size` bytes of
/// `path`; none: ".") with the component joined to it from byte `name_at`,
/// and returns whether the directory holds that component. When it holds a
/// case-blind twin instead of the exact name, the match writes the twin's
/// spelling over the component's bytes (a twin is as long as the name).
class DosComponentMatch {
 public:
  template <typename Match>
  requires(!std::is_same_v<std::remove_cvref_t<Match>, DosComponentMatch>)
      DosComponentMatch(Match&& match)  // borrowed: `match` outlives the call
      : object_(const_cast<void*>(static_cast<const void*>(&match))),
        call_([](void* object, std::string& path, std::size_t dir_size,
                 std::size_t name_at) {
          return (*static_cast<std::remove_reference_t<Match>*>(object))(
              path, dir_size, name_at);
        }) {}
  bool operator()(std::string& path, std::size_t dir_size,
                  std::size_t name_at) const {
    return call_(object_, path, dir_size, name_at);
  }

 private:
  void* object_;
  bool (*call_)(void*, std::string&, std::size_t, std::size_t);
};

/// Resolves `dos_name` as FileSystem::Resolve says, `match` telling for
/// each component whether its directory holds it (the exact name, else the
/// first case-blind twin in byte order). Components after a missing one
/// are not looked up. Throws kPathNotFound for a drive letter without a
/// mapping.
DosNameResolution ResolveDosName(std::string_view dos_name,
                                 const FileSystemSettings& settings,
                                 DosComponentMatch match);

/// `path` without "." components ("./a/./b" is "a/b"; "." stays "."):
/// one spelling for one place, so that paths can be compared as text.
std::string WithoutDotComponents(std::string path);

/// The Linux path that `dos_name` names with its last component as given:
/// its directory resolved by `files`, the name's letter case kept, unless
/// a case-blind twin exists (then that).
std::string ResolveKeepingName(const FileSystem& files,
                               std::string_view dos_name);

/// The directory of a Linux path ("." for a bare name, "/" at the root).
std::string ParentPath(const std::string& path);
/// `name` in directory `dir`; in "" or "." the bare name.
std::string JoinPath(const std::string& dir, const std::string& name);
/// True for the name of an atomic replace's temporary: kTemporaryPrefix
/// and six letters or digits.
bool IsTemporaryName(std::string_view file_name);

/// Writes `data` into an existing file that is not a regular file (a
/// device, a FIFO with a reader, /dev/null) in place: opened without
/// creating or truncating anything and without blocking; a FIFO without a
/// reader is kDeviceUnavailable, a device that takes no data for 30 seconds
/// kDeviceTimeout. Such a file is never replaced by an ordinary one.
void WriteSpecialFile(const std::string& path, std::span<const uint8_t> data);

/// The file system of this machine.
class PosixFileSystem final : public FileSystem {
 public:
  explicit PosixFileSystem(FileSystemSettings settings = {});

  std::string Resolve(std::string_view dos_name) const override;
  FileInfo Stat(std::string_view dos_name) override;
  std::string MessagePath(std::string_view dos_name) override;
  std::vector<uint8_t> Read(std::string_view dos_name, std::size_t max_size,
                            bool refuse_larger) override;
  std::unique_ptr<ByteSource> OpenSource(std::string_view dos_name) override;
  std::unique_ptr<FileReplacement> BeginReplace(std::string_view dos_name,
                                                bool follow_link) override;
  void CreateEmpty(std::string_view dos_name) override;
  void Remove(std::string_view dos_name) override;
  std::vector<std::string> List(std::string_view dos_dir) override;
  void MakeDirectory(std::string_view dos_dir) override;
  bool MoveNoReplace(std::string_view from, std::string_view to) override;
  int RemoveStaleTemporaries(std::string_view dos_dir, int64_t before) override;
  std::unique_ptr<FileLock> Lock(std::string_view dos_name,
                                 int wait_seconds) override;

  const FileSystemSettings& settings() const { return settings_; }

 private:
  /// What a look-up saw on the way (see ResolveChecked).
  struct ResolveCheck;
  /// What a stat (links followed) of directory `dir` made just now shows.
  struct DirStat {
    std::string_view dir;
    int64_t mtime_ns = 0;
    uint64_t device = 0, inode = 0;
  };
  /// What the lstat of directory `dir` that its look-up made (`check`)
  /// shows as a stat would: nothing (an empty `dir`) for a link.
  static DirStat SeenDirectory(std::string_view dir, const ResolveCheck& check);
  struct Listing;
  using Listings = std::map<std::string, Listing, std::less<>>;
  /// Whether directory `dir` holds the component of `path` that starts at
  /// byte `name_at` (`path` is `dir` with the component joined to it): the
  /// exact name when it exists, else the first case-blind match in byte
  /// order, whose spelling is then written over the component.
  /// `dir_mtime_ns`, when given, gets the directory's modification time
  /// as read before its names when they were looked at; `seen`, when
  /// given, is told of the lstat that found the name; `dir_seen`, when it
  /// is a stat of this directory, stands for the stat of it.
  bool MatchInDirectory(std::string_view dir, std::string& path,
                        std::size_t name_at, int64_t* dir_mtime_ns,
                        ResolveCheck* seen, const DirStat* dir_seen) const;
  /// Resolve, telling `check` (when given) what the look-up saw on the way,
  /// so that the caller need not look again.
  std::string ResolveChecked(std::string_view dos_name,
                             ResolveCheck* check) const;
  /// The Linux path of a file to read and, when the name was resolved
  /// before to a file that is still there, a descriptor of it that
  /// FileSource::Open gave (else -1): the open is itself the check that
  /// the file is there, in place of an lstat.
  struct ToRead {
    std::string path;
    int fd = -1;
  };
  ToRead OpenToRead(std::string_view dos_name);
  /// Resolves `key` in the directory that its directory part was resolved
  /// to before, when that is still there (one lstat); false, and nothing
  /// resolved, when it is not known or not there. While the last component
  /// is looked up through `match`, `*dir_seen` points at `*dir_now`, the
  /// lstat of a directory that is no link.
  bool ResolveInKnownDirectory(std::string_view key, DirStat* dir_now,
                               const DirStat** dir_seen,
                               DosComponentMatch match,
                               DosNameResolution& out) const;
  /// Resolve for a file that may be made under the name (opened with
  /// O_CREAT): when it is missing, its directory's names are forgotten,
  /// as for any change this program makes there.
  std::string ResolveToCreate(std::string_view dos_name);
  /// The names in directory `dir`, read when not known or when the
  /// directory changed since; nullptr when it cannot be read. `dir_seen`,
  /// when it is a stat of this directory, stands for the stat of it.
  const Listing* ListingOf(std::string_view dir,
                           const DirStat* dir_seen = nullptr) const;
  /// ListingOf for the listing key `where`, once the changed directories
  /// are settled; `known` is where `where` is in listings_ (or end).
  const Listing* CurrentListing(std::string_view where,
                                Listings::iterator known,
                                const DirStat* dir_seen) const;
  /// Forgets the names of the directory that holds `path`, which this
  /// program is about to change (under other names of the directory, before
  /// the next look at any listing).
  void ForgetListingOf(std::string_view path);
  void ForgetListingsOf(uint64_t device, uint64_t inode) const;
  /// Forgets the listings of the directories changed since, by identity.
  void SettleChangedDirectories() const {
    if (!changed_dirs_.empty()) SettleChangedDirectoriesNow();
  }
  void SettleChangedDirectoriesNow() const;

  /// This process's effective user, asked once when first needed.
  uid_t EffectiveUser() const;

  FileSystemSettings settings_;
  mutable std::optional<uid_t> euid_;
  /// Each directory's names, read once for the case-blind look-ups and read
  /// again when the directory's modification time moves (or this program
  /// changes a directory).
  struct Listing {
    int64_t mtime_ns = 0;
    uint64_t device = 0, inode = 0;  // of the directory
    /// The names, each ended by a NUL. A vector keeps its buffer where it
    /// is when moved, so the views stay good when the listing moves.
    std::vector<char> text;
    std::vector<std::string_view> names;  // into text, in byte order
  };
  mutable Listings listings_;
  /// Directories this program changed whose listings under other names
  /// are still to be forgotten.
  mutable std::vector<std::string> changed_dirs_;
  /// Names resolved before. A name of an existing entry is checked with
  /// one lstat; a name whose last component did not exist, by its
  /// directory's modification time.
  struct Resolved {
    std::string path;
    bool exists = true;
    std::string parent;
    int64_t parent_mtime_ns = 0;
    /// Missing from the names of `parent` as read at that time (not only
    /// seen missing while its directory was there).
    bool listed = false;
  };
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const {
      return std::hash<std::string_view>{}(name);
    }
  };
  mutable std::unordered_map<std::string, Resolved, NameHash, std::equal_to<>>
      resolved_;
  /// True when `r`, a name resolved as missing from its listed directory
  /// (whose time is seen unchanged), is missing still: the directory, of
  /// that identity now, is the one whose names were read, and they are the
  /// ones held.
  bool StillListedMissing(const Resolved& r, uint64_t device,
                          uint64_t inode) const;
};

}  // namespace dayvex

#endif  // DAYVEX_PLATFORM_FILE_SYSTEM_H_
