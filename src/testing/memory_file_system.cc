// The file system in memory.
#include "testing/memory_file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <stdexcept>

#include "base/error.h"
#include "platform/dos_name.h"

namespace dayvex::testing {
namespace {

// Splits at slashes and drops empty parts, so "/a//b/" gives "a" and "b". Whether the path was
// absolute is lost here; callers check the leading slash themselves.
std::deque<std::string> Components(std::string_view path) {
  std::deque<std::string> parts;
  std::string current;
  for (char c : path) {
    if (c == '/') {
      if (!current.empty()) parts.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) parts.push_back(std::move(current));
  return parts;
}

// Inverse of Components for absolute keys: "a" and "b" give "/a/b", and no parts give "/", the key
// of the root.
std::string KeyText(const std::vector<std::string>& parts) {
  std::string key;
  for (const std::string& part : parts) key += "/" + part;
  return key.empty() ? "/" : key;
}

// A file's bytes as they were when it was opened, as an open descriptor
// keeps them through a later replace.
class HeldSource final : public ByteSource {
 public:
  explicit HeldSource(std::string bytes) : bytes_(std::move(bytes)) {}
  uint64_t Size() const override { return bytes_.size(); }
  std::size_t ReadAt(uint64_t offset, std::span<uint8_t> out) override {
    // This check also keeps the subtraction below from wrapping. With 10 bytes held, offset 8 and
    // room for 4, the read gives 2.
    if (offset >= bytes_.size()) return 0;
    const std::size_t n = std::min<std::size_t>(
        out.size(), bytes_.size() - static_cast<std::size_t>(offset));
    std::memcpy(out.data(), bytes_.data() + offset, n);
    return n;
  }

 private:
  std::string bytes_;
};

}  // namespace

class MemoryFileSystem::Replacement final : public FileReplacement {
 public:
  Replacement(MemoryFileSystem& files, std::string path, std::string temp)
      : files_(files), path_(std::move(path)), temp_(std::move(temp)) {}
  // An uncommitted replacement takes its temporary with it. After a simulated kill the temporary
  // stays in `nodes_`, as a dead process would leave it, for RemoveStaleTemporaries to find.
  ~Replacement() override {
    if (committed_ || files_.dead_) return;
    files_.nodes_.erase(files_.KeyOf(temp_, false));
    files_.journal_.push_back("discard " + path_);
  }

  void Write(std::span<const uint8_t> data) override {
    // An empty write is no operation: it is not counted, takes no fault and meets no capacity
    // check.
    if (data.empty()) return;
    const std::string op = "write " + path_;
    if (int err = files_.TakeFault(op)) files_.Fail(op, err, Diagnostic());
    // The old file and the temporary both count while the replace is under way. With an old file
    // of 3 bytes and 2 free, the capacity is 5; writing 3 new bytes needs 6 and fails with ENOSPC.
    // A write that does not fit adds none of its bytes.
    if (files_.capacity_ &&
        files_.UsedBytes() + data.size() > *files_.capacity_) {
      files_.Fail(op, ENOSPC, Diagnostic());
    }
    // Data written to a temporary that was deleted meanwhile goes nowhere.
    if (Node* node = files_.Find(temp_, false)) {
      node->bytes.append(reinterpret_cast<const char*>(data.data()),
                         data.size());
      files_.Stamp(*node);
    }
  }

  void Flush() override {
    // A second successful flush does nothing, so Commit after an explicit Flush adds no further
    // operation or journal line.
    if (flushed_) return;
    // As on a real disk, a flush that failed fails again.
    if (flush_error_ != 0) ThrowSystemError(flush_error_, Diagnostic());
    const std::string op = "flush " + path_;
    if (int err = files_.TakeFault(op)) {
      // Stored before Fail throws, so that the next Flush or Commit reports the same error without
      // taking another fault.
      flush_error_ = err;
      files_.Fail(op, err, Diagnostic());
    }
    files_.journal_.push_back(op);
    flushed_ = true;
  }

