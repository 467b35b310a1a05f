// Tests of the board view and of `dayvex-db preview` on boards on disk.
#include "dbtool/preview.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/error.h"
#include "holidaydb/holiday_db.h"
#include "swap/plan.h"
#include "testing/test_support.h"
#include "testing/zip_test_support.h"

namespace dayvex {
namespace {

using testing::DatabaseBytes;
using ::testing::HasSubstr;
using testing::MakeRecord;
using ::testing::Not;
using testing::ReadFile;
using testing::ScopedTempDir;
using testing::WriteFile;

std::string Ini(std::string_view sequence, std::string_view archive = "") {
  return "SOURCEPATH=SCREENS\r\nTARGETPATH=DISPLAY\r\nTARGETFILE1=BULLET\r\n"
         "TARGETFILE2=NEWS\r\nANSI=.ANS\r\nASCII=.ASC\r\nSEQUENCE=" +
         std::string(sequence) +
         "\r\nLAST=0\r\nARCHIVE=" + std::string(archive) +
         "\r\n;\r\n;\r\n;\r\n;\r\n";
}

class PreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(dir_.path() / "SCREENS");
    std::filesystem::create_directory(dir_.path() / "DISPLAY");
    for (const char* name : {"DEF.ANS", "XMAS.ANS", "POOL1.ANS", "POOL2.ASC"}) {
      WriteFile(dir_.path() / "SCREENS" / name, "\x1b[2J\r\nscreen\r\n");
    }
    table_ = {MakeRecord("Default", "DEF.ANS", 4),
              MakeRecord("Xmas", "XMAS.ANS", 1, 12, 25),
              MakeRecord("Pool 1", "POOL1.ANS", 4),
              MakeRecord("Pool 2", "POOL2.ASC", 4),
              MakeRecord("Gone", "GONE.ANS", 1, 7, 4),
              MakeRecord("Off", "OFF.ANS", 1, 7, 4, 0, 0, 1)};
    table_[0].month = static_cast<int16_t>(table_.size());
  }

  PreviewResult Run(const std::string& ini, int month, int day) {
    WriteFile(dir_.path() / "DAYVEX.INI", ini);
    Settings settings = board_.ReadSettings();
    return PreviewDate(board_files_, settings, table_, 2026, month, day);
  }

  ScopedTempDir dir_;
  PosixFileSystem files_;
  PosixFileSystem board_files_{FileSystemSettings{{}, false, dir_.path()}};
  BoardFiles board_{files_, dir_.path().string()};
  std::vector<HolidayRecord> table_;
};

TEST_F(PreviewTest, HolidayScreensGoToTheDisplayFiles) {
  WriteFile(dir_.path() / "DISPLAY" / "bullet.ans", "old");
  PreviewResult r = Run(Ini("2"), 12, 25);
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(
      "Preview of 2026-12-25 (Friday); nothing is changed.\n"
      "Board profile: BBS=pcboard (@CLS@ replaces the first line; SAUCE "
      "stripped; lines end in CR LF; an empty ASCII twin)\n"
      "Holidays on this date: Xmas (XMAS.ANS)\n"
      "Target 1 BULLET: Xmas (XMAS.ANS)\n"
      "Target 2 NEWS: no screen today, no display file\n"
      "The run would:\n"
      "  DEL DISPLAY\\BULLET.ANS\n"
      "  COPY SCREENS\\XMAS.ANS     DISPLAY\\BULLET.ANS\n"
      "  create the empty DISPLAY\\BULLET.ASC\n"
      "  first line of DISPLAY\\BULLET.ANS becomes @CLS@\n"
      "Callers would see:\n"
      "  BULLET: ANSI callers at 80 columns see DISPLAY/bullet.ans\n"
      "  BULLET: callers without ANSI at 80 columns see DISPLAY/bullet.asc "
      "(empty)\n"
      "  NEWS: ANSI callers at 80 columns see nothing\n"
      "  NEWS: callers without ANSI at 80 columns see nothing\n",
      r.text);
}

TEST_F(PreviewTest, RotationIsShownButNotSaved) {
  const std::string ini = Ini("2");
  PreviewResult r = Run(ini, 3, 3);
  EXPECT_THAT(r.text, HasSubstr("LAST= 0 now, the run would save LAST= 3"));
  EXPECT_THAT(r.text, HasSubstr("Target 1 BULLET: Pool 1 (POOL1.ANS)\n"));
  EXPECT_THAT(r.text, HasSubstr("Target 2 NEWS: Pool 2 (POOL2.ASC)\n"));
  EXPECT_THAT(r.text,
              HasSubstr("  COPY SCREENS\\POOL2.ASC    DISPLAY\\NEWS.ASC\n"
                        "  first line of DISPLAY\\BULLET.ANS becomes @CLS@\n"
                        "  first line of DISPLAY\\NEWS.ASC becomes "
                        "@0F@@CLS@@0F@\n"));
  EXPECT_EQ(ini, ReadFile(dir_.path() / "DAYVEX.INI"));
}

