// Tests of the installation plan on a real board directory: its steps as
// command lines, what carrying it out leaves on disk, the errors that stop
// a run before anything is touched, the first-line rewrite and the refusal
// of screen names that leave the source directory.
#include "swap/plan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/error.h"
#include "formats/zip/zip_reader.h"
#include "platform/dos_name.h"
#include "testing/faults/fault_file_system.h"
#include "testing/test_support.h"
#include "testing/zip_test_support.h"

namespace dayvex {
namespace {

namespace fs = std::filesystem;
using testing::FakeConsole;
using testing::ReadFile;
using testing::ScopedTempDir;
using testing::WriteFile;

// A screen entry with its file name blank-padded to 12 characters.
ScreenEntry Screen(std::string file, int16_t off = 0) {
  // Padding only ever lengthens the name: TEST.ANS gets four blanks, while a name already longer
  // than the field, such as the 13 characters of ..\DAYVEX.INI, keeps its full length instead of
  // being cut.
  file.resize(std::max<std::size_t>(file.size(), kScreenFileWidth), ' ');
  return {"Holiday", file, off};
}

// A database naming the screens.
std::vector<HolidayRecord> Records(const std::vector<ScreenEntry>& screens) {
  // Copies just the three fields a ScreenEntry carries and leaves the rest of the record at its
  // defaults. The order of the screens is kept.
  std::vector<HolidayRecord> records;
  for (const ScreenEntry& screen : screens) {
    HolidayRecord record;
    record.name = screen.name;
    record.screenFile = screen.screenFile;
    record.off = screen.off;
    records.push_back(record);
  }
  return records;
}

std::string Bytes(std::span<const uint8_t> data) {
  return std::string(data.begin(), data.end());
}

// The span only borrows the text, so the string has to outlive every use of the result. The
// callers here pass named strings for that reason.
std::span<const uint8_t> AsBytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// A board in a fresh current directory: screens in src/, display files in
// bbs/, three target names.
struct Board {
  // Declared first, so the temporary directory is current before the constructor body creates src
  // and bbs by relative path, and it is destroyed after the other members.
  ScopedTempDir dir{/*enter=*/true};
  Settings settings;
  PosixFileSystem system_files;
  // Null unless a test sets it. It wraps system_files, so it is declared after that member and is
  // therefore destroyed before it.
  std::unique_ptr<FaultInjectingFileSystem> faulty;
  std::vector<std::string> lines;  // every command line of the plan
  FakeConsole console{false};

  Board() {
    fs::create_directory("src");
    fs::create_directory("bbs");
    // The settings use DOS spelling, upper case with backslashes, while the directories on disk
    // are lower case. The tests thereby also cover the translation from one to the other.
    settings.SOURCEPATH = "SRC\\";
    settings.TARGETPATH = "BBS\\";
    settings.has_source_path = settings.has_target_path = true;
    // Targets are matched to screens by position: the first screen of a run goes to BULLET, the
    // third to WELCOME.
    settings.targets = {"BULLET", "NEWS", "WELCOME"};
    settings.ANSI = ".ANS";
    settings.ASCII = ".ASC";
  }

  // Asked again at each use, so a test may install the fault injector after the Board has been
  // built.
  FileSystem& files() {
    return faulty ? static_cast<FileSystem&>(*faulty) : system_files;
  }

  // Runs the whole sequence: check, plan, list the commands, carry out. The lines are cleared
  // first and filled before the plan is carried out, so an error from the check or the planning
  // leaves them empty, while an error from carrying out leaves the full list. The database is
  // built from the same screens, which meets the condition PlanInstallation sets on them.
  void Install(const std::vector<ScreenEntry>& screens) {
    lines.clear();
    const std::vector<HolidayRecord> database = Records(screens);
    const CheckedBoard board = CheckBoard(settings, files(), database);
    InstallPlan plan = PlanInstallation(board, screens);
    lines = PlanCommands(plan);
    CarryOutPlan(plan, files(), console);
  }

