// Tests of the banner: the tone sweep and its place between the title and
// the date line, and the plain rows on a console that is not a terminal.
#include "driver/banner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/test_support.h"

namespace dayvex {
namespace {

using testing::FakeConsole;

// Records each tone with what the console showed when it sounded.
class RecordingSpeaker : public Speaker {
 public:
  struct Tone {
    int hertz;
    int milliseconds;
    Color foreground;
    std::string text_so_far;
  };
  explicit RecordingSpeaker(const FakeConsole& console) : console_(console) {}
  void Tone(int hertz, int milliseconds) override {
    tones.push_back(
        {hertz, milliseconds, console_.foreground(), console_.PlainText()});
  }
  std::vector<struct Tone> tones;

 private:
  const FakeConsole& console_;
};

TEST(BannerTest, RisingSweepAfterTheTitleBeforeTheDate) {
  FakeConsole console;
  RecordingSpeaker speaker(console);
  ShowBanner(console, speaker, MakeToday(2026, 12, 22));
  ASSERT_EQ(8u, speaker.tones.size());
  for (int k = 1; k <= 8; ++k) {
    const auto& tone = speaker.tones[static_cast<std::size_t>(k - 1)];
    EXPECT_EQ(k * 100, tone.hertz);
    EXPECT_EQ(55, tone.milliseconds) << "one tick of the PC clock";
    EXPECT_EQ(Color::kYellow, tone.foreground);
    EXPECT_TRUE(
        tone.text_so_far.ends_with(std::string("DAYVEX  Version ") + kVersion))
        << tone.text_so_far;
  }
  EXPECT_NE(std::string::npos, console.PlainText().find(
                                   "Today is...  Tuesday,  12 / 22 / 2026 \n"));
}

TEST(BannerTest, PlainRowsWhenTheConsoleIsNotATerminal) {
  FakeConsole console(/*smart=*/false);
  RecordingSpeaker speaker(console);
  ShowBanner(console, speaker, MakeToday(2027, 7, 4));
  const std::string rule(76, '\xC4');
  const std::string expected =
      " \xDA" + rule + "\xBF \n" + " \xB3  DAYVEX  Version " + kVersion +
      std::string(55, ' ') + "\xB3 \n" + " \xC0" + rule + "\xD9 \n" +
      "\n"
      "    Today is...  Sunday,  7 / 4 / 2027 \n"
      "\n";
  // Text() holds the control markers too: there are none.
  EXPECT_EQ(expected, console.Text());
  EXPECT_EQ(8u, speaker.tones.size()) << "the speaker decides about sound";
}

}  // namespace
}  // namespace dayvex
