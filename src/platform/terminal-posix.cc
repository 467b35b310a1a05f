// The console on a POSIX terminal: VT escapes for colour and cursor, CP437
// shown as UTF-8 (or as ASCII outside a UTF-8 locale), raw mode for single
// keys, canonical mode for lines.
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "formats/cp437.h"
#include "platform/terminal.h"

namespace dayvex {
namespace {

// The PC colour number's place in the ANSI order: the PC has blue in bit 0
// and red in bit 2, ANSI the other way round.
constexpr std::array<int, 8> kPcToAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

// Longest answer line kept; the rest of a longer line is dropped.
constexpr std::size_t kMaxLineBytes = 4096;

// State the signal handler needs to put the terminal back. Written before the
// handler is installed and read only inside it.
struct termios g_saved_termios;
volatile sig_atomic_t g_termios_saved = 0;
volatile sig_atomic_t g_reset_colours = 0;

// The signals whose default action ends the process. Each is caught only
// when it is not ignored (nohup, a parent's SIG_IGN) and has no handler of
// its own (a sanitizer's), so that the terminal is put back before the
// process ends by it.
constexpr int kEndingSignals[] = {
    SIGHUP,    SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
    SIGFPE,    SIGUSR1,   SIGSEGV, SIGUSR2, SIGALRM, SIGTERM, SIGXCPU,
    SIGXFSZ,   SIGVTALRM, SIGPROF, SIGSYS,  SIGPOLL,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

void RestoreOnSignal(int sig) {
  int saved_errno = errno;
  if (g_termios_saved) tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_termios);
  if (g_reset_colours) {
    static const char kReset[] = "\x1b[0m\x1b[?25h\r\n";
    (void)!write(STDOUT_FILENO, kReset, sizeof kReset - 1);
  }
  errno = saved_errno;
  // The signal is blocked while its handler runs: it ends the process with
  // its default action as soon as the handler returns.
  signal(sig, SIG_DFL);
  raise(sig);
}

void CatchEndingSignals() {
  for (int sig : kEndingSignals) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) != 0) continue;
    if ((old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL) {
      continue;
    }
    struct sigaction action {};
    action.sa_handler = RestoreOnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
  }
}

// Writes all of `bytes`; the errno of a failed write, else 0.
int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// Printable ASCII, blank to tilde: CP437 shows it as itself both in UTF-8
// and in ASCII.
bool IsPlainAscii(char c) { return c >= ' ' && c <= '~'; }

// The text goes out by runs: a run of printable ASCII is copied whole, and a
// run of one other byte (a frame's line) is looked up once.
void AppendConsoleText(std::string& out, std::string_view cp437, bool utf8) {
  const char* p = cp437.data();
  const char* const end = p + cp437.size();
  while (p != end) {
    const char* run = p;
    if (IsPlainAscii(*p)) {
      while (p != end && IsPlainAscii(*p)) ++p;
      out.append(run, p);
      continue;
    }
    while (p != end && *p == *run) ++p;
    const auto count = static_cast<std::size_t>(p - run);
    const auto byte = static_cast<uint8_t>(*run);
    if (utf8) {
      const std::string_view shown = Cp437ToUtf8(byte);
      for (std::size_t k = 0; k < count; ++k) out += shown;
    } else {
      out.append(count, Cp437ToAscii(byte));
    }
  }
}

// Output to a pipe or a file goes out in blocks of this size.
constexpr std::size_t kBufferBytes = 65536;
// The buffer's first size: what an installation run prints, several times.
constexpr std::size_t kReservedBytes = 4096;

class TerminalConsole : public Console {
 public:
  TerminalConsole(TerminalMode mode, bool input_tty, bool output_tty)
      : mode_(mode), input_tty_(input_tty), output_tty_(output_tty) {
    // Room for a run's output (the banner, the progress lines), so that
    // the buffer is not grown a line at a time.
    buffer_.reserve(kReservedBytes);
    if (mode_.smart || input_tty_) {
      g_reset_colours = mode_.color ? 1 : 0;
      CatchEndingSignals();
    }
  }
  ~TerminalConsole() override { Restore(); }

