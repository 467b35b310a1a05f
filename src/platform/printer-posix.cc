// LPT1 on POSIX: a file or device named by DAYVEX_PRINTER, or a job for the
// print spooler through `lp`.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "base/error.h"
#include "formats/cp437.h"
#include "platform/printer.h"

extern char** environ;

namespace dayvex {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Bytes gathered before they are written; a printer device takes them as
// they come, so the buffer stays small.
constexpr std::size_t kBufferSize = 4096;
constexpr const char* kDefaultSearchPath = "/bin:/usr/bin";
constexpr std::string_view kQueuePrefix = "queue:";
// The longest queue name CUPS accepts.
constexpr std::size_t kMaxQueueName = 127;

// The nearest ASCII of CP437 text, for print queues that take plain text:
// the console's own table (letters lose their accents, box drawing becomes
// + - |, the check mark v; control bytes become "?").
std::string Cp437TextToAscii(std::string_view cp437) {
  std::string ascii;
  ascii.reserve(cp437.size());
  for (char c : cp437) ascii += Cp437ToAscii(static_cast<uint8_t>(c));
  return ascii;
}

std::string DurationText(milliseconds timeout) {
  long long ms = timeout.count();
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + " seconds";
  return std::to_string(ms) + " milliseconds";
}

[[noreturn]] void ThrowTimeout(const std::string& name, milliseconds timeout) {
  throw Error(ErrorCode::kDeviceTimeout,
              name + ": the printer took no data for " + DurationText(timeout));
}

// Writes to a non-blocking file descriptor; texts are CP437 bytes as they
// are, or their nearest ASCII.
class DescriptorPrinter : public Printer {
 public:
  DescriptorPrinter(int fd, std::string name, bool ascii, milliseconds timeout)
      : fd_(fd), name_(std::move(name)), ascii_(ascii), timeout_(timeout) {}
  ~DescriptorPrinter() override { CloseDescriptor(); }

  void WriteRaw(std::string_view bytes) override {
    buffer_ += bytes;
    if (buffer_.size() >= kBufferSize) Flush();
  }

 protected:
  void Emit(std::string_view cp437) override {
    if (ascii_) {
      buffer_ += Cp437TextToAscii(cp437);
    } else {
      buffer_ += cp437;
    }
    if (buffer_.size() >= kBufferSize) Flush();
  }
  void EmitLineBreak() override { WriteRaw("\r\n"); }

  // Writes the buffer out. A device that takes no byte for the timeout is
  // kDeviceTimeout; each byte it takes starts the wait anew.
  void Flush() {
    std::string_view rest = buffer_;
    Clock::time_point last_progress = Clock::now();
    while (!rest.empty()) {
      ssize_t n = write(fd_, rest.data(), rest.size());
      if (n > 0) {
        rest.remove_prefix(static_cast<std::size_t>(n));
        last_progress = Clock::now();
        continue;
      }
      int err = n < 0 ? errno : EAGAIN;
      if (err == EINTR) continue;
      if (err != EAGAIN && err != EWOULDBLOCK) {
        buffer_.clear();
        WriteFailed(err);
      }
      auto left = std::chrono::ceil<milliseconds>(last_progress + timeout_ -
                                                  Clock::now());
      if (left.count() <= 0) {
        buffer_.clear();
        ThrowTimeout(name_, timeout_);
      }
      pollfd p = {fd_, POLLOUT, 0};
      poll(&p, 1, static_cast<int>(left.count()));
    }
    buffer_.clear();
  }

  // A write failed with `err` (not EAGAIN or EINTR).
  [[noreturn]] virtual void WriteFailed(int err) {
    ThrowSystemError(err, name_);
  }

  // Closes the descriptor once; the errno of a failed close, else 0.
  int CloseDescriptor() {
    if (fd_ < 0) return 0;
    int rc = close(fd_);
    fd_ = -1;
    return rc == 0 || errno == EINTR ? 0 : errno;
  }

  const std::string& name() const { return name_; }

 private:
  int fd_;
  std::string name_;
  bool ascii_;
  milliseconds timeout_;
  std::string buffer_;
};

class DevicePrinter : public DescriptorPrinter {
 public:
  DevicePrinter(int fd, std::string name, milliseconds timeout)
      : DescriptorPrinter(fd, std::move(name), /*ascii=*/false, timeout) {}

  void Close() override {
    Flush();
    if (int err = CloseDescriptor()) ThrowSystemError(err, name());
  }
};

// The job goes to lp's standard input; lp submits it when that closes.
class SpoolerPrinter : public DescriptorPrinter {
 public:
  SpoolerPrinter(int fd, pid_t pid, milliseconds timeout)
      : DescriptorPrinter(fd, "lp", /*ascii=*/true, timeout), pid_(pid) {}
  // A job that was not closed is cancelled: lp is ended before it sees the
  // end of its input, so that no half report is printed.
  ~SpoolerPrinter() override {
    if (pid_ > 0) kill(pid_, SIGTERM);
    CloseDescriptor();
    Reap();
  }

  void Close() override {
    Flush();
    CloseDescriptor();
    ThrowUnlessSucceeded(Reap());
  }

 protected:
  // lp quit before it read the whole job: its exit status says why.
  [[noreturn]] void WriteFailed(int err) override {
    if (err == EPIPE) {
      CloseDescriptor();
      int status = Reap();
      ThrowUnlessSucceeded(status);
      throw Error(ErrorCode::kDeviceFault,
                  "lp: the print spooler stopped reading the job");
    }
    DescriptorPrinter::WriteFailed(err);
  }

