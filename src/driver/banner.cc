// The console banner.
#include "driver/banner.h"

#include <string>

namespace dayvex {
namespace {

constexpr int kScreenWidth = 80;
constexpr int kSweepSteps = 8;
constexpr int kClockTickMs = 55;  // one tick of the PC clock, 1/18.2 s

// A frame row: a blank, the left character, 76 fill characters, the right
// character and a blank (CP437 box characters).
std::string FrameRow(char left, char fill, char right) {
  std::string row(kScreenWidth, fill);
  row.front() = ' ';
  row[1] = left;
  row[kScreenWidth - 2] = right;
  row.back() = ' ';
  return row;
}

}  // namespace

void ShowBanner(Console& console, Speaker& speaker, const Today& today) {
  const std::string rows[3] = {
      FrameRow('\xDA', '\xC4', '\xBF'),
      FrameRow('\xB3', ' ', '\xB3'),
      FrameRow('\xC0', '\xC4', '\xD9'),
  };
  const std::string title = kProgramTitle;
  const std::string version = std::string("  Version ") + kVersion;

  if (!console.is_smart()) {
    // Plain rows for a log: the title written into the frame's middle row.
    std::string middle = rows[1];
    middle.replace(4, title.size() + version.size(), title + version);
    const std::string* const lines[] = {&rows[0], &middle, &rows[2]};
    for (const std::string* row : lines) {
      console.Print(*row);
      console.NewLine();
    }
  } else {
    console.SetColor(Color::kBlue, Color::kLightGrey);
    for (int i = 0; i < 3; ++i) {
      console.MoveTo(i + 1, 1);
      console.Print(rows[i]);
      console.NewLine();
    }
    console.SetColor(Color::kLightBlue, Color::kLightGrey);
    console.MoveTo(2, 5);
    console.Print(title);
    console.SetColor(Color::kLightCyan, Color::kLightGrey);
    console.Print(version);
  }

  console.SetColor(Color::kYellow, Color::kBlack);
  for (int k = 1; k <= kSweepSteps; ++k) speaker.Tone(k * 100, kClockTickMs);

  if (console.is_smart()) {
    console.MoveTo(5, 5);
  } else {
    console.NewLine();
    console.Print("    ");
  }
  console.Print("Today is...  ");
  console.SetColor(Color::kWhite, Color::kBlack);
  console.Print(today.name);
  console.Print(", ");
  console.PrintNumber(today.month);
  console.Print("/");
  console.PrintNumber(today.day);
  console.Print("/");
  console.PrintNumber(today.year);
  console.NewLine();
  console.SetColor(Color::kWhite, Color::kBlack);
  if (console.is_smart()) {
    console.MoveTo(7, 1);
  } else {
    console.NewLine();
  }
}

}  // namespace dayvex