  void SetColor(Color foreground, Color background) override {
    if (mode_.color) Raw(ColorEscape(foreground, background));
  }
  void ClearScreen() override {
    if (mode_.smart) Raw("\x1b[2J\x1b[H");
    set_column(1);
  }
  void MoveTo(int row, int column) override {
    if (mode_.smart) {
      Raw("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
    }
    set_column(column);
  }
  void CursorUp() override {
    if (mode_.smart) Raw("\x1b[A");
  }
  void WaitForKey() override {
    Flush();
    if (!input_tty_) {
      ReadByte();
      return;
    }
    struct termios saved;
    if (tcgetattr(STDIN_FILENO, &saved) != 0) return;
    // Raw mode lasts as long as this guard: the terminal gets its modes back
    // however the read ends.
    struct RawMode {
      explicit RawMode(const struct termios& modes) : saved(modes) {
        g_saved_termios = saved;
        g_termios_saved = 1;
        struct termios raw = saved;
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
        raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL));
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &raw);
      }
      ~RawMode() {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        g_termios_saved = 0;
      }
      RawMode(const RawMode&) = delete;
      RawMode& operator=(const RawMode&) = delete;
      struct termios saved;
    };
    std::optional<RawMode> raw_mode(std::in_place, saved);
    unsigned char byte = 0;
    ssize_t n;
    while ((n = read(STDIN_FILENO, &byte, 1)) < 0 && errno == EINTR) {
    }
    if (n == 1 && (byte == 0x1b || byte == 0 || byte == 0xe0)) {
      // The rest of an extended key's sequence belongs to the same key.
      pollfd pfd{STDIN_FILENO, POLLIN, 0};
      unsigned char rest[16];
      while (poll(&pfd, 1, 30) > 0 &&
             read(STDIN_FILENO, rest, sizeof rest) > 0) {
      }
    }
    raw_mode.reset();
    if (n == 1 && byte == 3) throw Interrupted();
  }
  std::optional<std::string> ReadLine() override {
    Flush();
    std::string line;
    bool got_any = false;
    bool ended = false;
    for (std::optional<char> byte; (byte = ReadByte());) {
      got_any = true;
      if (*byte == '\n') {
        ended = true;
        break;
      }
      // An endless line stays bounded: what follows the first part is
      // dropped, as a full input buffer refuses more keys.
      if (line.size() < kMaxLineBytes) line.push_back(*byte);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!input_tty_ && got_any) {
      // Answers read from a pipe are echoed, so the output reads as it would
      // on the screen.
      Print(line);
    }
    // The terminal echoes the Enter key; a pipe has no echo, and Ctrl-D at a
    // terminal ends the input without one, so the line is ended here.
    if (!input_tty_ || !ended) NewLine();
    set_column(1);
    if (!got_any) return std::nullopt;
    return line;
  }
  bool is_smart() const override { return mode_.smart; }
  bool can_wait_for_key() const override { return input_tty_; }
  void Restore() override {
    if (mode_.color && used_colour_) Raw("\x1b[0m");
    used_colour_ = false;
    Flush();
  }
  void Flush() override {
    if (write_error_ == 0) write_error_ = WriteAll(STDOUT_FILENO, buffer_);
    buffer_.clear();
  }
  int write_error() const override { return write_error_; }

 protected:
  void Emit(std::string_view cp437) override {
    AppendConsoleText(buffer_, cp437, mode_.utf8);
    if (buffer_.size() >= kBufferBytes) Flush();
  }
  void EmitLineBreak() override {
    buffer_ += "\n";
    // A terminal shows each line as it is done; a pipe or a file gets its
    // text in blocks.
    if (output_tty_ || buffer_.size() >= kBufferBytes) Flush();
  }

 private:
  void Raw(std::string_view bytes) {
    used_colour_ = true;
    buffer_ += bytes;
  }
  // One byte of input; nullopt at its end. A terminal is read a byte at a
  // time, since its mode changes between a line and a key; a pipe or a file
  // in blocks.
  std::optional<char> ReadByte() {
    if (input_tty_) {
      char byte;
      ssize_t n;
      while ((n = read(STDIN_FILENO, &byte, 1)) < 0 && errno == EINTR) {
      }
      if (n == 1) return byte;
      return std::nullopt;
    }
    if (input_next_ == input_end_) {
      ssize_t n;
      while ((n = read(STDIN_FILENO, input_.data(), input_.size())) < 0 &&
             errno == EINTR) {
      }
      if (n <= 0) return std::nullopt;
      input_end_ = static_cast<std::size_t>(n);
      input_next_ = 0;
    }
    return input_[input_next_++];
  }

  TerminalMode mode_;
  bool input_tty_;
  bool output_tty_;
  bool used_colour_ = false;
  int write_error_ = 0;
  std::string buffer_;
  std::array<char, 4096> input_;  // filled by read() before it is used
  std::size_t input_next_ = 0;    // next byte of input_ to hand out
  std::size_t input_end_ = 0;     // bytes of input_ that were read
};

}  // namespace