  void Commit() override {
    // A commit without an earlier flush therefore counts two operations, "flush" and then
    // "commit", and a fault can be planned on either.
    Flush();
    const std::string op = "commit " + path_;
    if (int err = files_.TakeFault(op)) files_.Fail(op, err, Diagnostic());
    auto temp = files_.nodes_.find(files_.KeyOf(temp_, false));
    // The temporary may have been deleted since BeginReplace, for example by
    // RemoveStaleTemporaries. The old file is then left as it was.
    if (temp == files_.nodes_.end()) files_.Fail(op, ENOENT, Diagnostic());
    // The whole node moves to the new key, so the file ends up with the temporary's inode, time
    // and write bit. BeginReplace copied that bit from an old regular file.
    Node node = std::move(temp->second);
    files_.nodes_.erase(temp);
    // A link of the name is replaced, never written through.
    files_.nodes_.insert_or_assign(files_.KeyOf(path_, false), std::move(node));
    files_.journal_.push_back(op);
    // Set last: if a step above throws, the destructor still discards the temporary.
    committed_ = true;
  }

 private:
  std::string Diagnostic() const { return path_ + ": cannot replace it"; }

  MemoryFileSystem& files_;
  std::string path_;
  std::string temp_;
  bool flushed_ = false;
  int flush_error_ = 0;
  bool committed_ = false;
};

class MemoryFileSystem::HeldLock final : public FileLock {
 public:
  // `key` is what is locked and `path` is what the journal shows. They can name different nodes,
  // since Lock may lock the directory in place of a file.
  HeldLock(MemoryFileSystem& files, std::string key, std::string path,
           int64_t taken_at)
      : files_(files),
        key_(std::move(key)),
        path_(std::move(path)),
        taken_at_(taken_at) {}
  ~HeldLock() override {
    // A dead process's locks go with it, unannounced.
    files_.locked_.erase(key_);
    if (!files_.dead_) files_.journal_.push_back("unlock " + path_);
  }
  int64_t taken_at() const override { return taken_at_; }

