// Screens drawn as installed: the clear-screen line of each variant, what the
// caller sees of it, and every reason a screen gets a placeholder instead.
#include "dbtool/calendar_screens.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include "testing/test_support.h"

namespace dayvex {
namespace {

using dayvex::testing::IniText;
using dayvex::testing::ScopedTempDir;
using dayvex::testing::WriteFile;
using ::testing::HasSubstr;

// Checks the way from a screen's source bytes to its picture one stage at a time: first the
// rewrite to the installed display file, then the codes as a caller sees them, both on bytes in
// memory. The later tests use a fixture that writes a small board to a temporary directory, with a
// file for each outcome and an archive put together here field by field. They check pictures and
// reasons, and that threaded drawing gives the same results as drawing singly.
std::span<const uint8_t> Bytes(const std::string& text) {
  // This is a view, not a copy: a temporary made from a literal lasts until the end of the full
  // expression, so the result may be passed to a call but not kept.
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::string Text(const std::vector<uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

// Zip fields are little-endian, low byte first: 10 becomes the bytes 0A 00.
void Put16(std::string& out, unsigned v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& out, unsigned long v) {
  Put16(out, static_cast<unsigned>(v & 0xFFFF));
  Put16(out, static_cast<unsigned>(v >> 16));
}

// A zip archive with one Stored entry.
std::string StoredZip(const std::string& name, const std::string& data) {
  // A Stored entry holds its data unchanged, so one checksum and one length, written twice as
  // packed and unpacked size, serve both headers.
  const unsigned long crc =
      crc32(0, reinterpret_cast<const Bytef*>(data.data()),
            static_cast<uInt>(data.size()));
  std::string local = "PK\x03\x04";
  Put16(local, 10);
  Put16(local, 0);
  Put16(local, 0);
  Put32(local, 0);
  Put32(local, crc);
  Put32(local, data.size());
  Put32(local, data.size());
  Put16(local, static_cast<unsigned>(name.size()));
  Put16(local, 0);
  local += name + data;
  std::string central = "PK\x01\x02";
  Put16(central, 10);
  Put16(central, 10);
  Put16(central, 0);
  Put16(central, 0);
  Put32(central, 0);
  Put32(central, crc);
  Put32(central, data.size());
  Put32(central, data.size());
  Put16(central, static_cast<unsigned>(name.size()));
  for (int i = 0; i < 4; ++i) Put16(central, 0);
  Put32(central, 0);
  Put32(central, 0);
  central += name;
  std::string end = "PK\x05\x06";
  Put16(end, 0);
  Put16(end, 0);
  Put16(end, 1);
  Put16(end, 1);
  Put32(end, central.size());
  // The central directory starts right behind the local part, so its offset is that part's length.
  Put32(end, local.size());
  Put16(end, 0);
  return local + central + end;
}

Settings BoardSettings(const std::string& archive) {
  return ParseSettings(
      IniText({"SOURCEPATH=ART", "TARGETPATH=SHOW", "TARGETFILE1=ONE",
               "TARGETFILE2=", "TARGETFILE3=", "ARCHIVE=" + archive,
               "ANSI=.ANS", "ASCII=.ASC", "SEQUENCE=0"}));
}

TEST(CalendarScreensTest, InstalledBytesCarryTheVariantsClearLine) {
  Settings settings = BoardSettings("");
  // The last line has no line end while the expected results have one: the rewrite adds it,
  // besides replacing the first line.
  const std::string art = "first line\r\n\x1b[1;33mSecond\r\nthird";
  // The names also cover padding and lower case, neither of which changes the variant.
  struct Case {
    const char* file;
    std::string installed;  // "" when there is none
    const char* why;
  } cases[] = {
      {"XMAS.ANS    ", "@CLS@\r\n\x1b[1;33mSecond\r\nthird\r\n", ""},
      {"xmas.asc", "@0F@@CLS@@0F@\r\n\x1b[1;33mSecond\r\nthird\r\n", ""},
      {"XMAS.TXT", "", "neither ANSI= nor ASCII=: dayvex stops with error 252"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string why;
    auto installed = InstalledScreenBytes(settings, c.file, Bytes(art), &why);
    EXPECT_EQ(c.installed, installed ? Text(*installed) : "");
    EXPECT_THAT(why, HasSubstr(c.why));
  }
  std::string why;
  // Ctrl-Z ends the text before any line, so there is none to replace.
  EXPECT_FALSE(InstalledScreenBytes(settings, "X.ANS", Bytes("\x1a"), &why));
  EXPECT_EQ("it holds no line: dayvex stops with error 62", why);
}

TEST(CalendarScreensTest, ShownBytesClearTheScreenAndKeepSauce) {
  // A SAUCE record is 128 bytes long; byte 105 holds its flags, whose lowest bit is the iCE colour
  // flag.
  std::string sauce(128, '\0');
  sauce.replace(0, 7, "SAUCE00");
  sauce[105] = 1;
  const std::string source = "old first line\r\nart\x1a" + sauce;
  // PCBoard's clear code keeps its line end. From the source just the record comes back, not the
  // old first line or the art.
  EXPECT_EQ("\x1b[2J\r\nart\r\n\x1a" + sauce,
            Text(ShownScreenBytes(Bytes("@CLS@\r\nart\r\n"), Bytes(source))));
  // The source "x" has no SAUCE record, so no Ctrl-Z is added.
  EXPECT_EQ("\x1b[0;1;37m\x1b[2J\x1b[0;1;37m\r\n",
            Text(ShownScreenBytes(Bytes("@0F@@CLS@@0F@\r\n"), Bytes("x"))));
  // Each package's own clear code, as dayvex writes it there.
  EXPECT_EQ("\x1b[2Jart\n",
            Text(ShownScreenBytes(Bytes("@CLEAR@\nart\n"), Bytes("x"),
                                  BoardPackage::kSynchronet)));
  EXPECT_EQ("\x1b[2Jart", Text(ShownScreenBytes(Bytes("|CLart"), Bytes("x"),
                                                BoardPackage::kMystic)));
  EXPECT_EQ("\x1b[2Jart", Text(ShownScreenBytes(Bytes("|[2Jart"), Bytes("x"),
                                                BoardPackage::kWwiv)));
  // Neither code is one this package reads, so both come through unchanged.
  EXPECT_EQ("|CL@CLS@", Text(ShownScreenBytes(Bytes("|CL@CLS@"), Bytes("x"),
                                              BoardPackage::kEnigma)));
}

// Every package of the profile table: the clear lines its profile writes
// are shown as a cleared screen, as the package shows them, and leave no
// code of their own on the picture; a package that reads no codes shows
// the bytes as written.
TEST(CalendarScreensTest, EveryPackagesClearLineIsShownAsAClearedScreen) {
  // The extra separator at the end lets the loop find the last name the same way as the others:
  // "A, B, " yields A, then B.
  const std::string names = PackageNameList() + ", ";
  for (std::size_t at = 0, end; (end = names.find(", ", at)) != names.npos;
       at = end + 2) {
    const std::string name = names.substr(at, end - at);
    SCOPED_TRACE(name);
    const BoardPackage package = PackageNamed(name).value();
    Settings settings = BoardSettings("");
    settings.profile = DefaultProfile(package);
    for (const char* file : {"ART.ANS", "ART.ASC"}) {
      std::string why;
      const std::string source = "old first line\r\nart\r\n";
      const auto installed =
          InstalledScreenBytes(settings, file, Bytes(source), &why);
      ASSERT_TRUE(installed) << why;
      const std::string shown =
          Text(ShownScreenBytes(*installed, Bytes(source), package));
      // The reference binds to a member of the returned options; if those are a temporary, this
      // keeps them alive to the end of the loop body.
      const std::string& clear =
          settings.profile.OptionsFor(std::string_view(file).ends_with(".ASC"))
              .clear_line;
      // No clear line means no code to translate, so the shown bytes must equal the installed
      // ones.
      if (clear.empty()) {
        EXPECT_EQ(Text(*installed), shown);
        continue;
      }
      EXPECT_THAT(shown, HasSubstr("\x1b[2J"));
      EXPECT_THAT(shown, ::testing::Not(HasSubstr(clear)));
      EXPECT_THAT(shown, ::testing::EndsWith("art\r\n"));
    }
  }
  // What each package makes of its codes, from its row of the table.
  EXPECT_EQ("\x1b[2J", Text(ShownScreenBytes(Bytes("@CLS@"), Bytes("x"),
                                             BoardPackage::kSynchronet)));
  EXPECT_EQ("|CL", Text(ShownScreenBytes(Bytes("|CL"), Bytes("x"),
                                         BoardPackage::kWwiv)));
  // The size is asserted first because the next line reads element 1.
  ASSERT_EQ(2u, DisplayCodes(BoardPackage::kPcboard).size());
  EXPECT_EQ("@0F@", DisplayCodes(BoardPackage::kPcboard)[1].code);
  EXPECT_TRUE(DisplayCodes(BoardPackage::kNone).empty());
}

class ScreenPicturesTest : public ::testing::Test {
 protected:
  // The line "replaced" is the one the rewrite takes away. EMPTY, CTRLZ and NOTE each lead to a
  // different reason, and PACKED.ZIP is the second place a screen can come from.
  void SetUp() override {
    std::filesystem::create_directory(dir_.path() / "ART");
    WriteFile(dir_.path() / "ART" / "GOOD.ANS",
              "replaced\r\n\x1b[1;32mHappy "
              "holidays\r\n");
    WriteFile(dir_.path() / "ART" / "EMPTY.ANS", "");
    WriteFile(dir_.path() / "ART" / "CTRLZ.ANS", "\x1a");
    WriteFile(dir_.path() / "ART" / "NOTE.TXT", "a note\r\n");
    WriteFile(dir_.path() / "ART" / "PACKED.ZIP",
              StoredZip("INZIP.ASC", "replaced\r\nplain text\r\n"));
  }

  ScopedTempDir dir_;
  PosixFileSystem files_;
  // Built from files_ and dir_, so it has to be declared after both.
  BoardFiles board_{files_, dir_.path().string()};
};

TEST_F(ScreenPicturesTest, DrawsScreensFromTheSourceAndTheArchive) {
  Settings settings = BoardSettings("PACKED.ZIP");
  ScreenPictures pictures(files_, board_, settings);
  // The first two names differ in padding and case and reach one file; INZIP.ASC exists just in
  // the archive.
  for (const char* file : {"GOOD.ANS    ", "good.ans", "INZIP.ASC"}) {
    SCOPED_TRACE(file);
    const ScreenPicture& p = pictures.Picture({"Name", file, 0});
    EXPECT_EQ(std::string("\x89PNG"), Text(p.png).substr(0, 4)) << p.why;
    EXPECT_EQ("", p.why);
  }
  EXPECT_EQ("ART\\PACKED.ZIP: INZIP.ASC",
            pictures.Picture({"", "INZIP.ASC", 0}).source);
}

TEST_F(ScreenPicturesTest, ScreensThatCannotBeShownSayWhy) {
  // Without an archive the verdict has no further detail, so the missing screen's reason carries
  // no text in brackets.
  Settings settings = BoardSettings("");
  ScreenPictures pictures(files_, board_, settings);
  struct Case {
    const char* file;
    const char* why;
  } cases[] = {
      {"MISSING.ANS",
       "not in the source directory: dayvex "
       "stops with error 253"},
      {"EMPTY.ANS",
       "the screen file is empty: dayvex "
       "stops with error 253"},
      {"CTRLZ.ANS",
       "it holds no line: dayvex stops with "
       "error 62"},
      {"NOTE.TXT", "neither ANSI= nor ASCII="},
      {"..\\GOOD.ANS", "leaves the source directory"},
      {"            ", "blank"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const ScreenPicture& p = pictures.Picture({"Name", c.file, 0});
    EXPECT_TRUE(p.png.empty());
    EXPECT_THAT(p.why, HasSubstr(c.why));
  }
}

// DrawAll reads each screen file once (whatever the case of its name) and
// draws on as many threads as it is given; the pictures, thumbnails and
// reasons are those Picture makes alone, and the progress counts to the
// total once per screen.
TEST_F(ScreenPicturesTest, DrawAllGivesWhatPictureGivesOnAnyThreads) {
  Settings settings = BoardSettings("PACKED.ZIP");
  // Five entries but four files, since C repeats A in lower case; the two that cannot be drawn
  // still count in the progress.
  const std::vector<ScreenEntry> screens = {{"A", "GOOD.ANS", 0},
                                            {"B", "INZIP.ASC", 0},
                                            {"C", "good.ans", 0},
                                            {"D", "MISSING.ANS", 0},
                                            {"E", "CTRLZ.ANS", 0}};
  // DrawAll is not called on this one, so its results come from Picture alone.
  ScreenPictures alone(files_, board_, settings);
  for (unsigned jobs : {1u, 4u}) {
    SCOPED_TRACE(jobs);
    ScreenPictures pictures(files_, board_, settings);
    std::vector<std::pair<std::size_t, std::size_t>> progress;
    pictures.DrawAll(screens, {jobs, [&](std::size_t done, std::size_t total) {
                                 // No lock is needed to record the calls, because DrawAll makes
                                 // them one at a time.
                                 progress.push_back({done, total});
                               }});
    EXPECT_EQ((std::vector<std::pair<std::size_t, std::size_t>>{
                  {1, 4}, {2, 4}, {3, 4}, {4, 4}}),
              progress);
    for (const ScreenEntry& e : screens) {
      const ScreenPicture& p = pictures.Picture(e);
      const ScreenPicture& q = alone.Picture(e);
      EXPECT_EQ(q.png, p.png);
      EXPECT_EQ(q.thumbnail, p.thumbnail);
      EXPECT_EQ(q.why, p.why);
      EXPECT_EQ(q.source, p.source);
      // A picture comes with a thumbnail, and a missing picture without one.
      EXPECT_EQ(p.png.empty(), p.thumbnail.empty()) << e.screenFile;
    }
  }
}

}  // namespace
}  // namespace dayvex
