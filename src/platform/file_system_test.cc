// Tests of DOS name resolution and the file operations on a real disk.
#include "platform/file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <set>

#include "base/error.h"
#include "testing/test_support.h"

namespace dayvex {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::WriteFile;

using testing::ErrorNumberOf;

// Makes `change` to the directory `dir` (whatever is then at that path),
// then gives the directory the times the old one had: a change within one
// tick of the clock, which leaves its modification time as it was.
template <typename Change>
void WithinOneTick(const char* dir, Change change) {
  struct stat before;
  ASSERT_EQ(0, stat(dir, &before));
  change();
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(0, utimensat(AT_FDCWD, dir, times, 0));
}

std::span<const uint8_t> Bytes(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

std::string AsText(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

TEST(FileSystemTest, ResolvesLikeDos) {
  testing::ScopedTempDir dir(/*enter=*/true);
  fs::create_directories("Screens/Sub");
  WriteFile("Screens/Xmas.Ans", "x");
  WriteFile("Twin", "1");
  WriteFile("twin", "2");
  WriteFile("TWIN", "3");
  FileSystemSettings settings;
  settings.drives['C'] = dir.path().string();
  PosixFileSystem files(settings);
  struct Case {
    const char* name;
    std::string path;
    const char* why;
  } cases[] = {
      {"SCREENS\\XMAS.ANS", "Screens/Xmas.Ans", "case-blind at every level"},
      {"screens/xmas.ans    ", "Screens/Xmas.Ans", "trailing blanks ignored"},
      {"twin", "twin", "an exact match wins"},
      {"Twin", "Twin", "an exact match wins"},
      {"tWIN", "TWIN", "among twins, the first in byte order"},
      {"SCREENS\\NEW.ANS", "Screens/new.ans", "new names in small letters"},
      {"C:\\SCREENS\\SUB", dir.path().string() + "/Screens/Sub",
       "a drive maps to its directory"},
      {"\\", "/", "the root is the file system's root"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.path, files.Resolve(c.name));
  }
  EXPECT_EQ(76, ErrorNumberOf([&] { files.Resolve("Q:\\X"); }));
  try {
    files.Resolve("Q:\\X");
  } catch (const Error& e) {
    EXPECT_NE(std::string::npos, e.detail().find("DAYVEX_DRIVE_Q"));
  }
  settings.keep_name_case = true;
  EXPECT_EQ("Screens/NEW.Ans",
            PosixFileSystem(settings).Resolve("SCREENS\\NEW.Ans"));
}

// A directory's names are read once and trusted while its modification
// time stands still, which within one tick of the clock it may do over a
// change. A file this program puts in place is found at once all the same,
// under any spelling of its name.
TEST(FileSystemTest, SettingsComeFromTheEnvironmentAsGetenvSeesIt) {
  // The first entry of a name counts; an empty drive maps nothing; only
  // capital drive letters and the exact names are read.
  char* entries[] = {
      const_cast<char*>("PATH=/bin"),
      const_cast<char*>("DAYVEX_DRIVE_C=/first"),
      const_cast<char*>("DAYVEX_DRIVE_C=/second"),
      const_cast<char*>("DAYVEX_DRIVE_D="),
      const_cast<char*>("DAYVEX_DRIVE_D=/late"),
      const_cast<char*>("DAYVEX_DRIVE_e=/small"),
      const_cast<char*>("DAYVEX_DRIVE_FX=/long"),
      const_cast<char*>("DAYVEX_DRIVE_G"),
      const_cast<char*>("DAYVEX_DRIVE_Z=/z"),
      const_cast<char*>("DAYVEX_NAMECASEX=keep"),
      const_cast<char*>("DAYVEX_NAMECASE=KeeP"),
      const_cast<char*>("DAYVEX_NAMECASE=lower"),
      nullptr,
  };
  char** const saved = environ;
  environ = entries;
  const FileSystemSettings settings = FileSystemSettingsFromEnvironment();
  environ = saved;
  const std::map<char, std::string> drives = {{'C', "/first"}, {'Z', "/z"}};
  EXPECT_EQ(settings.drives, drives);
  EXPECT_TRUE(settings.keep_name_case);

  char* later_case[] = {const_cast<char*>("DAYVEX_NAMECASE="),
                        const_cast<char*>("DAYVEX_NAMECASE=keep"), nullptr};
  environ = later_case;
  const FileSystemSettings empty_case = FileSystemSettingsFromEnvironment();
  environ = saved;
  EXPECT_FALSE(empty_case.keep_name_case);
  EXPECT_TRUE(empty_case.drives.empty());
}

// A name in a folder resolved before starts from that folder, and still
// sees the folder renamed, replaced (the same time kept) or linked since.
TEST(FileSystemTest, ANameInAFolderResolvedBeforeSeesTheFolderAsItIsNow) {
  testing::ScopedTempDir dir(/*enter=*/true);
  fs::create_directory("Sub");
  WriteFile("Sub/a.txt", "a");
  WriteFile("Sub/B.txt", "b");
  WriteFile("Sub/b.txt", "b");
  PosixFileSystem files;
  EXPECT_EQ("Sub", files.Resolve("SUB\\"));
  EXPECT_EQ("Sub/a.txt", files.Resolve("SUB\\A.TXT"));
  EXPECT_EQ("Sub/B.txt", files.Resolve("sub\\B.TXT"));  // first in byte order
  EXPECT_EQ("Sub/new.txt", files.Resolve("SUB\\NEW.TXT"));
  EXPECT_EQ("Sub/.", files.Resolve("SUB\\."));
  EXPECT_EQ(FileInfo::Kind::kMissing, files.Stat("SUB\\Z.TXT").kind);

  // Replaced by another folder that has the old one's time.
  WithinOneTick("Sub", [] {
    fs::rename("Sub", "Old");
    fs::create_directory("Sub");
    WriteFile("Sub/c.TXT", "c");
  });
  EXPECT_EQ("Sub/c.TXT", files.Resolve("SUB\\C.TXT"));
  EXPECT_EQ("Sub/d.txt", files.Resolve("SUB\\D.TXT"));

  // Renamed away, another spelling made in its place.
  fs::rename("Sub", "Gone");
  fs::create_directory("SUB");
  WriteFile("SUB/E.txt", "e");
  EXPECT_EQ("SUB/E.txt", files.Resolve("SUB\\E.TXT"));

  // Replaced by a link to another folder.
  fs::rename("SUB", "Gone2");
  fs::create_directory_symlink("Old", "sub");
  EXPECT_EQ("sub/a.txt", files.Resolve("SUB\\A.TXT"));
  EXPECT_EQ("sub", files.Resolve("sub/"));
  EXPECT_EQ("sub/a.txt", files.Resolve("sub/A.Txt"));
  EXPECT_EQ("sub/..", files.Resolve("sub/.."));
}

TEST(FileSystemTest, AFileJustPutInPlaceIsFoundUnderAnySpelling) {
  testing::ScopedTempDir dir(/*enter=*/true);
  fs::create_directory("bbs");
  FileSystemSettings settings;
  settings.keep_name_case = true;
  PosixFileSystem files(settings);
  std::unique_ptr<FileReplacement> out =
      files.BeginReplace("BBS\\NEW.ANS", false);
  // The names are read while only the temporary is there.
  EXPECT_EQ(FileInfo::Kind::kMissing, files.Stat("BBS\\OTHER.ANS").kind);
  // The rename within the same tick: the directory's time as it was.
  WithinOneTick("bbs", [&] {
    out->Write(Bytes("new"));
    out->Commit();
  });
  EXPECT_EQ("bbs/NEW.ANS", files.Resolve("bbs\\New.Ans"));
  EXPECT_TRUE(files.HasData("BBS\\new.ans"));
  // Under the very name it was seen missing by, too.
  EXPECT_FALSE(files.HasData("BBS\\LATE.ANS"));
  WithinOneTick("bbs", [&] { files.WriteAtomic("BBS\\LATE.ANS", Bytes("x")); });
  EXPECT_TRUE(files.HasData("BBS\\LATE.ANS"));
  EXPECT_FALSE(files.HasData("BBS\\OTHER.ANS"));
}

// The same holds for a directory whose names were read under another name
// (a link to it) while the file was being written.
TEST(FileSystemTest, AFileJustPutInPlaceIsFoundThroughAnotherNameOfItsFolder) {
  testing::ScopedTempDir dir(/*enter=*/true);
  fs::create_directory("bbs");
  fs::create_directory_symlink("bbs", "alias");
  FileSystemSettings settings;
  settings.keep_name_case = true;
  PosixFileSystem files(settings);
  std::unique_ptr<FileReplacement> out =
      files.BeginReplace("BBS\\NEW.ANS", false);
  EXPECT_EQ(FileInfo::Kind::kMissing, files.Stat("ALIAS\\OTHER.ANS").kind);
  WithinOneTick("bbs", [&] {
    out->Write(Bytes("new"));
    out->Commit();
  });
  EXPECT_EQ("alias/NEW.ANS", files.Resolve("alias\\New.Ans"));
  EXPECT_TRUE(files.HasData("ALIAS\\new.ans"));
}

// So is a lock file that the lock makes.
TEST(FileSystemTest, ALockFileJustMadeIsListed) {
  testing::ScopedTempDir dir(/*enter=*/true);
  WriteFile("DAYVEX.INI", "x");
  PosixFileSystem files;
  EXPECT_EQ(std::vector<std::string>{"DAYVEX.INI"}, files.List("."));
  std::unique_ptr<FileLock> lock;
  WithinOneTick(".", [&] { lock = files.Lock("DAYVEX.LCK", 0); });
  EXPECT_EQ((std::vector<std::string>{"DAYVEX.INI", "dayvex.lck"}),
            files.List("."));
}

// An empty file counts as missing and stays where it is (a writer may be
// filling it right now); anything but a regular file where a file is
// expected is refused, never opened or deleted.
TEST(FileSystemTest, HasDataTouchesNothing) {
  testing::ScopedTempDir dir(/*enter=*/true);
  PosixFileSystem files;
  EXPECT_FALSE(files.HasData("MISSING.TXT"));
  EXPECT_FALSE(fs::exists("missing.txt")) << "looking creates nothing";
  WriteFile("empty.txt", "");
  EXPECT_FALSE(files.HasData("EMPTY.TXT"));
  EXPECT_TRUE(fs::exists("empty.txt")) << "an empty file is left alone";
  WriteFile("one.txt", "1");
  EXPECT_TRUE(files.HasData("ONE.TXT"));
  EXPECT_EQ(76, ErrorNumberOf([&] { files.HasData("NODIR\\X.TXT"); }));
  fs::create_directory("adir");
  EXPECT_EQ(75, ErrorNumberOf([&] { files.HasData("ADIR"); }));
  ASSERT_EQ(0, mkfifo("fifo", 0600));
  EXPECT_EQ(75, ErrorNumberOf([&] { files.HasData("FIFO"); }));
  EXPECT_EQ(75, ErrorNumberOf([&] { files.ReadAll("FIFO"); }))
      << "a FIFO nobody writes to must not block the read";
  EXPECT_EQ(75, ErrorNumberOf([&] { files.Remove("FIFO"); }));
  EXPECT_EQ(75, ErrorNumberOf([&] { files.WriteAtomic("FIFO", Bytes("x")); }));
  EXPECT_EQ(75, ErrorNumberOf([&] { files.CreateEmpty("FIFO"); }));
  EXPECT_TRUE(fs::is_fifo("fifo")) << "a special file is never replaced";
}

TEST(FileSystemTest, DotComponentsGo) {
  for (const auto& [in, out] : std::vector<std::pair<std::string, std::string>>{
           {"./a/./b", "a/b"},
           {".", "."},
           {"a/.", "a"},
           {"/x/./y", "/x/y"},
           {"../a", "../a"},
           {".dayvex-aside/x", ".dayvex-aside/x"}}) {
    EXPECT_EQ(out, WithoutDotComponents(in)) << in;
  }
}

// The listing, the folder and the move that SIBLINGS=aside uses: a moved
// file keeps the case of the name it is given, and nothing is ever moved
// over another file, whatever its letter case.
TEST(FileSystemTest, ListsMakesFoldersAndMovesWithoutReplacing) {
  testing::ScopedTempDir dir(/*enter=*/true);
  PosixFileSystem files;
  fs::create_directories("art");
  WriteFile("art/CONNECT10.ANS", "ten");
  WriteFile("art/b.ans", "b");
  EXPECT_EQ((std::vector<std::string>{"CONNECT10.ANS", "b.ans"}),
            files.List("ART"));
  EXPECT_TRUE(files.List("MISSING").empty());
  files.MakeDirectory("ART\\.dayvex-aside");
  files.MakeDirectory("ART\\.dayvex-aside");  // there already: no error
  EXPECT_EQ(static_cast<int>(ErrorCode::kPathFileAccess),
            ErrorNumberOf([&] { files.MakeDirectory("art/b.ans"); }));

  EXPECT_TRUE(files.MoveNoReplace("art/CONNECT10.ANS",
                                  "art/.dayvex-aside/CONNECT10.ANS"));
  EXPECT_EQ("ten", ReadFile("art/.dayvex-aside/CONNECT10.ANS"));
  EXPECT_FALSE(fs::exists("art/CONNECT10.ANS"));
  WriteFile("art/connect10.ans", "a new one");
  EXPECT_FALSE(files.MoveNoReplace("art/.dayvex-aside/CONNECT10.ANS",
                                   "art/CONNECT10.ANS"));
  EXPECT_EQ("ten", ReadFile("art/.dayvex-aside/CONNECT10.ANS"));
  EXPECT_EQ("a new one", ReadFile("art/connect10.ans"));
  EXPECT_FALSE(fs::exists("art/CONNECT10.ANS"));
}

TEST(FileSystemTest, CreateEmptyKeepsModeAndReplacesLinks) {
  testing::ScopedTempDir dir(/*enter=*/true);
  PosixFileSystem files;
  WriteFile("old.asc", "old text");
  chmod("old.asc", 0640);
  files.CreateEmpty("OLD.ASC");
  EXPECT_EQ("", ReadFile("old.asc"));
  struct stat st;
  ASSERT_EQ(0, stat("old.asc", &st));
  EXPECT_EQ(0640u, st.st_mode & 0777);

  WriteFile("elsewhere", "precious");
  fs::create_symlink("elsewhere", "link.asc");
  fs::create_hard_link("elsewhere", "hard.asc");
  files.CreateEmpty("LINK.ASC");
  files.CreateEmpty("HARD.ASC");
  EXPECT_EQ("precious", ReadFile("elsewhere")) << "never written through";
  EXPECT_FALSE(fs::is_symlink("link.asc"));
  EXPECT_EQ("", ReadFile("link.asc"));
  EXPECT_EQ("", ReadFile("hard.asc"));
}

// Every mode comes through a replace, the special bits too, whatever
// the temporary was made with; a file new to the folder gets 0666 less the
// umask. The temporaries of replaces under way take names of their own.
TEST(FileSystemTest, AReplaceKeepsEachModeAndEachTemporaryIsNew) {
  testing::ScopedTempDir dir(/*enter=*/true);
  PosixFileSystem files;
  for (const mode_t mode : {0644, 0640, 0604, 0664, 0444, 0700, 02775, 04755}) {
    SCOPED_TRACE(mode);
    WriteFile("screen.ans", "old");
    ASSERT_EQ(0, chmod("screen.ans", mode));
    files.WriteAtomic("SCREEN.ANS", Bytes("new"));
    struct stat st;
    ASSERT_EQ(0, stat("screen.ans", &st));
    EXPECT_EQ(mode, st.st_mode & 07777);
    EXPECT_EQ("new", ReadFile("screen.ans"));
  }
  const mode_t mask = umask(027);
  files.WriteAtomic("FRESH.ANS", Bytes("new"));
  umask(mask);
  struct stat st;
  ASSERT_EQ(0, stat("fresh.ans", &st));
  EXPECT_EQ(0640u, st.st_mode & 07777);

  fs::create_directory("many");
  WriteFile("many/.dayvex-AAAAAA", "someone else's");
  std::vector<std::unique_ptr<FileReplacement>> open;
  for (int i = 0; i < 40; ++i) {
    open.push_back(files.BeginReplace("MANY\\F" + std::to_string(i), false));
  }
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator("many")) {
    names.push_back(entry.path().filename().string());
    EXPECT_TRUE(IsTemporaryName(names.back())) << names.back();
  }
  EXPECT_EQ(41u, names.size());
  EXPECT_EQ("someone else's", ReadFile("many/.dayvex-AAAAAA"));
  open.clear();  // uncommitted: each temporary goes
  EXPECT_EQ(1, std::distance(fs::directory_iterator("many"),
                             fs::directory_iterator()));
}

TEST(FileSystemTest, WriteAtomicKeepsModeAndReplacesLinks) {
  testing::ScopedTempDir dir(/*enter=*/true);
  PosixFileSystem files;
  WriteFile("config.ini", "old");
  chmod("config.ini", 0600);
  files.WriteAtomic("CONFIG.INI", Bytes("new"));
  EXPECT_EQ("new", ReadFile("config.ini"));
  struct stat st;
  ASSERT_EQ(0, stat("config.ini", &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);
  // Giving the new file the old one's group clears the set-group-ID bit,
  // so the mode is put on after the group.
  WriteFile("shared.ans", "old");
  chmod("shared.ans", 02775);
  files.WriteAtomic("SHARED.ANS", Bytes("new"));
  ASSERT_EQ(0, stat("shared.ans", &st));
  EXPECT_EQ(02775u, st.st_mode & 07777);

  WriteFile("elsewhere", "precious");
  fs::create_symlink("elsewhere", "link.ans");
  files.WriteAtomic("LINK.ANS", Bytes("screen"));
  EXPECT_EQ("precious", ReadFile("elsewhere")) << "never written through";
  EXPECT_FALSE(fs::is_symlink("link.ans"));
  EXPECT_EQ("screen", ReadFile("link.ans"));

  fs::create_symlink("elsewhere", "followed.ini");
  files.WriteAtomic("FOLLOWED.INI", Bytes("through"), /*follow_link=*/true);
  EXPECT_TRUE(fs::is_symlink("followed.ini")) << "the link stays a link";
  EXPECT_EQ("through", ReadFile("elsewhere")) << "its target is replaced";
  // The same under its exact name, which its look-up lstat-s, and for a
  // name that is no link.
  files.WriteAtomic("followed.ini", Bytes("again"), /*follow_link=*/true);
  EXPECT_TRUE(fs::is_symlink("followed.ini"));
  EXPECT_EQ("again", ReadFile("elsewhere"));
  files.WriteAtomic("config.ini", Bytes("plain"), /*follow_link=*/true);
  EXPECT_EQ("plain", ReadFile("config.ini"));
  ASSERT_EQ(0, lstat("config.ini", &st));
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(0600u, st.st_mode & 0777);
  WriteFile("elsewhere", "precious");

  files.Remove("LINK.ANS");
  fs::create_symlink("elsewhere", "link2");
  files.Remove("LINK2");
  EXPECT_EQ("precious", ReadFile("elsewhere")) << "DEL removes the link only";
  files.Remove("NOT-THERE");  // no error
}

TEST(FileSystemTest, AnUncommittedReplaceLeavesOldFileAndNoTemporary) {
  testing::ScopedTempDir dir(/*enter=*/true);
  WriteFile("f", "old");
  PosixFileSystem files;
  {
    auto out = files.BeginReplace("F", false);
    out->Write(Bytes("new"));
  }
  EXPECT_EQ("old", ReadFile("f"));
  int entries = 0;
  for ([[maybe_unused]] auto& e : fs::directory_iterator(".")) ++entries;
  EXPECT_EQ(1, entries) << "no temporary file stays";
}

TEST(FileSystemTest, NamesWithNulAreRefusedNotCut) {
  testing::ScopedTempDir dir(/*enter=*/true);
  WriteFile("a", "precious");
  PosixFileSystem files;
  const std::string name("A\0.ANS", 6);
  EXPECT_EQ(64, ErrorNumberOf([&] { files.Resolve(name); }));
  EXPECT_EQ(64, ErrorNumberOf([&] { files.WriteAtomic(name, Bytes("x")); }));
  EXPECT_EQ(64, ErrorNumberOf([&] { files.Remove(name); }));
  EXPECT_EQ(64, ErrorNumberOf([&] { files.Resolve(std::string(5000, 'a')); }))
      << "a name longer than the system allows is refused before a look-up";
  EXPECT_EQ("precious", ReadFile("a"));
}

TEST(FileSystemTest, RemovesOnlyStaleTemporariesOfItsOwnPattern) {
  testing::ScopedTempDir dir(/*enter=*/true);
  const std::time_t now = std::time(nullptr);
  auto age = [&](const char* name, std::time_t seconds_ago) {
    timespec times[2] = {{now - seconds_ago, 0}, {now - seconds_ago, 0}};
    ASSERT_EQ(0, utimensat(AT_FDCWD, name, times, AT_SYMLINK_NOFOLLOW));
  };
  for (const char* name :
       {".dayvex-Ab3xYz", ".dayvex-fresh1", ".dayvex-ab", ".dayvex-abc-de",
        "dayvex-abcdef", ".dayvex-abcdefg", "target"}) {
    WriteFile(name, "x");
    age(name, 3600);
  }
  age(".dayvex-fresh1", 0);
  fs::create_symlink("target", ".dayvex-link01");
  age(".dayvex-link01", 3600);
  fs::create_directory(".dayvex-dir001");
  age(".dayvex-dir001", 3600);

  PosixFileSystem files;
  EXPECT_EQ(1, files.RemoveStaleTemporaries(".", now - 600));
  std::set<std::string> left;
  for (auto& e : fs::directory_iterator(".")) {
    left.insert(e.path().filename().string());
  }
  EXPECT_EQ(
      (std::set<std::string>{".dayvex-fresh1", ".dayvex-ab", ".dayvex-abc-de",
                             "dayvex-abcdef", ".dayvex-abcdefg", "target",
                             ".dayvex-link01", ".dayvex-dir001"}),
      left);
  EXPECT_EQ("x", ReadFile("target")) << "a link's target is never touched";
  EXPECT_EQ(0, files.RemoveStaleTemporaries("NO\\SUCH", now)) << "no throw";
}

TEST(FileSystemTest, ReadLimits) {
  testing::ScopedTempDir dir(/*enter=*/true);
  PosixFileSystem files;
  WriteFile("big", std::string(1000, 'x'));
  EXPECT_EQ(7, ErrorNumberOf([&] { files.ReadAll("BIG", 999); }));
  EXPECT_EQ(10u, files.ReadPrefix("BIG", 10).size());
  EXPECT_EQ(53, ErrorNumberOf([&] { files.ReadAll("NONE"); }));
}

// A file read before is opened again under the name it resolved to; once
// that is gone, the name is looked up again (here: a twin made since), and
// what is not a regular file any more is still refused.
TEST(FileSystemTest, ReadsWhatTheNameMeansNow) {
  testing::ScopedTempDir dir(/*enter=*/true);
  PosixFileSystem files;
  WriteFile("screen.ans", "old");
  EXPECT_EQ("old", AsText(files.ReadAll("SCREEN.ANS")));
  fs::remove("screen.ans");
  WriteFile("Screen.Ans", "twin");
  EXPECT_EQ("twin", AsText(files.ReadAll("SCREEN.ANS")));
  std::unique_ptr<ByteSource> source = files.OpenSource("SCREEN.ANS");
  EXPECT_EQ(4u, source->Size());
  fs::remove("Screen.Ans");
  fs::create_directory("Screen.Ans");
  EXPECT_EQ(75, ErrorNumberOf([&] { files.ReadAll("SCREEN.ANS"); }));
  EXPECT_EQ(75, ErrorNumberOf([&] { files.OpenSource("SCREEN.ANS"); }));
  fs::remove("Screen.Ans");
  EXPECT_EQ(53, ErrorNumberOf([&] { files.ReadAll("SCREEN.ANS"); }));
}

}  // namespace
}  // namespace dayvex
