/*
 * Runs the program found through QEN_BINARY_DIR as a child process, either on a pseudo-terminal
 * from forkpty or on a pair of close-on-exec pipes, and drives it from a test. Start forks; in the
 * child, Prepare sets up the environment, folder and standard input before execv, and in the
 * parent Start keeps the pid, the input and output descriptors and a pidfd. Send and EndInput feed
 * its input, while Read, WaitFor and Wait append all it writes to output_, with mark_ as the point
 * where the next search starts. Wait polls the pidfd together with the output, kills the child at
 * its limit and caches the exit status; the destructor kills and reaps any child still recorded.
 */
#include "ConsoleProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace qen::test {
namespace {

int PidFd(pid_t pid) {
  // pidfd_open through syscall gives a descriptor that becomes readable when the process exits,
  // which lets Wait poll for its end alongside its output; -1 on failure.
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

}  // namespace

std::string ConsoleProgram::Program() {
  const char* dir = std::getenv("QEN_BINARY_DIR");
  // Empty when the variable is unset, which makes Start refuse to run.
  return dir ? std::string(dir) + "/src/qen-upgrade" : std::string();
}

ConsoleProgram::~ConsoleProgram() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int st = 0;
    ::waitpid(pid_, &st, 0);
  }
  // On a terminal in_ and out_ are the same master descriptor, so it is closed once, by the loop
  // below.
  if (in_ >= 0 && in_ != out_) ::close(in_);
  for (int fd : {pidFd_, out_}) {
    if (fd >= 0) ::close(fd);
  }
}

void ConsoleProgram::Prepare(const std::string& dir) const {
  if (noDisplay) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) ::unsetenv(name);
  }
  // What the program keeps between runs (the units' journals) stays in the
  // run's own folder: an upgrade a test cut short must not make another
  // test's program ask whether this is the same unit.
  if (!removeDir && !dir.empty()) ::setenv("XDG_STATE_HOME", (dir + "/state").c_str(), 1);
  // Set after the display variables and XDG_STATE_HOME, so an entry here overrides either.
  for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
  // This runs in the forked child, so a failure ends it with _exit(126), telling a failed setup
  // apart from a failed execv (127).
  if (::chdir(dir.c_str()) != 0) ::_exit(126);
  // The directory is removed only after chdir, so the child keeps a working directory that no
  // longer has a name.
  if (removeDir && ::rmdir(dir.c_str()) != 0) ::_exit(126);
  // Runs after the dup2 calls in Script mode, so it closes the pipe on descriptor 0.
  if (closedInput) ::close(0);
}

