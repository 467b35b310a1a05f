// `dayvex-db calendar`: the year's screens as a grid on the terminal, or as
// one self-contained HTML page with pictures of the screens.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "dbtool/board.h"
#include "dbtool/calendar.h"
#include "dbtool/calendar_screens.h"
#include "dbtool/command_io.h"
#include "dbtool/commands.h"
#include "dbtool/html_page.h"
#include "dbtool/page_guard.h"
#include "platform/clock.h"
#include "platform/host.h"
#include "platform/terminal.h"

namespace dayvex {
namespace {

// What the command line asks for, before the board has been read. `target` counts from 1 as typed;
// Run puts the zero-based index into options.target only once it knows how many targets the board
// has.
struct CalendarRequest {
  int year = 0;
  int target = 1;
  std::string board_dir;
  // Without a value the grid goes to the terminal; with one, a page goes to that name, which may
  // also stand for standard output.
  std::optional<std::string> html;
  CalendarOptions options;
};

// Checks what can be judged without the board, so a wrong argument count or an empty page name is
// refused before Run opens any of its files.
CalendarRequest ReadRequest(const CommandLine& line) {
  if (line.args.empty() || line.args.size() > 2) {
    throw UsageError{"calendar: wrong number of arguments"};
  }
  CalendarRequest r;
  r.year = ParseNumber(line.args[0], 1, 9999, "YEAR");
  r.board_dir = line.Board(1);
  if (auto target = line.Value("target")) {
    // kMaxTargets is only the general limit. Whether this board has that many target names is
    // checked in Run, after its settings are read.
    r.target = ParseNumber(*target, 1, kMaxTargets, "--target");
  }
  r.html = line.Value("html");
  // An empty name still counts as a value, so without this test Run would choose the page and try
  // to write it to a file with no name.
  if (r.html && r.html->empty()) {
    throw UsageError{"--html needs a file name"};
  }
  r.options.monday_first = line.Has("monday");
  return r;
}

// `options` is a copy, so fitting the width to the terminal does not change the caller's request.
void PrintGrid(const CalendarPlan& plan, CalendarOptions options) {
  // Zero columns leaves the width already in `options` as it is.
  if (const std::size_t columns = TerminalColumns()) options.width = columns;
  std::unique_ptr<Console> console = MakeTerminalConsole();
  for (const StyledLine& line : FormatCalendar(plan, options)) {
    for (const StyledText& piece : line) {
      // Uncolored pieces set no color themselves, so each colored piece must go back to light grey
      // on black after printing, or its color would run into the text that follows.
      if (piece.colored) console->SetColor(piece.color, Color::kBlack);
      console->Print(piece.text);
      if (piece.colored) console->SetColor(Color::kLightGrey, Color::kBlack);
    }
    console->NewLine();
  }
  // Comes before the error test, because the throw below would otherwise skip it and leave the
  // terminal unrestored.
  console->Restore();
  if (int err = console->write_error()) {
    throw InputError{"standard output: " + std::string(std::strerror(err))};
  }
}

// Threads that draw the page's screens at most: each holds a screen and
// its picture being made (a few MB, some tens for the tallest screen), so
// a machine with very many processors does not multiply that without end.
constexpr unsigned kMaxDrawThreads = 16;

// The page's screens are drawn on every processor the run may use (up to
// kMaxDrawThreads); on a terminal a line on standard error counts them, a
// pipe gets nothing.
DrawOptions PageDrawOptions() {
  DrawOptions options;
  // With 4 usable processors this gives 4 jobs, with 64 it gives 16.
  options.jobs = std::min(UsableProcessors(), kMaxDrawThreads);
  if (StandardErrorIsTerminal()) {
    // The carriage return makes each count overwrite the one before; only the last, when done
    // equals total, ends the line so that later output starts on a fresh one.
    options.progress = [](std::size_t done, std::size_t total) {
      std::fprintf(stderr, "\rDrawing the screens: %zu of %zu", done, total);
      if (done == total) std::fputc('\n', stderr);
      std::fflush(stderr);
    };
  }
  return options;
}

// Draws the plan's screens first, then builds the whole page in memory and writes it last, so a
// failure while drawing or formatting throws before the output is touched.
void WritePage(FileSystem& files, BoardFiles& board, const Settings& settings,
               const CalendarPlan& plan, const CalendarOptions& options,
               const std::string& html, int year) {
  ScreenPictures pictures(files, board, settings);
  pictures.DrawAll(PlanScreens(plan), PageDrawOptions());
  // The lambda's `const auto&` return type passes on a reference; with a plain deduced type every
  // picture asked for would be copied. `pictures` must outlive this call.
  const std::string page = WithPageMarker(CalendarHtml(
      plan, options, [&](const ScreenEntry& e) -> const auto& {
        return pictures.Picture(e);
      }));
  WriteOutput(files, html, Bytes(page));
  // This message goes to standard output, where it would end up inside the HTML if the page were
  // written there too.
  if (!IsStandardOutput(html)) {
    std::printf("%s: the calendar of %d, %zu bytes\n", html.c_str(), year,
                page.size());
  }
}

int Run(const CommandContext& c) {
  CalendarRequest r = ReadRequest(c.line);
  BoardFiles board(c.files, r.board_dir);
  const std::string where = Where(r.board_dir);
  const Settings settings = ReadBoardSettings(board, where);
  const std::vector<HolidayRecord> table = ReadBoardTable(board, where);
  // For example, `--target 2` gets through ReadRequest but stops here on a board with one target
  // name, before the index made below could run past the list.
  if (static_cast<std::size_t>(r.target) > settings.targets.size()) {
    throw UsageError{
        "--target " + std::to_string(r.target) + ": the board has " +
        std::to_string(settings.targets.size()) + " target name(s)"};
  }
  // `--target 1` becomes index 0.
  r.options.target = static_cast<std::size_t>(r.target - 1);
  if (r.html) {
    // Refused before the page is made: drawing the screens takes a while.
    RefusePageTarget(c.files, board, settings, table, *r.html,
                     c.line.Has("force"));
  }
  const CalendarPlan plan = PlanYear(settings, table, r.year, LocalToday());
  if (r.html) {
    WritePage(c.files, board, settings, plan, r.options, *r.html, r.year);
  } else {
    PrintGrid(plan, r.options);
  }
  return kExitOk;
}

// ReadRequest and Run look these options up by their long names, so a name changed here must
// change there too. A 0 stands for no short letter, an empty third field for an option without a
// value.
constexpr OptionEntry kOptions[] = {
    {"target", 't', "N", "the screens of target N, 1 to 3 (default 1)"},
    {"monday", 0, "", "weeks begin on Monday"},
    {"html", 0, "FILE", "write one self-contained HTML page instead"},
    {"force", 'f', "",
     "let --html replace a file that is not an earlier page (never one of "
     "the board's own files)"},
};

}  // namespace

const Command& CalendarCommand() {
  // Static because the function returns a reference to it, which must stay valid after the call.
  static constexpr Command kCommand{
      "calendar",
      "calendar YEAR [BOARD] [--target N] [--monday]\n"
      "         [--html FILE [--force]]",
      "the year's screens",
      "Draws YEAR as a grid, every day marked with the screen that target N\n"
      "gets, with the legend of the marks, and lists the days where\n"
      "holidays collide. With --html FILE it writes one self-contained page\n"
      "with pictures of the screens as installed; an existing FILE that is\n"
      "not an earlier page is refused unless --force, and the board's own\n"
      "files (DAYVEX.INI, DAYVEX.DAT and its text DAYVEX.TXT, the lock, the\n"
      "archive, screens and display files) always. BOARD (or --board DIR)\n"
      "is the board folder; without one it is the current folder. Changes\n"
      "nothing on the board.\n"
      "\n"
      "Examples:\n"
      "  dayvex-db calendar 2027 /srv/bbs/dayvex --monday\n"
      "  dayvex-db calendar 2027 --target=2 --html=/var/www/board-2027.html\n",
      kOptions,
      Run};
  return kCommand;
}

}  // namespace dayvex
