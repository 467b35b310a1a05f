// The real binary installing art under each board profile: the display file
// it leaves is checked byte for byte, SAUCE records included, and no
// profile loses art it does not mean to replace.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e/e2e_test.h"
#include "e2e/run_binary.h"
#include "testing/test_support.h"

namespace dayvex::e2e {
namespace {

using Files = std::map<std::string, std::string>;

const fs::path kArt = SourceDir() / "tests" / "data" / "art";
constexpr const char* kThanksgiving = "1993-11-25";

// A SAUCE trailer as art editors write it after the art: Ctrl-Z, a comment
// block ("COMNT" and 64-byte lines) when there are comments, and the
// 128-byte record ("SAUCE00", title, author, group, date, FileSize at 90,
// DataType 1 and FileType 1 for ANSi, TInfo1 the width at 96, the comment
// count at 104). Without `ctrl_z` the Ctrl-Z is left out, as some tools do.
std::string SauceTrailer(uint32_t file_size, uint16_t width,
                         const std::vector<std::string>& comments,
                         bool ctrl_z = true) {
  std::string out = ctrl_z ? "\x1A" : "";
  if (!comments.empty()) {
    out += "COMNT";
    for (const std::string& c : comments) {
      out += c + std::string(64 - c.size(), ' ');
    }
  }
  auto field = [](std::string text, std::size_t width_bytes) {
    text.resize(width_bytes, ' ');
    return text;
  };
  std::string record = "SAUCE00" + field("Turkey", 35) + field("dayvex", 20) +
                       field("tests", 20) + "19931125";
  for (int i = 0; i < 4; ++i) {
    record.push_back(static_cast<char>(file_size >> (8 * i)));
  }
  record += std::string("\x01\x01", 2);  // DataType, FileType
  record.push_back(static_cast<char>(width & 0xFF));
  record.push_back(static_cast<char>(width >> 8));
  record += std::string(6, '\0');  // TInfo2 to TInfo4
  record.push_back(static_cast<char>(comments.size()));
  record.push_back('\0');           // TFlags
  record += std::string(22, '\0');  // TInfoS
  return out + record;
}

// The art fixtures of tests/data/art, as this helper makes them.
std::map<std::string, std::string> ArtFixtures() {
  const std::string crlf = "\x1b[2J\r\n\x1b[1;33m  TURKEY\r\n\x1b[0m  day\r\n";
  const std::string lf = "\x1b[2J\n\x1b[1;33m  TURKEY\n\x1b[0m  day\n";
  return {
      {"crlf.ans", crlf},
      {"lf_only.ans", lf},
      {"no_line_end.ans", "\x1b[1;33m" + std::string(80, '\xdb') + "\x1b[0m" +
                              std::string(80, '\xb0')},
      {"sauce.ans",
       lf + SauceTrailer(static_cast<uint32_t>(lf.size()), 80,
                         {"Drawn for the board's Thanksgiving", "dayvex"})},
      {"wide.ans",
       crlf + SauceTrailer(static_cast<uint32_t>(crlf.size()), 132, {})},
      {"junk.ans", crlf + "\x1A" + "trailing junk\r\n"},
      {"sauce_no_ctrlz.ans",
       crlf + SauceTrailer(static_cast<uint32_t>(crlf.size()), 80,
                           {"No Ctrl-Z before this block"}, false)},
      {"ascii.asc", "  TURKEY DAY\r\n  ==========\r\n"},
      {"empty_first.ans", "\r\n  TURKEY\r\n"},
      {"one_line.ans", "  TURKEY\r\n"},
  };
}

// The fixtures on disk are what the helper makes; DAYVEX_REGENERATE_ART=1
// writes them anew.
TEST(ProfilesE2eTest, ArtFixturesAreTheHelpersOutput) {
  const bool regenerate = std::getenv("DAYVEX_REGENERATE_ART") != nullptr;
  for (const auto& [name, bytes] : ArtFixtures()) {
    if (regenerate) WriteFile(kArt / name, bytes);
    ASSERT_TRUE(fs::exists(kArt / name)) << name;
    EXPECT_EQ(bytes, ReadFile(kArt / name)) << name;
  }
}

struct Board {
  ScopedTempDir dir;
  fs::path screens = dir.path() / "screens";
  fs::path bbs = dir.path() / "bbs";

