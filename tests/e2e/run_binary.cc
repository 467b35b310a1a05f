// Running the built binary for the end-to-end tests.
#include "e2e/run_binary.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "testing/test_support.h"

extern char** environ;

namespace dayvex::e2e {

std::filesystem::path SourceDir() { return DAYVEX_SOURCE_DIR; }
std::filesystem::path FixtureDir() { return SourceDir() / "tests" / "data"; }

std::string DbToolBinary() { return DAYVEX_DB_BINARY; }

// The board directory must exist and must not yet hold a DAYVEX.INI, since copy_file throws on an
// existing target. The copy of SCREENS takes the files directly in it, not those of
// subdirectories.
void MakeDemoBoard(const std::filesystem::path& board) {
  namespace fs = std::filesystem;
  const fs::path demo = SourceDir() / "examples" / "demo";
  fs::copy_file(demo / "DAYVEX.INI", board / "DAYVEX.INI");
  fs::copy(demo / "SCREENS", board / "SCREENS");
  fs::create_directory(board / "DISPLAY");
  RunOptions options;
  options.program = DbToolBinary();
  options.cwd = board;
  // The text is read from the source tree; the database has a relative name and so lands in the
  // board, the child's working directory.
  options.args = {"import", (demo / "DAYVEX.TXT").string(), "DAYVEX.DAT"};
  RunResult r = RunBinary(options);
  if (r.status != 0) {
    throw std::runtime_error("the demo board's import failed: " + r.err);
  }
}

RunResult RunIn(const std::filesystem::path& cwd, const std::string& program,
                std::vector<std::string> args, const std::string& date,
                const std::string& input) {
  RunOptions options;
  options.program = program;
  options.cwd = cwd;
  options.args = std::move(args);
  options.date = date;
  options.input = input;
  return RunBinary(options);
}

// Starts the program, then feeds its input and collects both outputs in one poll loop, and reaps
// it at the end. Reading one output to its end before the other could hang: the child would block
// on the full second pipe while this process waited on the first.
RunResult RunBinary(const RunOptions& options) {
  // A fixed base instead of a copy of the caller's environment, so results do not vary with the
  // settings of the machine.
  std::map<std::string, std::string> env = {
      {"PATH", "/usr/local/bin:/usr/bin:/bin"},
      {"HOME", "/tmp"},
      {"LANG", "C"},
      {"TERM", "dumb"},
      {"DAYVEX_PRINTER", "/dev/null"},
  };
  for (const char* pass : {"UBSAN_OPTIONS"}) {
    if (const char* value = std::getenv(pass)) env[pass] = value;
  }
  std::vector<std::string> env_strings =
      testing::ChildEnvironment(env, options.date, options.env);
  std::vector<char*> envp = testing::CStrings(env_strings);

  // Injected faults and kills exist only in the test build of dayvex.
  std::string program = options.program;
  if (program == DAYVEX_BINARY && (options.env.count("DAYVEX_TEST_FAULT") ||
                                   options.env.count("DAYVEX_TEST_KILL_AT"))) {
    program = DAYVEX_FAULTS_BINARY;
  }
  std::vector<std::string> args = {program};
  args.insert(args.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv = testing::CStrings(args);

  int in_pipe[2], out_pipe[2], err_pipe[2];
  // Close-on-exec keeps the child from inheriting the parent's ends. With a copy of the write end
  // of its own input, it would never see end of file. The dup2 actions below give it descriptors 0
  // to 2 without that flag.
  if (pipe2(in_pipe, O_CLOEXEC) || pipe2(out_pipe, O_CLOEXEC) ||
      pipe2(err_pipe, O_CLOEXEC)) {
    throw std::runtime_error("pipe failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  if (!options.cwd.empty()) {
    // Changes the directory in the child alone; the test process stays where it is.
    posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());
  }
  // A child that ends before reading all its input must not kill the test
  // with SIGPIPE; the child itself starts with the default action.
  signal(SIGPIPE, SIG_IGN);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t default_signals;
  sigemptyset(&default_signals);
  // An ignored signal stays ignored across exec, so the default has to be asked for.
  sigaddset(&default_signals, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &default_signals);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  // The child inherits the soft file size limit and an ignored SIGXFSZ;
  // this process gets its own back right after the spawn.
  rlimit old_limit{};
  getrlimit(RLIMIT_FSIZE, &old_limit);
  void (*old_xfsz)(int) = SIG_DFL;
  // Only the soft limit is lowered, so the old value can be restored without privileges. With
  // SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the child.
  if (options.file_size_limit) {
    rlimit limit = {*options.file_size_limit, old_limit.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
    old_xfsz = signal(SIGXFSZ, SIG_IGN);
  }
  pid_t pid;
  // posix_spawn does not search PATH, so the program must be given as a path. It returns the error
  // code rather than setting errno.
  int rc =
      posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), envp.data());
  if (options.file_size_limit) {
    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, old_xfsz);
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // The parent must drop its copies of the child's ends: while it held a write end, the reads
  // below would never reach end of file.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (rc != 0)
    throw std::runtime_error("spawn failed: " + std::string(strerror(rc)));

  RunResult result;
  std::size_t written = 0;
  int in_fd = in_pipe[1];
  // With nothing to send, closing at once gives the child end of file on its input.
  if (options.input.empty()) {
    close(in_fd);
    in_fd = -1;
  }
  int fds_open = 2;
  int wstatus = 0;
  rusage usage{};
  bool reaped = false;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::minutes(10);
  std::string* sinks[2] = {&result.out, &result.err};
  int fds[2] = {out_pipe[0], err_pipe[0]};
  while (fds_open > 0) {
    // Rebuilt each round from the descriptors still open; a closed one is marked -1 and left out.
    pollfd pfds[3];
    int n = 0;
    for (int i = 0; i < 2; ++i) {
      if (fds[i] >= 0) pfds[n++] = {fds[i], POLLIN, 0};
    }
    if (in_fd >= 0) pfds[n++] = {in_fd, POLLOUT, 0};
    // A loaded machine may keep a long run silent for a while: wait as long
    // as the child lives, and end a run that hangs past any reason.
    const int ready = poll(pfds, static_cast<nfds_t>(n), 1000);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) {
      // With WNOHANG, wait4 returns 0 while the child lives. Once it returns the pid, the status
      // is taken and the child must not be waited for again, hence the flag.
      if (!reaped && wait4(pid, &wstatus, WNOHANG, &usage) == pid) {
        reaped = true;  // a grandchild may hold the pipes open
        break;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid, SIGKILL);
        break;
      }
      continue;
    }
    for (int k = 0; k < n; ++k) {
      // Any event counts, not just those asked for: a closed output may show up as POLLHUP alone,
      // and the read then returns 0.
      if (!pfds[k].revents) continue;
      if (pfds[k].fd == in_fd) {
        ssize_t w = write(in_fd, options.input.data() + written,
                          options.input.size() - written);
        if (w > 0) written += static_cast<std::size_t>(w);
        // A write error, such as EPIPE from a child that has stopped reading, ends the input but
        // not the run.
        if (w < 0 || written == options.input.size()) {
          close(in_fd);
          in_fd = -1;
        }
        continue;
      }
      for (int i = 0; i < 2; ++i) {
        // Matched by descriptor because slots shift: once standard output is closed, standard
        // error sits in slot 0.
        if (pfds[k].fd != fds[i]) continue;
        char buffer[65536];
        ssize_t r = read(fds[i], buffer, sizeof buffer);
        if (r > 0) {
          sinks[i]->append(buffer, static_cast<std::size_t>(r));
        } else {
          close(fds[i]);
          fds[i] = -1;
          --fds_open;
        }
      }
    }
  }
  // Leaving the loop by break can leave descriptors open, so they are closed here.
  if (in_fd >= 0) close(in_fd);
  for (int fd : fds) {
    if (fd >= 0) close(fd);
  }
  if (!reaped) wait4(pid, &wstatus, 0, &usage);
  result.max_rss_kib = usage.ru_maxrss;
  // A child ended by a signal reports 128 plus its number, as shells do: SIGKILL, 9, gives 137.
  result.status =
      WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  return result;
}

}  // namespace dayvex::e2e