TEST_F(PreviewTest, RandomModeNamesThePossibleScreens) {
  PreviewResult r = Run(Ini("1"), 3, 3);
  EXPECT_THAT(r.text, HasSubstr("Target 1 BULLET: one of the 3 default "
                                "screens: DEF.ANS POOL1.ANS POOL2.ASC\n"));
  EXPECT_EQ(0, r.status);
}

TEST_F(PreviewTest, PredictsTheErrorThatWouldStopTheRun) {
  WriteFile(dir_.path() / "SCREENS" / "GONE.ANS", "");
  PreviewResult r = Run(Ini("2"), 7, 4);
  EXPECT_EQ(1, r.status);
  EXPECT_THAT(r.text, HasSubstr("Switched off, not installed: Off (OFF.ANS)"));
  EXPECT_THAT(r.text, HasSubstr("dayvex would stop with error 253: Your "
                                "source file GONE.ANS     does not exist.\n"));
  // Looking at the empty screen file did not delete it, as the probe would.
  EXPECT_TRUE(std::filesystem::exists(dir_.path() / "SCREENS" / "GONE.ANS"));

  r = Run(Ini("7"), 3, 3);
  EXPECT_EQ(1, r.status);
  EXPECT_THAT(r.text, HasSubstr("dayvex would stop with error 250: SEQUENCE "
                                "must be 0, 1 or 2.\n"));

  r = Run(Ini("2", "SCREENS.ZIP"), 12, 25);
  EXPECT_EQ(1, r.status);
  EXPECT_THAT(r.text, HasSubstr("dayvex would stop with error 248: Archive "
                                "file does not exist.  Aborted!\n"));

  // The board check comes first in random mode too, with the run's message
  // line and its reason below it.
  std::string unsafe = Ini("1");
  unsafe.replace(unsafe.find("TARGETPATH=DISPLAY"), 18, "TARGETPATH=SCREENS");
  unsafe.replace(unsafe.find("TARGETFILE1=BULLET"), 18, "TARGETFILE1=POOL1.");
  r = Run(unsafe, 3, 3);
  EXPECT_EQ(1, r.status);
  EXPECT_THAT(r.text,
              HasSubstr("dayvex would stop with error 245: The display "
                        "file SCREENS\\POOL1.ANS is not allowed.\n"
                        "  dayvex: " +
                        dir_.path().string() +
                        "/SCREENS/POOL1.ANS: it is the screen POOL1.ANS "
                        "(change TARGETPATH=, TARGETFILE1= to TARGETFILE3=, "
                        "ANSI= or ASCII= in DAYVEX.INI)\n"));
  EXPECT_THAT(r.text, Not(HasSubstr("If ")));
}

TEST_F(PreviewTest, ScreensComeFromTheArchive) {
  std::filesystem::remove(dir_.path() / "SCREENS" / "XMAS.ANS");
  auto zip = zip::testing::BuildZip(
      {zip::testing::StoredEntry("xmas.ans", "\x1b[2J\r\nho ho\r\n")});
  WriteFile(dir_.path() / "SCREENS" / "SCREENS.ZIP",
            std::string(zip.begin(), zip.end()));
  PreviewResult r = Run(Ini("2", "SCREENS.ZIP"), 12, 25);
  EXPECT_EQ(0, r.status);
  EXPECT_THAT(r.text,
              HasSubstr("  PKUNZIP -en SCREENS\\SCREENS.ZIP XMAS.ANS     "
                        "SCREENS\\ (into memory)\n"
                        "  COPY SCREENS\\XMAS.ANS     DISPLAY\\BULLET.ANS\n"));
  BoardReader reader(board_.ReadSettings(), board_files_);
  ScreenVerdict gone = reader.Judge("GONE.ANS");
  EXPECT_EQ(ScreenVerdict::Place::kNowhere, gone.place);
  EXPECT_THAT(gone.why, HasSubstr("GONE.ANS"));
}

TEST_F(PreviewTest, BoardNamesAreCaseBlind) {
  WriteFile(dir_.path() / "DAYVEX.INI", Ini("0"));
  WriteFile(dir_.path() / "SCREENS" / "lower.ans", "x");
  Settings s = board_.ReadSettings();
  BoardReader reader(s, board_files_);
  EXPECT_EQ(ScreenVerdict::Place::kSource, reader.Judge("LOWER.ANS   ").place);
  EXPECT_EQ(Variant::kAnsi, VariantOf("lower.ans   ", s));
  EXPECT_EQ(Variant::kNone, VariantOf("LOWER.AN", s));
  WriteFile(dir_.path() / "DAYVEX.DAT", "");
  EXPECT_THROW(board_.ReadDatabase(), Error);
  EXPECT_TRUE(std::filesystem::exists(dir_.path() / "DAYVEX.DAT"));
}

}  // namespace
}  // namespace dayvex
