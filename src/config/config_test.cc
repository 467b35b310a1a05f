// Tests of DAYVEX.INI reading and the rotation write-back.
#include "config/config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <memory>

#include "base/error.h"
#include "testing/forwarding_file_system.h"
#include "testing/test_support.h"

namespace dayvex {
namespace {

// Pins down how DAYVEX.INI is read and how the rotation position goes back into it. Most tests
// hand text straight to ParseSettings, SplitConfigLines or RewriteLastPosition; Ini builds that
// text, filled up with comment lines to the 13 that parsing requires. The disk tests first enter a
// scratch directory, because the file functions look in the current one, and then compare the
// file's whole text. Failures are told apart by number: 62 for fewer than 13 lines, 249 for no
// target name, 255 for a missing or empty file, 70 for a read-only one.
std::string Ini(std::vector<std::string> lines, const char* eol = "\r\n") {
  return testing::IniText(std::move(lines), eol);
}

using testing::ErrorNumberOf;

TEST(ConfigTest, OneKeyLineLeavesEverythingElseAtItsDefault) {
  // Only the second slot is given, yet its name lands in targets[0], so an index into targets is
  // not a TARGETFILE number.
  Settings s = ParseSettings(Ini({"TARGETFILE2=BULLET"}));
  EXPECT_EQ(std::vector<std::string>{"BULLET"}, s.targets);
  EXPECT_EQ("\\", s.SOURCEPATH);
  EXPECT_EQ("\\", s.TARGETPATH);
  EXPECT_EQ(0, s.SEQUENCE);
  EXPECT_EQ(Sequence::kRecord1, s.sequence);
  EXPECT_EQ(0, s.LAST);
  EXPECT_EQ("", s.ARCHIVE);
  EXPECT_EQ("", s.ANSI);
  EXPECT_EQ("", s.ASCII);
}

TEST(ConfigTest, KeyParsing) {
  struct Case {
    std::vector<std::string> lines;
    std::function<void(const Settings&)> check;
    const char* why;
  };
  const Case cases[] = {
      {{"targetfile1=  Bullet.ANS  "},
       [](const Settings& s) {
         EXPECT_EQ(std::vector<std::string>{"Bullet"}, s.targets);
       },
       "small-letter key; value trimmed, cut before the dot, case kept"},
      {{"TARGETFILE1=.", "TARGETFILE2=B"},
       [](const Settings& s) {
         // Contrast with the next case: "." leaves nothing worth counting, so B moves up to
         // targets[0].
         EXPECT_EQ(std::vector<std::string>{"B"}, s.targets);
       },
       "a lone dot empties the slot and does not count"},
      {{"TARGETFILE1=.X", "TARGETFILE2=B"},
       [](const Settings& s) {
         // ".X" still counts as a name when the gaps are closed, and only then does the cut at its
         // first dot leave "". An empty entry in targets is therefore valid.
         EXPECT_EQ((std::vector<std::string>{"", "B"}), s.targets);
       },
       "counted before the cut, gaps closed before the cut"},
      {{"TARGETFILE1=A", "TARGETFILE1="},
       [](const Settings& s) {
         EXPECT_EQ(std::vector<std::string>{"A"}, s.targets);
       },
       "an empty later value keeps the earlier one"},
      {{"TARGETFILE3=C", "TARGETFILE1=A"},
       [](const Settings& s) {
         // The slot number decides the order, not the order of the lines in the file.
         EXPECT_EQ((std::vector<std::string>{"A", "C"}), s.targets);
       },
       "gaps closed, order kept"},
      {{"TARGETFILE1=A", "ansi=ans", "ASCII=", "TARGETFILE1=A"},
       [](const Settings& s) {
         EXPECT_EQ(".ANS", s.ANSI);
         EXPECT_EQ(".", s.ASCII);
       },
       "extensions in capitals with a dot; an empty one is a lone dot"},
      {{"TARGETFILE1=A", "ANSI= .Ans "},
       [](const Settings& s) { EXPECT_EQ(".ANS", s.ANSI); },
       "extension trimmed, dot not doubled"},
      {{"TARGETFILE1=A", "SOURCEPATH=C:\\SCREENS", "TARGETPATH=D:\\BBS\\"},
       [](const Settings& s) {
         EXPECT_EQ("C:\\SCREENS\\", s.SOURCEPATH);
         EXPECT_EQ("D:\\BBS\\", s.TARGETPATH);
       },
       "a backslash is appended once"},
      {{"TARGETFILE1=A", "SOURCEPATH =C:\\X", " LAST=4"},
       [](const Settings& s) {
         // A key matches only from the first column and with its "=" directly attached, so both
         // fields keep their defaults.
         EXPECT_EQ("\\", s.SOURCEPATH);
         EXPECT_EQ(0, s.LAST);
       },
       "a blank before the key or the = skips the line"},
      {{"TARGETFILE1=A", "SEQUENCE= 2", "LAST=-3.5E1xyz", "Archive= Pack.ZIP "},
       [](const Settings& s) {
         EXPECT_EQ(2, s.SEQUENCE);
         EXPECT_EQ(Sequence::kRotation, s.sequence);
         // Reading stops at the "x", which leaves -3.5E1, that is -3.5 times 10.
         EXPECT_EQ(-35, s.LAST);
         EXPECT_EQ("Pack.ZIP", s.ARCHIVE);
       },
       "numbers read up to the first character that does not fit"},
      {{"TARGETFILE1=A", "LAST=1", "LAST=7"},
       [](const Settings& s) { EXPECT_EQ(7, s.LAST); },
       "the later line wins"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    c.check(ParseSettings(Ini(c.lines)));
  }
}

TEST(ConfigTest, OnlyThirteenLinesAreRead) {
  std::string text = Ini({"TARGETFILE1=A"}) + "LAST=3\r\n";
  EXPECT_EQ(0, ParseSettings(text).LAST);
}

// SEQUENCE= is read as a number, and the number is what decides: 1.0 is
// 1, anything but 0, 1 and 2 stops a day without a holiday.
TEST(ConfigTest, SequenceMeansTheNumberItReads) {
  // "x" holds no number and reads as 0, hence kRecord1. 2.5 must not be truncated to 2, or it
  // would pass for a rotation.
  const std::pair<const char*, Sequence> cases[] = {
      {"SEQUENCE=0", Sequence::kRecord1},
      {"SEQUENCE=x", Sequence::kRecord1},
      {"SEQUENCE=-0", Sequence::kRecord1},
      {"SEQUENCE=1.0", Sequence::kRandom},
      {"SEQUENCE=1E0", Sequence::kRandom},
      {"SEQUENCE= 2", Sequence::kRotation},
      {"SEQUENCE=2.5", Sequence::kInvalid},
      {"SEQUENCE=3", Sequence::kInvalid},
      {"SEQUENCE=-1", Sequence::kInvalid},
  };
  for (const auto& [line, sequence] : cases) {
    SCOPED_TRACE(line);
    EXPECT_EQ(sequence, ParseSettings(Ini({"TARGETFILE1=A", line})).sequence);
  }
}

TEST(ConfigTest, LineEnds) {
  // CR LF, a lone CR and a lone LF all end a line; Ctrl-Z ends the text.
  EXPECT_EQ(13u, SplitConfigLines(Ini({}, "\n"), nullptr).size());
  EXPECT_EQ(13u, SplitConfigLines(Ini({}, "\r"), nullptr).size());
  EXPECT_EQ(1u, ParseSettings(Ini({"TARGETFILE1=A"}, "\n")).targets.size());
  // CR LF counts as one line end, so the LF after it ends an empty second line. "b" has no line
  // end but still counts when Ctrl-Z stops the text, and "c" is never seen. The literal is split
  // after \x1a because the hex escape would otherwise take in the "c".
  EXPECT_EQ(std::vector<std::string>({"a", "", "b"}),
            SplitConfigLines("a\r\n\nb\x1a"
                             "c\r\n",
                             nullptr));
}

TEST(ConfigTest, Errors) {
  std::string twelve = Ini({"TARGETFILE1=A"});
  // Cutting at the start of the last comment leaves twelve complete lines. The nothing after the
  // final line end does not count as a thirteenth.
  twelve.resize(twelve.rfind("; comment"));
  EXPECT_EQ(62, ErrorNumberOf([&] { ParseSettings(twelve); }));
  EXPECT_EQ(249, ErrorNumberOf([] { ParseSettings(Ini({"ANSI=.ANS"})); }));
  // The value is trimmed before it is counted, so blanks alone are no target name.
  EXPECT_EQ(249, ErrorNumberOf([] { ParseSettings(Ini({"TARGETFILE1=  "})); }));
}

// Seven digits is the limit on both sides of the point: 1234567 is written out, while 10000000
// needs eight and becomes 1E+07; .0000001 stays, while one place further becomes 1E-08. A fraction
// has no zero before its point, and negative zero is written like plain zero.
TEST(ConfigTest, NumberTextIsTheShortestFormOfAtMostSevenDigits) {
  struct Case {
    float value;
    const char* text;
  } cases[] = {
      {0, " 0"},
      {1, " 1"},
      {10, " 10"},
      {100, " 100"},
      {1000, " 1000"},
      {10000, " 10000"},
      {100000, " 100000"},
      {1000000, " 1000000"},
      {10000000, " 1E+07"},
      {100000000, " 1E+08"},
      {4, " 4"},
      {-3, "-3"},
      {-10, "-10"},
      {20, " 20"},
      {999, " 999"},
      {1234567, " 1234567"},
      {9999999, " 9999999"},
      {-7654321, "-7654321"},
      {16777216, " 1.677722E+07"},
      {12345678, " 1.234568E+07"},
      {2.5f, " 2.5"},
      {0.5f, " .5"},
      {-0.25f, "-.25"},
      {0.1f, " .1"},
      {1.0f / 3, " .3333333"},
      {123.456f, " 123.456"},
      {0.0000001f, " .0000001"},
      {0.00000001f, " 1E-08"},
      {0.000000015f, " 1.5E-08"},
      {-0.0f, " 0"},
      {3.4028235e38f, " 3.402823E+38"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.text, NumberText(c.value)) << c.value;
    // What is written reads back as the same value (up to seven digits).
    EXPECT_FLOAT_EQ(c.value, ReadNumber(NumberText(c.value))) << c.value;
  }
  // NaN stands outside the table because it compares unequal even to itself, so the round-trip
  // check could not hold for it.
  EXPECT_EQ(" 0", NumberText(std::nanf("")));
}

TEST(ConfigTest, ReadNumber) {
  struct Case {
    const char* text;
    float value;
  } cases[] = {
      {"  12", 12},
      {"-3x", -3},
      {"1E+01", 10},
      {"2.5D1", 25},
      {".5", 0.5f},
      {"+7", 7},
      {"abc", 0},
      {"", 0},
      {"1E", 1},
      {"1E99", 3.4028235e38f},
      {"-1E99", -3.4028235e38f},
      {"1E-99", 0},
  };
  // These compare exactly. "D" works as an exponent letter like "E", an exponent without digits is
  // dropped (1E is 1), a value too large is held at the largest float with its sign, and one too
  // small becomes 0.
  for (const Case& c : cases) EXPECT_EQ(c.value, ReadNumber(c.text)) << c.text;
}

TEST(ConfigTest, RotationPositionsAreSavedAsTheirDigits) {
  // The values sit around changes in digit count and at powers of ten, where a shortest form could
  // slip into an exponent or lose zeros.
  for (int last : {9, 10, 11, 99, 100, 101, 1000, 65535, 1000000}) {
    std::string text =
        RewriteLastPosition(Ini({"TARGETFILE1=A", "LAST=0"}), last);
    // The blank after "=" is the plus sign's place in NumberText. Searching with both line ends
    // proves that nothing of the old value is left on the line.
    EXPECT_NE(std::string::npos,
              text.find("\r\nLAST= " + std::to_string(last) + "\r\n"))
        << last;
    EXPECT_EQ(last, ParseSettings(text).LAST);
  }
}

TEST(ConfigTest, OnlyTheFirstLinesOfAHugeFileAreSplit) {
  std::string text = Ini({"TARGETFILE1=A", "LAST=2"}) +
                     std::string(1000000, '\n') + "LAST=7\r\n";
  std::vector<std::size_t> ends;
  std::vector<std::string> lines = SplitConfigLines(text, &ends);
  ASSERT_EQ(13u, lines.size());
  ASSERT_EQ(13u, ends.size());
  EXPECT_EQ(Ini({"TARGETFILE1=A", "LAST=2"}).size(), ends.back());
  EXPECT_EQ(2, ParseSettings(text).LAST);
  std::string rewritten = RewriteLastPosition(text, 3);
  std::string expected = text;
  // Only the LAST= inside the first 13 lines changes; the LAST=7 behind the million line feeds has
  // to survive.
  expected.replace(expected.find("LAST=2"), 6, "LAST= 3");
  EXPECT_EQ(expected, rewritten);
}

TEST(ConfigTest, RewriteKeepsEverythingButTheLastLines) {
  std::string text = "TARGETFILE1=A\r\nlast=9\r\nLAST=1\nx\ry\r\n";
  for (int i = 0; i < 7; ++i) text += "; c\r\n";
  text +=
      "LAST=2\r\n; line 14 kept\n\x1a"
      "after ctrl-z";
  // The small-letter key comes back in capitals since the whole line text is replaced, while the
  // mix of CR LF, LF and CR ends is kept.
  std::string expected = "TARGETFILE1=A\r\nLAST= 4\r\nLAST= 4\nx\ry\r\n";
  for (int i = 0; i < 7; ++i) expected += "; c\r\n";
  expected +=
      "LAST= 4\r\n; line 14 kept\n\x1a"
      "after ctrl-z";
  EXPECT_EQ(expected, RewriteLastPosition(text, 4));
  EXPECT_EQ(62, ErrorNumberOf([] { RewriteLastPosition("LAST=1\r\n", 2); }));
}

// A file system whose first replace of DAYVEX.INI finds the sysop saving an
// edit of it meanwhile.
class EditingFileSystem final : public ForwardingFileSystem {
 public:
  EditingFileSystem(FileSystem& inner, std::string edit)
      : ForwardingFileSystem(inner), edit_(std::move(edit)) {}
  std::unique_ptr<FileReplacement> BeginReplace(std::string_view n,
                                                bool follow) override {
    // The inner replacement is begun first, so the edit lands after the temporary exists but
    // before the caller can commit it.
    auto out = inner_.BeginReplace(n, follow);
    if (!edit_.empty()) {
      testing::WriteFile("dayvex.ini", edit_);
      // Clearing the edit makes it happen once, so the repeated attempt finds a file that holds
      // still.
      edit_.clear();
    }
    return out;
  }

 private:
  std::string edit_;
};

TEST(ConfigTest, SaveLastPositionKeepsAnEditSavedMeanwhile) {
  testing::ScopedTempDir dir(/*enter=*/true);
  // The edit adds a key and a 14th line, both of which would be lost if the text from before it
  // were put in place.
  const std::string edited =
      Ini({"TARGETFILE1=A", "LAST=0", "SEQUENCE=2"}, "\n") + "; new line\n";
  testing::WriteFile("dayvex.ini", Ini({"TARGETFILE1=A", "LAST=0"}, "\n"));
  PosixFileSystem posix;
  EditingFileSystem files(posix, edited);
  SaveLastPosition(files, 4);
  std::string expected = edited;
  expected.replace(expected.find("LAST=0"), 6, "LAST= 4");
  EXPECT_EQ(expected, testing::ReadFile("dayvex.ini"))
      << "the edit stays, with the new position in it";
}

// The run saves the position into the text it read at its start; an edit
// saved since then is found when the new file is put in place, and the
// position is written into the edited text instead.
TEST(ConfigTest, SaveFromTheTextReadKeepsAnEditSavedSince) {
  testing::ScopedTempDir dir(/*enter=*/true);
  const std::string original = Ini({"TARGETFILE1=A", "LAST=0"}, "\n");
  const std::string edited =
      Ini({"TARGETFILE1=A", "LAST=0", "SEQUENCE=2"}, "\n") + "; new line\n";
  for (const bool edit : {false, true}) {
    // Each pass starts from the original again, because the pass before left LAST= 4 in the file.
    testing::WriteFile("dayvex.ini", original);
    PosixFileSystem files;
    // This must come before the edit is written, so that the text and file details handed to
    // BeginSaveLastPosition are out of date in the second pass.
    const ConfigFile read = ReadConfigFile(files);
    if (edit) testing::WriteFile("dayvex.ini", edited);
    auto pending = BeginSaveLastPosition(files, 4, &read);
    // A null result would mean that the file already holds the position; here 4 differs from the
    // stored 0.
    ASSERT_NE(nullptr, pending);
    pending->Commit();
    std::string expected = edit ? edited : original;
    expected.replace(expected.find("LAST=0"), 6, "LAST= 4");
    EXPECT_EQ(expected, testing::ReadFile("dayvex.ini")) << edit;
  }
}

TEST(ConfigTest, SaveLastPositionRefusesAReadOnlyFile) {
  testing::ScopedTempDir dir(/*enter=*/true);
  const std::string text = Ini({"TARGETFILE1=A", "LAST=0"}, "\n");
  testing::WriteFile("dayvex.ini", text);
  // Putting a new file in place of an old one needs write permission on the directory, not on the
  // file, so the mode alone would not stop the save.
  chmod("dayvex.ini", 0444);
  PosixFileSystem files;
  EXPECT_EQ(70, ErrorNumberOf([&] { SaveLastPosition(files, 2); }))
      << "a sysop pins the rotation by making the file read-only";
  EXPECT_EQ(text, testing::ReadFile("dayvex.ini"));
}

TEST(ConfigTest, SaveLastPositionOnDisk) {
  testing::ScopedTempDir dir(/*enter=*/true);
  PosixFileSystem files;
  EXPECT_EQ(255, ErrorNumberOf([&] { SaveLastPosition(files, 2); }));

  std::string text = Ini({"TARGETFILE1=A", "LAST=0"}, "\n") + "; extra\n";
  // The mixed-case name shows that lookup ignores letter case even on a case-sensitive disk, and
  // the save has to keep this spelling.
  testing::WriteFile("DayVex.Ini", text);
  chmod("DayVex.Ini", 0640);
  SaveLastPosition(files, 2);
  std::string expected = text;
  expected.replace(expected.find("LAST=0"), 6, "LAST= 2");
  EXPECT_EQ(expected, testing::ReadFile("DayVex.Ini"));
  struct stat st;
  ASSERT_EQ(0, stat("DayVex.Ini", &st));
  // The replacement is a new file, so the old one's permission bits have to be carried over to it.
  EXPECT_EQ(0640u, st.st_mode & 0777);
  EXPECT_EQ(2, ReadSettings(files).LAST);

  // A linked DAYVEX.INI stays a link: its target gets the new position.
  std::filesystem::rename("DayVex.Ini", "real.ini");
  std::filesystem::create_symlink("real.ini", "DayVex.Ini");
  SaveLastPosition(files, 3);
  // Putting the new file at the link's own name would turn the link into a plain file and leave
  // real.ini with the old position.
  EXPECT_TRUE(std::filesystem::is_symlink("DayVex.Ini"));
  EXPECT_EQ(3, ReadSettings(files).LAST);
  // The plain file takes its name back, so the short text below is not written through the link.
  std::filesystem::remove("DayVex.Ini");
  std::filesystem::rename("real.ini", "DayVex.Ini");

  // A file too short to hold 13 lines stays as it was.
  testing::WriteFile("DayVex.Ini", "LAST=1\n");
  // The LAST= line is there to be found, but the count of lines is checked before anything is put
  // in place.
  EXPECT_EQ(62, ErrorNumberOf([&] { SaveLastPosition(files, 5); }));
  EXPECT_EQ("LAST=1\n", testing::ReadFile("DayVex.Ini"));
}

TEST(ConfigTest, ReadSettingsNeedsAFileWithBytes) {
  testing::ScopedTempDir dir(/*enter=*/true);
  PosixFileSystem files;
  EXPECT_EQ(255, ErrorNumberOf([&] { ReadSettings(files); }));
  testing::WriteFile("dayvex.ini", "");
  EXPECT_EQ(255, ErrorNumberOf([&] { ReadSettings(files); }));
  EXPECT_TRUE(std::filesystem::exists("dayvex.ini"))
      << "an empty file counts as missing and is left for its writer";
}

}  // namespace
}  // namespace dayvex