  // The error an installation raises (the test fails when there is none).
  Error InstallError(const std::vector<ScreenEntry>& screens) {
    // Catches Error alone; another exception type passes through and fails the test by itself.
    try {
      Install(screens);
    } catch (const Error& e) {
      return e;
    }
    // ADD_FAILURE does not leave the function, so a value must still be returned. The code chosen
    // is one that no test in this file expects.
    ADD_FAILURE() << "no error";
    return Error(ErrorCode::kIllegalFunctionCall);
  }

  // The files of a directory and their bytes.
  static std::map<std::string, std::string> Files(const fs::path& dir) {
    // The map sorts by file name, so comparisons do not depend on the order in which the directory
    // is listed.
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) {
      out[e.path().filename().string()] = ReadFile(e.path());
    }
    return out;
  }
  std::map<std::string, std::string> Source() const { return Files("src"); }
  std::map<std::string, std::string> Target() const { return Files("bbs"); }

  // Writes both variants for the three default targets. The contents are not empty, which matters
  // because an empty old file counts as absent and gets no DEL line, and they differ by name, so a
  // swapped file would show up.
  void OldDisplayFiles() {
    for (const char* name : {"bullet.ans", "bullet.asc", "news.ans", "news.asc",
                             "welcome.ans", "welcome.asc"}) {
      WriteFile(fs::path("bbs") / name, std::string("old ") + name);
    }
  }
};

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// The macro must expand to a string literal for this joining to compile. The path also has to stay
// valid after a Board has changed the current directory, which a relative one would not.
const char* const kStoredZip = DAYVEX_SOURCE_DIR "/tests/data/zip/stored.zip";

TEST(InstallTest, OneAnsiScreenOnThreeTargets) {
  Board b;
  b.OldDisplayFiles();
  WriteFile("src/test.ans", "title\r\nline 2\r\n");
  // Starting from red makes the white found at the end proof that the run set the colour itself.
  b.console.SetColor(Color::kRed, Color::kBlack);
  b.Install({Screen("TEST.ANS")});

  // Old files are deleted for all three targets although one screen is installed. The COPY line
  // keeps the padded field: four blanks of padding and one separator make the five blanks after
  // TEST.ANS.
  EXPECT_EQ(
      (std::vector<std::string>{"DEL BBS\\BULLET.ANS", "DEL BBS\\BULLET.ASC",
                                "DEL BBS\\NEWS.ANS", "DEL BBS\\NEWS.ASC",
                                "DEL BBS\\WELCOME.ANS", "DEL BBS\\WELCOME.ASC",
                                "COPY SRC\\TEST.ANS     BBS\\BULLET.ANS"}),
      b.lines);
  EXPECT_EQ(Repeat("Deleted old file.\n", 6) +
                "One moment please...\nAdding clear screen to file# 1 ...\n",
            b.console.PlainText());
  // The empty bullet.asc is made beside the ANSI screen, with no line of its own in the plan or on
  // the console.
  EXPECT_EQ((std::map<std::string, std::string>{
                {"bullet.ans", "@CLS@\r\nline 2\r\n"}, {"bullet.asc", ""}}),
            b.Target());
  EXPECT_EQ(
      (std::map<std::string, std::string>{{"test.ans", "title\r\nline 2\r\n"}}),
      b.Source())
      << "without an archive the screen stays in the source directory";
  EXPECT_EQ(Color::kWhite, b.console.foreground());
}

TEST(InstallTest, VariantDecidesTheDisplayFile) {
  struct Case {
    std::string screen_file;
    std::string ansi, ascii;
    std::map<std::string, std::string> target;  // empty: error 252
    const char* why;
  };
  // Each row gives the screen name, the two configured extensions and the files expected
  // afterwards. The clear line shows which variant was chosen: @CLS@ for ANSI, @0F@@CLS@@0F@ for
  // ASCII. In the row with equal extensions the file is called bullet.ans yet holds the ASCII
  // line, because that test comes first.
  const Case cases[] = {
      {"XMAS.ANS",
       ".ANS",
       ".ASC",
       {{"bullet.ans", "@CLS@\r\nB\r\n"}, {"bullet.asc", ""}},
       "ANSI screen: empty ASCII file beside it"},
      {"xmas.asc",
       ".ANS",
       ".ASC",
       {{"bullet.asc", "@0F@@CLS@@0F@\r\nB\r\n"}},
       "case-blind ASCII test; no ANSI file is made"},
      {"Xmas.Ans",
       ".ANS",
       ".ASC",
       {{"bullet.ans", "@CLS@\r\nB\r\n"}, {"bullet.asc", ""}},
       "mixed case"},
      {"XMAS.ANS",
       ".ANS",
       ".ANS",
       {{"bullet.ans", "@0F@@CLS@@0F@\r\nB\r\n"}},
       "equal extensions: ASCII is tested first"},
      {"XMAS.TXT", ".ANS", ".ASC", {}, "neither extension"},
      {"XMAS.AN", ".AN", ".ASC", {}, "a three-character extension never fits"},
      {"XMAS.ANS", "", "", {}, "no extensions configured"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Board b;
    // Old display files under the configured extensions go.
    for (const std::string& ext : {c.ansi, c.ascii}) {
      // With equal extensions both passes name the same file. The extension is lowered because
      // names on disk are lower case here.
      WriteFile("bbs/bullet" + ToLowerAscii(ext), "old");
    }
    b.settings.ANSI = c.ansi;
    b.settings.ASCII = c.ascii;
    // One target is enough, and it keeps the expected directory down to the files named bullet.
    b.settings.targets.resize(1);
    WriteFile(fs::path("src") / c.screen_file, "A\r\nB\r\n");
    if (c.target.empty()) {
      // Taken before the run, so the comparison afterwards shows that error 252 comes before the
      // deletion of old files.
      const auto old = b.Target();
      EXPECT_EQ(ErrorCode::kNothingCopied,
                b.InstallError({Screen(c.screen_file)}).code());
      EXPECT_EQ(old, b.Target()) << "the old display files stay";
    } else {
      b.Install({Screen(c.screen_file)});
      EXPECT_EQ(c.target, b.Target());
    }
  }
}

TEST(InstallTest, ReplaceFirstLine) {
  struct Case {
    std::string in;
    std::string out;
    const char* why;
  };
  // Lines end at CR, with a directly following LF belonging to the same end, and each kept line is
  // written back with CR LF. So A LF B CR LF C has the two lines "A LF B" and "C": the first is
  // replaced and C gains a line end. The length 10 in the NUL row takes in the literal's closing
  // NUL, so a NUL also follows the last CR LF and must not start another line.
  const Case cases[] = {
      {"A\r\nB\r\n", "@CLS@\r\nB\r\n", "CR LF is one line end"},
      {"A\rB\r", "@CLS@\r\nB\r\n", "a CR alone ends a line"},
      {"\r\r\n", "@CLS@\r\n\r\n", "CR, then CR LF: two empty lines"},
      {"A\nB\r\nC", "@CLS@\r\nC\r\n", "a bare LF is text of line 1"},
      {"A\r\nB\nC\r\n", "@CLS@\r\nB\nC\r\n", "a bare LF stays in the text"},
      {"A\r\nB\n\rC\r\n", "@CLS@\r\nB\n\rC\r\n", "a CR after a bare LF stays"},
      {"A\r\n\nB\r", "@CLS@\r\n\nB\r\n", "a line starting with LF"},
      {std::string("A\r\nB\0C\0\r\n", 10), "@CLS@\r\nBC\r\n", "NULs dropped"},
      {"A\r\nB\r\n\x1AJUNK\r\nMORE", "@CLS@\r\nB\r\n", "Ctrl-Z ends input"},
      {"A\r\nB\x1A", "@CLS@\r\nB\r\n", "Ctrl-Z ends the last line"},
      {"A\r\nlast", "@CLS@\r\nlast\r\n", "a last line without end counts"},
      {"only", "@CLS@\r\nonly\r\n",
       "a screen without CR keeps its one line under the code"},
      {"\r\n", "@CLS@\r\n", "one empty line"},
      {"A\r\n" + std::string(300, 'x'),
       "@CLS@\r\n" + std::string(300, 'x') + "\r\n", "no 255-character limit"},
      {"A\r\n" + Repeat("line\r\n", 150), "@CLS@\r\n" + Repeat("line\r\n", 150),
       "no 100-line limit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    auto out = ReplaceFirstLine(AsBytes(c.in), kPcboardClearAnsi);
    // Has to be fatal, since the next statement dereferences the result.
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(c.out, *out);
  }
  // Inputs with no line at all give no result rather than a file holding just the clear code. The
  // NULs of the last one are dropped before Ctrl-Z ends the input. The literal before A is split
  // because A is a hexadecimal digit and would otherwise be read as part of the escape.
  const std::vector<std::string> no_line = {"", "\x1A",
                                            "\x1A"
                                            "A\r\n",
                                            std::string("\0\0\x1A", 3)};
  for (const std::string& in : no_line) {
    EXPECT_FALSE(ReplaceFirstLine(AsBytes(in), kPcboardClearAnsi).has_value());
  }
}

TEST(InstallTest, SwitchedOffScreensAreSkipped) {
  Board b;
  WriteFile("src/a.ans", "a\r\n1\r\n");
  WriteFile("src/c.asc", "c\r\n3\r\n");
  b.console.SetColor(Color::kRed, Color::kBlack);
  // The off screen has no source file: it is never looked for.
  b.Install({Screen("A.ANS"), Screen("MISSING.ANS", 2), Screen("C.ASC")});
  // A switched-off screen still uses up its position: C.ASC stays third, so it goes to WELCOME and
  // is announced as file# 3, and NEWS gets nothing.
  EXPECT_EQ((std::map<std::string, std::string>{
                {"bullet.ans", "@CLS@\r\n1\r\n"},
                {"bullet.asc", ""},
                {"welcome.asc", "@0F@@CLS@@0F@\r\n3\r\n"}}),
            b.Target());
  EXPECT_EQ(
      "One moment please...\nAdding clear screen to file# 1 ...\n"
      "Adding clear screen to file# 3 ...\n",
      b.console.PlainText());

  // A second Board makes its own directory current, so from here on the relative paths, including
  // those used by b, lead to the new board.
  Board only_off;
  only_off.console.SetColor(Color::kRed, Color::kBlack);
  only_off.Install({Screen("MISSING.ANS", 1)});
  EXPECT_EQ(Color::kWhite, only_off.console.foreground())
      << "the colour is reset for a skipped screen too";
  EXPECT_TRUE(only_off.Target().empty());
}

// With an empty list the old display files still go and nothing replaces them, so the target
// directory ends up empty.
TEST(InstallTest, NoScreensOnlyDeletesOldFiles) {
  Board b;
  b.OldDisplayFiles();
  b.Install({});
  EXPECT_TRUE(b.Target().empty());
  EXPECT_EQ(Repeat("Deleted old file.\n", 6) + "One moment please...\n",
            b.console.PlainText());
}

TEST(InstallTest, EmptyOldFilesAreRemovedByTheProbe) {
  Board b;
  // One empty and one non-empty old file: both are gone after the run, but just the second appears
  // as a command.
  WriteFile("bbs/bullet.ans", "");
  WriteFile("bbs/news.asc", "x");
  b.Install({});
  EXPECT_TRUE(b.Target().empty());
  EXPECT_EQ(std::vector<std::string>{"DEL BBS\\NEWS.ASC"}, b.lines)
      << "an empty file counts as absent: no message, no DEL";
}

TEST(InstallTest, ArchiveRun) {
  Board b;
  // Stored in lower case while the setting says SCREENS.ZIP, so the archive is also found without
  // regard to case.
  fs::copy_file(kStoredZip, "src/screens.zip");
  WriteFile("src/here.ans", "here\r\nline\r\n");
  b.settings.ARCHIVE = "SCREENS.ZIP";
  b.Install({Screen("TEST.ANS"), Screen("HERE.ANS"), Screen("NOTES.TXT", 1)});

  // Extraction comes before the copies and the deletions after them, since a copy needs its source
  // in place. The del lines keep the padded field, hence their trailing blanks.
  EXPECT_EQ((std::vector<std::string>{
                "PKUNZIP -en SRC\\SCREENS.ZIP TEST.ANS     SRC\\",
                "COPY SRC\\TEST.ANS     BBS\\BULLET.ANS",
                "COPY SRC\\HERE.ANS     BBS\\NEWS.ANS", "del SRC\\TEST.ANS    ",
                "del SRC\\HERE.ANS    "}),
            b.lines)
      << "a screen already present and an off screen are not extracted";
  auto target = b.Target();
  // Two ANSI screens, each with its empty ASCII file; the switched-off NOTES.TXT adds nothing.
  EXPECT_EQ(4u, target.size());
  // TEST.ANS ends in CR LF and a Ctrl-Z, which is not written back.
  std::string zip = ReadFile(kStoredZip);
  std::string test_ans =
      Bytes(*zip::ExtractEntry(AsBytes(zip), "TEST.ANS", nullptr));
  // The length computed below removes exactly one byte for the Ctrl-Z, so this ending is a
  // precondition of the expected value and not merely a check of the data.
  ASSERT_TRUE(test_ans.ends_with("\r\n\x1A"));
  std::size_t second_line = test_ans.find("\r\n") + 2;
  // The expected text is the entry from its second line up to the Ctrl-Z. For an entry "T CR LF X
  // CR LF Ctrl-Z" of 7 bytes the second line starts at 3, and 7 - 1 - 3 takes the 3 bytes "X CR
  // LF".
  EXPECT_EQ("@CLS@\r\n" +
                test_ans.substr(second_line, test_ans.size() - 1 - second_line),
            target["bullet.ans"]);
  EXPECT_EQ("", target["bullet.asc"]);
  EXPECT_EQ("@CLS@\r\nline\r\n", target["news.ans"]);
  EXPECT_EQ("", target["news.asc"]);
  // HERE.ANS goes as well, although it was in the directory before the run and did not come from
  // the archive.
  EXPECT_EQ((std::map<std::string, std::string>{{"screens.zip", zip}}),
            b.Source())
      << "every one of today's screens is removed from the source directory";
}

// Whatever stops a run is found before the first file changes, so
// yesterday's display files stay up and nothing is extracted or copied.
TEST(InstallTest, ErrorsStopTheRunBeforeAnythingIsTouched) {
  // Mirrors what OldDisplayFiles writes; a change to one needs the same change to the other.
  const std::map<std::string, std::string> old = {
      {"bullet.ans", "old bullet.ans"},   {"bullet.asc", "old bullet.asc"},
      {"news.ans", "old news.ans"},       {"news.asc", "old news.asc"},
      {"welcome.ans", "old welcome.ans"}, {"welcome.asc", "old welcome.asc"}};
  {
    SCOPED_TRACE("248: archive configured but absent");
    Board b;
    b.OldDisplayFiles();
    // The screen itself is present, so the absent archive is the one thing that can stop this run.
    WriteFile("src/test.ans", "x\r\n");
    b.settings.ARCHIVE = "SCREENS.ZIP";
    EXPECT_EQ(ErrorCode::kArchiveMissing,
              b.InstallError({Screen("TEST.ANS")}).code());
    EXPECT_EQ(old, b.Target());
    EXPECT_EQ(1u, b.Source().size());
  }
  {
    SCOPED_TRACE("253: the second screen is missing");
    Board b;
    b.OldDisplayFiles();
    // The first screen is installable, so untouched targets show that all screens are checked
    // before the first is handled.
    WriteFile("src/a.ans", "a\r\n1\r\n");
    Error e = b.InstallError({Screen("A.ANS"), Screen("GONE.ANS")});
    EXPECT_EQ(ErrorCode::kSourceScreenMissing, e.code());
    EXPECT_EQ("GONE.ANS    ", e.detail()) << "the field as stored";
    EXPECT_EQ(old, b.Target());
    // No text at all means that not even the deletion of old files had begun.
    EXPECT_EQ("", b.console.PlainText());
  }
  {
    SCOPED_TRACE("253: the archive cannot give the entry");
    Board b;
    b.OldDisplayFiles();
    fs::copy_file(kStoredZip, "src/screens.zip");
    b.settings.ARCHIVE = "screens.zip";
    Error e = b.InstallError({Screen("TEST.ANS"), Screen("NOPE.ANS")});
    EXPECT_EQ(ErrorCode::kSourceScreenMissing, e.code());
    EXPECT_EQ("NOPE.ANS    ", e.detail());
    // TEST.ANS is in the archive and could have been extracted, but the source directory still
    // holds the archive alone.
    EXPECT_EQ(1u, b.Source().size()) << "nothing was extracted";
    EXPECT_EQ(old, b.Target());
  }
  {
    SCOPED_TRACE("252: a screen of neither variant, after a good one");
    Board b;
    b.OldDisplayFiles();
    WriteFile("src/a.ans", "a\r\n");
    // The file exists, so the error comes from its extension and not from a missing source.
    WriteFile("src/b.txt", "b\r\n");
    EXPECT_EQ(ErrorCode::kNothingCopied,
              b.InstallError({Screen("A.ANS"), Screen("B.TXT")}).code());
    EXPECT_EQ(old, b.Target());
  }
  {
    SCOPED_TRACE("62: a screen whose first byte is Ctrl-Z holds no line");
    Board b;
    b.OldDisplayFiles();
    // The literal is split because the a of "after" is a hexadecimal digit and would be taken into
    // the escape.
    WriteFile("src/a.asc",
              "\x1A"
              "after\r\n");
    Error e = b.InstallError({Screen("A.ASC")});
    EXPECT_EQ(ErrorCode::kInputPastEnd, e.code());
    EXPECT_TRUE(e.detail().ends_with(
        "a.asc: input past end of file: the screen holds no line"))
        << e.detail();
    EXPECT_EQ(old, b.Target());
  }
  {
    SCOPED_TRACE("70: a display file its owner made read-only");
    Board b;
    b.OldDisplayFiles();
    WriteFile("src/a.ans", "a\r\n");
    // The single screen goes to BULLET, so a read-only file of an otherwise unused target is
    // enough to stop the run. On POSIX, removing a file depends on the permissions of its
    // directory, so a plain delete would not have failed on this mode.
    chmod("bbs/news.asc", 0444);
    Error e = b.InstallError({Screen("A.ANS")});
    EXPECT_EQ(ErrorCode::kPermissionDenied, e.code());
    EXPECT_NE(std::string::npos, e.detail().find("bbs/news.asc")) << e.detail();
    EXPECT_EQ(old, b.Target());
  }
}

// Blanks, a leading "-" and quotes are ordinary bytes of a name: the plan
// keeps paths as paths and never splits them again.
TEST(InstallTest, NamesWithBlanksAndDashesInstallLikeAnyOther) {
  Board b;
  fs::create_directory("my screens");
  fs::create_directory("my display");
  b.settings.SOURCEPATH = "MY SCREENS\\";
  b.settings.TARGETPATH = "MY DISPLAY\\";
  b.settings.targets = {"-WELCOME", "NEWS \"X\"", "A B"};
  WriteFile("my screens/x y.ans", "first\r\nX Y\r\n");
  WriteFile("my screens/-x.asc", "first\r\n-X\r\n");
  // The variable may share its name with the namespace because a name in front of :: is looked up
  // among namespaces and types, not variables. This entry exists in the archive alone; the other
  // two screens are plain files in the source directory.
  auto zip = zip::testing::BuildZip(
      {zip::testing::StoredEntry("-Z.ANS", "first\r\n-Z\r\n")});
  WriteFile("my screens/pack.zip", std::string(zip.begin(), zip.end()));
  b.settings.ARCHIVE = "PACK.ZIP";
  b.Install({Screen("X Y.ANS"), Screen("-X.ASC"), Screen("-Z.ANS")});
  // Matched by position: X Y.ANS goes to -WELCOME, -X.ASC to NEWS "X" and -Z.ANS to A B.
  EXPECT_EQ((std::map<std::string, std::string>{
                {"-welcome.ans", "@CLS@\r\nX Y\r\n"},
                {"-welcome.asc", ""},
                {"news \"x\".asc", "@0F@@CLS@@0F@\r\n-X\r\n"},
                {"a b.ans", "@CLS@\r\n-Z\r\n"},
                {"a b.asc", ""}}),
            Board::Files("my display"));
  EXPECT_EQ((std::map<std::string, std::string>{
                {"pack.zip", std::string(zip.begin(), zip.end())}}),
            Board::Files("my screens"))
      << "with an archive, today's screens leave the source directory";
  // There are no old display files to delete, so the extraction is the first command. The blanks
  // inside the directory name stand unquoted in this listing.
  EXPECT_EQ("PKUNZIP -en MY SCREENS\\PACK.ZIP -Z.ANS       MY SCREENS\\",
            b.lines[0]);
}

// With BBS=none a screen is copied as it is, so an empty archive entry
// leaves an empty display file: the run stops with 247, naming it. No
// clear line is written, so the clear-screen step says nothing.
TEST(InstallTest, AnEmptyCopyLeavesNoTargetFile) {
  Board b;
  b.settings.targets.resize(1);
  b.settings.profile.package = BoardPackage::kNone;
  auto zip = zip::testing::BuildZip({zip::testing::StoredEntry("E.ANS", "")});
  WriteFile("src/screens.zip", std::string(zip.begin(), zip.end()));
  b.settings.ARCHIVE = "SCREENS.ZIP";
  const Error e = b.InstallError({Screen("E.ANS")});
  EXPECT_EQ(ErrorCode::kTargetFilesMissing, e.code());
  EXPECT_TRUE(e.detail().ends_with(
      "bbs/bullet.ans: the display file would hold no data"))
      << e.detail();
  EXPECT_EQ(std::string::npos, b.console.PlainText().find("clear screen"))
      << b.console.PlainText();
  // The message that opens the copying is missing too, so the run stopped before that point.
  EXPECT_EQ(std::string::npos, b.console.PlainText().find("One moment"));
}

// A full disk at every file operation in turn: the run stops with error 61,
// and a display file is always absent, the plain copy or the finished
// rewrite, never a part of one; no temporary file stays behind.
TEST(InstallTest, DiskFullAtEveryStep) {
  const std::string screen = "title\r\n" + std::string(5000, 'a') + "\r\n";
  // Differs from the screen in its first line alone, so a mix of old and new content matches
  // neither accepted value.
  const std::string rewritten = "@CLS@\r\n" + std::string(5000, 'a') + "\r\n";
  bool completed = false;
  // Fails operation 1, then 2, and so on, with a fresh board each time, until a run needs fewer
  // than n operations and completes. The limit of 39 tries keeps the loop finite; if it is
  // reached, the final check fails, so a plan with many more operations needs a higher limit.
  for (long n = 1; n < 40 && !completed; ++n) {
    SCOPED_TRACE(n);
    Board b;
    // Set after the Board exists because it wraps the board's own file system. The set-up files
    // below are written by a helper that is not handed this object.
    b.faulty = std::make_unique<FaultInjectingFileSystem>(
        b.system_files, FaultPlan{n, ENOSPC, 0});
    b.settings.targets.resize(1);
    WriteFile("bbs/bullet.ans", "old");
    WriteFile("src/a.ans", screen);
    try {
      b.Install({Screen("A.ANS")});
      completed = true;
    } catch (const Error& e) {
      EXPECT_EQ(ErrorCode::kDiskFull, e.code()) << e.detail();
    }
    // Looks at the files that exist, so an absent display file passes. A name other than
    // bullet.ans must be the empty bullet.asc, which is how a leftover temporary file would be
    // caught.
    for (const auto& [name, bytes] : b.Target()) {
      if (name == "bullet.ans") {
        EXPECT_TRUE(bytes == "old" || bytes == rewritten);
      } else {
        EXPECT_EQ("bullet.asc", name);
        EXPECT_EQ("", bytes);
      }
    }
    if (completed) {
      EXPECT_EQ(rewritten, b.Target()["bullet.ans"]);
    }
    EXPECT_EQ(screen, ReadFile("src/a.ans"));
  }
  EXPECT_TRUE(completed) << "the fault never passed the last operation";
}

// A display file is never a screen any record of the database names, on
// any day: however the target directory is spelled, a display file among
// the screens that has a screen's name stops the check, and one that no
// record names does not. Today's screens need not be that record.
TEST(InstallTest, NoDisplayFileIsAScreenOfTheDatabase) {
  struct Case {
    std::string target_path;
    std::string target;
    bool unsafe;
  };
  const Case cases[] = {
      {"SRC\\", "HOLIDAY", true},          {"src\\", "holiday", true},
      {"BBS\\..\\SRC\\", "HOLIDAY", true}, {"SRC\\", "OTHER", false},
      {"BBS\\", "HOLIDAY", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target_path + c.target);
    Board b;
    WriteFile("src/xmas.ans", "x\r\nmas\r\n");
    b.settings.TARGETPATH = c.target_path;
    b.settings.targets = {c.target};
    const std::vector<ScreenEntry> today = {Screen("XMAS.ANS")};
    std::vector<HolidayRecord> database = Records(today);
    // The clashing screen is added to the database and not to today's list, and no such file is
    // written to disk: the record's name alone is enough for the clash.
    database.push_back(Records({Screen("Holiday.Ans")}).front());
    const std::vector<Error> problems =
        BoardSettingsProblems(b.settings, b.files(), database);
    if (!c.unsafe) {
      EXPECT_TRUE(problems.empty());
      continue;
    }
    // One problem and not two: HOLIDAY.ASC is also a display file, but no record names it. The
    // check is fatal because the first element is read next.
    ASSERT_EQ(1u, problems.size());
    EXPECT_EQ(ErrorCode::kDisplayFileUnsafe, problems[0].code());
    EXPECT_TRUE(
        problems[0].reason().ends_with(".ANS: it is the screen Holiday.Ans"))
        << problems[0].reason();
    // The same settings, passed to CheckBoard, raise an error instead of being listed.
    EXPECT_THROW(CheckBoard(b.settings, b.files(), database), Error);
  }
}

// A plan installs only screens of the database its board was checked
// against.
TEST(InstallTest, APlanNeedsTheScreensItsBoardWasCheckedFor) {
  Board b;
  WriteFile("src/a.ans", "a\r\n1\r\n");
  const std::vector<HolidayRecord> database = Records({Screen("B.ANS")});
  const CheckedBoard board = CheckBoard(b.settings, b.files(), database);
  EXPECT_THROW(PlanInstallation(board, {Screen("A.ANS")}), std::logic_error);
  // Matches the record B.ANS although the case and the off value differ. The file does not exist,
  // which does not matter for a switched-off screen.
  EXPECT_NO_THROW(PlanInstallation(board, {Screen("b.ans", 1)}));
}

TEST(InstallTest, UnsafeScreenNamesAreNeverOpened) {
  // The explicit length 6 keeps the bytes after the NUL, which would otherwise end the string at
  // X. The empty name becomes a field of 12 blanks once padded.
  const std::string names[] = {"..\\DAYVEX.INI",
                               "../DAYVEX.INI",
                               "/etc/passwd",
                               "C:X.ANS",
                               "..",
                               "",
                               "SUB\\X.ANS",
                               std::string("X\0.ANS", 6),
                               "\x01X.ANS"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(IsSafeScreenFile(name));
    Board b;
    // This file and src/sub/x.ans give the names that climb out of or descend from src something
    // real to hit, so a refusal cannot be explained by an absent file.
    WriteFile("DAYVEX.INI", "keep me");
    fs::create_directory("src/sub");
    WriteFile("src/sub/x.ans", "x");
    fs::copy_file(kStoredZip, "src/screens.zip");
    b.settings.ARCHIVE = "SCREENS.ZIP";

    // Switched off, it is not deleted by the clean-up.
    b.Install({Screen(name, 1)});
    // An archive is configured, and such a run normally ends with del lines for its screens; the
    // empty list shows that this one got none.
    EXPECT_TRUE(b.lines.empty());

    // Switched on, it is a missing source file, never extracted or copied.
    Error e = b.InstallError({Screen(name)});
    EXPECT_EQ(ErrorCode::kSourceScreenMissing, e.code());
    EXPECT_EQ(Screen(name).screenFile, e.detail());
    // Install fills the lines after planning, so an empty list places the error in the check or
    // the planning.
    EXPECT_TRUE(b.lines.empty());
    EXPECT_EQ("keep me", ReadFile("DAYVEX.INI"));
    EXPECT_EQ("x", ReadFile("src/sub/x.ans"));
    EXPECT_TRUE(b.Target().empty());
  }
  // Several dots, a missing extension, a leading dash and an inner blank are all accepted, so the
  // refusal stays limited to names like those above.
  for (const char* name : {"XMAS.ANS", "X", "A.B.ANS", "-X.ANS", "X Y.ANS"}) {
    EXPECT_TRUE(IsSafeScreenFile(name)) << name;
  }
}

}  // namespace
}  // namespace dayvex
