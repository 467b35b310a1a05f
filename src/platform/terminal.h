// The console: an 80-column colour text screen with the PC's 16 colours,
// cursor positioning, a key wait and line input.
#ifndef DAYVEX_PLATFORM_TERMINAL_H_
#define DAYVEX_PLATFORM_TERMINAL_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/zone_writer.h"

namespace dayvex {

/// The 16 colours of the PC text screen, by their text-mode numbers.
enum class Color : uint8_t {
  kBlack = 0,
  kBlue = 1,
  kGreen = 2,
  kCyan = 3,
  kRed = 4,
  kMagenta = 5,
  kBrown = 6,
  kLightGrey = 7,
  kDarkGrey = 8,
  kLightBlue = 9,
  kLightGreen = 10,
  kLightCyan = 11,
  kLightRed = 12,
  kLightMagenta = 13,
  kYellow = 14,
  kWhite = 15,
};

/// Thrown when the operator interrupts the run with Ctrl-C at a key wait.
class Interrupted : public std::runtime_error {
 public:
  Interrupted() : std::runtime_error("interrupted") {}
};

class Console : public ZoneWriter {
 public:
  /// Foreground and background for the text printed from now on.
  virtual void SetColor(Color foreground, Color background) = 0;
  /// Clears the screen and puts the cursor at row 1, column 1.
  virtual void ClearScreen() = 0;
  /// Moves the cursor; rows and columns count from 1.
  virtual void MoveTo(int row, int column) = 0;
  /// Moves the cursor up one line, keeping its column.
  virtual void CursorUp() = 0;
  /// Waits for one key and consumes it (an extended key counts as one).
  /// Throws Interrupted on Ctrl-C.
  virtual void WaitForKey() = 0;
  /// Reads one line typed by the operator, without its line end; the cursor
  /// is at column 1 of the next line afterwards. nullopt at the end of input.
  virtual std::optional<std::string> ReadLine() = 0;
  /// True when the output is a terminal that understands cursor movement and
  /// colours; false for a pipe, a file or TERM=dumb.
  virtual bool is_smart() const = 0;
  /// True when the console can wait for a key (its input is a terminal).
  virtual bool can_wait_for_key() const = 0;
  /// Puts colours, cursor and modes back as they were found and sends what
  /// is buffered. Safe to call more than once.
  virtual void Restore() {}
  /// Sends what is buffered. Output into a pipe or a file is buffered until
  /// the console waits for input, is restored, or this is called (before
  /// anything else writes to the same place, such as standard error).
  virtual void Flush() {}
  /// The errno of the first write to the output that failed (a full disk, a
  /// closed pipe), 0 when none did. Output after a failure is dropped.
  virtual int write_error() const { return 0; }
};

/// How the terminal console behaves, decided once at start-up.
struct TerminalMode {
  bool smart = false;  // cursor movement and screen control
  bool color = false;  // colour escapes
  bool utf8 = false;   // CP437 shown as UTF-8
};

/// The decision, as a pure function so that its precedence is one table test:
/// smart when the output is a terminal and TERM is set and not "dumb"; colour
/// when smart and NO_COLOR is unset or empty; UTF-8 when the locale's
/// character set is UTF-8.
TerminalMode DecideTerminalMode(bool output_is_tty, const char* term,
                                const char* no_color, bool locale_is_utf8);

/// The console on standard input and output. On a terminal, every signal
/// that ends the process puts its modes and colours back first.
std::unique_ptr<Console> MakeTerminalConsole();

/// True when the locale's character set (LC_CTYPE, from the environment) is
/// UTF-8.
bool LocaleIsUtf8();

/// The rule LocaleIsUtf8 applies to the environment, without loading the
/// locale (which would cost a run more than its own work): the locale that
/// sets LC_CTYPE is the first non-empty of LC_ALL, LC_CTYPE and LANG, and its
/// character set is the name's part after the dot (up to a modifier "@"),
/// UTF-8 when it reads "UTF-8" or "utf8" in any case, with or without the
/// hyphen. No name, "C" and "POSIX" are not UTF-8.
bool LocaleNameIsUtf8(const char* lc_all, const char* lc_ctype,
                      const char* lang);

/// CP437 bytes as the console shows them. In a UTF-8 locale each byte is its
/// CP437 character in UTF-8 (control bytes too: ESC shows as the arrow, never
/// as an escape). Outside one only printable ASCII goes out: control bytes
/// (0-31, 127) become "?", and the high characters their nearest ASCII
/// (box drawing as "+", "-" and "|", the check mark as "v", letters without
/// their accents), one byte for one, so that columns stay where they were.
std::string ConsoleText(std::string_view cp437, bool utf8);

/// Journal priorities (syslog levels) for lines on standard error.
inline constexpr int kJournalError = 3;
inline constexpr int kJournalWarning = 4;

/// True when standard error is a stream of the systemd journal: the
/// environment's JOURNAL_STREAM ("device:inode") names standard error's file.
bool StandardErrorIsJournal();

/// `lines` (each ending in a line feed) for standard error: each line gets
/// the journal's "<priority>" prefix when `journal` is true, else they are
/// unchanged.
std::string WithJournalPriority(std::string_view lines, int priority,
                                bool journal);

/// Writes `lines` (each ending in a line feed) to standard error, with the
/// journal's priority when standard error is the journal.
void PrintToStandardError(std::string_view lines, int priority);

/// Lines of CP437 text as the console would show them, for standard error:
/// ConsoleText for the locale, and the journal's priority when standard
/// error is the journal.
std::string ForStandardError(std::string_view cp437_lines, int priority);

/// The escape sequence that sets a PC colour pair on an ANSI terminal.
std::string ColorEscape(Color foreground, Color background);

}  // namespace dayvex

#endif  // DAYVEX_PLATFORM_TERMINAL_H_