bool ConsoleProgram::Start(Mode mode, const std::vector<std::string>& args,
                           const std::string& dir) {
  const std::string program = Program();
  // A second Start while a child is still recorded is refused.
  if (program.empty() || pid_ > 0) return false;
  std::vector<std::string> words = {program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into words, which must stay alive until execv; the trailing null ends the list.
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  terminal_ = mode == Mode::Terminal;
  int toChild[2] = {-1, -1}, fromChild[2] = {-1, -1};
  if (terminal_) {
    winsize ws = {};
    ws.ws_row = 40;
    ws.ws_col = 100;
    int master = -1;
    // The child gets the slave side, sized 100 columns by 40 rows, as its terminal; the parent
    // keeps the master.
    pid_ = ::forkpty(&master, nullptr, nullptr, &ws);
    if (pid_ == 0) {
      Prepare(dir);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    in_ = out_ = master;
  } else {
    // O_CLOEXEC keeps the parent's pipe ends out of the program; dup2 clears the flag on 0, 1 and
    // 2, so those survive execv.
    if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) return false;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(toChild[0], 0);
      ::dup2(fromChild[1], 1);
      ::dup2(fromChild[1], 2);
      Prepare(dir);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    in_ = toChild[1];
    out_ = fromChild[0];
  }
  if (pid_ < 0) return false;
  pidFd_ = PidFd(pid_);
  // Start reports success only with a pidfd, because Wait polls it to learn that the child has
  // ended.
  return pidFd_ >= 0;
}

void ConsoleProgram::Send(const std::string& bytes) {
  if (in_ < 0) return;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(in_, bytes.data() + done, bytes.size() - done);
    // An interrupted write is retried; any other error, or a write of zero, drops the rest of the
    // bytes.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

void ConsoleProgram::Resize(int columns, int rows) {
  if (!terminal_) return;
  winsize ws = {};
  // TIOCSWINSZ on the master sets the terminal's size, which sends SIGWINCH to the program.
  ws.ws_col = static_cast<unsigned short>(columns);
  ws.ws_row = static_cast<unsigned short>(rows);
  ::ioctl(out_, TIOCSWINSZ, &ws);
}

void ConsoleProgram::EndInput() {
  if (terminal_) {
    // The master stays open, so output can still be read after Ctrl-D.
    Send("\x04");
  } else if (in_ >= 0) {
    ::close(in_);
    in_ = -1;
  }
}

void ConsoleProgram::CloseOutput() {
  // On a terminal out_ is also the input, so it is left open.
  if (out_ >= 0 && !terminal_) {
    ::close(out_);
    out_ = -1;
  }
}

bool ConsoleProgram::Read(int timeoutMs) {
  if (out_ < 0) return false;
  pollfd p = {out_, POLLIN, 0};
  const int n = ::poll(&p, 1, timeoutMs);
  // A timeout (0) or an interrupted poll counts as true, so WaitFor keeps trying until its
  // deadline; other poll errors return false.
  if (n <= 0) return n == 0 || errno == EINTR;
  char buf[4096];
  const ssize_t got = ::read(out_, buf, sizeof buf);
  if (got <= 0) return false;  // the end of its output (EIO once a terminal's child has gone)
  output_.append(buf, static_cast<size_t>(got));
  return true;
}

bool ConsoleProgram::WaitFor(const std::string& text, int limitMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  for (;;) {
    // The search starts at mark_, so text found once is not found again: with output "ab ab",
    // WaitFor("ab") finds 0 then 3, and a third call waits for more output.
    const size_t at = output_.find(text, mark_);
    if (at != std::string::npos) {
      mark_ = at + text.size();
      return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    // The time left is worked out again on each pass, so many short reads never stretch past
    // limitMs.
    if (left <= 0 || !Read(static_cast<int>(left))) return false;
  }
}

std::string ConsoleProgram::Recent() const {
  return output_.substr(mark_);
}

int ConsoleProgram::Wait(int limitMs) {
  // A reaped child's status is returned again; -1 when none was started.
  if (status_ >= 0 || pid_ <= 0) return status_;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  bool ended = false;
  while (!ended) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) break;
    pollfd p[2] = {{pidFd_, POLLIN, 0}, {out_, POLLIN, 0}};
    // Once the output is closed, only the pidfd is polled.
    const int n = ::poll(p, out_ >= 0 ? 2 : 1, static_cast<int>(left));
    if (n < 0 && errno != EINTR) break;
    if (n > 0 && p[1].revents != 0 && out_ >= 0) {
      // Keep its output flowing, so it never blocks on a full pipe.
      char buf[4096];
      const ssize_t got = ::read(out_, buf, sizeof buf);
      if (got > 0) {
        output_.append(buf, static_cast<size_t>(got));
      } else {
        ::close(out_);
        // On a terminal both ends share the descriptor just closed, so in_ is forgotten too and
        // never closed twice.
        if (in_ == out_) in_ = -1;
        out_ = -1;
      }
    }
    if (n > 0 && p[0].revents != 0) ended = true;
  }
  if (!ended) {
    ::kill(pid_, SIGKILL);
    int st = 0;
    ::waitpid(pid_, &st, 0);
    // status_ stays -1 and pid_ is cleared, so later calls return -1.
    pid_ = -1;
    return -1;
  }
  // Whatever it wrote last.
  for (char buf[4096]; out_ >= 0;) {
    pollfd p = {out_, POLLIN, 0};
    // A zero timeout drains only what is already buffered, never blocking on a child that has
    // gone.
    if (::poll(&p, 1, 0) <= 0) break;
    const ssize_t got = ::read(out_, buf, sizeof buf);
    if (got <= 0) break;
    output_.append(buf, static_cast<size_t>(got));
  }
  int st = 0;
  ::waitpid(pid_, &st, 0);
  pid_ = -1;
  // An exit(1) gives 1; an end by SIGKILL (9) gives 137.
  status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return status_;
}

}  // namespace qen::test