  Board(const std::string& art, std::vector<std::string> profile_lines,
        const std::string& screen = "TURKEY.ANS") {
    fs::create_directory(screens);
    fs::create_directory(bbs);
    std::string ini = dayvex::testing::IniText(
        {"SOURCEPATH=SCREENS", "TARGETPATH=BBS\\", "TARGETFILE1=BULLET",
         "ANSI=.ANS", "ASCII=.ASC"});
    for (const std::string& line : profile_lines) ini += line + "\r\n";
    WriteFile(dir.path() / "DAYVEX.INI", ini);
    WriteFile(dir.path() / "DAYVEX.DAT",
              DatabaseBytes({MakeRecord("Default", "DEFAULT.ANS", 4),
                             MakeRecord("Thanksgiving", screen, 2, 11, 7, 4)}));
    WriteFile(screens / screen, ReadFile(kArt / art));
  }
  RunResult Run() const {
    RunOptions options;
    options.cwd = dir.path();
    options.date = kThanksgiving;
    return RunBinary(options);
  }
  Files Display() const {
    Files out;
    for (const auto& e : fs::directory_iterator(bbs)) {
      out[e.path().filename().string()] = ReadFile(e.path());
    }
    return out;
  }
};

std::string Art(const char* name) { return ReadFile(kArt / name); }

// Each profile's display files for the six kinds of screen, byte for byte.
// PCBoard (and no BBS= line) keeps the design's CR LF lines; every other
// package gets the art's own bytes and last line end, its clear code where
// the package needs it, and SAUCE as the package reads it.
TEST(ProfilesE2eTest, InstalledDisplayFilesByProfile) {
  const std::string crlf = Art("crlf.ans");
  const std::string lf = Art("lf_only.ans");
  const std::string open_end = Art("no_line_end.ans");
  const std::string ascii = Art("ascii.asc");
  const std::vector<std::string> comments = {
      "Drawn for the board's Thanksgiving", "dayvex"};
  // The art with the trailer written back after it.
  auto sauce_kept = [&](const std::string& content) {
    return content +
           SauceTrailer(static_cast<uint32_t>(content.size()), 80, comments);
  };
  auto no_z_kept = [&](const std::string& content) {
    return content + SauceTrailer(static_cast<uint32_t>(content.size()), 80,
                                  {"No Ctrl-Z before this block"});
  };
  const std::string crlf_rest = "\x1b[1;33m  TURKEY\r\n\x1b[0m  day\r\n";
  // The design reads a record with no Ctrl-Z before it as text.
  std::string no_z_text = Art("sauce_no_ctrlz.ans").substr(crlf.size());
  no_z_text.erase(std::remove(no_z_text.begin(), no_z_text.end(), '\0'),
                  no_z_text.end());

  struct Case {
    std::vector<std::string> profile;
    const char* art;
    Files display;
  };
  const Case cases[] = {
      // No BBS= line: the design's rule.
      {{},
       "crlf.ans",
       {{"bullet.ans", "@CLS@\r\n" + crlf_rest}, {"bullet.asc", ""}}},
      {{},
       "lf_only.ans",
       {{"bullet.ans", "@CLS@\r\n" + lf + "\r\n"}, {"bullet.asc", ""}}},
      {{},
       "no_line_end.ans",
       {{"bullet.ans", "@CLS@\r\n" + open_end + "\r\n"}, {"bullet.asc", ""}}},
      {{},
       "sauce.ans",
       {{"bullet.ans", "@CLS@\r\n" + lf + "\r\n"}, {"bullet.asc", ""}}},
      {{},
       "sauce_no_ctrlz.ans",
       {{"bullet.ans", "@CLS@\r\n" + crlf_rest + no_z_text + "\r\n"},
        {"bullet.asc", ""}}},
      {{}, "ascii.asc", {{"bullet.asc", "@0F@@CLS@@0F@\r\n  ==========\r\n"}}},
      // BBS=pcboard is the same.
      {{"BBS=pcboard"},
       "crlf.ans",
       {{"bullet.ans", "@CLS@\r\n" + crlf_rest}, {"bullet.asc", ""}}},
      {{"BBS=pcboard"},
       "lf_only.ans",
       {{"bullet.ans", "@CLS@\r\n" + lf + "\r\n"}, {"bullet.asc", ""}}},
      {{"BBS=pcboard"},
       "sauce_no_ctrlz.ans",
       {{"bullet.ans", "@CLS@\r\n" + crlf_rest + no_z_text + "\r\n"},
        {"bullet.asc", ""}}},
      // Synchronet: @CLEAR@ on a line of its own (it swallows its line end).
      {{"BBS=synchronet"},
       "crlf.ans",
       {{"bullet.ans", "@CLEAR@\r\n" + crlf}, {"bullet.asc", ""}}},
      {{"BBS=synchronet"},
       "lf_only.ans",
       {{"bullet.ans", "@CLEAR@\n" + lf}, {"bullet.asc", ""}}},
      {{"BBS=synchronet"},
       "no_line_end.ans",
       {{"bullet.ans", "@CLEAR@\r\n" + open_end}, {"bullet.asc", ""}}},
      {{"BBS=synchronet"},
       "sauce.ans",
       {{"bullet.ans", sauce_kept("@CLEAR@\n" + lf)}, {"bullet.asc", ""}}},
      {{"BBS=synchronet"},
       "sauce_no_ctrlz.ans",
       {{"bullet.ans", no_z_kept("@CLEAR@\r\n" + crlf)}, {"bullet.asc", ""}}},
      {{"BBS=synchronet"},
       "ascii.asc",
       {{"bullet.asc", "@CLEAR@\r\n" + ascii}}},
      // Mystic: |CL at the start of the first row.
      {{"BBS=mystic"},
       "crlf.ans",
       {{"bullet.ans", "|CL" + crlf}, {"bullet.asc", ""}}},
      {{"BBS=mystic"},
       "lf_only.ans",
       {{"bullet.ans", "|CL" + lf}, {"bullet.asc", ""}}},
      {{"BBS=mystic"},
       "no_line_end.ans",
       {{"bullet.ans", "|CL" + open_end}, {"bullet.asc", ""}}},
      {{"BBS=mystic"},
       "sauce.ans",
       {{"bullet.ans", sauce_kept("|CL" + lf)}, {"bullet.asc", ""}}},
      {{"BBS=mystic"},
       "sauce_no_ctrlz.ans",
       {{"bullet.ans", no_z_kept("|CL" + crlf)}, {"bullet.asc", ""}}},
      {{"BBS=mystic"}, "ascii.asc", {{"bullet.asc", "|CL" + ascii}}},
      // ENiGMA: the menu clears; the art as it is, SAUCE kept; no twin.
      {{"BBS=enigma"}, "crlf.ans", {{"bullet.ans", crlf}}},
      {{"BBS=enigma"}, "lf_only.ans", {{"bullet.ans", lf}}},
      {{"BBS=enigma"}, "no_line_end.ans", {{"bullet.ans", open_end}}},
      {{"BBS=enigma"}, "sauce.ans", {{"bullet.ans", Art("sauce.ans")}}},
      {{"BBS=enigma"}, "sauce_no_ctrlz.ans", {{"bullet.ans", no_z_kept(crlf)}}},
      {{"BBS=enigma"}, "ascii.asc", {{"bullet.asc", ascii}}},
      // WWIV: |[2J at the start of the first row, SAUCE stripped, ASCII
      // screens as NAME.msg, no twin.
      {{"BBS=wwiv"}, "crlf.ans", {{"bullet.ans", "|[2J" + crlf}}},
      {{"BBS=wwiv"}, "lf_only.ans", {{"bullet.ans", "|[2J" + lf}}},
      {{"BBS=wwiv"}, "no_line_end.ans", {{"bullet.ans", "|[2J" + open_end}}},
      {{"BBS=wwiv"}, "sauce.ans", {{"bullet.ans", "|[2J" + lf}}},
      {{"BBS=wwiv"}, "sauce_no_ctrlz.ans", {{"bullet.ans", "|[2J" + crlf}}},
      {{"BBS=wwiv"}, "ascii.asc", {{"bullet.msg", "|[2J" + ascii}}},
      {{"BBS=wwiv"}, "junk.ans", {{"bullet.ans", "|[2J" + crlf}}},
      // Talisman: the art as it is.
      {{"BBS=talisman"},
       "crlf.ans",
       {{"bullet.ans", crlf}, {"bullet.asc", ""}}},
      {{"BBS=talisman"},
       "no_line_end.ans",
       {{"bullet.ans", open_end}, {"bullet.asc", ""}}},
      {{"BBS=talisman"},
       "sauce.ans",
       {{"bullet.ans", Art("sauce.ans")}, {"bullet.asc", ""}}},
      {{"BBS=talisman"},
       "sauce_no_ctrlz.ans",
       {{"bullet.ans", no_z_kept(crlf)}, {"bullet.asc", ""}}},
      {{"BBS=talisman"}, "ascii.asc", {{"bullet.asc", ascii}}},
      // BBS=none: copied whatever it holds.
      {{"BBS=none"},
       "sauce_no_ctrlz.ans",
       {{"bullet.ans", Art("sauce_no_ctrlz.ans")}, {"bullet.asc", ""}}},
      {{"BBS=none"},
       "sauce.ans",
       {{"bullet.ans", Art("sauce.ans")}, {"bullet.asc", ""}}},
      // Overrides on the design's base.
      {{"CLEARANSI=\\e[2J", "FIRSTLINE=insert", "SAUCE=keep"},
       "crlf.ans",
       {{"bullet.ans", "\x1b[2J\r\n" + crlf}, {"bullet.asc", ""}}},
      {{"BBS=mystic", "CLEARANSI=|CL", "FIRSTLINE=insert", "ASCIITWIN=none"},
       "crlf.ans",
       {{"bullet.ans", "|CL\r\n" + crlf}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.art) + " with " +
                 (c.profile.empty() ? "no profile" : c.profile.front()));
    const std::string screen =
        std::string(c.art) == "ascii.asc" ? "TURKEY.ASC" : "TURKEY.ANS";
    Board b(c.art, c.profile, screen);
    RunResult r = b.Run();
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.err);
    EXPECT_EQ(c.display, b.Display());
  }
}

// A profile key among the first 13 lines, and a value a key does not know,
// are warnings of the run, which installs as it would without them.
TEST(ProfilesE2eTest, MisplacedKeysAndUnknownValuesWarn) {
  Board b("crlf.ans", {"FIRSTLINE=sideways", "SAUCE=keep"});
  // Line 6, the first comment line the helper fills the 13 with.
  std::string ini = ReadFile(b.dir.path() / "DAYVEX.INI");
  ini.replace(ini.find("; comment\r\n"), 11, "BBS=synchronet\r\n");
  WriteFile(b.dir.path() / "DAYVEX.INI", ini);
  RunResult r = b.Run();
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_NE(std::string::npos,
            r.err.find("dayvex: DAYVEX.INI: warning: line 6: BBS= is read "
                       "only after line 13\n"))
      << r.err;
  EXPECT_NE(std::string::npos,
            r.err.find("dayvex: DAYVEX.INI: warning: line 14: "
                       "FIRSTLINE=sideways is not replace, insert or prefix: "
                       "ignored\n"))
      << r.err;
  // Installed as the design does: BBS= on line 6 is not read.
  EXPECT_EQ("@CLS@\r\n\x1b[1;33m  TURKEY\r\n\x1b[0m  day\r\n",
            b.Display().at("bullet.ans"));
}

TEST(ProfilesE2eTest, UnknownPackageInstallsAsPcboardWithAWarning) {
  Board b("crlf.ans", {"BBS=renegade"});
  RunResult r = b.Run();
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ(
      "dayvex: DAYVEX.INI: BBS=renegade is not a board package dayvex knows; "
      "installing as BBS=pcboard\n",
      r.err);
  EXPECT_EQ(
      (Files{{"bullet.ans", "@CLS@\r\n\x1b[1;33m  TURKEY\r\n\x1b[0m  day\r\n"},
             {"bullet.asc", ""}}),
      b.Display());
}

// A screen of 50 MB without one CR is kept whole.
TEST(ProfilesE2eTest, LargeArtWithoutLineEndsIsKept) {
  Board b("crlf.ans", {"BBS=synchronet"});
  std::string big(50u << 20, '\xdb');
  WriteFile(b.screens / "TURKEY.ANS", big);
  RunResult r = b.Run();
  ASSERT_EQ(0, r.status) << r.err;
  const std::string out = ReadFile(b.bbs / "bullet.ans");
  EXPECT_EQ(big.size() + 9, out.size());
  EXPECT_EQ(0, out.compare(0, 9, "@CLEAR@\r\n"));
  EXPECT_EQ('\xdb', out.back());  // nothing added after the art
}

// dayvex-db check lints the art for the board's profile: the wide SAUCE
// screen, a random sibling beside the display file, and an unknown key.
TEST(ProfilesE2eTest, CheckLintsArtForTheBoard) {
  Board b("wide.ans", {"BBS=enigma", "COLOUR=7"});
  WriteFile(b.bbs / "bullet1.ans", "another screen\r\n");
  RunOptions options;
  options.program = DbToolBinary();
  options.cwd = b.dir.path();
  options.args = {"check", "DAYVEX.DAT", "DAYVEX.INI"};
  RunResult r = RunBinary(options);
  EXPECT_EQ(1, r.status) << r.out << r.err;
  EXPECT_NE(std::string::npos,
            r.out.find("record 2: warning: TURKEY.ANS: its SAUCE record says "
                       "132 columns"))
      << r.out;
  EXPECT_NE(std::string::npos,
            r.out.find("DAYVEX.INI: warning: BULLET: hidden by bbs/bullet1.ans "
                       "(BBS=enigma shows it instead of bbs/bullet.ans)"))
      << r.out;
  EXPECT_NE(std::string::npos,
            r.out.find("DAYVEX.INI: warning: line 15: unknown key COLOUR="))
      << r.out;
}

// dayvex-db check names the profile in force, makes a profile key among
// the first 13 lines an error, and warns of what ENiGMA would show: pipe
// codes as text, and the empty twin ASCIITWIN=empty writes.
TEST(ProfilesE2eTest, CheckKnowsThePackage) {
  Board b("crlf.ans", {"BBS=enigma", "ASCIITWIN=empty"});
  WriteFile(b.screens / "TURKEY.ANS", "\x1b[2J\r\n|14TURKEY\r\n");
  std::string ini = ReadFile(b.dir.path() / "DAYVEX.INI");
  ini.replace(ini.find("; comment\r\n"), 11, "SAUCE=strip\r\n");
  WriteFile(b.dir.path() / "DAYVEX.INI", ini);
  RunOptions options;
  options.program = DbToolBinary();
  options.cwd = b.dir.path();
  options.args = {"check", "DAYVEX.DAT", "DAYVEX.INI"};
  RunResult r = RunBinary(options);
  EXPECT_EQ(2, r.status) << r.out << r.err;
  for (const char* line :
       {"DAYVEX.INI: note: board profile: BBS=enigma (no clear code; SAUCE "
        "kept; the art's own line ends; an empty ASCII twin)\n",
        "DAYVEX.INI: error: line 6: SAUCE= is read only after line 13\n",
        "record 2: warning: TURKEY.ANS: holds 1 pipe codes (|nn), the first "
        "\"|14\", which BBS=enigma does not read: they show as text\n",
        "DAYVEX.INI: warning: BBS=enigma shows ANSI callers the empty "
        "BBS\\BULLET.ASC that ASCIITWIN=empty writes beside an ANSI screen "
        "on some logons (it picks at random among both): a blank screen "
        "(ASCIITWIN=none writes no twin)\n"}) {
    EXPECT_NE(std::string::npos, r.out.find(line)) << line << "\n" << r.out;
  }
}

// --dry-run names the profile and shows WWIV's names: an ASCII screen
// becomes NAME.msg, and no .asc twin or .asc display file is touched.
TEST(ProfilesE2eTest, DryRunShowsTheProfilesNames) {
  Board b("ascii.asc", {"BBS=wwiv"}, "TURKEY.ASC");
  WriteFile(b.bbs / "bullet.msg", "yesterday\r\n");
  RunOptions options;
  options.cwd = b.dir.path();
  options.date = kThanksgiving;
  options.args = {"--dry-run"};
  RunResult r = RunBinary(options);
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_NE(std::string::npos,
            r.out.find("Board profile: BBS=wwiv (|[2J starts the first line; "
                       "SAUCE stripped; the art's own line ends; ASCII "
                       "screens as NAME.MSG; no ASCII twin)\n"))
      << r.out;
  EXPECT_NE(std::string::npos,
            r.out.find("  DEL BBS\\BULLET.MSG\n"
                       "  COPY SCREENS\\TURKEY.ASC   BBS\\BULLET.MSG\n"
                       "  |[2J goes at the start of the first line of "
                       "BBS\\BULLET.MSG\n"))
      << r.out;
  EXPECT_EQ(std::string::npos, r.out.find("BULLET.ASC")) << r.out;
  EXPECT_EQ((Files{{"bullet.msg", "yesterday\r\n"}}), b.Display());
}

// A profile key far below line 13 counts: a bad value there is the run's
// warning, and a good one is in force.
TEST(ProfilesE2eTest, KeysFarBelowLineThirteenCount) {
  std::vector<std::string> lines = {"BBS=mystic"};
  for (int n = 0; n < 28; ++n) lines.push_back("; a comment");
  lines.push_back("SAUCE=bogus");  // line 43
  Board b("crlf.ans", lines);
  RunResult r = b.Run();
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_NE(std::string::npos,
            r.err.find("dayvex: DAYVEX.INI: warning: line 43: SAUCE=bogus is "
                       "not strip or keep: ignored\n"))
      << r.err;
  EXPECT_EQ("|CL\x1b[2J\r\n\x1b[1;33m  TURKEY\r\n\x1b[0m  day\r\n",
            b.Display().at("bullet.ans"));
}

// A screen that holds no line for the profile: the dry run stops with 62
// as the run does, and nothing changes.
TEST(ProfilesE2eTest, DryRunForeseesAScreenThatHoldsNoLine) {
  Board b("crlf.ans", {"BBS=mystic"});
  WriteFile(b.screens / "TURKEY.ANS", "\x1aSAUCE00" + std::string(121, '\0'));
  WriteFile(b.bbs / "bullet.ans", "yesterday\r\n");
  for (const bool dry_run : {true, false}) {
    SCOPED_TRACE(dry_run);
    RunOptions options;
    options.cwd = b.dir.path();
    options.date = kThanksgiving;
    if (dry_run) options.args = {"--dry-run"};
    const RunResult r = RunBinary(options);
    EXPECT_EQ(62, r.status) << r.out << r.err;
    EXPECT_NE(std::string::npos, r.err.find("the screen holds no line"))
        << r.err;
    EXPECT_EQ("yesterday\r\n", b.Display().at("bullet.ans"));
  }
}

}  // namespace
}  // namespace dayvex::e2e