 private:
  static void ThrowUnlessSucceeded(int status) {
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
    std::string how =
        WIFEXITED(status)
            ? "exited with status " + std::to_string(WEXITSTATUS(status))
            : "was stopped by signal " + std::to_string(WTERMSIG(status));
    throw Error(ErrorCode::kDeviceFault, "lp: the print spooler " + how);
  }

  // Waits for lp; its wait status (0 once reaped).
  int Reap() {
    if (pid_ <= 0) return 0;
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0) {
      if (errno != EINTR) {
        status = 0;
        break;
      }
    }
    pid_ = -1;
    return status;
  }

  pid_t pid_;
};

// The first executable regular file named lp in `search_path`, or "".
std::string FindSpooler(const std::string& search_path) {
  std::size_t start = 0;
  for (;;) {
    std::size_t end = search_path.find(':', start);
    std::string dir = search_path.substr(
        start, end == std::string::npos ? std::string::npos : end - start);
    // An empty entry is the current directory, as for the shell.
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/lp";
    struct stat st;
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    if (end == std::string::npos) return {};
    start = end + 1;
  }
}

bool IsFifo(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// For an open that failed with ENOENT: whether the directory that should
// hold `path` is missing (or is no directory).
bool DirectoryMissing(const std::string& path) {
  std::string dir = std::filesystem::path(path).parent_path().string();
  if (dir.empty()) return false;
  struct stat st;
  return stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode);
}

std::unique_ptr<Printer> OpenDevice(const std::string& path,
                                    milliseconds timeout) {
  // Non-blocking, so that neither a FIFO without a reader nor a device that
  // is not ready can hold the program.
  int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  // A missing device is an error, not a new file in /dev.
  if (path.rfind("/dev/", 0) != 0) flags |= O_CREAT | O_TRUNC;
  const Clock::time_point deadline = Clock::now() + timeout;
  int fd;
  for (;;) {
    fd = open(path.c_str(), flags, 0666);
    if (fd >= 0 || errno == EINTR) {
      if (fd >= 0) break;
      continue;
    }
    // A FIFO has no reader yet: wait for one, as a printer that is switched
    // on late.
    if (errno != ENXIO || !IsFifo(path)) break;
    if (Clock::now() >= deadline) ThrowTimeout(path, timeout);
    std::this_thread::sleep_for(std::min(
        milliseconds(50),
        std::chrono::duration_cast<milliseconds>(deadline - Clock::now())));
  }
  if (fd < 0) {
    int err = errno;
    if (err == ENOENT && DirectoryMissing(path)) {
      throw Error(ErrorCode::kPathNotFound, path + ": " + std::strerror(err));
    }
    ThrowSystemError(err, path);
  }
  return std::make_unique<DevicePrinter>(fd, path, timeout);
}

// Whether CUPS would take `name` as a queue name; names go to lp as one
// argument, never through a shell.
bool IsQueueName(const std::string& name) {
  if (name.empty() || name.size() > kMaxQueueName) return false;
  for (char c : name) {
    auto byte = static_cast<unsigned char>(c);
    if (byte <= ' ' || byte == 0x7F || c == '/' || c == '#') return false;
  }
  return true;
}

std::unique_ptr<Printer> OpenSpooler(const PrinterTarget& target) {
  if (target.queue && !IsQueueName(*target.queue)) {
    throw Error(ErrorCode::kBadFileName, "DAYVEX_PRINTER: \"" + *target.queue +
                                             "\" is not a print queue name");
  }
  std::string lp = FindSpooler(target.search_path);
  if (lp.empty()) {
    throw Error(ErrorCode::kDeviceUnavailable,
                "LPT1: no print spooler (lp) found; set DAYVEX_PRINTER to a "
                "printer device or file");
  }
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) ThrowSystemError(errno, "lp");
  fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
  // lp must not inherit the ignored SIGPIPE of this program.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);

  // lp prints the job id ("request id is ...") on the program's standard
  // output. The job is plain text, so that every queue's filters take it.
  std::vector<std::string> args = {"lp"};
  if (target.queue) {
    args.push_back("-d");
    args.push_back(*target.queue);
  }
  for (const char* arg :
       {"-t", "DAYVEX holiday list", "-o", "document-format=text/plain"}) {
    args.push_back(arg);
  }
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, lp.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  close(fds[0]);
  if (rc != 0) {
    close(fds[1]);
    ThrowSystemError(rc, lp);
  }
  return std::make_unique<SpoolerPrinter>(fds[1], pid, target.timeout);
}

}  // namespace

PrinterTarget PrinterTargetFromEnvironment() {
  PrinterTarget target;
  if (const char* printer = std::getenv("DAYVEX_PRINTER")) {
    std::string_view value = printer;
    if (value.substr(0, kQueuePrefix.size()) == kQueuePrefix) {
      target.queue = std::string(value.substr(kQueuePrefix.size()));
    } else {
      target.device = value;
    }
  }
  const char* path = std::getenv("PATH");
  target.search_path = path != nullptr ? path : kDefaultSearchPath;
  return target;
}

std::unique_ptr<Printer> OpenPrinter(const PrinterTarget& target) {
  if (!target.device.empty()) return OpenDevice(target.device, target.timeout);
  return OpenSpooler(target);
}

std::unique_ptr<Printer> OpenSystemPrinter() {
  return OpenPrinter(PrinterTargetFromEnvironment());
}

}  // namespace dayvex
