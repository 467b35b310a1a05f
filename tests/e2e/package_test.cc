// What a sysop installs: `cmake --install` into a temporary prefix, and the
// Debian package that `cpack -G DEB` builds, unpacked with dpkg-deb. Both
// must hold working programs, the manual pages and the demo board.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_test.h"
#include "e2e/run_binary.h"
#include "testing/test_support.h"
#include "version/version.h"

namespace dayvex::e2e {
namespace {

// dayvex lands in BUILD/src/driver.
fs::path BuildDir() {
  return fs::path(DAYVEX_BINARY).parent_path().parent_path().parent_path();
}

// A program on the search path that RunBinary gives its children.
std::string FindProgram(const std::string& name) {
  for (const char* dir : {"/usr/local/bin", "/usr/bin", "/bin"}) {
    fs::path path = fs::path(dir) / name;
    if (fs::exists(path)) return path.string();
  }
  return "";
}

RunResult RunProgram(const std::string& program, std::vector<std::string> args,
                     const fs::path& cwd = {}) {
  RunOptions options;
  options.program = program;
  options.args = std::move(args);
  options.cwd = cwd;
  return RunBinary(options);
}

// Whether an ELF file still holds its symbol table or debugging
// information (their section names are in the file).
bool HasSymbols(const fs::path& binary) {
  const std::string bytes = dayvex::testing::ReadFile(binary);
  return bytes.find(std::string(".symtab\0", 8)) != std::string::npos ||
         bytes.find(".debug_info") != std::string::npos;
}

// Checks an installed tree under `prefix` (bin, share/man, share/doc):
// the programs run, the scheduling examples call them in `bindir` (where
// they are once installed), and the demo board installed there works.
void ExpectWorkingInstall(const fs::path& prefix, const fs::path& bindir) {
  RunResult version =
      RunProgram((prefix / "bin" / "dayvex").string(), {"--version"});
  EXPECT_EQ(0, version.status) << version.err;
  EXPECT_EQ(VersionText("dayvex"), version.out);
  EXPECT_EQ(
      VersionText("dayvex-db"),
      RunProgram((prefix / "bin" / "dayvex-db").string(), {"--version"}).out);
  // Manual pages and the changelog compressed, as Debian wants them.
  for (const char* page :
       {"man1/dayvex.1.gz", "man1/dayvex-db.1.gz", "man5/dayvex.ini.5.gz"}) {
    EXPECT_TRUE(fs::exists(prefix / "share" / "man" / page)) << page;
    // Their footers carry the project's version.
    RunResult text =
        RunProgram(FindProgram("gzip"),
                   {"-dc", (prefix / "share" / "man" / page).string()});
    EXPECT_THAT(text.out, HasSubstr("\"dayvex " + std::string(kVersion) + "\""))
        << page;
  }
  for (const char* program : {"dayvex", "dayvex-db"}) {
    EXPECT_TRUE(fs::exists(prefix / "share" / "bash-completion" /
                           "completions" / program))
        << program;
  }
  const fs::path doc = prefix / "share" / "doc" / "dayvex";
  for (const char* file : {"sysop-guide.md", "changelog.gz", "copyright"}) {
    EXPECT_TRUE(fs::exists(doc / file)) << file;
  }
  EXPECT_THAT(dayvex::testing::ReadFile(doc / "copyright"),
              HasSubstr("Copyright: 2026 The DAYVEX developers\n"));

  const fs::path examples = doc / "examples";
  for (const char* file : {"dayvex.timer", "dayvex.logrotate"}) {
    EXPECT_TRUE(fs::exists(examples / file)) << file;
  }
  const std::string program = (bindir / "dayvex").string();
  EXPECT_THAT(dayvex::testing::ReadFile(examples / "dayvex.cron"),
              HasSubstr("cd /srv/bbs/dayvex && " + program + " >>"));
  const std::string service =
      dayvex::testing::ReadFile(examples / "dayvex.service");
  EXPECT_THAT(service, HasSubstr("\nExecStart=" + program + "\n"));
  EXPECT_THAT(service, ::testing::Not(HasSubstr("@DAYVEX_BINDIR@")));

  // The installed dayvex-db finds the installed holiday packs.
  EXPECT_TRUE(fs::exists(prefix / "share" / "dayvex" / "packs" / "DE.txt"));
  RunResult pack = RunProgram((prefix / "bin" / "dayvex-db").string(),
                              {"pack", "show", "DE", "2027"});
  EXPECT_EQ(0, pack.status) << pack.err;
  EXPECT_THAT(pack.out, HasSubstr("2027-05-17  Monday     Whit Monday"));

  ScopedTempDir board;
  fs::copy(examples / "demo", board.path(), fs::copy_options::recursive);
  RunOptions options;
  options.program = (prefix / "bin" / "dayvex").string();
  options.cwd = board.path();
  options.date = "2026-12-25";
  RunResult run = RunBinary(options);
  EXPECT_EQ(0, run.status) << run.out << run.err;
  EXPECT_TRUE(fs::exists(board.path() / "DISPLAY" / "welcome.ans"));
}

TEST(PackageTest, InstallTreeWorks) {
  const std::string cmake = FindProgram("cmake");
  if (cmake.empty()) GTEST_SKIP() << "cmake is not on the search path";
  ScopedTempDir prefix;
  RunResult install = RunProgram(cmake, {"--install", BuildDir().string(),
                                         "--prefix", prefix.path().string()});
  ASSERT_EQ(0, install.status) << install.out << install.err;
  ExpectWorkingInstall(prefix.path(), prefix.path() / "bin");
}

TEST(PackageTest, DebianPackageWorks) {
  const std::string cpack = FindProgram("cpack");
  const std::string dpkg_deb = FindProgram("dpkg-deb");
  if (cpack.empty() || dpkg_deb.empty()) {
    GTEST_SKIP() << "cpack or dpkg-deb is not installed";
  }
  ScopedTempDir out;
  RunResult pack = RunProgram(
      cpack,
      {"-G", "DEB", "--config", (BuildDir() / "CPackConfig.cmake").string(),
       "-B", out.path().string()},
      out.path());
  ASSERT_EQ(0, pack.status) << pack.out << pack.err;
  fs::path deb;
  for (const auto& entry : fs::directory_iterator(out.path())) {
    if (entry.path().extension() == ".deb") deb = entry.path();
  }
  ASSERT_FALSE(deb.empty()) << pack.out;
  EXPECT_THAT(deb.filename().string(),
              ::testing::StartsWith("dayvex_" + std::string(kVersion) + "_"));

  RunResult fields =
      RunProgram(dpkg_deb, {"-f", deb.string(), "Package", "Version", "Section",
                            "Depends", "Maintainer"});
  ASSERT_EQ(0, fields.status) << fields.err;
  EXPECT_THAT(fields.out, HasSubstr("Package: dayvex\n"));
  EXPECT_THAT(fields.out,
              HasSubstr("Version: " + std::string(kVersion) + "\n"));
  EXPECT_THAT(fields.out, HasSubstr("Section: utils\n"));
  EXPECT_THAT(fields.out, HasSubstr("libc6"));
  // Opened at run time for the Islamic and Chinese calendars.
  EXPECT_THAT(fields.out, HasSubstr("libicu"));
  EXPECT_THAT(fields.out, HasSubstr("Maintainer: "));
  // The printer report goes to the print spooler through lp.
  RunResult suggests = RunProgram(dpkg_deb, {"-f", deb.string(), "Suggests"});
  EXPECT_EQ("cups-client\n", suggests.out);

  const fs::path root = out.path() / "root";
  RunResult unpack = RunProgram(dpkg_deb, {"-x", deb.string(), root.string()});
  ASSERT_EQ(0, unpack.status) << unpack.err;
  ExpectWorkingInstall(root / "usr", "/usr/bin");
  for (const char* program : {"dayvex", "dayvex-db"}) {
    EXPECT_FALSE(HasSymbols(root / "usr" / "bin" / program))
        << program << " is not stripped";
  }
}

}  // namespace
}  // namespace dayvex::e2e