 private:
  MemoryFileSystem& files_;
  std::string key_;
  std::string path_;
  int64_t taken_at_;
};

MemoryFileSystem::MemoryFileSystem(FileSystemSettings settings)
    : settings_(std::move(settings)) {
  // The root is put in by hand because Make stops its walk at "/" and does not create it.
  // AddDirectory then makes the current directory and its parents.
  Node root;
  root.kind = Node::Kind::kDirectory;
  root.inode = next_inode_++;
  nodes_.emplace("/", std::move(root));
  AddDirectory(".");
}

MemoryFileSystem::~MemoryFileSystem() = default;

// Turns a path into its key in `nodes_`: relative paths start at the current directory, dots are
// worked out and links followed. If "/a/l" is a link to "b", "/a/l/f" becomes "/a/b/f". Parts that
// do not exist are kept as written, so a key can be formed for a file still to be made. With
// `follow_last` false, a link in the last place is left as itself.
std::string MemoryFileSystem::KeyOf(std::string_view path,
                                    bool follow_last) const {
  std::deque<std::string> pending =
      Components(path.starts_with('/') ? std::string(path)
                                       : std::string(kCurrentDirectory) + "/" +
                                             std::string(path));
  std::vector<std::string> done;
  int hops = 0;
  while (!pending.empty()) {
    std::string part = std::move(pending.front());
    pending.pop_front();
    if (part == ".") continue;
    if (part == "..") {
      // Links before this point are already replaced by their targets, so ".." leads to the
      // target's parent. At the root it stays at the root.
      if (!done.empty()) done.pop_back();
      continue;
    }
    done.push_back(std::move(part));
    auto it = nodes_.find(KeyText(done));
    // The hop count is raised last, so it counts just the links about to be followed. After 40 of
    // them a link stays in the key like an ordinary name, which ends a loop such as "a" to "b" to
    // "a".
    if (it == nodes_.end() || it->second.kind != Node::Kind::kLink ||
        (pending.empty() && !follow_last) || ++hops > 40) {
      continue;
    }
    // The link's target takes its place, and the rest of the path follows.
    done.pop_back();
    const std::string& target = it->second.bytes;
    // An absolute target starts again from the root; a relative one continues from the link's own
    // directory, whose parts are still in `done`.
    if (target.starts_with('/')) done.clear();
    std::deque<std::string> rest = Components(target);
    pending.insert(pending.begin(), rest.begin(), rest.end());
  }
  return KeyText(done);
}

const MemoryFileSystem::Node* MemoryFileSystem::Find(std::string_view path,
                                                     bool follow_last) const {
  auto it = nodes_.find(KeyOf(path, follow_last));
  if (it == nodes_.end()) return nullptr;
  // A link that could not be followed (a loop) is no file.
  if (follow_last && it->second.kind == Node::Kind::kLink) return nullptr;
  return &it->second;
}

MemoryFileSystem::Node* MemoryFileSystem::Find(std::string_view path,
                                               bool follow_last) {
  // Casting const away is allowed because this overload is called on a non-const object.
  return const_cast<Node*>(
      static_cast<const MemoryFileSystem*>(this)->Find(path, follow_last));
}

// Lists direct children by scanning the sorted keys that share the prefix. For "/a", the key
// "/a/b" gives "b", "/a/b/c" is left out for its slash, and "/ab" does not match "/a/". Names come
// back in key order.
std::vector<std::string> MemoryFileSystem::NamesIn(
    const std::string& key) const {
  const std::string prefix = key == "/" ? "/" : key + "/";
  std::vector<std::string> names;
  for (auto it = nodes_.lower_bound(prefix);
       it != nodes_.end() && it->first.starts_with(prefix); ++it) {
    std::string rest = it->first.substr(prefix.size());
    if (!rest.empty() && rest.find('/') == std::string::npos) {
      names.push_back(std::move(rest));
    }
  }
  return names;
}

// Puts a fresh node at the path, with a new inode and default attributes, in place of whatever had
// that key. A link in the last place is itself replaced. Callers that must keep an existing node
// check for it first.
MemoryFileSystem::Node& MemoryFileSystem::Make(std::string_view path,
                                               Node::Kind kind) {
  const std::string key = KeyOf(path, false);
  // Parents as needed, as `mkdir -p` makes them.
  for (std::string parent = ParentPath(key); parent != "/";
       parent = ParentPath(parent)) {
    if (!nodes_.count(parent)) {
      Node dir;
      dir.kind = Node::Kind::kDirectory;
      dir.inode = next_inode_++;
      Stamp(dir);
      nodes_.emplace(parent, std::move(dir));
    }
  }
  Node node;
  node.kind = kind;
  node.inode = next_inode_++;
  Stamp(node);
  return nodes_.insert_or_assign(key, std::move(node)).first->second;
}

void MemoryFileSystem::AddFile(std::string_view path, std::string_view bytes) {
  Make(path, Node::Kind::kFile).bytes = bytes;
}

void MemoryFileSystem::AddDirectory(std::string_view path) {
  // An existing directory, also one reached through a link, is kept: Make would put a new node
  // over it and lose its write bit.
  if (const Node* node = Find(path, true);
      node && node->kind == Node::Kind::kDirectory) {
    return;
  }
  Make(path, Node::Kind::kDirectory);
}

void MemoryFileSystem::AddLink(std::string_view path, std::string_view target) {
  // A link keeps its target text in `bytes`. The target need not exist.
  Make(path, Node::Kind::kLink).bytes = target;
}

void MemoryFileSystem::AddSpecial(std::string_view path) {
  Make(path, Node::Kind::kSpecial);
}

namespace {

// Changing a missing file is a mistake in the test's setup, so it throws std::logic_error and not
// one of the file system's errors.
template <typename NodeT>
NodeT& Existing(NodeT* node, std::string_view path) {
  if (node == nullptr) {
    throw std::logic_error("no file " + std::string(path) + " to change");
  }
  return *node;
}

}  // namespace

void MemoryFileSystem::SetWritable(std::string_view path, bool writable) {
  // The last link is not followed here or in the two setters below: they change the link's own
  // node.
  Existing(Find(path, false), path).writable = writable;
}

void MemoryFileSystem::SetModified(std::string_view path, int64_t seconds) {
  // Times are kept in nanoseconds, so 2 seconds becomes 2000000000. Stale checks and locks divide
  // back to whole seconds.
  Existing(Find(path, false), path).mtime_ns = seconds * 1000000000;
}

void MemoryFileSystem::SetForeign(std::string_view path) {
  // RemoveStaleTemporaries skips nodes marked this way, whatever their name and age.
  Existing(Find(path, false), path).ours = false;
}

std::optional<std::string> MemoryFileSystem::Content(
    std::string_view path) const {
  const Node* node = Find(path, false);
  // The path is looked up without following a last link, so a link gives no content even if its
  // target is a file.
  if (node == nullptr || node->kind != Node::Kind::kFile) return std::nullopt;
  return node->bytes;
}

std::string MemoryFileSystem::Shown(const std::string& key) const {
  const std::string cwd = std::string(kCurrentDirectory) + "/";
  // Keys below the current directory are shown relative to it, so a test can expect "f"; other
  // keys stay absolute.
  return key.starts_with(cwd) ? key.substr(cwd.size()) : key;
}

// Temporaries are listed like other files, so a test can tell from the number of entries whether
// one was left behind. Directories are omitted.
std::map<std::string, std::string> MemoryFileSystem::Snapshot() const {
  std::map<std::string, std::string> files;
  for (const auto& [key, node] : nodes_) {
    switch (node.kind) {
      case Node::Kind::kFile:
        files[Shown(key)] = node.bytes;
        break;
      case Node::Kind::kLink:
        files[Shown(key)] = "-> " + node.bytes;
        break;
      case Node::Kind::kSpecial:
        files[Shown(key)] = "<special>";
        break;
      case Node::Kind::kDirectory:
        break;
    }
  }
  return files;
}

void MemoryFileSystem::FailOn(std::string operation, int err) {
  // A plan serves one failure. To fail the same operation twice, plan it twice; plans for one
  // operation are used in the order added.
  faults_.push_back({std::move(operation), err});
}

void MemoryFileSystem::set_free_bytes(std::optional<uint64_t> bytes) {
  capacity_.reset();
  // The limit is a fixed total worked out now: with 10 bytes used and 5 free it is 15. Deleting a
  // 4-byte file later leaves 9 free. No value means no limit.
  if (bytes) capacity_ = UsedBytes() + *bytes;
}

uint64_t MemoryFileSystem::UsedBytes() const {
  uint64_t used = 0;
  for (const auto& [key, node] : nodes_) {
    // Link targets, directories and special files take no space.
    if (node.kind == Node::Kind::kFile) used += node.bytes.size();
  }
  return used;
}

// Counts the operation, then returns the errno planned for it, or 0. `op` must equal the planned
// text exactly, such as "write " and the resolved path. Callers journal the operation themselves
// once it has succeeded.
int MemoryFileSystem::TakeFault(const std::string& op) {
  ++operations_;
  // From the kill point on, each call throws Killed, so clean-up code cannot go on changing the
  // disk after the "death". The journal notes the kill once.
  if (kill_at_ > 0 && operations_ >= kill_at_) {
    if (!dead_) journal_.push_back("killed at " + op);
    dead_ = true;
  }
  if (dead_) throw Killed{};
  auto it = std::find_if(faults_.begin(), faults_.end(),
                         [&](const Planned& p) { return p.operation == op; });
  if (it == faults_.end()) return 0;
  const int err = it->err;
  // Removed once used, so a retry of the same operation can succeed.
  faults_.erase(it);
  return err;
}

// Journals the failure and then throws. Callers rely on it not returning: several use a pointer
// right after passing its null case here.
void MemoryFileSystem::Fail(const std::string& op, int err,
                            const std::string& diagnostic) {
  journal_.push_back(op + ": " + std::strerror(err));
  ThrowSystemError(err, diagnostic);
}

void MemoryFileSystem::RequireWritableParent(const std::string& op,
                                             const std::string& path,
                                             const std::string& diagnostic) {
  // Links to the directory are followed. The checks run from missing to not a directory to not
  // writable, so the first that applies decides the errno.
  const Node* dir = Find(ParentPath(path), true);
  if (dir == nullptr) Fail(op, ENOENT, diagnostic);
  if (dir->kind != Node::Kind::kDirectory) Fail(op, ENOTDIR, diagnostic);
  if (!dir->writable) Fail(op, EACCES, diagnostic);
}

// Finds the stored spelling of a DOS name. The exact spelling wins; otherwise the first name in
// key order that matches without regard to case is taken and written into the path. With "f"
// stored, asking for "F" gives "f". If both "README" and "Readme" exist and "readme" is asked for,
// "README" wins, as capitals sort first.
std::string MemoryFileSystem::Resolve(std::string_view dos_name) const {
  CheckDosName(dos_name);
  auto match = [&](std::string& path, std::size_t dir_size,
                   std::size_t name_at) {
    if (Find(path, false) != nullptr) return true;
    // No directory part means the current directory.
    const std::string dir = dir_size == 0 ? "." : path.substr(0, dir_size);
    const Node* d = Find(dir, true);
    if (d == nullptr || d->kind != Node::Kind::kDirectory) return false;
    const std::string_view name = std::string_view(path).substr(name_at);
    for (const std::string& candidate : NamesIn(KeyOf(dir, true))) {
      if (EqualsIgnoringCase(candidate, name)) {
        path.replace(name_at, std::string::npos, candidate);
        return true;
      }
    }
    return false;
  };
  return ResolveDosName(dos_name, settings_, match).path;
}

// Links are followed, so the answer describes the target. A missing name in an existing directory
// is no error and returns the default info; a missing parent, or one that is not a directory,
// throws kPathNotFound. Stat takes no operation number.
FileInfo MemoryFileSystem::Stat(std::string_view dos_name) {
  const std::string path = Resolve(dos_name);
  FileInfo info;
  if (const Node* node = Find(path, true)) {
    info.kind = node->kind == Node::Kind::kFile ? FileInfo::Kind::kRegular
                : node->kind == Node::Kind::kDirectory
                    ? FileInfo::Kind::kDirectory
                    : FileInfo::Kind::kOther;
    info.size = node->kind == Node::Kind::kFile ? node->bytes.size() : 0;
    info.owner_writable = node->writable;
    // There is a single disk, so the device is constant and the inode alone tells nodes apart.
    info.device = 1;
    info.inode = node->inode;
    info.mtime_ns = node->mtime_ns;
    return info;
  }
  const std::string parent = ParentPath(path);
  const Node* dir = Find(parent, true);
  if (dir == nullptr) {
    throw Error(ErrorCode::kPathNotFound,
                parent + ": " + std::strerror(ENOENT));
  }
  if (dir->kind != Node::Kind::kDirectory) {
    throw Error(ErrorCode::kPathNotFound, parent + ": not a directory");
  }
  return info;  // missing (or a dangling link)
}

const MemoryFileSystem::Node& MemoryFileSystem::Readable(
    const std::string& op, const std::string& path) {
  // The fault is taken before the look-up, so a planned error shows even when the file is missing.
  if (int err = TakeFault(op)) Fail(op, err, path);
  const Node* node = Find(path, true);
  if (node == nullptr) {
    // Picks the errno for a missing node: for "/a/b", ENOTDIR if "/a" is a file, ENOENT if "/a" is
    // missing or is a directory without "b".
    const Node* dir = Find(ParentPath(path), true);
    Fail(op,
         dir != nullptr && dir->kind != Node::Kind::kDirectory ? ENOTDIR
                                                               : ENOENT,
         path);
  }
  if (node->kind != Node::Kind::kFile) {
    throw Error(ErrorCode::kPathFileAccess, path + ": not a regular file");
  }
  return *node;
}

std::vector<uint8_t> MemoryFileSystem::Read(std::string_view dos_name,
                                            std::size_t max_size,
                                            bool refuse_larger) {
  const std::string path = Resolve(dos_name);
  const Node& node = Readable("read " + path, path);
  // With `refuse_larger` false a longer file is cut to `max_size` bytes instead. The message
  // counts in MiB: 16777216 >> 20 is 16.
  if (refuse_larger && node.bytes.size() > max_size) {
    throw Error(ErrorCode::kOutOfMemory,
                path + ": file is too large (more than " +
                    std::to_string(max_size >> 20) + " MiB)");
  }
  const std::size_t n = std::min(node.bytes.size(), max_size);
  return std::vector<uint8_t>(node.bytes.begin(),
                              node.bytes.begin() + static_cast<long>(n));
}

std::unique_ptr<ByteSource> MemoryFileSystem::OpenSource(
    std::string_view dos_name) {
  const std::string path = Resolve(dos_name);
  // HeldSource takes a copy of the bytes, so a later replace or removal of the node does not
  // change what the source reads.
  return std::make_unique<HeldSource>(Readable("open " + path, path).bytes);
}

std::unique_ptr<FileReplacement> MemoryFileSystem::BeginReplace(
    std::string_view dos_name, bool follow_link) {
  std::string path = Resolve(dos_name);
  if (follow_link) {
    // Walks the chain of links by name, so the temporary is made beside the final target and the
    // commit replaces that target, leaving the links in place. Without `follow_link` the commit
    // replaces the link itself.
    for (int hops = 0; hops < 40; ++hops) {
      const Node* node = Find(path, false);
      if (node == nullptr || node->kind != Node::Kind::kLink) break;
      path = node->bytes.starts_with('/')
                 ? node->bytes
                 : JoinPath(ParentPath(path), node->bytes);
    }
  }
  const std::string op = "begin " + path;
  const std::string diagnostic = path + ": cannot replace it";
  bool writable = true;  // the mode of the file replaced is kept
  if (const Node* old = Find(path, follow_link)) {
    if (old->kind == Node::Kind::kDirectory) {
      throw Error(ErrorCode::kPathFileAccess, path + ": is a directory");
    }
    if (old->kind == Node::Kind::kSpecial) {
      throw Error(ErrorCode::kPathFileAccess, path + ": not a regular file");
    }
    if (old->kind == Node::Kind::kFile) writable = old->writable;
  }
  // Checked before TakeFault, so a refusal here does not use up an operation number or a planned
  // fault.
  RequireWritableParent(op, path, diagnostic);
  if (int err = TakeFault(op)) Fail(op, err, diagnostic);
  char suffix[16];
  // Number 7 gives "000007"; the remainder keeps the suffix at six digits, which fits the buffer
  // with its final zero.
  std::snprintf(suffix, sizeof suffix, "%06d", next_temporary_++ % 1000000);
  const std::string temp =
      JoinPath(ParentPath(path), std::string(kTemporaryPrefix) + suffix);
  // The temporary really exists from here on: List and Snapshot show it and its bytes count as
  // used.
  Make(temp, Node::Kind::kFile).writable = writable;
  journal_.push_back(op);
  return std::make_unique<Replacement>(*this, path, temp);
}

void MemoryFileSystem::CreateEmpty(std::string_view dos_name) {
  const std::string path = Resolve(dos_name);
  const std::string op = "empty " + path;
  const std::string diagnostic = path + ": cannot create it";
  Node* old = Find(path, false);
  if (old != nullptr && old->kind == Node::Kind::kDirectory) {
    throw Error(ErrorCode::kPathFileAccess, path + ": is a directory");
  }
  if (old != nullptr && old->kind == Node::Kind::kSpecial) {
    throw Error(ErrorCode::kPathFileAccess, path + ": not a regular file");
  }
  if (old != nullptr && old->kind == Node::Kind::kFile) {
    // Truncated in place: its own write bit counts, not the directory's.
    if (int err = TakeFault(op)) Fail(op, err, diagnostic);
    if (!old->writable) Fail(op, EACCES, diagnostic);
    // The node keeps its inode and write bit; just the contents and the stamp change.
    old->bytes.clear();
    Stamp(*old);
  } else {
    // Missing, or a link: a new file takes the name.
    RequireWritableParent(op, path, diagnostic);
    if (int err = TakeFault(op)) Fail(op, err, diagnostic);
    // Make does not follow the last link, so a link is replaced by the empty file and its target
    // stays as it was.
    Make(path, Node::Kind::kFile);
  }
  journal_.push_back(op);
}

void MemoryFileSystem::Remove(std::string_view dos_name) {
  const std::string path = Resolve(dos_name);
  const std::string op = "remove " + path;
  // A link is removed itself, not its target.
  const Node* node = Find(path, false);
  if (node != nullptr && (node->kind == Node::Kind::kDirectory ||
                          node->kind == Node::Kind::kSpecial)) {
    throw Error(ErrorCode::kPathFileAccess, path + ": not a regular file");
  }
  if (int err = TakeFault(op)) Fail(op, err, path + ": cannot delete it");
  // Removing a missing file succeeds: it is still counted and journalled, and a planned fault can
  // still fail it.
  if (node != nullptr) {
    RequireWritableParent(op, path, path + ": cannot delete it");
    nodes_.erase(KeyOf(path, false));
  }
  journal_.push_back(op);
}

int MemoryFileSystem::RemoveStaleTemporaries(std::string_view dos_dir,
                                             int64_t before) {
  std::string dir;
  try {
    dir = Resolve(dos_dir);
  } catch (const Error&) {
    return 0;
  }
  const Node* d = Find(dir, true);
  if (d == nullptr || d->kind != Node::Kind::kDirectory) return 0;
  int removed = 0;
  // NamesIn returns its own list, so the erase below cannot upset the loop.
  for (const std::string& name : NamesIn(KeyOf(dir, true))) {
    const std::string path = JoinPath(dir, name);
    const Node* node = Find(path, false);
    // Ages are compared in whole seconds: with `before` 100, a file stamped at 99.9 seconds counts
    // as 99 and goes, while one stamped at 100 stays.
    if (!IsTemporaryName(name) || node->kind != Node::Kind::kFile ||
        !node->ours || node->mtime_ns / 1000000000 >= before) {
      continue;
    }
    const std::string op = "remove " + path;
    int err = TakeFault(op);
    // A planned fault takes precedence over the directory's missing write permission. Either is
    // journalled and skipped, so one stubborn file does not stop the sweep.
    if (err == 0 && !d->writable) err = EACCES;
    if (err != 0) {
      journal_.push_back(op + ": " + std::strerror(err));
      continue;  // what cannot be deleted stays
    }
    nodes_.erase(KeyOf(path, false));
    journal_.push_back(op);
    ++removed;
  }
  return removed;
}

// Does not wait: a held lock fails at once, and `wait_seconds` appears just in the message. A lock
// file made here stays after the lock is released.
std::unique_ptr<FileLock> MemoryFileSystem::Lock(std::string_view dos_name,
                                                 int wait_seconds) {
  const std::string path = Resolve(dos_name);
  const std::string op = "lock " + path;
  if (int err = TakeFault(op)) Fail(op, err, path);
  Node* node = Find(path, false);
  if (node != nullptr && node->kind == Node::Kind::kLink) {
    Fail(op, ELOOP, path);  // never a lock through a link
  }
  if (node != nullptr && node->kind == Node::Kind::kDirectory) {
    Fail(op, EISDIR, path);
  }
  std::string key = KeyOf(path, false);
  if (node == nullptr) {
    const Node* dir = Find(ParentPath(path), true);
    if (dir == nullptr) Fail(op, ENOENT, path);
    if (dir->writable) {
      node = &Make(path, Node::Kind::kFile);
    } else {
      // A board directory nobody may write is locked itself.
      key = KeyOf(ParentPath(path), true);
      node = &nodes_.at(key);
    }
  }
  // Locks are compared by key, so two spellings that lead to one node collide. In a directory that
  // cannot be written, two missing lock files share the directory's key and collide too.
  if (locked_.count(key)) {
    journal_.push_back(op + ": held by another run");
    throw Error(ErrorCode::kBoardBusy,
                path + ": still locked by another run after " +
                    std::to_string(wait_seconds) + " seconds");
  }
  // The stamp marks when the lock was taken, and taken_at returns it in whole seconds. When the
  // directory itself is locked, it is the directory that gets stamped.
  Stamp(*node);
  locked_.insert(key);
  journal_.push_back(op);
  return std::make_unique<HeldLock>(*this, key, path,
                                    node->mtime_ns / 1000000000);
}

// A bad name, a missing directory and an empty one all give an empty list. Subdirectories, links
// and temporaries are included.
std::vector<std::string> MemoryFileSystem::List(std::string_view dos_dir) {
  std::string dir;
  try {
    dir = Resolve(dos_dir);
  } catch (const Error&) {
    return {};
  }
  const Node* d = Find(dir, true);
  if (d == nullptr || d->kind != Node::Kind::kDirectory) return {};
  return NamesIn(KeyOf(dir, true));
}

void MemoryFileSystem::MakeDirectory(std::string_view dos_dir) {
  const std::string path = Resolve(dos_dir);
  const std::string op = "mkdir " + path;
  if (const Node* old = Find(path, true)) {
    // An existing directory is success without an operation: nothing is counted or journalled.
    if (old->kind == Node::Kind::kDirectory) return;
    throw Error(ErrorCode::kPathFileAccess, path + ": not a directory");
  }
  RequireWritableParent(op, path, "cannot make " + path);
  if (int err = TakeFault(op)) Fail(op, err, "cannot make " + path);
  // A directory uses no bytes itself but needs at least one free: with 15 used of 15 it fails,
  // with 14 used it is made.
  if (UsedBytes() >= capacity_.value_or(UINT64_MAX)) {
    Fail(op, ENOSPC, "cannot make " + path);
  }
  Make(path, Node::Kind::kDirectory);
  journal_.push_back(op);
}

bool MemoryFileSystem::MoveNoReplace(std::string_view from,
                                     std::string_view to) {
  const std::string source = Resolve(from);
  const std::string target = ResolveKeepingName(*this, to);
  const std::string op = "move " + source;
  const std::string diagnostic = "cannot move " + source;
  const Node* node = Find(source, false);
  if (node != nullptr && node->kind != Node::Kind::kFile) {
    throw Error(ErrorCode::kPathFileAccess, source + ": not a regular file");
  }
  // The fault comes before the missing-source check, so a planned error wins over ENOENT.
  if (int err = TakeFault(op)) Fail(op, err, diagnostic);
  if (node == nullptr) Fail(op, ENOENT, diagnostic);
  RequireWritableParent(op, source, diagnostic);
  RequireWritableParent(op, target, diagnostic);
  // Resolve ignores case, so a file differing from `to` in case alone also blocks the move. The
  // call then returns false with nothing changed or journalled, though the operation was counted.
  if (Find(Resolve(to), false) != nullptr) return false;
  // Copied before the erase, which destroys the node that `node` points to. The moved file keeps
  // its inode and write bit and gets a new stamp.
  Node moved = *node;
  nodes_.erase(KeyOf(source, false));
  Stamp(moved);
  nodes_[KeyOf(target, false)] = std::move(moved);
  journal_.push_back(op + " -> " + target);
  return true;
}

}  // namespace dayvex::testing
