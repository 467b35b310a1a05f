// The files of the starter board.
#include "dbtool/starter_board.h"

#include <array>

namespace dayvex {
namespace {

// Builds the contents of a new board in memory: the INI text, the database text, the sample
// screens and the printed next steps. Each public function returns its text and leaves writing or
// printing to the caller; they share no state and can be called in any order. The board package
// decides the profile lines, the guide section that is named and whether a screen starts with a
// line of its own that clears. The INI and the screens end their lines with CR LF, the database
// text and the next steps with a plain line feed. The screen names in the database text and in the
// list of screens are kept by hand and must agree.
constexpr const char* kCrLf = "\r\n";

// The name of the package's section in the sysop guide.
std::string_view GuideSection(BoardPackage package) {
  switch (package) {
    case BoardPackage::kPcboard:
      return "PCBoard";
    case BoardPackage::kSynchronet:
      return "Synchronet";
    case BoardPackage::kMystic:
      return "Mystic";
    case BoardPackage::kEnigma:
      // The two escaped bytes are the UTF-8 form of the one-half sign, unlike the CP437 bytes of
      // the screens below.
      return "ENiGMA\xC2\xBD";
    case BoardPackage::kWwiv:
      return "WWIV";
    case BoardPackage::kTalisman:
      return "Talisman";
    // Leaves the switch for the general heading at the end. With no default label, a compiler can
    // still warn when a new package has no case here.
    case BoardPackage::kNone:
      break;
  }
  return "Any other package";
}

// Returns exactly `width` bytes, which are also columns because the screen texts use one byte a
// character. An odd blank goes to the right: "Valentine's Day" (15) in 32 columns gets 8 blanks
// before it and 9 after.
std::string Centered(std::string_view text, std::size_t width) {
  // The min keeps the unsigned subtraction from wrapping round when the text is longer than the
  // width; such a text gets no blanks in front.
  std::string out((width - std::min(width, text.size())) / 2, ' ');
  out += text;
  // This fills the right side and also cuts a text that is too long, so the right edge of the
  // frame stays in its column.
  out.resize(width, ' ');
  return out;
}

// A framed box of 40 columns in CP437 line characters: a title between
// shades and two lines of text, in one colour (30 + n: 1 red .. 6 cyan).
// With `clear_line`, a first line of its own clears the screen, as art
// drawn for PCBoard usually does (that line is the one its installation
// replaces); for the other packages the clear code goes in front of the
// art, so the box itself is the first row.
std::string BoxScreen(bool clear_line, int color, std::string_view title,
                      std::string_view line1, std::string_view line2) {
  // Both codes name the same colour: with color 6 they end in 1;36 and 0;36. The leading 0 of the
  // second one resets the bold that the first one set.
  const std::string bright = "\x1b[1;" + std::to_string(30 + color) + "m";
  const std::string dim = "\x1b[0;" + std::to_string(30 + color) + "m";
  // 38 characters and the two corners make the 40 columns.
  const std::string rule(38, '\xCD');
  // Without the clear line there is only a colour reset and no line end, so the top border follows
  // in the same row.
  std::string art = clear_line ? std::string("\x1b[0m\x1b[2J\x1b[H") + kCrLf
                               : std::string("\x1b[0m");
  art += bright + "\xC9" + rule + "\xBB" + kCrLf;
  // The row adds up to 40 columns: 1 border, 3 shades, 32 for the title, 3 shades, 1 border. The
  // colour codes take no column, so only the visible parts count when one of these widths changes.
  art += bright + "\xBA" + dim + "\xB0\xB1\xB2\x1b[1;37m" +
         Centered(title, 32) + dim + "\xB2\xB1\xB0" + bright + "\xBA" + kCrLf;
  art += bright + "\xBA" + std::string(38, ' ') + "\xBA" + kCrLf;
  for (std::string_view line : {line1, line2}) {
    art += bright + "\xBA\x1b[0;37m" + Centered(line, 38) + bright + "\xBA" +
           kCrLf;
  }
  // The closing reset keeps the box's colour from running on into whatever is shown after it.
  art += bright + "\xC8" + rule + "\xBC\x1b[0m" + kCrLf;
  return art;
}

// Text lines with CR LF line ends, as DOS wrote DAYVEX.INI.
template <std::size_t N>
std::string DosLines(const std::array<const char*, N>& lines) {
  std::string text;
  // Each entry gets a line end, the last one too, so blocks made here can be joined without
  // running two lines together.
  for (const char* line : lines) text += std::string(line) + kCrLf;
  return text;
}

// The 13 lines dayvex reads.
std::string FirstLines() {
  return DosLines(std::array<const char*, 13>{
      "SOURCEPATH=SCREENS",
      "TARGETPATH=DISPLAY",
      "TARGETFILE1=WELCOME",
      "TARGETFILE2=",
      "TARGETFILE3=",
      "ARCHIVE=",
      "ANSI=.ANS",
      "ASCII=.ASC",
      "SEQUENCE=2",
      "LAST=0",
      "; DAYVEX.INI, made by dayvex-db init. dayvex reads lines 1 to 13;",
      "; what each of them is, and the board package, come after line 13.",
      ";",
  });
}

// BBS= and the package's profile keys, commented out with the values the
// package uses. They come right after line 13: dayvex reads the profile
// from every line after it.
std::string ProfileLines(BoardPackage package) {
  // The values come from the profile itself and not from a second list, so a changed default shows
  // up in new INI files without an edit here.
  const BoardProfile profile = DefaultProfile(package);
  const std::string name(PackageName(package));
  std::string text = DosLines(std::array<const char*, 2>{
      "; The board package that shows the display files, and its keys (see",
      "; dayvex.ini(5); every line after the 13th is read for them):",
  });
  // This is the one active line of the block; the lines around it start with ";".
  text += "BBS=" + name + kCrLf;
  text += "; What BBS=" + name +
          " does; remove the \";\" of a line to change that part:" + kCrLf;
  for (const std::string& line : ProfileKeyLines(profile)) {
    // The ";" stands directly before the key, with no blank, so deleting that one character leaves
    // a valid key line.
    text += ";" + line + kCrLf;
  }
  return text;
}

// What each of the 13 lines is.
std::string FirstLinesComment() {
  return DosLines(std::array<const char*, 19>{
      ";",
      "; Lines 1 to 13, in any order, a key at the very start of its line:",
      ";  SOURCEPATH=   the folder of the screen files: SCREENS, beside this",
      ";                file (a relative path starts in this folder)",
      ";  TARGETPATH=   the folder the board shows its display files from;",
      ";                DISPLAY here until you point it at your board's",
      ";  TARGETFILE1=  the display file that gets the day's screen, without",
      ";                extension: WELCOME.ANS and WELCOME.ASC",
      ";  TARGETFILE2=, TARGETFILE3=  two more display files (empty: none)",
      ";  ARCHIVE=      a ZIP file in SOURCEPATH that holds the screens",
      ";                (empty: the screens are files in SOURCEPATH)",
      ";  ANSI=, ASCII= the extensions of colour and plain screens and of",
      ";                the display files",
      ";  SEQUENCE=     days without a holiday: 0 the database's first",
      ";                record, 1 a random default screen, 2 the default",
      ";                screens in turn",
      ";  LAST=         where the turn stands; dayvex rewrites this line",
      ";  the lines with \";\" are comments: the 13 lines must all be there,",
      ";  and an unused key takes a line with \";\".",
  });
}

// A path as one word of a shell command line.
std::string ShellQuoted(const std::string& path) {
  // A path without any of these characters comes back as it is, which keeps the usual commands
  // easy to read.
  if (path.find_first_of(" \t'\"\\$`;&|<>()*?[]#~%") == std::string::npos) {
    return path;
  }
  std::string q = "'";
  // Inside single quotes the shell takes everything literally except the quote itself, so each one
  // closes the word, adds an escaped quote and opens it again: bob's becomes 'bob'\''s'.
  for (char c : path) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Step 4: the cron line, and a systemd service and timer for the board.
std::string ScheduleStep(const std::string& board, const std::string& bin_dir,
                         const std::string& doc_dir) {
  // cron ends a command at an unescaped "%".
  std::string dir;
  // The path is quoted for the shell first and then escaped for cron: /srv/50% becomes '/srv/50%'
  // and then '/srv/50\%'. Only the cron line uses this form.
  for (char c : ShellQuoted(board)) {
    if (c == '%') dir += '\\';
    dir += c;
  }
  // Both schedules run at 00:01: "1 0" in the crontab is minute 1 of hour 0, and OnCalendar says
  // the same. Persistent=true makes systemd catch up on a run missed while the machine was off. In
  // the log's name the quoted folder and the bare "/dayvex.log" after it join into one shell word.
  std::string t;
  t += "  4. Run dayvex every night, as the user that owns the board's files.\n"
       "     With cron (crontab -e):\n"
       "       1 0 * * * cd " +
       dir + " && TERM=dumb " + bin_dir + "/dayvex >>" + dir +
       "/dayvex.log 2>&1\n"
       "     Or with a systemd timer: these two files in /etc/systemd/system\n"
       "     (" +
       doc_dir +
       "/examples/dayvex.service is the same\n"
       "     service locked down), then\n"
       "       systemctl daemon-reload && systemctl enable --now dayvex.timer\n"
       "     dayvex.service:\n"
       "       [Unit]\n"
       "       Description=Install the day's holiday screens on the bulletin "
       "board\n"
       "       [Service]\n"
       "       Type=oneshot\n"
       "       # the user that owns the board's files\n"
       "       User=bbs\n"
       "       WorkingDirectory=" +
       board +
       "\n"
       "       Environment=TERM=dumb\n"
       "       ExecStart=" +
       bin_dir +
       "/dayvex\n"
       "     dayvex.timer:\n"
       "       [Unit]\n"
       "       Description=Install the day's holiday screens just after "
       "midnight\n"
       "       [Timer]\n"
       "       OnCalendar=*-*-* 00:01\n"
       "       Persistent=true\n"
       "       [Install]\n"
       "       WantedBy=timers.target\n";
  return t;
}

}  // namespace

std::string StarterIni(BoardPackage package) {
  // The order counts: the 13 lines are found by position and must come first, and the profile
  // lines may only stand after them.
  return FirstLines() + ProfileLines(package) + FirstLinesComment();
}

// Ten records with tabs between the fields; trailing fields that are 0 are left out. Thanksgiving
// is type 2, month 11, day 7, param1 4: weekdays count from Friday as 1, so 7 is Thursday, and 4
// picks the fourth. Christmas Eve is 25 December with param1 -1, which gives the 24th. A screen
// named here needs an entry in StarterScreens, even when its record is switched off.
std::string StarterDatabaseText() {
  return "# DAYVEX.TXT: this board's holiday database as text. dayvex reads\n"
         "# only DAYVEX.DAT: after an edit, make it again with\n"
         "#     dayvex-db import DAYVEX.TXT DAYVEX.DAT\n"
         "#\n"
         "# One record a line: name (30 bytes at most) and screen file (12),\n"
         "# in double quotes or as one word; off (0 on, 1 switched off); rule\n"
         "# type; month; day; param1; param2. Missing words at the end are 0.\n"
         "#   1 fixed date: month, day; param1 = days added (may be negative)\n"
         "#   2 weekday of a month: month; day = weekday (1 Friday, 2 "
         "Saturday,\n"
         "#     3 Sunday, 4 Monday, 5 Tuesday, 6 Wednesday, 7 Thursday);\n"
         "#     param1 = 1st to 4th, or 5 for the last; param2 = days added\n"
         "#   3 movable feasts (Easter and the like): see dayvex-db(1)\n"
         "#   4 default screen, for days without a holiday\n"
         "#\n"
         "# name\tscreenFile\toff\truleType\tmonth\tday\tparam1\tparam2\n"
         "\n"
         "# The default screens, shown in turn on days without a holiday\n"
         "# (SEQUENCE=2). Record 1's month \"*\" is the number of records.\n"
         "\"Welcome to the board\"\tWELCOME1.ANS\t0\t4\t*\n"
         "\"Welcome back\"\tWELCOME2.ANS\t0\t4\n"
         "\n"
         "# Holidays.\n"
         "\"New Year's Day\"\tNEWYEAR.ANS\t0\t1\t1\t1\n"
         "\"Valentine's Day\"\tHEARTS.ANS\t0\t1\t2\t14\n"
         "\"Halloween\"\tPUMPKIN.ANS\t0\t1\t10\t31\n"
         "# The fourth Thursday of November.\n"
         "\"Thanksgiving\"\tTURKEY.ANS\t0\t2\t11\t7\t4\n"
         "# Christmas Day less one day.\n"
         "\"Christmas Eve\"\tXMAS.ANS\t0\t1\t12\t25\t-1\n"
         "\"Christmas Day\"\tXMAS.ANS\t0\t1\t12\t25\n"
         "\"New Year's Eve\"\tNEWYEAR.ANS\t0\t1\t12\t31\n"
         "\n"
         "# Your own day: put in the date and set off to 0.\n"
         "\"Sysop's birthday\"\tHOLIDAY.ANS\t1\t1\t6\t1\n";
}

std::vector<StarterFile> StarterScreens(BoardPackage package) {
  const std::string dir = std::string(kStarterScreens) + "/";
  // Asks the profile and not the package's name. Where the first line gets replaced, the art needs
  // a line it can lose, or the top border would go.
  const bool clear_line =
      DefaultProfile(package).first_line == FirstLineMode::kReplace;
  const auto box = [clear_line](int color, std::string_view title,
                                std::string_view line1,
                                std::string_view line2) {
    return BoxScreen(clear_line, color, title, line1, line2);
  };
  // Eight files serve the ten records, because NEWYEAR.ANS and XMAS.ANS are each used by two of
  // them.
  return {
      {dir + "WELCOME1.ANS",
       box(6, "Welcome!", "Welcome to the board.", "Have a look around.")},
      {dir + "WELCOME2.ANS", box(2, "Welcome back", "Good to see you.",
                                 "Leave the sysop a message.")},
      {dir + "NEWYEAR.ANS",
       box(3, "Happy New Year", "All the best", "for the year to come.")},
      {dir + "HEARTS.ANS", box(5, "Valentine's Day", "Love is in the air.",
                               "Send someone a message.")},
      {dir + "PUMPKIN.ANS",
       box(3, "Happy Halloween", "Trick or treat!", "Mind the ghosts.")},
      {dir + "TURKEY.ANS",
       box(3, "Happy Thanksgiving", "Thanks for calling", "this board.")},
      {dir + "XMAS.ANS",
       box(1, "Merry Christmas", "* Season's greetings *", "from the sysop.")},
      {dir + "HOLIDAY.ANS",
       box(4, "Happy holiday", "Today is a special day.", "Enjoy it!")},
  };
}

std::string StarterNextSteps(const std::string& board, BoardPackage package,
                             const std::string& bin_dir,
                             const std::string& doc_dir) {
  // The quoted form is for the cd command of step 2.
  const std::string dir = ShellQuoted(board);
  const std::string name(PackageName(package));
  std::string t;
  t += "Next steps:\n";
  t += "  1. Point TARGETPATH= in DAYVEX.INI at the folder your board shows "
       "its\n"
       "     display files from, and TARGETFILE1= at the display file to\n"
       "     change. For BBS=" +
       name + ", see \"" + std::string(GuideSection(package)) +
       "\" under \"Board packages\" in\n"
       "     the sysop guide, " +
       doc_dir + "/sysop-guide.md.\n";
  t += "  2. Check the board:\n"
       "       cd " +
       dir + " && dayvex-db check\n";
  t += "  3. See what a day would install, without changing anything:\n"
       "       dayvex-db preview 2027-12-25\n"
       "       dayvex --dry-run\n";
  // Takes the plain `board`, not `dir`: ScheduleStep does its own quoting, and a path quoted here
  // already would be quoted twice.
  t += ScheduleStep(board, bin_dir, doc_dir);
  return t;
}

}  // namespace dayvex
