// A FileSystem held in memory, for tests: the DOS name rules that
// PosixFileSystem follows too (case-blind, an exact match first, new names
// in small letters), replacements that are temporaries until committed, links,
// read-only files and directories, the lock, and a journal of every change
// in the order the program made it. Faults are planned by the operation they
// hit (`FailOn`) or by a full disk (`set_free_bytes`); a failure at the N-th
// operation comes from putting a FaultInjectingFileSystem in front, and the
// death of the process at the N-th from `KillAt`.
#ifndef DAYVEX_TESTING_MEMORY_FILE_SYSTEM_H_
#define DAYVEX_TESTING_MEMORY_FILE_SYSTEM_H_

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace dayvex::testing {

class MemoryFileSystem final : public FileSystem {
 public:
  /// The directory that relative names start in. Paths under it are shown
  /// relative to it, as PosixFileSystem's are relative to the current one.
  static constexpr std::string_view kCurrentDirectory = "/board";
  /// The clock at the start: 2026-12-25 12:00:00 UTC, in seconds.
  static constexpr int64_t kStartTime = 1798200000;

  explicit MemoryFileSystem(FileSystemSettings settings = {});
  ~MemoryFileSystem() override;

  // Laying out the disk, by Linux path (relative to kCurrentDirectory, or
  // absolute). Parent directories are made as needed. Not journaled.
  void AddFile(std::string_view path, std::string_view bytes);
  void AddDirectory(std::string_view path);
  /// A symbolic link holding `target` (relative to the link's directory,
  /// or absolute), which need not exist.
  void AddLink(std::string_view path, std::string_view target);
  /// A FIFO or device: neither a regular file nor a directory.
  void AddSpecial(std::string_view path);
  /// Clears or sets the owner's write bit of a file or directory. Nothing
  /// is made, replaced or deleted in a directory without it.
  void SetWritable(std::string_view path, bool writable);
  /// Sets a file's modification time, in seconds since 1970.
  void SetModified(std::string_view path, int64_t seconds);
  /// Gives a file to another user.
  void SetForeign(std::string_view path);

  // Looking at it.
  /// The bytes of the regular file at `path` (a link is not followed);
  /// nullopt when there is none.
  std::optional<std::string> Content(std::string_view path) const;
  /// Every file by its path: a regular file's bytes, a link as
  /// "-> TARGET", a special file as "<special>". Directories are left out.
  std::map<std::string, std::string> Snapshot() const;
  /// The changes in the order they were made: "begin PATH" (a replacement's
  /// temporary is made), "flush PATH", "commit PATH" (the temporary is
  /// renamed over PATH), "discard PATH" (the temporary of an uncommitted
  /// replacement goes), "empty PATH", "remove PATH", "mkdir PATH", "move PATH
  /// -> PATH", "lock PATH",
  /// "unlock PATH"; each failed operation as "OPERATION PATH: REASON"
  /// ("write PATH" and "read PATH" only appear so); "killed at OPERATION
  /// PATH" (see KillAt). PATH is as Resolve gives it.
  const std::vector<std::string>& journal() const { return journal_; }
  void ClearJournal() { journal_.clear(); }

  // Faults.
  /// The first operation named `operation` ("begin PATH", "write PATH",
  /// "flush PATH", "commit PATH", "empty PATH", "remove PATH", "mkdir PATH",
  /// "move PATH" (the file moved), "read PATH",
  /// "open PATH", "lock PATH") fails with errno `err`, once.
  void FailOn(std::string operation, int err);
  /// The disk holds only this many more bytes: a write past them fails
  /// with ENOSPC. nullopt: no limit.
  void set_free_bytes(std::optional<uint64_t> bytes);

  /// What a file operation throws when the process is dead (see KillAt).
  /// Not an Error, so that no error path of the program handles it.
  struct Killed {};
  /// The process dies at the N-th operation (each operation that FailOn
  /// can name counts, every write among them), N from 1: it and every operation
  /// after it throw Killed and change nothing, and nothing is cleaned up
  /// (temporaries stay, as a killed program leaves them). `Revive` lets a
  /// later run use the disk as the dead one left it. 0: never.
  void KillAt(long n) { kill_at_ = n; }
  void Revive() {
    kill_at_ = 0;
    dead_ = false;
  }
  bool dead() const { return dead_; }

  /// The file system's clock, in seconds since 1970; every change moves it
  /// on by one nanosecond.
  void set_now(int64_t seconds) { now_ns_ = seconds * 1000000000; }
  int64_t now() const { return now_ns_ / 1000000000; }

  std::string Resolve(std::string_view dos_name) const override;
  FileInfo Stat(std::string_view dos_name) override;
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

 private:
  class Replacement;
  class HeldLock;
  struct Node {
    enum class Kind { kFile, kDirectory, kLink, kSpecial };
    Kind kind = Kind::kFile;
    std::string bytes;  // a file's data, a link's target
    bool writable = true;
    bool ours = true;
    uint64_t inode = 0;
    int64_t mtime_ns = 0;
  };
  struct Planned {
    std::string operation;
    int err;
  };

  /// The absolute, normalized key of a Linux path, with links followed in
  /// every component but the last (and in the last with `follow_last`).
  std::string KeyOf(std::string_view path, bool follow_last) const;
  const Node* Find(std::string_view path, bool follow_last) const;
  Node* Find(std::string_view path, bool follow_last);
  /// The entry names of the directory at `key`, in byte order.
  std::vector<std::string> NamesIn(const std::string& key) const;
  Node& Make(std::string_view path, Node::Kind kind);
  /// Throws, for an operation on `path` whose directory is missing or
  /// read-only, what the system would.
  void RequireWritableParent(const std::string& op, const std::string& path,
                             const std::string& diagnostic);
  /// The errno planned for `op` (then no longer planned), else 0. Counts
  /// the operation, and throws Killed when the process is dead.
  int TakeFault(const std::string& op);
  /// Journals the failure of `op` and throws its service error.
  [[noreturn]] void Fail(const std::string& op, int err,
                         const std::string& diagnostic);
  /// `path` shown relative to kCurrentDirectory when under it.
  std::string Shown(const std::string& key) const;
  void Stamp(Node& node) { node.mtime_ns = now_ns_++; }
  uint64_t UsedBytes() const;
  /// The regular file at `path` that a read (`op`) gets, links followed;
  /// throws what the system would for anything else.
  const Node& Readable(const std::string& op, const std::string& path);

  FileSystemSettings settings_;
  std::map<std::string, Node> nodes_;  // by absolute path; "/" is the root
  std::vector<std::string> journal_;
  std::vector<Planned> faults_;
  std::optional<uint64_t> capacity_;  // bytes the files may take in all
  std::set<std::string> locked_;      // keys of the locks held
  int64_t now_ns_ = kStartTime * 1000000000;
  uint64_t next_inode_ = 2;
  int next_temporary_ = 1;
  long operations_ = 0;
  long kill_at_ = 0;
  bool dead_ = false;
};

}  // namespace dayvex::testing

#endif  // DAYVEX_TESTING_MEMORY_FILE_SYSTEM_H_