std::string ColorEscape(Color foreground, Color background) {
  auto fg = static_cast<int>(foreground) & 15;
  auto bg = static_cast<int>(background) & 15;
  int fg_code = (fg < 8 ? 30 : 90) + kPcToAnsi[fg & 7];
  int bg_code = (bg < 8 ? 40 : 100) + kPcToAnsi[bg & 7];
  return "\x1b[0;" + std::to_string(fg_code) + ";" + std::to_string(bg_code) +
         "m";
}

TerminalMode DecideTerminalMode(bool output_is_tty, const char* term,
                                const char* no_color, bool locale_is_utf8) {
  TerminalMode mode;
  mode.smart = output_is_tty && term != nullptr && *term != '\0' &&
               std::strcmp(term, "dumb") != 0;
  mode.color = mode.smart && (no_color == nullptr || *no_color == '\0');
  mode.utf8 = locale_is_utf8;
  return mode;
}

bool LocaleNameIsUtf8(const char* lc_all, const char* lc_ctype,
                      const char* lang) {
  const char* name = nullptr;
  for (const char* value : {lc_all, lc_ctype, lang}) {
    if (value != nullptr && *value != '\0') {
      name = value;
      break;
    }
  }
  if (name == nullptr) return false;
  std::string_view locale(name);
  const std::size_t dot = locale.find('.');
  if (dot == std::string_view::npos) return false;
  std::string_view codeset = locale.substr(dot + 1);
  codeset = codeset.substr(0, codeset.find('@'));
  std::string plain;
  for (char c : codeset) {
    if (c != '-')
      plain += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return plain == "utf8";
}

bool LocaleIsUtf8() {
  return LocaleNameIsUtf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"),
                          std::getenv("LANG"));
}

std::unique_ptr<Console> MakeTerminalConsole() {
  bool utf8 = LocaleIsUtf8();
  signal(SIGPIPE, SIG_IGN);
  bool output_tty = isatty(STDOUT_FILENO) != 0;
  TerminalMode mode = DecideTerminalMode(output_tty, std::getenv("TERM"),
                                         std::getenv("NO_COLOR"), utf8);
  return std::make_unique<TerminalConsole>(mode, isatty(STDIN_FILENO) != 0,
                                           output_tty);
}

std::string ConsoleText(std::string_view cp437, bool utf8) {
  std::string out;
  out.reserve(cp437.size());
  AppendConsoleText(out, cp437, utf8);
  return out;
}

bool StandardErrorIsJournal() {
  const char* value = std::getenv("JOURNAL_STREAM");
  if (value == nullptr) return false;
  unsigned long long device = 0;
  unsigned long long inode = 0;
  char end = 0;
  if (std::sscanf(value, "%llu:%llu%c", &device, &inode, &end) != 2) {
    return false;
  }
  struct stat st;
  if (fstat(STDERR_FILENO, &st) != 0) return false;
  return static_cast<unsigned long long>(st.st_dev) == device &&
         static_cast<unsigned long long>(st.st_ino) == inode;
}

std::string WithJournalPriority(std::string_view lines, int priority,
                                bool journal) {
  if (!journal) return std::string(lines);
  const std::string prefix = "<" + std::to_string(priority) + ">";
  std::string out;
  while (!lines.empty()) {
    std::size_t end = lines.find('\n');
    end = end == std::string_view::npos ? lines.size() : end + 1;
    out += prefix;
    out.append(lines.substr(0, end));
    lines.remove_prefix(end);
  }
  return out;
}

void PrintToStandardError(std::string_view lines, int priority) {
  std::string text =
      WithJournalPriority(lines, priority, StandardErrorIsJournal());
  std::fwrite(text.data(), 1, text.size(), stderr);
}

std::string ForStandardError(std::string_view cp437_lines, int priority) {
  const bool utf8 = LocaleIsUtf8();
  std::string shown;
  while (!cp437_lines.empty()) {
    std::size_t end = cp437_lines.find('\n');
    AppendConsoleText(shown, cp437_lines.substr(0, end), utf8);
    if (end == std::string_view::npos) break;
    shown += '\n';
    cp437_lines.remove_prefix(end + 1);
  }
  return WithJournalPriority(shown, priority, StandardErrorIsJournal());
}

}  // namespace dayvex
