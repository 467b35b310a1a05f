// The file system in memory against the real one: the same board laid out
// on both must resolve, stat, refuse and change alike; then what only the
// fake has, its journal and its planned faults.
#include "testing/memory_file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "base/error.h"
#include "testing/test_support.h"

namespace dayvex::testing {
namespace {

namespace fs = std::filesystem;

// Borrows the text without copying it, so the span is good only while that text lives; the callers
// pass string literals, which last as long as the program. The closing NUL is not counted.
std::span<const uint8_t> Bytes(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Every file under the current directory, as MemoryFileSystem::Snapshot
// shows its own.
std::map<std::string, std::string> DiskSnapshot() {
  std::map<std::string, std::string> files;
  // The iterator does not descend through links to directories by default, so screenlink shows up
  // once, as a link, and the files behind it are not listed a second time.
  for (auto it = fs::recursive_directory_iterator(".");
       it != fs::recursive_directory_iterator(); ++it) {
    // Lexically: fs::relative would follow a link to its target's name.
    const std::string path = it->path().lexically_relative(".").string();
    // Must be asked first: the other two tests follow links. Otherwise link.ans would show the
    // bytes of its target, screenlink would vanish as a directory, and dangling would count as
    // special.
    if (it->is_symlink()) {
      files[path] = "-> " + fs::read_symlink(it->path()).string();
    } else if (it->is_regular_file()) {
      files[path] = ReadFile(it->path());
    } else if (!it->is_directory()) {
      files[path] = "<special>";
    }
  }
  return files;
}

// One board on the real disk (in the current directory) and in memory.
void LayBoth(MemoryFileSystem& memory) {
  // These names are relative, so the caller must already be in its scratch directory.
  fs::create_directories("Screens/Sub");
  fs::create_directory("adir");
  // Three spellings of twin need a disk that tells case apart. They let a look-up either match one
  // exactly or, as tWIN does, match none of them and have to choose.
  for (const auto& [path, bytes] :
       std::map<std::string, std::string>{{"Screens/Xmas.Ans", "x"},
                                          {"Twin", "1"},
                                          {"twin", "2"},
                                          {"TWIN", "3"},
                                          {"empty.txt", ""},
                                          {"config.ini", "old"},
                                          {"elsewhere", "precious"}}) {
    WriteFile(path, bytes);
    memory.AddFile(path, bytes);
  }
  memory.AddDirectory("Screens/Sub");
  memory.AddDirectory("adir");
  // The links cover a target that is a file, one that is a directory and one that does not exist.
  // The two calls take their arguments in opposite order: target first on the real disk, link
  // first in memory.
  for (const auto& [link, target] :
       std::map<std::string, std::string>{{"link.ans", "elsewhere"},
                                          {"followed.ini", "elsewhere"},
                                          {"dangling", "nowhere"},
                                          {"screenlink", "Screens"}}) {
    fs::create_symlink(target, link);
    memory.AddLink(link, target);
  }
  // A failed ASSERT leaves only this function, not the test that called it; the test then runs on
  // with no fifo on either side.
  ASSERT_EQ(0, mkfifo("fifo", 0600));
  memory.AddSpecial("fifo");
}

// What a look-up of `name` gives: the path, or the error's number.
std::string Outcome(const std::function<std::string()>& fn) {
  // A path and an error number come back as the same type, so one EXPECT_EQ compares both cases.
  // Only Error is caught; any other exception leaves the helper and fails the test.
  try {
    return fn();
  } catch (const Error& e) {
    return "error " + std::to_string(e.number());
  }
}

TEST(MemoryFileSystemTest, LooksUpNamesAsThePosixOneDoes) {
  ScopedTempDir dir(/*enter=*/true);
  MemoryFileSystem memory;
  LayBoth(memory);
  PosixFileSystem posix;
  // The length is given because a plain literal would end at the NUL and leave just "A"; with 6,
  // the NUL and the extension stay in the name.
  const std::string nul("A\0.ANS", 6);
  // The names go from plain matches to ones that should strain a look-up: trailing spaces, a new
  // file in a missing directory, a file used as a directory, a drive that was not set up, and a
  // name far longer than Linux allows.
  for (const std::string& name :
       std::vector<std::string>{"SCREENS\\XMAS.ANS",
                                "screens/xmas.ans    ",
                                "twin",
                                "Twin",
                                "tWIN",
                                "SCREENS\\NEW.ANS",
                                "SCREENS\\SUB",
                                "NEW\\DIR\\X",
                                "EMPTY.TXT",
                                "ADIR",
                                "FIFO",
                                "LINK.ANS",
                                "DANGLING",
                                "SCREENLINK\\XMAS.ANS",
                                "SCREENS\\..\\TWIN",
                                ".\\CONFIG.INI",
                                "CONFIG.INI\\X",
                                "Q:\\X",
                                nul,
                                std::string(5000, 'a')}) {
    SCOPED_TRACE(name);
    for (FileSystem* files : {static_cast<FileSystem*>(&posix),
                              static_cast<FileSystem*>(&memory)}) {
      SCOPED_TRACE(files == &posix ? "posix" : "memory");
      EXPECT_EQ(Outcome([&] { return posix.Resolve(name); }),
                Outcome([&] { return files->Resolve(name); }));
    }
    // The size is compared for regular files only, since what a directory or fifo reports depends
    // on the real file system; those show "-" instead.
    auto stat = [&](FileSystem& files) {
      return Outcome([&] {
        const FileInfo info = files.Stat(name);
        return std::to_string(static_cast<int>(info.kind)) + " size " +
               (info.regular() ? std::to_string(info.size) : "-");
      });
    };
    EXPECT_EQ(stat(posix), stat(memory));
    // Only the error numbers count here; the answer of HasData and the bytes read are dropped.
    auto numbers = [&](FileSystem& files) {
      return std::vector<int>{ErrorNumberOf([&] { files.HasData(name); }),
                              ErrorNumberOf([&] { files.ReadAll(name); }),
                              ErrorNumberOf([&] { files.OpenSource(name); }),
                              ErrorNumberOf([&] { files.ReadAll(name, 0); })};
    };
    EXPECT_EQ(numbers(posix), numbers(memory));
  }
}

TEST(MemoryFileSystemTest, ChangesTheDiskAsThePosixOneDoes) {
  ScopedTempDir dir(/*enter=*/true);
  // Both sides get the same settings. With the case kept, a new name such as Kept.Ans must come
  // out alike on both; under the default, new names turn to small letters.
  const FileSystemSettings keep{{}, /*keep_name_case=*/true, ""};
  MemoryFileSystem memory(keep);
  LayBoth(memory);
  PosixFileSystem posix(keep);
  // Each step on both: the same error numbers, then the same files.
  const std::vector<std::function<void(FileSystem&)>> steps = {
      [](FileSystem& f) { f.WriteAtomic("CONFIG.INI", Bytes("new")); },
      [](FileSystem& f) { f.WriteAtomic("NEW.ANS", Bytes("made")); },
      [](FileSystem& f) {
        // The directories are found whatever their case, as Screens/Sub; only the last part is a
        // new name.
        f.WriteAtomic("SCREENS\\SUB\\Kept.Ans", Bytes("k"));
      },
      [](FileSystem& f) { f.WriteAtomic("LINK.ANS", Bytes("screen")); },
      [](FileSystem& f) { f.WriteAtomic("FOLLOWED.INI", Bytes("thru"), true); },
      [](FileSystem& f) { f.CreateEmpty("DANGLING"); },
      [](FileSystem& f) { f.CreateEmpty("TWIN"); },
      [](FileSystem& f) { f.CreateEmpty("NEW.ASC"); },
      [](FileSystem& f) { f.Remove("SCREENLINK"); },
      [](FileSystem& f) { f.Remove("twin"); },
      [](FileSystem& f) { f.Remove("NOT-THERE"); },
      [](FileSystem& f) { f.Remove("FIFO"); },
      [](FileSystem& f) { f.Remove("ADIR"); },
      [](FileSystem& f) { f.CreateEmpty("ADIR"); },
      [](FileSystem& f) { f.WriteAtomic("FIFO", Bytes("x")); },
      [](FileSystem& f) { f.WriteAtomic("NODIR\\X", Bytes("x")); },
      [](FileSystem& f) {
        // The replacement is destroyed at the end of the step without a commit. Should either side
        // leave its temporary behind, the final snapshots would differ.
        auto out = f.BeginReplace("ELSEWHERE", false);
        out->Write(Bytes("never committed"));
      },
  };
  // The steps build on each other, so their order matters: TWIN is emptied before twin is removed,
  // for instance. The trace gives the index from 0, so a failure at 3 is the write to LINK.ANS.
  for (std::size_t n = 0; n < steps.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(ErrorNumberOf([&] { steps[n](posix); }),
              ErrorNumberOf([&] { steps[n](memory); }));
  }
  // Neither snapshot lists directories, so what the steps do to ADIR shows only in the error
  // numbers compared above.
  EXPECT_EQ(DiskSnapshot(), memory.Snapshot());
}

TEST(MemoryFileSystemTest, JournalsChangesInTheirOrder) {
  MemoryFileSystem files;
  files.AddFile("display/bullet.ans", "old");
  files.AddFile("display/bullet.asc", "old");
  {
    auto out = files.BeginReplace("DISPLAY\\BULLET.ANS", false);
    out->Write(Bytes("new"));
    EXPECT_EQ(3u, files.Snapshot().size()) << "the temporary is on the disk";
    out->StartFlush();
    out->Flush();
    out->Commit();
    // Left uncommitted on purpose: the end of the block destroys it and journals the discard. The
    // first replacement goes in the same place, but it was committed and so adds no line.
    auto dropped = files.BeginReplace("DISPLAY\\BULLET.ASC", false);
    dropped->Write(Bytes("never"));
  }
  files.CreateEmpty("DISPLAY\\WELCOME.ASC");
  files.Remove("DISPLAY\\BULLET.ASC");
  { auto lock = files.Lock("DAYVEX.LCK", 0); }
  EXPECT_EQ(
      (std::vector<std::string>{
          "begin display/bullet.ans", "flush display/bullet.ans",
          "commit display/bullet.ans", "begin display/bullet.asc",
          "discard display/bullet.asc", "empty display/welcome.asc",
          "remove display/bullet.asc", "lock dayvex.lck", "unlock dayvex.lck"}),
      files.journal());
  // The lock file stays on the disk, empty, after the lock is released.
  EXPECT_EQ((std::map<std::string, std::string>{{"display/bullet.ans", "new"},
                                                {"display/welcome.asc", ""},
                                                {"dayvex.lck", ""}}),
            files.Snapshot());
}

TEST(MemoryFileSystemTest, PlannedFaultsFailTheirOperationOnce) {
  MemoryFileSystem files;
  files.AddFile("dayvex.ini", "old");
  // The fault is matched against the journal's spelling, so the path is written as Resolve gives
  // it, not as the DOS name passed to BeginReplace.
  files.FailOn("flush dayvex.ini", EIO);
  auto out = files.BeginReplace("DAYVEX.INI", true);
  out->Write(Bytes("new"));
  EXPECT_EQ(57, ErrorNumberOf([&] { out->Flush(); }));
  // The planned fault was used up by the Flush above, so this failure comes from what the
  // replacement remembers. It adds no journal line: the expected list has a single failed flush.
  EXPECT_EQ(57, ErrorNumberOf([&] { out->Commit(); }))
      << "a flush that failed fails again";
  // Destroys the replacement now, so that its discard is journaled before the operations that
  // follow.
  out.reset();
  EXPECT_EQ("old", files.Content("dayvex.ini"));

  // Three bytes do not fit in two, so the write fails after the temporary was begun, and
  // WriteAtomic discards it on the way out.
  files.set_free_bytes(2);
  EXPECT_EQ(61, ErrorNumberOf([&] { files.WriteAtomic("A", Bytes("abc")); }));
  files.set_free_bytes(std::nullopt);
  files.FailOn("remove dayvex.ini", EACCES);
  // The same call is made twice: the first takes the planned fault and leaves the file, the second
  // removes it.
  EXPECT_EQ(70, ErrorNumberOf([&] { files.Remove("DAYVEX.INI"); }));
  files.Remove("DAYVEX.INI");
  EXPECT_EQ((std::vector<std::string>{
                "begin dayvex.ini", "flush dayvex.ini: Input/output error",
                "discard dayvex.ini", "begin a",
                "write a: No space left on device", "discard a",
                "remove dayvex.ini: Permission denied", "remove dayvex.ini"}),
            files.journal());
  EXPECT_TRUE(files.Snapshot().empty());
}

// A killed process changes nothing from the operation it dies at, cleans
// nothing up, and its lock goes with it.
TEST(MemoryFileSystemTest, AKilledProcessLeavesItsTemporaries) {
  MemoryFileSystem files;
  files.AddFile("bullet.ans", "old");
  files.KillAt(3);  // the lock, the start of the replace, then its write
  {
    auto lock = files.Lock("DAYVEX.LCK", 0);
    auto out = files.BeginReplace("BULLET.ANS", false);
    // Only this operation, the third, is journaled as the one killed. The later calls throw too
    // but leave no line, and neither do the destructors at the end of the block: no discard, no
    // unlock.
    EXPECT_THROW(out->Write(Bytes("new")), MemoryFileSystem::Killed);
    EXPECT_THROW(out->Commit(), MemoryFileSystem::Killed);
    EXPECT_THROW(files.Remove("BULLET.ANS"), MemoryFileSystem::Killed);
  }
  // The temporary is there but empty, because the write that died changed nothing.
  EXPECT_EQ(
      (std::map<std::string, std::string>{
          {"bullet.ans", "old"}, {".dayvex-000001", ""}, {"dayvex.lck", ""}}),
      files.Snapshot());
  EXPECT_EQ((std::vector<std::string>{"lock dayvex.lck", "begin bullet.ans",
                                      "killed at write bullet.ans"}),
            files.journal());
  files.Revive();
  // The lock file is still on the disk, yet the lock can be had without waiting: what counts is
  // whether a lock is held, not whether its file exists.
  EXPECT_EQ(0, ErrorNumberOf([&] { files.Lock("DAYVEX.LCK", 0); }));
}

TEST(MemoryFileSystemTest, ReadOnlyPlacesLocksAndTheClock) {
  MemoryFileSystem files;
  files.AddFile("display/bullet.ans", "old");
  // The write bit is taken from the directory, not the file. Replacing and removing change the
  // directory's entries and fail; emptying an existing file does not, and still works below.
  files.SetWritable("display", false);
  EXPECT_EQ(70, ErrorNumberOf([&] {
              files.WriteAtomic("DISPLAY\\BULLET.ANS", Bytes("new"));
            }));
  EXPECT_EQ(70, ErrorNumberOf([&] { files.Remove("DISPLAY\\BULLET.ANS"); }));
  files.CreateEmpty("DISPLAY\\BULLET.ANS");  // truncated in place
  EXPECT_EQ("", files.Content("display/bullet.ans"));
  files.SetWritable("display/bullet.ans", false);
  EXPECT_FALSE(files.Stat("DISPLAY\\BULLET.ANS").owner_writable);

  files.set_now(5000);
  auto held = files.Lock("DAYVEX.LCK", 60);
  EXPECT_EQ(5000, held->taken_at());
  // The other spelling names the same lock file, so the lock held as DAYVEX.LCK stands in the way.
  EXPECT_EQ(251, ErrorNumberOf([&] { files.Lock("dayvex.lck", 60); }))
      << "a second run does not get the lock while it is held";
  held.reset();
  EXPECT_EQ(0, ErrorNumberOf([&] { files.Lock("dayvex.lck", 60); }));
}

TEST(MemoryFileSystemTest, RemovesOnlyStaleTemporariesOfItsOwnPattern) {
  MemoryFileSystem files;
  // Each name but the first is spared for one reason. A temporary has exactly six characters after
  // ".dayvex-", so "ab" and "abcdefg" are too short and too long, and "target" lacks the prefix.
  for (const char* name : {".dayvex-Ab3xYz", ".dayvex-fresh1", ".dayvex-ab",
                           ".dayvex-abcdefg", ".dayvex-theirs", "target"}) {
    files.AddFile(name, "x");
    files.SetModified(name, 1000);
  }
  // Comes after the loop, which dates every file 1000. With the limit at 1500, 2000 is too recent
  // to be stale.
  files.SetModified(".dayvex-fresh1", 2000);
  files.SetForeign(".dayvex-theirs");
  files.AddLink(".dayvex-link01", "target");
  files.SetModified(".dayvex-link01", 1000);
  EXPECT_EQ(1, files.RemoveStaleTemporaries(".", 1500));
  EXPECT_FALSE(files.Content(".dayvex-Ab3xYz"));
  // Seven entries were laid out, counting the link, and one went.
  EXPECT_EQ(6u, files.Snapshot().size());
  EXPECT_EQ(0, files.RemoveStaleTemporaries("NO\\SUCH", 1500)) << "no throw";
}

TEST(MemoryFileSystemTest, DrivesAndTheRootAreAbsolute) {
  FileSystemSettings settings;
  // This directory lies outside kCurrentDirectory, so its paths are shown in full rather than
  // relative.
  settings.drives['C'] = "/srv/bbs";
  MemoryFileSystem files(settings);
  files.AddFile("/srv/bbs/Screens/Xmas.Ans", "x");
  EXPECT_EQ("/srv/bbs/Screens/Xmas.Ans",
            files.Resolve("C:\\SCREENS\\XMAS.ANS"));
  // A leading backslash with no drive starts at the root of the disk, not at drive C's directory.
  EXPECT_TRUE(files.HasData("\\SRV\\BBS\\SCREENS\\XMAS.ANS"));
  files.WriteAtomic("C:\\NEW.ANS", Bytes("n"));
  EXPECT_EQ("n", files.Snapshot().at("/srv/bbs/new.ans"));
}

// An open source keeps the bytes it was opened on, as an open descriptor
// does through a replace.
TEST(MemoryFileSystemTest, AnOpenSourceKeepsItsBytes) {
  MemoryFileSystem files;
  files.AddFile("screen.ans", "old");
  auto source = files.OpenSource("SCREEN.ANS");
  // The new content is one byte longer, so a source that saw the replacement would differ in
  // length as well as in bytes.
  files.WriteAtomic("SCREEN.ANS", Bytes("new!"));
  std::vector<uint8_t> got(8);
  // The buffer is larger than the file; the count ReadAt returns cuts it down to the three bytes
  // read.
  got.resize(source->ReadAt(0, got));
  EXPECT_EQ("old", std::string(got.begin(), got.end()));
}

}  // namespace
}  // namespace dayvex::testing
